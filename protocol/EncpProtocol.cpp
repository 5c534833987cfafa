#include "protocol/EncpProtocol.h"

#include "base/DeviceFamily.h"
#include "base/MacAddress.h"
#include "protocol/FieldCodec.h"

using namespace FieldCodec;

namespace {

// Walks the variable part of an ENCP message. Reads are bounded by the
// datagram, so a length byte that points past the end only yields empty
// texts and zero values.
class EncpReader
{
public:
    explicit EncpReader(const QByteArray &data, int start) : m_data(data), m_pos(start) {}

    int position() const { return m_pos; }
    void skip(int count) { m_pos += count; }

    quint8 byte() { return readU8(m_data, m_pos++); }

    // One length byte, then that many bytes; the text ends early at a zero.
    QString text()
    {
        const int length = byte();
        const QString value = readUtf8(m_data, m_pos, length);
        m_pos += length;
        return value;
    }

    QString address()
    {
        const QString value = dottedQuad(m_data, m_pos);
        m_pos += 4;
        return value;
    }

    quint16 le16()
    {
        const quint16 value = readLe16(m_data, m_pos);
        m_pos += 2;
        return value;
    }

private:
    const QByteArray &m_data;
    int m_pos;
};

QString senderText(const QHostAddress &sender)
{
    // A dual-stack socket reports IPv4 peers as mapped IPv6 addresses; the
    // table and every later request want the plain dotted form.
    bool isV4 = false;
    const quint32 v4 = sender.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : sender.toString();
}

} // namespace

QByteArray buildAdctProbe()
{
    static const char bytes[Encp::ProbeSize] = { 'A', 'D', 'C', 'T', 0x05, 0x0C, 0x00, 0x03,
                                                 char(0xFF), char(0xE0), 0x00, 0x00 };
    return QByteArray(bytes, Encp::ProbeSize);
}

bool parseEncpReply(const QByteArray &datagram, int deviceClass, const QHostAddress &sender, camInfo &out,
                    const DeviceTable *knownDevices)
{
    Q_UNUSED(deviceClass) // the family's reply socket exists only for the classes that list it

    out = camInfo();
    if (readBytes(datagram, 0, 4) != QByteArrayLiteral("ENCP"))
        return false;

    out.type = QStringLiteral("ETRO");
    out.mac = macText(datagram, 9);
    if (DeviceFamily::isEncoderProtocolMac(out.mac)) {
        if (knownDevices && knownDevices->contains(out.mac))
            return false;
        out.type = QStringLiteral("RN");
    }
    const bool rn = out.type == QLatin1String("RN");

    out.dhcp = readU8(datagram, 15) == 0 ? QStringLiteral("true") : QStringLiteral("false");

    EncpReader reader(datagram, 17);
    out.model = reader.text();
    const QString deviceName = reader.text();
    out.name = rn ? out.model : deviceName;
    reader.text();                    // not used
    reader.skip(4);                   // the address inside the message: the sender's is used
    out.netmask = reader.address();
    out.gateway = reader.address();
    out.dns = reader.address();
    out.pppoeUser = reader.text();
    out.pppoePassword = reader.text();
    out.pppoeService = reader.text();
    reader.skip(4);                   // MTU
    out.dnsManual = reader.byte();
    out.dns2 = reader.address();
    out.guestAllow = reader.byte() != 0;
    reader.skip(6);
    out.videoPort = QString::number(reader.le16());
    out.httpPort = QString::number(reader.le16());
    const quint8 major = reader.byte();
    const quint8 minor = reader.byte();
    const quint8 patch = reader.byte();
    out.version = rn ? QStringLiteral("-") : QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);

    out.ip = senderText(sender);
    out.serialNumber = QStringLiteral("N/A");
    return MacAddress::isValid(out.mac);
}
