#pragma once

#include "base/camInfo.h"

#include <QHash>
#include <QString>
#include <QStringList>

class UDiscoverForm;

// Which checked devices the codec dialog can take: RN cameras and TVT
// devices of kind 1.
struct CodecAdmission
{
    // Model texts of the refused records, each once, in the order first met
    // ("Unknown Model" for an empty model outside RN and TVT).
    QStringList unsupportedModels;
    // Refused records plus MACs the device table lacks.
    int skipped = 0;
};
CodecAdmission admitForCodec(const QHash<QString, camInfo> *deviceTable, const QStringList &macs);

// The page's "Bulk Codec Assignment": the boxes for no checked row and for
// unsupported models, then the codec dialog for the rest, run modally.
void launchCodecSetting(UDiscoverForm *page);
