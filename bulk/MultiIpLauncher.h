#pragma once

class UDiscoverForm;

// The page's "Bulk IP Assignment": the checked rows in the table's order,
// less the devices of a kind that takes no address (DeviceFamily::refusesKind,
// listed once by model), go to a modal MultiIpSetting; closing it after an
// apply rescans through the page.
void launchMultiIpSetting(UDiscoverForm *page);
