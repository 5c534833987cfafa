/*
 * The login handle stays in the object between the two steps, so begin() and finish() work in the
 * same session. begin() stores whether the ONVIF change worked, and finish() combines that with
 * its own result into one outcome. A negative handle means no session is open, and both finish()
 * and logout() rely on that.
 */
#include "bulk/TvtPasswordChange.h"

#include "platform/vendor/TvtSdkLibrary.h"

#include <QDebug>

TvtPasswordChange::TvtPasswordChange(TvtSdkLibrary &sdk, const QString &ip, const QString &dataPort,
                                     const AppSettings::Account &account, const QString &newPassword)
    : m_sdk(sdk)
    , m_ip(ip)
    , m_dataPort(dataPort)
    , m_account(account)
    , m_newPassword(newPassword)
{
}

// Covers a caller that drops the object after begin() without reaching finish().
TvtPasswordChange::~TvtPasswordChange()
{
    logout();
}

void TvtPasswordChange::logout()
{
    if (m_handle < 0)
        return;
    m_sdk.logout(m_handle);
    // Makes a second call harmless, as when the destructor runs after finish().
    m_handle = -1;
}

bool TvtPasswordChange::begin()
{
    TvtLoginRecord record{};
    m_handle = tvtLogin(m_sdk, m_ip, m_dataPort, m_account.user, m_account.password, record);
    if (m_handle < 0) {
        qDebug().noquote() << "Failed NET_SDK_Login:" << m_ip;
        m_outcome = Outcome::LoginRefused;
        return false;
    }
    // A failure here is only remembered and logged; begin() still returns true so that the user's
    // password is tried as well.
    m_onvifChanged = m_sdk.modifyIntegrateUser(m_handle, m_account.user.toUtf8(), m_newPassword.toUtf8());
    if (!m_onvifChanged)
        qDebug().noquote() << "Failed NET_SDK_ModifyIntegrateUser:" << m_ip << m_sdk.lastError();
    return true;
}

TvtPasswordChange::Outcome TvtPasswordChange::finish()
{
    // Without an open session the stored outcome is returned unchanged, so a repeated finish()
    // changes nothing on the device.
    if (m_handle < 0)
        return m_outcome;
    const bool userChanged = tvtChangeUserPassword(m_sdk, m_handle, m_account.user, m_newPassword);
    if (!userChanged)
        qDebug().noquote() << "Failed NET_SDK_UserManage:" << m_ip << m_sdk.lastError();
    // For example, a failed ONVIF change followed by a successful user change gives UserOnly.
    if (userChanged && m_onvifChanged)
        m_outcome = Outcome::BothChanged;
    else if (userChanged)
        m_outcome = Outcome::UserOnly;
    else if (m_onvifChanged)
        m_outcome = Outcome::OnvifOnly;
    else
        m_outcome = Outcome::NeitherChanged;
    logout();
    return m_outcome;
}
