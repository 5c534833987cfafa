#pragma once

#include "protocol/FieldCodec.h"
#include "base/camInfo.h"

#include <QByteArray>
#include <QString>

// TRUEN cameras' UDP packet on port 64988 (both directions): a 24-byte
// header, then a 72-byte payload. Numbers are little-endian u32; an IPv4
// address is the u32 whose value is a.b.c.d in host order, so the wire
// carries d, c, b, a.
namespace Truen {

using FieldCodec::Field;

constexpr quint16 Port = 64988;

constexpr quint32 Magic = 0x87345234u;
constexpr int HeaderSize = 24;
constexpr int PayloadSize = 72;
constexpr int IpSetSize = HeaderSize + PayloadSize;   // 96

constexpr Field MagicField{ 0, 4 };
constexpr Field Command{ 4, 4 };
constexpr Field PayloadLength{ 20, 4 };
constexpr Field Mac{ 24, 6 };
constexpr Field Dhcp{ 32, 4 };
constexpr Field IpAddress{ 36, 4 };
constexpr Field Gateway{ 40, 4 };
constexpr Field Netmask{ 44, 4 };
constexpr Field DataPort{ 48, 4 };
constexpr Field HttpPort{ 52, 4 };
constexpr Field UserName{ 64, 16 };   // replies: the device name
constexpr Field Password{ 80, 16 };   // replies: the firmware version

enum CommandCode : quint32 {
    TRUEN_SEARCH = 0x501,
    TRUEN_IP_SET = 0x502,
};

// The values of a TRUEN_IP_SET packet.
struct IpSettings
{
    QString mac;          // "xx:xx:xx:xx:xx:xx"; fewer than six parts leaves the field zero
    bool dhcp = false;
    QString ipAddress;
    QString gateway;
    QString netmask;
    quint32 dataPort = 0;
    quint32 httpPort = 0;
    QString userName;
    QString password;
};

// Address field value of a dotted text (a.b.c.d -> a * 2^24 + ... + d); a
// text that is not a dotted address gives all ones, as the cameras' own
// tools have always sent for it.
quint32 addressValue(const QString &text);

// The 96-byte settings packet.
QByteArray buildIpSet(const IpSettings &settings);

// True for a search reply: the magic, the search command and a payload.
bool isSearchReply(const QByteArray &datagram);

} // namespace Truen

// The 24-byte search probe (header only), broadcast to Truen::Port.
QByteArray buildTruenSearch();

// Reads a datagram from Truen::Port into out. True when it is a camera's
// search reply.
bool parseTruenReply(const QByteArray &datagram, int deviceClass, camInfo &out);
