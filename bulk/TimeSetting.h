#pragma once

#include "base/AppSettings.h"
#include "base/camInfo.h"
#include "bulk/RnDateTimeClient.h"
#include "net/ExchangeAbort.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimer>

class PacedSteps;
class QNetworkAccessManager;
class QStandardItem;
class QStandardItemModel;

namespace Ui {
class TimeSetting;
}

// Reads and sets the time zone, the daylight-saving switch, the date and
// hour format, and the clock with its synchronisation mode, of every
// checked RN, TRUEN and TVT (kind 1) device. One row per device and four
// tabs, each with a Refresh that reads its group into the table and an
// Apply that writes the tab's choice to every device. An apply keeps the
// controls disabled until every device has reported (an RN or TRUEN
// camera's answer is bounded by the command time-out), then reads the
// current tab again.
//
// The walks keep their pause after each device, but wait on a timer between
// the devices instead of blocking, so answers and the clock keep running.
class TimeSetting : public QDialog
{
    Q_OBJECT
public:
    explicit TimeSetting(QWidget *parent = nullptr);
    ~TimeSetting() override;

    // Fills the table with the devices of macs admitted to date and time (the
    // launcher's question, DeviceFamily::admits); the others get no row.
    // Returns true.
    bool updateTable(QHash<QString, camInfo> *deviceTable, QStringList macs);

    // The pause after each device of a walk (100 ms unless changed).
    void setPacingMs(int ms) { pacingMs = ms; }
    // The bound of the RN reads (the HTTP time-out setting unless changed);
    // an apply's answer is waited for up to the command time-out.
    void setReplyTimeoutMs(int ms);
    // True while a walk has devices left or an apply waits for answers.
    bool isBusy() const;

    // Closing the dialog ends the walk at once: the request in flight is
    // aborted, no step more, and an apply cut short reads nothing.
    void done(int result) override;

private slots:
    void setHorizontalHeaderLabel();
    void clickedRefreshTZ();
    void clickedApplyTZ();
    void clickedRefreshDST();
    void clickedApplyDST();
    void clickedRefreshFormat();
    void clickedApplyFormat();
    void timeUpdate();
    void clickedRefreshTime();
    void clickedApplyTime();
    void finishedApply();

private:
    enum class Walk { TimeZone, Dst, Format, DateTime };

    void appendDeviceRow(const camInfo &info);
    void initTimeZones();
    void fillNtpServers();
    void setControlsEnabled(bool enabled);
    // A read or an apply is one run: the controls are off from its first
    // line until its last step has paused and its last answer is in.
    void startRun();
    void endRunIfDone();
    void refreshClicked(Walk walk);
    bool checkCameraAccount();
    AppSettings::Account account() const;
    camInfo deviceOf(const QStandardItem *status) const;
    // A device's row is found by its MAC, never by its address, which
    // devices fresh from the factory share; -1 when none.
    int rowOfMac(const QString &mac) const;
    QStandardItem *cellOf(const QString &mac, int column) const;
    // The MACs of the rows, in order.
    QStringList rowMacs() const;

    void refresh(Walk walk, bool clear);
    void apply(Walk walk);
    void startApply(Walk walk);
    // One family's write of each tab's choice to one device.
    using DeviceWrite = void (TimeSetting::*)(const camInfo &, QStandardItem *);
    struct FamilyWrites
    {
        DeviceWrite zone;
        DeviceWrite dst;
        DeviceWrite format;
        DeviceWrite dateTime;
    };
    static DeviceWrite writerOf(Walk walk, const FamilyWrites &writes);
    void applyRn(Walk walk, const camInfo &info, QStandardItem *status, const QString &fixedQuery);
    // The date and time typed into the manual fields.
    QDateTime typedTime() const;
    // The typed date and time in manual mode, else the PC clock the dialog
    // shows (what the TVT and TRUEN writes send).
    QDateTime chosenTime() const;

    void rnViewAnswered(const QString &mac, RnDateTime::Group group, RnDateTimeClient::Outcome outcome,
                        const RnDateTime::ViewCells &cells);
    void rnApplyAnswered(const QString &mac, RnDateTime::Group group, RnDateTimeClient::Outcome outcome, bool success,
                         const QString &body);
    void emptyRnCells(const QString &mac, RnDateTime::Group group);

    void readTvtDateTime(const camInfo &info, int row);
    void applyTvtTimeZone(const camInfo &info, QStandardItem *status);
    void applyTvtTimeFormat(const camInfo &info, QStandardItem *status);
    void applyTvtDst(const camInfo &info, QStandardItem *status);
    void applyTvtDateTime(const camInfo &info, QStandardItem *status);
    // One write; on success the cell of column shows cellText.
    void writeTvt(const camInfo &info, QStandardItem *status, const QByteArray &body, int column,
                  const QString &cellText, const char *failureLine);

    void readTruenDateTime(const camInfo &info, int row, bool writeStatus);
    void applyTruenTimeZone(const camInfo &info, QStandardItem *status);
    void applyTruenDateTime(const camInfo &info, QStandardItem *status);
    void applyTruenDst(const camInfo &info, QStandardItem *status);
    void applyTruenTimeFormat(const camInfo &info, QStandardItem *status);
    void truenWritten(QStandardItem *status, const QString &result);

    Ui::TimeSetting *ui;
    QHash<QString, camInfo> *deviceTable = nullptr;
    QStandardItemModel *tableModel;
    QNetworkAccessManager *networkManager;
    RnDateTimeClient *rnClient;
    PacedSteps *steps;
    // The TRUEN exchanges wait in the walk's steps.
    ExchangeAbort requests;
    QTimer clockTimer;
    int pacingMs = 100;
    int rnDoneCount = 0;
    int tvtDoneCount = 0;
    int truenDoneCount = 0;
    bool applying = false;
    // Counts the runs; every RN request carries the number of its own, and
    // the answers of an earlier one are dropped.
    int runNumber = 0;
};
