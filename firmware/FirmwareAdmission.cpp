/*
 * Decides whether a set of checked devices may be upgraded together, and whether one row can take
 * a given image. admitFwUpgrade makes two independent tests, support and a common platform, and
 * builds a message only when one of them fails. Its groups array collects model names under fixed
 * indexes, which must line up with the headings in the rules. fwFileSuitsRow starts from the same
 * family test, hasFwUpgrade, and then matches the file type. Both work on rule structs, which
 * fromSettings fills.
 */
#include "firmware/FirmwareAdmission.h"

#include "base/DeviceFamily.h"
#include "firmware/FirmwareFile.h"
#include "firmware/FirmwareSettings.h"

#include <QCoreApplication>

using DeviceFamily::Family;

namespace {

// The launcher's texts belong to the device list page, where it runs.
QString pageText(const char *text)
{
    // The text is the key of the translation lookup, so a literal passed here must match its
    // translation entry letter for letter.
    return QCoreApplication::translate("UDiscoverForm", text);
}

const QStringList &rnPlatformGroups()
{
    // Groups 1 to 7, in message order.
    static const QStringList keys = { QStringLiteral("amba2M"), QStringLiteral("amba4M"),
                                      QStringLiteral("ambaCaas"), QStringLiteral("en1M"),
                                      QStringLiteral("en2M"), QStringLiteral("surround"),
                                      QStringLiteral("vorpex") };
    // A key's position is its index in the groups array, from 0 for "amba2M" to 6 for "vorpex", so
    // reordering the list would put models under other headings.
    return keys;
}

// Indexes 0 to 6 belong to the platform keys above. Index 9 takes no heading from the rules;
// admitFwUpgrade supplies its text.
constexpr int kGroupOmv = 7;
constexpr int kGroupQz = 8;
constexpr int kGroupNotSupported = 9;
constexpr int kGroupCount = 10;

bool containsAny(const QString &text, const QStringList &codes)
{
    for (const QString &code : codes) {
        // Every text contains the empty string, so without this test one empty code in the
        // settings would match every name.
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
        switch (DeviceFamily::of(device)) {
        case Family::Rn: {
            // A platform key outside the list gives -1: the device then appears in no group,
            // though it can still make the selection mixed.
            const int group = rnPlatformGroups().indexOf(device.fwPlatform);
            if (group >= 0)
                listOnce(groups[group], device.model);
            break;
        }
        case Family::Omv:
            listOnce(groups[kGroupOmv], device.model);
            break;
        case Family::Qz:
            listOnce(groups[kGroupQz], device.model);
            break;
        default:
            break;
        }
    }
}

} // namespace

bool hasFwUpgrade(const QString &asCamtype, const QString &asMac)
{
    return DeviceFamily::supports(DeviceFamily::of(asCamtype, asMac), DeviceFamily::Capability::Firmware);
}

FwAdmissionRules FwAdmissionRules::fromSettings()
{
    return { FirmwareSettings::groupHeadings(), FirmwareSettings::refusedModelCodes() };
}

FwAdmission admitFwUpgrade(const QList<camInfo> &devices, const FwAdmissionRules &rules)
{
    FwAdmission admission;
    // An empty selection counts as admitted, and devices.first() below needs at least one element.
    if (devices.isEmpty())
        return admission;
    QString groups[kGroupCount];

    for (const camInfo &device : devices) {
        if (!hasFwUpgrade(device.type, device.mac) || containsAny(device.model, rules.refusedModelCodes)) {
            admission.unsupported = true;
            // A model listed here for the first time skips the next check, so one device does not
            // add it twice; a model already listed goes on to that check.
            if (!groups[kGroupNotSupported].contains(device.model)) {
                groups[kGroupNotSupported] += device.model + QStringLiteral("  ");
                continue;
            }
        }
        // Every TVT device of another kind is listed, the same model as often
        // as it was checked.
        if (DeviceFamily::isOtherTvtKind(device)) {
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
    // The platform groups are filled only for a mixed selection. When support alone fails, the
    // message lists just the unsupported models.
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
        // value() gives an empty heading when the settings hold too few, where an index access
        // would be out of range.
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

bool fwFileSuitsRow(const QString &familyKey, const QString &name, int fileType, const FwRowRules &rules,
                    const QString &mac)
{
    if (!hasFwUpgrade(familyKey, mac))
        return false;
    switch (DeviceFamily::of(familyKey, mac)) {
    case Family::Rn:
        // The plain list is tried first, so a name that matches both lists takes only images
        // without "EN".
        if (containsAny(name, rules.rnPlainImageModelCodes))
            return fileType == FwFileType::RnImg;
        if (containsAny(name, rules.rnEnImageModelCodes))
            return fileType == FwFileType::RnImgEn;
        return fileType == FwFileType::RnImgEn || fileType == FwFileType::RnImg;
    case Family::Omv:
        return fileType == FwFileType::Omv;
    case Family::Qz:
        return fileType == FwFileType::KernelRom || fileType == FwFileType::ServerRom;
    case Family::Tvt:
        return fileType == FwFileType::TvtTar || fileType == FwFileType::TvtBin;
    case Family::Truen:
        return true;
    default:
        return false;
    }
}
