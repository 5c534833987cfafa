/*
 * Builds the XML bodies for the TVT zone, hour format, daylight and clock settings, and reads a
 * device's reply back into a Reading. The reply is not parsed as XML: parseDateTimeReply keeps
 * cutting the front off one working text, so a field is looked for behind the one before it. The
 * syncType and ntpServer of a Reading are what syncLabel turns into cell text.
 */
#include "protocol/TvtDateTime.h"

namespace TvtDateTime {

namespace {

// A text inside a CDATA section: "]]>" would end the section, so it is
// split across two sections; everything else stands as it is.
QByteArray cdataContent(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // For example, "a]]>b" is sent as "a]]" closing one section and ">b" opening the next; a
    // reader that joins the sections gets the original text back.
    bytes.replace("]]>", "]]]]><![CDATA[>");
    return bytes;
}

// Removes everything in front of the first marker; nothing when absent.
void cutBefore(QString &text, const QString &marker)
{
    const int at = text.indexOf(marker);
    if (at > 0)
        text.remove(0, at);
}

// Removes everything up to and including the first marker; nothing when
// absent.
void cutThrough(QString &text, const QString &marker)
{
    const int at = text.indexOf(marker);
    if (at >= 0)
        text.remove(0, at + marker.size());
}

// The text up to the first end marker; all of it when the marker is absent.
QString upTo(const QString &text, const QString &end)
{
    const int at = text.indexOf(end);
    return at < 0 ? text : text.left(at);
}

} // namespace

QByteArray zoneBody(const QString &storedCode)
{
    const QByteArray code = storedCode.isEmpty() ? QByteArray() : '<' + storedCode.toUtf8() + '>';
    return QByteArrayLiteral("<time><timezoneInfo><timeZone type=\"string\" maxLen=\"127\">") + code
        + QByteArrayLiteral("</timeZone></timezoneInfo></time>");
}

QByteArray formatBody(bool twelveHour)
{
    return QByteArrayLiteral("<time><timeFormatMode type=\"timeFormatModeType\">")
        + (twelveHour ? QByteArrayLiteral("12h") : QByteArrayLiteral("24h"))
        + QByteArrayLiteral("</timeFormatMode></time>");
}

QByteArray dstBody(bool on)
{
    return QByteArrayLiteral("<time><timezoneInfo><daylightSwitch type=\"uint32\">") + (on ? "1" : "0")
        + QByteArrayLiteral("</daylightSwitch></timezoneInfo></time>");
}

QString syncTypeName(SyncType type)
{
    switch (type) {
    case SyncType::Computer:
        return QStringLiteral("PC");
    case SyncType::Ntp:
        return QStringLiteral("NTP");
    // Manual shares the return below the switch, so the function also returns a name for a value
    // outside the enum.
    case SyncType::Manual:
        break;
    }
    return QStringLiteral("manually");
}

QByteArray dateTimeBody(SyncType type, const QString &ntpServer, const QDateTime &time)
{
    QByteArray body = QByteArrayLiteral("<time><synchronizeInfo><type type=\"synchronizeType\">")
        + syncTypeName(type).toUtf8()
        + QByteArrayLiteral("</type><ntpServer type=\"string\" maxLen=\"127\"><![CDATA[") + cdataContent(ntpServer)
        + QByteArrayLiteral("]]></ntpServer>");
    // Computer and Manual send the same elements and differ only in the type text; for both, the
    // time comes from the caller.
    if (type != SyncType::Ntp) {
        body += QByteArrayLiteral("<currentTime type=\"string\"><![CDATA[")
            + time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8()
            + QByteArrayLiteral("]]></currentTime>");
    }
    body += QByteArrayLiteral("</synchronizeInfo></time>");
    return body;
}

Reading parseDateTimeReply(const QString &reply)
{
    Reading reading;
    // The working copy only shrinks, so the steps below must stay in the order of the reply's
    // elements: a field cut away can no longer be found.
    QString text = reply;

    if (!text.contains(QLatin1String("timeFormatMode"))) {
        reading.formatText = QStringLiteral("Undefined");
    } else {
        cutBefore(text, QStringLiteral("<timeFormatMode type="));
        cutThrough(text, QStringLiteral(">"));
        reading.formatText = text.left(3).toUpper();
    }

    cutBefore(text, QStringLiteral("<timeZone type="));
    const int cdata = text.indexOf(QLatin1String("<!["));
    // Dropping only the "<" here and ending before "></timeZone>" turns "<![CDATA[X]]></timeZone>"
    // into "![CDATA[X]]", the form that zoneBody wraps in "<" and ">" again.
    if (cdata >= 0)
        text.remove(0, cdata + 1);
    reading.zoneCode = upTo(text, QStringLiteral("></timeZone>"));

    cutBefore(text, QStringLiteral("<daylightSwitch type="));
    cutThrough(text, QStringLiteral(">"));
    // Only a leading "0" reads as off; any other text reads as on.
    reading.dstOn = !text.startsWith(QLatin1Char('0'));

    cutBefore(text, QStringLiteral("<type type=\"synchronizeType\">"));
    cutThrough(text, QStringLiteral(">"));
    reading.syncType = upTo(text, QStringLiteral("</type>")).toLower();

    if (reading.syncType == QLatin1String("ntp")) {
        cutBefore(text, QStringLiteral("<ntpServer type"));
        cutThrough(text, QStringLiteral("<![CDATA["));
        reading.ntpServer = upTo(text, QStringLiteral("]"));
    }

    cutBefore(text, QStringLiteral("<currentTime type="));
    cutThrough(text, QStringLiteral("<![CDATA["));
    // The text must match the pattern and be a real date; otherwise the time is invalid and the
    // cell text stays empty.
    const QDateTime time = QDateTime::fromString(upTo(text, QStringLiteral("]")), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    reading.timeText = time.isValid() ? cellTime(time) : QString();
    return reading;
}

QString syncLabel(const QString &syncType, const QString &ntpServer)
{
    // The comparison is case-sensitive and relies on parseDateTimeReply having lower-cased the
    // type.
    if (syncType == QLatin1String("ntp"))
        return QStringLiteral("NTP: ") + ntpServer;
    if (syncType == QLatin1String("manually"))
        return QStringLiteral("Manually");
    return QStringLiteral("Sync with Local Computer");
}

QString cellTime(const QDateTime &time)
{
    return time.toString(QStringLiteral("MM/dd/yyyy hh:mm:ss"));
}

} // namespace TvtDateTime
