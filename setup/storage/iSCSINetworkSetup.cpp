#include "setup/storage/iSCSINetworkSetup.h"

#include "ui_iSCSINetworkSetup.h"

#include "base/AppSettings.h"
#include "base/DottedIPv4.h"
#include "base/ImproperSettings.h"
#include "base/ProcessState.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/DialogConventions.h"
#include "net/BoundedReply.h"
#include "net/CommandWire.h"
#include "platform/PlatformServices.h"
#include "protocol/DeviceRecord.h"
#include "protocol/NimbraReserveSpace.h"
#include "setup/SetupChecks.h"
#include "setup/storage/StorageRecordExchange.h"

#include <QApplication>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

const StorageRecordExchange::StatusTexts statusTexts{
    QStringLiteral("Setting status:"),
    QStringLiteral("Error: failed"),
    QStringLiteral("Error: invalid address"),
    QStringLiteral("Error: invalid port"),
    QStringLiteral("Error: invalid configuration"),
    QStringLiteral("Error: Invalid Password"),
    // A status the table does not know still tells the user what the
    // appliance refused with.
    QStringLiteral("Error: status %1"),
};

} // namespace

iSCSINetworkSetup::iSCSINetworkSetup(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::iSCSINetworkSetup)
    , wire(CommandWire::create())
{
    ui->setupUi(this);
    setWindowIcon(DialogConventions::windowIcon());
    ui->nimbraID->setText(AppSettings::nimbraAccountName());
    connect(ui->gotoSite_iSCSI, &QPushButton::clicked, this, &iSCSINetworkSetup::gotoSite);
    connect(ui->RadioDHCP_iSCSI, &QRadioButton::clicked, this, &iSCSINetworkSetup::setIPconfig);
    connect(ui->RadioStaticIp_iSCSI, &QRadioButton::clicked, this, &iSCSINetworkSetup::setIPconfig);
    connect(ui->autoConnectISCSI, &QPushButton::clicked, this, &iSCSINetworkSetup::clickedAutoConnectISCSI);
    connect(ui->storageSpaceLimitSend, &QPushButton::clicked, this,
            &iSCSINetworkSetup::clickedSendStorageSpaceLimit);
    network = new QNetworkAccessManager(this);
    connect(network, &QNetworkAccessManager::finished, this, &iSCSINetworkSetup::responseStorageSpaceLimit);
    setIPconfig();
    for (QLineEdit *edit : { ui->IP_iSCSI, ui->NetMask_iSCSI, ui->Gateway_iSCSI })
        edit->setInputMask(QLatin1String(StorageRecordExchange::AddressMask));
    ui->Username_iSCSI->setText(commonUsername);
    ui->Password_iSCSI->setText(commonPassword);
}

iSCSINetworkSetup::~iSCSINetworkSetup()
{
    abandonReserveSpaceRequests();
    wire.reset();
    if (busyCursor)
        QApplication::restoreOverrideCursor();
    delete ui;
}

void iSCSINetworkSetup::fillData(const camInfo &record)
{
    info = record;
    ui->CamName_iSCSI->setText(DeviceRows::shownText(info.model));
    ui->MAC_iSCSI->setText(info.mac);
    ui->MAC_iSCSI->setReadOnly(true);
    ui->IP_iSCSI->setText(info.ip);
    ui->IP_iSCSI->setFocus();
    ui->NetMask_iSCSI->setText(info.netmask);
    ui->Gateway_iSCSI->setText(info.gateway);
    ui->nimbraID->setEnabled(false);
    if (info.dhcp == QLatin1String("true"))
        ui->RadioDHCP_iSCSI->setChecked(true);
    else
        ui->RadioStaticIp_iSCSI->setChecked(true);
    setIPconfig();
}

void iSCSINetworkSetup::setIPconfig()
{
    StorageRecordExchange::enableAddressEdits(ui->IPConfigbuttonGroup, ui->RadioStaticIp_iSCSI, ui->IP_iSCSI,
                                              ui->NetMask_iSCSI, ui->Gateway_iSCSI);
}

QList<QHostAddress> iSCSINetworkSetup::selectedNicIPv4Addresses() const
{
    return ::selectedNicIPv4Addresses();
}

bool iSCSINetworkSetup::validateInputs()
{
    ImproperSettings failed;
    failed.requireAddress(ImproperSettings::ConfiguredIp, ui->IP_iSCSI->text());
    failed.requireAddress(ImproperSettings::Netmask, ui->NetMask_iSCSI->text());
    failed.requireAddress(ImproperSettings::Gateway, ui->Gateway_iSCSI->text());
    // A user name cut at its field's end would be another user, whom the
    // appliance would refuse as a wrong password.
    failed.requireFits(tr("Username"), ui->Username_iSCSI->text().toLocal8Bit(), DeviceRecord::UserName.size);
    if (failed.isEmpty())
        return false;
    DialogConventions::showImproperSettings(failed);
    return true;
}

QByteArray iSCSINetworkSetup::buildSetNetworkRecord() const
{
    DeviceRecord::NetworkSettings settings;
    settings.dhcp = StorageRecordExchange::dhcpChoice(ui->IPConfigbuttonGroup, ui->RadioDHCP_iSCSI,
                                                      ui->RadioStaticIp_iSCSI);
    settings.ipAddress = ui->IP_iSCSI->text();
    settings.netmask = ui->NetMask_iSCSI->text();
    settings.gateway = ui->Gateway_iSCSI->text();
    return DeviceRecord::buildSetNetwork(info.rawReply, ui->Username_iSCSI->text(), ui->Password_iSCSI->text(),
                                         settings);
}

void iSCSINetworkSetup::broadcastStorageRecord(const QByteArray &record)
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    busyCursor = true;
    // The window stays live while the appliance is given time to answer; a
    // second Apply must not start a second exchange inside the first.
    ui->applyChanges_iSCSI->setEnabled(false);
    bool interrupted = false;
    const auto refusal = StorageRecordExchange::exchange(*wire, selectedNicIPv4Addresses(), record,
                                                         ui->MAC_iSCSI->text(), AnswerWaitMs, &interrupted);
    ui->applyChanges_iSCSI->setEnabled(true);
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

void iSCSINetworkSetup::on_applyChanges_iSCSI_clicked()
{
    if (validateInputs())
        return;
    broadcastStorageRecord(buildSetNetworkRecord());
}

void iSCSINetworkSetup::on_Cancel_iSCSI_clicked()
{
    close();
}

void iSCSINetworkSetup::gotoSite()
{
    const QUrl url = SetupChecks::webPageOrWarn(ui->IP_iSCSI->text(), info.httpPort);
    if (!url.isValid())
        return;
    PlatformServices::instance().openInBrowser(url);
    close();
}

void iSCSINetworkSetup::clickedSendStorageSpaceLimit()
{
    const QNetworkRequest request = NimbraReserveSpace::request(
        ui->IP_iSCSI->text(), { ui->Username_iSCSI->text(), ui->Password_iSCSI->text() });
    if (!request.url().isValid()) {
        ImproperSettings failed;
        failed.requireAddress(ImproperSettings::ConfiguredIp, ui->IP_iSCSI->text());
        DialogConventions::showImproperSettings(failed);
        return;
    }
    qDebug() << "iSCSI reserve space: POST" << request.url().toString(QUrl::RemoveUserInfo);
    QNetworkReply *reply = network->post(request, NimbraReserveSpace::requestBody(ui->nimbraPW->text()));
    BoundedReply::bound(reply, AppSettings::httpTimeoutMs(), NimbraReserveSpace::MaxAnswerBytes);
    pendingReplies << reply;
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

void iSCSINetworkSetup::responseStorageSpaceLimit(QNetworkReply *reply)
{
    reply->deleteLater();
    if (!pendingReplies.removeOne(reply))
        return;
    QApplication::restoreOverrideCursor();
    if (abandoning)
        return;

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // BoundedReply ends an overdue request by aborting it; the dialog's own
    // aborts come only with abandoning set.
    const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError;
    const NimbraReserveSpace::Outcome outcome
        = NimbraReserveSpace::judge(reply->error(), timedOut, status, reply->readAll());
    qDebug() << "iSCSI reserve space: HTTP status" << status << "error" << reply->error() << "complete"
             << outcome.complete;

    DialogConventions::Box box;
    if (outcome.complete) {
        box.text = QStringLiteral("Adjust complete");
    } else {
        box.icon = QMessageBox::Warning;
        box.title = QStringLiteral("Adjust fail");
        box.text = outcome.reason;
    }
    DialogConventions::showModal(nullptr, box);
}

void iSCSINetworkSetup::clickedAutoConnectISCSI()
{
    const QString text = ui->IP_iSCSI->text();
    if (!ImproperSettings::isIpv4(text)) {
        ImproperSettings failed;
        failed.requireAddress(ImproperSettings::ConfiguredIp, text);
        DialogConventions::showImproperSettings(failed);
        return;
    }
    const PlatformServices::AutoConnect result
        = PlatformServices::instance().startIscsiAutoConnect(DottedIPv4::canonical(text));
    if (result == PlatformServices::AutoConnect::Started || result == PlatformServices::AutoConnect::NotAnAddress)
        return;
    DialogConventions::Box box;
    box.icon = QMessageBox::Warning;
    box.text = result == PlatformServices::AutoConnect::ScriptMissing
        ? tr("The iSCSI auto-connect script is missing:\n%1").arg(PlatformServices::iscsiAutoConnectScript())
        : tr("The iSCSI auto-connect script could not be started:\n%1")
              .arg(PlatformServices::iscsiAutoConnectScript());
    DialogConventions::showModal(nullptr, box);
}

void iSCSINetworkSetup::abandonReserveSpaceRequests()
{
    abandoning = true;
    // Each abort finishes its reply at once, and the reply slot gives its
    // busy cursor back.
    const QList<QPointer<QNetworkReply>> running = pendingReplies;
    for (const QPointer<QNetworkReply> &reply : running) {
        if (reply)
            reply->abort();
    }
    // A reply that somehow did not finish still gives its cursor back.
    for (int i = 0; i < pendingReplies.size(); ++i)
        QApplication::restoreOverrideCursor();
    pendingReplies.clear();
    abandoning = false;
}

void iSCSINetworkSetup::done(int result)
{
    wire->interrupt();
    if (busyCursor) {
        QApplication::restoreOverrideCursor();
        busyCursor = false;
    }
    abandonReserveSpaceRequests();
    QDialog::done(result);
}
