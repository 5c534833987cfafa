/*
 * Drives the setup dialog of one storage appliance: it sends network settings as a device record,
 * posts a reserve-space request over HTTP, and starts the script that connects the appliance's
 * iSCSI storage. The record exchange is handed to the shared address form and reports back before
 * the Apply handler goes on. The HTTP call returns to the event loop at once and ends in the reply
 * slot. The list of pending replies ties the two ends together, each entry paying for one override
 * cursor. Closing and destruction both abort what is still pending, so the slot must be able to
 * run during either.
 */
#include "setup/storage/iSCSINetworkSetup.h"

#include "ui_iSCSINetworkSetup.h"

#include "base/AppSettings.h"
#include "base/DottedIPv4.h"
#include "base/ImproperSettings.h"
#include "base/ProcessState.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/DialogConventions.h"
#include "net/BoundedReply.h"
#include "net/DeviceNetworkManager.h"
#include "net/HttpExchange.h"
#include "net/RequestKind.h"
#include "platform/PlatformServices.h"
#include "protocol/DeviceRecord.h"
#include "protocol/NimbraReserveSpace.h"
#include "setup/storage/StorageRecordExchange.h"

#include <QApplication>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

// The texts are matched to the fields of StatusTexts by position, so their order is the order of
// the status words 1 to 5, then the fallback. Status 2 gives "Error: invalid address", while
// status 9 gives "Error: status 9".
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
    : StorageApplianceDialog(parent)
    , ui(new Ui::iSCSINetworkSetup)
{
    // Besides creating the widgets, this connects the slots named on_<widget>_clicked by name.
    // That is why Apply and Cancel have no connect below, and why renaming either widget or its
    // slot would silently disconnect the button.
    ui->setupUi(this);
    setWindowIcon(DialogConventions::windowIcon());
    ui->nimbraID->setText(AppSettings::nimbraAccountName());
    connect(ui->gotoSite_iSCSI, &QPushButton::clicked, this, &iSCSINetworkSetup::gotoSite);
    connect(ui->RadioDHCP_iSCSI, &QRadioButton::clicked, this, &iSCSINetworkSetup::setIPconfig);
    connect(ui->RadioStaticIp_iSCSI, &QRadioButton::clicked, this, &iSCSINetworkSetup::setIPconfig);
    connect(ui->autoConnectISCSI, &QPushButton::clicked, this, &iSCSINetworkSetup::clickedAutoConnectISCSI);
    connect(ui->storageSpaceLimitSend, &QPushButton::clicked, this,
            &iSCSINetworkSetup::clickedSendStorageSpaceLimit);
    network = new DeviceNetworkManager(this);
    connect(network, &QNetworkAccessManager::finished, this, &iSCSINetworkSetup::responseStorageSpaceLimit);
    StorageRecordExchange::AddressForm::Widgets widgets;
    widgets.group = ui->IPConfigbuttonGroup;
    widgets.dhcpRadio = ui->RadioDHCP_iSCSI;
    widgets.staticRadio = ui->RadioStaticIp_iSCSI;
    widgets.ip = ui->IP_iSCSI;
    widgets.netmask = ui->NetMask_iSCSI;
    widgets.gateway = ui->Gateway_iSCSI;
    widgets.mac = ui->MAC_iSCSI;
    widgets.apply = ui->applyChanges_iSCSI;
    // The form works on the widgets through the pointers gathered above, so it can only be made
    // after setupUi. Until this line form is null, and fillData(), done() and the Apply handler
    // all use it unchecked.
    form = std::make_unique<StorageRecordExchange::AddressForm>(widgets, statusTexts, AnswerWaitMs);
    ui->Username_iSCSI->setText(commonUsername);
    ui->Password_iSCSI->setText(commonPassword);
}

iSCSINetworkSetup::~iSCSINetworkSetup()
{
    // Must come before ui is deleted: aborting a request runs the reply slot, which switches
    // buttons through ui.
    abandonReserveSpaceRequests();
    form.reset();
    delete ui;
}

void iSCSINetworkSetup::fillData(const camInfo &record)
{
    // The whole record is kept, not only what is displayed, because its rawReply is what the
    // set-network record is later built from.
    info = record;
    ui->CamName_iSCSI->setText(DeviceRows::shownText(info.model));
    form->show(info);
    ui->nimbraID->setEnabled(false);
    // The radios are connected by clicked, which Qt does not emit when code changes the selection,
    // so the edits' state is brought in line by hand.
    setIPconfig();
}

bool iSCSINetworkSetup::validateInputs()
{
    ImproperSettings failed;
    // Failures are collected first and shown together in one box. The user name is measured in
    // encoded bytes, not characters: in a UTF-8 locale an accented letter counts as two.
    form->requireAddresses(failed);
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
    const DeviceRecord::NetworkSettings settings = form->networkSettings();
    return DeviceRecord::buildSetNetwork(info.rawReply, ui->Username_iSCSI->text(), ui->Password_iSCSI->text(),
                                         settings);
}

void iSCSINetworkSetup::on_applyChanges_iSCSI_clicked()
{
    if (validateInputs())
        return;
    // The reserve-space call is a run of its own: not while this one waits.
    ui->storageSpaceLimitSend->setEnabled(false);
    // A false result, whether from a refusal, nothing sent or an interrupted wait, leaves the
    // dialog uncloseded here, so the entries can be corrected and sent again.
    const bool sent = form->send(buildSetNetworkRecord());
    ui->storageSpaceLimitSend->setEnabled(true);
    if (sent)
        close();
}

// Used around the HTTP call only; during a record exchange the form itself disables Apply, and the
// handler switches just the other button.
void iSCSINetworkSetup::setRunControlsEnabled(bool enabled)
{
    ui->storageSpaceLimitSend->setEnabled(enabled);
    ui->applyChanges_iSCSI->setEnabled(enabled);
}

void iSCSINetworkSetup::on_Cancel_iSCSI_clicked()
{
    // Closing a visible dialog goes through reject() to done(), so the clean-up there runs for
    // Cancel too.
    close();
}

void iSCSINetworkSetup::clickedSendStorageSpaceLimit()
{
    // One call at a time: the window stays live while the appliance answers.
    setRunControlsEnabled(false);
    const QNetworkRequest request = NimbraReserveSpace::request(
        ui->IP_iSCSI->text(), { ui->Username_iSCSI->text(), ui->Password_iSCSI->text() });
    // No reply will ever arrive on this path, so the controls disabled above have to be given back
    // here.
    if (!request.url().isValid()) {
        ImproperSettings failed;
        failed.requireAddress(ImproperSettings::ConfiguredIp, ui->IP_iSCSI->text());
        DialogConventions::showImproperSettings(failed);
        setRunControlsEnabled(true);
        return;
    }
    qDebug() << "iSCSI reserve space: POST" << request.url().toString(QUrl::RemoveUserInfo);
    QNetworkReply *reply = network->post(request, NimbraReserveSpace::requestBody(ui->nimbraPW->text()));
    BoundedReply::bound(reply, answerBoundMs(RequestKind::Change), NimbraReserveSpace::MaxAnswerBytes);
    pendingReplies << reply;
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

void iSCSINetworkSetup::responseStorageSpaceLimit(QNetworkReply *reply)
{
    reply->deleteLater();
    // Finding the reply in the list is what entitles this call to restore a cursor. A reply no
    // longer listed has been settled already, and a second restore would take away someone else's
    // cursor.
    if (!pendingReplies.removeOne(reply))
        return;
    QApplication::restoreOverrideCursor();
    setRunControlsEnabled(true);
    // Checked only after the cursor and buttons are given back: abandoning suppresses the message,
    // not the clean-up.
    if (abandoning)
        return;

    // Without any HTTP response the attribute is empty and the status becomes 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // BoundedReply ends an overdue request, or one whose body passes the
    // cap, by aborting it; the dialog's own aborts come only with abandoning
    // set. An appliance that answered too much did answer.
    const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError
        && !HttpExchange::bodyTooLarge(reply);
    // An aborted reply is closed; it has nothing to read.
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    // An overdue request arrives here as cancelled with timedOut true; one aborted for its size
    // has the same error but timedOut false.
    const NimbraReserveSpace::Outcome outcome = NimbraReserveSpace::judge(reply->error(), timedOut, status, body);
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
    // Only a missing script or a failed start gets a box; the address was already checked above.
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
    // Walks a copy, since each abort makes the slot remove its entry from pendingReplies. With two
    // running requests both are removed and the loop below restores nothing; an entry whose reply
    // is already deleted stays and gets its one restore there.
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
    // QDialog::done is called directly, bypassing the base dialog's own done(), so the wait has to
    // be interrupted here.
    form->interrupt();
    abandonReserveSpaceRequests();
    QDialog::done(result);
}
