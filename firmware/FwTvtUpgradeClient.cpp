#include "firmware/FwTvtUpgradeClient.h"

#include "firmware/FirmwareFile.h"
#include "firmware/FwUpdateState.h"
#include "net/Pacer.h"
#include "platform/vendor/TvtSdkLibrary.h"

#include <QDebug>

namespace {

// Seconds a device takes to restart after the transfer; one step of the
// countdown per tick.
constexpr int kRebootSeconds = 180;
constexpr int kCountdownStep = 3;
constexpr int kPollIntervalMs = 3000;
constexpr int kLogoutSpacingMs = 100;

} // namespace

FwTvtUpgradeClient::FwTvtUpgradeClient(TvtSdkLibrary &sdk, FwClientContext context, QObject *parent)
    : QObject(parent)
    , m_sdk(sdk)
    , m_sdkRun(sdk)
    , m_context(std::move(context))
    , m_pacer(new Pacer(this))
{
    connect(&m_pollTimer, &QTimer::timeout, this, &FwTvtUpgradeClient::poll);
}

FwTvtUpgradeClient::~FwTvtUpgradeClient()
{
    abandon();
}

void FwTvtUpgradeClient::beginRun()
{
    m_pollTimer.stop();
    closeUpgrades();
}

void FwTvtUpgradeClient::start(const camInfo &device, const FwRunFile &run)
{
    const QString mac = device.mac;
    if (!m_sdk.isAvailable()) {
        // Without the library nothing reaches the device: the account is
        // not the cause.
        qDebug() << "TVT FW:" << m_sdk.statusText();
        emit stateChanged(mac, FwUpdateState::SdkUnavailable, -1, -1);
        return;
    }
    const AppSettings::Account account = m_context.account();
    TvtLoginRecord record;
    const int32_t loginId = tvtLogin(m_sdk, device.ip, device.dataPort, account.user, account.password, record);
    qDebug() << "TVT FW File:" << run.path;
    if (loginId < 0) {
        emit stateChanged(mac, FwUpdateState::FailedLogin, -1, -1);
        return;
    }

    const int32_t fileKind = run.type == FwFileType::TvtBin ? 1 : 0;
    const int32_t handle = m_sdk.upgradeIpc(loginId, run.path.toLatin1(), fileKind);
    const uint32_t error = m_sdk.lastError();
    qDebug() << "TVT upgradeIPC(" << device.ip << ":" << device.dataPort << mac << "):"
             << ", Login:" << loginId << ", Upgrade:" << handle << ", Error:" << error;
    if (tvtUpgradeStartFailed(handle, error)) {
        qDebug() << "**Failed NET_SDK_UpgradeIPC:" << handle << error;
        emit stateChanged(mac, FwUpdateState::Failed, -1, -1);
        // Nothing will be polled for this device: its login goes at once.
        m_sdk.logout(loginId);
        return;
    }

    // A second row with the same MAC replaces the first one's upgrade,
    // which is given back first.
    if (m_upgrades.contains(mac)) {
        const Upgrade earlier = m_upgrades.take(mac);
        m_sdk.closeUpgradeHandle(earlier.handle);
        m_sdk.logout(earlier.loginId);
    }
    Upgrade upgrade;
    upgrade.handle = handle;
    upgrade.loginId = loginId;
    m_upgrades.insert(mac, upgrade);
}

void FwTvtUpgradeClient::startPolling()
{
    m_pollTimer.start(kPollIntervalMs);
}

void FwTvtUpgradeClient::poll()
{
    int finished = 0;
    for (auto it = m_upgrades.begin(); it != m_upgrades.end(); ++it) {
        const QString mac = it.key();
        Upgrade &upgrade = it.value();
        if (upgrade.sdkFailed) {
            ++finished;
            continue;
        }
        const int32_t state = m_sdk.upgradeState(upgrade.handle);
        qDebug() << "TVT FW State(" << mac << "," << upgrade.handle << "):" << state;
        if (!tvtUpgradeRunning(state)) {
            // The device has gone to restart, or the upgrade ended.
            emit stateChanged(mac, upgrade.lastProgress < 100 ? FwUpdateState::Failed : FwUpdateState::Completed, -1,
                              -1);
            ++finished;
            continue;
        }

        const int last = upgrade.lastProgress;
        uint32_t error = 0;
        const int32_t progress = m_sdk.upgradeProgress(upgrade.handle, error);
        bool transferComplete = false;
        bool sdkError = false;
        if (progress != last || last == 100) {
            if (error == 0 && progress >= 1 && progress <= 99) {
                emit stateChanged(mac, FwUpdateState::InProgress, 0, progress);
                upgrade.remainSeconds = kRebootSeconds;
                upgrade.lastProgress = progress;
                continue;
            }
            if (error == 0 && progress > 99) {
                transferComplete = last != 100;
            } else if (error == 0) {
                // The SDK reports nothing left to do. Nothing will move the
                // row again, so it ends as far as is known: completed when
                // the whole transfer was seen, failed otherwise.
                qDebug() << "Done";
                emit stateChanged(mac, last < 100 ? FwUpdateState::Failed : FwUpdateState::Completed, -1, -1);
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
            emit stateChanged(mac,
                              error == TVT_ERROR_FILE_MISMATCH    ? FwUpdateState::FileMismatch
                              : error == TVT_ERROR_FILE_EXCEPTION ? FwUpdateState::FileException
                                                                  : FwUpdateState::Failed,
                              -1, -1);
            ++finished;
            upgrade.sdkFailed = true;
            continue;
        }
        if (transferComplete)
            upgrade.lastProgress = 100;

        const int remain = upgrade.remainSeconds;
        const int current = m_context.rowState(mac);
        qDebug() << "\tRemain time:" << remain << "Current Status:" << current << "Finish:" << finished
                 << m_upgrades.size();
        if (remain > 0) {
            emit stateChanged(mac, FwUpdateState::RebootCountdown, remain, -1);
            upgrade.remainSeconds = remain - kCountdownStep;
        } else if (current == FwUpdateState::Completed) {
            qDebug() << "Already done for TVT FW.";
            ++finished;
        } else {
            emit stateChanged(mac, FwUpdateState::Completed, -1, -1);
            qDebug() << "Success TVT FW Upgrade:" << mac;
            ++finished;
        }
    }

    if (finished < m_upgrades.size())
        return;
    m_pollTimer.stop();
    closeUpgrades();
    qDebug() << "Completed TVT FW Upgrade.";
}

void FwTvtUpgradeClient::closeUpgrades()
{
    if (m_upgrades.isEmpty())
        return;
    // Taken out first: the pauses below serve events, and nothing may close
    // the same handle twice.
    const QHash<QString, Upgrade> upgrades = m_upgrades;
    m_upgrades.clear();
    m_givingBack = true;
    bool first = true;
    for (const Upgrade &upgrade : upgrades) {
        // The devices want their logouts spaced out; while the client stops
        // there is no one left to wait for.
        if (!first && !m_stopping)
            m_pacer->pause(kLogoutSpacingMs);
        first = false;
        m_sdk.closeUpgradeHandle(upgrade.handle);
        m_sdk.logout(upgrade.loginId);
    }
    m_givingBack = false;
    if (!m_stopping)
        emit upgradesGivenBack();
}

void FwTvtUpgradeClient::abandon()
{
    if (m_stopping)
        return;
    m_stopping = true;
    m_pollTimer.stop();
    m_pacer->cancel();
    // An upgrade still running ends with its handle closed and its login
    // logged out before the SDK goes.
    closeUpgrades();
}
