#include "StillImage.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>

namespace StillImage {

QByteArray encode(int width, int height, const QColor &color, Format format)
{
    if (width <= 0 || height <= 0 || !color.isValid())
        return QByteArray();
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 90 keeps a flat colour within a step or two of what was asked.
    const bool ok = format == Format::Jpeg ? image.save(&buffer, "JPEG", 90) : image.save(&buffer, "BMP");
    return ok ? bytes : QByteArray();
}

QColor colorFor(const QByteArray &mac)
{
    const QByteArray digest = QCryptographicHash::hash(mac, QCryptographicHash::Sha1);
    // Saturated and of middle lightness, so that two devices' colours stay
    // apart even after lossy compression.
    const int hue = (quint8(digest.at(0)) << 8 | quint8(digest.at(1))) % 360;
    return QColor::fromHsv(hue, 200, 200);
}

} // namespace StillImage
