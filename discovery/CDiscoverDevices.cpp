/*
 * Finds devices on the selected interface and collects them in the table targetDevices points to,
 * keyed by MAC text. discover() blocks its caller: it binds reply ports, runs the vendor searches,
 * sends two rounds of probes, then asks for serial numbers and emits finished(). Replies travel
 * from sockets into m_queues, and readPhase() hands each to the parser its port has in
 * m_replyPorts. The ONVIF pass is started separately and reports into the same table, but does not
 * overwrite what is there. m_queues exists only while discover() is probing, so the bind, send and
 * read helpers must not be called outside it.
 */
#include "discovery/CDiscoverDevices.h"

#include "discovery/COnvifSearcher.h"
#include "base/AppSettings.h"
#include "protocol/DeviceRecord.h"
#include "protocol/EncpProtocol.h"
#include "protocol/HitronPacket.h"
#include "protocol/OmvMessage.h"
#include "protocol/OstrelPacket.h"
#include "base/DeviceClasses.h"
#include "base/ProcessState.h"
#include "discovery/ReplyQueues.h"
#include "discovery/SerialNumberQueries.h"
#include "protocol/TruenPacket.h"
#include "discovery/VendorDiscovery.h"
#include "platform/vendor/EncpClientLibrary.h"
#include "platform/vendor/TvtSdkLibrary.h"
#include "net/InterfaceSockets.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

namespace {

const QHostAddress kBroadcast(QHostAddress::Broadcast);

// QZ, OMV and TRUEN probes go to the same port their replies are read on, which is why their
// senders join the reply queues in sendProbes(). The other families have a separate request or
// probe port.
constexpr quint16 kQzPort = QzPacket::Port;
constexpr quint16 kRecordReplyPort = DeviceRecord::ReplyPort;
constexpr quint16 kEncpReplyPort = Encp::ReplyPort;
constexpr quint16 kHitronReplyPort = Hitron::ReplyPort;
constexpr quint16 kOstrelReplyPort = Ostrel::ReplyPort;
constexpr quint16 kOmvPort = Omv::Port;
constexpr quint16 kTruenPort = Truen::Port;

// The order in which the read phase takes one datagram from each port.
constexpr quint16 kReadOrder[] = { kRecordReplyPort, kOstrelReplyPort, kQzPort, kEncpReplyPort,
                                   kHitronReplyPort, kOmvPort, kTruenPort };

// The vendor libraries find RN devices (the encoder client) and TVT devices.
bool vendorSearchesFor(int deviceClass)
{
    return DeviceClasses::scans(deviceClass, QStringLiteral("RN"))
        || DeviceClasses::scans(deviceClass, QStringLiteral("TVT"));
}

} // namespace

CDiscoverDevices::CDiscoverDevices(QObject *parent)
    : QObject(parent)
{
    // Filled here only when nothing has filled it before. With no interface or an index out of
    // range, the MAC text stays empty and the probe header is built from that.
    if (nicList.isEmpty())
        refreshNicList();
    if (!nicList.isEmpty() && selectedNicIndex >= 0 && selectedNicIndex < nicList.size())
        m_sourceMacText = nicList.at(selectedNicIndex).hardwareAddress();
    m_packetHeader = QzPacket::makeSearchHeader(m_sourceMacText);

    // The default search, which setVendorSearch() can replace. An empty function turns the vendor
    // step off, since discover() tests it before calling.
    m_vendorSearch = [](const QList<QHostAddress> &addresses, int deviceClass,
                        const std::function<void(camInfo &)> &add) {
        runVendorSearches(EncpClientLibrary::shared(), TvtSdkLibrary::shared(), addresses, deviceClass, add);
    };

    // Reply ports in the order they are bound, with the families that answer
    // on each. A port's socket is only opened for the classes that scan one
    // of its families.
    m_replyPorts = {
        { kOmvPort, { QStringLiteral("OMV") },
          [](const QNetworkDatagram &d, int cls, camInfo &out) { return parseOmvReply(d.data(), cls, out); } },
        { kQzPort, { QStringLiteral("QZ"), QStringLiteral("GLINT") },
          [this](const QNetworkDatagram &d, int cls, camInfo &out) {
              // Captures this rather than a copy of the settings, because discover() reads them
              // anew at the start of each scan.
              return QzPacket::parseQzReply(d.data(), cls, out, m_parserSettings);
          } },
        { kRecordReplyPort,
          { QStringLiteral("RN"), QStringLiteral("MOLT"), QStringLiteral("MINI"), QStringLiteral("iSCSI") },
          [this](const QNetworkDatagram &d, int cls, camInfo &out) {
              return parseDeviceRecordReply(d.data(), cls, out, m_parserSettings);
          } },
        { kEncpReplyPort, { QStringLiteral("ETRO"), QStringLiteral("RN") },
          [this](const QNetworkDatagram &d, int cls, camInfo &out) {
              // targetDevices is looked up when a reply is parsed, so the parser gets the table
              // set after construction. It also gets the sender's address, unlike the other
              // parsers.
              return parseEncpReply(d.data(), cls, d.senderAddress(), out, targetDevices);
          } },
        { kHitronReplyPort, { QStringLiteral("HITRON") },
          [](const QNetworkDatagram &d, int cls, camInfo &out) { return parseHitronReply(d.data(), cls, out); } },
        { kOstrelReplyPort, { QStringLiteral("OSTREL") },
          [](const QNetworkDatagram &d, int cls, camInfo &out) { return parseOstrelReply(d.data(), cls, out); } },
        { kTruenPort, { QStringLiteral("TRUEN") },
          [](const QNetworkDatagram &d, int cls, camInfo &out) { return parseTruenReply(d.data(), cls, out); } },
    };

    // No parent: closeDiscover() lets it go when the window closes, and the
    // destructor when that never happened.
    m_onvifSearcher = new COnvifSearcher(selectedNicIPv4Addresses());
    // Forwarded signal to signal, so listeners get one finished() for the probe scan and another
    // for the ONVIF pass, without being told which one ended.
    connect(m_onvifSearcher, &COnvifSearcher::finished, this, &CDiscoverDevices::finished);
    connect(m_onvifSearcher, &COnvifSearcher::sendCameraDiscovery, this, &CDiscoverDevices::receiveONVIFCamera);
    // What receiveONVIFCamera() would not take.
    m_onvifSearcher->setListedCheck([this](const camInfo &record) {
        // Must stay the exact opposite of the test in receiveONVIFCamera(). For a TONMIND
        // candidate, true makes the searcher skip its network query; if the two drift apart,
        // devices are queried for records that are then thrown away, or listed without their
        // network details.
        return !targetDevices || record.mac.isEmpty() || targetDevices->contains(record.mac);
    });
}

CDiscoverDevices::~CDiscoverDevices()
{
    // The searcher's callback holds this object, so it must not outlive it. If closeDiscover()
    // already led to its deletion, the QPointer is null and the delete does nothing.
    delete m_onvifSearcher.data();
}

const CDiscoverDevices::ReplyPort *CDiscoverDevices::replyPort(quint16 port) const
{
    // The returned pointer points into m_replyPorts, which is filled in the constructor and must
    // not be changed while a scan uses it.
    for (const ReplyPort &entry : m_replyPorts) {
        if (entry.port == port)
            return &entry;
    }
    return nullptr;
}

// True when the class scans at least one family of the port. RN is listed under two ports, so a
// class that scans RN opens both the device record port and the encoder protocol port.
bool CDiscoverDevices::classUses(quint16 port, int deviceClass) const
{
    const ReplyPort *entry = replyPort(port);
    if (!entry || !entry->parser)
        return false;
    for (const QString &family : entry->families) {
        if (DeviceClasses::scans(deviceClass, family))
            return true;
    }
    return false;
}

QString CDiscoverDevices::buildDiscoveryPacketHex()
{
    // The probe carries the current counter value and the advance comes after, so two probes in a
    // row never share a call's value.
    const QString hex = QzPacket::searchProbeHex(m_packetHeader, packetSequence);
    packetSequence.advance();
    return hex;
}

void CDiscoverDevices::addDevice(camInfo &info)
{
    // The MAC is the table's key, so a record without one cannot be listed; records with an empty
    // MAC would all overwrite each other.
    if (!targetDevices || info.mac.isEmpty())
        return;
    targetDevices->insert(info.mac, info);
}

void CDiscoverDevices::incrementQZSequence()
{
    packetSequence.advance();
}

void CDiscoverDevices::receiveONVIFCamera(camInfo info)
{
    // Unlike addDevice(), the first record wins: what a family's own protocol reported is kept
    // over the ONVIF answer for the same MAC.
    if (!targetDevices || info.mac.isEmpty() || targetDevices->contains(info.mac))
        return;
    targetDevices->insert(info.mac, info);
}

COnvifSearcher *CDiscoverDevices::onvifSearcher() const
{
    return m_onvifSearcher.data();
}

void CDiscoverDevices::closeDiscover()
{
    // Deletion is only requested here. The searcher puts it off while one of its operations is on
    // the stack, and m_onvifSearcher turns null when it is really gone.
    if (m_onvifSearcher)
        m_onvifSearcher->deleteLater();
}

void CDiscoverDevices::startOnvifSearch(bool onlyOnvif)
{
    if (!m_onvifSearcher) {
        // The pass still has to end, or the page would stay disabled after
        // a class that runs only this pass.
        emit finished();
        return;
    }
    qDebug() << (onlyOnvif ? "ONVIF Search(Only)" : "ONVIF Search");
    m_onvifSearcher->setOnlyOnvif(onlyOnvif);
    // The addresses are handed over again for each pass because the selected interface may have
    // changed since construction. Both setters must come before search(), which reads their values
    // and returns only after its own finished().
    m_onvifSearcher->setAddresses(selectedNicIPv4Addresses());
    m_onvifSearcher->search();
}

void CDiscoverDevices::getSN()
{
    if (targetDevices)
        SerialNumbers::runPass(*targetDevices);
}

QString CDiscoverDevices::glintGetSN(camInfo *camera)
{
    if (!camera)
        return SerialNumbers::notAvailable();
    GlintSerialQuery query(*camera);
    HttpDialogueRunner(nullptr).runOne(&query);
    return query.result();
}

QString CDiscoverDevices::zepoGetSN(camInfo *camera)
{
    if (!camera)
        return SerialNumbers::notAvailable();
    ZepoSerialQuery query(*camera);
    HttpDialogueRunner(nullptr).runOne(&query);
    return query.result();
}

// Opens up to two sockets for the port, and either may fail without stopping the other. Only the
// first-address socket is remembered in m_firstAddressSockets; if it could not be bound, HITRON
// and the encoder protocol have nothing to send their probes from.
void CDiscoverDevices::bindReplyPort(quint16 port, const QHostAddress &firstAddress, const QString &interfaceName)
{
    // Unicast replies to the first address.
    if (QUdpSocket *socket = InterfaceSockets::bindShared(firstAddress, port, nullptr)) {
        InterfaceSockets::setReplyBuffers(socket);
        m_queues->addSocket(port, socket);
        m_firstAddressSockets.insert(port, socket);
    }
    // Broadcast replies, and unicast ones to the interface's other addresses.
    QString error;
    if (QUdpSocket *listener = InterfaceSockets::bindInterfaceListener(interfaceName, port, nullptr, &error))
        m_queues->addSocket(port, listener);
    else
        qDebug() << "Scan: no broadcast listener on port" << port << interfaceName << error;
}

QUdpSocket *CDiscoverDevices::bindSender(const QHostAddress &address, quint16 port, bool sharesReplyPort)
{
    QUdpSocket *sender = InterfaceSockets::bindShared(address, port, nullptr);
    if (!sender) {
        qDebug() << "Scan: cannot bind" << address.toString() << port;
        return nullptr;
    }
    // A sender bound to a reply port takes the unicast replies to its
    // address while it is open: they belong to that port's queue.
    if (sharesReplyPort)
        m_queues->addSocket(port, sender);
    return sender;
}

void CDiscoverDevices::releaseSender(QUdpSocket *sender)
{
    if (!sender)
        return;
    // Senders are bound without a parent, so having m_queues as parent marks those that were
    // handed to the queues. These must leave through removeSocket(), or the queues would keep a
    // pointer to a deleted socket.
    if (sender->parent() == m_queues) {
        m_queues->removeSocket(sender);
        return;
    }
    sender->close();
    delete sender;
}

void CDiscoverDevices::sendProbes(const QHostAddress &address, int deviceClass)
{
    // A sender that cannot bind skips only its own family's probe from this
    // address; the families after it still go out.
    QUdpSocket *omvSender = classUses(kOmvPort, deviceClass) ? bindSender(address, kOmvPort, true) : nullptr;

    // HITRON and the encoder protocol probe from their reply sockets, so
    // those always leave from the first address.
    if (classUses(kHitronReplyPort, deviceClass)) {
        // Runs once per address although the socket is the same: with three addresses and two
        // rounds, six probes leave from the first address.
        if (QUdpSocket *socket = m_firstAddressSockets.value(kHitronReplyPort))
            socket->writeDatagram(buildHitronSearch(), kBroadcast, Hitron::RequestPort);
    }

    QUdpSocket *qzSender = classUses(kQzPort, deviceClass) ? bindSender(address, kQzPort, true) : nullptr;
    QUdpSocket *recordSender = classUses(kRecordReplyPort, deviceClass)
        ? bindSender(address, DeviceRecord::RequestPort, false)
        : nullptr;
    QUdpSocket *ostrelSender = classUses(kOstrelReplyPort, deviceClass)
        ? bindSender(address, Ostrel::ProbePort, false)
        : nullptr;

    // The counter advances only when the sender could be bound. The 2048 hexadecimal digits become
    // a datagram of 1024 bytes.
    if (qzSender)
        qzSender->writeDatagram(QByteArray::fromHex(buildDiscoveryPacketHex().toLatin1()), kBroadcast, kQzPort);
    if (recordSender)
        recordSender->writeDatagram(buildDeviceRecordSearch(), kBroadcast, DeviceRecord::RequestPort);
    if (classUses(kEncpReplyPort, deviceClass)) {
        if (QUdpSocket *socket = m_firstAddressSockets.value(kEncpReplyPort))
            socket->writeDatagram(buildAdctProbe(), kBroadcast, Encp::ProbePort);
    }
    if (ostrelSender)
        ostrelSender->writeDatagram(buildOstrelProbe(), kBroadcast, Ostrel::ProbePort);
    if (omvSender)
        omvSender->writeDatagram(buildOmvDiscovery(), kBroadcast, kOmvPort);

    QUdpSocket *truenSender = classUses(kTruenPort, deviceClass) ? bindSender(address, kTruenPort, true) : nullptr;
    if (truenSender)
        truenSender->writeDatagram(buildTruenSearch(), kBroadcast, kTruenPort);

    // Entries are null for families the class does not scan or whose bind failed; releaseSender()
    // ignores them.
    for (QUdpSocket *sender : { omvSender, qzSender, recordSender, ostrelSender, truenSender })
        releaseSender(sender);
}

void CDiscoverDevices::readPhase(int deviceClass)
{
    // Takes one datagram per port and pass, so a busy port cannot hold back the others. With three
    // record replies and one QZ reply queued, the order is record, QZ, record, record, and a
    // fourth, empty pass ends the loop. The order matters for duplicates, as the last record for a
    // MAC stays.
    m_queues->drainAll();
    bool tookOne = true;
    while (tookOne) {
        tookOne = false;
        for (quint16 port : kReadOrder) {
            QNetworkDatagram datagram;
            if (!m_queues->takeNext(port, datagram))
                continue;
            tookOne = true;
            const ReplyPort *entry = replyPort(port);
            if (!entry || !entry->parser)
                continue;
            // A fresh record for each datagram, so no field of one device leaks into the next.
            camInfo info;
            if (entry->parser(datagram, deviceClass, info))
                addDevice(info);
        }
    }
}

void CDiscoverDevices::waitMs(int ms)
{
    // Events keep being served during the wait, user input included, so other slots can run in the
    // middle of a scan.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void CDiscoverDevices::discover(int deviceClass)
{
    const QList<QHostAddress> addresses = selectedNicIPv4Addresses();
    // m_running refuses a second scan started from the event loop in waitMs(), which would replace
    // m_queues under the first. This return emits no finished().
    if (addresses.isEmpty() || m_running)
        return;
    m_running = true;
    m_parserSettings = AppSettings::replyParserSettings();

    m_queues = new ReplyQueues(this);
    m_firstAddressSockets.clear();
    const QHostAddress first = addresses.first();
    const QString interfaceName = selectedNicName();

    static const quint16 bindOrder[] = { kOmvPort, kQzPort, kRecordReplyPort, kEncpReplyPort, kHitronReplyPort,
                                         kOstrelReplyPort };
    for (quint16 port : bindOrder) {
        if (classUses(port, deviceClass))
            bindReplyPort(port, first, interfaceName);
    }

    // Runs before any probe is sent, so a UDP reply with the same MAC later replaces the vendor
    // library's record.
    if (m_vendorSearch && vendorSearchesFor(deviceClass)) {
        m_vendorSearch(addresses, deviceClass, [this](camInfo &info) { addDevice(info); });
    }
    if (classUses(kTruenPort, deviceClass))
        bindReplyPort(kTruenPort, first, interfaceName);

    // Reading comes before the wait, so replies to the first round are mostly read in the second,
    // after its probes have gone out. The waits alone take 2 × 1000 ms.
    for (int round = 0; round < 2; ++round) {
        for (const QHostAddress &address : addresses)
            sendProbes(address, deviceClass);
        readPhase(deviceClass);
        waitMs(RoundWaitMs);
    }
    // Replies that came during the last wait are still read: a device that
    // answers late is listed, not dropped with the closing socket.
    m_queues->closeAll();
    readPhase(deviceClass);
    // Has to be read before the queues are deleted below.
    m_droppedReplies = m_queues->droppedCount();
    if (m_droppedReplies > 0)
        qDebug() << "Scan: replies dropped for a full queue:" << m_droppedReplies;
    delete m_queues;
    m_queues = nullptr;
    m_firstAddressSockets.clear();

    QElapsedTimer serialPass;
    serialPass.start();
    // Still under m_running, so no new scan can start while the serial numbers are being added to
    // the table.
    getSN();
    m_serialPassMs = serialPass.elapsed();
    // Cleared before the signal, so a slot connected to finished() can start the next scan at
    // once.
    m_running = false;

    emit finished();
}
