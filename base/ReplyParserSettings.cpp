/*
 * Sets the default model tables and looks up a recorder's display name by its code.
 */
#include "base/ReplyParserSettings.h"

QString recorderDisplayName(const QList<RecorderModel> &table, const QString &modelCode)
{
    for (const RecorderModel &model : table) {
        // Entries without a code are skipped, so an empty modelCode finds nothing. The match is
        // exact and the first one wins: "TZR-N0816" gives "GLINT NVR 8CH (TZR-N0816)" from the
        // default table, while "tzr-n0816" gives an empty string.
        if (!model.code.isEmpty() && model.code == modelCode)
            return model.displayName;
    }
    return QString();
}

ReplyParserSettings::ReplyParserSettings()
    : recorderModels{
        { QStringLiteral("TZR-N0816"), QStringLiteral("GLINT NVR 8CH (TZR-N0816)") },
        { QStringLiteral("TZR-N1632"), QStringLiteral("GLINT NVR 16CH (TZR-N1632)") },
        { QStringLiteral("TZR-N3264"), QStringLiteral("GLINT NVR 32CH (TZR-N3264)") },
    }
    , rnEn2MModelCodes{
        QStringLiteral("QZC-E2B1"), QStringLiteral("QZC-E2B2"), QStringLiteral("QZC-E2D1"),
        QStringLiteral("QZC-E2D2"), QStringLiteral("QZC-E2V1"), QStringLiteral("QZC-E2V2"),
    }
    , rnEn1MModelCodes{
        QStringLiteral("QZC-E1B1"), QStringLiteral("QZC-E1D1"), QStringLiteral("QZC-E1V1"),
    }
    , onvifOstrelModel(QStringLiteral("OST-N2100"))
    , onvifPinnedModel(QStringLiteral("QZ-NVT1"))
{
}
