#pragma once

#include <QStringList>
#include <QtGlobal>

// The firmware upgrade's own settings, read from the application's standard
// QSettings file where they are used, like the rest of the program's
// settings. They name the maker's product families and model codes, which
// change with the product range without a new build.
namespace FirmwareSettings {

// The headings of the nine product-family groups in the launcher's refusal
// message, in group order (RN amba2M, amba4M, ambaCaas, en1M, en2M, surround,
// vorpex, OMV, QZ). Each ends with "Firmware" and a line feed. A stored list
// of another length is ignored in favour of the built-in one.
QStringList groupHeadings();

// Model codes of the maker's cameras that take no firmware upgrade from
// here, although their family does. Empty codes are dropped.
QStringList refusedModelCodes();

// RN cameras whose name holds one of these codes take only images without
// "EN" in the file name; those whose name holds one of the second list take
// only images with it. Empty codes are dropped.
QStringList rnPlainImageModelCodes();
QStringList rnEnImageModelCodes();

// An upload is cut off as stalled only when less than uploadStallMinBytes
// of the image have left the program over the last uploadStallWindowMs.
// The window is long because the socket buffers between the program and a
// camera that reads slowly hold megabytes: bytes leave in bursts many
// seconds apart while the camera takes the image steadily. Stored values
// below 1 are ignored.
int uploadStallWindowMs();
qint64 uploadStallMinBytes();

} // namespace FirmwareSettings
