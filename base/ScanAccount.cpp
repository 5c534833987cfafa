#include "base/ScanAccount.h"

#include "base/ProcessState.h"

AppSettings::Account scanCameraAccount(bool *usedDefault)
{
    const bool common = !commonUsername.isEmpty() && !commonPassword.isEmpty();
    if (usedDefault)
        *usedDefault = !common;
    if (common)
        return { commonUsername, commonPassword };
    return AppSettings::defaultCameraAccount();
}
