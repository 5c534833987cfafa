/*
 * Hands ready-made HTTP requests straight to the route functions and compares the status, body,
 * flags and device address that result. Each _data method supplies the rows for the test of the
 * same name, which Qt Test runs once per row. A row builds its own Device, so an address changed
 * in one cannot leak into the next, while the site, transport, scheduler and log behind the
 * context are shared. Work a device does after answering sits in the response's afterSent, and a
 * test has to call that itself to see the effect.
 */
#include "RouteFixture.h"

#include "Device.h"
#include "EventLog.h"
#include "ReplyScheduler.h"
#include "SimContext.h"
#include "Site.h"
#include "Transport.h"
#include "families/EtroCgiRoutes.h"
#include "families/ResetRoutes.h"
#include "families/TonmindCommands.h"
#include "http/HttpMessage.h"

#include <QJsonObject>
#include <QtTest>

// The web commands that move or reset a device, as the simulator plays
// them: the RN reset CGI with its Referer check, the TONMIND set-network and
// restore requests with their account check, and the ETRO network CGI with
// its scripted answers.
namespace {

// What differs between the tests travels in fields: resetAnswer, tonmindCommand or etroNetwork
// selects the scripted answer, and account sets the login the device asks for.
Device camera(const QString &family, const char *mac, const char *ip, const QJsonObject &fields)
{
    return route::device(family, QLatin1String(mac), fields, QLatin1String(ip));
}

// A null referer sends no Referer header at all, whereas an empty but non-null one would send the
// header with no value. The default argument and the "without Referer" row rely on QByteArray()
// being null.
HttpRequest get(const QString &path, const QByteArray &rawQuery, const QByteArray &referer = QByteArray())
{
    HeaderList headers;
    if (!referer.isNull())
        headers.append({ "Referer", referer });
    return route::get(path, rawQuery, headers);
}

// The password holds '&' and '=' on purpose: in a query it has to travel as pw%26x%3D1, or it
// falls apart into two parameters.
const QJsonObject account{ { "account", QJsonObject{ { "user", "installer" }, { "password", "pw&x=1" } } } };

} // namespace

class TestDevicesimResetRoutes : public QObject
{
    Q_OBJECT

    Site site;
    Transport transport;
    ReplyScheduler scheduler;
    EventLog log;
    // Has to stay below the four members it is built from, since members are initialised in the
    // order they are declared.
    SimContext context{ site, transport, scheduler, log };

private slots:
    void rnReset_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("referer");
        QTest::addColumn<QByteArray>("body");
        // dropped and withheld stand for closeWithoutAnswer and withholdAnswer. The "scripted
        // drop" and "scripted silence" rows both have an empty body, so only these two flags tell
        // them apart.
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("withheld");
        const QByteArray reset = "msubmenu=reset&action=defaultset&option=0";
        // The host has to equal the address rnReset gives its device, so change the two together.
        // The match is strict: the same page with ":80" after the host is already answered with
        // NG.
        const QByteArray setup = "http://10.81.3.1/cgi-bin/admin/setup_main.cgi";
        QTest::newRow("from the setup page") << "ok" << reset << setup << QByteArray("OK\r\n") << false << false;
        QTest::newRow("without Referer") << "ok" << reset << QByteArray() << QByteArray("NG\r\n") << false << false;
        QTest::newRow("Referer with a port") << "ok" << reset << QByteArray("http://10.81.3.1:80/cgi-bin/admin/setup_main.cgi")
                                             << QByteArray("NG\r\n") << false << false;
        QTest::newRow("another page") << "ok" << reset << QByteArray("http://10.81.3.1/index.html")
                                      << QByteArray("NG\r\n") << false << false;
        QTest::newRow("another option") << "ok" << QByteArray("msubmenu=reset&action=defaultset&option=1") << setup
                                        << QByteArray("NG\r\n") << false << false;
        QTest::newRow("scripted NG") << "ng" << reset << setup << QByteArray("NG\r\n") << false << false;
        QTest::newRow("scripted neither") << "neither" << reset << setup << QByteArray("result : busy\r\n") << false
                                          << false;
        QTest::newRow("scripted drop") << "drop" << reset << setup << QByteArray() << true << false;
        QTest::newRow("scripted silence") << "silent" << reset << setup << QByteArray() << false << true;
    }
    void rnReset()
    {
        QFETCH(QString, script);
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, referer);
        QFETCH(QByteArray, body);
        QFETCH(bool, dropped);
        QFETCH(bool, withheld);
        Device device = camera("RN", "00:1C:A8:31:00:01", "10.81.3.1", { { "resetAnswer", script } });
        QJsonObject event;
        const HttpResponse response =
            ResetRoutes::answer(get("/cgi-bin/admin/system.cgi", query, referer), device, context, &event);
        QCOMPARE(response.body, body);
        QCOMPARE(response.closeWithoutAnswer, dropped);
        QCOMPARE(response.withholdAnswer, withheld);
        // Only an accepted reset restores the defaults.
        QCOMPARE(bool(response.afterSent), body == "OK\r\n");
        // In the row without a Referer both sides are empty strings, because a missing key reads
        // as one too and QString equality does not tell null from empty.
        QCOMPARE(event.value("referer").toString(), QString::fromLatin1(referer));
    }

    void tonmindCommands_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("ipAfter");
        // %26 and %3D decode to '&' and '=', which gives back the account's pw&x=1.
        const QByteArray setNetwork = "username=installer&password=pw%26x%3D1&type=set&object=network&dhcp=0"
                                      "&netip=10.81.90.20&netmask=255.255.0.0&gateway=10.81.0.254";
        QTest::newRow("set network") << "accept" << setNetwork << 200 << QByteArray("{\"result\":0,\"reason\":\"OK\"}\r\n")
                                     << "10.81.90.20";
        // Here the '&' is sent raw, so the password ends at "pw" and x=1 becomes a parameter of
        // its own; the login fails with 401 and the address stays.
        QTest::newRow("password split at its '&'")
            << "accept"
            << QByteArray("username=installer&password=pw&x=1&type=set&object=network&dhcp=0&netip=10.81.90.20"
                          "&netmask=255.255.0.0&gateway=10.81.0.254")
            << 401 << QByteArray("{\"result\":-1,\"reason\":\"Invalid username or password\"}\r\n") << "10.81.6.1";
        // A refused parameter still comes with HTTP status 200 and shows only in the body's
        // result; in these rows 401 is kept for a failed login.
        QTest::newRow("no netmask") << "accept"
                                    << QByteArray("username=installer&password=pw%26x%3D1&type=set&object=network"
                                                  "&dhcp=0&netip=10.81.90.20&gateway=10.81.0.254")
                                    << 200 << QByteArray("{\"result\":-3,\"reason\":\"Invalid parameter\"}\r\n")
                                    << "10.81.6.1";
        // Busy carries result 0, the same as success, yet the address does not change. Only the
        // reason text tells the two apart.
        QTest::newRow("scripted busy") << "busy" << setNetwork << 200
                                       << QByteArray("{\"result\":0,\"reason\":\"Busy\"}\r\n") << "10.81.6.1";
        QTest::newRow("scripted failure") << "fail" << setNetwork << 200
                                          << QByteArray("{\"result\":-3,\"reason\":\"Set failed\"}\r\n") << "10.81.6.1";
        QTest::newRow("restore") << "accept"
                                 << QByteArray("username=installer&password=pw%26x%3D1&type=system&object=restore")
                                 << 200 << QByteArray("{\"result\":0,\"reason\":\"OK\"}\r\n") << "10.81.6.1";
        QTest::newRow("restore, wrong password")
            << "accept" << QByteArray("username=installer&password=pw&type=system&object=restore") << 401
            << QByteArray("{\"result\":-1,\"reason\":\"Invalid username or password\"}\r\n") << "10.81.6.1";
    }
    void tonmindCommands()
    {
        QFETCH(QString, script);
        QFETCH(QByteArray, query);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, ipAfter);
        QJsonObject fields = account;
        fields.insert("tonmindCommand", script);
        Device device = camera("ONVIF", "00:1D:50:60:00:04", "10.81.6.1", fields);
        const HttpRequest request = get("/cgi-bin/api.cgi", query);
        QVERIFY(TonmindCommands::handles(request));
        QJsonObject event;
        const HttpResponse response = TonmindCommands::answer(request, device, context, &event);
        QCOMPARE(response.status, status);
        QCOMPARE(response.body, body);
        // The challenge is looked for at index 0 and only its value is compared, so a header put
        // before it would fail the 401 rows.
        if (status == 401)
            QCOMPARE(response.headers.value(0).second, QByteArray("Basic realm=\"TONMIND\""));
        // Not every answer leaves work for later, hence the check. It has to run before the
        // address is compared, or the restore row would be judged before the restore took place.
        if (response.afterSent)
            response.afterSent();
        QCOMPARE(device.ip.toString(), ipAfter);
    }

    void tonmindReadsAreNotCommands()
    {
        // handles() is given no device, so it decides from the request alone: type=get is turned
        // down before any account could be checked.
        QVERIFY(!TonmindCommands::handles(get("/cgi-bin/api.cgi", "username=a&password=b&type=get&object=network")));
    }

    void etroNetwork_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("kept");
        const QByteArray settings = "dhcp=off&ip=10.81.90.30&netmask=255.255.0.0&gateway=10.81.0.254&dns1=10.81.0.53";
        QTest::newRow("kept") << "accept" << settings << 200 << QByteArray("OK\r\n") << true;
        QTest::newRow("no address") << "accept" << QByteArray("dhcp=off&netmask=255.255.0.0") << 200
                                    << QByteArray("ERROR: bad parameter\r\n") << false;
        // The scripted error text arrives with status 200, so the body alone reveals the failure;
        // the server error row has status 500 as well.
        QTest::newRow("scripted error text") << "error-body" << settings << 200
                                             << QByteArray("ERROR: settings not accepted\r\n") << false;
        QTest::newRow("scripted server error") << "server-error" << settings << 500
                                               << QByteArray("Internal Server Error\r\n") << false;
    }
    void etroNetwork()
    {
        QFETCH(QString, script);
        QFETCH(QByteArray, query);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, kept);
        Device device = camera("ETRO", "00:1C:A8:91:00:01", "10.81.9.1", { { "etroNetwork", script } });
        QJsonObject event;
        const HttpResponse response =
            EtroCgiRoutes::networkSettings(get("/config/network.cgi", query), device, &event);
        QCOMPARE(response.status, status);
        QCOMPARE(response.body, body);
        // The settings wait for the reboot; only then does the address change.
        QCOMPARE(device.ip.toString(), QStringLiteral("10.81.9.1"));
        // The reboot follows refused settings too, to prove that a refusal leaves nothing behind
        // for the next start to apply.
        const HttpResponse reboot = EtroCgiRoutes::reboot(get("/config/system_reboot.cgi", ""), device, context, &event);
        QCOMPARE(reboot.body, QByteArray("OK\r\n"));
        reboot.afterSent();
        QCOMPARE(device.ip.toString(), kept ? QStringLiteral("10.81.90.30") : QStringLiteral("10.81.9.1"));
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDevicesimResetRoutes)
#include "tst_devicesim_reset_routes.moc"
