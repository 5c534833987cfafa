#pragma once

#include "base/AppSettings.h"

// The account the scan itself uses when it asks a device for more than its
// discovery reply: the common camera account when both its user name and its
// password are set, otherwise the default camera account (*usedDefault then
// says so, because a refusal of the built-in account means something else to
// the user than a refusal of the one they typed).
AppSettings::Account scanCameraAccount(bool *usedDefault = nullptr);
