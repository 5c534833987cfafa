/*
 * Shows a storage appliance and turns the edited form into a record based on the appliance's own
 * reply. The address fields, the sending and the judgement of the answer belong to the form object
 * of the base class; this class adds the account, the volumes and the registration. fillData() has
 * to come first, because both record builders start from the raw reply it stores. Apply then
 * validates, builds one of the two records and closes only if send() returns true.
 */
#include "setup/storage/MoltNetworkSetup.h"

#include "ui_MoltNetworkSetup.h"

#include "base/ImproperSettings.h"
#include "base/ProcessState.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/DialogConventions.h"
#include "protocol/DeviceRecord.h"
#include "setup/storage/StorageRecordExchange.h"


namespace {

// The appliance's recording volumes by its product text; the first marker
// found decides (so "HDD-10" is a one-volume appliance).
struct VolumeRule
{
    const char *marker;
    int volumes;
};
// The rows are searched in order by substring, so a longer marker that starts with a shorter one
// has to stand before it: a row "HDD-12" placed after "HDD-1" would never be reached. Zero volumes
// is still a match: the volume group stays, with both path labels hidden.
const VolumeRule volumeRules[] = { { "HDD-1", 1 }, { "HDD-20", 2 }, { "HDD-21", 1 }, { "HDD-0", 0 } };

QString volumePath(int number, const QString &ip)
{
    // The number is used twice: 2 and an address text A give "-Volume 2 : \\A\Recording2".
    return QStringLiteral("-Volume %1 : \\\\%2\\Recording%1").arg(number).arg(ip);
}

// Filled by position, so the order here must follow the fields of StatusTexts. The last text holds
// no "%1", so a status without a text of its own is shown without its number.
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
    : StorageApplianceDialog(parent)
    , ui(new Ui::MoltNetworkSetup)
{
    ui->setupUi(this);
    setWindowIcon(DialogConventions::windowIcon());
    connect(ui->gotoSite_MOLT, &QPushButton::clicked, this, &MoltNetworkSetup::gotoSite);
    connect(ui->RadioDHCP_MOLT, &QRadioButton::clicked, this, &MoltNetworkSetup::setIPconfig);
    connect(ui->RadioStaticIp_MOLT, &QRadioButton::clicked, this, &MoltNetworkSetup::setIPconfig);
    StorageRecordExchange::AddressForm::Widgets widgets;
    widgets.group = ui->IPConfigbuttonGroup;
    widgets.dhcpRadio = ui->RadioDHCP_MOLT;
    widgets.staticRadio = ui->RadioStaticIp_MOLT;
    widgets.ip = ui->IP_MOLT;
    widgets.netmask = ui->NetMask_MOLT;
    widgets.gateway = ui->Gateway_MOLT;
    widgets.mac = ui->MAC_MOLT;
    widgets.apply = ui->applyChanges_MOLT;
    // Created after setupUi(), because its constructor already reads the button group and sets the
    // masks of the edits. It works on the widgets of this dialog and does not own them.
    form = std::make_unique<StorageRecordExchange::AddressForm>(widgets, statusTexts, AnswerWaitMs);
    // The dashes belong to the mask and are part of what text() returns; buildRegistrationRecord()
    // takes them out again.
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
    // The form points to widgets that the next line deletes. Left to the base class, it would be
    // destroyed only after them.
    form.reset();
    delete ui;
}

void MoltNetworkSetup::fillData(const camInfo &record)
{
    info = record;
    ui->CamName_MOLT->setText(DeviceRows::shownText(info.model));
    form->show(info);

    // Stays null when no marker is found, and that is what selects the registration data instead
    // of the volumes.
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
            // With one volume the first label is shown and the second hidden; with none both are
            // hidden. Hidden labels get their text as well, which does no harm.
            labels[i]->setVisible(i < rule->volumes);
            // The path holds the address text the appliance reported.
            labels[i]->setTextFormat(Qt::PlainText);
            labels[i]->setText(volumePath(i + 1, info.ip));
            labels[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
    } else {
        ui->groupBox->hide();
        // More than display: buildRegistrationRecord() reads this same hidden state to decide
        // whether the registration fields are written.
        ui->groupBox_Registration->show();
        // A type that is not in the list, also one differing only in case, gives index -1 and
        // leaves nothing selected.
        ui->comboBox_Registrant->setCurrentIndex(ui->comboBox_Registrant->findText(info.registrantType,
                                                                                   Qt::MatchExactly | Qt::MatchCaseSensitive));
        ui->company->setText(info.company);
        ui->user_Name->setText(info.registrantName);
        ui->email->setText(info.email);
        ui->phone->setText(info.phone);
        adjustSize();
    }
    // Has to follow form->show(): setChecked() does not emit clicked(), so the address edits would
    // otherwise keep the state from before the record was shown.
    setIPconfig();
}

bool MoltNetworkSetup::validateInputs()
{
    ImproperSettings failed;
    form->requireAddresses(failed);

    DialogConventions::Box box;
    box.icon = QMessageBox::Warning;
    box.title = QStringLiteral("Error");
    box.format = Qt::RichText;
    // The checks are ranked and only the first failure is shown: an empty user name, then the
    // addresses, then a user name that is too long. The method returns false only when all three
    // pass.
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
    const DeviceRecord::NetworkSettings settings = form->networkSettings();
    return DeviceRecord::buildSetNetwork(info.rawReply, ui->Username_MOLT->text(), ui->Password_MOLT->text(),
                                         settings);
}

QByteArray MoltNetworkSetup::buildRegistrationRecord() const
{
    const DeviceRecord::NetworkSettings settings = form->networkSettings();
    // The record starts as a copy derived from the reply, and the network settings, then the
    // registration, are written into it. What is not written keeps what requestFromReply() put
    // there.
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
    // "123-456-7890" becomes "1234567890". An empty field still returns the two dashes of its mask
    // and so becomes an empty text.
    registration.phone = ui->phone->text().remove(QLatin1Char('-'));
    DeviceRecord::writeRegistration(record, registration);
    return record;
}

// Connected by its name through setupUi(); renaming the button or this slot would cut the
// connection without a compile error.
void MoltNetworkSetup::on_applyChanges_MOLT_clicked()
{
    if (validateInputs())
        return;
    // The name picks the record, while the product text picked the visible group, and the two are
    // independent. A "MINI" whose product holds "HDD-1" shows volumes, yet gets the registration
    // record with its own registration data returned.
    const bool registration = ui->CamName_MOLT->text().contains(QLatin1String("MINI"));
    // False covers a refusal, nothing sent and a dialog closed during the wait; none of these may
    // close it from here.
    if (form->send(registration ? buildRegistrationRecord() : buildSetNetworkRecord()))
        close();
}

void MoltNetworkSetup::on_Cancel_MOLT_clicked()
{
    close();
}
