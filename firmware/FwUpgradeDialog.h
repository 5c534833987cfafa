#pragma once

#include "base/camInfo.h"
#include "firmware/FirmwareFile.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>

#include "ui_FwUpgradeDialog.h"

class FwTruenUpload;
class Pacer;
class QAuthenticator;
class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;
class QStandardItem;
class QStandardItemModel;

// The modal dialog that uploads one firmware file to several devices at
// once: one row per device with a status cell it paints itself, the file
// choice, the camera account, and "Update Cameras", which starts one upload
// per row that suits the file, 300 ms apart. It never writes into the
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

    // True from a press of "Update Cameras" that passed its checks until
    // every suitable row of that press has been started.
    bool isStartingRun() const { return m_starting; }

    QHash<QString, camInfo> *deviceTable = nullptr;
    QStandardItemModel *tableModel = nullptr;
    // Plain IP text to the row's status cell, for the rows of the latest run.
    QHash<QString, QStandardItem *> statusItemByIp;
    int fileType = FwFileType::None;
    bool upgradeStarted = false;
    // Progress tick of the QZ and OMV rows, which report none of their own.
    QTimer discoverTimer;
    int discoverInterval = 10000;
    // The RN cameras' upload state, asked for every 6 s while a row waits
    // for it.
    QTimer rnPollTimer;
    // The TVT upgrades' state, asked for every 3 s through the SDK.
    QTimer tvtPollTimer;
    // MAC -> the SDK's upgrade handle of every TVT device whose upgrade
    // started (each with its SDK login on the row's status cell).
    QHash<QString, int> tvtUpgradeHandles;
    // TVT devices whose upgrade ended with an SDK error.
    QStringList tvtFinishedMacs;
    // How long a TRUEN row shows "Rebooting..." after the camera took the
    // image, before it counts as completed.
    int truenRebootPauseMs = 10000;

    static constexpr int rowSpacingMs = 300;

signals:
    void search();
    // Every suitable row of the latest press has been started.
    void runStartedAllRows();

public slots:
    void changedStatus(QStandardItem *apItemStatus, int anUpdateState, int anStageTime = -1, int anPercent = -1);
    void setComplete(QString asIp, bool abIsSucceeded);
    QStandardItem *statusItemWithMAC(QString mac);
    bool checkAccount();
    void clickedFwUpgrade();
    void notifyDiscover();
    void setHorizontalHeaderLabel();
    void appendCamInfo(camInfo aCamInfo);
    void tableContextMenu(QPoint aPos);

    // The firmware file.
    void clickedFileSelect();
    bool validFile(QString filename);
    bool validCamType(int anModelRow);

    // The maker's cameras and the OMV cameras (FwQzOmvUploads.cpp).
    void UpdateQZFirmware(QString asMac);
    void UpdateOMVFirmware(QString asMac);
    void replyFinishedSlot(QNetworkReply *reply);
    void firmwareReplyReceived(QNetworkReply *reply);
    void rebootHTTP(QString ip);
    void provideAuthentication(QNetworkReply *reply, QAuthenticator *authenticator);

    // RN cameras (FwRnUploads.cpp).
    void UpdateRNFirmware(QString asMac);
    // Adds the file part of an EN image to the form; false when the file
    // cannot be read.
    bool setRNmultiPart(QHttpMultiPart *multi, const QString &path);
    void RNrequestFinished(QNetworkReply *reply);
    void RNFirmwareStatusCheck();
    void RNprogressCheck(QNetworkReply *reply);
    camInfo getCameraFromIP(QString ip);

    // TVT devices through the SDK (FwTvtUpgrade.cpp).
    void updateTVTFirmware(QString asMac);
    void tvtFwUpgradeStatus();

    // TRUEN cameras (FwTruenUploads.cpp).
    void updateTruenFirmware(QString asMac);

private:
    // What a press of "Update Cameras" was started with; replies are judged
    // by the run that sent them, whatever file has been chosen since.
    struct RunFile
    {
        QString path;
        int type = FwFileType::None;
        QString version;
    };

    void showMessage(int icon, const QString &text);
    void setRunControlsEnabled(bool enabled);
    void startNextRow();
    void rowStarted();
    void finishStartingRun();
    void startTimerForRun();
    void complete(const QString &ip, bool succeeded, int type, const QString &version);
    QStandardItem *statusCellOfRow(int row) const;

    // The uploads (FwQzOmvUploads.cpp).
    void sendOmvUpload(const QString &mac, const RunFile &run);
    void omvPageWaitEnded(const QString &mac);
    void tagReply(QNetworkReply *reply, const RunFile &run) const;
    RunFile runOf(QNetworkReply *reply) const;

    // RN.
    void sendRnDigestRetry(QNetworkReply *refused, const RunFile &run, const QString &address, const QString &port);
    void stopRnPollWhenNoRowWaits();
    // TVT: every started upgrade's handle closed, then its login logged
    // out; the list emptied.
    void closeTvtUpgrades();
    void tvtLogout(int loginId);
    // TRUEN: the row waits for its camera before the next row starts.
    void truenUploadEnded();

    // The order of teardown: nothing may call back into a dialog that is
    // being destroyed.
    void shutDown();

    QNetworkAccessManager *uploadManager = nullptr;
    QNetworkAccessManager *pageManager = nullptr;
    // The QZ reboot requests: their answers are never read.
    QNetworkAccessManager *rebootManager = nullptr;
    QNetworkAccessManager *rnUploadManager = nullptr;
    QNetworkAccessManager *rnProgressManager = nullptr;
    // Pauses between the polls of one tick and between the TVT logouts.
    Pacer *m_pacer = nullptr;

    RunFile m_run;
    bool m_starting = false;
    bool m_runDispatched = false;
    bool m_waitingForPage = false;
    bool m_closing = false;
    QList<QPersistentModelIndex> m_pendingRows;
    QTimer m_rowSpacing;
    // Devices sent a reboot for a "model changed" answer in this run.
    QSet<QString> m_modelChangedReboots;
    // RN cameras sent their Digest answer in this run.
    QSet<QString> m_rnDigestSent;
    // The file of the latest RN run, which the poll judges by.
    RunFile m_rnRun;
    // The TRUEN camera being upgraded, while the next row waits for it.
    FwTruenUpload *m_truen = nullptr;
};
