#pragma once

#include "base/camInfo.h"
#include "net/DeviceNetworkManager.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class CommandWire;
class QAuthenticator;
class QNetworkReply;

namespace Ui {
class HitronNetworkSetup;
}

// The network setup of a HITRON camera. A static address, a reboot and the
// factory configuration travel as 740-byte packets broadcast to UDP 20000
// from every IPv4 address of the machine, each from that address and port
// 20001; the camera answers on 20001 with the request's command + 1. DHCP is
// switched on through the camera's web interface. Results reach the user as
// boxes: after a success the dialog closes, after a failure it can be used
// again.
class HitronNetworkSetup : public QDialog
{
    Q_OBJECT
public:
    explicit HitronNetworkSetup(QWidget *parent = nullptr);
    ~HitronNetworkSetup() override;

    // Shows one camera; called once, before exec().
    void fillData(const camInfo &aInfo);

    // How long the camera has to answer each packet operation.
    static constexpr int SetIpAnswerMs = 10000;
    static constexpr int RebootAnswerMs = 10000;
    static constexpr int DefaultAnswerMs = 20000;

    // Closing the dialog while it waits ends the wait at once, stops the
    // DHCP request and shows no result.
    void done(int result) override;

private slots:
    void setEnabledGrIp();
    void clickedSite();
    void clickedReboot();
    void clickedApply();
    void factoryDefault();
    void provideAuth(QNetworkReply *reply, QAuthenticator *auth);
    void replyFinished(QNetworkReply *reply);

private:
    enum Operation { None = 0, FactoryDefault = 1, Reboot = 2, Dhcp = 3, StaticIp = 4 };

    bool checkAccount();
    // True when the static address settings are IPv4 addresses (a warning
    // has been shown otherwise).
    bool checkStaticAddress();
    // Sends the packet and waits for the camera's answer; the result box
    // follows.
    void runPacketOperation(Operation operation, const QByteArray &packet, quint32 command, int answerMs);
    // True when datagram is this camera's answer to command.
    bool isAnswerTo(const QByteArray &datagram, quint32 command) const;
    void sendCgi(const QString &path, const QString &query);
    void startRun();
    void endRun();
    void showResult(bool success, const QString &text);
    void showIpResult(bool success, const QString &text);

    Ui::HitronNetworkSetup *ui = nullptr;
    camInfo info;
    std::unique_ptr<CommandWire> wire;
    DeviceNetworkManager networkManager;
    QPointer<QNetworkReply> cgiReply;
    bool authAnswered = false;
    bool loginFailed = false;
    int pendingOperation = None;
    bool busyCursor = false;
};
