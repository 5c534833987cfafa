#pragma once

#include "base/camInfo.h"
#include "platform/vendor/EncpClientApi.h"

#include <QDialog>
#include <QTimer>

#include <memory>

class EncpClientLibrary;
class EncpClientSession;

namespace Ui {
class CellinxSettingDialog;
}

// The network setup of an encoder-protocol device: DHCP, a static address,
// or the device's PPPoE settings sent back as they are, all in one request
// through the encoder-client library; and the device's web page. There is
// no reboot and no factory default.
//
// The library is not there on every PC. Without it, or when its client
// context cannot be used, Apply stays disabled and the dialog says why:
// nothing is ever called through an empty function table.
class CellinxSettingDialog : public QDialog
{
    Q_OBJECT
public:
    // Milliseconds between an accepted request and the dialog's close,
    // during which the device restarts its network.
    static constexpr int CloseAfterMs = 8888;

    explicit CellinxSettingDialog(QWidget *parent = nullptr);
    // Tests hand in a library of their own.
    CellinxSettingDialog(QWidget *parent, const EncpClientLibrary &library);
    ~CellinxSettingDialog() override;

    // Shows one device; called once, before exec(). The record must stay
    // alive until the dialog has closed.
    void fillData(camInfo *info);

    // The request Apply sends, built from the form and the record.
    EncpNetworkRequest networkRequest() const;

    // Closing the dialog during the closing countdown ends it there: the
    // busy cursor goes and no search follows.
    void done(int result) override;

public slots:
    void clickedApply();
    void clickedGotoSite();
    void clickedDHCP(bool on);
    void clickedStatic(bool on);
    void clickedPPPoE(bool on);
    void closeDialog();

private:
    // In static mode the address fields must be addresses: a text that is
    // not one would travel as 255.255.255.255. True when one failed (the
    // warning has been shown).
    bool staticAddressFails();
    void setAddressFieldsEnabled(bool address, bool pppoe);

    Ui::CellinxSettingDialog *ui = nullptr;
    camInfo *info = nullptr;
    std::unique_ptr<EncpClientSession> client;
    // The busy cursor of the closing countdown is up.
    bool countingDown = false;
    QTimer countdown;
};
