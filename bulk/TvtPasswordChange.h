#pragma once

#include "base/AppSettings.h"

#include <QString>

#include <cstdint>

class TvtSdkLibrary;

// Changes the password of one TVT device through the vendor SDK: a login
// with the current account, the ONVIF credentials (ModifyIntegrateUser),
// a pause the devices need between the two changes, the user's own password
// (UserManage), logout. The pause belongs to the caller, which waits on a
// timer between begin() and finish(); the object logs out when it ends, on
// every path, so a login is never left open. Widget-free.
class TvtPasswordChange
{
public:
    enum class Outcome { LoginRefused, BothChanged, UserOnly, OnvifOnly, NeitherChanged };

    TvtPasswordChange(TvtSdkLibrary &sdk, const QString &ip, const QString &dataPort,
                      const AppSettings::Account &account, const QString &newPassword);
    ~TvtPasswordChange();
    TvtPasswordChange(const TvtPasswordChange &) = delete;
    TvtPasswordChange &operator=(const TvtPasswordChange &) = delete;

    // Login and the ONVIF change. False when the login was refused: there is
    // nothing left to do (outcome() is LoginRefused, no logout follows).
    bool begin();
    // The user's password, then logout. Call after begin() returned true.
    Outcome finish();

    Outcome outcome() const { return m_outcome; }

private:
    void logout();

    TvtSdkLibrary &m_sdk;
    QString m_ip;
    QString m_dataPort;
    AppSettings::Account m_account;
    QString m_newPassword;
    int32_t m_handle = -1;
    bool m_onvifChanged = false;
    Outcome m_outcome = Outcome::LoginRefused;
};
