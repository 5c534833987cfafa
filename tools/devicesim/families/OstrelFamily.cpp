/*
 * Plays devices that answer one fixed binary probe with a reply of fixed size. prepareDevice()
 * fills in and checks the fields, and reply() relies on those checks when it writes them at fixed
 * offsets. handleDatagram() compares each datagram with expectedProbe(), logs it and, on a match,
 * has the reached devices of this family send their reply.
 */
#include "OstrelFamily.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../ReplyScheduler.h"
#include "../SimContext.h"
#include "../Site.h"
#include "ByteFields.h"
#include "SiteKeys.h"

#include <QJsonObject>
#include <QRandomGenerator>

namespace {

namespace Offset {
// Byte positions in the reply. The three address texts lie 64 bytes apart (304, 368, 432) and the
// last ends where the port begins, at 496.
constexpr int model = 48, version = 116, mac = 292, addressMode = 300, ip = 304, netmask = 368, gateway = 432,
              port = 496;
}
// Each text keeps its terminating zero before the next field.
constexpr int kModelRoom = Offset::version - Offset::model;
constexpr int kAddressRoom = 64;

} // namespace

QString OstrelFamily::name() const
{
    return QStringLiteral("OSTREL");
}

QStringList OstrelFamily::deviceKinds() const
{
    return {QStringLiteral("OSTREL")};
}

QList<quint16> OstrelFamily::udpPorts() const
{
    return {kProbePort};
}

bool OstrelFamily::prepareDevice(Device &device, QString *error) const
{
    device.setDefault(QStringLiteral("model"), QStringLiteral("OST-8200"));
    device.setDefault(QStringLiteral("firmware"), QStringLiteral("3.2.1.5"));
    device.setDefault(QStringLiteral("addressMode"), 1);
    device.setDefault(QStringLiteral("webPort"), SiteKeys::defaultWebPort(device));
    device.setDefault(QStringLiteral("portHigh"), 0);
    device.setDefault(QStringLiteral("netmask"), QStringLiteral("255.255.0.0"));
    device.setDefault(QStringLiteral("gateway"), QString());
    QByteArray version;
    if (!SiteKeys::text(device, QStringLiteral("model"), kModelRoom - 1, error)
        || !SiteKeys::text(device, QStringLiteral("firmware"), 15, error)
        || !SiteKeys::wholeNumber(device, QStringLiteral("addressMode"), 0, 0xffffffffLL, error)
        || !SiteKeys::port(device, QStringLiteral("webPort"), error)
        || !SiteKeys::wholeNumber(device, QStringLiteral("portHigh"), 0, 65535, error)
        || !SiteKeys::netmask(device, QStringLiteral("netmask"), error)
        || !SiteKeys::ipv4(device, QStringLiteral("gateway"), true, error))
        return false;
    // The parsed bytes are dropped here. reply() parses the text again without looking at the
    // result, so it depends on this check having passed.
    if (!ByteFields::parseVersionBytes(device.text(QStringLiteral("firmware")), 4, &version)) {
        *error = QStringLiteral("\"firmware\" must be four dot-separated numbers from 0 to 255");
        return false;
    }
    return true;
}

// Odd ordinals get the VELTRUNE model and every third one address mode 5, so ordinal 3 has both.
// The random parts stay below 100 and so pass the firmware check.
QJsonObject OstrelFamily::generateDevice(const QString &, int ordinal, QRandomGenerator &random) const
{
    return {{QStringLiteral("model"), ordinal % 2 ? QStringLiteral("VELTRUNE-NVR16") : QStringLiteral("OST-8200")},
            {QStringLiteral("firmware"), QStringLiteral("3.%1.%2.%3").arg(random.bounded(5)).arg(random.bounded(10))
                                             .arg(random.bounded(100))},
            {QStringLiteral("addressMode"), ordinal % 3 == 0 ? 5 : 1}};
}

// Eight fixed bytes followed by zeros up to kProbeSize.
QByteArray OstrelFamily::expectedProbe()
{
    return QByteArray::fromHex("5a3f000040000000") + QByteArray(kProbeSize - 8, '\0');
}

QByteArray OstrelFamily::reply(const Device &d)
{
    using namespace ByteFields;
    // Starting from zeros supplies the end of each text and the bytes between fields that nothing
    // writes.
    QByteArray out(kReplySize, '\0');
    putText(out, Offset::model, kModelRoom, d.text(QStringLiteral("model")).toLatin1());
    QByteArray version;
    parseVersionBytes(d.text(QStringLiteral("firmware")), 4, &version);
    // replace() keeps the buffer's length only if the new bytes are as many as the old: a version
    // of other than 4 bytes, or a MAC of other than 6, would shift every later field.
    out.replace(Offset::version, 4, version);
    out.replace(Offset::mac, 6, d.mac);
    putBe32(out, Offset::addressMode, quint32(d.number(QStringLiteral("addressMode"))));
    putText(out, Offset::ip, kAddressRoom, d.ip.toString().toLatin1());
    putText(out, Offset::netmask, kAddressRoom, d.text(QStringLiteral("netmask")).toLatin1());
    putText(out, Offset::gateway, kAddressRoom, d.text(QStringLiteral("gateway")).toLatin1());
    // One 32-bit number holds both parts: portHigh 1 and webPort 80 give 65536 + 80 = 65616. With
    // the default portHigh of 0 it is just the web port.
    putBe32(out, Offset::port, (quint32(d.number(QStringLiteral("portHigh"))) << 16)
                                   | quint32(d.number(QStringLiteral("webPort"))));
    return out;
}

void OstrelFamily::handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context)
{
    const QByteArray data = datagram.data();
    QJsonObject rx = context.rxEvent(name(), localPort, datagram);
    // Length and content must both agree, so a probe with one extra byte is already unknown.
    const bool matches = data == expectedProbe();
    rx.insert(QStringLiteral("command"), matches ? QStringLiteral("search") : QStringLiteral("unknown"));
    rx.insert(QStringLiteral("probeMatches"), matches);
    SimContext::addBytes(rx, data);
    context.log.write(rx);
    if (!matches) {
        context.logMalformed(name(), datagram, QStringLiteral("not the 112-byte probe"));
        return;
    }
    // The datagram is captured by value, so the callback does not depend on this call's argument.
    // The reply is built inside it, from the device's fields at that moment.
    context.answerReached(context.site.devicesPlayedBy(this), datagram, [&context, datagram](Device &device) {
        context.send(device, kProbePort, context.replyRouteTo(device, datagram, kReplyPort), reply(device),
                     {{QStringLiteral("command"), QStringLiteral("search")}});
    });
}
