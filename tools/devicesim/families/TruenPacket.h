#pragma once

#include <QByteArray>
#include <QString>

// The TRUEN cameras' packet on UDP 64988 (both directions): a 24-byte header
// (magic, command, payload length), then 72 bytes of payload. Numbers are
// u32 little-endian; an address a.b.c.d is the u32 a * 2^24 + b * 2^16 +
// c * 2^8 + d, so the wire carries d, c, b, a.
namespace TruenPacket {

constexpr quint16 kPort = 64988;
constexpr quint32 kMagic = 0x87345234u;
constexpr int kHeaderSize = 24;
constexpr int kPayloadSize = 72;
constexpr int kSize = kHeaderSize + kPayloadSize;

enum Command : quint32 { Search = 0x501, IpSet = 0x502 };

namespace Offset {
constexpr int magic = 0, command = 4, payloadLength = 20, mac = 24, dhcp = 32, ip = 36, gateway = 40, netmask = 44,
              dataPort = 48, httpPort = 52, userName = 64, password = 80;
}
constexpr int kTextWidth = 16;

struct Packet
{
    quint32 magic = kMagic;
    quint32 command = 0;
    quint32 payloadLength = 0;
    QByteArray mac = QByteArray(6, '\0');
    quint32 dhcp = 0;
    quint32 ip = 0;
    quint32 gateway = 0;
    quint32 netmask = 0;
    quint32 dataPort = 0;
    quint32 httpPort = 0;
    QByteArray userName; // replies: the device name
    QByteArray password; // replies: the firmware version
    bool reservedZero = true; // bytes 8..19, 30..31 and 56..63
};

// Always the full 96 bytes.
QByteArray encode(const Packet &packet);
Packet decode(const QByteArray &datagram);

} // namespace TruenPacket
