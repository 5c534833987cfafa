#pragma once

#include "base/camInfo.h"
#include "bulk/RnCodecClient.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class PacedSteps;
class QNetworkAccessManager;
class QStandardItem;
class QStandardItemModel;

namespace Ui {
class CodecSetting;
}

// Reads and sets the video codec of the primary or secondary stream of every
// checked RN camera and TVT device of kind 1. One row per device; reads when
// it opens and on "Refresh"; "Apply" sends the chosen codec to every row,
// waits for every device's answer (an RN camera's bounded by the command
// time-out) and reads the applied stream again.
//
// The walks over the devices keep their pauses between devices, but wait on
// a timer between the steps instead of blocking, so answers, repaints and
// clicks are handled while a walk runs.
class CodecSetting : public QDialog
{
    Q_OBJECT
public:
    explicit CodecSetting(QWidget *parent = nullptr);
    ~CodecSetting() override;

    // Fills the table with the admitted devices of macs; the others get no
    // row. Returns true.
    bool updateTable(QHash<QString, camInfo> *deviceTable, QStringList macs);

    // The pause unit of the walks (100 ms unless changed).
    int pacing() const { return pacingMs; }
    void setPacingMs(int ms) { pacingMs = ms; }
    // The bound of the RN reads (the HTTP time-out setting unless changed);
    // an apply's answer is waited for up to the command time-out.
    void setReplyTimeoutMs(int ms);
    // True while a walk has steps left or an apply waits for answers.
    bool isBusy() const;

    // Closing the dialog ends the walk at once: no step more, the answers
    // still awaited are aborted, and an apply cut short reads nothing.
    void done(int result) override;

private slots:
    void setHorizontalHeaderLabel();
    void clickedApply();
    void clickedRefresh();
    bool hasAccount();
    void getCodecStatus(int profileNo = 2, bool isClear = true);
    void applyCodec();
    void finishedApply(int profileNo);

private:
    struct RowCells
    {
        QStandardItem *name = nullptr;
        QStandardItem *first = nullptr;
        QStandardItem *second = nullptr;
    };

    void addCameraRow(const camInfo &info);
    void setControlsEnabled(bool enabled);
    // A read or an apply is one run: the controls are off from its first
    // line until its last step has paused and its last answer is in.
    void startRun();
    void endRunIfDone();
    void refreshAfterApply(int profileNo);
    // The status cells of the rows, in order; a device's row is found by its
    // MAC, never by its address, which devices fresh from the factory share.
    QList<QStandardItem *> statusCells() const;
    QStandardItem *statusOfMac(const QString &mac) const;
    RowCells rowOfMac(const QString &mac) const;
    camInfo deviceOf(const QStandardItem *status) const;
    AppSettings::Account account() const;

    void rnViewAnswered(const QString &mac, RnCodecClient::ViewOutcome outcome, int profile, const QString &codecText,
                        int askedProfile);
    void rnApplyAnswered(const QString &mac, RnCodecClient::ApplyOutcome outcome, const QString &answerText);
    void readTvt(const QString &mac);
    void applyTvt(const QString &mac, int codecIndex);

    Ui::CodecSetting *ui;
    QHash<QString, camInfo> *deviceTable = nullptr;
    QStandardItemModel *tableModel;
    QNetworkAccessManager *networkManager;
    RnCodecClient *rnClient;
    int pacingMs = 100;
    int rnDoneCount = 0;
    int tvtDoneCount = 0;

    bool firstReadPending = false;
    bool applying = false;
    int applyProfile = 0;
    int applyCodecIndex = 0;
    // Counts the runs; every RN request carries the number of its own, and
    // the answers of an earlier one are dropped.
    int runNumber = 0;
    // The walk: steps run one by one, each followed by its pause.
    PacedSteps *steps;
};
