#pragma once

#include "base/camInfo.h"

#include <QDialog>
#include <QHostAddress>
#include <QList>

#include <memory>

class CommandWire;

namespace Ui {
class GlintNetwork;
}

// The network setup of one of the maker's recorders (GLINT): DHCP or a
// static address, sent with the recorder's account in one 129-byte datagram
// broadcast to UDP 9010 from every IPv4 address of the selected interface.
// The recorder never answers, so after the sends and a short wait for it to
// take the settings the dialog simply closes.
class GlintNetwork : public QDialog
{
    Q_OBJECT
public:
    explicit GlintNetwork(QWidget *parent = nullptr);
    ~GlintNetwork() override;

    // Shows one recorder with the account to prefill; called once, before
    // exec().
    void fillData(const camInfo &record, const QString &username, const QString &password);

    // How long the recorder is given after the last send before the dialog
    // closes.
    static constexpr int SettleMs = 2000;

    // Closing the dialog during the sends stops them: nothing more goes out.
    void done(int result) override;

private slots:
    void gotoSite();
    void apply();
    void clickedIPType();
    bool checkAccount();
    QList<QHostAddress> getAllIPv4Addresses();
    bool validateInputs();

private:
    // False, after telling the user, when the account would not fit into
    // its packet fields: cut, it would be another account.
    bool checkAccountFits();

    Ui::GlintNetwork *ui = nullptr;
    camInfo info;
    std::unique_ptr<CommandWire> wire;
};
