#pragma once

#include "base/AppSettings.h"

// The rules for which account the program itself sends to a device. They
// live here alone; the HTTP and Digest helpers below take the account they
// are given and apply no rule of their own.

// The common camera account when both its user name and its password are
// set, otherwise fallback.
AppSettings::Account commonAccountOr(const AppSettings::Account &common, const AppSettings::Account &fallback);

// The account the scan itself uses when it asks a device for more than its
// discovery reply: the common camera account when both its user name and its
// password are set, otherwise the default camera account (*usedDefault then
// says so, because a refusal of the built-in account means something else to
// the user than a refusal of the one they typed).
AppSettings::Account scanCameraAccount(bool *usedDefault = nullptr);

// The account of a device query whose caller may leave the account open: a
// non-empty user name is kept together with its password, even an empty
// one; an empty user name takes the scan's account above (the common camera
// account, else the default camera account), whole.
AppSettings::Account deviceQueryAccount(const AppSettings::Account &given);
