#pragma once

#include <QByteArray>
#include <QString>

// The HITRON cameras' 740-byte packet: requests on UDP 20000, answers on
// 20001. The command is a u32 little-endian; every other field is a Latin-1
// text that starts at its offset and may use the room up to the next field,
// its terminating zero inside that room.
namespace HitronPacket {

constexpr int kSize = 740;
constexpr quint16 kRequestPort = 20000;
constexpr quint16 kReplyPort = 20001;

enum Command : quint32 { Search = 1000, SetIp = 1004, Reboot = 1006, Default = 1012 };

namespace Offset {
constexpr int command = 0, macText = 132, ipAddress = 152, httpPort = 184, firmware = 240, newIpAddress = 368,
              httpsEnabled = 400, httpsPort = 408, model = 448, dhcp = 660, netmask = 676, gateway = 708;
}
namespace Room {
constexpr int macText = 20, ipAddress = 32, httpPort = 56, firmware = 128, newIpAddress = 32, httpsEnabled = 8,
              httpsPort = 40, model = 212, dhcp = 16, netmask = 32, gateway = 32;
}

struct Packet
{
    quint32 command = 0;
    QString macText;
    QString ipAddress;
    QString httpPort;
    QString firmware;
    QString newIpAddress;
    QString httpsEnabled;
    QString httpsPort;
    QString model;
    QString dhcp;
    QString netmask;
    QString gateway;
};

// Texts are cut so that their terminating zero stays inside their room.
QByteArray encode(const Packet &packet);
Packet decode(const QByteArray &datagram);
QString commandName(quint32 command);

} // namespace HitronPacket
