#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

class SystemClock;

// The fixed zone tables of the date/time assignment. The dialog offers one
// list of 37 zones; the RN family names a zone by a small number, the TVT
// family by a POSIX TZ string in an XML CDATA section, the TRUEN family by
// an index into its own list of names. These tables connect the three.
namespace TimeZoneTables {

constexpr int kZoneRowCount = 37;
constexpr int kTvtZoneCount = 61;
constexpr int kTruenZoneCount = 83;
// What a TRUEN device is sent when no row of the list is chosen.
constexpr int kTruenFallbackValue = 5;

struct ZoneRow
{
    QString text;
    int rnCode;
    int tvtRow; // index into tvtZoneNames()/tvtZoneCodes()
    int truenValue; // index into truenZoneNames()
};

// The 37 rows in the order the zone list shows them.
const QVector<ZoneRow> &zoneRows();

// The TVT list: names and stored codes, parallel. A stored code is the
// CDATA section without its enclosing "<" and ">", i.e. "![CDATA[" + the
// POSIX TZ string + "]]".
const QStringList &tvtZoneNames();
const QStringList &tvtZoneCodes();

// The TRUEN list; a device's SYS_TIMEZONE value is the index.
const QStringList &truenZoneNames();

// "GMT+05:45" for a standard offset of +5:45: the text that names the
// offset in the rows of the list. Zero counts as east ("GMT+00:00").
QString zoneSearchText(int standardOffsetSeconds);

// The row to start on for a PC of this standard offset: the first row whose
// text holds zoneSearchText; row 0 when the list holds no such offset.
int defaultZoneRow(int standardOffsetSeconds);
// The same for the clock's zone at its current moment, daylight excluded.
int defaultZoneRow(const SystemClock &clock);

// The row whose RN code is rnCode; -1 when none.
int rowOfRnCode(int rnCode);

// The TVT stored code sent for a row; empty when row is no row of the list.
QString tvtCodeOfRow(int row);

// The TVT name of a device's stored code: the first entry whose code equals
// it exactly (case-sensitive); empty when none does.
QString tvtNameOfCode(const QString &code);

// The TRUEN value sent for a row; kTruenFallbackValue when row is no row of
// the list.
int truenValueOfRow(int row);

// The TRUEN name of a device's value; nothing when the value lies outside
// the list, so that the caller leaves what it shows unchanged.
std::optional<QString> truenNameOfValue(int value);

} // namespace TimeZoneTables
