/*
 * Supplies the firmware upgrade's headings, model codes and stall limits, each from a stored
 * setting with a built-in fallback. Every function hands AppSettings its key and default on each
 * call and keeps no stored result here; only the built-in headings are held in a static.
 */
#include "firmware/FirmwareSettings.h"

#include "base/AppSettings.h"

namespace FirmwareSettings {

QStringList groupHeadings()
{
    static const QStringList defaults = {
        QStringLiteral("QZ Ambarella 2M Firmware\n"), QStringLiteral("QZ Ambarella 4M Firmware\n"),
        QStringLiteral("QZ Ambarella CaaS Firmware\n"), QStringLiteral("QZ Encoder 1M Firmware\n"),
        QStringLiteral("QZ Encoder 2M Firmware\n"), QStringLiteral("QZ Surround Firmware\n"),
        QStringLiteral("QZ Vorpex Firmware\n"), QStringLiteral("QZ OMV Firmware\n"),
        QStringLiteral("QZ Camera Firmware\n"),
    };
    const QStringList stored = AppSettings::textList(QStringLiteral("firmware/groupHeadings"), defaults);
    // Headings belong to groups by position, so a stored list with 8 or 10 entries is dropped
    // whole; using it would leave a group without a heading or shift the ones after it.
    return stored.size() == defaults.size() ? stored : defaults;
}

QStringList refusedModelCodes()
{
    return AppSettings::modelCodeList(QStringLiteral("firmware/refusedModelCodes"),
                                      { QStringLiteral("QZC-X2B1"), QStringLiteral("QZC-X4D1") });
}

QStringList rnPlainImageModelCodes()
{
    return AppSettings::modelCodeList(QStringLiteral("firmware/rnPlainImageModelCodes"),
                    { QStringLiteral("QZC-B2A1"), QStringLiteral("QZC-B2A2"), QStringLiteral("QZC-D2A1"),
                      QStringLiteral("QZC-D2A2"), QStringLiteral("QZC-V2A1") });
}

QStringList rnEnImageModelCodes()
{
    return AppSettings::modelCodeList(QStringLiteral("firmware/rnEnImageModelCodes"),
                    { QStringLiteral("QZC-E2B1"), QStringLiteral("QZC-E2B2"), QStringLiteral("QZC-E2D1"),
                      QStringLiteral("QZC-E2D2"), QStringLiteral("QZC-E2V1"), QStringLiteral("QZC-E2V2") });
}

int uploadStallWindowMs()
{
    return AppSettings::positiveMs(QStringLiteral("firmware/stallWindowMs"), 60000);
}

qint64 uploadStallMinBytes()
{
    // 64 * 1024 is 65536 bytes; with the default window of 60000 ms, that is an average of about
    // 1.1 KB a second.
    return AppSettings::positiveNumber(QStringLiteral("firmware/stallMinBytes"), 64 * 1024);
}

} // namespace FirmwareSettings
