/*
 * Fills a form from a copied device record and turns the edited form back into one settings
 * packet. apply() checks the input, builds the packet before the first send so that later edits
 * cannot change it, broadcasts it and waits before closing. The MAC and both ports in the packet
 * come from the record, the rest from the form, so fillData() has to run first. All sending and
 * waiting goes through one wire, which done() interrupts.
 */
#include "setup/storage/GlintNetwork.h"

#include "ui_GlintNetwork.h"

#include "base/ImproperSettings.h"
#include "base/ProcessState.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/DialogConventions.h"
#include "net/CommandWire.h"
#include "platform/PlatformServices.h"
#include "protocol/GlintSetIpPacket.h"
#include "setup/SetupChecks.h"

GlintNetwork::GlintNetwork(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::GlintNetwork)
    , wire(CommandWire::create())
{
    ui->setupUi(this);
    connect(ui->pnWeb, &QPushButton::clicked, this, &GlintNetwork::gotoSite);
    connect(ui->pnCancel, &QPushButton::clicked, this, &GlintNetwork::close);
    connect(ui->pnApply, &QPushButton::clicked, this, &GlintNetwork::apply);
    connect(ui->rbDHCP, &QRadioButton::clicked, this, &GlintNetwork::clickedIPType);
    connect(ui->rbStaticIP, &QRadioButton::clicked, this, &GlintNetwork::clickedIPType);
}

GlintNetwork::~GlintNetwork()
{
    // Released by hand because members are destroyed only after this body, when the widgets would
    // already be gone.
    wire.reset();
    delete ui;
}

void GlintNetwork::fillData(const camInfo &record, const QString &username, const QString &password)
{
    info = record;
    ui->leModel->setText(DeviceRows::shownText(info.model));
    ui->leMac->setText(info.mac.toUpper());
    // Only the exact text "true" selects DHCP; an empty text or "True" selects the static address.
    if (info.dhcp == QLatin1String("true"))
        ui->rbDHCP->setChecked(true);
    else
        ui->rbStaticIP->setChecked(true);
    ui->leIP->setText(info.ip);
    ui->leNetmask->setText(info.netmask);
    ui->leGateway->setText(info.gateway);
    ui->leUsername->setText(username);
    ui->lePassword->setText(password);
}

void GlintNetwork::clickedIPType()
{
    ui->gbStaticIP->setEnabled(ui->rbStaticIP->isChecked());
}

bool GlintNetwork::checkAccount()
{
    return DialogConventions::checkAccount(ui->leUsername, ui->lePassword, true);
}

bool GlintNetwork::checkAccountFits()
{
    // Sizes are compared in bytes of the local encoding, so an accented letter may count as two.
    ImproperSettings failed;
    failed.requireFits(tr("Username"), ui->leUsername->text().toLocal8Bit(), GlintSetIp::UserNameSize);
    failed.requireFits(tr("Password"), ui->lePassword->text().toLocal8Bit(), GlintSetIp::PasswordSize);
    if (failed.isEmpty())
        return true;
    DialogConventions::showImproperSettings(failed);
    return false;
}

QList<QHostAddress> GlintNetwork::getAllIPv4Addresses()
{
    return selectedNicIPv4Addresses();
}

// True means that an address failed and the warning was shown, the reverse of the two account
// checks. The fields are tested with DHCP chosen too, since the packet is given their texts either
// way.
bool GlintNetwork::validateInputs()
{
    ImproperSettings failed;
    failed.requireAddress(ImproperSettings::ConfiguredIp, ui->leIP->text());
    failed.requireAddress(ImproperSettings::Netmask, ui->leNetmask->text());
    failed.requireAddress(ImproperSettings::Gateway, ui->leGateway->text());
    if (failed.isEmpty())
        return false;
    DialogConventions::showImproperSettings(failed);
    return true;
}

void GlintNetwork::apply()
{
    // The checks stop at the first failure, so the user gets one message at a time.
    if (!checkAccount() || validateInputs() || !checkAccountFits())
        return;

    const bool dhcp = ui->rbDHCP->isChecked();
    const QByteArray packet
        = buildGlintSetIpPacket(ui->leUsername->text(), ui->lePassword->text(), dhcp, info.mac, ui->leIP->text(),
                                ui->leNetmask->text(), ui->leGateway->text(), info.webPort, info.commandPort);

    // The window keeps turning during the sends and the wait; a second
    // Apply must not start a second run inside the first.
    ui->pnApply->setEnabled(false);
    // Neither button is enabled again: after the pause the dialog is closed on both ways out.
    ui->pnWeb->setEnabled(false);
    broadcastGlintSetIpPacket(packet, getAllIPv4Addresses(), *wire);
    if (!wire->pause(SettleMs))
        return;   // closed meanwhile
    close();
}

void GlintNetwork::gotoSite()
{
    const QUrl url = SetupChecks::webPageOrWarn(info.ip, info.httpPort);
    if (!url.isValid())
        return;
    PlatformServices::instance().openInDefaultBrowser(url);
    close();
}

void GlintNetwork::done(int result)
{
    // Interrupting first makes a pause() still running in apply() return false, so apply() leaves
    // without calling close() again.
    wire->interrupt();
    QDialog::done(result);
}
