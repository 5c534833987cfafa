#pragma once

#include "base/camInfo.h"
#include "net/Pacer.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QAuthenticator;
class QNetworkReply;

namespace Ui {
class EtroNetworkSetup;
}

// The network setup of an ETRO camera through its CGI interface: DHCP or a
// static address (address, netmask, gateway, DNS server) followed by a
// reboot, or a reboot alone, each a GET to port 80 of the camera's current
// address. The camera's authentication challenges are answered with the
// page's ETRO account pair, which the account boxes overwrite when edited,
// so an account typed once serves every later ETRO dialog of the run. The
// dialog shows no result: the camera's replies reach the log only.
class EtroNetworkSetup : public QDialog
{
    Q_OBJECT
public:
    explicit EtroNetworkSetup(QWidget *parent = nullptr);
    ~EtroNetworkSetup() override;

    // How long the dialog stays after the reboot request of Apply, and after
    // a reboot alone, before it closes.
    static constexpr int CloseAfterApplyMs = 3600;
    static constexpr int CloseAfterRebootMs = 1300;

    // Closing the dialog during a pause ends the run there: the requests
    // still in flight are aborted (a challenge is not answered any more)
    // and a reboot that was still to follow the settings is not sent.
    void done(int result) override;

public slots:
    // Shows one camera; username and password are the page's ETRO account
    // pair, which must outlive the dialog. Called once, before exec().
    void fillData(camInfo aInfo, QString *username, QString *password);

private slots:
    bool validateInputs();
    void sendRebootCommand();
    void provideAuth(QNetworkReply *reply, QAuthenticator *auth);
    void replyFinished(QNetworkReply *reply);
    void finishedAuthEdit();
    void on_gotoSite_clicked();
    void on_Reboot_clicked();
    void on_applyChanges_clicked();
    void on_Cancel_clicked();

private:
    void send(const QUrl &url);
    bool checkCameraAddress();
    void startRun();
    void endRun();

    Ui::EtroNetworkSetup *ui = nullptr;
    camInfo info;
    QString *accountUser = nullptr;
    QString *accountPassword = nullptr;
    Pacer pacer;
    bool busyCursor = false;
    // Set from the first send of an Apply or a Reboot until the run ends.
    bool running = false;
    // The requests of the running Apply or Reboot.
    QList<QPointer<QNetworkReply>> runReplies;
};
