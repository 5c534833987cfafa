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
constexpr unsigned Address = bit(Capability::AddressAssignment);
constexpr unsigned Reset = bit(Capability::FactoryReset);

struct Row
{
    Family family;
    const char *key; // camInfo::type
    unsigned capabilities;
};

// One row per family. The encoder-protocol devices share the RN key; they
// have their own setup dialog and take codec and date/time like the other RN
// devices, and a static address, but neither a password change, a factory
// reset nor a firmware upgrade from here. ONVIF and OSTREL devices take no
// address: the bulk IP dialog names them in its refusal.
constexpr Row kTable[] = {
    { Family::Qz, "QZ", Setup | Firmware | Address },
    { Family::Glint, "GLINT", Setup | Address },
    { Family::Rn, "RN", Setup | Password | Codec | Time | Firmware | Address | Reset },
    { Family::RnEncoder, "RN", Setup | Codec | Time | Address },
    { Family::Molt, "MOLT", Setup | Address },
    { Family::Mini, "MINI", Setup | Address },
    { Family::Iscsi, "iSCSI", Setup | Address },
    { Family::Omv, "OMV", Setup | Firmware | Address },
    { Family::Etro, "ETRO", Setup | Address },
    { Family::Hitron, "HITRON", Setup | Password | Address | Reset },
    { Family::Tvt, "TVT", Setup | Password | Codec | Time | Firmware | Address | Reset },
    { Family::Tonmind, "TONMIND", Setup | Address | Reset },
    { Family::Truen, "TRUEN", Setup | Time | Firmware | Address | Reset },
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
    if (family == Family::Rn && isEncoderProtocolMac(mac))
        return Family::RnEncoder;
    return family;
}

bool isEncoderProtocolMac(const QString &mac)
{
    return MacAddress::holdsEncoderBlock(mac);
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

bool refuses(Family family, Capability capability)
{
    return family != Family::Unknown && !supports(family, capability);
}

bool refusesKind(const camInfo &info, Capability capability)
{
    return supports(of(info), capability) && !admits(info, capability);
}

bool isTrk16eRecorder(const camInfo &info)
{
    return of(info) == Family::Hitron && info.model.contains(QLatin1String("QZ-TRK16E"));
}

} // namespace DeviceFamily
