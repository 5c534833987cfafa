#include "base/DeviceFamily.h"

#include "base/MacAddress.h"

namespace DeviceFamily {

namespace {

constexpr unsigned bit(Capability capability)
{
    return 1u << unsigned(capability);
}

constexpr unsigned Setup = bit(Capability::NetworkSetup);
constexpr unsigned Password = bit(Capability::PasswordChange);
constexpr unsigned Codec = bit(Capability::Codec);
constexpr unsigned Time = bit(Capability::DateTime);
constexpr unsigned Firmware = bit(Capability::Firmware);

struct Row
{
    Family family;
    const char *key; // camInfo::type
    unsigned capabilities;
};

// One row per family. The encoder-protocol devices share the RN key; they
// have their own setup dialog and take codec and date/time like the other RN
// devices, but neither a password change nor a firmware upgrade from here.
constexpr Row kTable[] = {
    { Family::Qz, "QZ", Setup | Firmware },
    { Family::Glint, "GLINT", Setup },
    { Family::Rn, "RN", Setup | Password | Codec | Time | Firmware },
    { Family::RnEncoder, "RN", Setup | Codec | Time },
    { Family::Molt, "MOLT", Setup },
    { Family::Mini, "MINI", Setup },
    { Family::Iscsi, "iSCSI", Setup },
    { Family::Omv, "OMV", Setup | Firmware },
    { Family::Etro, "ETRO", Setup },
    { Family::Hitron, "HITRON", Setup | Password },
    { Family::Tvt, "TVT", Setup | Password | Codec | Time | Firmware },
    { Family::Tonmind, "TONMIND", Setup },
    { Family::Truen, "TRUEN", Setup | Time | Firmware },
    { Family::Ostrel, "OSTREL", Setup },
    { Family::Onvif, "ONVIF", 0 },
};

const Row *rowOf(Family family)
{
    for (const Row &row : kTable) {
        if (row.family == family)
            return &row;
    }
    return nullptr;
}

// The family a key names, an RN key giving Family::Rn.
Family ofKey(const QString &key)
{
    for (const Row &row : kTable) {
        if (key == QLatin1String(row.key))
            return row.family;
    }
    return Family::Unknown;
}

} // namespace

Family of(const QString &key, const QString &mac)
{
    const Family family = ofKey(key);
    if (family == Family::Rn && MacAddress::holdsEncoderBlock(mac))
        return Family::RnEncoder;
    return family;
}

Family of(const camInfo &info)
{
    return of(info.type, info.mac);
}

Family ofByMacStart(const camInfo &info)
{
    const Family family = ofKey(info.type);
    if (family == Family::Rn && MacAddress::beginsWithEncoderBlock(info.mac))
        return Family::RnEncoder;
    return family;
}

bool isRn(Family family)
{
    return family == Family::Rn || family == Family::RnEncoder;
}

bool isEncoderProtocolDevice(const camInfo &info)
{
    return of(info) == Family::RnEncoder;
}

bool isOtherTvtKind(const camInfo &info)
{
    return of(info) == Family::Tvt && info.tvtKind != 1;
}

bool supports(Family family, Capability capability)
{
    const Row *row = rowOf(family);
    return row && (row->capabilities & bit(capability));
}

bool admits(const camInfo &info, Capability capability)
{
    if (capability != Capability::NetworkSetup && isOtherTvtKind(info))
        return false;
    return supports(of(info), capability);
}

} // namespace DeviceFamily
