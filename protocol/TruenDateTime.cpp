/*
 * Translates between TRUEN parameter text and the date and time settings the program shows and
 * writes. Reading turns one answer into a Reading; writing only builds key and value pairs for the
 * parameter exchange to send. Setting the clock takes two steps: timePatternOfFormatAnswer derives
 * the pattern from the camera's format answer, and clockPairs then writes the time in that
 * pattern.
 */
#include "protocol/TruenDateTime.h"

#include "protocol/TimeZoneTables.h"

namespace TruenDateTime {

namespace {

// Text that is no integer, empty text included, counts as 0, so callers cannot tell it from a real
// 0.
int numberOf(const QString &value)
{
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    return ok ? number : 0;
}

} // namespace

QStringList readKeys()
{
    return { QStringLiteral("SYS_TIMEZONE"),    QStringLiteral("SYS_NTPENABLE"),  QStringLiteral("SYS_NTPDOMAIN"),
             QStringLiteral("SYS_CURRENTTIME"), QStringLiteral("SYS_DLSENABLE"), QStringLiteral("SYS_TIMEFORMAT") };
}

Reading parseReadAnswer(const QString &body)
{
    Reading reading;
    // Kept aside until all lines are read, because the switch, the server and the clock share one
    // cell text and their lines may come in any order.
    bool ntpOn = false;
    QString server;
    QString deviceTime;
    for (QString line : body.split(QLatin1Char('\n'))) {
        // Cameras that end their lines with "\r\n" must read as those that
        // end them with "\n": "0\r" is still off.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringList keys = readKeys();
        for (const QString &key : keys) {
            if (!line.contains(key))
                continue;
            const QString value = QString(line).remove(key + QLatin1Char('='));
            if (key == QLatin1String("SYS_TIMEZONE")) {
                if (auto name = TimeZoneTables::truenNameOfValue(numberOf(value)))
                    reading.zoneName = *name;
            } else if (key == QLatin1String("SYS_NTPENABLE")) {
                ntpOn = value != QLatin1String("0");
            } else if (key == QLatin1String("SYS_NTPDOMAIN")) {
                server = value;
            } else if (key == QLatin1String("SYS_CURRENTTIME")) {
                deviceTime = value;
                // A double blank shrinks to one: "2024/01/05  3:04:05" becomes "2024/01/05
                // 3:04:05".
                if (deviceTime.contains(QLatin1String("  ")))
                    deviceTime.remove(deviceTime.indexOf(QLatin1Char(' ')), 1);
            } else if (key == QLatin1String("SYS_DLSENABLE")) {
                reading.dstText = value == QLatin1String("0") ? QStringLiteral("OFF") : QStringLiteral("ON");
            } else {
                switch (numberOf(value)) {
                case 0:
                    reading.formatText = QStringLiteral("yyyy/mm/dd 24H");
                    break;
                case 1:
                    reading.formatText = QStringLiteral("dd/mm/yyyy 24H");
                    break;
                case 2:
                    reading.formatText = QStringLiteral("mm/dd/yyyy 24H");
                    break;
                // Takes 3 and any other number not listed above, negative ones included.
                default:
                    reading.formatText = QStringLiteral("Mmm/dd/yyyy 12H");
                    break;
                }
            }
            break;
        }
    }
    reading.dateTimeText = (ntpOn ? QStringLiteral("NTP: ") + server : QStringLiteral("Manually"))
        + QLatin1Char('\n') + deviceTime;
    return reading;
}

QString timePatternOfFormatAnswer(const QString &body)
{
    static const QString key = QStringLiteral("SYS_TIMEFORMAT");
    QString text = body;
    const int at = text.indexOf(key);
    // At 0 there is nothing to cut; at -1 the key is missing and the text's own first character
    // decides. "SYS_TIMEFORMAT=1" ends as "1", which selects day first.
    if (at > 0)
        text.remove(0, at);
    text.remove(key + QLatin1Char('='));
    const QChar first = text.isEmpty() ? QLatin1Char('0') : text.at(0);
    const int digit = (first >= QLatin1Char('0') && first <= QLatin1Char('9')) ? first.digitValue() : 0;
    // The blank between date and time of day reaches the camera
    // percent-encoded, as the parameter exchange encodes every value.
    if (digit == 0)
        return QStringLiteral("yyyy/MM/dd hh:mm:ss");
    if (digit == 1)
        return QStringLiteral("dd/MM/yyyy hh:mm:ss");
    return QStringLiteral("MM/dd/yyyy hh:mm:ss");
}

TruenParamList zonePairs(int truenZoneValue)
{
    return { { QStringLiteral("SYS_TIMEZONE"), QString::number(truenZoneValue) } };
}

TruenParamList dstPairs(bool on)
{
    return { { QStringLiteral("SYS_DLSENABLE"), on ? QStringLiteral("1") : QStringLiteral("0") } };
}

TruenParamList formatPairs(bool monthFirst)
{
    // 2 and 0 are the values parseReadAnswer shows as mm/dd/yyyy and yyyy/mm/dd.
    return { { QStringLiteral("SYS_TIMEFORMAT"), monthFirst ? QStringLiteral("2") : QStringLiteral("0") } };
}

TruenParamList ntpPairs(const QString &ntpServer)
{
    return { { QStringLiteral("SYS_NTPENABLE"), QStringLiteral("1") }, { QStringLiteral("SYS_NTPDOMAIN"), ntpServer } };
}

TruenParamList clockPairs(bool pcInDaylightTime, const QDateTime &time, const QString &timePattern)
{
    TruenParamList pairs;
    // Outside daylight time the key is left out, so this write does not mention the camera's
    // daylight setting.
    if (pcInDaylightTime)
        pairs.append({ QStringLiteral("SYS_DLSENABLE"), QStringLiteral("1") });
    pairs.append({ QStringLiteral("SYS_NTPENABLE"), QStringLiteral("0") });
    // With "dd/MM/yyyy hh:mm:ss", 5 March 2024 14:07:09 is sent as "05/03/2024 14:07:09"; hh
    // without an AM/PM mark runs from 00 to 23.
    pairs.append({ QStringLiteral("SYS_CURRENTTIME"), time.toString(timePattern) });
    return pairs;
}

} // namespace TruenDateTime
