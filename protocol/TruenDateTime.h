#pragma once

#include "protocol/TruenParams.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The TRUEN cameras' date and time settings through their parameter
// interface: the keys, what a read answer says in the words of the table's
// cells, and the pairs of each write. The values go into the query through
// the parameter exchange, which encodes them.
namespace TruenDateTime {

// The six keys of the read, in the order they are asked for.
QStringList readKeys();

struct Reading
{
    std::optional<QString> zoneName; // unset: the zone cell keeps its text
    QString dstText;                 // empty when no line carried the key
    QString formatText;              // empty when no line carried the key
    QString dateTimeText;            // label, "\n", the device's clock
};
// body: the camera's answer, one KEY=value line each.
Reading parseReadAnswer(const QString &body);

// The pattern in which the camera expects its clock, from the answer to a
// read of SYS_TIMEFORMAT alone: the first digit of its value selects
// year, day or month first (a character that is no digit counts as 0).
QString timePatternOfFormatAnswer(const QString &body);

TruenParamList zonePairs(int truenZoneValue);
TruenParamList dstPairs(bool on);
// The date order: month first, or year first; the hour format is not sent
// (the cameras have no 12-hour setting of their own).
TruenParamList formatPairs(bool monthFirst);
// NTP: the switch and the server. Otherwise: daylight saving switched on
// first when the PC is in summer time now, NTP off, and the clock written
// in the camera's pattern.
TruenParamList ntpPairs(const QString &ntpServer);
TruenParamList clockPairs(bool pcInDaylightTime, const QDateTime &time, const QString &timePattern);

} // namespace TruenDateTime
