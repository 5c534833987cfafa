#pragma once

#include <QStringList>

class UDiscoverForm;

// The page's "FW Upgrade" button: the checked devices are admitted together
// or not at all (one box says what was refused), then the firmware dialog
// runs modally for them. The main window installs open() as the page's
// firmware opener.
namespace FwUpgradeLauncher {

// MAC texts of the checked rows, walked in the page model's own order (the
// order the page filled it, not the order the sorted view shows), skipping
// rows the filter hides.
QStringList checkedMacs(UDiscoverForm *page);

void open(UDiscoverForm *page);

} // namespace FwUpgradeLauncher
