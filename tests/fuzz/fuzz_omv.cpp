// OMV's key=value discovery text, and the set commands built from the MAC
// and name a camera reported.
#include "FuzzSupport.h"

#include "protocol/OmvMessage.h"
#include "base/DeviceClasses.h"
#include "base/MacAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram = Fuzz::rawBytes(data, size);
    for (int deviceClass = ClassAll; deviceClass <= ClassOnvif; ++deviceClass) {
        camInfo info;
        if (!parseOmvReply(datagram, deviceClass, info))
            continue;
        FUZZ_CHECK(MacAddress::isValid(info.mac));
        if (deviceClass != ClassAll)
            continue;
        Omv::Account account{ QStringLiteral("admin"), QStringLiteral("secret"), QStringLiteral("Ab3dE6gH9jK") };
        Omv::buildSetDhcp(info.mac, info.name, account);
        Omv::buildSetStatic(info.mac, info.name, info.ip, info.netmask, info.gateway, std::nullopt);
    }
    return 0;
}
