#pragma once

#include "base/camInfo.h"

#include <QDialog>

#include <memory>

class CommandWire;

namespace Ui {
class NetworkSetup;
}

// The network setup of an OMV camera: its name and DHCP or a static address,
// sent as one key=value text command broadcast to UDP 42221 from every IPv4
// address of the machine. The camera never answers it. Cameras whose firmware
// is older than 2.6.0821 take a change only after a reboot: the dialog asks
// first, and afterwards reboots the camera over HTTP where the new address
// is known, or tells the user to reboot it by hand.
class NetworkSetup : public QDialog
{
    Q_OBJECT
public:
    explicit NetworkSetup(QWidget *parent = nullptr);
    ~NetworkSetup() override;

    // Shows one camera and keeps its firmware version for the reboot rule;
    // called once, before exec().
    void fillData(camInfo aInfo, const QString &aFirmwareVersion);

    // True when the firmware needs a reboot before a change takes effect:
    // older than 2.6.0821, compared number by number over the parts both
    // texts have (a part that is no number counts as 0).
    static bool isFirmwareOlder(const QString &version);

    // Closing the dialog during the wait before the reboot ends the run
    // there: no reboot request goes out.
    void done(int result) override;

private slots:
    void setDHCP();
    void applyData();
    void gotoSite();
    void on_cancelButton_clicked();

private:
    // True when at least one field failed (the warning has been shown).
    bool validateInputs();
    // The text protocol joins pairs with "&" and "=" and has no escape: a
    // value holding either would be cut or would add a pair, and an escaped
    // one would be stored as typed with its escapes. False, after a warning,
    // when a value that would travel holds one.
    bool checkTextValues();
    bool settingsUnchanged() const;
    bool askRebootQuestion();
    // One Apply, from the checks to the close. The buttons stay disabled
    // and the busy cursor, once set, is given back by the caller.
    void applyOnce();
    void startRun();
    void endRun();
    // The reboot request after a change from DHCP to a static address, or
    // the notice that the user has to reboot the camera.
    void rebootAfterChange(bool staticChosen);
    void showBox(const QString &title, const QString &text);
    void restoreCursor();

    Ui::NetworkSetup *ui = nullptr;
    camInfo info;
    camInfo newSettings;
    QString user;
    QString password;
    QString firmwareVersion;
    bool rebootRequired = false;
    // Set while an Apply runs.
    bool running = false;
    // The busy cursor of the running Apply is up (it is set once per run).
    bool busyCursor = false;
    std::unique_ptr<CommandWire> wire;
};
