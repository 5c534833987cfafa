#pragma once

#include "base/camInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

// Which checked devices may be upgraded together, and which rows can take a
// given firmware file. Plain rules over device records and names, so that
// they can be checked without a window.

// The firmware admission of one device by family key and MAC text: whether
// its family (DeviceFamily::of) offers Capability::Firmware.
bool hasFwUpgrade(const QString &asCamtype, const QString &asMac);

struct FwAdmissionRules
{
    // Nine product-family headings (FirmwareSettings::groupHeadings order).
    QStringList groupHeadings;
    // Model codes refused although their family is admitted.
    QStringList refusedModelCodes;

    static FwAdmissionRules fromSettings();
};

struct FwAdmission
{
    bool unsupported = false;   // a device of no admitted family or kind
    bool mixedPlatform = false; // a platform key other than the first device's
    // The refusal message: why, then the models by group. Empty when admitted.
    QString refusalText;

    bool admitted() const { return !unsupported && !mixedPlatform; }
};

// Admits the checked devices, given in the order the launcher collected
// them (the first one's platform key is the reference). A device missing
// from the device table comes as a default record.
FwAdmission admitFwUpgrade(const QList<camInfo> &devices, const FwAdmissionRules &rules);

struct FwRowRules
{
    QStringList rnPlainImageModelCodes; // RN names that take only images without "EN"
    QStringList rnEnImageModelCodes;    // RN names that take only images with "EN"

    static FwRowRules fromSettings();
};

// Whether a row (family key, device name and MAC text, as its first cell
// holds them) can take a file of fileType: none unless its family is admitted
// to firmware (hasFwUpgrade); then OMV the OMV image, QZ the kernel and
// server images, RN the two image kinds (narrowed by the two model lists),
// TVT the two archive kinds, TRUEN any kind. Case-sensitive; a model code
// matches anywhere in the name.
bool fwFileSuitsRow(const QString &familyKey, const QString &name, int fileType, const FwRowRules &rules,
                    const QString &mac = QString());
