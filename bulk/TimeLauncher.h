#pragma once

#include "base/camInfo.h"

#include <QHash>
#include <QString>
#include <QStringList>

class UDiscoverForm;

// Which checked devices the date/time dialog can take: those the family
// table admits to date and time (DeviceFamily::admits).
struct TimeAdmission
{
    // The MACs that go to the dialog: the checked list less every refused
    // record (its first occurrence). A MAC the device table lacks stays.
    QStringList macs;
    // Model texts of the refused records, each once, in the order first met
    // ("Unknown Model" for an empty model).
    QStringList unsupportedModels;
    // True when every MAC was refused or missing: nothing opens.
    bool nothingLeft = false;
};
TimeAdmission admitForTime(const QHash<QString, camInfo> *deviceTable, const QStringList &macs);

// The page's "Bulk Date&Time Assignment": the boxes for no checked row and
// for unsupported models, then the date/time dialog for the rest, run
// modally.
void launchTimeSetting(UDiscoverForm *page);
