// The zone tables of the date/time assignment against the devices' own
// lists, typed out here row by row, and the choice of the starting row from
// the PC's standard offset.

#include "base/SystemClock.h"
#include "protocol/TimeZoneTables.h"

#include <QtTest>

using namespace TimeZoneTables;

// Pins the lookup functions of TimeZoneTables to fixed expectations, so that a changed, moved or
// dropped table entry shows up as a failing row. Qt Test pairs each slot with the _data slot of
// the same name and calls it once per row that slot adds; slots without such a partner run once.
// The zone list is the hub: a row leads to an rnCode, to a position in the TVT lists and to a
// TRUEN value. The table tests check those links, and the lookup tests check that following them
// gives the same answers, also for input outside the tables. The tests share no state.
class TimeZoneTablesTest : public QObject
{
    Q_OBJECT

private slots:
    void listSizes();
    // Qt Test finds the data function by appending _data to the test's name, so the two must be
    // renamed together. Both have to stay slots, because the lookup goes through the meta-object.
    void zoneRows_data();
    void zoneRows();
    void tvtZones_data();
    void tvtZones();
    void truenZones_data();
    void truenZones();
    void textsKeepTheirOwnApostrophes();
    void defaultRowForPcOffset_data();
    void defaultRowForPcOffset();
    void defaultRowIgnoresSummerTime();
    void rowOfRnCode_data();
    void rowOfRnCode();
    void tvtCodeOfRow_data();
    void tvtCodeOfRow();
    void tvtNameOfCode_data();
    void tvtNameOfCode();
    void truenValueOfRow_data();
    void truenValueOfRow();
    void truenNameOfValue_data();
    void truenNameOfValue();
};

// The row-by-row tests only visit the rows typed out here and would not notice an entry appended
// to a table. These counts close that gap: a new entry has to be added both here and in the
// matching data function.
void TimeZoneTablesTest::listSizes()
{
    // Rows are numbered from 0, so 37 entries mean that 36 is the last valid row. In the same way
    // the TVT lists end at 60 and the TRUEN list at 82.
    QCOMPARE(TimeZoneTables::zoneRows().size(), 37);
    QCOMPARE(TimeZoneTables::tvtZoneNames().size(), 61);
    // TVT names and codes are two separate lists joined only by their index, so they must stay
    // equally long. An entry added to one alone would pair every later name with the wrong code.
    QCOMPARE(TimeZoneTables::tvtZoneCodes().size(), 61);
    QCOMPARE(TimeZoneTables::truenZoneNames().size(), 83);
}

// The values streamed into a row must follow the order and the exact types of the columns added
// here; that is why the texts are QStringLiteral and not plain literals. Each offset occurs once
// in this list, so a search by offset can match one row at most.
void TimeZoneTablesTest::zoneRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rnCode");
    QTest::addColumn<int>("tvtRow");
    QTest::addColumn<int>("truenValue");

    // The rnCode follows the row order only for whole hours: there it is the hour offset plus 12,
    // so -12:00 gives 0, +05:00 gives 17 and +13:00 gives 25. The zones with a part of an hour
    // carry 26 to 36, again from west to east.
    QTest::newRow("row 0") << 0 << QStringLiteral("(GMT-12:00) Baker Island, Howland Island") << 0 << 0 << 0;
    QTest::newRow("row 1") << 1 << QStringLiteral("(GMT-11:00) Samoa, Niue") << 1 << 1 << 1;
    QTest::newRow("row 2") << 2 << QStringLiteral("(GMT-10:00) Hawaii") << 2 << 2 << 2;
    // The first row whose rnCode breaks the sequence: 26 stands between 2 and 3. The TRUEN list
    // has no -09:30 entry, so this row shares value 3, the -09:00 entry, with the Alaska row
    // below.
    QTest::newRow("row 3") << 3 << QStringLiteral("(GMT-09:30) Marquesas Islands") << 26 << 3 << 3;
    QTest::newRow("row 4") << 4 << QStringLiteral("(GMT-09:00) Alaska") << 3 << 4 << 3;
    QTest::newRow("row 5") << 5 << QStringLiteral("(GMT-08:00) Pacific Time(US & Canada), Baja California") << 4 << 5 << 4;
    QTest::newRow("row 6") << 6 << QStringLiteral("(GMT-07:00) Mountain Time(US & Canada), Arizona") << 5 << 6 << 6;
    QTest::newRow("row 7") << 7 << QStringLiteral("(GMT-06:00) Central Time(US & Canada), Mexico City") << 6 << 7 << 11;
    // From here on the TVT position runs ahead of the row number, because the TVT list has several
    // entries for some offsets. Row 8 points to position 10, past the separate Mexico City and
    // Cuba entries at 8 and 9.
    QTest::newRow("row 8") << 8 << QStringLiteral("(GMT-05:00) Indiana(East), Eastern Time(US & Canada)") << 7 << 10 << 13;
    QTest::newRow("row 9") << 9 << QStringLiteral("(GMT-04:00) Atlantic Time(Canada), Cuiaba, Sangtiago") << 8 << 12 << 16;
    QTest::newRow("row 10") << 10 << QStringLiteral("(GMT-03:30) Southeastern Labrador, Newfoundland") << 27 << 17 << 20;
    QTest::newRow("row 11") << 11 << QStringLiteral("(GMT-03:00) Brasilia, Montevideo, Cayenne, Fortaleza") << 9 << 18 << 24;
    QTest::newRow("row 12") << 12 << QStringLiteral("(GMT-02:00) South Georgia and the South Sandwich Islands") << 10 << 22 << 25;
    QTest::newRow("row 13") << 13 << QStringLiteral("(GMT-01:00) Azores, Cape verde Is.") << 11 << 23 << 26;
    QTest::newRow("row 14") << 14 << QStringLiteral("(GMT+00:00) Greenwich Mean Time, Lisbon, London") << 12 << 24 << 28;
    QTest::newRow("row 15") << 15 << QStringLiteral("(GMT+01:00) Madrid, Paris, Berlin, Rome, Vienna") << 13 << 25 << 31;
    QTest::newRow("row 16") << 16 << QStringLiteral("(GMT+02:00) Sofia, Tallinn, Vilnius, Istanbul, Windhoek") << 14 << 27 << 43;
    // The linked entries agree in offset but not always in cities: TVT position 34 is the Moscow
    // entry, while TRUEN value 47 is Kuwait and Riyadh. Choosing another entry of the same offset
    // would still change what the lookups return.
    QTest::newRow("row 17") << 17 << QStringLiteral("(GMT+03:00) Kuwait, Baghdad, Moscow, St. Petersburg") << 15 << 34 << 47;
    QTest::newRow("row 18") << 18 << QStringLiteral("(GMT+03:30) Tehran") << 28 << 35 << 49;
    QTest::newRow("row 19") << 19 << QStringLiteral("(GMT+04:00) Yerevan, Tbilisi, Port Louis") << 16 << 37 << 52;
    QTest::newRow("row 20") << 20 << QStringLiteral("(GMT+04:30) Kabul") << 29 << 38 << 53;
    QTest::newRow("row 21") << 21 << QStringLiteral("(GMT+05:00) Karachi, Tashkent, Yekaterinburg") << 17 << 39 << 55;
    QTest::newRow("row 22") << 22 << QStringLiteral("(GMT+05:30) Chennai, Kolkata, Mumbai, New Delhi") << 30 << 40 << 57;
    QTest::newRow("row 23") << 23 << QStringLiteral("(GMT+05:45) Kathmandu") << 31 << 41 << 58;
    QTest::newRow("row 24") << 24 << QStringLiteral("(GMT+06:00) Dhaka, Astana, Novosibirsk, Yangon") << 18 << 42 << 59;
    QTest::newRow("row 25") << 25 << QStringLiteral("(GMT+06:30) Rangoon") << 32 << 43 << 61;
    QTest::newRow("row 26") << 26 << QStringLiteral("(GMT+07:00) Bangkok, Hanoi, Jakarta") << 19 << 44 << 62;
    QTest::newRow("row 27") << 27 << QStringLiteral("(GMT+08:00) Beijing, Hong Kong, Singapore, Taipei") << 20 << 45 << 64;
    // Neither device list has +08:45, so both links lead to a Perth entry at +08:00, 45 minutes
    // behind the zone named here.
    QTest::newRow("row 28") << 28 << QStringLiteral("(GMT+08:45) Eucla") << 33 << 46 << 68;
    QTest::newRow("row 29") << 29 << QStringLiteral("(GMT+09:00) Seoul, Osaka, Tokyo") << 21 << 47 << 69;
    QTest::newRow("row 30") << 30 << QStringLiteral("(GMT+09:30) Adelaide, Darwin") << 34 << 49 << 73;
    QTest::newRow("row 31") << 31 << QStringLiteral("(GMT+10:00) Canberra, Melbourne, Sydney, Brisbane") << 22 << 51 << 77;
    // With +10:30 in neither device list, the two links go different ways: TVT position 52 is
    // +11:00, TRUEN value 78 is +10:00. Position 52 is also used by the next row, so a TVT
    // position cannot be turned back into a single zone row.
    QTest::newRow("row 32") << 32 << QStringLiteral("(GMT+10:30) Lord Howe Island") << 35 << 52 << 78;
    QTest::newRow("row 33") << 33 << QStringLiteral("(GMT+11:00) Magadan, Solomon Is., New Caledonia") << 23 << 52 << 79;
    QTest::newRow("row 34") << 34 << QStringLiteral("(GMT+12:00) Auckland, Suva, Petropavlovsk-Kamchatsky") << 24 << 54 << 80;
    // The TVT list has its own +12:45 entry at 58, but the TRUEN list has none; value 81 is a
    // +12:00 entry.
    QTest::newRow("row 35") << 35 << QStringLiteral("(GMT+12:45) Chatham Islands") << 36 << 58 << 81;
    QTest::newRow("row 36") << 36 << QStringLiteral("(GMT+13:00) Nuku’alofa") << 25 << 59 << 82;
}

// No two codes in this list are equal, which is what lets a code be turned back into one name.
// Names are no substitute as a key, since a shared offset can stand for different summer time
// rules, as with the two Mexico City entries at 7 and 8.
void TimeZoneTablesTest::tvtZones_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");

    // The codes hold time zone strings in POSIX style, where the sign counts hours west of
    // Greenwich. GMT+12 therefore belongs to the name with GMT-12:00, and CET-1 further down to
    // GMT+01:00. Making the signs look alike would move a zone to the other side of Greenwich.
    QTest::newRow("tvt 0") << 0 << QStringLiteral("(GMT-12:00) West of IDL")
                           << QStringLiteral("![CDATA[GMT+12]]");
    QTest::newRow("tvt 1") << 1 << QStringLiteral("(GMT-11:00) UTC-11")
                           << QStringLiteral("![CDATA[GMT+11]]");
    QTest::newRow("tvt 2") << 2 << QStringLiteral("(GMT-10:00) Hawaii, Aleutian Isl.")
                           << QStringLiteral("![CDATA[HAST10HADT,M3.2.0,M11.1.0]]");
    QTest::newRow("tvt 3") << 3 << QStringLiteral("(GMT-09:30) Marquesas Islands")
                           << QStringLiteral("![CDATA[GMT+9:30]]");
    QTest::newRow("tvt 4") << 4 << QStringLiteral("(GMT-09:00) Alaska")
                           << QStringLiteral("![CDATA[AKST9AKDT,M3.2.0,M11.1.0]]");
    QTest::newRow("tvt 5") << 5 << QStringLiteral("(GMT-08:00) Pacific Time(US & Canada), Baja California")
                           << QStringLiteral("![CDATA[PST8PDT,M3.2.0,M11.1.0]]");
    QTest::newRow("tvt 6") << 6 << QStringLiteral("(GMT-07:00) Mountain Time(US & Canada), Arizona")
                           << QStringLiteral("![CDATA[MST7MDT,M3.2.0,M11.1.0]]");
    QTest::newRow("tvt 7") << 7 << QStringLiteral("(GMT-06:00) Central Time(US & Canada), Mexico City")
                           << QStringLiteral("![CDATA[CST6CDT,M3.2.0,M11.1.0]]");
    QTest::newRow("tvt 8") << 8 << QStringLiteral("(GMT-06:00) Mexico City")
                           << QStringLiteral("![CDATA[CST6CDT,M4.1.0,M10.5.0]]");
    QTest::newRow("tvt 9") << 9 << QStringLiteral("(GMT-05:00) Cuba")
                           << QStringLiteral("![CDATA[CST5CDT,M3.2.0/0,M11.1.0/1]]");
    QTest::newRow("tvt 10") << 10 << QStringLiteral("(GMT-05:00) Indiana(East), Eastern Time(US & Canada)")
                           << QStringLiteral("![CDATA[EST5EDT,M3.2.0,M11.1.0]]");
    QTest::newRow("tvt 11") << 11 << QStringLiteral("(GMT-04:30) Bolivarian Republic of Venezuela")
                           << QStringLiteral("![CDATA[VET4:30]]");
    QTest::newRow("tvt 12") << 12 << QStringLiteral("(GMT-04:00) Atlantic Time(Canada), Cuiaba, Sangtiago")
                           << QStringLiteral("![CDATA[CST4CDT,M3.2.0,M11.1.0]]");
    QTest::newRow("tvt 13") << 13 << QStringLiteral("(GMT-04:00) Cuiaba")
                           << QStringLiteral("![CDATA[AMT4AMST,M10.3.0/0,M2.3.0/0]]");
    QTest::newRow("tvt 14") << 14 << QStringLiteral("(GMT-04:00) Georgetown, La Paz, Manaus, San Juan")
                           << QStringLiteral("![CDATA[AST4]]");
    QTest::newRow("tvt 15") << 15 << QStringLiteral("(GMT-04:00) Asuncion")
                           << QStringLiteral("![CDATA[PYT4PYST,M10.1.0/0,M4.2.0/0]]");
    QTest::newRow("tvt 16") << 16 << QStringLiteral("(GMT-04:00) Santiago")
                           << QStringLiteral("![CDATA[CLT4CLST,M10.2.0/0,M3.2.0/0]]");
    QTest::newRow("tvt 17") << 17 << QStringLiteral("(GMT-03:30) Southeastern Labrador, Newfoundland")
                           << QStringLiteral("![CDATA[NST3:30NDT,M3.2.0,M11.1.0]]");
    QTest::newRow("tvt 18") << 18 << QStringLiteral("(GMT-03:00) Brasilia, Sao Paulo")
                           << QStringLiteral("![CDATA[BRT3BRST,M10.3.0/0,M2.3.0/0]]");
    QTest::newRow("tvt 19") << 19 << QStringLiteral("(GMT-03:00) Buenos Aires, Cayenne, Fortaleza")
                           << QStringLiteral("![CDATA[ART3]]");
    QTest::newRow("tvt 20") << 20 << QStringLiteral("(GMT-03:00) Greenland")
                           << QStringLiteral("![CDATA[WGT3WGST,M3.5.6/22,M10.5.6/23]]");
    QTest::newRow("tvt 21") << 21 << QStringLiteral("(GMT-03:00) Montevideo")
                           << QStringLiteral("![CDATA[UYT3UYST,M10.1.0,M3.2.0]]");
    QTest::newRow("tvt 22") << 22 << QStringLiteral("(GMT-02:00) Noronha, Mid-Atlantic")
                           << QStringLiteral("![CDATA[FNT2]]");
    QTest::newRow("tvt 23") << 23 << QStringLiteral("(GMT-01:00) Azores, Cap Verde Isl.")
                           << QStringLiteral("![CDATA[AZOT1AZOST,M3.5.0/0,M10.5.0/1]]");
    QTest::newRow("tvt 24") << 24 << QStringLiteral("(GMT+00:00) Dublin, Lisbon, London, Reykjavik")
                           << QStringLiteral("![CDATA[GMT0BST,M3.5.0/1,M10.5.0]]");
    // Read as a POSIX rule, M3.5.0 is the last Sunday of March and M10.5.0/3 the last Sunday of
    // October at 3 o'clock. A rule without a slash changes at 2 o'clock, so the missing /2 on the
    // March part is not a gap.
    QTest::newRow("tvt 25") << 25 << QStringLiteral("(GMT+01:00) Amsterdam, Berlin, Rome, Stockholm, Warsaw")
                           << QStringLiteral("![CDATA[CET-1CEST,M3.5.0,M10.5.0/3]]");
    QTest::newRow("tvt 26") << 26 << QStringLiteral("(GMT+01:00) Windhoek")
                           << QStringLiteral("![CDATA[WAT-1WAST,M9.1.0,M4.1.0]]");
    QTest::newRow("tvt 27") << 27 << QStringLiteral("(GMT+02:00) Athens, Helsinki, Istanbul, Riga")
                           << QStringLiteral("![CDATA[EET-2EEST,M3.5.0/3,M10.5.0/4]]");
    QTest::newRow("tvt 28") << 28 << QStringLiteral("(GMT+02:00) Egypt")
                           << QStringLiteral("![CDATA[EET-2]]");
    QTest::newRow("tvt 29") << 29 << QStringLiteral("(GMT+02:00) Israel")
                           << QStringLiteral("![CDATA[IST-2IDT,M3.5.5/2,M10.5.0/2]]");
    QTest::newRow("tvt 30") << 30 << QStringLiteral("(GMT+02:00) Johannesburg")
                           << QStringLiteral("![CDATA[SAST-2]]");
    // Positions 27, 31 and 32 all start with EET-2EEST and differ only in the day or hour of the
    // change. A comparison that stopped at the zone abbreviation could not tell them apart.
    QTest::newRow("tvt 31") << 31 << QStringLiteral("(GMT+02:00) Lebanon")
                           << QStringLiteral("![CDATA[EET-2EEST,M3.5.0/0,M10.5.0/0]]");
    QTest::newRow("tvt 32") << 32 << QStringLiteral("(GMT+02:00) Syria")
                           << QStringLiteral("![CDATA[EET-2EEST,M3.5.5/0,M10.5.5/0]]");
    QTest::newRow("tvt 33") << 33 << QStringLiteral("(GMT+03:00) Amman, Baghdad, Minsk, Kuwait, Riyadh, Nairobi")
                           << QStringLiteral("![CDATA[AST-3]]");
    QTest::newRow("tvt 34") << 34 << QStringLiteral("(GMT+03:00) Moscow, St.Petersburg, Volgograd")
                           << QStringLiteral("![CDATA[MSK-3]]");
    QTest::newRow("tvt 35") << 35 << QStringLiteral("(GMT+03:30) Iran")
                           << QStringLiteral("![CDATA[IRST-3:30IRDT-4:30,J80/0,J264/0]]");
    // The one entry that gives its change dates as day numbers. J80 is the 80th day with 29
    // February never counted: 31 days of January and 28 of February make 59, which leaves 21
    // March. The summer offset is written out as well, as -4:30.
    QTest::newRow("tvt 36") << 36 << QStringLiteral("(GMT+04:00) Baku")
                           << QStringLiteral("![CDATA[AZT-4AZST,M3.5.0/4,M10.5.0/5]]");
    QTest::newRow("tvt 37") << 37 << QStringLiteral("(GMT+04:00) Abu Dhabi, Muscat, Yerevan, Tbilisi, Port Louis")
                           << QStringLiteral("![CDATA[GST-4]]");
    QTest::newRow("tvt 38") << 38 << QStringLiteral("(GMT+04:30) Kabul")
                           << QStringLiteral("![CDATA[AFT-4:30]]");
    QTest::newRow("tvt 39") << 39 << QStringLiteral("(GMT+05:00) Islamabad, Karachi, Tashkent")
                           << QStringLiteral("![CDATA[PKT-5]]");
    QTest::newRow("tvt 40") << 40 << QStringLiteral("(GMT+05:30) Bombay, Calcutta, New Delhi")
                           << QStringLiteral("![CDATA[IST-5:30]]");
    QTest::newRow("tvt 41") << 41 << QStringLiteral("(GMT+05:45) Kathmandu")
                           << QStringLiteral("![CDATA[NPT-5:45]]");
    QTest::newRow("tvt 42") << 42 << QStringLiteral("(GMT+06:00) Astana, Dacca, Yekaterinburg")
                           << QStringLiteral("![CDATA[ALMT-6]]");
    QTest::newRow("tvt 43") << 43 << QStringLiteral("(GMT+06:30) Rangoon")
                           << QStringLiteral("![CDATA[MMT-6:30]]");
    QTest::newRow("tvt 44") << 44 << QStringLiteral("(GMT+07:00) Banakok, Hanoi, Jakarta, Novosibirsk")
                           << QStringLiteral("![CDATA[WIT-7]]");
    QTest::newRow("tvt 45") << 45 << QStringLiteral("(GMT+08:00) Beijing, Hong Kong, Shanghai, Taipei")
                           << QStringLiteral("![CDATA[CST-8]]");
    QTest::newRow("tvt 46") << 46 << QStringLiteral("(GMT+08:00) Perth")
                           << QStringLiteral("![CDATA[WST-8]]");
    QTest::newRow("tvt 47") << 47 << QStringLiteral("(GMT+09:00) Seoul, Osaka, Tokyo")
                           << QStringLiteral("![CDATA[JST-9]]");
    QTest::newRow("tvt 48") << 48 << QStringLiteral("(GMT+09:30) Darwin")
                           << QStringLiteral("![CDATA[CST-9:30]]");
    QTest::newRow("tvt 49") << 49 << QStringLiteral("(GMT+09:30) Adelaide")
                           << QStringLiteral("![CDATA[CST-9:30CST,M10.1.0,M4.1.0/3]]");
    QTest::newRow("tvt 50") << 50 << QStringLiteral("(GMT+10:00) Brisbane, Yakutsk")
                           << QStringLiteral("![CDATA[YAKT-10]]");
    QTest::newRow("tvt 51") << 51 << QStringLiteral("(GMT+10:00) Canberra, Hobart, Melbourne, Sydney")
                           << QStringLiteral("![CDATA[EST-10EST,M10.1.0,M4.1.0/3]]");
    QTest::newRow("tvt 52") << 52 << QStringLiteral("(GMT+11:00) Solomon Isl.")
                           << QStringLiteral("![CDATA[SBT-11]]");
    QTest::newRow("tvt 53") << 53 << QStringLiteral("(GMT+11:30) Norfolk")
                           << QStringLiteral("![CDATA[NFT-11:30]]");
    QTest::newRow("tvt 54") << 54 << QStringLiteral("(GMT+12:00) Auckland, Wellington")
                           << QStringLiteral("![CDATA[NZST-12NZDT,M9.5.0,M4.1.0/3]]");
    QTest::newRow("tvt 55") << 55 << QStringLiteral("(GMT+12:00) Fiji")
                           << QStringLiteral("![CDATA[FJT-12FJST,M10.5.0,M1.3.0/3]]");
    QTest::newRow("tvt 56") << 56 << QStringLiteral("(GMT+12:00) Kamchatka")
                           << QStringLiteral("![CDATA[PETT-12PETST,M3.5.0,M10.5.0/3]]");
    QTest::newRow("tvt 57") << 57 << QStringLiteral("(GMT+12:00) Marshall Isl., Magadan")
                           << QStringLiteral("![CDATA[MHT-12]]");
    QTest::newRow("tvt 58") << 58 << QStringLiteral("(GMT+12:45) Chatham")
                           << QStringLiteral("![CDATA[CHAST-12:45CHADT,M9.5.0/2:45,M4.1.0/3:45]]");
    QTest::newRow("tvt 59") << 59 << QStringLiteral("(GMT+13:00) Tongatapu, Nuku'alofa")
                           << QStringLiteral("![CDATA[TOT-13]]");
    QTest::newRow("tvt 60") << 60 << QStringLiteral("(GMT+13:00) Samoa Isl.")
                           << QStringLiteral("![CDATA[SST-13SDT,M9.5.0/3,M4.1.0/4]]");
}

// A TRUEN value is simply the position in this list, so inserting or sorting entries would change
// the meaning of every value after that point. Texts are compared character by character, down to
// the space that "Mountain Time (US & Canada)" has and "Pacific Time(US & Canada)" lacks.
void TimeZoneTablesTest::truenZones_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("name");

    QTest::newRow("truen 0") << 0 << QStringLiteral("(GMT-12:00) International Date Line West");
    QTest::newRow("truen 1") << 1 << QStringLiteral("(GMT-11:00) Midway islands, Samoa");
    QTest::newRow("truen 2") << 2 << QStringLiteral("(GMT-10:00) Hawaii, Honolulu");
    QTest::newRow("truen 3") << 3 << QStringLiteral("(GMT-09:00) Alaska");
    QTest::newRow("truen 4") << 4 << QStringLiteral("(GMT-08:00) Pacific Time(US & Canada)");
    QTest::newRow("truen 5") << 5 << QStringLiteral("(GMT-08:00) Tijuana, Baja California");
    QTest::newRow("truen 6") << 6 << QStringLiteral("(GMT-07:00) Mountain Time (US & Canada)");
    QTest::newRow("truen 7") << 7 << QStringLiteral("(GMT-07:00) Arizona");
    QTest::newRow("truen 8") << 8 << QStringLiteral("(GMT-07:00) Chihuahua, La Paz, Mazatlan");
    QTest::newRow("truen 9") << 9 << QStringLiteral("(GMT-06:00) Guadalajara, Mexico City, Monterrey");
    QTest::newRow("truen 10") << 10 << QStringLiteral("(GMT-06:00) Saskatchewan");
    QTest::newRow("truen 11") << 11 << QStringLiteral("(GMT-06:00) Central Time(US & Canada)");
    QTest::newRow("truen 12") << 12 << QStringLiteral("(GMT-06:00) Central America");
    QTest::newRow("truen 13") << 13 << QStringLiteral("(GMT-05:00) Eastern Time (US & Canada)");
    QTest::newRow("truen 14") << 14 << QStringLiteral("(GMT-05:00) Bogota, Lima, Quito, Rio Branco");
    QTest::newRow("truen 15") << 15 << QStringLiteral("(GMT-05:00) Indiana (East)");
    QTest::newRow("truen 16") << 16 << QStringLiteral("(GMT-04:00) Atlantic Time (Canada)");
    QTest::newRow("truen 17") << 17 << QStringLiteral("(GMT-04:00) Manaus");
    QTest::newRow("truen 18") << 18 << QStringLiteral("(GMT-04:00) Santiago");
    QTest::newRow("truen 19") << 19 << QStringLiteral("(GMT-04:00) Caracas, La Paz");
    QTest::newRow("truen 20") << 20 << QStringLiteral("(GMT-03:30) Newfoundland");
    QTest::newRow("truen 21") << 21 << QStringLiteral("(GMT-03:00) Greenland");
    QTest::newRow("truen 22") << 22 << QStringLiteral("(GMT-03:00) Montevideo");
    QTest::newRow("truen 23") << 23 << QStringLiteral("(GMT-03:00) Buenos Aires, Georgetown");
    QTest::newRow("truen 24") << 24 << QStringLiteral("(GMT-03:00) Brasilia");
    QTest::newRow("truen 25") << 25 << QStringLiteral("(GMT-02:00) Mid-Atlantic");
    QTest::newRow("truen 26") << 26 << QStringLiteral("(GMT-01:00) Cape Verde Is");
    QTest::newRow("truen 27") << 27 << QStringLiteral("(GMT-01:00) Azores");
    // The two entries at zero offset are written with a bare (GMT), unlike the zone list's
    // (GMT+00:00). A search for "GMT+00:00" that works on the zone list would find nothing here.
    QTest::newRow("truen 28") << 28 << QStringLiteral("(GMT) Greenwich Mean Time: Dublin, Edinburgh, Lisbon, London");
    QTest::newRow("truen 29") << 29 << QStringLiteral("(GMT) Casablanca, Monrovia, Reykjavik");
    QTest::newRow("truen 30") << 30 << QStringLiteral("(GMT+01:00) Belgrade, Bratislave, Budapest, Ljubljana, Prague");
    QTest::newRow("truen 31") << 31 << QStringLiteral("(GMT+01:00) Brussels, Copenhagen, Madrid, Paris");
    QTest::newRow("truen 32") << 32 << QStringLiteral("(GMT+01:00) Sarajevo, Skopje, Warsaw, Zaqred");
    QTest::newRow("truen 33") << 33 << QStringLiteral("(GMT+01:00) West Central Africa");
    QTest::newRow("truen 34") << 34 << QStringLiteral("(GMT+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna");
    QTest::newRow("truen 35") << 35 << QStringLiteral("(GMT+02:00) Minsk");
    QTest::newRow("truen 36") << 36 << QStringLiteral("(GMT+02:00) Beirut");
    QTest::newRow("truen 37") << 37 << QStringLiteral("(GMT+02:00) Windhoek");
    QTest::newRow("truen 38") << 38 << QStringLiteral("(GMT+02:00) Athens, Bucharest, Istanbul");
    QTest::newRow("truen 39") << 39 << QStringLiteral("(GMT+02:00) Amman");
    QTest::newRow("truen 40") << 40 << QStringLiteral("(GMT+02:00) Jerusalem");
    QTest::newRow("truen 41") << 41 << QStringLiteral("(GMT+02:00) Cairo");
    QTest::newRow("truen 42") << 42 << QStringLiteral("(GMT+02:00) Harare, Pretoria");
    QTest::newRow("truen 43") << 43 << QStringLiteral("(GMT+02:00) Helsinki, Kyiv, Riga, Sofia, Tallinn, Vilnius");
    QTest::newRow("truen 44") << 44 << QStringLiteral("(GMT+03:00) Nairobi");
    QTest::newRow("truen 45") << 45 << QStringLiteral("(GMT+03:00) Moscow, St.Petersburg, Volgograd");
    QTest::newRow("truen 46") << 46 << QStringLiteral("(GMT+03:00) Baghdad");
    QTest::newRow("truen 47") << 47 << QStringLiteral("(GMT+03:00) Kuwait, Riyadh");
    QTest::newRow("truen 48") << 48 << QStringLiteral("(GMT+03:00) Tbilisi");
    QTest::newRow("truen 49") << 49 << QStringLiteral("(GMT+03:30) Tehran");
    QTest::newRow("truen 50") << 50 << QStringLiteral("(GMT+04:00) Baku");
    QTest::newRow("truen 51") << 51 << QStringLiteral("(GMT+04:00) Abu Dhabi, Muscat");
    QTest::newRow("truen 52") << 52 << QStringLiteral("(GMT+04:00) Yerevan");
    QTest::newRow("truen 53") << 53 << QStringLiteral("(GMT+04:30) Kabul");
    QTest::newRow("truen 54") << 54 << QStringLiteral("(GMT+05:00) Ekaterinburg");
    QTest::newRow("truen 55") << 55 << QStringLiteral("(GMT+05:00) Islamabad, Karachi, Tashkent");
    QTest::newRow("truen 56") << 56 << QStringLiteral("(GMT+05:30) Sri Jayawardenepura");
    QTest::newRow("truen 57") << 57 << QStringLiteral("(GMT+05:30) Chennai, Kolkata, Mumbai, New Delhi");
    QTest::newRow("truen 58") << 58 << QStringLiteral("(GMT+05:45) Kathmandu");
    QTest::newRow("truen 59") << 59 << QStringLiteral("(GMT+06:00) Astana, Dhaka");
    QTest::newRow("truen 60") << 60 << QStringLiteral("(GMT+06:00) Almaty, Novosibirsk");
    QTest::newRow("truen 61") << 61 << QStringLiteral("(GMT+06:30) Yangon (Rangoon)");
    QTest::newRow("truen 62") << 62 << QStringLiteral("(GMT+07:00) Bangkok, Hanoi, Jakarta");
    QTest::newRow("truen 63") << 63 << QStringLiteral("(GMT+07:00) Krasnoyarsk");
    QTest::newRow("truen 64") << 64 << QStringLiteral("(GMT+08:00) Beijing, Chongqing, Hong kong, Urumqi");
    QTest::newRow("truen 65") << 65 << QStringLiteral("(GMT+08:00) Irkutsk, Ulaan Bataar");
    QTest::newRow("truen 66") << 66 << QStringLiteral("(GMT+08:00) Kuala Lumpur, Singapore");
    QTest::newRow("truen 67") << 67 << QStringLiteral("(GMT+08:00) Taipei");
    QTest::newRow("truen 68") << 68 << QStringLiteral("(GMT+08:00) Perth");
    QTest::newRow("truen 69") << 69 << QStringLiteral("(GMT+09:00) Seoul");
    QTest::newRow("truen 70") << 70 << QStringLiteral("(GMT+09:00) Yakutsk");
    QTest::newRow("truen 71") << 71 << QStringLiteral("(GMT+09:00) Osaka, Sapporo, Tokyo");
    QTest::newRow("truen 72") << 72 << QStringLiteral("(GMT+09:30) Darwin");
    QTest::newRow("truen 73") << 73 << QStringLiteral("(GMT+09:30) Adelaide");
    QTest::newRow("truen 74") << 74 << QStringLiteral("(GMT+10:00) Guam, Port Moresby");
    QTest::newRow("truen 75") << 75 << QStringLiteral("(GMT+10:00) Brisbane");
    QTest::newRow("truen 76") << 76 << QStringLiteral("(GMT+10:00) Vladivostok");
    QTest::newRow("truen 77") << 77 << QStringLiteral("(GMT+10:00) Canberra, Melbourne, Sydney");
    QTest::newRow("truen 78") << 78 << QStringLiteral("(GMT+10:00) Hobart");
    QTest::newRow("truen 79") << 79 << QStringLiteral("(GMT+11:00) Magadan, Solomon Is., New Caledonia");
    QTest::newRow("truen 80") << 80 << QStringLiteral("(GMT+12:00) Auckland, Wellington");
    QTest::newRow("truen 81") << 81 << QStringLiteral("(GMT+12:00) Fiji, Kamchatka, Marshall Is.");
    QTest::newRow("truen 82") << 82 << QStringLiteral("(GMT+13:00) Nuku'alofa");
}

// Checks all four fields of one zone row. A failed QCOMPARE leaves the function at once, so a row
// with several wrong fields reports only the first of them.
void TimeZoneTablesTest::zoneRows()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(int, rnCode);
    QFETCH(int, tvtRow);
    QFETCH(int, truenValue);
    // Inside this class the plain name zoneRows means the test slot, which hides the function
    // brought in by the using directive. The namespace has to be spelled out here and in the other
    // slots that share their name with the function they test.
    const ZoneRow &zone = TimeZoneTables::zoneRows().at(row);
    QCOMPARE(zone.text, text);
    QCOMPARE(zone.rnCode, rnCode);
    QCOMPARE(zone.tvtRow, tvtRow);
    QCOMPARE(zone.truenValue, truenValue);
}

// Reads both TVT lists at the same index, so an entry that moved in only one of them fails here
// even when the sizes still agree.
void TimeZoneTablesTest::tvtZones()
{
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(QString, code);
    QCOMPARE(tvtZoneNames().at(row), name);
    QCOMPARE(tvtZoneCodes().at(row), code);
}

void TimeZoneTablesTest::truenZones()
{
    QFETCH(int, value);
    QFETCH(QString, name);
    QCOMPARE(truenZoneNames().at(value), name);
}

// The zone list writes Nuku'alofa with a typographic apostrophe (U+2019), the
// TVT and TRUEN lists with a plain one; a source read in the wrong encoding
// would turn the first into three other characters.
void TimeZoneTablesTest::textsKeepTheirOwnApostrophes()
{
    // The comparison in zoneRows cannot prove the encoding alone: if this source and the table's
    // source were misread in the same way, both sides would hold the same wrong characters and
    // still be equal. The checks below use numbers and escaped bytes, which do not depend on how
    // the source is read.
    const QString last = TimeZoneTables::zoneRows().at(36).text;
    // The offset in brackets takes 11 characters, the space 1, "Nuku" 4, the apostrophe 1 and
    // "alofa" 5, which makes 22 and puts the apostrophe at index 16. Three characters in its place
    // would give 24.
    QCOMPARE(last.size(), 22);
    QCOMPARE(last.at(16), QChar(0x2019));
    // The literal is split after \x99 because a hex escape takes in every hex digit that follows,
    // and the "a" of "alofa" is one. Joined into one literal, the escape would become \x99a, which
    // does not fit in a byte.
    QCOMPARE(last.toUtf8(), QByteArray("(GMT+13:00) Nuku\xE2\x80\x99" "alofa"));
    QCOMPARE(truenZoneNames().at(82).toUtf8(), QByteArray("(GMT+13:00) Nuku'alofa"));
    QCOMPARE(tvtZoneNames().at(59).toUtf8(), QByteArray("(GMT+13:00) Tongatapu, Nuku'alofa"));
}

// Covers both steps of the choice: seconds east of Greenwich become a search text, and that text
// leads to the row of the zone list bearing it. An offset without a row gives row 0.
void TimeZoneTablesTest::defaultRowForPcOffset_data()
{
    QTest::addColumn<int>("offsetSeconds");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<int>("row");

    QTest::newRow("+00:00 Greenwich") << 0 << QStringLiteral("GMT+00:00") << 14;
    // 20700 seconds are 5 hours (18000) and 45 minutes (2700), so the minutes have to survive the
    // conversion; cut to whole hours, the result would be row 21 instead of 23.
    QTest::newRow("+05:45 Kathmandu") << 20700 << QStringLiteral("GMT+05:45") << 23;
    QTest::newRow("-03:00 Brasilia") << -10800 << QStringLiteral("GMT-03:00") << 11;
    // Row 0 is also the proper answer for -12:00, as the "first row" case shows, so the returned
    // row alone does not tell a match from the fallback.
    QTest::newRow("+14:00 not listed") << 50400 << QStringLiteral("GMT+14:00") << 0;
    QTest::newRow("+13:45 not listed") << 49500 << QStringLiteral("GMT+13:45") << 0;
    QTest::newRow("-12:00 first row") << -43200 << QStringLiteral("GMT-12:00") << 0;
    QTest::newRow("+13:00 last row") << 46800 << QStringLiteral("GMT+13:00") << 36;
    // West of Greenwich the sign applies to hours and minutes together: -34200 seconds are 9 hours
    // 30 minutes with a minus in front. Rounding down to -10 hours and adding 30 minutes would
    // give a wrong text.
    QTest::newRow("-09:30 half hour west") << -34200 << QStringLiteral("GMT-09:30") << 3;
    QTest::newRow("-03:30 Newfoundland") << -12600 << QStringLiteral("GMT-03:30") << 10;
    QTest::newRow("+12:45 Chatham") << 45900 << QStringLiteral("GMT+12:45") << 35;
    QTest::newRow("+01:00 Paris") << 3600 << QStringLiteral("GMT+01:00") << 15;
    // The TVT list does have a -04:30 entry, at position 11, but the starting row is sought in the
    // zone list, which has none.
    QTest::newRow("-04:30 not listed") << -16200 << QStringLiteral("GMT-04:30") << 0;
}

// The search text is checked before the row, so a failure shows which step broke: a wrong text
// points to the formatting, a right text with a wrong row to the lookup.
void TimeZoneTablesTest::defaultRowForPcOffset()
{
    QFETCH(int, offsetSeconds);
    QFETCH(QString, searchText);
    QFETCH(int, row);
    QCOMPARE(zoneSearchText(offsetSeconds), searchText);
    QCOMPARE(defaultZoneRow(offsetSeconds), row);

    // The overload taking a clock must agree with the one taking seconds. Fixed date, offset and
    // summer time flag keep the result independent of the machine that runs the test.
    FixedClock clock(QDateTime(QDate(2026, 1, 15), QTime(12, 0)), offsetSeconds, false);
    QCOMPARE(defaultZoneRow(clock), row);
}

// A PC at -03:00 in its summer time runs at -02:00, yet starts on its
// standard zone's row, not on the -02:00 row 12.
void TimeZoneTablesTest::defaultRowIgnoresSummerTime()
{
    FixedClock clock(QDateTime(QDate(2026, 12, 17), QTime(9, 0)), -10800, true);
    QCOMPARE(defaultZoneRow(clock), 11);

    // The northern counterpart, with a July date. Adding the summer hour to offset 0 would give
    // 3600 seconds and row 15, the +01:00 row, instead of 14.
    FixedClock london(QDateTime(QDate(2026, 7, 1), QTime(12, 0)), 0, true);
    QCOMPARE(defaultZoneRow(london), 14);
}

// The reverse of the rnCode column. The samples lie on both sides of the break between 25 and 26,
// where code and row drift furthest apart: 25 is the last row, 26 is row 3.
void TimeZoneTablesTest::rowOfRnCode_data()
{
    QTest::addColumn<int>("rnCode");
    QTest::addColumn<int>("row");

    QTest::newRow("0") << 0 << 0;
    QTest::newRow("3 Alaska") << 3 << 4;
    QTest::newRow("12 Greenwich") << 12 << 14;
    QTest::newRow("25 Nuku'alofa") << 25 << 36;
    QTest::newRow("26 Marquesas") << 26 << 3;
    QTest::newRow("36 Chatham") << 36 << 35;
    // Codes run from 0 to 36, so 37 is the first one past the end. The answer -1 cannot be
    // mistaken for a row, and tvtCodeOfRow and truenValueOfRow both take it as "no current row".
    QTest::newRow("37 unknown") << 37 << -1;
    QTest::newRow("-1 unknown") << -1 << -1;
}

void TimeZoneTablesTest::rowOfRnCode()
{
    QFETCH(int, rnCode);
    QFETCH(int, row);
    QCOMPARE(TimeZoneTables::rowOfRnCode(rnCode), row);
}

// Takes two steps: the zone row gives a TVT position, and that position gives the code. Row 8
// leads to position 10 and its EST5EDT code; using the row number directly would return position
// 8, the Mexico City code.
void TimeZoneTablesTest::tvtCodeOfRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("code");

    QTest::newRow("0") << 0 << QStringLiteral("![CDATA[GMT+12]]");
    QTest::newRow("8 Eastern") << 8 << QStringLiteral("![CDATA[EST5EDT,M3.2.0,M11.1.0]]");
    QTest::newRow("15 Paris") << 15 << QStringLiteral("![CDATA[CET-1CEST,M3.5.0,M10.5.0/3]]");
    QTest::newRow("28 Eucla sends +08:00") << 28 << QStringLiteral("![CDATA[WST-8]]");
    QTest::newRow("32 Lord Howe sends +11:00") << 32 << QStringLiteral("![CDATA[SBT-11]]");
    QTest::newRow("33 Magadan") << 33 << QStringLiteral("![CDATA[SBT-11]]");
    QTest::newRow("36 last") << 36 << QStringLiteral("![CDATA[TOT-13]]");
    // A row outside 0 to 36 gives a null string and does not reach into the list, so -1 from a
    // view without a selection is valid input.
    QTest::newRow("no current row") << -1 << QString();
    QTest::newRow("past the end") << 37 << QString();
}

void TimeZoneTablesTest::tvtCodeOfRow()
{
    QFETCH(int, row);
    QFETCH(QString, code);
    QCOMPARE(TimeZoneTables::tvtCodeOfRow(row), code);
    // QString treats a null and an empty string as equal, so the comparison above would accept
    // either. This line pins the difference: null for a row out of range, not null for a real
    // code.
    QCOMPARE(TimeZoneTables::tvtCodeOfRow(row).isNull(), code.isNull());
}

// The lookup wants the code exactly as listed, wrapper included. The failing samples each change
// one thing: the letter case, the outer angle brackets or the missing wrapper.
void TimeZoneTablesTest::tvtNameOfCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");

    QTest::newRow("CET") << QStringLiteral("![CDATA[CET-1CEST,M3.5.0,M10.5.0/3]]")
                         << QStringLiteral("(GMT+01:00) Amsterdam, Berlin, Rome, Stockholm, Warsaw");
    // Adelaide's code begins with the same CST-9:30 and then goes on with its summer time rule.
    // Only a comparison of the whole string keeps the two zones apart.
    QTest::newRow("Darwin, not Adelaide") << QStringLiteral("![CDATA[CST-9:30]]")
                                          << QStringLiteral("(GMT+09:30) Darwin");
    QTest::newRow("last") << QStringLiteral("![CDATA[SST-13SDT,M9.5.0/3,M4.1.0/4]]")
                          << QStringLiteral("(GMT+13:00) Samoa Isl.");
    QTest::newRow("unknown") << QStringLiteral("![CDATA[XYZ-1]]") << QString();
    QTest::newRow("other case") << QStringLiteral("![CDATA[cet-1cest,m3.5.0,m10.5.0/3]]") << QString();
    // This string contains a listed code in full, with < and > around it. It must stay unknown, so
    // a caller holding the complete CDATA markup has to strip those two characters first.
    QTest::newRow("with brackets") << QStringLiteral("<![CDATA[CET-1CEST,M3.5.0,M10.5.0/3]]>") << QString();
    QTest::newRow("bare TZ string") << QStringLiteral("CET-1CEST,M3.5.0,M10.5.0/3") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TimeZoneTablesTest::tvtNameOfCode()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(TimeZoneTables::tvtNameOfCode(code), name);
}

// Unlike the TVT lookup, this one has no empty answer: a row out of range gives 5. No row of the
// zone list carries the value 5, so with the present table it only comes from such a row.
void TimeZoneTablesTest::truenValueOfRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("value");

    QTest::newRow("3 Marquesas") << 3 << 3;
    // Rows 3 and 4 both give 3, so a TRUEN value does not lead back to one zone row.
    QTest::newRow("4 Alaska, same value") << 4 << 3;
    QTest::newRow("28 Eucla sends +08:00") << 28 << 68;
    QTest::newRow("32 Lord Howe sends +10:00") << 32 << 78;
    QTest::newRow("36 last") << 36 << 82;
    QTest::newRow("no current row") << -1 << 5;
    QTest::newRow("past the end") << 37 << 5;
    QTest::newRow("far negative") << -1000 << 5;
}

void TimeZoneTablesTest::truenValueOfRow()
{
    QFETCH(int, row);
    QFETCH(int, value);
    QCOMPARE(TimeZoneTables::truenValueOfRow(row), value);
}

// The column "named" says whether a name is expected at all, apart from what the name is. Valid
// values run from 0 to 82, and the samples sit on both edges and just beyond them.
void TimeZoneTablesTest::truenNameOfValue_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("name");

    QTest::newRow("0") << 0 << true << QStringLiteral("(GMT-12:00) International Date Line West");
    QTest::newRow("82") << 82 << true << QStringLiteral("(GMT+13:00) Nuku'alofa");
    QTest::newRow("83") << 83 << false << QString();
    QTest::newRow("1000") << 1000 << false << QString();
    QTest::newRow("-1") << -1 << false << QString();
}

void TimeZoneTablesTest::truenNameOfValue()
{
    QFETCH(int, value);
    QFETCH(bool, named);
    QFETCH(QString, name);
    const std::optional<QString> found = TimeZoneTables::truenNameOfValue(value);
    QCOMPARE(found.has_value(), named);
    // An empty optional must not be dereferenced. The comparison above returns from the test on a
    // mismatch, so when a name is expected here, found is known to hold one.
    if (named)
        QCOMPARE(*found, name);
}

// Generates a main function with a QCoreApplication, so the test runs without a display. The moc
// include has to follow because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TimeZoneTablesTest)
#include "tst_time_zone_tables.moc"
