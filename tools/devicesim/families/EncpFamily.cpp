/*
 * Plays devices that answer the ENCP search: ETRO cameras and those RN devices whose MAC marks
 * them as encoders. prepareDevice fills in defaults and checks each key that goes into the answer.
 * handleDatagram then logs every datagram, compares it with the one known probe and sends each
 * reached device's reply. The reply builder does no checking of its own, so a device must have
 * passed prepareDevice first.
 */
#include "EncpFamily.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../ReplyScheduler.h"
#include "../SimContext.h"
#include "../Site.h"
#include "ByteFields.h"
#include "RecordFamily.h"
#include "SiteKeys.h"

#include <QJsonObject>
#include <QRandomGenerator>

namespace {

const QString kEtro = QStringLiteral("ETRO");
const QString kRn = QStringLiteral("RN");

// Writes one length byte, then the UTF-8 bytes: "Gate 7" goes out as 6 and six bytes. The cut at
// 255 keeps the length within its single byte.
void appendText(QByteArray &out, const QString &text)
{
    const QByteArray bytes = text.toUtf8().left(255);
    out.append(char(bytes.size()));
    out.append(bytes);
}

void appendAddress(QByteArray &out, const QString &text)
{
    quint32 v = 0;
    ByteFields::parseIpv4(text, &v);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((v >> shift) & 0xff));
}

void appendLe16(QByteArray &out, quint16 v)
{
    // Low byte first: port 9000 is 0x2328 and goes out as 28 23.
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

} // namespace

QString EncpFamily::name() const
{
    return QStringLiteral("ENCP");
}

QStringList EncpFamily::deviceKinds() const
{
    return {kEtro, kRn};
}

bool EncpFamily::playsDevice(const QString &kind, const QByteArray &mac) const
{
    // The RN kind alone is not enough, since only encoder MACs speak this protocol; ETRO devices
    // are taken whatever their MAC.
    return kind == kEtro || (kind == kRn && RecordFamily::isEncoderMac(mac));
}

QList<quint16> EncpFamily::udpPorts() const
{
    return {kProbePort};
}

bool EncpFamily::prepareDevice(Device &device, QString *error) const
{
    // These groups must be objects before defaults such as "ports.video" and "pppoe.user" are set
    // inside them.
    for (const char *group : {"ports", "pppoe"}) {
        if (!SiteKeys::object(device, QLatin1String(group), error))
            return false;
    }
    // Defaults come before the checks, so the checks below cover a complete device and the reply
    // finds every key it reads.
    const bool etro = device.family == kEtro;
    device.setDefault(QStringLiteral("model"), etro ? QStringLiteral("ET-500") : QStringLiteral("QZC-EN410"));
    device.setDefault(QStringLiteral("name"), etro ? QStringLiteral("ETRO Camera") : QStringLiteral("Encoder"));
    device.setDefault(QStringLiteral("description"), QString());
    device.setDefault(QStringLiteral("addressMode"), 1);
    device.setDefault(QStringLiteral("netmask"), QStringLiteral("255.255.0.0"));
    device.setDefault(QStringLiteral("gateway"), QStringLiteral("0.0.0.0"));
    device.setDefault(QStringLiteral("dns"), QStringLiteral("0.0.0.0"));
    device.setDefault(QStringLiteral("dns2"), QStringLiteral("0.0.0.0"));
    device.setDefault(QStringLiteral("dnsManual"), 0);
    device.setDefault(QStringLiteral("pppoe.user"), QString());
    device.setDefault(QStringLiteral("pppoe.password"), QString());
    device.setDefault(QStringLiteral("pppoe.service"), QString());
    device.setDefault(QStringLiteral("mtu"), 1500);
    device.setDefault(QStringLiteral("guestAllow"), false);
    device.setDefault(QStringLiteral("ports.video"), 9000);
    device.setDefault(QStringLiteral("ports.http"), SiteKeys::defaultWebPort(device));
    device.setDefault(QStringLiteral("firmware"), QStringLiteral("2.1.7"));
    using SiteKeys::Encoding;
    // 255 bytes is the most that the length byte in appendText can express, so a longer text is
    // reported here and not cut short in the reply.
    for (const char *key : {"model", "name", "description", "pppoe.user", "pppoe.password", "pppoe.service"}) {
        if (!SiteKeys::text(device, QLatin1String(key), 255, error, Encoding::Utf8))
            return false;
    }
    for (const char *key : {"gateway", "dns", "dns2"}) {
        if (!SiteKeys::ipv4(device, QLatin1String(key), true, error)) // empty goes out as 0.0.0.0
            return false;
    }
    QByteArray version;
    // The limits follow the field widths in the reply: one byte for addressMode and dnsManual,
    // four for the MTU. The firmware limit of 11 fits the longest form, "255.255.255".
    if (!SiteKeys::wholeNumber(device, QStringLiteral("addressMode"), 0, 255, error)
        || !SiteKeys::netmask(device, QStringLiteral("netmask"), error)
        || !SiteKeys::wholeNumber(device, QStringLiteral("dnsManual"), 0, 255, error)
        || !SiteKeys::wholeNumber(device, QStringLiteral("mtu"), 0, 0xffffffffLL, error)
        || !SiteKeys::boolean(device, QStringLiteral("guestAllow"), error)
        || !SiteKeys::port(device, QStringLiteral("ports.video"), error)
        || !SiteKeys::port(device, QStringLiteral("ports.http"), error)
        || !SiteKeys::text(device, QStringLiteral("firmware"), 11, error))
        return false;
    // The parsed bytes are dropped here; the call only proves that reply can turn the text into
    // exactly three bytes later.
    if (!ByteFields::parseVersionBytes(device.text(QStringLiteral("firmware")), 3, &version)) {
        *error = QStringLiteral("\"firmware\" must be three dot-separated numbers from 0 to 255");
        return false;
    }
    return true;
}

QJsonObject EncpFamily::generateDevice(const QString &, int ordinal, QRandomGenerator &random) const
{
    // Every third device (ordinals 3, 6 and so on) gets address mode 0 and the others 1. Firmware
    // runs from 2.0.0 to 2.9.9.
    return {{QStringLiteral("model"), random.bounded(2) ? QStringLiteral("ET-500") : QStringLiteral("ET-720")},
            {QStringLiteral("name"), QStringLiteral("Gate %1").arg(ordinal)},
            {QStringLiteral("addressMode"), ordinal % 3 == 0 ? 0 : 1},
            {QStringLiteral("firmware"), QStringLiteral("2.%1.%2").arg(random.bounded(10)).arg(random.bounded(10))}};
}

QByteArray EncpFamily::expectedProbe()
{
    // handleDatagram compares all 12 bytes, so a longer or shorter datagram does not count as a
    // probe.
    return QByteArray::fromHex("41444354050c0003ffe00000");
}

// Builds the search answer from the device's current values. Fields have no tags and the texts
// vary in length, so a reader finds each field only by walking the ones before it: order and
// widths are the format. Adding or moving a field shifts everything after it.
QByteArray EncpFamily::reply(const Device &d)
{
    QByteArray out("ENCP");
    // Bytes 4..8 and 16 are the message's own bookkeeping; PCs skip them.
    out.append(QByteArray::fromHex("0600000000"));
    // The MAC fills bytes 9 to 14, the address mode is byte 15, and the first text starts at byte
    // 17.
    out.append(d.mac);
    out.append(char(d.number(QStringLiteral("addressMode"))));
    out.append('\0');
    appendText(out, d.text(QStringLiteral("model")));
    appendText(out, d.text(QStringLiteral("name")));
    appendText(out, d.text(QStringLiteral("description")));
    // Uses the device's actual address, not a site key, so the answer agrees with where the device
    // is played.
    appendAddress(out, d.ip.toString());
    appendAddress(out, d.text(QStringLiteral("netmask")));
    appendAddress(out, d.text(QStringLiteral("gateway")));
    appendAddress(out, d.text(QStringLiteral("dns")));
    appendText(out, d.text(QStringLiteral("pppoe.user")));
    appendText(out, d.text(QStringLiteral("pppoe.password")));
    appendText(out, d.text(QStringLiteral("pppoe.service")));
    // Four bytes, lowest first: 1500 is 0x5dc and goes out as dc 05 00 00.
    const quint32 mtu = quint32(d.number(QStringLiteral("mtu")));
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((mtu >> shift) & 0xff));
    out.append(char(d.number(QStringLiteral("dnsManual"))));
    appendAddress(out, d.text(QStringLiteral("dns2")));
    out.append(d.flag(QStringLiteral("guestAllow")) ? '\x01' : '\0');
    // Six zero bytes hold the place between the guest flag and the ports; without them both ports
    // and the version would move.
    out.append(QByteArray(6, '\0'));
    appendLe16(out, quint16(d.number(QStringLiteral("ports.video"))));
    appendLe16(out, quint16(d.number(QStringLiteral("ports.http"))));
    QByteArray version;
    // The result can be ignored because prepareDevice has already parsed this text with the same
    // count of 3.
    ByteFields::parseVersionBytes(d.text(QStringLiteral("firmware")), 3, &version);
    out.append(version);
    return out;
}

void EncpFamily::handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context)
{
    const QByteArray data = datagram.data();
    QJsonObject rx = context.rxEvent(name(), localPort, datagram);
    const bool matches = data == expectedProbe();
    // Only the first four bytes decide the logged command, so a datagram that starts right but
    // differs later is logged as "search" with probeMatches false, and is then reported as
    // malformed.
    rx.insert(QStringLiteral("command"), data.startsWith("ADCT") ? QStringLiteral("search") : QStringLiteral("unknown"));
    rx.insert(QStringLiteral("probeMatches"), matches);
    SimContext::addBytes(rx, data);
    // Logged before the match decides anything, so datagrams that get no answer are on record too.
    context.log.write(rx);
    if (!matches) {
        context.logMalformed(name(), datagram, QStringLiteral("not the 12-byte ADCT probe"));
        return;
    }
    // The callback runs for a device and builds its reply there, from that device's values. It
    // holds its own copy of the datagram, which the reply route needs, but only a reference to
    // context.
    context.answerReached(context.site.devicesPlayedBy(this), datagram, [&context, datagram](Device &device) {
        context.send(device, kProbePort, context.replyRouteTo(device, datagram, kReplyPort), reply(device),
                     {{QStringLiteral("command"), QStringLiteral("search")}});
    });
}
