#pragma once

#include "protocol/FieldCodec.h"
#include "base/camInfo.h"

#include <QByteArray>
#include <QString>

// HITRON cameras' 740-byte UDP packet. The command word is a little-endian
// u32; every other field is a zero-terminated 8-bit text that owns the room
// up to the next field (its terminating zero included). A device answers a
// request with the request's command + 1.
namespace Hitron {

using FieldCodec::Field;

constexpr quint16 RequestPort = 20000;
constexpr quint16 ReplyPort = 20001;

constexpr int PacketSize = 740;

constexpr Field Command{ 0, 4 };
constexpr Field MacText{ 132, 20 };
constexpr Field IpAddress{ 152, 32 };
constexpr Field HttpPort{ 184, 56 };
constexpr Field FirmwareVersion{ 240, 128 };
constexpr Field NewIpAddress{ 368, 32 };
constexpr Field HttpsEnabled{ 400, 8 };
constexpr Field HttpsPort{ 408, 40 };
constexpr Field Model{ 448, 212 };
constexpr Field Dhcp{ 660, 16 };
constexpr Field Netmask{ 676, 32 };
constexpr Field Gateway{ 708, 32 };

enum CommandCode : quint32 {
    HITRON_SEARCH = 1000,
    HITRON_SET_IP = 1004,
    HITRON_REBOOT = 1006,
    HITRON_DEFAULT = 1012,
};

// The command word a device puts into its answer to a request.
constexpr quint32 answerTo(quint32 requestCommand) { return requestCommand + 1; }

// Static address for a camera; the current MAC and address select it.
QByteArray buildSetIp(const QString &macText, const QString &currentIp, const QString &newIp,
                      const QString &netmask, const QString &gateway);
QByteArray buildReboot(const QString &macText, const QString &currentIp);
QByteArray buildDefault(const QString &macText, const QString &currentIp);

// What a requester judges an answer by (the datagram read into 740 bytes).
struct Answer
{
    quint32 command = 0;
    QString macText;     // as sent
    QString ipAddress;
};
Answer readAnswer(const QByteArray &datagram);


} // namespace Hitron

// The search probe: a zero packet with command HITRON_SEARCH, broadcast to
// Hitron::RequestPort.
QByteArray buildHitronSearch();

// Reads a datagram from Hitron::ReplyPort into out. True when the record
// belongs in the device table for this scan class: its MAC text is a MAC
// address and the class keeps the device's name.
bool parseHitronReply(const QByteArray &datagram, int deviceClass, camInfo &out);
