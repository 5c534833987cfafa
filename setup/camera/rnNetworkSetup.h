#pragma once

#include "base/camInfo.h"

#include <QDialog>

#include <memory>

class CommandWire;
class QUdpSocket;

namespace Ui {
class rnNetworkSetup;
}

// The network setup of an RN camera: DHCP or a static address, a reboot, or
// the camera's web page. Both commands are device records built from the
// camera's own discovery reply, sent three times 200 ms apart to UDP port
// 40013 from the first IPv4 address of the selected interface; the camera
// answers on 40014, and the dialog judges its answer by command, MAC text and
// status. A refusal is shown and the dialog stays open for another try.
class rnNetworkSetup : public QDialog
{
    Q_OBJECT
public:
    explicit rnNetworkSetup(QWidget *parent = nullptr);
    ~rnNetworkSetup() override;

    // Shows one camera; called once, before exec().
    void fillData(const camInfo &aInfo);

    // The texts of the answers' status codes, as Apply and Reboot show them.
    static QString applyStatusText(quint32 status);
    static QString rebootStatusText(quint32 status);

    // Closing the dialog in the middle of a command ends the run at once:
    // nothing more is sent and the reply socket is closed.
    void done(int result) override;

private slots:
    void gotoSite();
    void setIPconfig();
    void on_applyChanges_clicked();
    void on_Reboot_clicked();
    void on_Cancel_clicked();
    void receiveFact();

private:
    // True when at least one field failed (the warning has been shown).
    bool validateInputs();
    // The account check (both fields trimmed), then the user name's length.
    bool checkAccount();
    // False, after telling the user, when the record lacks what a request is
    // built from: the discovery reply with the camera's MAC text.
    bool checkRecord();

    // Three sends 200 ms apart from the selected interface's first IPv4
    // address. False when the dialog was closed meanwhile.
    bool sendThreeTimes(const QByteArray &record);
    void startRun();
    void endRun();

    Ui::rnNetworkSetup *ui = nullptr;
    camInfo info;
    QUdpSocket *residentSocket = nullptr;
    std::unique_ptr<CommandWire> wire;
    bool busyCursor = false;
};
