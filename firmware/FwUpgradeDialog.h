#pragma once

#include "base/camInfo.h"
#include "firmware/FirmwareFile.h"
#include "firmware/FwClientContext.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>

#include "ui_FwUpgradeDialog.h"

class FwOmvUploadClient;
class FwQzUploadClient;
class FwRnUploadClient;
class FwTruenUploadClient;
class FwTvtUpgradeClient;
class QStandardItem;
class QStandardItemModel;

// The modal dialog that uploads one firmware file to several devices at
// once: one row per device with a status cell it paints itself, the file
// choice, the camera account, and "Update Cameras", which starts one upload
// per row that suits the file, 300 ms apart. A run lasts until every row
// it started has ended (FwUpdateState's final states) and none of its
// requests is under way; until then nothing can start another, and once
// it has ended nothing changes its rows. The dialog keeps the rows, their states and
// that walk; each family's upload is a client of its own
// (QZ, OMV, RN, TVT, TRUEN) that owns its requests, timers and SDK handles
// and reports by signals naming the row's MAC. It never writes into the
// device table. Destroying it after a run was started emits search(); the
// launcher connects that queued, so the rescan runs once the dialog is gone.
class FwUpgradeDialog : public QDialog, public Ui_FwUpgradeDialog
{
    Q_OBJECT
public:
    explicit FwUpgradeDialog(QWidget *parent = nullptr);
    ~FwUpgradeDialog() override;

    void updateTable(QHash<QString, camInfo> *aphashFoundCameras, QStringList aslMac);

    // The open-file dialog behind "Browse" (arguments: parent, caption,
    // start folder, filter; an empty result means cancelled). Tests put a
    // chooser of their own here.
    using FileChooser = std::function<QString(QWidget *, const QString &, const QString &, const QString &)>;
    FileChooser fileChooser;
    // Opens a camera's web page from the table's context menu (the desktop's
    // default handler); tests record the URL instead.
    std::function<bool(const QUrl &)> webPageOpener;

    // True from a press of "Update Cameras" until every suitable row of
    // that press has been started (false again at once when its checks
    // fail).
    bool isStartingRun() const { return m_starting; }
    // True from that press until every row it started has ended, none of
    // its requests is under way and the TVT upgrades have been given back;
    // the controls that start a run stay off meanwhile. Started rows that
    // only wait for their devices' answers keep the run going.
    bool isRunning() const { return m_running; }

    // The rows: one per device, the status cell in the last column.
    QStandardItemModel *tableModel() const { return m_tableModel; }
    // The kind of the chosen file (FwFileType).
    int fileType() const { return m_fileType; }
    // Whether a run got past its checks: closing the dialog then rescans.
    bool upgradeStarted() const { return m_upgradeStarted; }
    // The progress tick of the QZ and OMV rows (notifyDiscover).
    QTimer &discoverTimer() { return m_discoverTimer; }
    // Tests shorten the waits a device would take.
    void setRowLimitMs(int ms) { m_rowLimitMs = ms; }
    void setTruenRebootPauseMs(int ms) { m_truenRebootPauseMs = ms; }

    // The upload clients (the RN and TVT ones with their polls).
    FwRnUploadClient &rnClient() const { return *m_rn; }
    FwTvtUpgradeClient &tvtClient() const { return *m_tvt; }

    static constexpr int rowSpacingMs = 300;

signals:
    void search();
    // Every suitable row of the latest press has been started.
    void runStartedAllRows();
    // Every row of the latest press has ended; a new run may start.
    void runEnded();

public slots:
    void changedStatus(QStandardItem *apItemStatus, int anUpdateState, int anStageTime = -1, int anPercent = -1);
    QStandardItem *statusItemWithMAC(QString mac);
    bool checkAccount();
    void clickedFwUpgrade();
    void notifyDiscover();
    void setHorizontalHeaderLabel();
    // Closing the dialog stops everything under way first.
    void done(int result) override;
    void appendCamInfo(camInfo aCamInfo);
    void tableContextMenu(QPoint aPos);

    // The firmware file.
    void clickedFileSelect();
    bool validFile(QString filename);
    bool validCamType(int anModelRow);

private:
    void showMessage(int icon, const QString &text);
    void setRunControlsEnabled(bool enabled);
    void startNextRow();
    void rowStarted();
    void finishStartingRun();
    // Ends the run, controls back on, once every row it started has ended;
    // checked after each change of a row, when the event loop comes round
    // (a client may still be in the middle of what led to the change).
    void endRunWhenSettled();
    void scheduleEndCheck();
    void startTimerForRun();
    // Whether the QZ or OMV image upload of that row has not ended yet.
    bool uploadUnderWay(const QString &mac) const;
    QStandardItem *statusCellOfRow(int row) const;
    FwClientContext clientContext();
    void connectClients();

    // What the clients report, for the latest run's row with that MAC.
    void rowStateChanged(const QString &mac, int state, int stageSeconds = -1, int percent = -1);
    // An RN camera's image written: the row completes and its Version cell
    // takes run's version.
    void complete(const QString &mac, const FwRunFile &run);
    QStandardItem *versionCellOf(const QString &mac) const;

    // Closing: timers stopped, pauses cut short, replies aborted, TRUEN
    // camera abandoned, TVT upgrades given back, in that order, before
    // anything else happens; nothing calls back into the dialog afterwards.
    // Runs once, when the dialog is closed or, at the latest, destroyed.
    void stopEverything();

    QHash<QString, camInfo> *m_deviceTable = nullptr;
    QStandardItemModel *m_tableModel = nullptr;
    // MAC text to the row's status cell, for the rows of the latest run.
    // Every request carries its row's MAC and its answer is judged against
    // that row: cameras at factory defaults share one address.
    QHash<QString, QStandardItem *> m_statusItemByMac;
    int m_fileType = FwFileType::None;
    bool m_upgradeStarted = false;
    // Progress tick of the QZ and OMV rows, which report none of their own.
    QTimer m_discoverTimer;
    int m_discoverInterval = 10000;
    // How long a TRUEN row shows "Rebooting..." after the camera took the
    // image, before it counts as completed.
    int m_truenRebootPauseMs = 10000;
    // How long a camera may take to answer its upload once the last byte
    // has gone (it may write its flash first), and how long an RN row is
    // followed from there. An upload that keeps flowing is not cut off by
    // it; the progress tick fails a QZ or OMV row after the same time only
    // when its upload has ended.
    int m_rowLimitMs = 300000;

    FwQzUploadClient *m_qz = nullptr;
    FwOmvUploadClient *m_omv = nullptr;
    FwRnUploadClient *m_rn = nullptr;
    FwTvtUpgradeClient *m_tvt = nullptr;
    FwTruenUploadClient *m_truen = nullptr;

    FwRunFile m_run;
    bool m_starting = false;
    bool m_running = false;
    bool m_endCheckQueued = false;
    // The id of the latest press (FwRunFile::id).
    int m_runSerial = 0;
    bool m_runDispatched = false;
    bool m_waitingForPage = false;
    bool m_waitingForTruen = false;
    bool m_closing = false;
    QList<QPersistentModelIndex> m_pendingRows;
    QTimer m_rowSpacing;
};
