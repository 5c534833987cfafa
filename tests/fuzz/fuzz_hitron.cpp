// HITRON's 740-byte packet: the discovery reply, a command's answer, and the
// commands built from the texts the camera reported.
#include "FuzzSupport.h"

#include "protocol/HitronPacket.h"
#include "base/DeviceClasses.h"
#include "base/MacAddress.h"

// Reads one datagram as a command's answer, then as a discovery reply once per device class from
// ClassAll to ClassOnvif. The commands are built only in the ClassAll round, so an accepted reply
// goes through the three builders once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram = Fuzz::rawBytes(data, size);

    const Hitron::Answer answer = Hitron::readAnswer(datagram);
    FUZZ_CHECK(answer.macText.size() <= Hitron::MacText.size);

    for (int deviceClass = ClassAll; deviceClass <= ClassOnvif; ++deviceClass) {
        camInfo info;
        if (!parseHitronReply(datagram, deviceClass, info))
            continue;
        FUZZ_CHECK(MacAddress::isValid(info.mac));
        if (deviceClass != ClassAll)
            continue;
        // The texts come from the datagram and can have odd lengths, yet the packet must keep its
        // fixed size.
        FUZZ_CHECK(Hitron::buildSetIp(info.mac, info.ip, info.ip, info.netmask, info.gateway).size()
                   == Hitron::PacketSize);
        FUZZ_CHECK(Hitron::buildReboot(info.mac, info.ip).size() == Hitron::PacketSize);
        FUZZ_CHECK(Hitron::buildDefault(info.mac, info.ip).size() == Hitron::PacketSize);
    }
    return 0;
}
