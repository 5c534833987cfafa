#pragma once

#include "base/AppSettings.h"
#include "base/DeviceFamily.h"
#include "base/camInfo.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class OneRunManager;
class QAuthenticator;
class QNetworkReply;
class QStandardItem;
class QStandardItemModel;
class TvtPasswordChange;
class TvtSdkRun;

namespace Ui {
class MultiPasswordSetting;
}

// Changes the password of one account on every checked RN camera (other
// than the encoder-protocol devices), HITRON camera and TVT device of kind 1
// with recent enough firmware. Every checked device gets a row; the others
// are greyed as "Not supported" and left alone. "Change" checks the account
// and the new password against the cameras' password rule, then walks the
// admitted devices one after another; each row's Note shows its device's
// outcome as it arrives.
//
// The walk keeps its pauses (150 ms after each device, 200 ms between the
// two TVT changes) but waits on timers, so the window keeps painting and
// answers arrive meanwhile. RN and HITRON requests are bounded by the
// command time-out (a camera writes its account store and restarts its web
// server before it answers) and run on managers of their own run (see
// OneRunManager).
class MultiPasswordSetting : public QDialog
{
    Q_OBJECT
public:
    explicit MultiPasswordSetting(QWidget *parent = nullptr);
    ~MultiPasswordSetting() override;

    // Keeps devices (not owned) and lists every MAC of macs that it holds.
    // Returns true.
    bool updateTable(QHash<QString, camInfo> *devices, QStringList macs);

    // The bound of every RN and HITRON reply (the command time-out setting
    // unless changed).
    void setReplyTimeoutMs(int ms) { replyTimeoutMs = ms; }
    // The pause between a TVT device's two changes (200 ms unless changed).
    void setTvtPauseMs(int ms) { tvtPauseMs = ms; }
    // True from a click on "Change" until the walk has ended and no reply of
    // the last run is outstanding; "Change" stays disabled for as long.
    bool isBusy() const;

    // Closing the dialog ends the run there: the replies still awaited are
    // dropped (no challenge is answered any more), no device is asked any
    // more, and a TVT change cut short still logs out.
    void done(int result) override;

private slots:
    void clickedPasswordSet();
    void checkPasswordSet();
    void requestUserManagement();
    void stopBusyIndicator();
    void replyUserManagement(QNetworkReply *reply);
    void replyHitron(QNetworkReply *reply);
    void provideAuthentication(QNetworkReply *reply, QAuthenticator *authenticator);

private:
    void addCameraRow(const camInfo &info, bool admitted);
    void setHorizontalHeaderLabel();
    bool meetsMinimumFirmware(const QString &model, const QString &version) const;
    bool checkPasswordRules() const;
    void refuseInput(const QString &message, QWidget *focus);

    void changePasswordRn(camInfo info);
    void changePasswordHitron(camInfo info);
    void changePasswordTvt(camInfo info);
    void finishPasswordTvt();

    // The walk over admittedMacs.
    void nextDevice();
    void endWalk();
    // Gives the controls back once the walk is over and every answer of the
    // run is in.
    void endRunIfDone();
    void replaceManagers();

    // The device a request was sent to (by the MAC it carries) and the
    // Note cell of that device's row.
    camInfo deviceOfReply(QNetworkReply *reply) const;
    QStandardItem *noteOfMac(const QString &mac) const;
    // The note a family gives a password-change answer: whether it had an
    // HTTP status, the status, the body.
    using ChangeNote = QString (*)(bool hasStatus, int status, const QString &body);
    // Writes the answer of a web password change into its device's note;
    // family is the only one the reply may come from, the tags start its log
    // lines.
    void noteChangeReply(QNetworkReply *reply, DeviceFamily::Family family, const char *bodyTag,
                         const char *unknownStatusTag, ChangeNote noteOf);

    Ui::MultiPasswordSetting *ui;
    QHash<QString, camInfo> *foundDevices = nullptr;
    QStandardItemModel *model;
    QStringList admittedMacs;
    QPointer<OneRunManager> rnManager;
    QPointer<OneRunManager> hitronManager;
    int replyTimeoutMs;
    int tvtPauseMs = 200;

    // The run in progress: its account and new password as they were when
    // its checks passed.
    AppSettings::Account runAccount;
    QString runNewPassword;
    QString runHint;
    // Counts the runs; every request carries the number of its own.
    int runNumber = 0;
    int walkIndex = 0;
    bool walking = false;
    QTimer checkTimer;
    QTimer stepTimer;
    QTimer tvtPauseTimer;
    QTimer busyTimer;
    // Declared in this order so that a TVT login ends before the SDK run.
    std::unique_ptr<TvtSdkRun> sdkRun;
    std::unique_ptr<TvtPasswordChange> tvtChange;
    QString tvtMac;
};
