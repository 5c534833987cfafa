#pragma once

#include <QByteArray>
#include <QString>

// The maker's 1024-byte packet on UDP 1000 (QZ cameras and GLINT recorders),
// seen from the device's side: decode the requests a PC sends, encode the
// device's answer. Pure functions over byte arrays; nothing here touches a
// socket, so the layout can be checked on its own.
namespace MakerPacket {

constexpr int kPacketSize = 1024;
constexpr int kHeaderSize = 48;
constexpr int kPayloadSize = kPacketSize - kHeaderSize;
constexpr quint32 kSetNetworkPayloadLength = 410; // payload bytes 0x000..0x199
constexpr quint16 kPort = 1000;

enum Command : quint32 { Search = 0x42, SetNetwork = 0x43, Reboot = 0x52 };
constexpr quint8 kSearchRequestClass = 0x51;
constexpr quint8 kCommandRequestClass = 0x46;

QByteArray magic(); // b6 af 4e 46

struct Header
{
    bool magicOk = false;
    quint32 payloadLength = 0;
    QByteArray sequence = QByteArray(4, '\0'); // as sent; echoed in answers
    quint16 headerWord1 = 0;
    quint16 headerWord2 = 0;
    QByteArray sourceMac = QByteArray(6, '\0');
    QByteArray targetMac = QByteArray(6, '\0');
    quint32 command = 0;
    quint8 requestClass = 0;
    bool reservedZero = true; // bytes 33..45
    quint8 checksum = 0;      // byte 46
    quint8 checksumCopy = 0;  // byte 47
};

// Reads the header; bytes past the end of a short datagram read as zero.
Header readHeader(const QByteArray &packet);

// 8-bit sum of every byte except the two checksum places (46 and 47).
quint8 computeChecksum(const QByteArray &packet);
void writeChecksum(QByteArray &packet);

QString commandName(quint32 command); // "search", "set-network", "reboot", "unknown"

// The PC's counter as it travels in `sequence`: lower-case hex digits without
// leading zeros, a "0" in front when their count is odd, "0" digits appended
// up to 8, then read as 4 bytes. 0..255 equals u32 little-endian; 0x1ab gives
// 01 ab 00 00.
QByteArray encodeSequence(quint32 counter);

// The network payload, the same layout in set-network requests and answers.
// Texts are UTF-8 in fixed zero-filled fields; the two DDNS words and the
// versions are kept as their raw bytes because requests and answers write
// them differently.
struct NetworkPayload
{
    QString currentIp;
    QString model;
    QString addressMode;
    QString pppoeUser;
    QString pppoePassword;
    QString ipAddress;
    QString netmask;
    QString macText;
    QString gateway;
    QString dns1;
    QString dns2;
    QByteArray ddnsEnabled = QByteArray(4, '\0');
    QByteArray ddnsProvider = QByteArray(4, '\0');
    QString ddnsUser;
    QString ddnsPassword;
    QString ddnsServerName;
    quint16 commandPort = 0;
    quint16 livePort = 0;
    quint16 audioPort = 0;
    quint16 downloadPort = 0;
    quint16 httpPort = 0;
    quint16 recordingPort = 0;
    QByteArray kernelVersion = QByteArray(4, '\0');
    QByteArray serverVersion = QByteArray(4, '\0');
    QString modelName;
};

// Field widths, for checking texts before they are written.
namespace Width {
constexpr int currentIp = 16, model = 64, addressMode = 2, pppoeUser = 32, pppoePassword = 32,
              ipAddress = 16, netmask = 16, macText = 20, gateway = 16, dns = 16, ddnsProvider = 4,
              ddnsUser = 32, ddnsPassword = 32, ddnsServerName = 64, modelName = 32;
}

NetworkPayload readPayload(const QByteArray &packet);
// Whether every payload byte outside the set-network fields (0x19a on) is zero.
bool setNetworkTailIsZero(const QByteArray &packet);

// A whole packet: header fields as given, sequence bytes as given, the
// payload (if any) written into its fields, checksum sealed.
QByteArray buildPacket(quint32 command, quint8 requestClass, quint32 payloadLength, const QByteArray &sequence,
                       const QByteArray &sourceMac, const QByteArray &targetMac,
                       const NetworkPayload *payload = nullptr);

// The device's answer to a request: sequence and command echoed, the
// request's source MAC as target, the device's MAC as source.
QByteArray buildAnswer(const Header &request, const QByteArray &deviceMac, const NetworkPayload &payload);

// "4.1.2.200" <-> c8 02 01 04: one byte per component, last component first.
bool versionToBytes(const QString &text, QByteArray *bytes);
QString versionFromBytes(const QByteArray &bytes);

// The DDNS on/off word: a u32 in requests; devices answer either the same
// u32 ("binary") or an ASCII digit ("text").
QByteArray ddnsEnabledBinary(bool on);
QByteArray ddnsEnabledText(bool on);
// Reads either form back: ASCII digits as a number, otherwise a u32.
bool ddnsEnabledValue(const QByteArray &raw);
// The provider word: ASCII text in answers; requests encode the index like
// `sequence`. Reads either form back as decimal text.
QByteArray ddnsProviderText(const QString &provider);
QString ddnsProviderValue(const QByteArray &raw);

QString macText(const QByteArray &bytes);     // "00:11:22:AA:BB:CC"
QString hexText(const QByteArray &bytes);     // "01ab0000"

} // namespace MakerPacket
