/*
 * The family key is compared first, so the MAC is searched only in RN records.
 */
#include "base/DeviceKinds.h"

#include "base/MacAddress.h"

bool isEncoderProtocolDevice(const camInfo &info)
{
    return info.type == QLatin1String("RN") && MacAddress::holdsEncoderBlock(info.mac);
}
