// Checks the lab itself, before any test trusts it: the pc side sees only its
// own veth with the expected addresses, the site's devices answer on it, and
// broadcasts from every pc address reach the site.

#include "LabEnvironment.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QNetworkInterface>
#include <QSet>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest/QtTest>

namespace {

// A port nothing in the lab serves: the site's kernel answers with a reset.
constexpr quint16 kUnservedPort = 9;
constexpr int kAnswerWaitMs = 5000;

} // namespace

class LabSmokeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        QVERIFY2(!lab::siteAddresses().isEmpty(), "the lab lists no site device");
        QVERIFY2(QFileInfo::exists(lab::simLogPath()),
                 qPrintable(QStringLiteral("no simulator log at %1").arg(lab::simLogPath())));
    }

    void pcInterfaceCarriesLabAddresses()
    {
        const QNetworkInterface iface = QNetworkInterface::interfaceFromName(lab::interfaceName());
        QVERIFY2(iface.isValid(), qPrintable(QStringLiteral("no interface %1").arg(lab::interfaceName())));
        const auto flags = iface.flags();
        QVERIFY(flags.testFlag(QNetworkInterface::IsUp));
        QVERIFY(flags.testFlag(QNetworkInterface::IsRunning));
        QVERIFY(flags.testFlag(QNetworkInterface::CanBroadcast));

        QSet<QString> found;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                found.insert(entry.ip().toString());
        }
        const QStringList expected = lab::pcAddresses();
        QVERIFY(!expected.isEmpty());
        QCOMPARE(found, QSet<QString>(expected.begin(), expected.end()));
    }

    // The host's interfaces must be out of reach: only loopback and the veth.
    void onlyLabInterfacesAreVisible()
    {
        for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
            const bool allowed = iface.name() == lab::interfaceName()
                                 || iface.flags().testFlag(QNetworkInterface::IsLoopBack);
            QVERIFY2(allowed, qPrintable(QStringLiteral("unexpected interface %1").arg(iface.name())));
        }
    }

    void siteDeviceAnswers_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("device");
        const QStringList devices = lab::siteAddresses();
        if (devices.isEmpty())
            return;
        const QList<QPair<const char *, QString>> picks{
            {"first", devices.first()}, {"middle", devices.at(devices.size() / 2)}, {"last", devices.last()}};
        for (const QString &local : lab::pcAddresses()) {
            for (const auto &pick : picks)
                QTest::addRow("%s device from %s", pick.first, qPrintable(local)) << local << pick.second;
        }
    }

    // A refused connection proves the device address lives on the site side
    // and that the site routes its answer back to this pc address; a time-out
    // would mean the lab is wired wrong.
    void siteDeviceAnswers()
    {
        QFETCH(QString, local);
        QFETCH(QString, device);
        QTcpSocket socket;
        QVERIFY2(socket.bind(QHostAddress(local), 0), qPrintable(socket.errorString()));
        socket.connectToHost(QHostAddress(device), kUnservedPort);
        if (socket.waitForConnected(kAnswerWaitMs))
            return; // something serves the port: reachable all the same
        QVERIFY2(socket.error() == QAbstractSocket::ConnectionRefusedError,
                 qPrintable(QStringLiteral("%1 -> %2: %3").arg(local, device, socket.errorString())));
    }

    void outboundRouteExists_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::newRow("limited broadcast") << QStringLiteral("255.255.255.255");
        QTest::newRow("multicast group") << QStringLiteral("239.255.0.9");
        const QStringList devices = lab::siteAddresses();
        if (!devices.isEmpty())
            QTest::newRow("device unicast") << devices.first();
    }

    // Without the lab's routes an unbound sender gets "network unreachable";
    // probes also leave from each pc address in turn.
    void outboundRouteExists()
    {
        QFETCH(QString, destination);
        QStringList sources{QHostAddress(QHostAddress::AnyIPv4).toString()};
        sources << lab::pcAddresses();
        for (const QString &local : sources) {
            QUdpSocket socket;
            QVERIFY2(socket.bind(QHostAddress(local), 0), qPrintable(socket.errorString()));
            const QByteArray probe("vextra lab smoke");
            const qint64 sent = socket.writeDatagram(probe, QHostAddress(destination), kUnservedPort);
            QVERIFY2(sent == probe.size(),
                     qPrintable(QStringLiteral("from %1: %2").arg(local, socket.errorString())));
        }
    }

    // The lab exists for this: a limited broadcast sent from each pc address
    // arrives on the site side, where the simulator logs what it receives.
    void broadcastReachesTheSite()
    {
        int port = 0;
        QVERIFY2(lab::waitForSimLog(
                     [&port](const QList<QJsonObject> &events) {
                         for (const QJsonObject &event : events) {
                             if (event.value("event").toString() == "start")
                                 port = event.value("ports").toArray().first().toInt();
                         }
                         return port > 0;
                     },
                     kAnswerWaitMs),
                 "the simulator logged no start event with a served port");

        const QStringList locals = lab::pcAddresses();
        const QByteArray probe("vextra lab smoke");
        for (const QString &local : locals) {
            QUdpSocket socket;
            QVERIFY2(socket.bind(QHostAddress(local), 0), qPrintable(socket.errorString()));
            QCOMPARE(socket.writeDatagram(probe, QHostAddress::Broadcast, quint16(port)), qint64(probe.size()));
        }

        QStringList missing;
        const bool arrived = lab::waitForSimLog(
            [&](const QList<QJsonObject> &events) {
                missing = locals;
                for (const QJsonObject &event : events) {
                    if (event.value("event").toString() == "rx" && event.value("port").toInt() == port
                        && event.value("to").toString() == "255.255.255.255")
                        missing.removeAll(event.value("from").toString());
                }
                return missing.isEmpty();
            },
            kAnswerWaitMs);
        QVERIFY2(arrived, qPrintable(QStringLiteral("no broadcast on port %1 arrived from %2")
                                         .arg(port)
                                         .arg(missing.join(", "))));
    }
};

QTEST_GUILESS_MAIN(LabSmokeTest)
#include "tst_lab_smoke.moc"
