#pragma once

#include "base/camInfo.h"
#include "net/ExchangeAbort.h"
#include "net/Pacer.h"

#include <QDialog>

class TvtSdkLibrary;

class QNetworkAccessManager;

namespace Ui {
class tvtNetworkSetup;
}

// The setup of the TVT, TONMIND and TRUEN families, one form for the three:
// DHCP or a static address, an account, Apply, Reboot, "Restore default
// configuration" and the web page. Every action goes the way of the device's
// family:
//
// - TVT: the settings and the factory reset travel as the 140-byte multicast
//   settings message; the reboot goes through the TVT network SDK. Devices
//   of a kind other than 1 take none of these: the form then shows only the
//   device and the web page.
// - TONMIND: settings, reboot and restore are GETs of the device's api.cgi.
// - TRUEN: the settings go out as the 96-byte settings packet; reboot and
//   factory reset are writes of the parameter interface.
//
// Successful operations close the dialog; a failure is shown and the dialog
// stays open for another try.
class tvtNetworkSetup : public QDialog
{
    Q_OBJECT
public:
    explicit tvtNetworkSetup(QWidget *parent = nullptr);
    ~tvtNetworkSetup() override;

    // Shows one device; called once, before exec(). The record must stay
    // alive until the dialog has closed.
    void fillData(camInfo *info);

    // Closing the dialog in the middle of an operation first aborts the
    // request in flight, then ends the pauses: nothing more is sent and no
    // result is shown.
    void done(int result) override;

public slots:
    void clickedDHCP(bool on);
    void clickedStatic(bool on);
    void clickedSite();
    void clickedApply();
    void clickedReset();
    void clickedReboot();

    void TONMIND_network();
    void TONMIND_reset(bool isReboot = true);
    void TRUEN_network_udp();
    void TRUEN_reset(bool isReboot = true);

    // True when at least one address field failed (the warning has been shown).
    bool validateInputs();
    // False when the user name is empty (the message has been shown).
    bool checkAccount();

private:
    void tvtApply();
    void tvtFactoryReset();
    void tvtReboot();
    // Login, the "Reboot" exchange and logout on a started SDK; *failure is
    // left empty when the device took the reboot.
    void rebootThroughSdk(TvtSdkLibrary &sdk, QString *failure);
    // The TRUEN account fields hold 16 bytes each; a longer text would reach
    // the camera as another account. False, after telling the user, when one
    // does not fit.
    bool truenAccountFits();
    // Buttons off while an operation runs, so that a second click cannot
    // start another inside it.
    void setBusy(bool busy);
    // An operation from its first line to its end: the buttons off, the
    // pauses and requests ready to go out again after an earlier close.
    class Run;
    // The dialog was closed while the operation waited: it ends without a
    // word.
    bool closedMeanwhile() const { return requests.aborted(); }

    Ui::tvtNetworkSetup *ui = nullptr;
    camInfo *info = nullptr;
    QNetworkAccessManager *networkManager = nullptr;
    Pacer pacer;
    ExchangeAbort requests;
    bool running = false;
};
