#include "setup/storage/MoltNetworkSetup.h"

#include "ui_MoltNetworkSetup.h"

#include "base/ImproperSettings.h"
#include "base/ProcessState.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/DialogConventions.h"
#include "net/CommandWire.h"
#include "platform/PlatformServices.h"
#include "protocol/DeviceRecord.h"
#include "setup/SetupChecks.h"
#include "setup/storage/StorageRecordExchange.h"

#include <QApplication>

namespace {

// The appliance's recording volumes by its product text; the first marker
// found decides (so "HDD-10" is a one-volume appliance).
struct VolumeRule
{
    const char *marker;
    int volumes;
};
const VolumeRule volumeRules[] = { { "HDD-1", 1 }, { "HDD-20", 2 }, { "HDD-21", 1 }, { "HDD-0", 0 } };

QString volumePath(int number, const QString &ip)
{
    return QStringLiteral("-Volume %1 : \\\\%2\\Recording%1").arg(number).arg(ip);
}

const StorageRecordExchange::StatusTexts statusTexts{
    QStringLiteral("Error"),
    QStringLiteral("Failed"),
    QStringLiteral("Invalid address"),
    QStringLiteral("Invalid port"),
    QStringLiteral("Invalid configuration"),
    QStringLiteral("Invalid account"),
    QStringLiteral("Unknown error"),
};

} // namespace

MoltNetworkSetup::MoltNetworkSetup(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::MoltNetworkSetup)
    , wire(CommandWire::create())
{
    ui->setupUi(this);
    setWindowIcon(DialogConventions::windowIcon());
    connect(ui->gotoSite_MOLT, &QPushButton::clicked, this, &MoltNetworkSetup::gotoSite);
    connect(ui->RadioDHCP_MOLT, &QRadioButton::clicked, this, &MoltNetworkSetup::setIPconfig);
    connect(ui->RadioStaticIp_MOLT, &QRadioButton::clicked, this, &MoltNetworkSetup::setIPconfig);
    setIPconfig();
    for (QLineEdit *edit : { ui->IP_MOLT, ui->NetMask_MOLT, ui->Gateway_MOLT })
        edit->setInputMask(QLatin1String(StorageRecordExchange::AddressMask));
    ui->phone->setInputMask(QStringLiteral("000-000-0000"));
    ui->groupBox_Registration->hide();
    ui->comboBox_Registrant->addItems(
        { QStringLiteral("Dealer/Distributor"), QStringLiteral("Installer"), QStringLiteral("End User") });
    ui->Username_MOLT->setText(commonUsername);
    ui->Password_MOLT->setText(commonPassword);
    adjustSize();
}

MoltNetworkSetup::~MoltNetworkSetup()
{
    wire.reset();
    if (busyCursor)
        QApplication::restoreOverrideCursor();
    delete ui;
}

void MoltNetworkSetup::fillData(const camInfo &record)
{
    info = record;
    ui->CamName_MOLT->setText(DeviceRows::shownText(info.model));
    ui->MAC_MOLT->setText(info.mac);
    ui->MAC_MOLT->setReadOnly(true);
    ui->IP_MOLT->setText(info.ip);
    ui->IP_MOLT->setFocus();
    ui->NetMask_MOLT->setText(info.netmask);
    ui->Gateway_MOLT->setText(info.gateway);
    if (info.dhcp == QLatin1String("true"))
        ui->RadioDHCP_MOLT->setChecked(true);
    else
        ui->RadioStaticIp_MOLT->setChecked(true);

    const VolumeRule *rule = nullptr;
    for (const VolumeRule &candidate : volumeRules) {
        if (info.product.contains(QLatin1String(candidate.marker))) {
            rule = &candidate;
            break;
        }
    }
    if (rule) {
        ui->numberOfVol->setText(QString::number(rule->volumes));
        ui->numberOfVol->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QLabel *labels[] = { ui->vol1, ui->vol2 };
        for (int i = 0; i < 2; ++i) {
            labels[i]->setVisible(i < rule->volumes);
            labels[i]->setText(volumePath(i + 1, info.ip));
            labels[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
    } else {
        ui->groupBox->hide();
        ui->groupBox_Registration->show();
        ui->comboBox_Registrant->setCurrentIndex(ui->comboBox_Registrant->findText(info.registrantType,
                                                                                   Qt::MatchExactly | Qt::MatchCaseSensitive));
        ui->company->setText(info.company);
        ui->user_Name->setText(info.registrantName);
        ui->email->setText(info.email);
        ui->phone->setText(info.phone);
        adjustSize();
    }
    setIPconfig();
}

void MoltNetworkSetup::setIPconfig()
{
    StorageRecordExchange::enableAddressEdits(ui->IPConfigbuttonGroup, ui->RadioStaticIp_MOLT, ui->IP_MOLT,
                                              ui->NetMask_MOLT, ui->Gateway_MOLT);
}

QList<QHostAddress> MoltNetworkSetup::selectedNicIPv4Addresses() const
{
    return ::selectedNicIPv4Addresses();
}

bool MoltNetworkSetup::validateInputs()
{
    ImproperSettings failed;
    failed.requireAddress(ImproperSettings::ConfiguredIp, ui->IP_MOLT->text());
    failed.requireAddress(ImproperSettings::Netmask, ui->NetMask_MOLT->text());
    failed.requireAddress(ImproperSettings::Gateway, ui->Gateway_MOLT->text());

    DialogConventions::Box box;
    box.icon = QMessageBox::Warning;
    box.title = QStringLiteral("Error");
    if (ui->Username_MOLT->text().isEmpty()) {
        box.text = QStringLiteral("<p>Enter account\n</p>");
        ui->Username_MOLT->setFocus();
    } else if (!failed.isEmpty()) {
        box.text = failed.warningText();
    } else {
        // A user name cut at its field's end would be another user, whom the
        // appliance would refuse as a wrong password.
        ImproperSettings tooLong;
        tooLong.requireFits(tr("Username"), ui->Username_MOLT->text().toLocal8Bit(), DeviceRecord::UserName.size);
        if (tooLong.isEmpty())
            return false;
        box.text = tooLong.warningText();
        ui->Username_MOLT->setFocus();
    }
    DialogConventions::showModal(nullptr, box);
    return true;
}

QByteArray MoltNetworkSetup::buildSetNetworkRecord() const
{
    DeviceRecord::NetworkSettings settings;
    settings.dhcp = StorageRecordExchange::dhcpChoice(ui->IPConfigbuttonGroup, ui->RadioDHCP_MOLT,
                                                      ui->RadioStaticIp_MOLT);
    settings.ipAddress = ui->IP_MOLT->text();
    settings.netmask = ui->NetMask_MOLT->text();
    settings.gateway = ui->Gateway_MOLT->text();
    return DeviceRecord::buildSetNetwork(info.rawReply, ui->Username_MOLT->text(), ui->Password_MOLT->text(),
                                         settings);
}

QByteArray MoltNetworkSetup::buildRegistrationRecord() const
{
    DeviceRecord::NetworkSettings settings;
    settings.dhcp = StorageRecordExchange::dhcpChoice(ui->IPConfigbuttonGroup, ui->RadioDHCP_MOLT,
                                                      ui->RadioStaticIp_MOLT);
    settings.ipAddress = ui->IP_MOLT->text();
    settings.netmask = ui->NetMask_MOLT->text();
    settings.gateway = ui->Gateway_MOLT->text();
    QByteArray record = DeviceRecord::requestFromReply(info.rawReply, DeviceRecord::RECORD_REGISTER,
                                                       DeviceRecord::RegistrationRecordSize,
                                                       ui->Username_MOLT->text(), ui->Password_MOLT->text());
    DeviceRecord::writeNetwork(record, settings);
    // With the registration group hidden the user has seen no registration
    // data: the appliance's own goes back unchanged rather than the form's
    // placeholders.
    if (ui->groupBox_Registration->isHidden())
        return record;
    DeviceRecord::Registration registration;
    registration.registrantType = ui->comboBox_Registrant->currentText();
    registration.company = ui->company->text();
    registration.userFullName = ui->user_Name->text();
    registration.email = ui->email->text();
    registration.phone = ui->phone->text().remove(QLatin1Char('-'));
    DeviceRecord::writeRegistration(record, registration);
    return record;
}

void MoltNetworkSetup::broadcastStorageRecord(const QByteArray &record)
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    busyCursor = true;
    // The window stays live while the appliance is given time to answer; a
    // second Apply must not start a second exchange inside the first.
    ui->applyChanges_MOLT->setEnabled(false);
    bool interrupted = false;
    const auto refusal = StorageRecordExchange::exchange(*wire, selectedNicIPv4Addresses(), record,
                                                         ui->MAC_MOLT->text(), AnswerWaitMs, &interrupted);
    ui->applyChanges_MOLT->setEnabled(true);
    if (busyCursor) {
        QApplication::restoreOverrideCursor();
        busyCursor = false;
    }
    if (interrupted)
        return;
    if (!refusal) {
        close();
        return;
    }
    DialogConventions::Box box;
    box.title = statusTexts.title;
    box.text = statusTexts.textFor(*refusal);
    box.centred = false;
    DialogConventions::showModal(nullptr, box);
}

void MoltNetworkSetup::on_applyChanges_MOLT_clicked()
{
    if (validateInputs())
        return;
    const bool registration = ui->CamName_MOLT->text().contains(QLatin1String("MINI"));
    broadcastStorageRecord(registration ? buildRegistrationRecord() : buildSetNetworkRecord());
}

void MoltNetworkSetup::on_Cancel_MOLT_clicked()
{
    close();
}

void MoltNetworkSetup::gotoSite()
{
    const QUrl url = SetupChecks::webPageOrWarn(ui->IP_MOLT->text(), info.httpPort);
    if (!url.isValid())
        return;
    PlatformServices::instance().openInBrowser(url);
    close();
}

void MoltNetworkSetup::done(int result)
{
    wire->interrupt();
    if (busyCursor) {
        QApplication::restoreOverrideCursor();
        busyCursor = false;
    }
    QDialog::done(result);
}
