#pragma once

#include "base/camInfo.h"

#include <QString>
#include <QUrl>

class UDiscoverForm;

// Where all work on a single device starts: the "Settings" button of a row,
// or a double-click on it, reaches open() through the page's opener. It
// chooses the family's setup dialog by the record's family key, hands it a
// copy of the record and runs it modally; the maker's OSTREL cameras open
// their web page instead, the storage appliances on a slow link get a
// warning, and a family without a setup gets a notice. Nothing a dialog does
// reaches the device table or starts a scan.
namespace NetworkSetupDispatch {

// Opens the setup of the device stored under mac (the device table's exact
// key); returns when the dialog has closed, the notice has been closed or
// the browser has been asked for the page.
void open(UDiscoverForm *page, const QString &mac);

// The web page of an OSTREL device: the maker's camera (its model contains
// ostrelModel) serves it on port 10080, by its IPv4 or IPv6 address as the
// record's ipVersion says; any other OSTREL device on its reported web port.
// Empty when the record gives no usable address or port.
QUrl ostrelPage(const camInfo &info, const QString &ostrelModel);

} // namespace NetworkSetupDispatch
