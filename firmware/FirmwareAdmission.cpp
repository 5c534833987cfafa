#include "firmware/FirmwareAdmission.h"

#include "firmware/FirmwareFile.h"
#include "firmware/FirmwareSettings.h"

#include <QCoreApplication>

namespace {

// The launcher's texts belong to the device list page, where it runs.
QString pageText(const char *text)
{
    return QCoreApplication::translate("UDiscoverForm", text);
}

const QStringList &rnPlatformGroups()
{
    // Groups 1 to 7, in message order.
    static const QStringList keys = { QStringLiteral("amba2M"), QStringLiteral("amba4M"),
                                      QStringLiteral("ambaCaas"), QStringLiteral("en1M"),
                                      QStringLiteral("en2M"), QStringLiteral("surround"),
                                      QStringLiteral("vorpex") };
    return keys;
}

constexpr int kGroupOmv = 7;
constexpr int kGroupQz = 8;
constexpr int kGroupNotSupported = 9;
constexpr int kGroupCount = 10;

bool containsAny(const QString &text, const QStringList &codes)
{
    for (const QString &code : codes) {
        if (!code.isEmpty() && text.contains(code))
            return true;
    }
    return false;
}

// Appends the model once per group; a model already inside the group's
// text, even as part of a longer one, is not listed again.
void listOnce(QString &group, const QString &model)
{
    if (!group.contains(model))
        group += model + QStringLiteral("  ");
}

void groupByPlatform(const QList<camInfo> &devices, QString (&groups)[kGroupCount])
{
    for (const camInfo &device : devices) {
        if (!hasFwUpgrade(device.type, device.mac))
            continue;
        if (device.type == QLatin1String("RN")) {
            const int group = rnPlatformGroups().indexOf(device.fwPlatform);
            if (group >= 0)
                listOnce(groups[group], device.model);
        } else if (device.type == QLatin1String("OMV")) {
            listOnce(groups[kGroupOmv], device.model);
        } else if (device.type == QLatin1String("QZ")) {
            listOnce(groups[kGroupQz], device.model);
        }
    }
}

} // namespace

bool hasFwUpgrade(const QString &asCamtype, const QString &asMac)
{
    if (asCamtype == QLatin1String("RN"))
        return !asMac.contains(QLatin1String("00:0A:61:"));
    return asCamtype == QLatin1String("QZ") || asCamtype == QLatin1String("TVT") || asCamtype == QLatin1String("OMV")
           || asCamtype == QLatin1String("TRUEN");
}

FwAdmissionRules FwAdmissionRules::fromSettings()
{
    return { FirmwareSettings::groupHeadings(), FirmwareSettings::refusedModelCodes() };
}

FwAdmission admitFwUpgrade(const QList<camInfo> &devices, const FwAdmissionRules &rules)
{
    FwAdmission admission;
    if (devices.isEmpty())
        return admission;
    QString groups[kGroupCount];

    for (const camInfo &device : devices) {
        if (!hasFwUpgrade(device.type, device.mac) || containsAny(device.model, rules.refusedModelCodes)) {
            admission.unsupported = true;
            if (!groups[kGroupNotSupported].contains(device.model)) {
                groups[kGroupNotSupported] += device.model + QStringLiteral("  ");
                continue;
            }
        }
        // Every TVT device of another kind is listed, the same model as often
        // as it was checked.
        if (device.type == QLatin1String("TVT") && device.tvtKind != 1) {
            groups[kGroupNotSupported] += device.model + QStringLiteral("  ");
            admission.unsupported = true;
        }
    }

    const QString reference = devices.first().fwPlatform;
    for (const camInfo &device : devices) {
        if (device.fwPlatform != reference) {
            admission.mixedPlatform = true;
            break;
        }
    }
    if (admission.mixedPlatform)
        groupByPlatform(devices, groups);

    if (admission.admitted())
        return admission;

    QString first;
    if (admission.unsupported)
        first += pageText("Selected devices are not supported for firmware upgarde\n");
    if (admission.mixedPlatform)
        first += pageText("Selected differernt firmware type\n");

    QString list;
    for (int group = 0; group < kGroupCount; ++group) {
        if (groups[group].isEmpty())
            continue;
        const QString heading = group == kGroupNotSupported ? pageText("Not supported Firmware upgrade\n")
                                                            : rules.groupHeadings.value(group);
        list += heading + groups[group] + QStringLiteral("\n\n\n");
    }
    admission.refusalText = first + QStringLiteral("\n\n") + list;
    return admission;
}

FwRowRules FwRowRules::fromSettings()
{
    return { FirmwareSettings::rnPlainImageModelCodes(), FirmwareSettings::rnEnImageModelCodes() };
}

bool fwFileSuitsRow(const QString &familyKey, const QString &name, int fileType, const FwRowRules &rules)
{
    if (familyKey == QLatin1String("RN")) {
        if (containsAny(name, rules.rnPlainImageModelCodes))
            return fileType == FwFileType::RnImg;
        if (containsAny(name, rules.rnEnImageModelCodes))
            return fileType == FwFileType::RnImgEn;
        return fileType == FwFileType::RnImgEn || fileType == FwFileType::RnImg;
    }
    if (familyKey == QLatin1String("OMV"))
        return fileType == FwFileType::Omv;
    if (familyKey == QLatin1String("QZ"))
        return fileType == FwFileType::KernelRom || fileType == FwFileType::ServerRom;
    if (familyKey == QLatin1String("TVT"))
        return fileType == FwFileType::TvtTar || fileType == FwFileType::TvtBin;
    return familyKey == QLatin1String("HITRON") || familyKey == QLatin1String("TRUEN");
}
