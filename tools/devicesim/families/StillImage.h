#pragma once

#include <QByteArray>
#include <QColor>

// The still pictures the simulated cameras hand out: one flat colour, so
// that a client that shows a device's picture can be checked to show that
// device's and not a neighbour's, and a size of the site's choosing, so that
// its scaling can be checked.
namespace StillImage {

enum class Format { Jpeg, Bmp };

// The encoded picture; empty when the size is not positive or the encoder
// is missing.
QByteArray encode(int width, int height, const QColor &color, Format format);

// A colour of its own for every MAC, for sites that name none.
QColor colorFor(const QByteArray &mac);

} // namespace StillImage
