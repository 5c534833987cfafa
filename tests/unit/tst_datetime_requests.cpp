/*
 * Checks the text that the date and time code of three device families sends, and the values it
 * reads from their answers, without any network. In the table tests the builders run while the
 * table is filled, so a row holds a finished query, body or parameter list beside the expected
 * text. Parsers run in the test function, which flattens their result into one string or list for
 * a single comparison. Qt Test calls the function ending in _data first, then runs its test once
 * per row. The tests share no state, so their order does not matter.
 */
#include "protocol/RnDateTime.h"
#include "protocol/TruenDateTime.h"
#include "protocol/TruenParams.h"
#include "protocol/TvtDateTime.h"

#include <QtTest>

// The date and time requests of the three families as they go on the wire,
// and what their answers say in the words of the table's cells.
class DateTimeRequestsTest : public QObject
{
    Q_OBJECT

private slots:
    // The whole query is compared as one string, so these rows fix the order of the parameters as
    // well as their names and values. A builder that sends the same pairs in another order fails
    // here.
    void rnQueries_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        // Month, day, hour, minute and second are all below ten on purpose of the check: 7 March
        // 09:05:04 has to come out as mon=3, day=7, hour=9, min=5, sec=4, without leading zeros.
        const QDateTime time(QDate(2026, 3, 7), QTime(9, 5, 4));
        QTest::newRow("timezone view") << RnDateTime::viewQuery(RnDateTime::Group::TimeZone)
                                       << "msubmenu=timezone&action=view";
        QTest::newRow("time_format view") << RnDateTime::viewQuery(RnDateTime::Group::TimeFormat)
                                          << "msubmenu=time_format&action=view";
        QTest::newRow("datetime view") << RnDateTime::viewQuery(RnDateTime::Group::DateTime)
                                       << "msubmenu=datetime&action=view";
        // The zone code goes out unchanged under the key gmt, while the view answer in
        // rnViewAnswer_data gives the same code under timezone. The two keys must not be merged
        // into one constant.
        QTest::newRow("zone") << RnDateTime::zoneApplyQuery(31) << "msubmenu=timezone&action=apply&gmt=31";
        // Switching daylight saving goes through the timezone submenu, but the query carries no
        // gmt, so zone and daylight saving are two separate requests. The start and end of the
        // period are fixed values that go along with the switch.
        QTest::newRow("dst on") << RnDateTime::dstApplyQuery(true)
                                << "msubmenu=timezone&action=apply&dst_enable=1&dst_start_mon=2&dst_start_ordinal=1"
                                   "&dst_start_week=0&dst_start_hour=2&dst_end_mon=10&dst_end_ordinal=0"
                                   "&dst_end_week=0&dst_end_hour=2";
        // Only dst_enable differs from the row above. The eight start and end fields are sent when
        // switching off too, so a builder that drops them for false fails.
        QTest::newRow("dst off") << RnDateTime::dstApplyQuery(false)
                                 << "msubmenu=timezone&action=apply&dst_enable=0&dst_start_mon=2&dst_start_ordinal=1"
                                    "&dst_start_week=0&dst_start_hour=2&dst_end_mon=10&dst_end_ordinal=0"
                                    "&dst_end_week=0&dst_end_hour=2";
        // The digits match what the reader makes of them: rnViewAnswer_data turns 1 into
        // mm/dd/yyyy and hourformat 1 into 12H. The write key is format, though the answer calls
        // it timeformat.
        QTest::newRow("format month first 12H") << RnDateTime::formatApplyQuery(true, true)
                                                << "msubmenu=time_format&action=apply&format=1&hourformat=1";
        // Both false flags are written out as 0; neither parameter is left out of the query.
        QTest::newRow("format year first 24H") << RnDateTime::formatApplyQuery(false, false)
                                               << "msubmenu=time_format&action=apply&format=0&hourformat=0";
        // The clock fields and the server index go out with each of the three sync types, so the
        // index 4 is in the query even though the PC gives the time here.
        QTest::newRow("clock from PC") << RnDateTime::dateTimeApplyQuery(RnDateTime::SyncType::Computer, time, 4)
                                       << "msubmenu=datetime&action=apply&sync_type=1&year=2026&mon=3&day=7&hour=9"
                                          "&min=5&sec=4&ntp_server=4";
        // With NTP the given time is still sent in full, unlike the TVT body for NTP, which leaves
        // the time out.
        QTest::newRow("NTP") << RnDateTime::dateTimeApplyQuery(RnDateTime::SyncType::Ntp, time, 0)
                             << "msubmenu=datetime&action=apply&sync_type=0&year=2026&mon=3&day=7&hour=9"
                                "&min=5&sec=4&ntp_server=0";
        // Two-digit fields pass through whole, and second 0 is written as a single 0 and not
        // dropped. The hour is on the 24-hour clock: 23:59 gives hour=23.
        QTest::newRow("manual") << RnDateTime::dateTimeApplyQuery(RnDateTime::SyncType::Manual,
                                                                  QDateTime(QDate(2027, 12, 31), QTime(23, 59, 0)), 2)
                                << "msubmenu=datetime&action=apply&sync_type=2&year=2027&mon=12&day=31&hour=23"
                                   "&min=59&sec=0&ntp_server=2";
    }

    void rnQueries()
    {
        QFETCH(QString, query);
        QFETCH(QString, expected);
        QCOMPARE(query, expected);
    }

    // Success is "ok" as a word of its own, not any answer that holds the
    // two letters.
    void rnApplyAnswer_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("good");
        // The line end after the word must not spoil the match, since the answer is handed over as
        // received, CR LF included.
        QTest::newRow("OK line") << "OK\r\n" << true;
        QTest::newRow("ok lower case") << "ok" << true;
        // The word may stand on a later line and in mixed case; the text before it does not turn
        // the answer into a failure.
        QTest::newRow("ok among lines") << "result\r\nOk\r\n" << true;
        QTest::newRow("NG") << "NG\r\n" << false;
        // "token" holds the letters o and k side by side, so a plain search for "ok" would report
        // an expired token as success. "broken" in the next row is the same trap.
        QTest::newRow("token") << "token expired\r\n" << false;
        QTest::newRow("broken") << "broken pipe" << false;
        // An empty body counts as failure, so success needs a positive answer and not just the
        // absence of an error text.
        QTest::newRow("empty") << "" << false;
    }

    void rnApplyAnswer()
    {
        QFETCH(QString, body);
        QFETCH(bool, good);
        QCOMPARE(RnDateTime::applyAnswerIsGood(body), good);
    }

    // One parser serves all three views and finds the group from the keys in the body, not from
    // the request that was sent. The expected group is stored as int so the column needs no
    // metatype for the enum.
    void rnViewAnswer_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("text"); // what the answer's cells say, joined by "|"

        // The semicolon and CR LF after a value are cut off before it is read: "13;" gives zone
        // code 13, and "1;" gives ON.
        QTest::newRow("zone with semicolons") << "timezone=13;\r\ndst_enable=1;\r\n" << int(RnDateTime::Group::TimeZone)
                                              << "13|ON";
        // The order of the keys does not matter, and without semicolons the values read the same.
        QTest::newRow("zone lines swapped") << "dst_enable=0\r\ntimezone=31\r\n" << int(RnDateTime::Group::TimeZone)
                                            << "31|OFF";
        // A value that is no number becomes zone code 0, but the group is still TimeZone because
        // the key is there. Code 0 therefore does not prove that the device named a zone.
        QTest::newRow("zone not a number") << "timezone=abc\r\ndst_enable=0\r\n" << int(RnDateTime::Group::TimeZone)
                                           << "0|OFF";
        // The two digits differ in this row and the next, so a reader that swapped date order and
        // hour format would give "mm/dd/yyyy 24H" here and fail.
        QTest::newRow("format 0 and 1") << "timeformat=0\r\nhourformat=1\r\n" << int(RnDateTime::Group::TimeFormat)
                                        << "yyyy/mm/dd 12H";
        QTest::newRow("format 1 and 0") << "timeformat=1\r\nhourformat=0\r\n" << int(RnDateTime::Group::TimeFormat)
                                        << "mm/dd/yyyy 24H";
        // The answer names server 4, yet the index comes out as -1 because the sync type is not
        // NTP. The clock is turned round as well: 2026/03/07 is shown as 03/07/2026.
        QTest::newRow("clock from PC")
            << "system_time=2026/03/07 09:05:04\r\nsync_type=1\r\nntp_server=4\r\nntp_addr=\r\n"
            << int(RnDateTime::Group::DateTime) << "1|-1||03/07/2026 09:05:04";
        // Server 5 with an address of its own gives index -1 and the address as text. Compare the
        // next row, where server 2 without an address gives index 2 and empty text.
        QTest::newRow("NTP own server")
            << "system_time=2026/03/07 09:05:04\r\nsync_type=0\r\nntp_server=5\r\nntp_addr=ntp.example.org\r\n"
            << int(RnDateTime::Group::DateTime) << "0|-1|ntp.example.org|03/07/2026 09:05:04";
        // The sync type comes before the clock here, and after it in the rows above; the cells
        // must come out right either way.
        QTest::newRow("NTP listed server")
            << "sync_type=0\r\nntp_server=2\r\nsystem_time=2026/03/07 09:05:04\r\n"
            << int(RnDateTime::Group::DateTime) << "0|2||03/07/2026 09:05:04";
        // A clock that cannot be parsed leaves the time text empty but does not discard the
        // answer: the group stays DateTime and sync type 2 is kept.
        QTest::newRow("unreadable clock") << "system_time=yesterday\r\nsync_type=2\r\n"
                                          << int(RnDateTime::Group::DateTime) << "2|-1||";
        // Without a known key the group is None, and the test then reads no other cell, which is
        // why the expected text is empty.
        QTest::newRow("no known keys") << "error=1\r\n" << int(RnDateTime::Group::None) << "";
        // Keys are matched by exact case: TIMEZONE is not timezone, so the whole answer counts as
        // unknown.
        QTest::newRow("keys in capitals") << "TIMEZONE=3\r\nDST_ENABLE=1\r\n" << int(RnDateTime::Group::None) << "";
    }

    void rnViewAnswer()
    {
        QFETCH(QString, body);
        QFETCH(int, group);
        QFETCH(QString, text);
        const RnDateTime::ViewCells cells = RnDateTime::readViewAnswer(body);
        // The group is checked first because it decides which cells are read below. QCOMPARE
        // leaves the function on a mismatch, so a wrong group is reported as such and not as a
        // wrong text.
        QCOMPARE(int(cells.group), group);
        QString said;
        // Only the cells of the group found are joined, in the order the rows write them. There is
        // no default branch, so a compiler that warns about enum switches can point to a newly
        // added group.
        switch (cells.group) {
        case RnDateTime::Group::TimeZone:
            said = QString::number(cells.zoneCode) + "|" + cells.dstText;
            break;
        case RnDateTime::Group::TimeFormat:
            said = cells.formatText;
            break;
        case RnDateTime::Group::DateTime:
            said = QString::number(cells.syncType) + "|" + QString::number(cells.ntpServerIndex) + "|"
                + cells.ntpAddress + "|" + cells.timeText;
            break;
        case RnDateTime::Group::None:
            break;
        }
        QCOMPARE(said, text);
    }

    // Only type 0 shows the server name. Types 1 and 2 are given a server as well, to prove that
    // it stays out of their labels.
    void rnSyncLabel()
    {
        QCOMPARE(RnDateTime::syncLabel(0, "pool.ntp.org"), QStringLiteral("NTP: pool.ntp.org"));
        QCOMPARE(RnDateTime::syncLabel(2, "pool.ntp.org"), QStringLiteral("Manually"));
        QCOMPARE(RnDateTime::syncLabel(1, "pool.ntp.org"), QStringLiteral("Sync with Local Computer"));
        // A type outside 0 to 2 falls back to the label of the local computer, so an unknown code
        // such as 7 still gives a readable cell.
        QCOMPARE(RnDateTime::syncLabel(7, ""), QStringLiteral("Sync with Local Computer"));
    }

    void tvtBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expected");
        // July 1 at 13:04:05 shows two things about the TVT format: month and day are padded to
        // two digits, where the RN query does not pad, and the hour stays 13.
        const QDateTime time(QDate(2026, 7, 1), QTime(13, 4, 5));
        // The zone code is passed with "![CDATA[" and "]]" but without the outer angle brackets;
        // the builder adds just those two. tvtReply_data expects the parser to return codes in
        // this same shape, so a code read can be written back as it is.
        QTest::newRow("zone") << TvtDateTime::zoneBody("![CDATA[NPT-5:45]]")
                              << QByteArray("<time><timezoneInfo><timeZone type=\"string\" maxLen=\"127\">"
                                            "<![CDATA[NPT-5:45]]></timeZone></timezoneInfo></time>");
        // A null zone code gives an empty element: no angle brackets are put round nothing, which
        // would break the XML.
        QTest::newRow("no zone") << TvtDateTime::zoneBody(QString())
                                 << QByteArray("<time><timezoneInfo><timeZone type=\"string\" maxLen=\"127\">"
                                               "</timeZone></timezoneInfo></time>");
        // The mode is written in lower case, 12h, while the reader's cell text uses a capital,
        // 24H. The two spellings belong to the wire and to the table.
        QTest::newRow("12h") << TvtDateTime::formatBody(true)
                             << QByteArray("<time><timeFormatMode type=\"timeFormatModeType\">12h</timeFormatMode></time>");
        QTest::newRow("24h") << TvtDateTime::formatBody(false)
                             << QByteArray("<time><timeFormatMode type=\"timeFormatModeType\">24h</timeFormatMode></time>");
        // The body holds the switch alone, without a timeZone element, so changing daylight saving
        // never sends a zone code.
        QTest::newRow("dst on") << TvtDateTime::dstBody(true)
                                << QByteArray("<time><timezoneInfo><daylightSwitch type=\"uint32\">1</daylightSwitch>"
                                              "</timezoneInfo></time>");
        QTest::newRow("dst off") << TvtDateTime::dstBody(false)
                                 << QByteArray("<time><timezoneInfo><daylightSwitch type=\"uint32\">0</daylightSwitch>"
                                               "</timezoneInfo></time>");
        // For the PC clock the server name is sent along with the time, although NTP is not the
        // chosen type. The type is spelled PC here but comes back from the parser as pc.
        QTest::newRow("PC clock") << TvtDateTime::dateTimeBody(TvtDateTime::SyncType::Computer, "pool.ntp.org", time)
                                  << QByteArray("<time><synchronizeInfo><type type=\"synchronizeType\">PC</type>"
                                                "<ntpServer type=\"string\" maxLen=\"127\"><![CDATA[pool.ntp.org]]>"
                                                "</ntpServer><currentTime type=\"string\"><![CDATA[2026-07-01 13:04:05]]>"
                                                "</currentTime></synchronizeInfo></time>");
        QTest::newRow("manual") << TvtDateTime::dateTimeBody(TvtDateTime::SyncType::Manual, "time.nist.gov", time)
                                << QByteArray("<time><synchronizeInfo><type type=\"synchronizeType\">manually</type>"
                                              "<ntpServer type=\"string\" maxLen=\"127\"><![CDATA[time.nist.gov]]>"
                                              "</ntpServer><currentTime type=\"string\"><![CDATA[2026-07-01 13:04:05]]>"
                                              "</currentTime></synchronizeInfo></time>");
        // The time is passed in as for the other types but has to be left out: with NTP there must
        // be no currentTime element.
        QTest::newRow("NTP: no time") << TvtDateTime::dateTimeBody(TvtDateTime::SyncType::Ntp, "pool.ntp.org", time)
                                      << QByteArray("<time><synchronizeInfo><type type=\"synchronizeType\">NTP</type>"
                                                    "<ntpServer type=\"string\" maxLen=\"127\"><![CDATA[pool.ntp.org]]>"
                                                    "</ntpServer></synchronizeInfo></time>");
        // A server name that would end the CDATA section early and add an
        // element of its own stays one text.
        QTest::newRow("server that ends CDATA")
            << TvtDateTime::dateTimeBody(TvtDateTime::SyncType::Ntp, "a]]><currentTime>x", time)
            << QByteArray("<time><synchronizeInfo><type type=\"synchronizeType\">NTP</type>"
                          "<ntpServer type=\"string\" maxLen=\"127\"><![CDATA[a]]]]><![CDATA[><currentTime>x]]>"
                          "</ntpServer></synchronizeInfo></time>");
    }

    void tvtBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);
        // Bytes are compared exactly, attributes included. In the last row "]]>" is split over two
        // sections: the first holds "a]]", the second "><currentTime>x", and an XML parser joins
        // them to the given name again.
        QCOMPARE(body, expected);
    }

    void tvtReply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("fields"); // format, zone code, dst, type, server, time

        // Holds two places, %1 for the daylight switch and %2 for the sync type. The rows fill
        // both with one arg() call, which replaces them in a single pass.
        const QString full = QStringLiteral(
            "<?xml version=\"1.0\"?><config version=\"1.7\" status=\"success\" errorCode=\"200\"><time>"
            "<timeFormatMode type=\"timeFormatModeType\">24h</timeFormatMode><timezoneInfo>"
            "<timeZone type=\"string\" maxLen=\"127\"><![CDATA[GMT0BST,M3.5.0/1,M10.5.0]]></timeZone>"
            "<daylightSwitch type=\"uint32\">%1</daylightSwitch></timezoneInfo><synchronizeInfo>"
            "<type type=\"synchronizeType\">%2</type><ntpServer type=\"string\" maxLen=\"127\">"
            "<![CDATA[time.nist.gov]]></ntpServer><currentTime type=\"string\"><![CDATA[2026-07-01 13:04:05]]>"
            "</currentTime></synchronizeInfo></time></config>");
        // The reply names time.nist.gov, but the server field stays empty because the type is not
        // NTP. The other fields change form too: 24h becomes 24H, and the date moves to month
        // first.
        QTest::newRow("manual, dst off") << full.arg("0", "manually")
                                         << QStringList{ "24H", "![CDATA[GMT0BST,M3.5.0/1,M10.5.0]]", "OFF",
                                                         "manually", "", "07/01/2026 13:04:05" };
        // The type is lowered to "ntp", the spelling that syncLabel is given in tvtSyncLabel. Now
        // the server name from the reply is kept.
        QTest::newRow("NTP, dst on") << full.arg("1", "NTP")
                                     << QStringList{ "24H", "![CDATA[GMT0BST,M3.5.0/1,M10.5.0]]", "ON", "ntp",
                                                     "time.nist.gov", "07/01/2026 13:04:05" };
        // Only "0" means off in these rows; "true" is read as ON, so the parser does not insist on
        // "1".
        QTest::newRow("any other daylight value is on") << full.arg("true", "PC")
                                                        << QStringList{ "24H", "![CDATA[GMT0BST,M3.5.0/1,M10.5.0]]",
                                                                        "ON", "pc", "", "07/01/2026 13:04:05" };
        // Absent markers cut nothing: the synchronisation type is then the
        // rest of the text, which names no type the label knows.
        QTest::newRow("no format element")
            << QStringLiteral("<time><timezoneInfo><timeZone type=\"string\"><![CDATA[CST-8]]></timeZone>"
                              "<daylightSwitch type=\"uint32\">0</daylightSwitch></timezoneInfo></time>")
            << QStringList{ "Undefined", "![CDATA[CST-8]]", "OFF", "</timezoneinfo></time>", "", "" };
    }

    void tvtReply()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, fields);
        const TvtDateTime::Reading reading = TvtDateTime::parseDateTimeReply(reply);
        // The extra parentheses are needed because the preprocessor splits macro arguments at
        // commas inside braces. The order of the list has to follow the comment on the fields
        // column.
        QCOMPARE((QStringList{ reading.formatText, reading.zoneCode, reading.dstOn ? "ON" : "OFF", reading.syncType,
                               reading.ntpServer, reading.timeText }),
                 fields);
    }

    // The types are given in lower case, as parseDateTimeReply returns them. The server "x" must
    // not show up in the labels of the two types that do not use it.
    void tvtSyncLabel()
    {
        QCOMPARE(TvtDateTime::syncLabel("ntp", "time.nist.gov"), QStringLiteral("NTP: time.nist.gov"));
        QCOMPARE(TvtDateTime::syncLabel("manually", "x"), QStringLiteral("Manually"));
        QCOMPARE(TvtDateTime::syncLabel("pc", "x"), QStringLiteral("Sync with Local Computer"));
    }

    void truenReading_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("cells"); // zone ("<kept>" when unset), DST, format, date & time

        // The last cell has two lines, the sync source and then the clock. The clock stays as the
        // device wrote it, year first, even though format 2 is mm/dd/yyyy.
        QTest::newRow("all six, NTP on")
            << "SYS_TIMEZONE=28\nSYS_NTPENABLE=1\nSYS_NTPDOMAIN=pool.ntp.org\nSYS_CURRENTTIME=2026/07/01 13:04:05\n"
               "SYS_DLSENABLE=1\nSYS_TIMEFORMAT=2\n"
            << QStringList{ "(GMT) Greenwich Mean Time: Dublin, Edinburgh, Lisbon, London", "ON", "mm/dd/yyyy 24H",
                            "NTP: pool.ntp.org\n2026/07/01 13:04:05" };
        // The CR must be cut off too, or "58\r" would not give a zone. Without a clock in the
        // answer the text ends right after the line break.
        QTest::newRow("lines ended by CR LF, NTP off")
            << "SYS_TIMEZONE=58\r\nSYS_NTPENABLE=0\r\nSYS_DLSENABLE=0\r\nSYS_TIMEFORMAT=0\r\n"
            << QStringList{ "(GMT+05:45) Kathmandu", "OFF", "yyyy/mm/dd 24H", "Manually\n" };
        // For a zone number without a name the zone stays unset, which the test shows as "<kept>".
        // A missing daylight key gives an empty text, not OFF, while a missing NTP key reads as
        // Manually.
        QTest::newRow("zone 83 has no name") << "SYS_TIMEZONE=83\nSYS_TIMEFORMAT=1\n"
                                             << QStringList{ "<kept>", "", "dd/mm/yyyy 24H", "Manually\n" };
        // A negative number must not be used as an index into the zone names. Format 3 is the one
        // value here that reads as 12H.
        QTest::newRow("negative zone") << "SYS_TIMEZONE=-1\nSYS_TIMEFORMAT=3\n"
                                       << QStringList{ "<kept>", "", "Mmm/dd/yyyy 12H", "Manually\n" };
        // Two blanks between date and time are reduced to one, so the cell looks the same as for
        // devices that send a single blank.
        QTest::newRow("two blanks in the clock") << "SYS_CURRENTTIME=07/01/2026  13:04:05\n"
                                                 << QStringList{ "<kept>", "", "", "Manually\n07/01/2026 13:04:05" };
    }

    void truenReading()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, cells);
        const TruenDateTime::Reading reading = TruenDateTime::parseReadAnswer(body);
        // zoneName can be unset and may only be dereferenced when it holds a value. The
        // parentheses keep the commas of the list from splitting the macro's arguments.
        QCOMPARE((QStringList{ reading.zoneName ? *reading.zoneName : QStringLiteral("<kept>"), reading.dstText,
                               reading.formatText, reading.dateTimeText }),
                 cells);
    }

    // The patterns are in Qt's notation, where MM is the month and mm the minute. They have the
    // form that clockPairs takes as its last argument in truenWriteUrls_data.
    void truenTimePattern_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("0") << "SYS_TIMEFORMAT=0\r\n" << "yyyy/MM/dd hh:mm:ss";
        QTest::newRow("1") << "SYS_TIMEFORMAT=1\r\n" << "dd/MM/yyyy hh:mm:ss";
        QTest::newRow("2") << "SYS_TIMEFORMAT=2\r\n" << "MM/dd/yyyy hh:mm:ss";
        // Format 3 gives the same pattern as format 2. Without an AM/PM mark Qt writes hh as 00 to
        // 23, so 13:04 stays 13:04 although the table calls this format 12H.
        QTest::newRow("3 (12-hour)") << "SYS_TIMEFORMAT=3\r\n" << "MM/dd/yyyy hh:mm:ss";
        // A value that is no digit falls back to the pattern of format 0, and so does an answer
        // without the key, so the caller has a usable pattern in both cases.
        QTest::newRow("no digit") << "SYS_TIMEFORMAT=x\r\n" << "yyyy/MM/dd hh:mm:ss";
        QTest::newRow("key absent") << "" << "yyyy/MM/dd hh:mm:ss";
    }

    void truenTimePattern()
    {
        QFETCH(QString, body);
        QFETCH(QString, pattern);
        QCOMPARE(TruenDateTime::timePatternOfFormatAnswer(body), pattern);
    }

    // The writes as they reach the camera: every value goes through the
    // parameter exchange's encoding, the NTP server and the clock included.
    void truenWriteUrls_data()
    {
        QTest::addColumn<TruenParamList>("pairs");
        QTest::addColumn<QString>("url");
        const QString base = QStringLiteral("http://10.0.0.9:8080/httpapi/WriteParam?action=writeparam");
        // A January date on purpose of the clock rows: daylight saving is then decided by the flag
        // passed in, not worked out from the date.
        const QDateTime time(QDate(2026, 1, 15), QTime(8, 30, 0));
        QTest::newRow("zone") << TruenDateTime::zonePairs(58) << base + "&SYS_TIMEZONE=58";
        QTest::newRow("dst off") << TruenDateTime::dstPairs(false) << base + "&SYS_DLSENABLE=0";
        // Month first is written as 2 and year first as 0. Both are 24H formats in
        // truenReading_data, so these writes never choose the 12-hour format 3.
        QTest::newRow("month first") << TruenDateTime::formatPairs(true) << base + "&SYS_TIMEFORMAT=2";
        QTest::newRow("year first") << TruenDateTime::formatPairs(false) << base + "&SYS_TIMEFORMAT=0";
        // One request both switches NTP on and names the server, with the switch first.
        QTest::newRow("NTP") << TruenDateTime::ntpPairs("pool.ntp.org")
                             << base + "&SYS_NTPENABLE=1&SYS_NTPDOMAIN=pool.ntp.org";
        // The "&" becomes %26 and the "=" becomes %3D, so the text stays one value of
        // SYS_NTPDOMAIN and cannot start a parameter of its own.
        QTest::newRow("NTP server that would add a reset")
            << TruenDateTime::ntpPairs("x&SYS_RESET_V2=7")
            << base + "&SYS_NTPENABLE=1&SYS_NTPDOMAIN=x%26SYS_RESET_V2%3D7";
        // NTP is switched off in the same request, ahead of the time. The blank, slashes and
        // colons of the clock are encoded: "2026/01/15 08:30:00" becomes
        // 2026%2F01%2F15%2008%3A30%3A00.
        QTest::newRow("clock in summer")
            << TruenDateTime::clockPairs(true, time, "yyyy/MM/dd hh:mm:ss")
            << base + "&SYS_DLSENABLE=1&SYS_NTPENABLE=0&SYS_CURRENTTIME=2026%2F01%2F15%2008%3A30%3A00";
        // With false the daylight key is left out altogether, not sent as 0; switching it off is
        // the job of dstPairs(false). The pattern puts the day first: 15%2F01%2F2026.
        QTest::newRow("clock in winter, day first")
            << TruenDateTime::clockPairs(false, time, "dd/MM/yyyy hh:mm:ss")
            << base + "&SYS_NTPENABLE=0&SYS_CURRENTTIME=15%2F01%2F2026%2008%3A30%3A00";
    }

    void truenWriteUrls()
    {
        QFETCH(TruenParamList, pairs);
        QFETCH(QString, url);
        // FullyEncoded matters: Qt's default form of toString() decodes some escapes, such as %20,
        // and the comparison would then not show what is sent.
        QCOMPARE(truenWriteParamUrl("10.0.0.9", "8080", pairs).toString(QUrl::FullyEncoded), url);
    }

    void truenReadUrl()
    {
        // A read names its six keys with the value 0 as a filler. They are the same keys that the
        // first row of truenReading_data answers.
        QCOMPARE(truenReadParamUrl("10.0.0.9", "8080", TruenDateTime::readKeys()).toString(QUrl::FullyEncoded),
                 QStringLiteral("http://10.0.0.9:8080/httpapi/ReadParam?action=readparam&SYS_TIMEZONE=0"
                                "&SYS_NTPENABLE=0&SYS_NTPDOMAIN=0&SYS_CURRENTTIME=0&SYS_DLSENABLE=0&SYS_TIMEFORMAT=0"));
    }
};


// Makes a main() with a QCoreApplication and no GUI, so no display is needed. The moc include
// after it is required because a class with Q_OBJECT is defined in this .cpp.
QTEST_GUILESS_MAIN(DateTimeRequestsTest)
#include "tst_datetime_requests.moc"
