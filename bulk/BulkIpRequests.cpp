/*
 * Turns a device's record, its new address and the typed account into the bytes of each family's
 * command. Each function fills a settings structure or an argument list and leaves the encoding to
 * the protocol builder it calls. Nothing is sent and no state is kept between calls. Port and DNS
 * texts that need another form pass through the small helpers first, while the address texts go on
 * as they are.
 */
#include "bulk/BulkIpRequests.h"

#include "protocol/DeviceRecord.h"
#include "protocol/GlintSetIpPacket.h"
#include "protocol/HitronPacket.h"
#include "protocol/OmvMessage.h"
#include "protocol/QzPacket.h"
#include "protocol/TruenPacket.h"
#include "protocol/TvtIpsetMessage.h"

namespace BulkIpRequests {

namespace {

constexpr quint32 BulkSequence = 0;

// The port as the device's packet takes it: the low 16 bits of the number.
QString port16(const QString &decimal)
{
    // "8080" stays "8080", "70000" becomes "4464" (70000 - 65536), and an empty, negative or
    // non-numeric text becomes "0".
    bool ok = false;
    const uint value = decimal.trimmed().toUInt(&ok);
    return QString::number(ok ? (value & 0xFFFFu) : 0u);
}

// Only the exact text "..." is emptied; any other text passes unchanged.
QString dnsText(const QString &dns)
{
    return dns == QLatin1String("...") ? QString() : dns;
}

// Unlike port16() this keeps the whole number: "70000" stays 70000. Text that does not parse gives
// 0.
quint32 decimal(const QString &text)
{
    bool ok = false;
    const uint value = text.trimmed().toUInt(&ok);
    return ok ? value : 0;
}

} // namespace

QByteArray qzSetNetwork(const camInfo &info, const Assignment &to, const QString &sourceMac)
{
    QzPacket::QzNetworkSettings s;
    s.model = info.model;
    s.addressMode = QStringLiteral("S");
    s.pppoeUser = info.pppoeUser;
    s.pppoePassword = info.pppoePassword;
    s.ipAddress = to.ip;
    s.netmask = to.netmask;
    s.macText = info.mac;
    s.gateway = to.gateway;
    s.dns1 = dnsText(info.dns);
    s.dns2 = dnsText(info.altDns);
    s.ddnsEnabled = info.ddnsEnabled;
    // toInt() returns 0 on failure, so an empty or non-numeric index is sent as provider 0.
    s.ddnsProvider = static_cast<quint32>(info.ddnsServerIndex.trimmed().toInt());
    s.ddnsProviderAsNumber = true;
    s.ddnsUser = info.ddnsUser;
    s.ddnsPassword = info.ddnsPassword;
    s.ddnsServerName = info.ddnsVideoServer;
    s.commandPort = port16(info.commandPort);
    s.livePort = port16(info.livePort);
    s.audioPort = port16(info.audioPort);
    s.downloadPort = port16(info.downloadPort);
    s.httpPort = port16(info.webPort);
    s.recordingPort = port16(info.recordingPort);
    s.kernelVersion = info.kernelVersion;
    s.serverVersion = info.serverVersion;
    // The device's MAC goes in twice, here and as macText in the settings; both have to name the
    // same device.
    return QzPacket::buildSetNetworkPacket(sourceMac, info.mac, BulkSequence, s);
}

QByteArray qzReboot(const camInfo &info, const QString &sourceMac)
{
    return QzPacket::buildRebootPacket(sourceMac, info.mac, BulkSequence);
}

QByteArray recordSetNetwork(const camInfo &info, const Assignment &to, const Account &account)
{
    DeviceRecord::NetworkSettings settings;
    settings.dhcp = false;
    settings.ipAddress = to.ip;
    settings.netmask = to.netmask;
    settings.gateway = to.gateway;
    settings.dns = info.dns;
    // DNS and ports come from the record, because an Assignment has neither.
    settings.ports = DeviceRecord::Ports::fromDevice(info);
    // The builder works from the device's own reply, so info must still hold the bytes in
    // rawReply.
    return DeviceRecord::buildSetNetwork(info.rawReply, account.user, account.password, settings);
}

QByteArray omvSetStatic(const camInfo &info, const Assignment &to, const Account &account, const QString &authToken)
{
    // An empty optional, not an account with empty fields, tells the builder that the camera asked
    // for none.
    std::optional<Omv::Account> omvAccount;
    if (info.authRequired)
        omvAccount = Omv::Account{ account.user, account.password, authToken };
    return Omv::buildSetStatic(info.mac, info.name, to.ip, to.netmask, to.gateway, omvAccount);
}

QByteArray hitronSetIp(const camInfo &info, const Assignment &to)
{
    // The current address comes before the new one. All the arguments are texts, so the compiler
    // would not notice a swap.
    return Hitron::buildSetIp(info.mac, info.ip, to.ip, to.netmask, to.gateway);
}

QByteArray tvtSet(const camInfo &info, const Assignment &to, const QString &password)
{
    return TvtIpset::buildSet(info.mac, TvtIpset::StaticAddress{ to.ip, to.netmask, to.gateway }, password);
}

QByteArray glintSetIp(const camInfo &info, const Assignment &to, const Account &account)
{
    // The false selects static mode. The ports go in as the record's own texts, web before
    // command, without port16() or decimal().
    return buildGlintSetIpPacket(account.user, account.password, false, info.mac, to.ip, to.netmask, to.gateway,
                                 info.webPort, info.commandPort);
}

QByteArray truenIpSet(const camInfo &info, const Assignment &to, const Account &account)
{
    Truen::IpSettings s;
    s.mac = info.mac;
    s.dhcp = false;
    s.ipAddress = to.ip;
    s.gateway = to.gateway;
    s.netmask = to.netmask;
    // The data port is the record's live port. This packet takes numbers, so a port text that does
    // not parse is sent as 0.
    s.dataPort = decimal(info.livePort);
    s.httpPort = decimal(info.webPort);
    s.userName = account.user;
    s.password = account.password;
    return Truen::buildIpSet(s);
}

} // namespace BulkIpRequests
