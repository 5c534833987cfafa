#include "setup/camera/qzNetworkSetup.h"

#include "ui_qzNetworkSetup.h"

#include "base/AppSettings.h"
#include "base/ImproperSettings.h"
#include "base/MacAddress.h"
#include "base/ProcessState.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/DialogConventions.h"
#include "net/CommandWire.h"
#include "platform/PlatformServices.h"
#include "setup/SetupChecks.h"

#include <QApplication>
#include <QIntValidator>

namespace {

constexpr int PauseAfterSettingsMs = 1300;
constexpr int PauseAfterRebootMs = 2300;

// The dynamic-DNS providers in the order of their index in the packet; the
// first one is the maker's own service, a setting.
QStringList ddnsProviders()
{
    return { AppSettings::qzFirstDdnsDomain(), QStringLiteral("changeip"), QStringLiteral("dyndns"),
             QStringLiteral("eurodyndns"), QStringLiteral("hn"), QStringLiteral("noip"), QStringLiteral("ods"),
             QStringLiteral("ovh"), QStringLiteral("Regfish"), QStringLiteral("tzo") };
}

// The provider a camera reported: its index as a number, or (from firmware
// that answers with the name) the entry of that name. Anything else is the
// first entry.
int providerIndex(const QString &reported, const QStringList &providers)
{
    bool ok = false;
    const int index = reported.trimmed().toInt(&ok);
    if (ok)
        return index >= 0 && index < providers.size() ? index : 0;
    for (int i = 0; i < providers.size(); ++i) {
        if (!reported.isEmpty() && providers.at(i).compare(reported.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    }
    return 0;
}

} // namespace

qzNetworkSetup::qzNetworkSetup(QWidget *parent, quint32 sequence)
    : QDialog(parent)
    , ui(new Ui::qzNetworkSetup)
    , sequenceNumber(sequence)
    , wire(CommandWire::create())
{
    ui->setupUi(this);
    setWindowIcon(DialogConventions::windowIcon());

    connect(ui->gotoSite, &QPushButton::clicked, this, &qzNetworkSetup::gotoSite);
    connect(ui->RadioDHCP, &QRadioButton::clicked, this, &qzNetworkSetup::setIPconfig);
    connect(ui->RadioPPPoE, &QRadioButton::clicked, this, &qzNetworkSetup::setIPconfig);
    connect(ui->RadioStaticIp, &QRadioButton::clicked, this, &qzNetworkSetup::setIPconfig);

    setIPconfig();

    const QString addressMask = QStringLiteral("000.000.000.000");
    for (QLineEdit *edit : { ui->IP, ui->NetMask, ui->Gateway, ui->PrimaryDNS, ui->AltDNS })
        edit->setInputMask(addressMask);
    for (QLineEdit *edit : { ui->CommandPort, ui->LivePort, ui->AudioPort, ui->RecordingPort, ui->httpPort })
        edit->setValidator(new QIntValidator(1, 65535, this));

    ui->DDNSdropdown->addItems(ddnsProviders());
    ui->DDNSdropdown->setCurrentIndex(0);

    ui->Username->setText(commonUsername);
    ui->Password->setText(commonPassword);
}

qzNetworkSetup::~qzNetworkSetup()
{
    wire.reset();
    delete ui;
}

void qzNetworkSetup::fillData(const camInfo &aInfo)
{
    info = aInfo;
    // Shown only, as the table shows it: without the control characters a
    // device may have put into it.
    ui->CamName->setText(DeviceRows::shownText(info.name));
    ui->MAC->setText(info.mac.toLower());
    ui->IP->setText(info.ip);
    ui->IP->setFocus();
    ui->NetMask->setText(info.netmask);
    ui->Gateway->setText(info.gateway);
    if (info.dhcp == QLatin1String("true"))
        ui->RadioDHCP->setChecked(true);
    else
        ui->RadioStaticIp->setChecked(true);
    ui->PrimaryDNS->setText(info.dns);
    ui->AltDNS->setText(info.altDns);
    ui->CommandPort->setText(info.commandPort);
    ui->LivePort->setText(info.livePort);
    ui->AudioPort->setText(info.audioPort);
    ui->DownloadPort->setText(info.downloadPort);
    ui->RecordingPort->setText(info.recordingPort);
    ui->httpPort->setText(info.webPort);
    ui->PPP_ID->setText(info.pppoeUser);
    ui->PPP_Password->setText(info.pppoePassword);

    // The set-network packet carries the whole DDNS block. Shown as the
    // camera reported it, an Apply that only changes the address keeps the
    // camera's DDNS instead of switching it off and blanking its password.
    ui->groupBoxDDNS->setChecked(info.ddnsEnabled);
    ui->DDNSdropdown->setCurrentIndex(providerIndex(info.ddnsServerIndex, ddnsProviders()));
    ui->DDNS_ID->setText(info.ddnsUser);
    ui->DDNS_Password->setText(info.ddnsPassword);
    ui->DDNS_VidServer->setText(info.ddnsVideoServer);

    setIPconfig();
}

void qzNetworkSetup::setIPconfig()
{
    const QList<QLineEdit *> pppoe = { ui->PPP_ID, ui->PPP_Password, ui->PPP_Confirm };
    const QList<QLineEdit *> address = { ui->IP, ui->NetMask, ui->Gateway, ui->PrimaryDNS, ui->AltDNS };
    for (QLineEdit *edit : pppoe + address)
        edit->setEnabled(false);
    QAbstractButton *mode = ui->IPConfigbuttonGroup->checkedButton();
    if (mode == ui->RadioPPPoE) {
        for (QLineEdit *edit : pppoe)
            edit->setEnabled(true);
    } else if (mode == ui->RadioStaticIp) {
        for (QLineEdit *edit : address)
            edit->setEnabled(true);
    }
}

bool qzNetworkSetup::validateInputs()
{
    using namespace QzPacket;
    ImproperSettings failed;
    failed.requireAddress(ImproperSettings::ConfiguredIp, ui->IP->text());
    failed.requireAddress(ImproperSettings::Netmask, ui->NetMask->text());
    failed.requireAddress(ImproperSettings::Gateway, ui->Gateway->text());
    failed.requireAddressOrEmpty(ImproperSettings::PrimaryDns, ui->PrimaryDNS->text());
    failed.requireAddressOrEmpty(ImproperSettings::AlternateDns, ui->AltDNS->text());

    // A text cut at its field's end would reach the camera as another
    // password or name than the one typed: refuse it instead.
    failed.requireFits(tr("PPPoE ID"), requestText(ui->PPP_ID->text()), Payload::PppoeUserSize);
    failed.requireFits(tr("PPPoE Password"), requestText(ui->PPP_Password->text()), Payload::PppoePasswordSize);
    failed.requireFits(tr("DDNS ID"), requestText(ui->DDNS_ID->text()), Payload::DdnsUserSize);
    failed.requireFits(tr("DDNS Password"), requestText(ui->DDNS_Password->text()), Payload::DdnsPasswordSize);
    failed.requireFits(tr("VideoServer Name"), requestText(ui->DDNS_VidServer->text()),
                       Payload::DdnsServerNameSize);
    failed.requireFits(tr("Model"), requestText(info.model), Payload::ModelSize);

    failed.requirePortNumber(tr("Command Port"), ui->CommandPort->text());
    failed.requirePortNumber(tr("Live Port"), ui->LivePort->text());
    failed.requirePortNumber(tr("Audio Port"), ui->AudioPort->text());
    failed.requirePortNumber(tr("Download Port"), ui->DownloadPort->text());
    failed.requirePortNumber(tr("Recording Port"), ui->RecordingPort->text());
    failed.requirePortNumber(tr("HTTP Port"), ui->httpPort->text());

    if (failed.isEmpty())
        return false;
    DialogConventions::showImproperSettings(failed);
    return true;
}

bool qzNetworkSetup::checkAccount()
{
    // The account travels in no packet of this family; the check only
    // insists that the user is logged in to the camera's account.
    return DialogConventions::checkAccount(ui->Username, ui->Password, true);
}

bool qzNetworkSetup::checkTarget()
{
    // A MAC text that is no MAC address would go out as an all-zero target.
    if (MacAddress::isValid(ui->MAC->text()))
        return true;
    SetupChecks::showNoMacAddress();
    return false;
}

QzPacket::QzNetworkSettings qzNetworkSetup::formSettings() const
{
    QzPacket::QzNetworkSettings s;
    s.model = info.model;
    QAbstractButton *mode = ui->IPConfigbuttonGroup->checkedButton();
    s.addressMode = mode == ui->RadioDHCP ? QStringLiteral("D")
        : mode == ui->RadioStaticIp      ? QStringLiteral("S")
                                         : QStringLiteral("P");
    s.pppoeUser = ui->PPP_ID->text();
    s.pppoePassword = ui->PPP_Password->text();
    s.ipAddress = ui->IP->text();
    s.netmask = ui->NetMask->text();
    s.macText = ui->MAC->text();
    s.gateway = ui->Gateway->text();
    // An empty DNS edit reads "..." and travels as an all-zero field.
    s.dns1 = ui->PrimaryDNS->text() == ImproperSettings::EmptyAddress ? QString() : ui->PrimaryDNS->text();
    s.dns2 = ui->AltDNS->text() == ImproperSettings::EmptyAddress ? QString() : ui->AltDNS->text();
    s.ddnsEnabled = ui->groupBoxDDNS->isChecked();
    s.ddnsProvider = quint32(qMax(0, ui->DDNSdropdown->currentIndex()));
    s.ddnsUser = ui->DDNS_ID->text();
    s.ddnsPassword = ui->DDNS_Password->text();
    s.ddnsServerName = ui->DDNS_VidServer->text();
    s.commandPort = ui->CommandPort->text();
    s.livePort = ui->LivePort->text();
    s.audioPort = ui->AudioPort->text();
    s.downloadPort = ui->DownloadPort->text();
    s.httpPort = ui->httpPort->text();
    s.recordingPort = ui->RecordingPort->text();
    s.kernelVersion = info.kernelVersion;
    s.serverVersion = info.serverVersion;
    return s;
}

QByteArray qzNetworkSetup::buildSetNetworkPacket() const
{
    return QzPacket::buildSetNetworkPacket(selectedNicHardwareAddress(), ui->MAC->text(), sequenceNumber,
                                           formSettings());
}

QByteArray qzNetworkSetup::buildRebootPacket() const
{
    return QzPacket::buildRebootPacket(selectedNicHardwareAddress(), ui->MAC->text(), sequenceNumber);
}

void qzNetworkSetup::sendRound(const QByteArray &packet)
{
    const QList<QHostAddress> local = selectedNicIPv4Addresses();
    if (local.isEmpty() || !wire->openSender(local.first(), QzPacket::Port))
        return;
    wire->broadcast(packet, QzPacket::Port);
    wire->closeSender();
}

void qzNetworkSetup::setRunning(bool running)
{
    // The window stays live during the pauses; a second click must not start
    // a second run inside the first.
    for (QWidget *button : { static_cast<QWidget *>(ui->applyChanges), static_cast<QWidget *>(ui->Reboot),
                             static_cast<QWidget *>(ui->gotoSite) })
        button->setEnabled(!running);
}

void qzNetworkSetup::on_applyChanges_clicked()
{
    if (validateInputs() || !checkAccount() || !checkTarget())
        return;
    setRunning(true);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    sendRound(buildSetNetworkPacket());
    emit incrementsequence();
    QApplication::restoreOverrideCursor();
    // The camera needs the time to store the settings before it reboots,
    // and the time to go down before the dialog lets the user scan again.
    if (!wire->pause(PauseAfterSettingsMs))
        return;
    sendRound(buildRebootPacket());
    emit incrementsequence();
    if (!wire->pause(PauseAfterRebootMs))
        return;
    close();
}

void qzNetworkSetup::on_Reboot_clicked()
{
    if (!checkTarget())
        return;
    const QByteArray packet = buildRebootPacket();
    setRunning(true);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    sendRound(packet);
    emit incrementsequence();
    close();
    QApplication::restoreOverrideCursor();
}

void qzNetworkSetup::on_Cancel_clicked()
{
    close();
}

void qzNetworkSetup::gotoSite()
{
    const QUrl url = SetupChecks::webPageOrWarn(ui->IP->text(), info.httpPort);
    if (!url.isValid())
        return;
    PlatformServices::instance().openInDefaultBrowser(url);
    close();
}

void qzNetworkSetup::done(int result)
{
    wire->interrupt();
    QDialog::done(result);
}
