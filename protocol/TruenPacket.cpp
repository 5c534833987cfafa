#include "protocol/TruenPacket.h"

#include "base/MacAddress.h"

using namespace FieldCodec;

namespace Truen {

namespace {

QByteArray header(quint32 command, quint32 payloadLength, int size)
{
    QByteArray packet(size, '\0');
    writeLe32(packet, MagicField.offset, Magic);
    writeLe32(packet, Command.offset, command);
    writeLe32(packet, PayloadLength.offset, payloadLength);
    return packet;
}

} // namespace

quint32 addressValue(const QString &text)
{
    quint32 value = 0;
    return parseIpv4(text, value) ? value : 0xFFFFFFFFu;
}

QByteArray buildIpSet(const IpSettings &settings)
{
    QByteArray packet = header(TRUEN_IP_SET, PayloadSize, IpSetSize);
    writeBytes(packet, Mac, MacAddress::toBytesByParts(settings.mac));
    writeLe32(packet, Dhcp.offset, settings.dhcp ? 1 : 0);
    writeLe32(packet, IpAddress.offset, addressValue(settings.ipAddress));
    writeLe32(packet, Gateway.offset, addressValue(settings.gateway));
    writeLe32(packet, Netmask.offset, addressValue(settings.netmask));
    writeLe32(packet, DataPort.offset, settings.dataPort);
    writeLe32(packet, HttpPort.offset, settings.httpPort);
    writeText(packet, UserName, settings.userName.toLocal8Bit());
    writeText(packet, Password, settings.password.toLocal8Bit());
    return packet;
}

bool isSearchReply(const QByteArray &datagram)
{
    return datagram.size() > HeaderSize && readLe32(datagram, MagicField.offset) == Magic
        && readLe32(datagram, Command.offset) == TRUEN_SEARCH;
}

} // namespace Truen

QByteArray buildTruenSearch()
{
    return Truen::header(Truen::TRUEN_SEARCH, 0, Truen::HeaderSize);
}

bool parseTruenReply(const QByteArray &datagram, int deviceClass, camInfo &out)
{
    using namespace Truen;
    Q_UNUSED(deviceClass) // the family's reply socket exists only for the classes that list it

    out = camInfo();
    // Everything on this port shares one layout, requests included: our own
    // search probe echoes back, and a settings packet from another PC
    // carries a user name and a password where a reply carries the device's
    // name and firmware version. Only a search reply describes a camera.
    if (!isSearchReply(datagram))
        return false;

    const QByteArray packet = fitted(datagram, IpSetSize);
    out.type = QStringLiteral("TRUEN");
    out.mac = macText(packet, Mac.offset);
    out.dhcp = readLe32(packet, Dhcp.offset) == 1 ? QStringLiteral("true") : QStringLiteral("false");
    out.ip = ipv4Text(readLe32(packet, IpAddress.offset));
    out.gateway = ipv4Text(readLe32(packet, Gateway.offset));
    out.netmask = ipv4Text(readLe32(packet, Netmask.offset));
    out.httpPort = QString::number(readLe32(packet, HttpPort.offset));
    out.webPort = out.httpPort;
    out.dataPort = out.httpPort;
    out.livePort = QString::number(readLe32(packet, DataPort.offset));
    out.name = readLatin1(packet, UserName);
    out.model = out.name;
    out.version = readLatin1(packet, Password);
    out.serialNumber = QStringLiteral("N/A");
    return MacAddress::isValid(out.mac);
}
