#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The TVT devices' date and time settings as the SDK's XML exchange carries
// them ("GetDateAndTime", "SetDateAndTime"). The bodies here go inside the
// SDK's configuration frame (tvtConfigRequest).
namespace TvtDateTime {

// A zone setting; storedCode is an entry of the TVT zone list
// ("![CDATA[...]]"), which "<" and ">" around it turn into the CDATA
// section the devices exchange. An empty code sends an empty element.
QByteArray zoneBody(const QString &storedCode);
// "12h" or "24h".
QByteArray formatBody(bool twelveHour);
QByteArray dstBody(bool on);

// How the device is to keep its clock, in the devices' words.
enum class SyncType { Computer, Ntp, Manual };
QString syncTypeName(SyncType type); // "PC", "NTP", "manually"

// The date and time setting. The server is always sent; the time only when
// the device is not to take it from the NTP server. The server goes inside
// a CDATA section that no text of it can end early.
QByteArray dateTimeBody(SyncType type, const QString &ntpServer, const QDateTime &time);

// What a GetDateAndTime reply says. The fields are searched for in the
// order the devices write them, each after the one before.
struct Reading
{
    QString formatText;   // "24H", "12H", or "Undefined" without the element
    QString zoneCode;     // "![CDATA[...]]" as stored in the TVT zone list
    bool dstOn = false;
    QString syncType;     // lower-cased: "ntp", "pc", "manually", ...
    QString ntpServer;    // read only for "ntp"
    QString timeText;     // "MM/dd/yyyy hh:mm:ss", empty when unreadable
};
Reading parseDateTimeReply(const QString &reply);

// The first line of the Date & Time cell for a reading's synchronisation
// type: "NTP: " and the server, "Manually", or "Sync with Local Computer".
QString syncLabel(const QString &syncType, const QString &ntpServer);

// The time text of the cells: "MM/dd/yyyy hh:mm:ss".
QString cellTime(const QDateTime &time);

} // namespace TvtDateTime
