#pragma once

#include "base/ReplyParserSettings.h"
#include "base/camInfo.h"
#include "protocol/QzSequence.h"

#include <QByteArray>
#include <QString>

// The maker's 1024-byte broadcast packet (UDP port 1000): a 48-byte header
// and a 976-byte network payload. Used to find, configure and reboot the
// maker's cameras ("QZ") and network recorders ("GLINT").
namespace QzPacket {

constexpr int PacketSize = 1024;
constexpr int HeaderSize = 48;
constexpr int PayloadSize = PacketSize - HeaderSize;
constexpr quint16 Port = 1000;
constexpr int SetNetworkPayloadLength = 410;

enum Command : quint32 {
    QZ_SEARCH = 0x42,
    QZ_SET_NETWORK = 0x43,
    QZ_REBOOT = 0x52,
};

// Header offsets.
namespace Header {
constexpr int Magic = 0;
constexpr int PayloadLength = 4;
constexpr int Sequence = 8;
constexpr int Word1 = 12;
constexpr int Word2 = 14;
constexpr int SourceMac = 16;
constexpr int TargetMac = 22;
constexpr int Command = 28;
constexpr int RequestClass = 32;
constexpr int Checksum = 46;
} // namespace Header

// Payload offsets (from the start of the payload, packet offset 48) and widths.
namespace Payload {
constexpr int CurrentIp = 0x000, CurrentIpSize = 16;
constexpr int Model = 0x010, ModelSize = 64;
constexpr int AddressMode = 0x050, AddressModeSize = 2;
constexpr int PppoeUser = 0x052, PppoeUserSize = 32;
constexpr int PppoePassword = 0x072, PppoePasswordSize = 32;
constexpr int IpAddress = 0x092, IpAddressSize = 16;
constexpr int Netmask = 0x0a2, NetmaskSize = 16;
constexpr int MacText = 0x0b2, MacTextSize = 20;
constexpr int Gateway = 0x0c6, GatewaySize = 16;
constexpr int Dns1 = 0x0d6, Dns1Size = 16;
constexpr int Dns2 = 0x0e6, Dns2Size = 16;
constexpr int DdnsEnabled = 0x0f6, DdnsEnabledSize = 4;
constexpr int DdnsProvider = 0x0fa, DdnsProviderSize = 4;
constexpr int DdnsUser = 0x0fe, DdnsUserSize = 32;
constexpr int DdnsPassword = 0x11e, DdnsPasswordSize = 32;
constexpr int DdnsServerName = 0x13e, DdnsServerNameSize = 64;
constexpr int CommandPort = 0x17e;
constexpr int LivePort = 0x180;
constexpr int AudioPort = 0x182;
constexpr int DownloadPort = 0x184;
constexpr int HttpPort = 0x186;
constexpr int RecordingPort = 0x188;
constexpr int KernelVersion = 0x18a;
constexpr int ServerVersion = 0x18e;
constexpr int ModelName = 0x19b, ModelNameSize = 32;
} // namespace Payload

// The search probe's header template, kept as hexadecimal texts so the probe
// can be assembled per send with only the sequence and checksum changing.
struct QzPacketHeader
{
    QString magic = QStringLiteral("b6af4e46");
    QString payloadLength = QStringLiteral("00000000");
    QString sequence;                                   // filled per send
    QString headerWord1 = QStringLiteral("0100");
    QString headerWord2 = QStringLiteral("0100");
    QString sourceMac = QStringLiteral("000000000000");
    QString targetMac = QStringLiteral("000000000000");
    QString command = QStringLiteral("42000000");
    QString requestClass = QStringLiteral("51");
    QString reserved = QString(26, QLatin1Char('0'));
    QString checksum;                                   // filled per send
    QString checksumCopy;                               // filled per send
    QString payload = QString(PayloadSize * 2, QLatin1Char('0'));
};

// A header template carrying the given interface hardware address
// ("00:11:22:33:44:55"; an empty or malformed text leaves zeros).
QzPacketHeader makeSearchHeader(const QString &sourceMacText);

// The counter as the device expects it in the sequence field: lower-case hex
// digits, a leading "0" when their count is odd, right-padded with "0" to 8
// digits; the digit pairs are the four bytes in order.
QByteArray encodeSequence(quint32 counter);

// 8-bit sum of every byte of the packet except the two checksum bytes.
quint8 checksum(const QByteArray &packet);

// Writes the checksum into both checksum bytes of a full-size packet.
void stampChecksum(QByteArray &packet);

// The search probe for one send, as 2048 hexadecimal digits; the sequence
// is not advanced here (the engine does it once the probe is built).
QString searchProbeHex(QzPacketHeader header, quint32 counter);
QString searchProbeHex(const QzPacketHeader &header, const QzSequence &sequence);

// Two bytes as an unsigned little-endian number in decimal text.
QString le16ToDecimal(const char bytes[2]);

// Everything the set-network command carries besides the header.
struct QzNetworkSettings
{
    QString model;
    QString addressMode;        // "D", "S" or "P"
    QString pppoeUser;
    QString pppoePassword;
    QString ipAddress;
    QString netmask;
    QString macText;
    QString gateway;
    QString dns1;
    QString dns2;
    bool ddnsEnabled = false;
    quint32 ddnsProvider = 0;
    // The provider field is written in the sequence field's digit-pair form
    // by default; the bulk dialog writes it as a plain little-endian number.
    // The two agree for every provider index below 256.
    bool ddnsProviderAsNumber = false;
    QString ddnsUser;
    QString ddnsPassword;
    QString ddnsServerName;
    QString commandPort;
    QString livePort;
    QString audioPort;
    QString downloadPort;
    QString httpPort;
    QString recordingPort;
    QString kernelVersion;      // dotted, as the device reported it
    QString serverVersion;
};

// A text as the set-network command carries it: trimmed, as UTF-8. Its size
// is what must fit into the field.
QByteArray requestText(const QString &text);

// The commands carry the sequence's current value; the sender advances it
// once the round that sent them is over, so the packets of one round share
// a value. The counter forms are for senders that count no packets.
QByteArray buildSetNetworkPacket(const QString &sourceMacText, const QString &targetMacText,
                                 quint32 counter, const QzNetworkSettings &settings);
QByteArray buildSetNetworkPacket(const QString &sourceMacText, const QString &targetMacText,
                                 const QzSequence &sequence, const QzNetworkSettings &settings);
QByteArray buildRebootPacket(const QString &sourceMacText, const QString &targetMacText, quint32 counter);
QByteArray buildRebootPacket(const QString &sourceMacText, const QString &targetMacText,
                             const QzSequence &sequence);

// Turns a reply on port 1000 into a record. Returns true when the record is
// to be listed: its MAC text is a MAC address and the device class keeps its
// family. The recorder model table comes from settings (the built-in table
// when none are given).
bool parseQzReply(const QByteArray &datagram, int deviceClass, camInfo &out,
                  const ReplyParserSettings &settings = ReplyParserSettings());

} // namespace QzPacket
