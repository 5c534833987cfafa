/*
 * Sends raw CGI queries to DateTimeRoutes::answer as GET requests and compares the reply bytes.
 * The tests build their own Device, and since that object holds the stored settings, nothing leaks
 * from one test or data row into the next. A stored value is checked from outside: an apply goes
 * in, then a view on the same Device shows what was kept. The silent case looks at the answer's
 * withholdAnswer flag and at the event object, which the body helper leaves out.
 */
#include "RouteFixture.h"

#include "Device.h"
#include "families/DateTimeRoutes.h"
#include "http/HttpMessage.h"

#include <QJsonObject>
#include <QtTest>

// The RN cameras' date and time CGI as the simulator plays it: it keeps
// what an apply stored, refuses malformed applies without storing, and
// plays its scripted answers and silence.
namespace {

Device rnCamera(const QJsonObject &fields)
{
    return route::device(QStringLiteral("RN"), QStringLiteral("00:1C:A8:31:09:01"), fields);
}

HttpRequest cgi(const QByteArray &rawQuery)
{
    return route::get(QStringLiteral("/cgi-bin/admin/system.cgi"), rawQuery);
}

// Keeps just the body and drops the event with the rest of the answer. A test that needs the
// withheld flag or the event has to call DateTimeRoutes::answer itself.
QByteArray body(Device &device, const QByteArray &query)
{
    QJsonObject event;
    return DateTimeRoutes::answer(cgi(query), device, &event).body;
}

} // namespace

class TestDevicesimDateTimeCgi : public QObject
{
    Q_OBJECT

private slots:
    // With no fields given, the values come from the simulator's own defaults. The semicolons are
    // part of the expected bytes: the timezone view ends its lines with ";", the other two views
    // do not.
    void viewsShowTheDefaults()
    {
        Device device = rnCamera({});
        QCOMPARE(body(device, "msubmenu=timezone&action=view"), QByteArray("timezone=12;\r\ndst_enable=0;\r\n"));
        QCOMPARE(body(device, "msubmenu=time_format&action=view"), QByteArray("timeformat=1\r\nhourformat=1\r\n"));
        QCOMPARE(body(device, "msubmenu=datetime&action=view"),
                 QByteArray("system_time=2024/01/01 00:00:00\r\nsync_type=2\r\nntp_server=4\r\nntp_addr=\r\n"));
    }

    // A row holds an apply, its reply, the view to ask afterwards and what that view must show.
    // The NG rows expect the default view again, which proves that the refused apply left nothing
    // behind.
    void appliesAreKept_data()
    {
        QTest::addColumn<QByteArray>("apply");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("view");
        QTest::addColumn<QByteArray>("shown");

        QTest::newRow("zone") << QByteArray("msubmenu=timezone&action=apply&gmt=31") << QByteArray("OK\r\n")
                              << QByteArray("msubmenu=timezone&action=view")
                              << QByteArray("timezone=31;\r\ndst_enable=0;\r\n");
        // The apply carries no gmt, so the zone must stay at its default 12 while dst_enable turns
        // to 1.
        QTest::newRow("dst") << QByteArray("msubmenu=timezone&action=apply&dst_enable=1&dst_start_mon=2"
                                           "&dst_start_ordinal=1&dst_start_week=0&dst_start_hour=2&dst_end_mon=10"
                                           "&dst_end_ordinal=0&dst_end_week=0&dst_end_hour=2")
                             << QByteArray("OK\r\n") << QByteArray("msubmenu=timezone&action=view")
                             << QByteArray("timezone=12;\r\ndst_enable=1;\r\n");
        QTest::newRow("format") << QByteArray("msubmenu=time_format&action=apply&format=0&hourformat=0")
                                << QByteArray("OK\r\n") << QByteArray("msubmenu=time_format&action=view")
                                << QByteArray("timeformat=0\r\nhourformat=0\r\n");
        // Under sync_type 2 the sent clock is stored. The fields arrive without leading zeros and
        // are shown padded, so mon=2, day=3 becomes 02/03.
        QTest::newRow("manual clock")
            << QByteArray("msubmenu=datetime&action=apply&sync_type=2&year=2026&mon=2&day=3&hour=4&min=5&sec=6"
                          "&ntp_server=1")
            << QByteArray("OK\r\n") << QByteArray("msubmenu=datetime&action=view")
            << QByteArray("system_time=2026/02/03 04:05:06\r\nsync_type=2\r\nntp_server=1\r\nntp_addr=\r\n");
        // Under sync_type 0 the sent clock is ignored and the old one stays, yet sync_type and
        // ntp_server from the same request are stored.
        QTest::newRow("NTP keeps the clock")
            << QByteArray("msubmenu=datetime&action=apply&sync_type=0&year=2026&mon=2&day=3&hour=4&min=5&sec=6"
                          "&ntp_server=3")
            << QByteArray("OK\r\n") << QByteArray("msubmenu=datetime&action=view")
            << QByteArray("system_time=2024/01/01 00:00:00\r\nsync_type=0\r\nntp_server=3\r\nntp_addr=\r\n");
        QTest::newRow("zone out of range") << QByteArray("msubmenu=timezone&action=apply&gmt=37") << QByteArray("NG\r\n")
                                           << QByteArray("msubmenu=timezone&action=view")
                                           << QByteArray("timezone=12;\r\ndst_enable=0;\r\n");
        QTest::newRow("dst without its rule")
            << QByteArray("msubmenu=timezone&action=apply&dst_enable=1") << QByteArray("NG\r\n")
            << QByteArray("msubmenu=timezone&action=view") << QByteArray("timezone=12;\r\ndst_enable=0;\r\n");
        // February 30 spoils the whole request: ntp_server was sent as 1 but the view still shows
        // 4, so the checks must come before the first store.
        QTest::newRow("no such day")
            << QByteArray("msubmenu=datetime&action=apply&sync_type=2&year=2026&mon=2&day=30&hour=4&min=5&sec=6"
                          "&ntp_server=1")
            << QByteArray("NG\r\n") << QByteArray("msubmenu=datetime&action=view")
            << QByteArray("system_time=2024/01/01 00:00:00\r\nsync_type=2\r\nntp_server=4\r\nntp_addr=\r\n");
    }

    // The view must follow the apply on the same Device, because that object carries the stored
    // state between the two calls.
    void appliesAreKept()
    {
        QFETCH(QByteArray, apply);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, view);
        QFETCH(QByteArray, shown);
        Device device = rnCamera({});
        QCOMPARE(body(device, apply), answer);
        QCOMPARE(body(device, view), shown);
    }

    void scriptedBehaviour()
    {
        // gmt=31 is accepted in the "zone" row above, so the NG here comes from the script alone.
        // Starting at 20 instead of the default 12 shows that the view reads the device's own
        // value, which a scripted NG must leave alone.
        Device refusing = rnCamera({ { "dateTimeApplyAnswer", "NG\r\n" },
                                     { "dateTime", QJsonObject{ { "timezone", 20 } } } });
        QCOMPARE(body(refusing, "msubmenu=timezone&action=apply&gmt=31"), QByteArray("NG\r\n"));
        QCOMPARE(body(refusing, "msubmenu=timezone&action=view"), QByteArray("timezone=20;\r\ndst_enable=0;\r\n"));

        Device silent = rnCamera({ { "dateTimeSilent", true } });
        QJsonObject event;
        // Silence is a flag on the answer and not an empty body; the event still records it as
        // "silent".
        QVERIFY(DateTimeRoutes::answer(cgi("msubmenu=timezone&action=view"), silent, &event).withholdAnswer);
        QCOMPARE(event.value("answer").toString(), QStringLiteral("silent"));
    }
};

QTEST_GUILESS_MAIN(TestDevicesimDateTimeCgi)
#include "tst_devicesim_datetime_cgi.moc"
