#pragma once

#include "base/camInfo.h"
#include "protocol/QzPacket.h"

#include <QDialog>

#include <memory>

class CommandWire;

namespace Ui {
class qzNetworkSetup;
}

// The network setup of one of the maker's own cameras (family "QZ"): DHCP,
// PPPoE or a static address with two DNS servers, dynamic DNS and six service
// ports, sent as one set-network packet followed by a reboot; or a reboot
// alone; or the camera's web page.
//
// The packets are broadcast to UDP port 1000 from the first IPv4 address of
// the selected interface and never answered, so the dialog cannot tell the
// user whether the camera took the settings. Every packet carries the scan
// engine's counter value given at construction; after each broadcast round
// the dialog emits incrementsequence() so that the engine moves on.
class qzNetworkSetup : public QDialog
{
    Q_OBJECT
public:
    // sequence: the scan engine's counter value at the time of the click.
    qzNetworkSetup(QWidget *parent, quint32 sequence);
    ~qzNetworkSetup() override;

    // Shows one camera; called once, before exec().
    void fillData(const camInfo &aInfo);

    // Closing the dialog in the middle of an Apply ends the run at once:
    // nothing more is sent.
    void done(int result) override;

signals:
    void incrementsequence();

private slots:
    void gotoSite();
    void setIPconfig();
    void on_applyChanges_clicked();
    void on_Reboot_clicked();
    void on_Cancel_clicked();

private:
    // True when at least one field failed (the warning has been shown).
    bool validateInputs();
    // True when a user name is present (after trimming both fields).
    bool checkAccount();
    // False, after telling the user, when the record names no MAC address
    // that a packet could be addressed to.
    bool checkTarget();

    QzPacket::QzNetworkSettings formSettings() const;
    QByteArray buildSetNetworkPacket() const;
    QByteArray buildRebootPacket() const;

    // Binds to (the selected interface's first IPv4 address, 1000), sends the
    // packet once to 255.255.255.255:1000, closes. Nothing is sent without
    // such an address or when the bind fails.
    void sendRound(const QByteArray &packet);
    void setRunning(bool running);

    Ui::qzNetworkSetup *ui = nullptr;
    camInfo info;
    const quint32 sequenceNumber;
    std::unique_ptr<CommandWire> wire;
};
