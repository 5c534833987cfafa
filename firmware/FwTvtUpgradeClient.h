#pragma once

#include "base/camInfo.h"
#include "firmware/FwClientContext.h"
#include "platform/vendor/TvtSdkLibrary.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

class Pacer;

// TVT devices upgraded through the network SDK, which transfers the file
// itself: a login and the start of the upgrade per device, then a poll of
// every upgrade's state and progress every 3 s with the reboot countdown,
// and, once every device has finished, each upgrade handle closed and its
// own login logged out. The client starts the SDK when it is built and
// cleans it up when it goes, after every upgrade has been given back. Every
// SDK call blocks until it returns; the pauses between the logouts wait on
// a local event loop. Widget-free: rows are named by MAC, their states
// reported by the signal and read back through the context.
class FwTvtUpgradeClient : public QObject
{
    Q_OBJECT
public:
    FwTvtUpgradeClient(TvtSdkLibrary &sdk, FwClientContext context, QObject *parent = nullptr);
    ~FwTvtUpgradeClient() override;

    // A new press of "Update Cameras": the earlier run's upgrades are no
    // longer followed and are given back now, 100 ms apart (events are
    // served meanwhile).
    void beginRun();
    void start(const camInfo &device, const FwRunFile &run);
    // Every row of the run has been started.
    void startPolling();

    // One poll tick (the timer's; tests call it themselves).
    void poll();
    QTimer &pollTimer() { return m_pollTimer; }
    // Upgrades started and not yet given back.
    int upgradeCount() const { return m_upgrades.size(); }
    // True while an upgrade is open or being given back: the run that
    // started it is not over yet.
    bool holdsUpgrades() const { return !m_upgrades.isEmpty() || m_givingBack; }

    // Timer and pauses end, and every upgrade is given back at once.
    void abandon();

signals:
    void stateChanged(const QString &mac, int state, int stageSeconds, int percent);
    // Every upgrade has been given back (handles closed, logins logged out).
    void upgradesGivenBack();

private:
    // One started upgrade. The login is kept beside its handle, so that
    // each is given back with its own whatever a later run does.
    struct Upgrade
    {
        int handle = -1;
        int loginId = -1;
        // The last percent seen, -1 at the start; 100 once the transfer is
        // taken as complete.
        int lastProgress = -1;
        // Seconds left of the reboot countdown.
        int remainSeconds = 0;
        // Ended with an SDK error: finished on every later tick, never
        // asked again.
        bool sdkFailed = false;
    };

    void closeUpgrades();

    TvtSdkLibrary &m_sdk;
    // Declared after m_sdk and destroyed after the destructor's abandon():
    // the SDK is cleaned up only once every upgrade has been given back.
    TvtSdkRun m_sdkRun;
    FwClientContext m_context;
    Pacer *m_pacer = nullptr;
    QTimer m_pollTimer;
    bool m_stopping = false;
    bool m_givingBack = false;
    // MAC -> every device whose upgrade started.
    QHash<QString, Upgrade> m_upgrades;
};
