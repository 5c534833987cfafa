/*
 * Builds the fixed-size packet that gives a recorder its network settings and broadcasts it from a
 * list of local addresses. The builder starts from zeros and writes at fixed offsets, so a field
 * it skips goes out as zero. Both broadcast overloads run the same send loop and differ in the
 * sender and pause they hand it: one makes a socket of its own per send, the other uses the
 * CommandWire's shared sender. The returned count tells what the system accepted, not what a
 * recorder applied.
 */
#include "protocol/GlintSetIpPacket.h"

#include "protocol/FieldCodec.h"
#include "net/CommandWire.h"
#include "net/Pacer.h"

#include <QUdpSocket>

using namespace FieldCodec;
using namespace GlintSetIp;

namespace {

// Writes one byte per part in text order: 10.0.300.x gives 10, 0, 44, 0. With a wrong number of
// parts it returns before the first write, so the field keeps its zeros.
void writeOctets(QByteArray &packet, int offset, const QString &dotted)
{
    const QStringList parts = dotted.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint value = parts.at(i).toUInt(&ok);
        writeU8(packet, offset + i, ok ? static_cast<quint8>(value & 0xFFu) : 0);
    }
}

quint32 decimal(const QString &text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    return ok ? value : 0;
}

} // namespace

QByteArray buildGlintSetIpPacket(const QString &userName, const QString &password, bool dhcp, const QString &macText,
                                 const QString &ipAddress, const QString &netmask, const QString &gateway,
                                 const QString &webPort, const QString &commandPort)
{
    QByteArray packet(PacketSize, '\0');
    writeBe32(packet, CommandOffset, GLINT_SET_IP);
    writeText(packet, UserNameOffset, UserNameSize, userName.toLocal8Bit());
    writeText(packet, PasswordOffset, PasswordSize, password.toLocal8Bit());
    writeU8(packet, ModeOffset, dhcp ? ModeDhcp : ModeStatic);

    // The cut keeps a long text out of the bytes behind the field; a shorter text leaves the rest
    // zero.
    const QString mac = macText.left(MacTextSize);
    for (int i = 0; i < mac.size(); ++i) {
        // Upper-casing can leave Latin-1: U+00FF becomes U+0178, which is written as 0 rather than
        // as its low byte.
        const ushort code = mac.at(i).toUpper().unicode();
        writeU8(packet, MacTextOffset + i, code <= 0xFF ? static_cast<quint8>(code) : 0);
    }

    if (!dhcp) {
        writeOctets(packet, IpAddressOffset, ipAddress);
        writeOctets(packet, NetmaskOffset, netmask);
        writeOctets(packet, GatewayOffset, gateway);
    }
    // Ports take four bytes each, so 80 goes out as 00 00 00 50, and 70000 is not cut to 16 bits.
    writeBe32(packet, HttpPortOffset, decimal(webPort));
    writeBe32(packet, CommandPortOffset, decimal(commandPort));
    return packet;
}

namespace {

// Two sends per local address, in list order, each from a fresh sender and
// followed by the pause; send returns whether the system took the datagram,
// pause false when the run is to stop.
template<typename Send, typename Pause>
int sendTwicePerAddress(const QList<QHostAddress> &localAddresses, Send send, Pause pause)
{
    int sent = 0;
    for (const QHostAddress &local : localAddresses) {
        for (int repeat = 0; repeat < 2; ++repeat) {
            if (send(local))
                ++sent;
            if (!pause())
                return sent;
        }
    }
    return sent;
}

} // namespace

int broadcastGlintSetIpPacket(const QByteArray &packet, const QList<QHostAddress> &localAddresses, Pacer &pacer)
{
    return sendTwicePerAddress(
        localAddresses,
        [&packet](const QHostAddress &local) {
            QUdpSocket socket;
            if (!socket.bind(local, Port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
                return false;
            // writeDatagram returns -1 on failure, which cannot equal the packet size, so a failed
            // send is not counted.
            return socket.writeDatagram(packet, QHostAddress::Broadcast, Port) == packet.size();
        },
        [&pacer] { return pacer.pause(SendGapMs); });
}

int broadcastGlintSetIpPacket(const QByteArray &packet, const QList<QHostAddress> &localAddresses,
                              CommandWire &wire)
{
    return sendTwicePerAddress(
        localAddresses,
        [&packet, &wire](const QHostAddress &local) {
            // Returning false only skips this send; the loop ends through the result of the pause
            // that follows.
            if (wire.interrupted() || !wire.openSharedSender(local, Port))
                return false;
            return wire.broadcast(packet, Port);
        },
        [&wire] {
            // The result is held so that the sender is closed whether or not the run goes on.
            const bool goOn = wire.pause(SendGapMs);
            wire.closeSender();
            return goOn;
        });
}
