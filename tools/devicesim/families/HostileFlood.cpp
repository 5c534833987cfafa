#include "HostileFlood.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../SimContext.h"
#include "../Site.h"
#include "../Transport.h"
#include "ByteFields.h"
#include "MakerPacket.h"

#include <QJsonObject>

#include <algorithm>

namespace {

// The PC's reply ports and their families' reply sizes.
constexpr quint16 kMakerPort = 1000;
constexpr quint16 kRecordReplyPort = 40014;
constexpr quint16 kHitronReplyPort = 20001;
constexpr quint16 kOmvPort = 42221;
constexpr quint16 kTruenPort = 64988;
constexpr quint16 kOstrelReplyPort = 1088;
constexpr quint16 kEncpReplyPort = 32153;
constexpr quint16 kWsDiscoveryPort = 3702;

} // namespace

// ---- HostileDatagrams -------------------------------------------------------------

HostileDatagrams::HostileDatagrams(quint32 seed, int maxBytes)
    : m_random(seed)
    , m_maxBytes(std::clamp(maxBytes, 1, kMaxUdpPayload))
{
}

QByteArray HostileDatagrams::randomBytes(int size)
{
    QByteArray bytes(std::max(size, 0), Qt::Uninitialized);
    int i = 0;
    for (; i + 4 <= bytes.size(); i += 4) {
        const quint32 word = m_random.generate();
        memcpy(bytes.data() + i, &word, 4);
    }
    for (; i < bytes.size(); ++i)
        bytes[i] = char(m_random.bounded(256));
    return bytes;
}

int HostileDatagrams::familySize(quint16 port)
{
    switch (port) {
    case kMakerPort: return 1024;
    case kRecordReplyPort: return m_random.bounded(2) ? 371 : 659;
    case kHitronReplyPort: return 740;
    case kTruenPort: return 96;
    case kOstrelReplyPort: return 892;
    case kEncpReplyPort: return 17 + int(m_random.bounded(120));
    default: return int(m_random.bounded(1500));
    }
}

QByteArray HostileDatagrams::believableHead(quint16 port, int size)
{
    QByteArray out = randomBytes(size);
    auto head = [&](const QByteArray &bytes) {
        out.replace(0, std::min(bytes.size(), out.size()), bytes.left(out.size()));
    };
    switch (port) {
    case kMakerPort: {
        // A sealed header in front of random payload reaches the parser's
        // field reads instead of its magic check.
        QByteArray packet = MakerPacket::buildPacket(MakerPacket::Search, MakerPacket::kSearchRequestClass, 410,
                                                     randomBytes(4), randomBytes(6), randomBytes(6));
        packet.replace(MakerPacket::kHeaderSize, MakerPacket::kPayloadSize, randomBytes(MakerPacket::kPayloadSize));
        MakerPacket::writeChecksum(packet);
        head(packet.left(size));
        break;
    }
    case kRecordReplyPort: {
        QByteArray command(8, '\0');
        ByteFields::putLe32(command, 0, 3);
        head(command);
        break;
    }
    case kHitronReplyPort: {
        QByteArray command(4, '\0');
        ByteFields::putLe32(command, 0, 1001);
        head(command);
        break;
    }
    case kTruenPort: {
        QByteArray header(24, '\0');
        ByteFields::putLe32(header, 0, 0x87345234u);
        ByteFields::putLe32(header, 4, 0x501);
        ByteFields::putLe32(header, 20, 72);
        head(header);
        break;
    }
    case kEncpReplyPort:
        head("ENCP");
        break;
    default:
        break;
    }
    return out;
}

QByteArray HostileDatagrams::textBait(quint16 port)
{
    const int filler = 1 + int(m_random.bounded(quint32(std::min(m_maxBytes, 4000))));
    const QByteArray longRun(filler, 'A');
    const QByteArray hex = randomBytes(8).toHex();
    switch (m_count % 4) {
    case 0:
        if (port == kWsDiscoveryPort)
            // Markers with nothing after them: every cut lands at the end.
            return "<d:XAddrs>http://" + longRun + ":" + " /hardware/" + " /name/" + " :Address>u";
        return "mac=" + longRun + "&ip=" + longRun + "&action=discovery&";
    case 1:
        if (port == kWsDiscoveryPort)
            return "XAddrs>http://[::1]:" + hex + "/</XAddrs> :Address>urn:uuid:" + hex + "-" + longRun
                + " /hardware/" + longRun + " /name/%20%2" + " XAddrs>http://";
        return "=&&==&mac&ip=&name=%&" + longRun + "=" + hex;
    case 2:
        // Text cut at random inside a multibyte sequence.
        return QByteArray("\xe2\x82") + longRun + QByteArray("\xf0\x9f");
    default:
        return QByteArray(filler, '\0') + "XAddrs>http://" + hex;
    }
}

QByteArray HostileDatagrams::next(quint16 port)
{
    const quint64 turn = m_count++;
    switch (turn % 6) {
    case 0:
        return randomBytes(int(m_random.bounded(quint32(std::min(m_maxBytes, 2048) + 1))));
    case 1: {
        const int low = std::min(2049, m_maxBytes);
        return randomBytes(low + int(m_random.bounded(quint32(m_maxBytes - low + 1))));
    }
    case 2:
        return believableHead(port, std::min(familySize(port), m_maxBytes));
    case 3: {
        // A believable head cut anywhere, down to nothing.
        const int full = std::min(familySize(port), m_maxBytes);
        return believableHead(port, int(m_random.bounded(quint32(full + 1))));
    }
    case 4:
        return textBait(port).left(m_maxBytes);
    default:
        return QByteArray(m_maxBytes, (turn / 6) % 2 ? '\xff' : '\0');
    }
}

// ---- SendBudget ---------------------------------------------------------------------

SendBudget::SendBudget(int perSecond)
    : m_perSecond(std::max(perSecond, 0))
{
}

void SendBudget::forgetBefore(qint64 nowMs)
{
    while (!m_recent.isEmpty() && m_recent.first().first <= nowMs - 1000) {
        m_inWindow -= m_recent.first().second;
        m_recent.removeFirst();
    }
}

int SendBudget::allowance(qint64 nowMs, int ticksPerSecond)
{
    forgetBefore(nowMs);
    const int perTick = (m_perSecond + std::max(ticksPerSecond, 1) - 1) / std::max(ticksPerSecond, 1);
    return std::max(0, std::min(perTick, m_perSecond - m_inWindow));
}

void SendBudget::spent(qint64 nowMs, int count)
{
    if (count <= 0)
        return;
    m_recent.append({ nowMs, count });
    m_inWindow += count;
}

// ---- HostileFlood -------------------------------------------------------------------

HostileFlood::HostileFlood(Device &device, SimContext &context, const Settings &settings, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_context(context)
    , m_settings(settings)
    , m_datagrams(quint32(qHash(device.macText)), settings.maxBytes)
    , m_budget(settings.perSecond)
{
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &HostileFlood::tick);
}

void HostileFlood::probeSeen(const QHostAddress &from)
{
    m_lastProbeMs = m_context.nowMs();
    if (!from.isNull() && !m_targets.contains(from) && m_targets.size() < kMaxTargets)
        m_targets.append(from);
    if (m_timer.isActive() || m_settings.perSecond <= 0)
        return;
    m_startMs = m_lastProbeMs;
    m_sent = m_failed = m_bytes = 0;
    m_context.log.write({ { QStringLiteral("event"), QStringLiteral("hostile-flood") },
                          { QStringLiteral("device"), m_device.macText },
                          { QStringLiteral("phase"), QStringLiteral("start") },
                          { QStringLiteral("perSecond"), m_settings.perSecond },
                          { QStringLiteral("maxBytes"), m_settings.maxBytes } });
    m_timer.start();
}

void HostileFlood::stop(const QString &why)
{
    m_timer.stop();
    const qint64 ranMs = m_context.nowMs() - m_startMs;
    m_context.log.write({ { QStringLiteral("event"), QStringLiteral("hostile-flood") },
                          { QStringLiteral("device"), m_device.macText },
                          { QStringLiteral("phase"), QStringLiteral("stop") },
                          { QStringLiteral("reason"), why },
                          { QStringLiteral("ranMs"), double(ranMs) },
                          { QStringLiteral("sent"), double(m_sent) },
                          { QStringLiteral("failed"), double(m_failed) },
                          { QStringLiteral("bytes"), double(m_bytes) },
                          { QStringLiteral("perSecond"), m_settings.perSecond } });
    m_targets.clear();
}

void HostileFlood::tick()
{
    const qint64 now = m_context.nowMs();
    if (now - m_lastProbeMs > m_settings.quietStopMs) {
        stop(QStringLiteral("no probe"));
        return;
    }
    if (now - m_startMs > m_settings.maxRunMs) {
        stop(QStringLiteral("run limit"));
        return;
    }

    const QList<quint16> ports = { kMakerPort, kRecordReplyPort, kHitronReplyPort, kOmvPort,
                                   kTruenPort, kOstrelReplyPort, kEncpReplyPort, kWsDiscoveryPort };
    const QHostAddress from = m_context.site.sourceAddressOf(m_device);
    const int allowed = m_budget.allowance(now, 1000 / kTickMs);
    for (int i = 0; i < allowed; ++i) {
        const quint64 turn = m_portTurn++;
        const quint16 port = ports.at(int(turn % quint64(ports.size())));
        // Every other datagram to the broadcast address, the rest to the PCs
        // that probed. A socket bound to one address never sees a broadcast,
        // so WS-Discovery junk always goes to the PCs themselves.
        QHostAddress to(QHostAddress::Broadcast);
        const bool unicast = !m_targets.isEmpty() && (port == kWsDiscoveryPort || (turn / ports.size()) % 2 == 1);
        if (unicast)
            to = m_targets.at(int((turn / ports.size()) % quint64(m_targets.size())));
        const QByteArray data = m_datagrams.next(port);
        QString error;
        if (m_context.transport.sendUdp(from, port, to, port, data, &error) == Transport::SendResult::Sent) {
            ++m_sent;
            m_bytes += data.size();
        } else {
            ++m_failed;
        }
    }
    // A send the kernel refused still counts: the limit is on attempts.
    m_budget.spent(now, allowed);
}
