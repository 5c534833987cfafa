// A WS-Discovery reply that points the account at another host. Two MERIDOX
// cameras answer from their own addresses, but their transport addresses
// carry a user-info part ("http://<own>:80@<other>/..."), so that a URL
// glued together from the address and port texts would name the other host.
// A plain web server listens on that other host: during a whole scan with
// the common account set it must see nothing. An honest MERIDOX camera in
// the same site is asked as usual, so the pass that would have gone astray
// did run.

#include "LabEnvironment.h"
#include "LogCapture.h"
#include "ScanTestSupport.h"
#include "TestSettings.h"

#include "base/ProcessState.h"
#include "discovery/CDiscoverDevices.h"
#include "net/HttpExchange.h"

#include <QSettings>
#include <QtTest>

#include <algorithm>

namespace {

const QString kPassword = QStringLiteral("Lab&Pass#7");
constexpr int kLogWaitMs = 10000;

LogTap g_diagnostics;

QString text(const QJsonObject &device, const char *key)
{
    return device.value(QLatin1String(key)).toString();
}

QString xaddrHost(const QJsonObject &device)
{
    return device.value(QStringLiteral("onvif")).toObject().value(QStringLiteral("xaddrHost")).toString();
}

QList<QJsonObject> eventsFor(const QList<QJsonObject> &log, const QString &mac)
{
    QList<QJsonObject> out;
    for (const QJsonObject &event : log) {
        if (event.value(QStringLiteral("device")).toString() == mac)
            out << event;
    }
    return out;
}

// What a device's web side logged: requests, dropped or held connections,
// TONMIND queries.
QList<QJsonObject> webEventsFor(const QList<QJsonObject> &log, const QString &mac)
{
    QList<QJsonObject> out;
    for (const QJsonObject &event : eventsFor(log, mac)) {
        const QString name = event.value(QStringLiteral("event")).toString();
        if (name.startsWith(QLatin1String("http")) || name == QLatin1String("tonmind-cgi"))
            out << event;
    }
    return out;
}

QString eventNames(const QList<QJsonObject> &events)
{
    QStringList names;
    for (const QJsonObject &event : events)
        names << event.value(QStringLiteral("event")).toString() + QLatin1Char(' ')
                     + event.value(QStringLiteral("path")).toString();
    return names.join(QStringLiteral(", "));
}

} // namespace

class TestRedirectedAccount : public QObject
{
    Q_OBJECT

private:
    QuietPlatform m_platform;
    QJsonObject m_listener;        // the web server on the other host
    QList<QJsonObject> m_pointing; // cameras whose transport address names it
    QJsonObject m_honest;
    int m_marker = 0;

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        testsupport::useTestSettings(QStringLiteral("tst_redirected_account"));
        QSettings().setValue(QStringLiteral("http/timeoutMs"), 2000);
        QVERIFY2(lab::selectLabInterface(lab::interfaceName()), "the lab interface is not among the usable interfaces");
        PlatformServices::setInstance(&m_platform);
        for (const QJsonObject &device : siteDevices(lab::siteFile())) {
            if (text(device, "family") == QLatin1String("TVT"))
                m_listener = device;
            else if (xaddrHost(device).contains(QLatin1Char('@')))
                m_pointing << device;
            else
                m_honest = device;
        }
        QVERIFY(!m_listener.isEmpty());
        QCOMPARE(m_pointing.size(), 2);
        QVERIFY(!m_honest.isEmpty());
        for (const QJsonObject &device : qAsConst(m_pointing)) {
            // Sent from the camera's own address, and naming the listener after the "@".
            QVERIFY(xaddrHost(device).startsWith(text(device, "ip") + QLatin1Char(':')));
            QVERIFY(xaddrHost(device).endsWith(QLatin1Char('@') + text(m_listener, "ip")));
        }

        commonUsername = QStringLiteral("admin");
        commonPassword = kPassword;
        g_diagnostics.keeping = true;
        g_diagnostics.install();
    }

    void cleanupTestCase()
    {
        g_diagnostics.uninstall();
        PlatformServices::setInstance(nullptr);
        commonUsername.clear();
        commonPassword.clear();
    }

    void init() { g_diagnostics.lines.clear(); }

    void otherHostSeesNothing_data()
    {
        QTest::addColumn<int>("deviceClass");
        QTest::newRow("0 All: probe rounds, serial numbers, ONVIF pass") << int(ClassAll);
        QTest::newRow("2 MERIDOX: the ONVIF pass alone") << int(ClassMeridox);
    }
    void otherHostSeesNothing()
    {
        QFETCH(int, deviceClass);
        const int logBefore = lab::readSimLog().size();

        deviceFilterIndex = deviceClass;
        CDiscoverDevices engine;
        engine.setVendorSearch({});
        QHash<QString, camInfo> table;
        engine.targetDevices = &table;
        if (deviceClass == ClassAll)
            engine.discover(deviceClass);
        engine.startOnvifSearch(false);

        // A request of our own to the listener after the scan: once it shows
        // in the log, everything the scan sent there would show before it.
        const QString marker = QStringLiteral("/after-scan-%1").arg(++m_marker);
        HttpExchange http;
        const HttpResult answer = http.get(QUrl(QStringLiteral("http://%1%2").arg(text(m_listener, "ip"), marker)));
        QCOMPARE(answer.statusCode, 404);
        const QString listenerMac = text(m_listener, "mac");
        int markerAt = -1;
        QVERIFY(lab::waitForSimLog([&](const QList<QJsonObject> &all) {
            for (int i = logBefore; i < all.size(); ++i) {
                if (all.at(i).value("device").toString() == listenerMac
                    && all.at(i).value("path").toString() == marker) {
                    markerAt = i;
                    return true;
                }
            }
            return false;
        }, kLogWaitMs));
        const QList<QJsonObject> log = lab::readSimLog().mid(logBefore, markerAt - logBefore);

        // The other host: not one request, not one connection (it has no
        // other side that could log anything).
        const QList<QJsonObject> seen = eventsFor(log, listenerMac);
        QVERIFY2(seen.isEmpty(), qPrintable(eventNames(seen)));

        // The cameras that pointed away are listed, but asked nothing: their
        // port text cannot go into a URL.
        for (const QJsonObject &device : qAsConst(m_pointing)) {
            const QString mac = text(device, "mac").toUpper();
            QVERIFY2(table.contains(mac), qPrintable(mac));
            QCOMPARE(table.value(mac).type, QStringLiteral("TONMIND"));
            QCOMPARE(table.value(mac).ip, text(device, "ip"));
            QCOMPARE(table.value(mac).dhcp, QString());
            QCOMPARE(table.value(mac).version, QStringLiteral("-"));
            const QList<QJsonObject> asked = webEventsFor(log, text(device, "mac"));
            QVERIFY2(asked.isEmpty(), qPrintable(eventNames(asked)));
        }

        // The honest camera was asked with the common account, as always.
        const QString honestMac = text(m_honest, "mac").toUpper();
        QVERIFY(table.contains(honestMac));
        QCOMPARE(table.value(honestMac).type, QStringLiteral("TONMIND"));
        QCOMPARE(table.value(honestMac).dhcp, QStringLiteral("true"));
        QCOMPARE(table.value(honestMac).version, QStringLiteral("2.4.1"));
        bool honestAsked = false;
        for (const QJsonObject &event : eventsFor(log, text(m_honest, "mac"))) {
            if (event.value("event").toString() == QLatin1String("tonmind-cgi")) {
                honestAsked = true;
                QCOMPARE(event.value("user").toString(), QStringLiteral("admin"));
                QVERIFY(event.value("accountOk").toBool());
            }
        }
        QVERIFY(honestAsked);

        // The refusal is in the diagnostic output, the account is not.
        QVERIFY(std::any_of(g_diagnostics.lines.cbegin(), g_diagnostics.lines.cend(), [](const QString &line) {
            return line.startsWith(QLatin1String("Device URL refused"));
        }));
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(kPassword));
        for (const QString &line : qAsConst(g_diagnostics.lines)) {
            QVERIFY2(!line.contains(kPassword), qPrintable(line));
            QVERIFY2(!line.contains(encoded), qPrintable(line));
        }
    }
};

QTEST_MAIN(TestRedirectedAccount)
#include "tst_redirected_account.moc"
