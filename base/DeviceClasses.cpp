/*
 * Answers which device families a scan class looks for and which found devices it lists, all from
 * one constant table. keeps() and scans() look up a row by class and family, runsProbeRounds()
 * walks the class's rows, and onvifReportsEvery() asks scans() for one family. A class number
 * without rows gets false from all four.
 */
#include "base/DeviceClasses.h"

namespace DeviceClasses {

namespace {

struct Kept
{
    DeviceClass deviceClass;
    const char *family;
    // When set, only devices whose name contains this text (case-sensitive).
    const char *nameHolds;
};

// One row per family a class lists.
constexpr Kept kTable[] = {
    { ClassAll, "QZ", nullptr },
    { ClassAll, "GLINT", nullptr },
    { ClassAll, "RN", nullptr },
    { ClassAll, "MOLT", nullptr },
    { ClassAll, "MINI", nullptr },
    { ClassAll, "iSCSI", nullptr },
    { ClassAll, "ETRO", nullptr },
    { ClassAll, "HITRON", nullptr },
    { ClassAll, "OMV", nullptr },
    { ClassAll, "TRUEN", nullptr },
    { ClassAll, "OSTREL", nullptr },
    { ClassAll, "TVT", nullptr },
    { ClassAll, "TONMIND", nullptr },

    { ClassQzCamera, "QZ", nullptr },
    { ClassQzCamera, "RN", nullptr },
    { ClassQzCamera, "ETRO", nullptr },
    { ClassQzCamera, "HITRON", "QZC" },
    { ClassQzCamera, "OMV", nullptr },
    { ClassQzCamera, "TRUEN", nullptr },
    { ClassQzCamera, "TVT", nullptr },

    { ClassMeridox, "TONMIND", nullptr },

    { ClassKestra, "GLINT", nullptr },
    { ClassKestra, "HITRON", "QZ-TRK16E" },
    { ClassKestra, "OSTREL", nullptr },

    { ClassVidev, "MOLT", nullptr },
    { ClassVidev, "iSCSI", nullptr },

    { ClassRereze, "MINI", nullptr },

    { ClassOnvif, "ONVIF", nullptr },
};

// Returns the first match, so a class and family pair can have one row and therefore one name
// filter; a second row for the pair would never be reached. Families compare case-sensitively.
const Kept *find(int deviceClass, const QString &family)
{
    for (const Kept &row : kTable) {
        if (row.deviceClass == deviceClass && family == QLatin1String(row.family))
            return &row;
    }
    return nullptr;
}

// qstrcmp compares the characters; == on two char pointers would compare addresses.
bool foundByOnvifPass(const char *family)
{
    return qstrcmp(family, "ONVIF") == 0 || qstrcmp(family, "TONMIND") == 0;
}

} // namespace

bool keeps(int deviceClass, const QString &family, const QString &name)
{
    const Kept *row = find(deviceClass, family);
    // For ClassKestra, a HITRON device named "QZ-TRK16E-2" is kept and "QZC-100" is not. With the
    // default empty name such a split family is refused here, although scans() says true.
    return row && (!row->nameHolds || name.contains(QLatin1String(row->nameHolds)));
}

bool scans(int deviceClass, const QString &family)
{
    return find(deviceClass, family) != nullptr;
}

bool runsProbeRounds(int deviceClass)
{
    // One family outside the ONVIF pass is enough. ClassMeridox lists only TONMIND and ClassOnvif
    // only ONVIF, so both give false; ClassAll gives true at its QZ row.
    for (const Kept &row : kTable) {
        if (row.deviceClass == deviceClass && !foundByOnvifPass(row.family))
            return true;
    }
    return false;
}

bool onvifReportsEvery(int deviceClass)
{
    return scans(deviceClass, QStringLiteral("ONVIF"));
}

} // namespace DeviceClasses
