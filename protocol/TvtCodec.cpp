/*
 * Translates codec names between the TVT XML, the cells and the codec dialog. A reply goes through
 * parseStreamConfigReply, which turns its entries into cell text. For a setting, one name comes
 * from the dialog's choice and the other from the unchanged cell, and setStreamsBody joins both.
 */
#include "protocol/TvtCodec.h"

#include <QStringList>

namespace TvtCodec {

QString codecDisplayName(const QString &entry)
{
    const QString lower = entry.toLower();
    // An entry cut from a reply still has its closing tag and all later text behind it, so only
    // its beginning can be compared.
    if (lower.startsWith(QLatin1String("h264")))
        return QStringLiteral("H.264");
    if (lower.startsWith(QLatin1String("h265")))
        return QStringLiteral("H.265");
    if (lower.startsWith(QLatin1String("mjpeg")))
        return QStringLiteral("MJPEG");
    return QString();
}

QString nameForCellText(const QString &cellText)
{
    if (cellText.contains(QLatin1String("265")))
        return QStringLiteral("h265");
    if (cellText.toLower().contains(QLatin1String("jpeg")))
        return QStringLiteral("mjpeg");
    return QStringLiteral("h264");
}

QString nameForChoice(int codecIndex)
{
    return codecIndex == 0 ? QStringLiteral("h264") : QStringLiteral("h265");
}

QByteArray setStreamsBody(const QString &primary, const QString &secondary)
{
    return QStringLiteral("<streams type=\"list\" count=\"3\"><item id=\"1\"><encodeType>%1</encodeType></item>"
                          "<item id=\"2\"><encodeType>%2</encodeType></item></streams>")
        .arg(primary.toHtmlEscaped(), secondary.toHtmlEscaped())
        .toUtf8();
}

StreamCodecs parseStreamConfigReply(const QString &reply)
{
    StreamCodecs codecs;
    // Three tags split into four parts: part 0 precedes the first tag, and parts 2 and 3 fill the
    // cells.
    const QStringList parts = reply.split(QStringLiteral("<encodeType>"));
    if (parts.size() < 3)
        return codecs;
    codecs.enough = true;
    codecs.first = codecDisplayName(parts.at(2));
    if (parts.size() >= 4) {
        codecs.hasSecond = true;
        codecs.second = codecDisplayName(parts.at(3));
    }
    return codecs;
}

} // namespace TvtCodec
