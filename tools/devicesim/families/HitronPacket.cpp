#include "HitronPacket.h"

#include "ByteFields.h"

using namespace ByteFields;

namespace HitronPacket {

namespace {

void put(QByteArray &out, int offset, int room, const QString &text)
{
    putText(out, offset, room, text.toLatin1().left(room - 1));
}

QString get(const QByteArray &in, int offset, int room)
{
    return QString::fromLatin1(getText(in, offset, room));
}

} // namespace

QByteArray encode(const Packet &p)
{
    QByteArray out(kSize, '\0');
    putLe32(out, Offset::command, p.command);
    put(out, Offset::macText, Room::macText, p.macText);
    put(out, Offset::ipAddress, Room::ipAddress, p.ipAddress);
    put(out, Offset::httpPort, Room::httpPort, p.httpPort);
    put(out, Offset::firmware, Room::firmware, p.firmware);
    put(out, Offset::newIpAddress, Room::newIpAddress, p.newIpAddress);
    put(out, Offset::httpsEnabled, Room::httpsEnabled, p.httpsEnabled);
    put(out, Offset::httpsPort, Room::httpsPort, p.httpsPort);
    put(out, Offset::model, Room::model, p.model);
    put(out, Offset::dhcp, Room::dhcp, p.dhcp);
    put(out, Offset::netmask, Room::netmask, p.netmask);
    put(out, Offset::gateway, Room::gateway, p.gateway);
    return out;
}

Packet decode(const QByteArray &datagram)
{
    const QByteArray in = fitted(datagram, kSize);
    Packet p;
    p.command = getLe32(in, Offset::command);
    p.macText = get(in, Offset::macText, Room::macText);
    p.ipAddress = get(in, Offset::ipAddress, Room::ipAddress);
    p.httpPort = get(in, Offset::httpPort, Room::httpPort);
    p.firmware = get(in, Offset::firmware, Room::firmware);
    p.newIpAddress = get(in, Offset::newIpAddress, Room::newIpAddress);
    p.httpsEnabled = get(in, Offset::httpsEnabled, Room::httpsEnabled);
    p.httpsPort = get(in, Offset::httpsPort, Room::httpsPort);
    p.model = get(in, Offset::model, Room::model);
    p.dhcp = get(in, Offset::dhcp, Room::dhcp);
    p.netmask = get(in, Offset::netmask, Room::netmask);
    p.gateway = get(in, Offset::gateway, Room::gateway);
    return p;
}

QString commandName(quint32 command)
{
    switch (command) {
    case Search: return QStringLiteral("search");
    case SetIp: return QStringLiteral("set-ip");
    case Reboot: return QStringLiteral("reboot");
    case Default: return QStringLiteral("factory-default");
    default: return QStringLiteral("unknown");
    }
}

} // namespace HitronPacket
