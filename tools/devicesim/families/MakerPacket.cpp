/*
 * Translates between the fixed-size datagram and plain structs, in both directions. Reading goes
 * through bytesAt, which fills up short input with zeros, so readHeader and readPayload take a
 * datagram of any length and leave it to the caller to judge magic, checksum and command. Writing
 * starts in buildPacket from a zeroed full-size packet, fills header and payload in place and
 * writes the checksum last. Both directions use the same offsets and widths, so a field moved
 * there moves for reading and writing alike. The functions share no changing state.
 */
#include "MakerPacket.h"

#include <QStringList>
#include <QtEndian>

namespace MakerPacket {

namespace {

// Payload field offsets, counted from the start of the payload (byte 48).
namespace Offset {
// The fields follow one another without gaps up to serverVersion, which ends at 0x192: model, for
// example, starts at 0x010 and is 64 bytes wide, so addressMode starts at 0x050. Widening a field
// therefore means moving those behind it. modelName stands apart at 0x19b, beyond the 410 bytes
// that a set-network request covers.
constexpr int currentIp = 0x000, model = 0x010, addressMode = 0x050, pppoeUser = 0x052,
              pppoePassword = 0x072, ipAddress = 0x092, netmask = 0x0a2, macText = 0x0b2,
              gateway = 0x0c6, dns1 = 0x0d6, dns2 = 0x0e6, ddnsEnabled = 0x0f6, ddnsProvider = 0x0fa,
              ddnsUser = 0x0fe, ddnsPassword = 0x11e, ddnsServerName = 0x13e, commandPort = 0x17e,
              livePort = 0x180, audioPort = 0x182, downloadPort = 0x184, httpPort = 0x186,
              recordingPort = 0x188, kernelVersion = 0x18a, serverVersion = 0x18e, modelName = 0x19b;
}

// Reads `size` bytes at `offset`; whatever lies past the datagram reads as zero.
QByteArray bytesAt(const QByteArray &packet, int offset, int size)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size && offset + i < packet.size(); ++i)
        out[i] = packet.at(offset + i);
    return out;
}

quint32 u32At(const QByteArray &packet, int offset)
{
    // Converts from a padded copy instead of the packet's own data, so a word cut off by the end
    // of the datagram still has four bytes to read: a lone last byte 05 gives 5.
    return qFromLittleEndian<quint32>(bytesAt(packet, offset, 4).constData());
}

quint16 u16At(const QByteArray &packet, int offset)
{
    return qFromLittleEndian<quint16>(bytesAt(packet, offset, 2).constData());
}

QString textAt(const QByteArray &packet, int payloadOffset, int width)
{
    QByteArray field = bytesAt(packet, kHeaderSize + payloadOffset, width);
    // The zero is searched for only inside the copied field, so a text that fills its whole width
    // ends there instead of running on into the next field.
    const int end = field.indexOf('\0');
    if (end >= 0)
        field.truncate(end);
    return QString::fromUtf8(field);
}

// Always writes exactly `width` bytes: a shorter value is followed by zeros, which also clears
// older content, and a longer one is cut. The packet must already reach to offset + width.
void putBytes(QByteArray &packet, int offset, const QByteArray &bytes, int width)
{
    for (int i = 0; i < width; ++i)
        packet[offset + i] = i < bytes.size() ? bytes.at(i) : '\0';
}

// A text that fills its field has no terminating zero; a longer one is cut
// at the field's end so it can never spill into the next field.
void putText(QByteArray &packet, int payloadOffset, const QString &text, int width)
{
    // The width counts UTF-8 bytes, not characters: a letter such as "ü" takes two of them.
    putBytes(packet, kHeaderSize + payloadOffset, text.toUtf8().left(width), width);
}

void putU16(QByteArray &packet, int payloadOffset, quint16 value)
{
    qToLittleEndian<quint16>(value, packet.data() + kHeaderSize + payloadOffset);
}

// Unlike putU16 and putText, this counts its offset from the start of the packet, because it
// writes header words. Neither number writer checks bounds, so the packet must already have its
// full size.
void putU32(QByteArray &packet, int offset, quint32 value)
{
    qToLittleEndian<quint32>(value, packet.data() + offset);
}

} // namespace

QByteArray magic()
{
    return QByteArray::fromHex("b6af4e46");
}

// Has no failure result: an empty datagram gives magicOk false, zeros in the numbers and
// reservedZero true. The two stored checksums are only copied out; a caller has to compare them
// with computeChecksum itself.
Header readHeader(const QByteArray &packet)
{
    Header h;
    h.magicOk = bytesAt(packet, 0, 4) == magic();
    h.payloadLength = u32At(packet, 4);
    h.sequence = bytesAt(packet, 8, 4);
    h.headerWord1 = u16At(packet, 12);
    h.headerWord2 = u16At(packet, 14);
    h.sourceMac = bytesAt(packet, 16, 6);
    h.targetMac = bytesAt(packet, 22, 6);
    h.command = u32At(packet, 28);
    h.requestClass = quint8(bytesAt(packet, 32, 1).at(0));
    h.reservedZero = bytesAt(packet, 33, 13) == QByteArray(13, '\0');
    h.checksum = quint8(bytesAt(packet, 46, 1).at(0));
    h.checksumCopy = quint8(bytesAt(packet, 47, 1).at(0));
    return h;
}

quint8 computeChecksum(const QByteArray &packet)
{
    quint32 sum = 0;
    for (int i = 0; i < packet.size(); ++i) {
        // Leaving out both checksum places makes the result the same before and after
        // writeChecksum, so one function serves for sealing and for checking.
        if (i != 46 && i != 47)
            sum += quint8(packet.at(i));
    }
    // Only the low eight bits count: a sum of 0x1a3 gives 0xa3.
    return quint8(sum & 0xff);
}

// Needs a packet of at least 48 bytes, and has to be called again after any later change to the
// other bytes.
void writeChecksum(QByteArray &packet)
{
    const quint8 sum = computeChecksum(packet);
    packet[46] = char(sum);
    packet[47] = char(sum);
}

QString commandName(quint32 command)
{
    switch (command) {
    case Search:
        return QStringLiteral("search");
    case SetNetwork:
        return QStringLiteral("set-network");
    case Reboot:
        return QStringLiteral("reboot");
    default:
        return QStringLiteral("unknown");
    }
}

QByteArray encodeSequence(quint32 counter)
{
    QString digits = QString::number(counter, 16);
    // The zero in front must come before the filling at the end, because it keeps the digits
    // paired as bytes. Counter 5 becomes "05", then "05000000", and is sent as 05 00 00 00; filled
    // only at the end it would be sent as 50 00 00 00.
    if (digits.size() % 2)
        digits.prepend(QLatin1Char('0'));
    while (digits.size() < 8)
        digits.append(QLatin1Char('0'));
    return QByteArray::fromHex(digits.toLatin1());
}

// The counterpart of writePayload: a field added to one has to be added to the other with the same
// offset and width.
NetworkPayload readPayload(const QByteArray &packet)
{
    NetworkPayload p;
    p.currentIp = textAt(packet, Offset::currentIp, Width::currentIp);
    p.model = textAt(packet, Offset::model, Width::model);
    p.addressMode = textAt(packet, Offset::addressMode, Width::addressMode);
    p.pppoeUser = textAt(packet, Offset::pppoeUser, Width::pppoeUser);
    p.pppoePassword = textAt(packet, Offset::pppoePassword, Width::pppoePassword);
    p.ipAddress = textAt(packet, Offset::ipAddress, Width::ipAddress);
    p.netmask = textAt(packet, Offset::netmask, Width::netmask);
    p.macText = textAt(packet, Offset::macText, Width::macText);
    p.gateway = textAt(packet, Offset::gateway, Width::gateway);
    p.dns1 = textAt(packet, Offset::dns1, Width::dns);
    p.dns2 = textAt(packet, Offset::dns2, Width::dns);
    // bytesAt and u16At count from the start of the packet, so the header size is added here;
    // textAt adds it by itself.
    p.ddnsEnabled = bytesAt(packet, kHeaderSize + Offset::ddnsEnabled, 4);
    p.ddnsProvider = bytesAt(packet, kHeaderSize + Offset::ddnsProvider, 4);
    p.ddnsUser = textAt(packet, Offset::ddnsUser, Width::ddnsUser);
    p.ddnsPassword = textAt(packet, Offset::ddnsPassword, Width::ddnsPassword);
    p.ddnsServerName = textAt(packet, Offset::ddnsServerName, Width::ddnsServerName);
    p.commandPort = u16At(packet, kHeaderSize + Offset::commandPort);
    p.livePort = u16At(packet, kHeaderSize + Offset::livePort);
    p.audioPort = u16At(packet, kHeaderSize + Offset::audioPort);
    p.downloadPort = u16At(packet, kHeaderSize + Offset::downloadPort);
    p.httpPort = u16At(packet, kHeaderSize + Offset::httpPort);
    p.recordingPort = u16At(packet, kHeaderSize + Offset::recordingPort);
    p.kernelVersion = bytesAt(packet, kHeaderSize + Offset::kernelVersion, 4);
    p.serverVersion = bytesAt(packet, kHeaderSize + Offset::serverVersion, 4);
    p.modelName = textAt(packet, Offset::modelName, Width::modelName);
    return p;
}

bool setNetworkTailIsZero(const QByteArray &packet)
{
    // The tail starts at byte 48 + 410 = 458 and runs for 566 bytes. Missing bytes read as zero,
    // so a datagram that ends before it passes, while a packet with a filled modelName does not.
    const int from = kHeaderSize + int(kSetNetworkPayloadLength);
    return bytesAt(packet, from, kPacketSize - from) == QByteArray(kPacketSize - from, '\0');
}

static void writePayload(QByteArray &packet, const NetworkPayload &p)
{
    putText(packet, Offset::currentIp, p.currentIp, Width::currentIp);
    putText(packet, Offset::model, p.model, Width::model);
    putText(packet, Offset::addressMode, p.addressMode, Width::addressMode);
    putText(packet, Offset::pppoeUser, p.pppoeUser, Width::pppoeUser);
    putText(packet, Offset::pppoePassword, p.pppoePassword, Width::pppoePassword);
    putText(packet, Offset::ipAddress, p.ipAddress, Width::ipAddress);
    putText(packet, Offset::netmask, p.netmask, Width::netmask);
    putText(packet, Offset::macText, p.macText, Width::macText);
    putText(packet, Offset::gateway, p.gateway, Width::gateway);
    putText(packet, Offset::dns1, p.dns1, Width::dns);
    putText(packet, Offset::dns2, p.dns2, Width::dns);
    putBytes(packet, kHeaderSize + Offset::ddnsEnabled, p.ddnsEnabled, 4);
    putBytes(packet, kHeaderSize + Offset::ddnsProvider, p.ddnsProvider, 4);
    putText(packet, Offset::ddnsUser, p.ddnsUser, Width::ddnsUser);
    putText(packet, Offset::ddnsPassword, p.ddnsPassword, Width::ddnsPassword);
    putText(packet, Offset::ddnsServerName, p.ddnsServerName, Width::ddnsServerName);
    putU16(packet, Offset::commandPort, p.commandPort);
    putU16(packet, Offset::livePort, p.livePort);
    putU16(packet, Offset::audioPort, p.audioPort);
    putU16(packet, Offset::downloadPort, p.downloadPort);
    putU16(packet, Offset::httpPort, p.httpPort);
    putU16(packet, Offset::recordingPort, p.recordingPort);
    putBytes(packet, kHeaderSize + Offset::kernelVersion, p.kernelVersion, 4);
    putBytes(packet, kHeaderSize + Offset::serverVersion, p.serverVersion, 4);
    putText(packet, Offset::modelName, p.modelName, Width::modelName);
}

QByteArray buildPacket(quint32 command, quint8 requestClass, quint32 payloadLength, const QByteArray &sequence,
                       const QByteArray &sourceMac, const QByteArray &targetMac, const NetworkPayload *payload)
{
    // Starting from zeros is what leaves the reserved bytes 33 to 45, the gaps between fields and
    // a payload that was not given as zeros.
    QByteArray packet(kPacketSize, '\0');
    putBytes(packet, 0, magic(), 4);
    putU32(packet, 4, payloadLength);
    putBytes(packet, 8, sequence, 4);
    qToLittleEndian<quint16>(1, packet.data() + 12);
    qToLittleEndian<quint16>(1, packet.data() + 14);
    putBytes(packet, 16, sourceMac, 6);
    putBytes(packet, 22, targetMac, 6);
    putU32(packet, 28, command);
    packet[32] = char(requestClass);
    if (payload)
        writePayload(packet, *payload);
    // Has to stay the last write, since the sum covers both header and payload.
    writeChecksum(packet);
    return packet;
}

QByteArray buildAnswer(const Header &request, const QByteArray &deviceMac, const NetworkPayload &payload)
{
    // The length word is not read by PCs; 410 names the network fields, the
    // same as in a set-network request.
    return buildPacket(request.command, request.requestClass, kSetNetworkPayloadLength, request.sequence,
                       deviceMac, request.sourceMac, &payload);
}

bool versionToBytes(const QString &text, QByteArray *bytes)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    QByteArray out;
    // Walks from the last component to the first to get the order used in the packet. The caller's
    // bytes are set only after all four components have passed, so a refused text leaves them as
    // they were.
    for (int i = parts.size() - 1; i >= 0; --i) {
        bool ok = false;
        const uint v = parts.at(i).toUInt(&ok);
        if (!ok || v > 255 || parts.at(i).isEmpty())
            return false;
        out.append(char(v));
    }
    *bytes = out;
    return true;
}

// Puts out one number per byte, whatever the length: four bytes give four components, and an empty
// array gives an empty text.
QString versionFromBytes(const QByteArray &bytes)
{
    QStringList parts;
    for (int i = bytes.size() - 1; i >= 0; --i)
        parts << QString::number(quint8(bytes.at(i)));
    return parts.join(QLatin1Char('.'));
}

QByteArray ddnsEnabledBinary(bool on)
{
    QByteArray raw(4, '\0');
    raw[0] = on ? 1 : 0;
    return raw;
}

QByteArray ddnsEnabledText(bool on)
{
    QByteArray raw(4, '\0');
    raw[0] = on ? '1' : '0';
    return raw;
}

// Tells the text form of a word from the binary one by what stands before the first zero. 31 00 00
// 00 is the text "1"; 01 00 00 00 is not text, because 01 is no printable character; four zeros
// leave nothing and are not text either. The output is set only on success.
static bool isAsciiText(const QByteArray &raw, QByteArray *text)
{
    QByteArray t = raw;
    const int end = t.indexOf('\0');
    if (end >= 0)
        t.truncate(end);
    if (t.isEmpty())
        return false;
    for (char c : t) {
        // Bytes from 0x80 up are refused whether char is signed or not: they are either negative,
        // and so below 0x20, or above 0x7e.
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    *text = t;
    return true;
}

bool ddnsEnabledValue(const QByteArray &raw)
{
    QByteArray text;
    // Text is tried first, because the digit "0" is the byte 0x30 and would count as on if read as
    // a u32. Text that is not a hex number converts to 0 and so means off.
    if (isAsciiText(raw, &text))
        return text.toUInt(nullptr, 16) != 0;
    return qFromLittleEndian<quint32>(bytesAt(raw, 0, 4).constData()) != 0;
}

QByteArray ddnsProviderText(const QString &provider)
{
    // The result is always four bytes: "12" becomes 31 32 00 00, and a longer text is cut.
    return provider.toLatin1().left(4).leftJustified(4, '\0');
}

QString ddnsProviderValue(const QByteArray &raw)
{
    QByteArray text;
    if (isAsciiText(raw, &text))
        return QString::fromLatin1(text);
    const QByteArray four = bytesAt(raw, 0, 4);
    // A single leading byte is the index itself: 05 00 00 00 gives "5", and four zeros give "0".
    if (four.mid(1) == QByteArray(3, '\0'))
        return QString::number(quint8(four.at(0)));
    // Counter encoding above 255: hex digits, trailing zero pairs are fill.
    QByteArray digits = four.toHex();
    // 01 ab 00 00 becomes "01ab0000", then "01ab", and is returned as "427". Zeros go in pairs so
    // that the rest stays whole bytes, and some digits always remain because the all-zero word was
    // handled above.
    while (digits.endsWith("00"))
        digits.chop(2);
    return QString::number(digits.toUInt(nullptr, 16));
}

QString macText(const QByteArray &bytes)
{
    // Works for any number of bytes. Each gives two digits, so 0a becomes "0A" and not "A".
    QStringList parts;
    for (char c : bytes)
        parts << QStringLiteral("%1").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(':'));
}

QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace MakerPacket
