// The maker's 1024-byte reply on port 1000, and the set-network and reboot
// commands the QZ dialog builds back from what the reply said.
#include "FuzzSupport.h"

#include "base/DeviceClasses.h"
#include "base/MacAddress.h"
#include "protocol/QzPacket.h"

namespace {

QzPacket::QzNetworkSettings settingsFrom(const camInfo &info)
{
    QzPacket::QzNetworkSettings s;
    s.model = info.model;
    s.addressMode = info.dhcp == QLatin1String("true") ? QStringLiteral("D") : QStringLiteral("S");
    s.pppoeUser = info.pppoeUser;
    s.pppoePassword = info.pppoePassword;
    s.ipAddress = info.ip;
    s.netmask = info.netmask;
    s.macText = info.mac;
    s.gateway = info.gateway;
    s.dns1 = info.dns;
    s.dns2 = info.altDns;
    s.ddnsEnabled = info.ddnsEnabled;
    s.ddnsProvider = info.ddnsServerIndex.toUInt();
    s.ddnsUser = info.ddnsUser;
    s.ddnsPassword = info.ddnsPassword;
    s.ddnsServerName = info.ddnsVideoServer;
    s.commandPort = info.commandPort;
    s.livePort = info.livePort;
    s.audioPort = info.audioPort;
    s.downloadPort = info.downloadPort;
    s.httpPort = info.httpPort;
    s.recordingPort = info.recordingPort;
    s.kernelVersion = info.kernelVersion;
    s.serverVersion = info.serverVersion;
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Read once, as the scan engine reads them once per scan.
    static const ReplyParserSettings settings;
    const QByteArray datagram = Fuzz::rawBytes(data, size);
    for (int deviceClass = ClassAll; deviceClass <= ClassOnvif; ++deviceClass) {
        camInfo info;
        if (!QzPacket::parseQzReply(datagram, deviceClass, info, settings))
            continue;
        FUZZ_CHECK(MacAddress::isValid(info.mac));
        FUZZ_CHECK(info.type == QLatin1String("QZ") || info.type == QLatin1String("GLINT"));
        if (deviceClass != ClassAll)
            continue;
        // The dialog's commands start from the device's own texts: a
        // version or a port that is not one must still give a whole packet.
        QzSequence sequence;
        sequence = 7;
        const QByteArray set = QzPacket::buildSetNetworkPacket(QStringLiteral("02:00:00:00:00:01"), info.mac,
                                                               sequence, settingsFrom(info));
        FUZZ_CHECK(set.size() == QzPacket::PacketSize);
        const QByteArray reboot = QzPacket::buildRebootPacket(QStringLiteral("02:00:00:00:00:01"), info.mac, sequence);
        FUZZ_CHECK(reboot.size() == QzPacket::PacketSize);
    }
    return 0;
}
