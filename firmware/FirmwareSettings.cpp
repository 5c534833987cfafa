#include "firmware/FirmwareSettings.h"

#include <QSettings>

namespace FirmwareSettings {

namespace {

QStringList codeList(const QString &key, const QStringList &defaults)
{
    QSettings settings;
    const QStringList stored = settings.value(key, defaults).toStringList();
    QStringList codes;
    for (const QString &code : stored) {
        // An empty code would be found in every model text.
        if (!code.isEmpty())
            codes << code;
    }
    return codes;
}

} // namespace

QStringList groupHeadings()
{
    static const QStringList defaults = {
        QStringLiteral("QZ Ambarella 2M Firmware\n"), QStringLiteral("QZ Ambarella 4M Firmware\n"),
        QStringLiteral("QZ Ambarella CaaS Firmware\n"), QStringLiteral("QZ Encoder 1M Firmware\n"),
        QStringLiteral("QZ Encoder 2M Firmware\n"), QStringLiteral("QZ Surround Firmware\n"),
        QStringLiteral("QZ Vorpex Firmware\n"), QStringLiteral("QZ OMV Firmware\n"),
        QStringLiteral("QZ Camera Firmware\n"),
    };
    QSettings settings;
    const QStringList stored = settings.value(QStringLiteral("firmware/groupHeadings"), defaults).toStringList();
    return stored.size() == defaults.size() ? stored : defaults;
}

QStringList refusedModelCodes()
{
    return codeList(QStringLiteral("firmware/refusedModelCodes"),
                    { QStringLiteral("QZC-X2B1"), QStringLiteral("QZC-X4D1") });
}

QStringList rnPlainImageModelCodes()
{
    return codeList(QStringLiteral("firmware/rnPlainImageModelCodes"),
                    { QStringLiteral("QZC-B2A1"), QStringLiteral("QZC-B2A2"), QStringLiteral("QZC-D2A1"),
                      QStringLiteral("QZC-D2A2"), QStringLiteral("QZC-V2A1") });
}

QStringList rnEnImageModelCodes()
{
    return codeList(QStringLiteral("firmware/rnEnImageModelCodes"),
                    { QStringLiteral("QZC-E2B1"), QStringLiteral("QZC-E2B2"), QStringLiteral("QZC-E2D1"),
                      QStringLiteral("QZC-E2D2"), QStringLiteral("QZC-E2V1"), QStringLiteral("QZC-E2V2") });
}

} // namespace FirmwareSettings
