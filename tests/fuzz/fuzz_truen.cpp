// TRUEN's search reply on port 64988, and the settings packet built from it.
#include "FuzzSupport.h"

#include "base/DeviceClasses.h"
#include "base/MacAddress.h"
#include "protocol/TruenPacket.h"

// Parses one datagram as a search reply once per device class and, in the ClassAll round, turns
// the parsed record into a settings packet whose size must not depend on the texts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram = Fuzz::rawBytes(data, size);
    Truen::isSearchReply(datagram);
    for (int deviceClass = ClassAll; deviceClass <= ClassOnvif; ++deviceClass) {
        camInfo info;
        if (!parseTruenReply(datagram, deviceClass, info))
            continue;
        FUZZ_CHECK(MacAddress::isValid(info.mac));
        if (deviceClass != ClassAll)
            continue;
        Truen::IpSettings settings;
        settings.mac = info.mac;
        settings.dhcp = info.dhcp == QLatin1String("true");
        settings.ipAddress = info.ip;
        settings.gateway = info.gateway;
        settings.netmask = info.netmask;
        // toUInt() gives 0 for a text that is not a number, so such a port becomes 0.
        settings.dataPort = info.dataPort.toUInt();
        settings.httpPort = info.httpPort.toUInt();
        // Name and version serve as the account, so that parsed texts reach these two fields as
        // well.
        settings.userName = info.name;
        settings.password = info.version;
        FUZZ_CHECK(Truen::buildIpSet(settings).size() == Truen::IpSetSize);
    }
    return 0;
}
