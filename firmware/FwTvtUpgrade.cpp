// TVT devices upgraded through the network SDK, which transfers the file
// itself: the start per device, the poll of every upgrade's state and
// progress with the reboot countdown, and the handles and logins given back
// when every device has finished or the dialog closes.

#include "firmware/FwUpgradeDialog.h"

#include "devicelist/DeviceTableRoles.h"
#include "firmware/FwUpdateState.h"
#include "net/Pacer.h"
#include "platform/vendor/TvtSdkLibrary.h"

#include <QDebug>
#include <QStandardItem>

namespace {

// Seconds a device takes to restart after the transfer; one step of the
// countdown per tick.
constexpr int kRebootSeconds = 180;
constexpr int kCountdownStep = 3;
constexpr int kLogoutSpacingMs = 100;

} // namespace

void FwUpgradeDialog::updateTVTFirmware(QString asMac)
{
    if (m_closing || !deviceTable || !deviceTable->contains(asMac))
        return;
    const camInfo info = deviceTable->value(asMac);
    const RunFile run = m_run.type == FwFileType::None ? runOf(nullptr) : m_run;
    TvtSdkLibrary &sdk = TvtSdkLibrary::shared();
    TvtLoginRecord record;
    const int32_t loginId = tvtLogin(sdk, info.ip, info.dataPort, u_username->text(), u_password->text(), record);
    qDebug() << "TVT FW File:" << run.path;
    QStandardItem *cell = statusItemWithMAC(asMac);
    if (loginId < 0) {
        changedStatus(cell, FwUpdateState::FailedLogin);
        return;
    }

    const int32_t fileKind = run.type == FwFileType::TvtBin ? 1 : 0;
    const int32_t handle = sdk.upgradeIpc(loginId, run.path.toLatin1(), fileKind);
    const uint32_t error = sdk.lastError();
    qDebug() << "TVT upgradeIPC(" << info.ip << ":" << info.dataPort << asMac << "):"
             << ", Login:" << loginId << ", Upgrade:" << handle << ", Error:" << error;
    if (tvtUpgradeStartFailed(handle, error)) {
        qDebug() << "**Failed NET_SDK_UpgradeIPC:" << handle << error;
        changedStatus(cell, FwUpdateState::Failed);
        // Nothing will be polled for this device: its login goes at once.
        sdk.logout(loginId);
        return;
    }

    // A second row with the same MAC replaces the first one's upgrade,
    // which is given back first.
    if (tvtUpgradeHandles.contains(asMac)) {
        sdk.closeUpgradeHandle(tvtUpgradeHandles.value(asMac));
        if (cell && cell->data(RoleSdkLoginId).isValid())
            tvtLogout(cell->data(RoleSdkLoginId).toInt());
    }
    tvtUpgradeHandles.insert(asMac, handle);
    if (cell) {
        cell->setData(-1, RoleLastProgress);
        cell->setData(loginId, RoleSdkLoginId);
    }
}

void FwUpgradeDialog::tvtFwUpgradeStatus()
{
    if (m_closing)
        return;
    TvtSdkLibrary &sdk = TvtSdkLibrary::shared();
    int finished = 0;
    for (auto it = tvtUpgradeHandles.constBegin(); it != tvtUpgradeHandles.constEnd(); ++it) {
        const QString mac = it.key();
        const int handle = it.value();
        if (tvtFinishedMacs.contains(mac)) {
            ++finished;
            continue;
        }
        QStandardItem *cell = statusItemWithMAC(mac);
        const auto role = [cell](int r) { return cell ? cell->data(r).toInt() : 0; };
        const auto setRole = [cell](int r, int value) {
            if (cell)
                cell->setData(value, r);
        };
        const int32_t state = sdk.upgradeState(handle);
        qDebug() << "TVT FW State(" << mac << "," << handle << "):" << state;
        if (!tvtUpgradeRunning(state)) {
            // The device has gone to restart, or the upgrade ended.
            changedStatus(cell, role(RoleLastProgress) < 100 ? FwUpdateState::Failed : FwUpdateState::Completed);
            ++finished;
            continue;
        }

        const int last = cell ? cell->data(RoleLastProgress).toInt() : -1;
        uint32_t error = 0;
        const int32_t progress = sdk.upgradeProgress(handle, error);
        bool transferComplete = false;
        bool sdkError = false;
        if (progress != last || last == 100) {
            if (error == 0 && progress >= 1 && progress <= 99) {
                changedStatus(cell, FwUpdateState::InProgress, 0, progress);
                setRole(RoleRemainSeconds, kRebootSeconds);
                setRole(RoleLastProgress, progress);
                continue;
            }
            if (error == 0 && progress > 99) {
                transferComplete = last != 100;
            } else if (error == 0) {
                qDebug() << "Done";
                ++finished;
                continue;
            } else {
                sdkError = true;
            }
        } else {
            // A progress that stands still between two ticks: the transfer
            // is taken as done.
            qDebug() << "**Stop Progress:" << progress;
            if (error == 0)
                transferComplete = true;
            else
                sdkError = true;
        }
        if (sdkError) {
            changedStatus(cell, error == TVT_ERROR_FILE_MISMATCH    ? FwUpdateState::FileMismatch
                                : error == TVT_ERROR_FILE_EXCEPTION ? FwUpdateState::FileException
                                                                    : FwUpdateState::Failed);
            ++finished;
            tvtFinishedMacs.append(mac);
            continue;
        }
        if (transferComplete)
            setRole(RoleLastProgress, 100);

        const int remain = role(RoleRemainSeconds);
        const int current = role(RoleUpdateState);
        qDebug() << "\tRemain time:" << remain << "Current Status:" << current << "Finish:" << finished
                 << tvtUpgradeHandles.size();
        if (remain > 0) {
            changedStatus(cell, FwUpdateState::RebootCountdown, remain);
            setRole(RoleRemainSeconds, remain - kCountdownStep);
        } else if (current == FwUpdateState::Completed) {
            qDebug() << "Already done for TVT FW.";
            ++finished;
        } else {
            changedStatus(cell, FwUpdateState::Completed);
            qDebug() << "Success TVT FW Upgrade:" << mac;
            ++finished;
        }
    }

    if (finished < tvtUpgradeHandles.size())
        return;
    tvtPollTimer.stop();
    closeTvtUpgrades();
    qDebug() << "Completed TVT FW Upgrade.";
}

void FwUpgradeDialog::closeTvtUpgrades()
{
    if (tvtUpgradeHandles.isEmpty())
        return;
    // Taken out first: the pauses below serve events, and nothing may close
    // the same handle twice.
    const QHash<QString, int> handles = tvtUpgradeHandles;
    tvtUpgradeHandles.clear();
    TvtSdkLibrary &sdk = TvtSdkLibrary::shared();
    bool first = true;
    for (auto it = handles.constBegin(); it != handles.constEnd(); ++it) {
        // The devices want their logouts spaced out; while the dialog
        // closes there is no one left to wait for.
        if (!first && !m_closing)
            m_pacer->pause(kLogoutSpacingMs);
        first = false;
        sdk.closeUpgradeHandle(it.value());
        const QStandardItem *cell = statusItemWithMAC(it.key());
        if (cell && cell->data(RoleSdkLoginId).isValid())
            tvtLogout(cell->data(RoleSdkLoginId).toInt());
    }
}

void FwUpgradeDialog::tvtLogout(int loginId)
{
    TvtSdkLibrary::shared().logout(loginId);
}
