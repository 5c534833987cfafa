/*
 * Builds the requests for HITRON cameras and reads what they send back. Set-IP, reboot and default
 * requests start from one helper that writes the command, MAC and current address; set-IP then
 * adds its own fields. A search reply becomes a full camInfo record, while an answer to a command
 * is only split into the three values a requester compares.
 */
#include "protocol/HitronPacket.h"

#include "base/AssumedGateway.h"
#include "base/DeviceClasses.h"
#include "base/MacAddress.h"

using namespace FieldCodec;

namespace Hitron {

namespace {

QByteArray request(quint32 command, const QString &macText, const QString &currentIp)
{
    QByteArray packet(PacketSize, '\0');
    // Low byte first: HITRON_SET_IP, 1004, goes out as EC 03 00 00.
    writeLe32(packet, Command.offset, command);
    writeTerminatedText(packet, MacText, macText.toLocal8Bit());
    writeTerminatedText(packet, IpAddress, currentIp.toLocal8Bit());
    return packet;
}

} // namespace

QByteArray buildSetIp(const QString &macText, const QString &currentIp, const QString &newIp,
                      const QString &netmask, const QString &gateway)
{
    QByteArray packet = request(HITRON_SET_IP, macText, currentIp);
    writeTerminatedText(packet, NewIpAddress, newIp.toLocal8Bit());
    // The text "0" means a static address; parseHitronReply reads the same field by the same rule.
    writeTerminatedText(packet, Dhcp, QByteArrayLiteral("0"));
    writeTerminatedText(packet, Netmask, netmask.toLocal8Bit());
    writeTerminatedText(packet, Gateway, gateway.toLocal8Bit());
    return packet;
}

QByteArray buildReboot(const QString &macText, const QString &currentIp)
{
    return request(HITRON_REBOOT, macText, currentIp);
}

QByteArray buildDefault(const QString &macText, const QString &currentIp)
{
    return request(HITRON_DEFAULT, macText, currentIp);
}

Answer readAnswer(const QByteArray &datagram)
{
    Answer answer;
    answer.command = readLe32(datagram, Command.offset);
    // Kept in the camera's own letter case, whereas parseHitronReply upper-cases the MAC, so
    // comparing the two must ignore case.
    answer.macText = readLatin1(datagram, MacText);
    answer.ipAddress = readLatin1(datagram, IpAddress);
    return answer;
}

} // namespace Hitron

QByteArray buildHitronSearch()
{
    QByteArray probe(Hitron::PacketSize, '\0');
    writeLe32(probe, Hitron::Command.offset, Hitron::HITRON_SEARCH);
    return probe;
}

bool parseHitronReply(const QByteArray &datagram, int deviceClass, camInfo &out)
{
    using namespace Hitron;

    // The record is reset and filled before the checks at the end, so out is overwritten even when
    // the result is false.
    out = camInfo();
    const QByteArray packet = fitted(datagram, PacketSize);

    out.type = QStringLiteral("HITRON");
    out.model = readLatin1(packet, Model);
    out.name = out.model;
    out.ip = readLatin1(packet, IpAddress);
    out.mac = readLatin1(packet, MacText).toUpper();
    out.netmask = readLatin1(packet, Netmask);
    out.version = readLatin1(packet, FirmwareVersion);
    out.gateway = AssumedGateway::forAddress(out.ip);
    out.serialNumber = QStringLiteral("N/A");
    // Any text other than exactly "0" counts as DHCP, an empty field included.
    out.dhcp = readLatin1(packet, Dhcp) == QLatin1String("0") ? QStringLiteral("false") : QStringLiteral("true");
    out.httpsEnabled = readLatin1(packet, HttpsEnabled) == QLatin1String("1");
    // With HTTPS on, httpPort holds the HTTPS port: texts "80" and "443" with the flag "1" give
    // "443". Readers need httpsEnabled to know which kind it is.
    out.httpPort = readLatin1(packet, out.httpsEnabled ? HttpsPort : HttpPort);
    out.webPort = out.httpPort;

    // The reply carries no magic, so the MAC text is what tells a camera's
    // reply from any other 740 bytes on the port; the device table is keyed
    // by it as well.
    if (!MacAddress::isValid(out.mac))
        return false;
    return DeviceClasses::keeps(deviceClass, out.type, out.name);
}
