/*
 * Loads a one-camera site from a temporary JSON file and sends that camera commands through
 * TonmindCommands, checking the answer, the log event and the camera's state. The site, log and
 * context are built once in initTestCase and shared by all tests, so init puts the camera back
 * before each row. Network settings take effect before the answer is returned, while reboot and
 * restore wait in afterSent until the test calls it.
 */
#include "RouteFixture.h"

#include "Device.h"
#include "EventLog.h"
#include "Family.h"
#include "ReplyScheduler.h"
#include "SimContext.h"
#include "Site.h"
#include "Transport.h"
#include "families/TonmindCommands.h"
#include "http/HttpMessage.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

// The changes a TONMIND camera takes on its api.cgi: the answer, what the
// camera becomes, and what the log says, for requests as a PC sends them
// (query values percent-encoded).
namespace {

const QString Mac = QStringLiteral("00:1D:50:60:30:01");
// Decoded, the password is Lab&type=system&object=restore, as in the site entry. Code that decoded
// the query before splitting it would find a restore command inside the password.
const QByteArray Account = "username=admin&password=Lab%26type%3Dsystem%26object%3Drestore";

HttpRequest cgiRequest(const QByteArray &rawQuery)
{
    return route::get(QStringLiteral("/cgi-bin/api.cgi"), rawQuery);
}

} // namespace

class TestDeviceSimTonmind : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order: the context goes before the objects it was built
    // from, and the directory with the site and log files goes last.
    QTemporaryDir m_dir;
    FamilyRegistry m_registry;
    Site m_site;
    EventLog m_log;
    Transport m_transport;
    ReplyScheduler m_scheduler;
    std::unique_ptr<SimContext> m_context;

    Device &camera() { return *m_site.devices().front(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Has to come before the load, which is given this registry and meets the family name
        // ONVIF in the site entry.
        registerBuiltInFamilies(m_registry);
        const QString sitePath = m_dir.filePath(QStringLiteral("site.json"));
        QFile site(sitePath);
        QVERIFY(site.open(QIODevice::WriteOnly));
        site.write(R"({"devices":[
            {"family":"ONVIF","mac":"00:1D:50:60:30:01","ip":"127.0.0.31","model":"TM-2100-mrdx",
             "dhcp":false,"netmask":"255.255.0.0","gateway":"10.81.0.254","http":{"port":80},
             "account":{"user":"admin","password":"Lab&type=system&object=restore"}}]})");
        // Closing writes out what QFile still buffers; load() opens the file by its path and could
        // otherwise find it incomplete.
        site.close();
        QString error;
        QVERIFY2(m_site.load(sitePath, m_registry, &error), qPrintable(error));
        QVERIFY(m_log.open(m_dir.filePath(QStringLiteral("log.jsonl")), &error));
        m_context = std::make_unique<SimContext>(m_site, m_transport, m_scheduler, m_log);
    }

    void init()
    {
        m_site.restoreFactoryState(camera());
        camera().silentUntilMs = 0;
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<bool>("dhcp");
        QTest::newRow("static address") << Account + "&type=set&object=network&dhcp=0&netip=10.81.9.30"
                                                     "&netmask=255.255.0.0&gateway=10.81.0.1"
                                        << 200 << 0 << "10.81.9.30" << "10.81.0.1" << false;
        QTest::newRow("DHCP") << Account + "&type=set&object=network&dhcp=1" << 200 << 0 << "127.0.0.31"
                              << "10.81.0.254" << true;
        QTest::newRow("wrong password") << QByteArray("username=admin&password=Lab&type=set&object=network&dhcp=1")
                                        << 401 << -1 << "127.0.0.31" << "10.81.0.254" << false;
        QTest::newRow("netmask with a hole") << Account + "&type=set&object=network&dhcp=0&netip=10.81.9.30"
                                                          "&netmask=255.0.255.0&gateway=10.81.0.1"
                                             << 200 << -3 << "127.0.0.31" << "10.81.0.254" << false;
        QTest::newRow("address missing") << Account + "&type=set&object=network&dhcp=0&netmask=255.255.0.0"
                                                      "&gateway=10.81.0.1"
                                         << 200 << -3 << "127.0.0.31" << "10.81.0.254" << false;
        QTest::newRow("unknown system object") << Account + "&type=system&object=format" << 200 << -2 << "127.0.0.31"
                                               << "10.81.0.254" << false;
    }
    void answers()
    {
        QFETCH(QByteArray, query);
        QFETCH(int, status);
        QFETCH(int, result);
        QFETCH(QString, ip);
        QFETCH(QString, gateway);
        QFETCH(bool, dhcp);
        QVERIFY(TonmindCommands::handles(cgiRequest(query)));
        QJsonObject event;
        const HttpResponse response = TonmindCommands::answer(cgiRequest(query), camera(), *m_context, &event);
        QCOMPARE(response.status, status);
        QCOMPARE(QJsonDocument::fromJson(response.body).object().value("result").toInt(), result);
        QCOMPARE(event.value("result").toInt(), result);
        QCOMPARE(camera().ip.toString(), ip);
        QCOMPARE(camera().text("gateway"), gateway);
        QCOMPARE(camera().flag("dhcp"), dhcp);
        // The event must not carry the password, which begins with "Lab&" once decoded.
        QVERIFY(!QJsonDocument(event).toJson().contains("Lab&"));
        // Whatever these requests change is already done at this point, so nothing may be left to
        // run after the answer.
        QVERIFY(!response.afterSent);
    }

    // Reboot and restore are answered first and carried out afterwards; the
    // restore brings back the site entry, address included.
    void rebootAndRestore_data()
    {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QString>("ipAfter");
        QTest::newRow("reboot") << QByteArray("reboot") << "10.81.9.30";
        QTest::newRow("restore") << QByteArray("restore") << "127.0.0.31";
    }
    void rebootAndRestore()
    {
        QFETCH(QByteArray, object);
        QFETCH(QString, ipAfter);
        QJsonObject event;
        TonmindCommands::answer(cgiRequest(Account + "&type=set&object=network&dhcp=0&netip=10.81.9.30"
                                                     "&netmask=255.255.0.0&gateway=10.81.0.1"),
                                camera(), *m_context, &event);
        const HttpResponse response
            = TonmindCommands::answer(cgiRequest(Account + "&type=system&object=" + object), camera(), *m_context, &event);
        QCOMPARE(response.status, 200);
        QCOMPARE(response.body, QByteArray("{\"result\":0,\"reason\":\"OK\"}\r\n"));
        // The answer alone must change nothing: the camera keeps its address and still responds
        // until afterSent runs.
        QCOMPARE(camera().ip.toString(), QStringLiteral("10.81.9.30"));
        QVERIFY(!camera().isSilent(m_context->nowMs()));
        QVERIFY(response.afterSent);
        response.afterSent();
        QCOMPARE(camera().ip.toString(), ipAfter);
        QVERIFY(camera().isSilent(m_context->nowMs()));
    }

    // Queries stay the query side's: a get is not taken here.
    void queriesAreNotCommands()
    {
        QVERIFY(!TonmindCommands::handles(cgiRequest(Account + "&type=get&object=network")));
        // With no type parameter there is no command. The type=system&object=restore encoded
        // inside the password must not be taken for one.
        QVERIFY(!TonmindCommands::handles(cgiRequest(Account)));
    }
};

QTEST_GUILESS_MAIN(TestDeviceSimTonmind)
#include "tst_devicesim_tonmind.moc"
