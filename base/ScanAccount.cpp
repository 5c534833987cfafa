/*
 * Chooses an account whole: a given user name wins, then the complete common account, then the
 * default.
 */
#include "base/ScanAccount.h"

#include "base/ProcessState.h"

AppSettings::Account commonAccountOr(const AppSettings::Account &common, const AppSettings::Account &fallback)
{
    // A half-filled account counts as none, so a user name is never paired with the other
    // account's password.
    if (common.user.isEmpty() || common.password.isEmpty())
        return fallback;
    return common;
}

AppSettings::Account scanCameraAccount(bool *usedDefault)
{
    const bool common = !commonUsername.isEmpty() && !commonPassword.isEmpty();
    if (usedDefault)
        *usedDefault = !common;
    return commonAccountOr({ commonUsername, commonPassword }, AppSettings::defaultCameraAccount());
}

AppSettings::Account deviceQueryAccount(const AppSettings::Account &given)
{
    if (!given.user.isEmpty())
        return given;
    return scanCameraAccount();
}
