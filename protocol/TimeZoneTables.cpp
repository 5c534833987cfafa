/*
 * Ties one zone list for the user to the differing zone codes of three camera families. The
 * starting row comes from the computer's standard offset through zoneSearchText and
 * defaultZoneRow; a chosen row then leads to the RN code, the TVT string or the TRUEN number. In
 * the other direction, an RN code leads back to a row, while TVT and TRUEN values lead to names
 * from those firmwares' own lists. The constant tables are turned into Qt containers on first use
 * and then shared. Rows and indexes are positions in these tables, so the order of the entries is
 * part of the data.
 */
#include "protocol/TimeZoneTables.h"

#include "base/SystemClock.h"

#include <cstdlib>
#include <iterator>

namespace TimeZoneTables {

namespace {

// One row of the user's list. rnCode is the number the RN cameras use, tvtRow an index into
// kTvtZones, and truenValue an index into kTruenZones. Row 22 (GMT+05:30), for instance, has 30,
// 40 and 57, which are the Indian entries in both firmware lists.
struct ZoneRowData
{
    // UTF-8, and searched by defaultZoneRow: the offset must keep the form "GMT+05:30", with sign
    // and two digits each, or the row can no longer be found as a default.
    const char *text;
    int rnCode;
    int tvtRow;
    int truenValue;
};

// One entry of the TVT list. Its position is what tvtRow refers to, so an entry added in the
// middle shifts every later one and the tvtRow numbers in kZoneRows have to follow.
struct TvtZoneData
{
    // The name is for display, while the code is what tvtNameOfCode searches for. POSIX counts the
    // offset west of Greenwich as positive, so the signs are opposite: "(GMT+01:00) Amsterdam"
    // goes with "CET-1CEST".
    const char *name;
    const char *code;
};

// The 37 rows of the zone list with each family's code for them. The texts
// are kept as the devices' own lists spell them, misspellings included, so
// that what the user sees matches what the device firmware shows.
const ZoneRowData kZoneRows[] = {
    { "(GMT-12:00) Baker Island, Howland Island", 0, 0, 0 },
    { "(GMT-11:00) Samoa, Niue", 1, 1, 1 },
    { "(GMT-10:00) Hawaii", 2, 2, 2 },
    { "(GMT-09:30) Marquesas Islands", 26, 3, 3 },
    { "(GMT-09:00) Alaska", 3, 4, 3 },
    { "(GMT-08:00) Pacific Time(US & Canada), Baja California", 4, 5, 4 },
    { "(GMT-07:00) Mountain Time(US & Canada), Arizona", 5, 6, 6 },
    { "(GMT-06:00) Central Time(US & Canada), Mexico City", 6, 7, 11 },
    { "(GMT-05:00) Indiana(East), Eastern Time(US & Canada)", 7, 10, 13 },
    { "(GMT-04:00) Atlantic Time(Canada), Cuiaba, Sangtiago", 8, 12, 16 },
    { "(GMT-03:30) Southeastern Labrador, Newfoundland", 27, 17, 20 },
    { "(GMT-03:00) Brasilia, Montevideo, Cayenne, Fortaleza", 9, 18, 24 },
    { "(GMT-02:00) South Georgia and the South Sandwich Islands", 10, 22, 25 },
    { "(GMT-01:00) Azores, Cape verde Is.", 11, 23, 26 },
    { "(GMT+00:00) Greenwich Mean Time, Lisbon, London", 12, 24, 28 },
    { "(GMT+01:00) Madrid, Paris, Berlin, Rome, Vienna", 13, 25, 31 },
    { "(GMT+02:00) Sofia, Tallinn, Vilnius, Istanbul, Windhoek", 14, 27, 43 },
    { "(GMT+03:00) Kuwait, Baghdad, Moscow, St. Petersburg", 15, 34, 47 },
    { "(GMT+03:30) Tehran", 28, 35, 49 },
    { "(GMT+04:00) Yerevan, Tbilisi, Port Louis", 16, 37, 52 },
    { "(GMT+04:30) Kabul", 29, 38, 53 },
    { "(GMT+05:00) Karachi, Tashkent, Yekaterinburg", 17, 39, 55 },
    { "(GMT+05:30) Chennai, Kolkata, Mumbai, New Delhi", 30, 40, 57 },
    { "(GMT+05:45) Kathmandu", 31, 41, 58 },
    { "(GMT+06:00) Dhaka, Astana, Novosibirsk, Yangon", 18, 42, 59 },
    { "(GMT+06:30) Rangoon", 32, 43, 61 },
    { "(GMT+07:00) Bangkok, Hanoi, Jakarta", 19, 44, 62 },
    { "(GMT+08:00) Beijing, Hong Kong, Singapore, Taipei", 20, 45, 64 },
    { "(GMT+08:45) Eucla", 33, 46, 68 },
    { "(GMT+09:00) Seoul, Osaka, Tokyo", 21, 47, 69 },
    { "(GMT+09:30) Adelaide, Darwin", 34, 49, 73 },
    { "(GMT+10:00) Canberra, Melbourne, Sydney, Brisbane", 22, 51, 77 },
    { "(GMT+10:30) Lord Howe Island", 35, 52, 78 },
    { "(GMT+11:00) Magadan, Solomon Is., New Caledonia", 23, 52, 79 },
    { "(GMT+12:00) Auckland, Suva, Petropavlovsk-Kamchatsky", 24, 54, 80 },
    { "(GMT+12:45) Chatham Islands", 36, 58, 81 },
    { "(GMT+13:00) Nuku’alofa", 25, 59, 82 },
};

// The TVT firmware's own zone list: its names and the CDATA text of the
// POSIX TZ string that it exchanges (without the enclosing "<" and ">").
const TvtZoneData kTvtZones[] = {
    { "(GMT-12:00) West of IDL", "![CDATA[GMT+12]]" },
    { "(GMT-11:00) UTC-11", "![CDATA[GMT+11]]" },
    { "(GMT-10:00) Hawaii, Aleutian Isl.", "![CDATA[HAST10HADT,M3.2.0,M11.1.0]]" },
    { "(GMT-09:30) Marquesas Islands", "![CDATA[GMT+9:30]]" },
    { "(GMT-09:00) Alaska", "![CDATA[AKST9AKDT,M3.2.0,M11.1.0]]" },
    { "(GMT-08:00) Pacific Time(US & Canada), Baja California", "![CDATA[PST8PDT,M3.2.0,M11.1.0]]" },
    { "(GMT-07:00) Mountain Time(US & Canada), Arizona", "![CDATA[MST7MDT,M3.2.0,M11.1.0]]" },
    { "(GMT-06:00) Central Time(US & Canada), Mexico City", "![CDATA[CST6CDT,M3.2.0,M11.1.0]]" },
    { "(GMT-06:00) Mexico City", "![CDATA[CST6CDT,M4.1.0,M10.5.0]]" },
    { "(GMT-05:00) Cuba", "![CDATA[CST5CDT,M3.2.0/0,M11.1.0/1]]" },
    { "(GMT-05:00) Indiana(East), Eastern Time(US & Canada)", "![CDATA[EST5EDT,M3.2.0,M11.1.0]]" },
    { "(GMT-04:30) Bolivarian Republic of Venezuela", "![CDATA[VET4:30]]" },
    { "(GMT-04:00) Atlantic Time(Canada), Cuiaba, Sangtiago", "![CDATA[CST4CDT,M3.2.0,M11.1.0]]" },
    { "(GMT-04:00) Cuiaba", "![CDATA[AMT4AMST,M10.3.0/0,M2.3.0/0]]" },
    { "(GMT-04:00) Georgetown, La Paz, Manaus, San Juan", "![CDATA[AST4]]" },
    { "(GMT-04:00) Asuncion", "![CDATA[PYT4PYST,M10.1.0/0,M4.2.0/0]]" },
    { "(GMT-04:00) Santiago", "![CDATA[CLT4CLST,M10.2.0/0,M3.2.0/0]]" },
    { "(GMT-03:30) Southeastern Labrador, Newfoundland", "![CDATA[NST3:30NDT,M3.2.0,M11.1.0]]" },
    { "(GMT-03:00) Brasilia, Sao Paulo", "![CDATA[BRT3BRST,M10.3.0/0,M2.3.0/0]]" },
    { "(GMT-03:00) Buenos Aires, Cayenne, Fortaleza", "![CDATA[ART3]]" },
    { "(GMT-03:00) Greenland", "![CDATA[WGT3WGST,M3.5.6/22,M10.5.6/23]]" },
    { "(GMT-03:00) Montevideo", "![CDATA[UYT3UYST,M10.1.0,M3.2.0]]" },
    { "(GMT-02:00) Noronha, Mid-Atlantic", "![CDATA[FNT2]]" },
    { "(GMT-01:00) Azores, Cap Verde Isl.", "![CDATA[AZOT1AZOST,M3.5.0/0,M10.5.0/1]]" },
    { "(GMT+00:00) Dublin, Lisbon, London, Reykjavik", "![CDATA[GMT0BST,M3.5.0/1,M10.5.0]]" },
    { "(GMT+01:00) Amsterdam, Berlin, Rome, Stockholm, Warsaw", "![CDATA[CET-1CEST,M3.5.0,M10.5.0/3]]" },
    { "(GMT+01:00) Windhoek", "![CDATA[WAT-1WAST,M9.1.0,M4.1.0]]" },
    { "(GMT+02:00) Athens, Helsinki, Istanbul, Riga", "![CDATA[EET-2EEST,M3.5.0/3,M10.5.0/4]]" },
    { "(GMT+02:00) Egypt", "![CDATA[EET-2]]" },
    { "(GMT+02:00) Israel", "![CDATA[IST-2IDT,M3.5.5/2,M10.5.0/2]]" },
    { "(GMT+02:00) Johannesburg", "![CDATA[SAST-2]]" },
    { "(GMT+02:00) Lebanon", "![CDATA[EET-2EEST,M3.5.0/0,M10.5.0/0]]" },
    { "(GMT+02:00) Syria", "![CDATA[EET-2EEST,M3.5.5/0,M10.5.5/0]]" },
    { "(GMT+03:00) Amman, Baghdad, Minsk, Kuwait, Riyadh, Nairobi", "![CDATA[AST-3]]" },
    { "(GMT+03:00) Moscow, St.Petersburg, Volgograd", "![CDATA[MSK-3]]" },
    { "(GMT+03:30) Iran", "![CDATA[IRST-3:30IRDT-4:30,J80/0,J264/0]]" },
    { "(GMT+04:00) Baku", "![CDATA[AZT-4AZST,M3.5.0/4,M10.5.0/5]]" },
    { "(GMT+04:00) Abu Dhabi, Muscat, Yerevan, Tbilisi, Port Louis", "![CDATA[GST-4]]" },
    { "(GMT+04:30) Kabul", "![CDATA[AFT-4:30]]" },
    { "(GMT+05:00) Islamabad, Karachi, Tashkent", "![CDATA[PKT-5]]" },
    { "(GMT+05:30) Bombay, Calcutta, New Delhi", "![CDATA[IST-5:30]]" },
    { "(GMT+05:45) Kathmandu", "![CDATA[NPT-5:45]]" },
    { "(GMT+06:00) Astana, Dacca, Yekaterinburg", "![CDATA[ALMT-6]]" },
    { "(GMT+06:30) Rangoon", "![CDATA[MMT-6:30]]" },
    { "(GMT+07:00) Banakok, Hanoi, Jakarta, Novosibirsk", "![CDATA[WIT-7]]" },
    { "(GMT+08:00) Beijing, Hong Kong, Shanghai, Taipei", "![CDATA[CST-8]]" },
    { "(GMT+08:00) Perth", "![CDATA[WST-8]]" },
    { "(GMT+09:00) Seoul, Osaka, Tokyo", "![CDATA[JST-9]]" },
    { "(GMT+09:30) Darwin", "![CDATA[CST-9:30]]" },
    { "(GMT+09:30) Adelaide", "![CDATA[CST-9:30CST,M10.1.0,M4.1.0/3]]" },
    { "(GMT+10:00) Brisbane, Yakutsk", "![CDATA[YAKT-10]]" },
    { "(GMT+10:00) Canberra, Hobart, Melbourne, Sydney", "![CDATA[EST-10EST,M10.1.0,M4.1.0/3]]" },
    { "(GMT+11:00) Solomon Isl.", "![CDATA[SBT-11]]" },
    { "(GMT+11:30) Norfolk", "![CDATA[NFT-11:30]]" },
    { "(GMT+12:00) Auckland, Wellington", "![CDATA[NZST-12NZDT,M9.5.0,M4.1.0/3]]" },
    { "(GMT+12:00) Fiji", "![CDATA[FJT-12FJST,M10.5.0,M1.3.0/3]]" },
    { "(GMT+12:00) Kamchatka", "![CDATA[PETT-12PETST,M3.5.0,M10.5.0/3]]" },
    { "(GMT+12:00) Marshall Isl., Magadan", "![CDATA[MHT-12]]" },
    { "(GMT+12:45) Chatham", "![CDATA[CHAST-12:45CHADT,M9.5.0/2:45,M4.1.0/3:45]]" },
    { "(GMT+13:00) Tongatapu, Nuku'alofa", "![CDATA[TOT-13]]" },
    { "(GMT+13:00) Samoa Isl.", "![CDATA[SST-13SDT,M9.5.0/3,M4.1.0/4]]" },
};

// The TRUEN firmware's zone list; a device's SYS_TIMEZONE is the index.
const char *const kTruenZones[] = {
    "(GMT-12:00) International Date Line West",
    "(GMT-11:00) Midway islands, Samoa",
    "(GMT-10:00) Hawaii, Honolulu",
    "(GMT-09:00) Alaska",
    "(GMT-08:00) Pacific Time(US & Canada)",
    "(GMT-08:00) Tijuana, Baja California",
    "(GMT-07:00) Mountain Time (US & Canada)",
    "(GMT-07:00) Arizona",
    "(GMT-07:00) Chihuahua, La Paz, Mazatlan",
    "(GMT-06:00) Guadalajara, Mexico City, Monterrey",
    "(GMT-06:00) Saskatchewan",
    "(GMT-06:00) Central Time(US & Canada)",
    "(GMT-06:00) Central America",
    "(GMT-05:00) Eastern Time (US & Canada)",
    "(GMT-05:00) Bogota, Lima, Quito, Rio Branco",
    "(GMT-05:00) Indiana (East)",
    "(GMT-04:00) Atlantic Time (Canada)",
    "(GMT-04:00) Manaus",
    "(GMT-04:00) Santiago",
    "(GMT-04:00) Caracas, La Paz",
    "(GMT-03:30) Newfoundland",
    "(GMT-03:00) Greenland",
    "(GMT-03:00) Montevideo",
    "(GMT-03:00) Buenos Aires, Georgetown",
    "(GMT-03:00) Brasilia",
    "(GMT-02:00) Mid-Atlantic",
    "(GMT-01:00) Cape Verde Is",
    "(GMT-01:00) Azores",
    "(GMT) Greenwich Mean Time: Dublin, Edinburgh, Lisbon, London",
    "(GMT) Casablanca, Monrovia, Reykjavik",
    "(GMT+01:00) Belgrade, Bratislave, Budapest, Ljubljana, Prague",
    "(GMT+01:00) Brussels, Copenhagen, Madrid, Paris",
    "(GMT+01:00) Sarajevo, Skopje, Warsaw, Zaqred",
    "(GMT+01:00) West Central Africa",
    "(GMT+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna",
    "(GMT+02:00) Minsk",
    "(GMT+02:00) Beirut",
    "(GMT+02:00) Windhoek",
    "(GMT+02:00) Athens, Bucharest, Istanbul",
    "(GMT+02:00) Amman",
    "(GMT+02:00) Jerusalem",
    "(GMT+02:00) Cairo",
    "(GMT+02:00) Harare, Pretoria",
    "(GMT+02:00) Helsinki, Kyiv, Riga, Sofia, Tallinn, Vilnius",
    "(GMT+03:00) Nairobi",
    "(GMT+03:00) Moscow, St.Petersburg, Volgograd",
    "(GMT+03:00) Baghdad",
    "(GMT+03:00) Kuwait, Riyadh",
    "(GMT+03:00) Tbilisi",
    "(GMT+03:30) Tehran",
    "(GMT+04:00) Baku",
    "(GMT+04:00) Abu Dhabi, Muscat",
    "(GMT+04:00) Yerevan",
    "(GMT+04:30) Kabul",
    "(GMT+05:00) Ekaterinburg",
    "(GMT+05:00) Islamabad, Karachi, Tashkent",
    "(GMT+05:30) Sri Jayawardenepura",
    "(GMT+05:30) Chennai, Kolkata, Mumbai, New Delhi",
    "(GMT+05:45) Kathmandu",
    "(GMT+06:00) Astana, Dhaka",
    "(GMT+06:00) Almaty, Novosibirsk",
    "(GMT+06:30) Yangon (Rangoon)",
    "(GMT+07:00) Bangkok, Hanoi, Jakarta",
    "(GMT+07:00) Krasnoyarsk",
    "(GMT+08:00) Beijing, Chongqing, Hong kong, Urumqi",
    "(GMT+08:00) Irkutsk, Ulaan Bataar",
    "(GMT+08:00) Kuala Lumpur, Singapore",
    "(GMT+08:00) Taipei",
    "(GMT+08:00) Perth",
    "(GMT+09:00) Seoul",
    "(GMT+09:00) Yakutsk",
    "(GMT+09:00) Osaka, Sapporo, Tokyo",
    "(GMT+09:30) Darwin",
    "(GMT+09:30) Adelaide",
    "(GMT+10:00) Guam, Port Moresby",
    "(GMT+10:00) Brisbane",
    "(GMT+10:00) Vladivostok",
    "(GMT+10:00) Canberra, Melbourne, Sydney",
    "(GMT+10:00) Hobart",
    "(GMT+11:00) Magadan, Solomon Is., New Caledonia",
    "(GMT+12:00) Auckland, Wellington",
    "(GMT+12:00) Fiji, Kamchatka, Marshall Is.",
    "(GMT+13:00) Nuku'alofa",
};

// tvtCodeOfRow and truenValueOfRow check a row against this constant, not against the list itself.
// The build stops if the two differ, as a row past the end could otherwise be read.
static_assert(std::size(kZoneRows) == kZoneRowCount, "zone list size");
// Checks the number of entries only; a changed order would still compile and would give rows the
// wrong code.
static_assert(std::size(kTvtZones) == kTvtZoneCount, "TVT zone list size");
// truenNameOfValue relies on this count for its range check.
static_assert(std::size(kTruenZones) == kTruenZoneCount, "TRUEN zone list size");

} // namespace

// The list is built once, on the first call, and lives until the program ends, so callers may keep
// the reference. Building it inside the function also means it does not depend on the order in
// which global objects are set up.
const QVector<ZoneRow> &zoneRows()
{
    static const QVector<ZoneRow> rows = [] {
        QVector<ZoneRow> built;
        // Keeps the table's order, so a row number here is the same as in kZoneRows. The braces
        // fill ZoneRow by position, and its fields must stay in the order text, RN code, TVT row,
        // TRUEN value. The texts are decoded as UTF-8 because the last one holds a typographic
        // apostrophe.
        for (const ZoneRowData &row : kZoneRows)
            built.append({ QString::fromUtf8(row.text), row.rnCode, row.tvtRow, row.truenValue });
        return built;
    }();
    return rows;
}

// Runs parallel to tvtZoneCodes: the same index gives the name and the code of one zone, since
// both are filled from kTvtZones in order.
const QStringList &tvtZoneNames()
{
    static const QStringList names = [] {
        QStringList built;
        for (const TvtZoneData &zone : kTvtZones)
            built.append(QString::fromUtf8(zone.name));
        return built;
    }();
    return names;
}

// The strings keep their "![CDATA[" and "]]" parts, so a code read from a device has to be passed
// on in the same form to be found.
const QStringList &tvtZoneCodes()
{
    static const QStringList codes = [] {
        QStringList built;
        for (const TvtZoneData &zone : kTvtZones)
            built.append(QString::fromUtf8(zone.code));
        return built;
    }();
    return codes;
}

// The index in this list is the value a TRUEN device stores, so the list must not be sorted or
// filtered.
const QStringList &truenZoneNames()
{
    static const QStringList names = [] {
        QStringList built;
        for (const char *name : kTruenZones)
            built.append(QString::fromUtf8(name));
        return built;
    }();
    return names;
}

// Writes an offset the way the zone texts do: 19800 seconds are 330 minutes and give "GMT+05:30",
// and -12600 give "GMT-03:30". Zero takes the plus sign and gives "GMT+00:00", as in the Greenwich
// row.
QString zoneSearchText(int standardOffsetSeconds)
{
    // The sign is taken off first and written separately; otherwise the hours and the minutes
    // would each bring their own minus. Seconds beyond a full minute are dropped.
    const int minutes = std::abs(standardOffsetSeconds) / 60;
    return QStringLiteral("GMT%1%2:%3")
        .arg(standardOffsetSeconds >= 0 ? QLatin1Char('+') : QLatin1Char('-'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Finds the row by its text and not by a stored offset. 19800 gives "GMT+05:30" and so row 22.
int defaultZoneRow(int standardOffsetSeconds)
{
    const QString wanted = zoneSearchText(standardOffsetSeconds);
    const QVector<ZoneRow> &rows = zoneRows();
    for (int row = 0; row < rows.size(); ++row) {
        // Each offset stands in only one row, so the first hit is the only one.
        if (rows.at(row).text.contains(wanted, Qt::CaseSensitive))
            return row;
    }
    // An offset without a row of its own, such as +14:00, falls back to the first row, so the
    // result can be used as an index in every case.
    return 0;
}

// Takes the time from the clock it is given, and asks that same clock for the standard offset at
// that time.
int defaultZoneRow(const SystemClock &clock)
{
    return defaultZoneRow(clock.standardOffsetSeconds(clock.now()));
}

// The search is needed because RN codes do not follow the row order: 0 to 25 are the whole-hour
// zones, and 26 to 36 the ones with half or quarter hours. Code 26 is row 3, code 3 is row 4. Each
// code occurs once.
int rowOfRnCode(int rnCode)
{
    const QVector<ZoneRow> &rows = zoneRows();
    for (int row = 0; row < rows.size(); ++row) {
        if (rows.at(row).rnCode == rnCode)
            return row;
    }
    // Tells the caller that no row has this code; tvtCodeOfRow and truenValueOfRow accept -1 as a
    // row and answer it with their fallbacks.
    return -1;
}

QString tvtCodeOfRow(int row)
{
    // One comparison covers both ends of the range, because a negative row becomes a very large
    // unsigned number. The caller gets a null string when no row is chosen.
    if (static_cast<unsigned>(row) >= static_cast<unsigned>(kZoneRowCount))
        return QString();
    // Two steps: row 15 (GMT+01:00) has tvtRow 25, and entry 25 holds the CET-1CEST string.
    // Several zones of the firmware's list belong to no row, so the row number itself cannot be
    // used here.
    return tvtZoneCodes().at(zoneRows().at(row).tvtRow);
}

// Searches the firmware's whole list, so it also names zones the user's list does not offer, such
// as "(GMT+02:00) Egypt".
QString tvtNameOfCode(const QString &code)
{
    // The whole string must be equal, letter case included. No code occurs twice in the table,
    // which makes the name unambiguous.
    const int index = tvtZoneCodes().indexOf(code);
    return index < 0 ? QString() : tvtZoneNames().at(index);
}

int truenValueOfRow(int row)
{
    // Compared unsigned so that "no current row" (-1) falls outside too.
    if (static_cast<unsigned>(row) >= static_cast<unsigned>(kZoneRowCount))
        return kTruenFallbackValue;
    // Different rows can share a value: GMT-09:30 and GMT-09:00 both give 3, the firmware's Alaska
    // entry. A value therefore cannot be turned back into one certain row.
    return zoneRows().at(row).truenValue;
}

// Reads the firmware's own list directly, so a device set to a zone outside the user's list still
// gets its proper name: 41 gives "(GMT+02:00) Cairo".
std::optional<QString> truenNameOfValue(int value)
{
    // The value comes without any guarantee of its range, and at() must not be called outside the
    // list. An empty optional marks an unknown value and leaves the wording to the caller.
    if (value < 0 || value >= kTruenZoneCount)
        return std::nullopt;
    return truenZoneNames().at(value);
}

} // namespace TimeZoneTables
