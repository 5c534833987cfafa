/*
 * Encodes the search, set-network and reboot datagrams and decodes device replies into camInfo
 * records. The two command builders start from a zeroed packet with its header filled in, write
 * the payload at fixed offsets and stamp the checksum last, because the sum covers the payload
 * too. The search probe is assembled as hex text instead, from a header whose sequence and
 * checksum are renewed for each counter. The parser cuts the payload out of the datagram and reads
 * its fields through byteAt(), so a short reply gives empty texts and zero numbers. The counter
 * comes from the caller; nothing here remembers the last one.
 */
#include "QzPacket.h"

#include "AppSettings.h"
#include "ProcessState.h"

#include <QRegularExpression>

namespace QzPacket {

namespace {

// Reads never leave the datagram: bytes past its end read as zero.
quint8 byteAt(const QByteArray &data, int offset)
{
    // The cast matters where char is signed: a byte of 0x90 would widen to a negative int, and its
    // sign bits would swamp the high byte that le16() ORs in.
    return (offset >= 0 && offset < data.size()) ? static_cast<quint8>(data.at(offset)) : 0;
}

// A text field ends at its first zero byte or at the field's end.
QByteArray fieldBytes(const QByteArray &data, int offset, int size)
{
    QByteArray field;
    for (int i = 0; i < size; ++i) {
        // In a truncated datagram the missing bytes read as zero, so the field simply ends where
        // the data does.
        const quint8 b = byteAt(data, offset + i);
        if (b == 0)
            break;
        field.append(static_cast<char>(b));
    }
    return field;
}

QString fieldText(const QByteArray &data, int offset, int size)
{
    return QString::fromLatin1(fieldBytes(data, offset, size));
}

quint16 le16(const QByteArray &data, int offset)
{
    // Low byte first: 90 1f gives 0x1f90, which is port 8080.
    return static_cast<quint16>(byteAt(data, offset) | (byteAt(data, offset + 1) << 8));
}

// Version bytes are stored last component first.
QString versionText(const QByteArray &payload, int offset)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(byteAt(payload, offset + 3))
        .arg(byteAt(payload, offset + 2))
        .arg(byteAt(payload, offset + 1))
        .arg(byteAt(payload, offset));
}

bool isPrintable(quint8 b)
{
    return b >= 0x20 && b < 0x7f;
}

// The DDNS switch comes as ASCII hex text from some firmware and as the u32
// that our own set-network command writes from others. Reading only the text
// form would turn a binary "on" into "off", and the next set-network would
// then switch DDNS off on the device.
bool readDdnsEnabled(const QByteArray &payload)
{
    const int at = Payload::DdnsEnabled;
    // The first byte tells the two forms apart: the text digit "1" is 0x31 and printable, while a
    // binary 1 begins with 0x01 and is not. A zero first byte also takes the binary path, so a
    // blank field reads as off.
    if (isPrintable(byteAt(payload, at))) {
        bool ok = false;
        // Text that is not valid hex counts as off.
        const uint value = fieldBytes(payload, at, Payload::DdnsEnabledSize).toUInt(&ok, 16);
        return ok && value != 0;
    }
    // The top byte is made unsigned before its shift, since moving 0x80 or more up by 24 bits
    // would overflow a signed int.
    const quint32 value = byteAt(payload, at) | (byteAt(payload, at + 1) << 8)
        | (byteAt(payload, at + 2) << 16) | (static_cast<quint32>(byteAt(payload, at + 3)) << 24);
    return value != 0;
}

// The provider is text from some firmware and the sequence-style encoding
// (digit pairs as bytes) from our own set-network command.
QString readDdnsProvider(const QByteArray &payload)
{
    // Reading stops at the first zero byte, which also strips the zero padding of the encoded
    // form: provider 5 is sent as 05 00 00 00 and comes back as the single byte 05.
    const QByteArray raw = fieldBytes(payload, Payload::DdnsProvider, Payload::DdnsProviderSize);
    if (raw.isEmpty())
        return QString();
    bool printable = true;
    for (char c : raw)
        printable = printable && isPrintable(static_cast<quint8>(c));
    if (printable)
        return QString::fromLatin1(raw);
    bool ok = false;
    // The bytes are read as one hex number, so 12 becomes 0x12 and is returned as the decimal text
    // "18". A run too long for 32 bits fails the conversion and gives an empty text.
    const uint value = raw.toHex().toUInt(&ok, 16);
    return ok ? QString::number(value) : QString();
}

void writeText(QByteArray &packet, int offset, int size, const QString &text)
{
    // The limit counts UTF-8 bytes, not characters. A shorter text is padded with zeros, which end
    // it for fieldBytes(); a text that fills the field has no terminator and ends at the field's
    // size.
    const QByteArray bytes = text.trimmed().toUtf8().left(size);
    for (int i = 0; i < size; ++i)
        packet[offset + i] = i < bytes.size() ? bytes.at(i) : '\0';
}

void writeLe16(QByteArray &packet, int offset, quint16 value)
{
    packet[offset] = static_cast<char>(value & 0xff);
    packet[offset + 1] = static_cast<char>(value >> 8);
}

void writeLe32(QByteArray &packet, int offset, quint32 value)
{
    // Least significant byte first, so 1 becomes 01 00 00 00, the binary form that
    // readDdnsEnabled() accepts.
    for (int i = 0; i < 4; ++i)
        packet[offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

void writeBytes(QByteArray &packet, int offset, const QByteArray &bytes)
{
    for (int i = 0; i < bytes.size(); ++i)
        packet[offset + i] = bytes.at(i);
}

quint16 portValue(const QString &decimal)
{
    bool ok = false;
    // Empty, negative or non-numeric text and values above 65535, such as "70000", fail the
    // conversion and are sent as port 0.
    const quint16 value = decimal.trimmed().toUShort(&ok);
    return ok ? value : 0;
}

// "4.1.2.200" goes back as c8 02 01 04: the order in which the device sent it.
QByteArray versionBytes(const QString &dotted)
{
    QByteArray bytes(4, '\0');
    const QStringList parts = dotted.split(QLatin1Char('.'));
    // Missing parts stay zero and parts after the fourth are ignored: "4.1" becomes 00 00 01 04. A
    // part that is not a number from 0 to 255 becomes 0 without disturbing its neighbours.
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
    // Everything starts as zero, so whatever a builder does not write goes out as zero. The
    // checksum bytes are still zero on return; the caller stamps them once the payload is
    // complete.
    QByteArray packet(PacketSize, '\0');
    writeBytes(packet, Header::Magic, QByteArray::fromHex("b6af4e46"));
    writeLe32(packet, Header::PayloadLength, payloadLength);
    writeBytes(packet, Header::Sequence, encodeSequence(counter));
    writeLe16(packet, Header::Word1, 1);
    writeLe16(packet, Header::Word2, 1);
    // A MAC text that cannot be read does not stop the packet: macBytes() supplies six zero bytes
    // in its place.
    writeBytes(packet, Header::SourceMac, macBytes(sourceMacText));
    writeBytes(packet, Header::TargetMac, macBytes(targetMacText));
    writeLe32(packet, Header::Command, command);
    packet[Header::RequestClass] = static_cast<char>(command == QZ_SEARCH ? 0x51 : 0x46);
    return packet;
}

} // namespace

// Fills in only the source MAC, as 12 hex digits; the other fields keep the defaults of
// QzPacketHeader. searchProbeHex() later sets the sequence and both checksums.
QzPacketHeader makeSearchHeader(const QString &sourceMacText)
{
    QzPacketHeader header;
    header.sourceMac = QString::fromLatin1(macBytes(sourceMacText).toHex());
    return header;
}

QByteArray encodeSequence(quint32 counter)
{
    // The hex digits are first made even with a leading zero, then padded on the right to four
    // bytes. So 1 becomes 01 00 00 00 and 0x123 becomes 01 23 00 00, which is not the
    // little-endian layout that writeLe32() would give.
    QString digits = QString::number(counter, 16);
    if (digits.size() % 2 != 0)
        digits.prepend(QLatin1Char('0'));
    while (digits.size() < 8)
        digits.append(QLatin1Char('0'));
    return QByteArray::fromHex(digits.left(8).toLatin1());
}

quint8 checksum(const QByteArray &packet)
{
    quint32 sum = 0;
    for (int i = 0; i < packet.size(); ++i) {
        // Both checksum bytes are left out, so the result is the same before and after stamping.
        if (i == Header::Checksum || i == Header::Checksum + 1)
            continue;
        sum += static_cast<quint8>(packet.at(i));
    }
    // Only the low byte of the total is kept: a sum of 0x1234 gives 0x34.
    return static_cast<quint8>(sum & 0xff);
}

void stampChecksum(QByteArray &packet)
{
    // A packet too short to hold a header is left unchanged.
    if (packet.size() < HeaderSize)
        return;
    const char sum = static_cast<char>(checksum(packet));
    packet[Header::Checksum] = sum;
    packet[Header::Checksum + 1] = sum;
}

// Returns hex text, two digits per byte, not the raw datagram. The header is taken by value, so
// the caller's copy can serve as a template for further probes with other counters.
QString searchProbeHex(QzPacketHeader header, quint32 counter)
{
    header.sequence = QString::fromLatin1(encodeSequence(counter).toHex());
    // The four zero digits hold the place of the two checksum bytes, so the payload already sits
    // at its final offset when the sum is taken. The field order here must match the order in the
    // returned text.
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

// Accepts six hex pairs, each separated by a colon, a dash or nothing, even mixed:
// "00-1a:2B3C4D5E" gives 00 1a 2b 3c 4d 5e. Anything else gives six zero bytes, so the result is
// six bytes long either way and fits its header field.
QByteArray macBytes(const QString &macText)
{
    static const QRegularExpression macPattern(
        QStringLiteral("^[0-9A-Fa-f]{2}([:-]?[0-9A-Fa-f]{2}){5}$"));
    const QString trimmed = macText.trimmed();
    if (!macPattern.match(trimmed).hasMatch())
        return QByteArray(6, '\0');
    QString hex = trimmed;
    hex.remove(QLatin1Char(':')).remove(QLatin1Char('-'));
    return QByteArray::fromHex(hex.toLatin1());
}

// The caller must pass two readable bytes, low byte first: 50 00 gives "80".
QString le16ToDecimal(const char bytes[2])
{
    const quint16 value = static_cast<quint16>(static_cast<quint8>(bytes[0]) | (static_cast<quint8>(bytes[1]) << 8));
    return QString::number(value);
}

// Writes the whole configuration, with no marker for a field that should stay as it is: an empty
// text goes out as zeros and an unreadable port as 0. The settings passed in therefore need to
// hold the current values of whatever is not being changed.
QByteArray buildSetNetworkPacket(const QString &sourceMacText, const QString &targetMacText, quint32 counter,
                                 const QzNetworkSettings &s)
{
    QByteArray packet = commandHeader(sourceMacText, targetMacText, counter, QZ_SET_NETWORK,
                                      SetNetworkPayloadLength);
    // The Payload offsets count from the start of the payload, so each write adds the header size.
    // parseQzReply() uses the same offsets directly, because it cuts the header off first.
    const int p = HeaderSize;
    writeText(packet, p + Payload::Model, Payload::ModelSize, s.model);
    writeText(packet, p + Payload::AddressMode, 1, s.addressMode.left(1));
    writeText(packet, p + Payload::PppoeUser, Payload::PppoeUserSize, s.pppoeUser);
    writeText(packet, p + Payload::PppoePassword, Payload::PppoePasswordSize, s.pppoePassword);
    writeText(packet, p + Payload::IpAddress, Payload::IpAddressSize, s.ipAddress);
    writeText(packet, p + Payload::Netmask, Payload::NetmaskSize, s.netmask);
    writeText(packet, p + Payload::MacText, Payload::MacTextSize, s.macText);
    writeText(packet, p + Payload::Gateway, Payload::GatewaySize, s.gateway);
    writeText(packet, p + Payload::Dns1, Payload::Dns1Size, s.dns1);
    writeText(packet, p + Payload::Dns2, Payload::Dns2Size, s.dns2);
    writeLe32(packet, p + Payload::DdnsEnabled, s.ddnsEnabled ? 1 : 0);
    writeBytes(packet, p + Payload::DdnsProvider, encodeSequence(s.ddnsProvider));
    writeText(packet, p + Payload::DdnsUser, Payload::DdnsUserSize, s.ddnsUser);
    writeText(packet, p + Payload::DdnsPassword, Payload::DdnsPasswordSize, s.ddnsPassword);
    writeText(packet, p + Payload::DdnsServerName, Payload::DdnsServerNameSize, s.ddnsServerName);
    writeLe16(packet, p + Payload::CommandPort, portValue(s.commandPort));
    writeLe16(packet, p + Payload::LivePort, portValue(s.livePort));
    writeLe16(packet, p + Payload::AudioPort, portValue(s.audioPort));
    writeLe16(packet, p + Payload::DownloadPort, portValue(s.downloadPort));
    writeLe16(packet, p + Payload::HttpPort, portValue(s.httpPort));
    writeLe16(packet, p + Payload::RecordingPort, portValue(s.recordingPort));
    writeBytes(packet, p + Payload::KernelVersion, versionBytes(s.kernelVersion));
    writeBytes(packet, p + Payload::ServerVersion, versionBytes(s.serverVersion));
    // This has to follow the last write, since any later change would make the sum stale.
    stampChecksum(packet);
    return packet;
}

QByteArray buildRebootPacket(const QString &sourceMacText, const QString &targetMacText, quint32 counter)
{
    // The declared payload length is 0, yet the datagram keeps the full packet size, with zeros
    // after the header.
    QByteArray packet = commandHeader(sourceMacText, targetMacText, counter, QZ_REBOOT, 0);
    stampChecksum(packet);
    return packet;
}

// Reads the parser settings anew on each call. With many replies to parse, the other overload lets
// one read serve all of them.
bool parseQzReply(const QByteArray &datagram, int deviceClass, camInfo &out)
{
    return parseQzReply(datagram, deviceClass, out, AppSettings::ReplyParserSettings::read());
}

bool parseQzReply(const QByteArray &datagram, int deviceClass, camInfo &out,
                  const AppSettings::ReplyParserSettings &settings)
{
    // A datagram no longer than the header leaves an empty payload; its MAC then reads as empty
    // and the reply is rejected below.
    const QByteArray payload = datagram.mid(HeaderSize, PayloadSize);

    QString currentIp = fieldText(payload, Payload::CurrentIp, Payload::CurrentIpSize);
    const QString addressMode = fieldText(payload, Payload::AddressMode, Payload::AddressModeSize);
    const QString netmask = fieldText(payload, Payload::Netmask, Payload::NetmaskSize);
    const QString mac = fieldText(payload, Payload::MacText, Payload::MacTextSize);
    const QString gateway = fieldText(payload, Payload::Gateway, Payload::GatewaySize);
    QString modelName = fieldText(payload, Payload::ModelName, Payload::ModelNameSize);
    // The two values are replaced as a pair, even if only one was missing, so address and model
    // come from the same set of fields. The fallback fields are the ones that
    // buildSetNetworkPacket() writes.
    if (currentIp.isEmpty() || modelName.isEmpty()) {
        currentIp = fieldText(payload, Payload::IpAddress, Payload::IpAddressSize);
        modelName = fieldText(payload, Payload::Model, 32);
    }

    // Our own probe comes back to port 1000 with an all-zero payload.
    if (mac.isEmpty())
        return false;

    // The markers may stand anywhere in the model name but must match in case. A name with none of
    // them, even an empty one, counts as a QZ camera.
    const bool isRecorder = modelName.contains(QLatin1String("PLQ")) || modelName.contains(QLatin1String("TZR"))
        || modelName.contains(QLatin1String("-RJ9X2")) || modelName.contains(QLatin1String("-RX2"));
    const QString family = isRecorder ? QStringLiteral("GLINT") : QStringLiteral("QZ");
    // A device class other than these three keeps nothing.
    const bool kept = deviceClass == ClassAll || (deviceClass == ClassQzCamera && family == QLatin1String("QZ"))
        || (deviceClass == ClassKestra && family == QLatin1String("GLINT"));
    if (!kept)
        return false;

    // The lookup comes after the family was decided from the raw model name, so a configured
    // display name cannot move a device to another family. A model without one is shown under its
    // raw name.
    const QString displayName = AppSettings::recorderDisplayName(settings.recorderModels, modelName);
    const QString shownModel = displayName.isEmpty() ? modelName : displayName;
    const QString serverVersion = versionText(payload, Payload::ServerVersion);

    camInfo info;
    info.type = family;
    info.name = shownModel;
    info.model = shownModel;
    info.ip = currentIp;
    info.mac = mac;
    info.netmask = netmask;
    info.gateway = gateway;
    // Only a capital "D" means DHCP; a missing or different mode is recorded as "false".
    info.dhcp = addressMode == QLatin1String("D") ? QStringLiteral("true") : QStringLiteral("false");
    info.version = serverVersion;
    info.serverVersion = serverVersion;
    info.kernelVersion = versionText(payload, Payload::KernelVersion);
    info.pppoeUser = fieldText(payload, Payload::PppoeUser, Payload::PppoeUserSize);
    info.pppoePassword = fieldText(payload, Payload::PppoePassword, Payload::PppoePasswordSize);
    info.dns = fieldText(payload, Payload::Dns1, Payload::Dns1Size);
    info.altDns = fieldText(payload, Payload::Dns2, Payload::Dns2Size);
    info.ddnsEnabled = readDdnsEnabled(payload);
    info.ddnsServerIndex = readDdnsProvider(payload);
    info.ddnsUser = fieldText(payload, Payload::DdnsUser, Payload::DdnsUserSize);
    info.ddnsPassword = fieldText(payload, Payload::DdnsPassword, Payload::DdnsPasswordSize);
    info.ddnsVideoServer = fieldText(payload, Payload::DdnsServerName, Payload::DdnsServerNameSize);
    info.commandPort = QString::number(le16(payload, Payload::CommandPort));
    info.livePort = QString::number(le16(payload, Payload::LivePort));
    info.audioPort = QString::number(le16(payload, Payload::AudioPort));
    info.downloadPort = QString::number(le16(payload, Payload::DownloadPort));
    info.recordingPort = QString::number(le16(payload, Payload::RecordingPort));
    info.httpPort = QString::number(le16(payload, Payload::HttpPort));
    // The payload carries a single HTTP port, so both port fields get it. The serial number
    // queries rely on this: one kind reads httpPort, the other webPort.
    info.webPort = info.httpPort;
    info.authRequired = false;
    info.serialNumber = QStringLiteral("N/A");
    // The caller's record is replaced only here, so a rejected reply leaves it as it was.
    out = info;
    return true;
}

} // namespace QzPacket
