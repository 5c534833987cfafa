/*
 * Turns a Packet into its 96 wire bytes and back, field by field at the places named in Offset.
 * encode and decode share those offsets, so a field that is added or moved has to change in both.
 */
#include "TruenPacket.h"

#include "ByteFields.h"

using namespace ByteFields;

namespace TruenPacket {

QByteArray encode(const Packet &p)
{
    QByteArray out(kSize, '\0');
    putLe32(out, Offset::magic, p.magic);
    putLe32(out, Offset::command, p.command);
    putLe32(out, Offset::payloadLength, p.payloadLength);
    out.replace(Offset::mac, 6, fitted(p.mac, 6));
    putLe32(out, Offset::dhcp, p.dhcp);
    putLe32(out, Offset::ip, p.ip);
    putLe32(out, Offset::gateway, p.gateway);
    putLe32(out, Offset::netmask, p.netmask);
    putLe32(out, Offset::dataPort, p.dataPort);
    putLe32(out, Offset::httpPort, p.httpPort);
    putText(out, Offset::userName, kTextWidth, p.userName);
    putText(out, Offset::password, kTextWidth, p.password);
    return out;
}

Packet decode(const QByteArray &datagram)
{
    // Brought to kSize first, so the fixed offsets below stay in range. The Packet does not keep
    // the datagram's own length.
    const QByteArray in = fitted(datagram, kSize);
    Packet p;
    p.magic = getLe32(in, Offset::magic);
    p.command = getLe32(in, Offset::command);
    p.payloadLength = getLe32(in, Offset::payloadLength);
    p.mac = in.mid(Offset::mac, 6);
    p.dhcp = getLe32(in, Offset::dhcp);
    p.ip = getLe32(in, Offset::ip);
    p.gateway = getLe32(in, Offset::gateway);
    p.netmask = getLe32(in, Offset::netmask);
    p.dataPort = getLe32(in, Offset::dataPort);
    p.httpPort = getLe32(in, Offset::httpPort);
    p.userName = getText(in, Offset::userName, kTextWidth);
    p.password = getText(in, Offset::password, kTextWidth);
    // The end positions are exclusive: 8, 20 covers bytes 8..19. encode leaves these gaps at zero.
    p.reservedZero = allZero(in, 8, 20) && allZero(in, 30, 32) && allZero(in, 56, 64);
    return p;
}

} // namespace TruenPacket
