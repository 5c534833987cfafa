#include "discovery/COnvifSearcher.h"

#include "net/HttpDialogue.h"
#include "base/AppSettings.h"
#include "base/ProcessState.h"
#include "base/ScanAccount.h"
#include "discovery/TonmindQuery.h"
#include "net/InterfaceSockets.h"

#include <QDebug>
#include <QEventLoop>
#include <QTimer>
#include <QEvent>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QUuid>

#include <memory>
#include <vector>

COnvifSearcher::COnvifSearcher(const QList<QHostAddress> &addresses, QObject *parent)
    : QObject(parent)
    , m_addresses(addresses)
{
}

COnvifSearcher::~COnvifSearcher() = default;

COnvifSearcher::BusyScope::BusyScope(COnvifSearcher *searcher)
    : m_searcher(searcher)
{
    ++m_searcher->m_busy;
}

COnvifSearcher::BusyScope::~BusyScope()
{
    if (--m_searcher->m_busy == 0 && m_searcher->m_deleteWhenDone) {
        m_searcher->m_deleteWhenDone = false;
        m_searcher->deleteLater();
    }
}

bool COnvifSearcher::event(QEvent *event)
{
    // The searcher waits in local event loops (the TONMIND queries), where a
    // deleteLater() from the closing window could otherwise be served while
    // one of its operations is still on the stack. Put it off until then.
    if (event->type() == QEvent::DeferredDelete && m_busy > 0) {
        m_deleteWhenDone = true;
        return true;
    }
    return QObject::event(event);
}

void COnvifSearcher::search()
{
    if (m_searching)
        return;
    BusyScope busy(this);
    m_searching = true;
    m_queryTimeMs = 0;

    // One MessageID per search, shared by every address.
    const QByteArray probe = Onvif::buildProbe(QUuid::createUuid()).toLatin1();
    const QList<QHostAddress> addresses = m_addresses;
    for (const QHostAddress &address : addresses)
        probeFrom(probe, address, Onvif::Port, QHostAddress(QHostAddress::Broadcast), Onvif::Port);

    m_searching = false;
    emit finished();
}

void COnvifSearcher::probeFrom(const QByteArray &probe, const QHostAddress &local, quint16 localPort,
                               const QHostAddress &target, quint16 targetPort)
{
    BusyScope busy(this);
    std::unique_ptr<QUdpSocket> sender(InterfaceSockets::bindShared(local, localPort, nullptr));
    if (!sender) {
        qDebug() << "ONVIF: cannot bind" << local.toString() << localPort;
        return;
    }
    const quint16 port = localPort != 0 ? localPort : sender->localPort();
    // Bound last: on Linux the unicast replies to (local, port) go to it.
    std::unique_ptr<QUdpSocket> receiver(InterfaceSockets::bindShared(local, port, nullptr));
    if (!receiver) {
        qDebug() << "ONVIF: cannot bind" << local.toString() << port;
        return;
    }
    InterfaceSockets::setReplyBuffers(receiver.get());

    Window window;
    window.parserSettings = AppSettings::replyParserSettings();
    auto handle = [&](const QNetworkDatagram &datagram) { consider(datagram, probe, &window); };

    sender->writeDatagram(probe, target, targetPort);
    QElapsedTimer sinceSend;
    sinceSend.start();
    // Whatever reached the sending socket before it goes is read, not lost.
    while (sender->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = sender->receiveDatagram();
        if (datagram.isValid())
            handle(datagram);
    }
    sender->close();

    readReplies(receiver.get(), sinceSend, ReplyWindowMs, ReplyCapMs, handle);
    receiver->close();

    report(&window);
}

// The window keeps painting while the devices take their time to answer:
// the wait is a local event loop, ended by the next datagram or the timer.
// Input stays queued until the pass is over, so nothing on the page can
// start while its results are still being read.
static void waitForDatagram(QUdpSocket *socket, int ms)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(socket, &QIODevice::readyRead, &loop, &QEventLoop::quit);
    timer.start(ms);
    if (!socket->hasPendingDatagrams())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

int COnvifSearcher::readReplies(QUdpSocket *socket, const QElapsedTimer &sinceSend, int windowMs, int capMs,
                                const std::function<void(const QNetworkDatagram &)> &handle)
{
    if (!socket)
        return 0;
    int count = 0;
    for (;;) {
        while (socket->hasPendingDatagrams()) {
            if (sinceSend.elapsed() >= capMs)
                return count;
            const QNetworkDatagram datagram = socket->receiveDatagram();
            if (!datagram.isValid())
                continue;
            ++count;
            handle(datagram);
        }
        const qint64 elapsed = sinceSend.elapsed();
        if (elapsed > windowMs || elapsed >= capMs)
            return count;
        waitForDatagram(socket, int(windowMs - elapsed) + 1);
    }
}

void COnvifSearcher::consider(const QNetworkDatagram &datagram, const QByteArray &ownProbe, Window *window)
{
    camInfo record;
    if (!Onvif::parseProbeMatch(datagram.data(), ownProbe, &record, window->parserSettings))
        return;
    const Onvif::Verdict verdict = Onvif::verdictFor(record, m_onlyOnvif, deviceFilterIndex);
    if (verdict == Onvif::Verdict::Drop)
        return;

    // A device that answers twice (or a replayed answer) is one device.
    const QString key = QStringList{ datagram.senderAddress().toString(), record.type, record.mac, record.ip,
                                     record.httpPort, record.model, record.name }
                            .join(QLatin1Char('\n'));
    if (window->seen.contains(key))
        return;
    if (window->candidates.size() >= MaxRecordsPerAddress) {
        if (!window->overflowLogged)
            qDebug() << "ONVIF: more than" << MaxRecordsPerAddress << "devices answered; the rest are ignored";
        window->overflowLogged = true;
        return;
    }
    window->seen.insert(key);
    window->candidates.append({ record, verdict, datagram.senderAddress() });
}

void COnvifSearcher::report(Window *window)
{
    std::vector<std::unique_ptr<TonmindNetworkQuery>> queries;
    QList<HttpDialogue *> dialogues;
    bool accountRead = false;
    AppSettings::Account account;

    for (Candidate &candidate : window->candidates) {
        if (candidate.verdict != Onvif::Verdict::QueryTonmind)
            continue;
        if (m_listed && m_listed(candidate.record)) {
            candidate.record.type = QStringLiteral("TONMIND");
            continue;
        }
        if (!Onvif::answeredFromTransportHost(candidate.record, candidate.sender)) {
            // Listed, but the account does not go to an address that did not answer.
            candidate.record.type = QStringLiteral("TONMIND");
            qDebug() << "TONMIND Network: not queried, transport address" << candidate.record.ip
                     << "is not the sender" << candidate.sender.toString();
            continue;
        }
        if (!accountRead) {
            account = scanCameraAccount();
            accountRead = true;
        }
        queries.push_back(std::make_unique<TonmindNetworkQuery>(&candidate.record, account));
        dialogues.append(queries.back().get());
    }
    QElapsedTimer queryTime;
    queryTime.start();
    HttpDialogueRunner(&m_manager).run(dialogues);
    m_queryTimeMs += dialogues.isEmpty() ? 0 : queryTime.elapsed();

    for (const Candidate &candidate : window->candidates)
        emit sendCameraDiscovery(candidate.record);
    window->candidates.clear();
}

void COnvifSearcher::handleReplies(const QList<QNetworkDatagram> &replies, const QByteArray &ownProbe)
{
    BusyScope busy(this);
    Window window;
    window.parserSettings = AppSettings::replyParserSettings();
    for (const QNetworkDatagram &datagram : replies)
        consider(datagram, ownProbe, &window);
    report(&window);
}

void COnvifSearcher::queryTonmindNetwork(camInfo *camera)
{
    if (!camera)
        return;
    BusyScope busy(this);
    TonmindNetworkQuery query(camera, scanCameraAccount());
    HttpDialogueRunner(&m_manager).runOne(&query);
}
