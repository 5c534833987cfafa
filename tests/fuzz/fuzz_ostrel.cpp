// OSTREL's 892-byte reply on port 1088.
#include "FuzzSupport.h"

#include "protocol/OstrelPacket.h"
#include "base/DeviceClasses.h"
#include "base/MacAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram = Fuzz::rawBytes(data, size);
    Ostrel::versionText(datagram.left(4));
    for (int deviceClass = ClassAll; deviceClass <= ClassOnvif; ++deviceClass) {
        camInfo info;
        if (parseOstrelReply(datagram, deviceClass, info)) {
            FUZZ_CHECK(MacAddress::isValid(info.mac));
            // A kept reply names an address or a MAC.
            FUZZ_CHECK(!info.ip.isEmpty() || info.mac != QLatin1String("00:00:00:00:00:00"));
        }
    }
    return 0;
}
