#pragma once

#include <QString>

#include <functional>

class UDiscoverForm;

// The dialogs opened from the page live in the layers above it (setup/,
// bulk/, firmware/), which the page cannot see. The main window installs one
// opener per dialog; the page's slots call them. An opener left empty does
// nothing.
struct PageLaunchers
{
    // The single-device setup of the record stored under mac.
    std::function<void(UDiscoverForm *page, const QString &mac)> networkSetup;
    // The bulk and firmware launchers: each reads the checked rows and the
    // device table from the page itself.
    std::function<void(UDiscoverForm *page)> multiIpSetting;
    std::function<void(UDiscoverForm *page)> multiPwSetting;
    std::function<void(UDiscoverForm *page)> codecSetting;
    std::function<void(UDiscoverForm *page)> timeSetting;
    std::function<void(UDiscoverForm *page)> fwUpgrade;
};
