/*
 * Changes a camera's network settings by two different routes and reports the outcome in a box. A
 * static address, a reboot and a factory default go out as broadcast packets, and
 * runPacketOperation() waits in place for the camera's answer; DHCP goes as a CGI request whose
 * end arrives later in replyFinished(). Both routes begin with startRun(), which disables the
 * dialog, and call endRun() before a result is shown. pendingOperation chooses the wording of an
 * address result, and cgiReply marks the one request whose signals still count. Closing in mid-run
 * interrupts the wait or aborts the request, and no result appears.
 */
#include "setup/camera/HitronNetworkSetup.h"

#include "ui_HitronNetworkSetup.h"

#include "base/ImproperSettings.h"
#include "base/LogExcerpt.h"
#include "base/MacAddress.h"
#include "base/ProcessState.h"
#include "devicelist/DialogConventions.h"
#include "net/BoundedReply.h"
#include "net/CommandWire.h"
#include "net/DeviceUrl.h"
#include "net/InterfaceSockets.h"
#include "net/RequestKind.h"
#include "platform/PlatformServices.h"
#include "protocol/FieldCodec.h"
#include "protocol/HitronPacket.h"

#include <QApplication>
#include <QAuthenticator>
#include <QDebug>
#include <QNetworkReply>

namespace {

// The wait for an answer is served in slices, so that an answer ends it
// soon after it arrives.
constexpr int AnswerPollMs = 250;
constexpr qint64 CgiReplyMaxBytes = 64 * 1024;

} // namespace

HitronNetworkSetup::HitronNetworkSetup(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::HitronNetworkSetup)
    , wire(CommandWire::create())
{
    ui->setupUi(this);
    setWindowIcon(DialogConventions::windowIcon());

    connect(&networkManager, &QNetworkAccessManager::authenticationRequired, this,
            &HitronNetworkSetup::provideAuth);
    connect(&networkManager, &QNetworkAccessManager::finished, this, &HitronNetworkSetup::replyFinished);
    // clicked is used and not toggled, so that fillData(), which only calls setChecked(), does not
    // switch the address boxes.
    connect(ui->RadioDHCP, &QRadioButton::clicked, this, &HitronNetworkSetup::setEnabledGrIp);
    connect(ui->RadioStaticIp, &QRadioButton::clicked, this, &HitronNetworkSetup::setEnabledGrIp);
    connect(ui->gotoSite, &QPushButton::clicked, this, &HitronNetworkSetup::clickedSite);
    connect(ui->Reboot, &QPushButton::clicked, this, &HitronNetworkSetup::clickedReboot);
    connect(ui->applyChanges, &QPushButton::clicked, this, &HitronNetworkSetup::clickedApply);
    connect(ui->Cancel, &QPushButton::clicked, this, &HitronNetworkSetup::close);
    connect(ui->factoryDefault, &QPushButton::clicked, this, &HitronNetworkSetup::factoryDefault);

    ui->Username->setText(commonUsername);
    ui->Password->setText(commonPassword);
}

HitronNetworkSetup::~HitronNetworkSetup()
{
    qDebug() << "Destroy hitron network setup.";
    if (cgiReply) {
        // abort() emits finished at once; with the connections still in place, replyFinished()
        // would open a result box from within the destructor.
        disconnect(&networkManager, nullptr, this, nullptr);
        cgiReply->abort();
    }
    wire.reset();
    if (busyCursor)
        QApplication::restoreOverrideCursor();
    delete ui;
}

void HitronNetworkSetup::fillData(const camInfo &aInfo)
{
    info = aInfo;
    ui->CamName->setText(info.name);
    ui->CamName->setCursorPosition(0);
    ui->MAC->setText(info.mac.toUpper());
    // Any text other than exactly "true" is shown as a static address.
    if (info.dhcp == QLatin1String("true"))
        ui->RadioDHCP->setChecked(true);
    else
        ui->RadioStaticIp->setChecked(true);
    ui->IP->setText(info.ip);
    ui->NetMask->setText(info.netmask);
    ui->Gateway->setText(info.gateway);
    // The address boxes stay editable until a mode is clicked.
}

void HitronNetworkSetup::setEnabledGrIp()
{
    ui->grBoxIp->setEnabled(ui->RadioStaticIp->isChecked());
}

void HitronNetworkSetup::clickedSite()
{
    // Goes by the record's address and port, not by an address typed but not yet sent. The dialog
    // stays open afterwards.
    QUrl url = DeviceUrl::http(info.ip, info.webPort, QString());
    if (!url.isValid()) {
        DialogConventions::Box box;
        box.icon = QMessageBox::Warning;
        box.text = tr("The camera reported no usable address or web port (\"%1\", \"%2\").")
                       .arg(info.ip, info.webPort);
        DialogConventions::showModal(nullptr, box);
        return;
    }
    // With HTTPS on, the reported web port is the HTTPS port.
    if (info.httpsEnabled)
        url.setScheme(QStringLiteral("https"));
    PlatformServices::instance().openInDefaultBrowser(url);
}

bool HitronNetworkSetup::checkAccount()
{
    return DialogConventions::checkAccount(ui->Username, ui->Password, false);
}

// Only the static path comes here, because the DHCP request carries none of these boxes. Failures
// are gathered and shown together; true means that the boxes can be sent.
bool HitronNetworkSetup::checkStaticAddress()
{
    ImproperSettings failed;
    failed.requireAddress(ImproperSettings::ConfiguredIp, ui->IP->text());
    failed.requireAddress(ImproperSettings::Netmask, ui->NetMask->text());
    // The camera takes a static address without a gateway.
    if (!ui->Gateway->text().isEmpty())
        failed.requireAddress(ImproperSettings::Gateway, ui->Gateway->text());
    if (failed.isEmpty())
        return true;
    DialogConventions::showImproperSettings(failed);
    return false;
}

// The whole dialog goes off, and endRun() does not turn it back on. A path that ends a run must
// therefore go on to showResult(), done() or setEnabled(true), or the user is left with a dead
// form.
void HitronNetworkSetup::startRun()
{
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    busyCursor = true;
}

void HitronNetworkSetup::endRun()
{
    wire->closeSender();
    wire->closeListener();
    // done() may have restored the cursor already; the flag keeps a second restore from taking off
    // a cursor that was set elsewhere.
    if (busyCursor) {
        QApplication::restoreOverrideCursor();
        busyCursor = false;
    }
}

void HitronNetworkSetup::factoryDefault()
{
    if (!checkAccount())
        return;
    runPacketOperation(FactoryDefault, Hitron::buildDefault(info.mac, info.ip), Hitron::HITRON_DEFAULT,
                       DefaultAnswerMs);
}

void HitronNetworkSetup::clickedReboot()
{
    if (!checkAccount())
        return;
    runPacketOperation(Reboot, Hitron::buildReboot(info.mac, info.ip), Hitron::HITRON_REBOOT, RebootAnswerMs);
}

void HitronNetworkSetup::clickedApply()
{
    if (!checkAccount())
        return;
    if (ui->RadioDHCP->isChecked()) {
        startRun();
        // Set before the call, because sendCgi() can fail at once and showIpResult() then words
        // the failure by it.
        pendingOperation = Dhcp;
        sendCgi(QStringLiteral("/system/network.php"), QStringLiteral("app=set&net_dhcp=1"));
        return;
    }
    if (!checkStaticAddress())
        return;
    // The record says which camera is meant, the boxes what it is to become.
    runPacketOperation(StaticIp,
                       Hitron::buildSetIp(info.mac, info.ip, ui->IP->text(), ui->NetMask->text(),
                                          ui->Gateway->text()),
                       Hitron::HITRON_SET_IP, SetIpAnswerMs);
}

// Accepts a datagram when its command is the answer to the one sent and its MAC is this camera's.
// MACs are compared as bytes, so 00:1A:2B:3C:4D:5E matches 00:1a:2b:3c:4d:5e. isValid() goes
// first, so a text that is no MAC does not reach the comparison.
bool HitronNetworkSetup::isAnswerTo(const QByteArray &datagram, quint32 command) const
{
    const Hitron::Answer answer = Hitron::readAnswer(FieldCodec::fitted(datagram, Hitron::PacketSize));
    qDebug().noquote() << "HITRON answer: command" << answer.command << "MAC:" << answer.macText
                       << "IP:" << answer.ipAddress;
    // Any device on the port may answer, and the camera writes its MAC in its
    // own letter case.
    return answer.command == Hitron::answerTo(command) && MacAddress::isValid(answer.macText)
        && MacAddress::toBytes(answer.macText) == MacAddress::toBytes(info.mac);
}

// Broadcasts one packet, waits for this camera's answer and shows the result. command is the code
// of the request, from which isAnswerTo() derives the one to expect back. The call returns when
// the result box has closed, or without a box when the dialog was closed during the wait.
void HitronNetworkSetup::runPacketOperation(Operation operation, const QByteArray &packet, quint32 command,
                                            int answerMs)
{
    startRun();
    pendingOperation = operation;

    wire->setSharedSender(true);
    // The listener opens before anything is sent, so that a quick answer finds it.
    wire->openListener(Hitron::ReplyPort);
    // Whatever was waiting belongs to an earlier request.
    wire->takeDatagrams();
    int sent = 0;
    // The packet goes out once from each local IPv4 address, because the camera may sit on the
    // network of any of them. One successful send is enough to start the wait; with none, the loop
    // below is skipped and the failure shows at once.
    const QList<QHostAddress> locals = InterfaceSockets::localIPv4Addresses(wire->machineAddresses());
    for (const QHostAddress &local : locals) {
        // Each sender stays bound until the next one opens: an answer sent
        // back to its address and port reaches it, and is read from there.
        if (wire->openSender(local, Hitron::ReplyPort) && wire->broadcast(packet, Hitron::RequestPort))
            ++sent;
    }

    bool answered = false;
    // The wait is rounded up to whole slices: an answerMs of 900 gives slices starting at 0, 250,
    // 500 and 750, 1000 ms in all. An answer that arrives at 300 ms is seen when the second slice
    // ends at 500.
    for (int waited = 0; sent > 0 && !answered && waited < answerMs; waited += AnswerPollMs) {
        if (!wire->pause(AnswerPollMs)) {
            // The dialog was closed: no result to show.
            endRun();
            return;
        }
        const QList<QByteArray> datagrams = wire->takeDatagrams();
        // Once one datagram has matched, the || skips the rest, which are then neither read nor
        // logged.
        for (const QByteArray &datagram : datagrams)
            answered = answered || isAnswerTo(datagram, command);
    }
    // Cursor and sockets are given up before the result box opens, since that box stays until the
    // user closes it.
    endRun();
    if (operation == StaticIp)
        showIpResult(answered, QString());
    else if (operation == Reboot)
        showResult(answered, answered ? QStringLiteral("Successful reboot.") : QStringLiteral("Failed reboot."));
    else
        showResult(answered, answered ? QStringLiteral("Successful factory default reset.")
                                      : QStringLiteral("Failed factory default reset."));
}

void HitronNetworkSetup::sendCgi(const QString &path, const QString &query)
{
    // Both flags belong to a single request. Left true from an earlier try, authAnswered would
    // make the first challenge of this one count as a refusal.
    authAnswered = false;
    loginFailed = false;
    const QUrl url = DeviceUrl::http(info.ip, info.webPort, path, query);
    // Without a request no finished signal will come, so the run has to be ended here.
    if (!url.isValid()) {
        endRun();
        showIpResult(false, QString());
        return;
    }
    cgiReply = networkManager.get(QNetworkRequest(url));
    BoundedReply::bound(cgiReply, answerBoundMs(RequestKind::Change), CgiReplyMaxBytes);
    qDebug().noquote() << "Send CGI: " << url.toString();
}

void HitronNetworkSetup::provideAuth(QNetworkReply *reply, QAuthenticator *auth)
{
    if (reply != cgiReply)
        return;
    if (!authAnswered) {
        authAnswered = true;
        auth->setUser(ui->Username->text());
        auth->setPassword(ui->Password->text());
        return;
    }
    // Asked again within one request: the camera refused the account. The
    // authenticator stays empty, so the request ends with an
    // authentication error.
    loginFailed = true;
}

void HitronNetworkSetup::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    // A reply that done() gave up lands here too; it is deleted but shows no result.
    if (reply != cgiReply)
        return;
    cgiReply = nullptr;
    endRun();

    const QByteArray body = reply->readAll();
    // The camera chooses the body; it may echo the account.
    qDebug().noquote() << "HTTP Reply:" << LogExcerpt::of(body, { ui->Password->text() }) << "Error:"
                       << reply->error();
    // Tested before the error code, because a refused account also ends as a network error and
    // would get the general failure text. The dialog is enabled by hand, since this path does not
    // pass through showResult().
    if (loginFailed) {
        setEnabled(true);
        DialogConventions::Box box;
        box.icon = QMessageBox::Warning;
        box.text = QStringLiteral("Failed login.");
        DialogConventions::showModal(nullptr, box);
        return;
    }
    // The body counts up to its first zero byte and in any letter case, so RES=200 followed by a
    // zero byte and more text is a success. The match is otherwise exact: even a trailing line
    // break makes it a failure.
    const int nul = body.indexOf('\0');
    const QString text = QString::fromLatin1(nul < 0 ? body : body.left(nul)).toLower();
    if (reply->error() == QNetworkReply::NoError && text == QLatin1String("res=200"))
        showIpResult(true, QString());
    else if (reply->error() == QNetworkReply::UnknownNetworkError && text.isEmpty())
        showIpResult(false, QStringLiteral("Failed network settings.\nCheck the camera's IP address and gateway."));
    else
        showIpResult(false, QString());
    // Cleared only now, because showIpResult() still had to read it.
    pendingOperation = None;
}

// Success closes the dialog; failure turns it back on, so that the user can correct the form and
// try again.
void HitronNetworkSetup::showResult(bool success, const QString &text)
{
    DialogConventions::Box box;
    box.icon = success ? QMessageBox::Information : QMessageBox::Warning;
    box.text = text;
    DialogConventions::showModal(nullptr, box);
    if (success)
        close();
    else
        setEnabled(true);
}

// An empty text asks for the standard wording, which speaks of DHCP when that is pending and of a
// static address otherwise.
void HitronNetworkSetup::showIpResult(bool success, const QString &text)
{
    QString shown = text;
    if (shown.isEmpty()) {
        if (pendingOperation == Dhcp)
            shown = success ? QStringLiteral("Successful DHCP settings.") : QStringLiteral("Failed DHCP settings.");
        else
            shown = success ? QStringLiteral("Successful Static IP settings.")
                            : QStringLiteral("Failed Static IP settings.");
    }
    showResult(success, shown);
}

void HitronNetworkSetup::done(int result)
{
    // Makes pause() in runPacketOperation() return false, so that a wait under way ends without a
    // result.
    wire->interrupt();
    if (cgiReply) {
        QNetworkReply *reply = cgiReply;
        // Cleared before abort(), which emits finished at once; replyFinished() then no longer
        // recognises the reply and opens no box over a closing dialog.
        cgiReply = nullptr;
        reply->abort();
    }
    if (busyCursor) {
        QApplication::restoreOverrideCursor();
        busyCursor = false;
    }
    // Undoes what startRun() did, for a run that was cut short or has just succeeded.
    setEnabled(true);
    QDialog::done(result);
}
