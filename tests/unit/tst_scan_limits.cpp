// Two limits that keep a scan of a large or hostile site in bounds:
// - a device query stops reading a reply body that keeps growing, long
//   before its time-out, instead of holding it all in memory;
// - the ONVIF pass does not ask a MERIDOX camera over HTTP when the scan
//   has listed its MAC already (every local address's probe reaches it again,
//   and the answers would be dropped with the record).
// Everything stays on 127.0.0.1.

#include "LoopbackHttpServer.h"

#include "discovery/CDiscoverDevices.h"
#include "discovery/COnvifSearcher.h"
#include "net/HttpDialogue.h"
#include "protocol/OnvifProbe.h"
#include "base/ProcessState.h"

#include <QNetworkDatagram>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

namespace {

// Answers every request with a body that never ends, as long as the client
// reads. Counts what it sent.
class EndlessServer : public QObject
{
public:
    EndlessServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    if (socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n<sn>");
                    auto *feeder = new QTimer(socket);
                    connect(feeder, &QTimer::timeout, socket, [this, socket] {
                        if (socket->bytesToWrite() < 256 * 1024)
                            m_sent += socket->write(QByteArray(64 * 1024, 'A'));
                    });
                    feeder->start(1);
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    qint64 sent() const { return m_sent; }

private:
    QTcpServer m_server;
    qint64 m_sent = 0;
};

class OneGet : public HttpDialogue
{
public:
    explicit OneGet(const QUrl &url)
        : m_url(url)
    {
    }
    HttpStep firstStep() override
    {
        HttpStep step;
        step.request.setUrl(m_url);
        return step;
    }
    bool nextStep(QNetworkReply *, const HttpResult &result, HttpStep *) override
    {
        m_result = result;
        return false;
    }
    HttpResult m_result;

private:
    QUrl m_url;
};

QByteArray meridoxProbeMatch(const QString &port, const QString &macDigits)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
               "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
               "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\">"
               "<e:Body><d:ProbeMatches><d:ProbeMatch>"
               "<a:EndpointReference><a:Address>urn:uuid:4d454930-0000-1000-8000-%2</a:Address></a:EndpointReference>"
               "<d:Scopes>onvif://www.onvif.org/hardware/TM-2100-mrdx onvif://www.onvif.org/name/Dock "
               "onvif://www.onvif.org/location/lab</d:Scopes>"
               "<d:XAddrs>http://127.0.0.1:%1/onvif/device_service</d:XAddrs>"
               "</d:ProbeMatch></d:ProbeMatches></e:Body></e:Envelope>")
        .arg(port, macDigits)
        .toUtf8();
}

QNetworkDatagram fromLoopback(const QByteArray &data)
{
    QNetworkDatagram datagram(data);
    datagram.setSender(QHostAddress::LocalHost, Onvif::Port);
    return datagram;
}

loopback::Response tonmindAnswer(const loopback::Request &request)
{
    if (request.query().value(QStringLiteral("object")) == QLatin1String("network"))
        return loopback::Response::ok(R"({"result":0,"reason":"OK","data":{"dhcp":"1"}})");
    return loopback::Response::ok(R"({"result":0,"reason":"OK","data":{"version":"IPC_V2.4.1-20230115"}})");
}

} // namespace

class TestScanLimits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("vextra-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_scan_limits"));
    }

    void anEndlessBodyIsCutOff()
    {
        EndlessServer server;
        QVERIFY(server.listen());
        OneGet query(QUrl(QStringLiteral("http://127.0.0.1:%1/brand.xml").arg(server.port())));
        // A time-out far away: only the body limit can end this exchange early.
        HttpDialogueRunner(nullptr, 1, 20000).runOne(&query);
        QCOMPARE(query.m_result.error, QNetworkReply::OperationCanceledError);
        QVERIFY(!query.m_result.timedOut);
        QVERIFY(query.m_result.body.size() <= HttpDialogueRunner::MaxBodyBytes);
        QVERIFY(server.sent() > HttpDialogueRunner::MaxBodyBytes);
    }

    void aBodyUpToTheLimitIsRead()
    {
        const QByteArray body = "<sn>" + QByteArray(int(HttpDialogueRunner::MaxBodyBytes) - 9, 'x') + "</sn>";
        loopback::Server device([&](const loopback::Request &) { return loopback::Response::ok(body); });
        QVERIFY(device.listen());
        OneGet query(QUrl(QStringLiteral("http://127.0.0.1:%1/brand.xml").arg(device.port())));
        HttpDialogueRunner(nullptr, 1, 120000).runOne(&query);
        QCOMPARE(query.m_result.error, QNetworkReply::NoError);
        QCOMPARE(query.m_result.body, body);
    }

    // The engine's ONVIF pass: a MERIDOX answer for a MAC the table holds is
    // not asked for; a new one is asked and listed as TONMIND.
    void listedMeridoxCamerasAreNotAskedAgain()
    {
        loopback::Server device(tonmindAnswer);
        QVERIFY(device.listen());
        deviceFilterIndex = ClassAll;
        commonUsername = QStringLiteral("installer");
        commonPassword = QStringLiteral("secret");

        CDiscoverDevices engine;
        QHash<QString, camInfo> table;
        camInfo known;
        known.type = QStringLiteral("RN");
        known.mac = QStringLiteral("00:A1:B2:C3:D4:E5");
        known.ip = QStringLiteral("10.0.0.9");
        table.insert(known.mac, known);
        engine.targetDevices = &table;
        QVERIFY(engine.onvifSearcher());

        engine.onvifSearcher()->handleReplies({ fromLoopback(meridoxProbeMatch(device.port(), "00a1b2c3d4e5")) },
                                              QByteArray("<own probe>"));
        QVERIFY(device.requests().isEmpty());
        QCOMPARE(table.size(), 1);
        QCOMPARE(table.value(known.mac).type, QStringLiteral("RN"));
        QCOMPARE(table.value(known.mac).ip, known.ip);

        engine.onvifSearcher()->handleReplies({ fromLoopback(meridoxProbeMatch(device.port(), "00a1b2c3d4e6")) },
                                              QByteArray("<own probe>"));
        QCOMPARE(device.requests().size(), 2);
        const camInfo added = table.value(QStringLiteral("00:A1:B2:C3:D4:E6"));
        QCOMPARE(added.type, QStringLiteral("TONMIND"));
        QCOMPARE(added.dhcp, QStringLiteral("true"));
        QCOMPARE(added.version, QStringLiteral("2.4.1"));
    }
};

QTEST_GUILESS_MAIN(TestScanLimits)
#include "tst_scan_limits.moc"
