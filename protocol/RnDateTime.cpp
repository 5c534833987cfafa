/*
 * Builds the view and apply queries for the camera's three clock settings and turns the view
 * answers into cell values, with no state kept between calls. Each view answer passes through
 * readViewAnswer, which recognises the group by its keys, not by the request that was sent, and
 * hands the body to that group's parser. The three parsers share parseLines and differ only in
 * their key lists. Callers can use groupOfQuery and isApplyQuery on a query built here to learn
 * what an answer belongs to.
 */
#include "protocol/RnDateTime.h"

#include "protocol/RnSetupPage.h"

#include <QRegularExpression>

namespace RnDateTime {

namespace {

QString submenu(Group group)
{
    switch (group) {
    case Group::TimeZone:
        return QStringLiteral("timezone");
    case Group::TimeFormat:
        return QStringLiteral("time_format");
    case Group::DateTime:
        return QStringLiteral("datetime");
    case Group::None:
        break;
    }
    return QString();
}

// Each line that holds one of the keys gives the value of the first key it
// holds: the line with that key removed. A value lands at its key's place
// when the places before it are filled, and is appended otherwise, so a
// well-formed answer yields its values in key order whatever the order of
// its lines.
QStringList parseLines(const QString &body, const QStringList &keys)
{
    QStringList values;
    // Runs in step with values and stays sorted, so each insert must be made in both lists at the
    // same index.
    QVector<int> slotOf; // key index of each value in values
    for (QString line : body.split(QStringLiteral("\r\n"))) {
        for (int k = 0; k < keys.size(); ++k) {
            if (!line.contains(keys.at(k)))
                continue;
            line.remove(keys.at(k));
            int at = 0;
            // Finds the first value whose key is not earlier than k. With "sync_type=" (1) and
            // "ntp_server=" (2) already stored, a "system_time=" line (0) stops at index 0 and
            // pushes both back.
            while (at < slotOf.size() && slotOf.at(at) < k)
                ++at;
            // A key that comes again replaces its earlier value, so the last line wins and the
            // list never grows past the number of keys.
            if (at < slotOf.size() && slotOf.at(at) == k) {
                values[at] = line;
            } else {
                values.insert(at, line);
                slotOf.insert(at, k);
            }
            // A line counts for one key only; without this, a line holding two keys would be
            // stored twice.
            break;
        }
    }
    return values;
}

} // namespace

QString cgiPath()
{
    return QStringLiteral("/cgi-bin/admin/system.cgi");
}

QString viewQuery(Group group)
{
    return QStringLiteral("msubmenu=%1&action=view").arg(submenu(group));
}

QString zoneApplyQuery(int rnZoneCode)
{
    return QStringLiteral("msubmenu=timezone&action=apply&gmt=%1").arg(rnZoneCode);
}

QString dstApplyQuery(bool on)
{
    // The start and end rule goes along in both cases; only dst_enable changes with the switch.
    return QStringLiteral("msubmenu=timezone&action=apply&dst_enable=%1&dst_start_mon=2&dst_start_ordinal=1"
                          "&dst_start_week=0&dst_start_hour=2&dst_end_mon=10&dst_end_ordinal=0&dst_end_week=0"
                          "&dst_end_hour=2")
        .arg(on ? 1 : 0);
}

QString formatApplyQuery(bool monthFirst, bool twelveHour)
{
    // The same numbers come back in the view answer: readViewAnswer takes "0" as year first and as
    // 24H.
    return QStringLiteral("msubmenu=time_format&action=apply&format=%1&hourformat=%2")
        .arg(monthFirst ? 1 : 0)
        .arg(twelveHour ? 1 : 0);
}

QString dateTimeApplyQuery(SyncType type, const QDateTime &time, int ntpServerIndex)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    // Only the year is padded: 5 March 2024 goes out as year=2024&mon=3&day=5. The server number
    // is sent with every sync type, also when the clock is set by hand.
    return QStringLiteral("msubmenu=datetime&action=apply&sync_type=%1&year=%2&mon=%3&day=%4&hour=%5&min=%6"
                          "&sec=%7&ntp_server=%8")
        .arg(int(type))
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month())
        .arg(date.day())
        .arg(clock.hour())
        .arg(clock.minute())
        .arg(clock.second())
        .arg(ntpServerIndex);
}

Group groupOfQuery(const QString &query)
{
    // None of the three texts is contained in another, so the order of the tests does not matter.
    if (query.contains(QLatin1String("msubmenu=timezone")))
        return Group::TimeZone;
    if (query.contains(QLatin1String("msubmenu=time_format")))
        return Group::TimeFormat;
    if (query.contains(QLatin1String("msubmenu=datetime")))
        return Group::DateTime;
    return Group::None;
}

bool isApplyQuery(const QString &query)
{
    return query.contains(QLatin1String("action=apply"));
}

bool applyAnswerIsGood(const QString &body)
{
    return RnSetupPage::answerSaysOk(body);
}

QStringList parseRnTimeZone(const QString &body)
{
    QString text = body;
    // A semicolon left in place would stay in the value: "dst_enable=0;" would give "0;", which is
    // not equal to "0" and would be shown as ON.
    text.remove(QLatin1Char(';'));
    return parseLines(text, { QStringLiteral("timezone="), QStringLiteral("dst_enable=") });
}

QStringList parseRnTimeFormat(const QString &body)
{
    return parseLines(body, { QStringLiteral("timeformat="), QStringLiteral("hourformat=") });
}

QStringList parseRnDateTime(const QString &body)
{
    return parseLines(body, { QStringLiteral("system_time="), QStringLiteral("sync_type="),
                              QStringLiteral("ntp_server="), QStringLiteral("ntp_addr=") });
}

ViewCells readViewAnswer(const QString &body)
{
    ViewCells cells;
    const QString lower = body.toLower();
    if (lower.contains(QLatin1String("timezone=")) && lower.contains(QLatin1String("dst_enable="))) {
        const QStringList values = parseRnTimeZone(body);
        // Keys in another letter case pass the test but give no values.
        if (values.size() < 2)
            return cells;
        cells.group = Group::TimeZone;
        cells.zoneCode = values.at(0).trimmed().toInt();
        cells.dstText = values.at(1) == QLatin1String("0") ? QStringLiteral("OFF") : QStringLiteral("ON");
        return cells;
    }
    if (lower.contains(QLatin1String("timeformat=")) && lower.contains(QLatin1String("hourformat="))) {
        const QStringList values = parseRnTimeFormat(body);
        if (values.size() < 2)
            return cells;
        cells.group = Group::TimeFormat;
        cells.formatText = (values.at(0) == QLatin1String("0") ? QStringLiteral("yyyy/mm/dd")
                                                                : QStringLiteral("mm/dd/yyyy"))
            + QLatin1Char(' ') + (values.at(1) == QLatin1String("0") ? QStringLiteral("24H") : QStringLiteral("12H"));
        return cells;
    }
    if (lower.contains(QLatin1String("system_time=")) && lower.contains(QLatin1String("sync_type="))) {
        const QStringList values = parseRnDateTime(body);
        if (values.size() < 2)
            return cells;
        cells.group = Group::DateTime;
        // The text must fit this pattern exactly, as the value is not trimmed; anything else gives
        // an invalid time and so an empty cell. "2024/03/05 14:07:09" is shown as "03/05/2024
        // 14:07:09".
        const QDateTime time = QDateTime::fromString(values.at(0), QStringLiteral("yyyy/MM/dd hh:mm:ss"));
        cells.timeText = time.isValid() ? time.toString(QStringLiteral("MM/dd/yyyy hh:mm:ss")) : QString();
        const QString sync = values.at(1);
        // Any value other than "0" and "2" counts as syncing with the computer.
        cells.syncType = sync == QLatin1String("0") ? 0 : sync == QLatin1String("2") ? 2 : 1;
        if (cells.syncType == 0 && values.size() >= 3) {
            // Number 5 stands for the user's own server: its address is taken from the fourth
            // value and ntpServerIndex stays -1. Any other number is passed on as it stands, and
            // text that is no number gives -1.
            if (values.at(2) == QLatin1String("5")) {
                cells.ntpAddress = values.size() >= 4 ? values.at(3) : QString();
            } else {
                bool number = false;
                const int index = values.at(2).toInt(&number);
                cells.ntpServerIndex = number ? index : -1;
            }
        }
        return cells;
    }
    return cells;
}

QString syncLabel(int syncType, const QString &ntpServerName)
{
    if (syncType == 0)
        return QStringLiteral("NTP: ") + ntpServerName;
    if (syncType == 2)
        return QStringLiteral("Manually");
    return QStringLiteral("Sync with Local Computer");
}

} // namespace RnDateTime
