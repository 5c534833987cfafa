/*
 * Sends a camera's network settings and reboot as HTTP requests and paces them by pausing inside
 * the button handlers. A run goes through startRun(), one or two calls of send() with a pause
 * after each, endRun() and close(). The dialog can still be closed during a pause: done() then
 * aborts what is in flight and cancels the pacer, and the handler that was waiting skips what was
 * left to send. The running flag tells that case from a run that ended by itself, whose requests
 * may finish after the dialog has gone.
 */
#include "setup/camera/EtroNetworkSetup.h"

#include "ui_EtroNetworkSetup.h"

#include "base/ImproperSettings.h"
#include "base/LogExcerpt.h"
#include "base/ProcessState.h"
#include "devicelist/DialogConventions.h"
#include "net/BoundedReply.h"
#include "net/DeviceNetworkManager.h"
#include "net/DeviceUrl.h"
#include "net/RequestKind.h"
#include "platform/PlatformServices.h"
#include "protocol/EtroCgi.h"

#include <QApplication>
#include <QAuthenticator>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

// The limit handed to BoundedReply, 65536 bytes; the body serves the log only.
constexpr qint64 ReplyMaxBytes = 64 * 1024;

} // namespace

EtroNetworkSetup::EtroNetworkSetup(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::EtroNetworkSetup)
{
    ui->setupUi(this);
    setWindowIcon(DialogConventions::windowIcon());

    const QString addressMask = QStringLiteral("000.000.000.000");
    for (QLineEdit *edit : { ui->IP, ui->NetMask, ui->Gateway, ui->PrimaryDNS, ui->DNS_Server })
        edit->setInputMask(addressMask);

    // Unlike clicked, toggled also fires when code changes the button, but not when its state
    // stays the same, so fillData() sets the group box itself as well.
    connect(ui->RadioStaticIp, &QRadioButton::toggled, ui->grBoxIp, &QWidget::setEnabled);
    connect(ui->Username, &QLineEdit::textEdited, this, &EtroNetworkSetup::finishedAuthEdit);
    connect(ui->Password, &QLineEdit::textEdited, this, &EtroNetworkSetup::finishedAuthEdit);

    // setText is no edit: the page's pair stays as it is.
    ui->Username->setText(commonUsername);
    ui->Password->setText(commonPassword);
}

EtroNetworkSetup::~EtroNetworkSetup()
{
    pacer.cancel();
    if (busyCursor)
        QApplication::restoreOverrideCursor();
    delete ui;
}

void EtroNetworkSetup::fillData(camInfo aInfo, QString *username, QString *password)
{
    info = aInfo;
    // Only the pointers are kept, so an edit reaches the page's own pair. Either may be null; that
    // half is then not stored and goes out empty.
    accountUser = username;
    accountPassword = password;
    ui->CamName->setText(info.name);
    ui->MAC->setText(info.mac);
    ui->IP->setText(info.ip);
    ui->IP->setFocus();
    ui->NetMask->setText(info.netmask);
    ui->Gateway->setText(info.gateway);
    // Any text other than exactly "true" counts as a static address, an empty one included.
    if (info.dhcp == QLatin1String("true")) {
        ui->RadioDHCP->setChecked(true);
        ui->grBoxIp->setEnabled(false);
    } else {
        ui->RadioStaticIp->setChecked(true);
        ui->grBoxIp->setEnabled(true);
    }
    // The camera's PPPoE settings are not offered here.
    ui->RadioPPPoE->hide();
    ui->grBoxPppoe->hide();
    ui->PrimaryDNS->setText(info.dns);
    ui->DNS_Server->setText(info.dns2);
}

// An edit of either box stores both, so correcting just the password also writes the user name
// shown beside it into the page's pair.
void EtroNetworkSetup::finishedAuthEdit()
{
    if (accountUser)
        *accountUser = ui->Username->text();
    if (accountPassword)
        *accountPassword = ui->Password->text();
}

// The answer comes from the page's pair and not from the boxes, which can show something else
// until one is edited. The mark sits on the reply, so the settings request and the reboot request
// get one answer each.
void EtroNetworkSetup::provideAuth(QNetworkReply *reply, QAuthenticator *auth)
{
    // Asked again for the same request: the camera refused the pair, and
    // giving it once more would only repeat the refusal.
    if (reply->property("vextraAnswered").toBool())
        return;
    reply->setProperty("vextraAnswered", true);
    auth->setUser(accountUser ? *accountUser : QString());
    auth->setPassword(accountPassword ? *accountPassword : QString());
}

void EtroNetworkSetup::replyFinished(QNetworkReply *reply)
{
    // The password in the box and the one in the pair can differ, so both are handed to the
    // excerpt along with the body.
    if (reply->error() == QNetworkReply::NoError)
        qDebug().noquote() << "Etrovision response:"
                           << LogExcerpt::of(reply->readAll(), { ui->Password->text(),
                                                                 accountPassword ? *accountPassword : QString() });
    else
        qDebug() << "Etrovision response error:" << reply->error();
}

// Returns true when something is wrong, the reverse of checkCameraAddress(). The boxes are checked
// whichever mode is chosen, and only the two DNS servers may be empty.
bool EtroNetworkSetup::validateInputs()
{
    ImproperSettings failed;
    failed.requireAddress(ImproperSettings::ConfiguredIp, ui->IP->text());
    failed.requireAddress(ImproperSettings::Netmask, ui->NetMask->text());
    failed.requireAddress(ImproperSettings::Gateway, ui->Gateway->text());
    failed.requireAddressOrEmpty(ImproperSettings::PrimaryDns, ui->PrimaryDNS->text());
    failed.requireAddressOrEmpty(ImproperSettings::AlternateDns, ui->DNS_Server->text());
    if (failed.isEmpty())
        return false;
    DialogConventions::showImproperSettings(failed);
    return true;
}

// Checks the address the requests go to, which is the record's, while validateInputs() checks the
// one typed for the camera to take.
bool EtroNetworkSetup::checkCameraAddress()
{
    if (DeviceUrl::acceptableAddress(info.ip))
        return true;
    DialogConventions::Box box;
    box.icon = QMessageBox::Warning;
    box.text = tr("The camera reported the address \"%1\", which is not an IPv4 address: nothing can be sent "
                  "to it.\nScan again, then retry.")
                   .arg(info.ip);
    DialogConventions::showModal(nullptr, box);
    return false;
}

void EtroNetworkSetup::send(const QUrl &url)
{
    // Each request has a manager of its own that belongs to no window: a
    // request already sent runs to its end after the dialog has closed, and
    // its manager goes with its reply. While the dialog exists it answers
    // the challenges and logs the replies; afterwards a challenge goes
    // unanswered and the request ends.
    auto *requests = new DeviceNetworkManager;
    connect(requests, &QNetworkAccessManager::authenticationRequired, this, &EtroNetworkSetup::provideAuth);
    connect(requests, &QNetworkAccessManager::finished, this, &EtroNetworkSetup::replyFinished);
    // The manager itself is the context object, so this clean-up still runs when the dialog is
    // gone. deleteLater() waits for the event loop, which leaves the reply readable for
    // replyFinished() on the same signal.
    connect(requests, &QNetworkAccessManager::finished, requests, [requests](QNetworkReply *reply) {
        reply->deleteLater();
        requests->deleteLater();
    });
    QNetworkReply *reply = requests->get(QNetworkRequest(url));
    BoundedReply::bound(reply, answerBoundMs(RequestKind::Change), ReplyMaxBytes);
    // A QPointer turns null once its reply has been deleted, so the list may outlive the replies
    // in it.
    runReplies << reply;
}

// The three buttons go off because clicks can still arrive during a pause, and a second run would
// start inside the first. Cancel stays usable as the way to end the run.
void EtroNetworkSetup::startRun()
{
    for (QPushButton *button : { ui->applyChanges, ui->Reboot, ui->gotoSite })
        button->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    busyCursor = true;
    running = true;
    runReplies.clear();
}

void EtroNetworkSetup::endRun()
{
    // A run that ends by itself leaves its requests to run to their end
    // after the dialog has closed.
    running = false;
    runReplies.clear();
    if (busyCursor) {
        QApplication::restoreOverrideCursor();
        busyCursor = false;
    }
    for (QPushButton *button : { ui->applyChanges, ui->Reboot, ui->gotoSite })
        button->setEnabled(true);
}

void EtroNetworkSetup::on_applyChanges_clicked()
{
    // The form is checked first; when it fails, the second check is skipped, so the user sees one
    // box and not two.
    if (validateInputs() || !checkCameraAddress())
        return;
    startRun();

    Etro::NetworkSettings settings;
    settings.dhcp = ui->RadioDHCP->isChecked();
    settings.ip = ui->IP->text();
    settings.netmask = ui->NetMask->text();
    settings.gateway = ui->Gateway->text();
    settings.dns1 = ui->PrimaryDNS->text();
    // The request goes to the camera's current address; the new one travels inside the settings.
    const QUrl url = Etro::networkSettingsUrl(info.ip, settings);

    send(url);
    qDebug().noquote() << "Send etro network settings:" << url.toString();
    // The camera answers its challenge and takes the settings meanwhile; the
    // reboot must not overtake them.
    if (pacer.pause(Etro::kRebootAfterSettingsMs)) {
        send(Etro::rebootUrl(info.ip));
        // Nothing more is to be sent after this pause, so its result does not matter.
        pacer.pause(CloseAfterApplyMs);
    }
    // endRun() has to precede close(): with running still true, done() would abort a reboot
    // request that has not been answered yet.
    endRun();
    close();
}

void EtroNetworkSetup::sendRebootCommand()
{
    send(Etro::rebootUrl(info.ip));
}

void EtroNetworkSetup::on_Reboot_clicked()
{
    // The boxes are not checked here, because a reboot uses nothing but the record's address.
    if (!checkCameraAddress())
        return;
    startRun();
    sendRebootCommand();
    pacer.pause(CloseAfterRebootMs);
    endRun();
    close();
}

void EtroNetworkSetup::on_gotoSite_clicked()
{
    const QUrl url = DeviceUrl::http(info.ip, info.httpPort, QStringLiteral("/"));
    if (!url.isValid()) {
        DialogConventions::Box box;
        box.icon = QMessageBox::Warning;
        box.text = tr("The camera reported no usable address or web port (\"%1\", \"%2\").")
                       .arg(info.ip, info.httpPort);
        DialogConventions::showModal(nullptr, box);
        return;
    }
    PlatformServices::instance().openInDefaultBrowser(url);
    close();
}

void EtroNetworkSetup::on_Cancel_clicked()
{
    close();
}

void EtroNetworkSetup::done(int result)
{
    if (running) {
        // Closed by the user in the middle of the run.
        const QList<QPointer<QNetworkReply>> inFlight = runReplies;
        // Emptied before the loop, since abort() emits finished at once and its handlers run while
        // the copy is being walked.
        runReplies.clear();
        for (const QPointer<QNetworkReply> &reply : inFlight) {
            if (reply && !reply->isFinished())
                reply->abort();
        }
    }
    // Ends a pause still under way; the handler waiting in it then goes on to endRun() and
    // close().
    pacer.cancel();
    QDialog::done(result);
}
