#pragma once

class UDiscoverForm;

// The page's "Bulk Password Assignment": the checked rows in the table's
// order go to a modal MultiPasswordSetting, which greys the devices it does
// not serve in its own table. Closing it starts no scan.
void launchMultiPwSetting(UDiscoverForm *page);
