#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The RN cameras' date and time settings over their system CGI: three
// groups ("submenu"s) to view and to apply, answered by key=value lines.
namespace RnDateTime {

enum class Group { None, TimeZone, TimeFormat, DateTime };

// Path of every request.
QString cgiPath();

// The queries of the three views.
QString viewQuery(Group group);

// The zone apply: gmt is the camera's zone code.
QString zoneApplyQuery(int rnZoneCode);
// The daylight-saving apply: the switch with the camera's fixed rule
// (second month, first week ... tenth month), which the cameras expect.
QString dstApplyQuery(bool on);
// monthFirst: "mm/dd/yyyy" (else year first); twelveHour: 12H (else 24H).
QString formatApplyQuery(bool monthFirst, bool twelveHour);

// How the camera is to keep its clock; the numbers are the camera's.
enum class SyncType { Ntp = 0, Computer = 1, Manual = 2 };
// The date and time apply: time is sent field by field; ntpServerIndex is
// the camera's number of one of its five servers.
QString dateTimeApplyQuery(SyncType type, const QDateTime &time, int ntpServerIndex);

// Which group a request URL's query belongs to, and whether it is an apply.
Group groupOfQuery(const QString &query);
bool isApplyQuery(const QString &query);

// An apply took when the answer says "ok" as a word of its own, in any
// letter case ("OK\r\n"); a text that only holds the letters ("token",
// "broken") is a refusal like "NG". The rule of every RN admin command
// (RnSetupPage::answerSaysOk).
bool applyAnswerIsGood(const QString &body);

// The view parsers: values in key order, as many as the answer's lines
// gave (a value whose earlier positions are still empty is appended).
QStringList parseRnTimeZone(const QString &body);  // [zone code, DST flag]
QStringList parseRnTimeFormat(const QString &body); // [format, hour format]
QStringList parseRnDateTime(const QString &body);   // [system time, sync type, NTP number, NTP address]

// What a view answer says, in the words of the table's cells.
struct ViewCells
{
    Group group = Group::None; // the group the answer's keys belong to; None: empty the cells
    int zoneCode = 0;          // TimeZone: the code as a number (0 when it is not one)
    QString dstText;           // TimeZone: "ON" / "OFF"
    QString formatText;        // TimeFormat: "mm/dd/yyyy 12H" ...
    // DateTime: the mode, and the camera's clock "MM/dd/yyyy hh:mm:ss"
    // (empty when unreadable). ntpServerIndex is -1 unless the mode is NTP
    // with one of the five servers; ntpAddress is the user's own server.
    int syncType = 1;
    int ntpServerIndex = -1;
    QString ntpAddress;
    QString timeText;
};
ViewCells readViewAnswer(const QString &body);

// The first line of the Date & Time cell for a mode; ntpServerName is the
// name of the server the camera uses (for NTP).
QString syncLabel(int syncType, const QString &ntpServerName);

} // namespace RnDateTime
