/*
 * Builds the search, set-network and reboot packets and turns replies into device records.
 * Commands start as a zero-filled buffer with its header written, then take their payload fields
 * and last of all the checksum, which covers everything before it. The search probe takes another
 * path: it is joined from hexadecimal texts and converted to bytes only to compute its sum.
 * Parsing cuts the header off first, so it uses the payload offsets directly, while building adds
 * HeaderSize to the same offsets. The sequence counter is only read here, so advancing it is up to
 * the sender.
 */
#include "protocol/QzPacket.h"

#include "base/DeviceClasses.h"
#include "base/MacAddress.h"
#include "protocol/FieldCodec.h"
#include "base/DeviceClasses.h"
#include <QRegularExpression>

namespace QzPacket {

namespace {

// Version bytes are stored last component first.
QString versionText(const QByteArray &payload, int offset)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(FieldCodec::readU8(payload, offset + 3))
        .arg(FieldCodec::readU8(payload, offset + 2))
        .arg(FieldCodec::readU8(payload, offset + 1))
        .arg(FieldCodec::readU8(payload, offset));
}

bool isPrintable(quint8 b)
{
    // Space to "~"; DEL (0x7f) and bytes from 0x80 up count as binary.
    return b >= 0x20 && b < 0x7f;
}

// The DDNS switch comes as ASCII hex text from some firmware and as the u32
// that our own set-network command writes from others. Reading only the text
// form would turn a binary "on" into "off", and the next set-network would
// then switch DDNS off on the device.
bool readDdnsEnabled(const QByteArray &payload)
{
    const int at = Payload::DdnsEnabled;
    // The first byte alone picks the form. Text "1" starts with 0x31 and is parsed as hex; the
    // binary "on" is 01 00 00 00, whose first byte is not printable, so it goes to the
    // little-endian read below.
    if (isPrintable(FieldCodec::readU8(payload, at))) {
        bool ok = false;
        const uint value = FieldCodec::readTextBytes(payload, at, Payload::DdnsEnabledSize).toUInt(&ok, 16);
        // Printable text that is not a hex number reads as off.
        return ok && value != 0;
    }
    return FieldCodec::readLe32(payload, at) != 0;
}

// The provider is text from some firmware and the sequence-style encoding
// (digit pairs as bytes) from our own set-network command.
QString readDdnsProvider(const QByteArray &payload)
{
    const QByteArray raw = FieldCodec::readTextBytes(payload, Payload::DdnsProvider, Payload::DdnsProviderSize);
    if (raw.isEmpty())
        return QString();
    // One unprintable byte is enough to treat the whole value as digit pairs.
    bool printable = true;
    for (char c : raw)
        printable = printable && isPrintable(static_cast<quint8>(c));
    if (printable)
        return QString::fromLatin1(raw);
    bool ok = false;
    // The bytes are read in order as one hex number, highest pair first: 01 2c becomes "012c" and
    // gives "300". Four bytes are at most eight digits, which still fit a uint.
    const uint value = raw.toHex().toUInt(&ok, 16);
    return ok ? QString::number(value) : QString();
}

// Requests carry each text zero-filled to its field; a text too long for
// it is cut at the field's end here, but the dialogs refuse such a text
// before a packet is built.
void writeText(QByteArray &packet, int offset, int size, const QString &text)
{
    FieldCodec::writeText(packet, offset, size, requestText(text));
}

void writeBytes(QByteArray &packet, int offset, const QByteArray &bytes)
{
    // The width is the byte count itself, so the caller must pass exactly as many bytes as the
    // field holds; nothing here pads or cuts them.
    FieldCodec::writeText(packet, offset, bytes.size(), bytes);
}

quint16 portValue(const QString &decimal)
{
    bool ok = false;
    // toUShort fails above 65535 instead of wrapping, so "70000" gives 0, as do an empty text and
    // one that is not a number.
    const quint16 value = decimal.trimmed().toUShort(&ok);
    return ok ? value : 0;
}

// "4.1.2.200" goes back as c8 02 01 04: the order in which the device sent it.
QByteArray versionBytes(const QString &dotted)
{
    // Starting from zeros lets a short version keep its leading components: "4.1" becomes 00 00 01
    // 04. Parts after the fourth are ignored, and a part that is not a number or exceeds 255
    // becomes 0.
    QByteArray bytes(4, '\0');
    const QStringList parts = dotted.split(QLatin1Char('.'));
    for (int i = 0; i < parts.size() && i < 4; ++i) {
        bool ok = false;
        const uint value = parts.at(i).trimmed().toUInt(&ok);
        bytes[3 - i] = static_cast<char>(ok && value <= 255 ? value : 0);
    }
    return bytes;
}

QByteArray commandHeader(const QString &sourceMacText, const QString &targetMacText, quint32 counter,
                         Command command, quint32 payloadLength)
{
    // Zero filling matters: reserved bytes, unused payload and the ends of short texts are not
    // written again later.
    QByteArray packet(PacketSize, '\0');
    writeBytes(packet, Header::Magic, QByteArray::fromHex("b6af4e46"));
    // This is the length announced to the device, not the size sent; the packet is PacketSize
    // bytes for every command.
    FieldCodec::writeLe32(packet, Header::PayloadLength, payloadLength);
    writeBytes(packet, Header::Sequence, encodeSequence(counter));
    FieldCodec::writeLe16(packet, Header::Word1, 1);
    FieldCodec::writeLe16(packet, Header::Word2, 1);
    writeBytes(packet, Header::SourceMac, MacAddress::toBytes(sourceMacText));
    writeBytes(packet, Header::TargetMac, MacAddress::toBytes(targetMacText));
    FieldCodec::writeLe32(packet, Header::Command, command);
    // 0x51 is the same request class that the search template carries as text.
    packet[Header::RequestClass] = static_cast<char>(command == QZ_SEARCH ? 0x51 : 0x46);
    return packet;
}

} // namespace

QByteArray requestText(const QString &text)
{
    // Sizes must be compared after this conversion, because UTF-8 can need more bytes than the
    // text has characters: "é" takes two.
    return text.trimmed().toUtf8();
}

QzPacketHeader makeSearchHeader(const QString &sourceMacText)
{
    QzPacketHeader header;
    // Must come to 12 digits, because searchProbeHex joins the header by position and a shorter
    // text would shift every field after it.
    header.sourceMac = QString::fromLatin1(MacAddress::toBytes(sourceMacText).toHex());
    return header;
}

QByteArray encodeSequence(quint32 counter)
{
    // For 300 the digits go "12c", "012c", "012c0000", giving bytes 01 2c 00 00. This is not
    // little-endian, which would be 2c 01 00 00.
    QString digits = QString::number(counter, 16);
    // Has to come before the right padding: "1" padded directly would become 10 00 00 00, the
    // encoding of 16.
    if (digits.size() % 2 != 0)
        digits.prepend(QLatin1Char('0'));
    while (digits.size() < 8)
        digits.append(QLatin1Char('0'));
    // A quint32 has at most eight hex digits, so left(8) loses nothing.
    return QByteArray::fromHex(digits.left(8).toLatin1());
}

quint8 checksum(const QByteArray &packet)
{
    quint32 sum = 0;
    for (int i = 0; i < packet.size(); ++i) {
        // Leaving out both checksum bytes makes the result the same before and after stamping, so
        // a packet can be stamped again after a change.
        if (i == Header::Checksum || i == Header::Checksum + 1)
            continue;
        sum += static_cast<quint8>(packet.at(i));
    }
    return static_cast<quint8>(sum & 0xff);
}

void stampChecksum(QByteArray &packet)
{
    // A buffer shorter than the header has no complete place for the two checksum bytes and is
    // left as it is.
    if (packet.size() < HeaderSize)
        return;
    const char sum = static_cast<char>(checksum(packet));
    packet[Header::Checksum] = sum;
    packet[Header::Checksum + 1] = sum;
}

QString searchProbeHex(QzPacketHeader header, quint32 counter)
{
    // The header is a by-value copy, so the caller's template stays without a sequence or checksum
    // and can be reused for the next send.
    header.sequence = QString::fromLatin1(encodeSequence(counter).toHex());
    // The "0000" holds the place of the two checksum bytes. The fields before it make 46 bytes, so
    // the sum skips the right positions and the payload starts at byte 48. With counter 1 and zero
    // MACs the bytes add up to 0x28f, so the checksum is 8f and the probe carries "8f8f".
    const QString withoutSum = header.magic + header.payloadLength + header.sequence + header.headerWord1
        + header.headerWord2 + header.sourceMac + header.targetMac + header.command + header.requestClass
        + header.reserved + QStringLiteral("0000") + header.payload;
    QByteArray packet = QByteArray::fromHex(withoutSum.toLatin1());
    // Two hex digits per byte, so a sum below 0x10 still fills its byte.
    const QString sum = QStringLiteral("%1").arg(checksum(packet), 2, 16, QLatin1Char('0'));
    header.checksum = sum;
    header.checksumCopy = sum;
    return header.magic + header.payloadLength + header.sequence + header.headerWord1 + header.headerWord2
        + header.sourceMac + header.targetMac + header.command + header.requestClass + header.reserved
        + header.checksum + header.checksumCopy + header.payload;
}

QString searchProbeHex(const QzPacketHeader &header, const QzSequence &sequence)
{
    return searchProbeHex(header, sequence.current());
}

QString le16ToDecimal(const char bytes[2])
{
    // The casts to quint8 keep a byte from 0x80 up from being sign-extended where char is signed,
    // which would set the high bits. Bytes e8 03 give "1000".
    const quint16 value = static_cast<quint16>(static_cast<quint8>(bytes[0]) | (static_cast<quint8>(bytes[1]) << 8));
    return QString::number(value);
}

QByteArray buildSetNetworkPacket(const QString &sourceMacText, const QString &targetMacText, quint32 counter,
                                 const QzNetworkSettings &s)
{
    // CurrentIp and ModelName are not filled in below and stay zero; the address and model travel
    // in IpAddress and Model.
    QByteArray packet = commandHeader(sourceMacText, targetMacText, counter, QZ_SET_NETWORK,
                                      SetNetworkPayloadLength);
    const int p = HeaderSize;
    writeText(packet, p + Payload::Model, Payload::ModelSize, s.model);
    // One letter goes into a two-byte field; the second byte stays zero and ends the text.
    writeText(packet, p + Payload::AddressMode, 1, s.addressMode.left(1));
    writeText(packet, p + Payload::PppoeUser, Payload::PppoeUserSize, s.pppoeUser);
    writeText(packet, p + Payload::PppoePassword, Payload::PppoePasswordSize, s.pppoePassword);
    writeText(packet, p + Payload::IpAddress, Payload::IpAddressSize, s.ipAddress);
    writeText(packet, p + Payload::Netmask, Payload::NetmaskSize, s.netmask);
    writeText(packet, p + Payload::MacText, Payload::MacTextSize, s.macText);
    writeText(packet, p + Payload::Gateway, Payload::GatewaySize, s.gateway);
    writeText(packet, p + Payload::Dns1, Payload::Dns1Size, s.dns1);
    writeText(packet, p + Payload::Dns2, Payload::Dns2Size, s.dns2);
    // Writes 01 00 00 00 for on, the binary form that readDdnsEnabled recognises by its
    // unprintable first byte.
    FieldCodec::writeLe32(packet, p + Payload::DdnsEnabled, s.ddnsEnabled ? 1 : 0);
    // The two forms differ from 256 up: 300 is 2c 01 00 00 as a number but 01 2c 00 00 as digit
    // pairs.
    if (s.ddnsProviderAsNumber)
        FieldCodec::writeLe32(packet, p + Payload::DdnsProvider, s.ddnsProvider);
    else
        writeBytes(packet, p + Payload::DdnsProvider, encodeSequence(s.ddnsProvider));
    writeText(packet, p + Payload::DdnsUser, Payload::DdnsUserSize, s.ddnsUser);
    writeText(packet, p + Payload::DdnsPassword, Payload::DdnsPasswordSize, s.ddnsPassword);
    writeText(packet, p + Payload::DdnsServerName, Payload::DdnsServerNameSize, s.ddnsServerName);
    // A port text that portValue cannot read is sent as 0 rather than stopping the command.
    FieldCodec::writeLe16(packet, p + Payload::CommandPort, portValue(s.commandPort));
    FieldCodec::writeLe16(packet, p + Payload::LivePort, portValue(s.livePort));
    FieldCodec::writeLe16(packet, p + Payload::AudioPort, portValue(s.audioPort));
    FieldCodec::writeLe16(packet, p + Payload::DownloadPort, portValue(s.downloadPort));
    FieldCodec::writeLe16(packet, p + Payload::HttpPort, portValue(s.httpPort));
    FieldCodec::writeLe16(packet, p + Payload::RecordingPort, portValue(s.recordingPort));
    writeBytes(packet, p + Payload::KernelVersion, versionBytes(s.kernelVersion));
    writeBytes(packet, p + Payload::ServerVersion, versionBytes(s.serverVersion));
    // Must stay the last write, since a later change to any other byte would make the sum stale.
    stampChecksum(packet);
    return packet;
}

QByteArray buildSetNetworkPacket(const QString &sourceMacText, const QString &targetMacText,
                                 const QzSequence &sequence, const QzNetworkSettings &settings)
{
    return buildSetNetworkPacket(sourceMacText, targetMacText, sequence.current(), settings);
}

QByteArray buildRebootPacket(const QString &sourceMacText, const QString &targetMacText, quint32 counter)
{
    // The announced payload length is 0, yet the zero payload is still sent, so a reboot packet is
    // as long as any other.
    QByteArray packet = commandHeader(sourceMacText, targetMacText, counter, QZ_REBOOT, 0);
    stampChecksum(packet);
    return packet;
}

QByteArray buildRebootPacket(const QString &sourceMacText, const QString &targetMacText,
                             const QzSequence &sequence)
{
    return buildRebootPacket(sourceMacText, targetMacText, sequence.current());
}

bool parseQzReply(const QByteArray &datagram, int deviceClass, camInfo &out,
                  const ReplyParserSettings &settings)
{
    // Bytes beyond the 976 of the payload are dropped; a datagram no longer than the header leaves
    // an empty payload.
    const QByteArray payload = datagram.mid(HeaderSize, PayloadSize);

    QString currentIp = FieldCodec::readLatin1(payload, Payload::CurrentIp, Payload::CurrentIpSize);
    const QString addressMode = FieldCodec::readLatin1(payload, Payload::AddressMode, Payload::AddressModeSize);
    const QString netmask = FieldCodec::readLatin1(payload, Payload::Netmask, Payload::NetmaskSize);
    const QString mac = FieldCodec::readLatin1(payload, Payload::MacText, Payload::MacTextSize);
    const QString gateway = FieldCodec::readLatin1(payload, Payload::Gateway, Payload::GatewaySize);
    QString modelName = FieldCodec::readLatin1(payload, Payload::ModelName, Payload::ModelNameSize);
    // Address and model are replaced together even when only one is missing, so both come from the
    // same pair of fields. A reply with a current address but no ModelName is therefore listed
    // under its IpAddress value.
    if (currentIp.isEmpty() || modelName.isEmpty()) {
        currentIp = FieldCodec::readLatin1(payload, Payload::IpAddress, Payload::IpAddressSize);
        modelName = FieldCodec::readLatin1(payload, Payload::Model, 32);
    }

    // Our own probe comes back to port 1000 with an all-zero payload, and a
    // datagram of random bytes has no MAC text either.
    if (!MacAddress::isValid(mac))
        return false;

    // Decided on the name as the device sent it, before the display name replaces it. The match is
    // case-sensitive and finds the mark anywhere in the name: one containing "-RX2" is "GLINT",
    // and one with none of the four marks is "QZ".
    const bool isRecorder = modelName.contains(QLatin1String("PLQ")) || modelName.contains(QLatin1String("TZR"))
        || modelName.contains(QLatin1String("-RJ9X2")) || modelName.contains(QLatin1String("-RX2"));
    const QString family = isRecorder ? QStringLiteral("GLINT") : QStringLiteral("QZ");
    if (!DeviceClasses::keeps(deviceClass, family))
        return false;

    const QString displayName = recorderDisplayName(settings.recorderModels, modelName);
    // Without a display name the device's own name is shown.
    const QString shownModel = displayName.isEmpty() ? modelName : displayName;
    const QString serverVersion = versionText(payload, Payload::ServerVersion);

    // Filled locally and copied to out only at the end, so a rejected datagram leaves the caller's
    // record untouched.
    camInfo info;
    info.type = family;
    info.name = shownModel;
    info.model = shownModel;
    info.ip = currentIp;
    info.mac = mac;
    info.netmask = netmask;
    info.gateway = gateway;
    // Only exactly "D" counts as DHCP; "S", "P" and an empty mode give "false".
    info.dhcp = addressMode == QLatin1String("D") ? QStringLiteral("true") : QStringLiteral("false");
    info.version = serverVersion;
    info.serverVersion = serverVersion;
    info.kernelVersion = versionText(payload, Payload::KernelVersion);
    info.pppoeUser = FieldCodec::readLatin1(payload, Payload::PppoeUser, Payload::PppoeUserSize);
    info.pppoePassword = FieldCodec::readLatin1(payload, Payload::PppoePassword, Payload::PppoePasswordSize);
    info.dns = FieldCodec::readLatin1(payload, Payload::Dns1, Payload::Dns1Size);
    info.altDns = FieldCodec::readLatin1(payload, Payload::Dns2, Payload::Dns2Size);
    info.ddnsEnabled = readDdnsEnabled(payload);
    info.ddnsServerIndex = readDdnsProvider(payload);
    info.ddnsUser = FieldCodec::readLatin1(payload, Payload::DdnsUser, Payload::DdnsUserSize);
    info.ddnsPassword = FieldCodec::readLatin1(payload, Payload::DdnsPassword, Payload::DdnsPasswordSize);
    info.ddnsVideoServer = FieldCodec::readLatin1(payload, Payload::DdnsServerName, Payload::DdnsServerNameSize);
    // Ports are kept as decimal text, the form QzNetworkSettings takes and portValue converts
    // back.
    info.commandPort = QString::number(FieldCodec::readLe16(payload, Payload::CommandPort));
    info.livePort = QString::number(FieldCodec::readLe16(payload, Payload::LivePort));
    info.audioPort = QString::number(FieldCodec::readLe16(payload, Payload::AudioPort));
    info.downloadPort = QString::number(FieldCodec::readLe16(payload, Payload::DownloadPort));
    info.recordingPort = QString::number(FieldCodec::readLe16(payload, Payload::RecordingPort));
    info.httpPort = QString::number(FieldCodec::readLe16(payload, Payload::HttpPort));
    // The reply has a single HTTP port, which serves for both fields of the record.
    info.webPort = info.httpPort;
    info.authRequired = false;
    info.serialNumber = QStringLiteral("N/A");
    out = info;
    return true;
}

} // namespace QzPacket
