#include "base/DeviceKinds.h"

QString encoderMacBlock()
{
    return QStringLiteral("00:0A:61:");
}

bool isEncoderProtocolDevice(const camInfo &info)
{
    return info.type == QLatin1String("RN") && info.mac.contains(encoderMacBlock());
}
