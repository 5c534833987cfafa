/*
 * Takes one camera's form through checks, a broadcast text command and, for older firmware, a
 * reboot step. fillData keeps the reported state in info, and applyOnce copies the form into
 * newSettings, so the later steps compare old with new without going back to the widgets.
 * applyData brackets applyOnce with startRun and endRun, which is why applyOnce can return early
 * at many points without enabling the buttons again. Closing the dialog reaches done, which
 * interrupts the wire; the wait before a reboot then reports false and the run unwinds.
 */
#include "setup/camera/NetworkSetup.h"

#include "ui_NetworkSetup.h"

#include "base/AppSettings.h"
#include "base/DottedIPv4.h"
#include "base/ImproperSettings.h"
#include "base/PlainText.h"
#include "base/ProcessState.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/DialogConventions.h"
#include "net/BoundedReply.h"
#include "net/CommandWire.h"
#include "net/DeviceNetworkManager.h"
#include "net/DeviceUrl.h"
#include "net/InterfaceSockets.h"
#include "net/RequestKind.h"
#include "platform/PlatformServices.h"
#include "protocol/OmvMessage.h"
#include "setup/SetupChecks.h"

#include <QApplication>
#include <QAuthenticator>
#include <QDebug>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>

namespace {

constexpr int WaitBeforeRebootMs = 3000;
constexpr qint64 RebootReplyMaxBytes = 64 * 1024;

const char *const NoChangesText = "No changes were applied to the camera.";

// The reboot request runs to its end after the dialog has closed, so its
// manager belongs to no window and goes when the reply is done. The account
// is answered once: a second challenge means the camera refused it.
void sendDetachedReboot(const QUrl &url, const QString &user, const QString &password)
{
    // With no parent and no window, the finished handler below is the manager's only clean-up, so
    // the request has to end one way or another.
    auto *manager = new DeviceNetworkManager;
    // User and password are captured by value because the dialog and its members may be gone when
    // the camera asks for them.
    QObject::connect(manager, &QNetworkAccessManager::authenticationRequired, manager,
                     [user, password](QNetworkReply *reply, QAuthenticator *auth) {
                         // A property that was never set reads as false, so the first challenge
                         // passes. Returning on the second leaves the authenticator unfilled, and
                         // Qt then ends the reply with an authentication error instead of asking
                         // again.
                         if (reply->property("vextraAnswered").toBool())
                             return;
                         reply->setProperty("vextraAnswered", true);
                         auth->setUser(user);
                         auth->setPassword(password);
                     });
    QObject::connect(manager, &QNetworkAccessManager::finished, manager, [manager](QNetworkReply *reply) {
        qDebug() << "OMV reboot reply:" << reply->error();
        // Both objects are still in use while this signal is delivered, so they are deleted later,
        // from the event loop, and not here.
        reply->deleteLater();
        manager->deleteLater();
    });
    QNetworkReply *reply = manager->get(QNetworkRequest(url));
    // The bound covers the time to answer and the size of the answer, at most 64 * 1024 = 65536
    // bytes; nobody is left to cancel a request that hangs.
    BoundedReply::bound(reply, answerBoundMs(RequestKind::Change), RebootReplyMaxBytes);
}

} // namespace

NetworkSetup::NetworkSetup(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::NetworkSetup)
    , wire(CommandWire::create())
{
    ui->setupUi(this);
    setWindowIcon(DialogConventions::windowIcon());

    connect(ui->applyButton, &QPushButton::clicked, this, &NetworkSetup::applyData);
    connect(ui->dhcpRadio, &QRadioButton::clicked, this, &NetworkSetup::setDHCP);
    connect(ui->staticRadio, &QRadioButton::clicked, this, &NetworkSetup::setDHCP);
    connect(ui->gotoSite, &QPushButton::clicked, this, &NetworkSetup::gotoSite);

    const QString addressMask = QStringLiteral("000.000.000.000");
    // The mask keeps its dots even when no digit is typed, so an empty edit reads "..." and not an
    // empty text.
    for (QLineEdit *edit : { ui->ipAddress, ui->netMask, ui->Gateway })
        edit->setInputMask(addressMask);

    ui->username->setText(commonUsername);
    ui->password->setText(commonPassword);
}

NetworkSetup::~NetworkSetup()
{
    wire.reset();
    // The override cursor belongs to the whole application; one left behind would outlive this
    // dialog.
    restoreCursor();
    delete ui;
}

void NetworkSetup::fillData(camInfo aInfo, const QString &aFirmwareVersion)
{
    info = aInfo;
    firmwareVersion = aFirmwareVersion;
    ui->cameraName->setText(info.name);
    ui->macAddress->setText(info.mac);
    ui->macAddress->setReadOnly(true);
    ui->ipAddress->setText(info.ip);
    ui->ipAddress->setFocus();
    ui->netMask->setText(info.netmask);
    ui->Gateway->setText(info.gateway);
    // Any value other than "true", an empty one included, is shown as a static address.
    if (info.dhcp != QLatin1String("true")) {
        ui->staticRadio->setChecked(true);
    } else {
        ui->dhcpRadio->setChecked(true);
        for (QLineEdit *edit : { ui->ipAddress, ui->netMask, ui->Gateway })
            edit->setEnabled(false);
    }
    // setChecked does not emit clicked, so the slot connected in the constructor has not run yet.
    // Calling it here brings the edits into line with the chosen mode; it reads info, which
    // therefore has to be filled first.
    setDHCP();
}

// The first differing part decides. "2.5.0900" is older because 5 < 6, whatever follows;
// "2.6.0900" is not, because 900 > 821. "2.6" runs out of parts while still equal and counts as
// not older, while an empty text gives one part that reads as 0 and counts as older, since 0 < 2.
bool NetworkSetup::isFirmwareOlder(const QString &version)
{
    const QStringList mine = version.split(QLatin1Char('.'));
    const QStringList reference = QStringLiteral("2.6.0821").split(QLatin1Char('.'));
    const int parts = qMin(mine.size(), reference.size());
    for (int i = 0; i < parts; ++i) {
        const int a = mine.at(i).toInt();   // not a number: 0
        const int b = reference.at(i).toInt();
        if (a != b)
            return a < b;
    }
    return false;
}

void NetworkSetup::setDHCP()
{
    const bool dhcp = ui->dhcpRadio->isChecked();
    for (QLineEdit *edit : { ui->ipAddress, ui->netMask, ui->Gateway })
        edit->setEnabled(!dhcp);
    if (dhcp) {
        // A camera on DHCP keeps the address it was given; whatever was
        // typed would not be sent.
        ui->ipAddress->setText(info.ip);
        ui->netMask->setText(info.netmask);
        ui->Gateway->setText(info.gateway);
    }
}

// The result is true on failure, the reverse of checkTextValues, so a caller has to negate just
// one of the two. All three addresses are checked before the box appears, so one warning covers
// them together. They are checked in DHCP mode too, where the edits hold the camera's reported
// values.
bool NetworkSetup::validateInputs()
{
    ImproperSettings failed;
    failed.requireAddress(ImproperSettings::ConfiguredIp, ui->ipAddress->text());
    failed.requireAddress(ImproperSettings::Netmask, ui->netMask->text());
    failed.requireAddress(ImproperSettings::Gateway, ui->Gateway->text());
    if (failed.isEmpty())
        return false;
    DialogConventions::Box box;
    box.icon = QMessageBox::Warning;
    box.title = QStringLiteral("Improper Network Configuration");
    box.text = failed.warningText();
    box.format = Qt::RichText;
    box.windowIcon = QStringLiteral(":img/qz-window-logo.png");
    DialogConventions::showModal(nullptr, box);
    return true;
}

bool NetworkSetup::checkTextValues()
{
    // The account travels only to cameras that ask for it.
    std::optional<Omv::Account> account;
    // Without this flag the account stays unset, so a "&" or "=" in the login fields does not hold
    // up a change that would not carry them.
    if (info.authRequired)
        account = Omv::Account{ ui->username->text(), ui->password->text(), QString() };
    QStringList fields;
    for (const Omv::TextValue value : Omv::valuesThatBreakText(ui->cameraName->text(), account)) {
        switch (value) {
        case Omv::TextValue::Name:
            fields << tr("Camera Name");
            break;
        case Omv::TextValue::User:
            fields << tr("Login Username");
            break;
        case Omv::TextValue::Password:
            fields << tr("Login Password");
            break;
        }
    }
    if (fields.isEmpty())
        return true;
    DialogConventions::Box box;
    box.icon = QMessageBox::Warning;
    box.title = QStringLiteral("Improper Network Configuration");
    box.windowIcon = QStringLiteral(":img/qz-window-logo.png");
    QString text = tr("<p>The camera cannot take \"&amp;\" or \"=\" in these settings:</p>");
    // The text is shown as rich text, so a translated field name is escaped before it goes between
    // the paragraph tags.
    for (const QString &field : qAsConst(fields))
        text += QStringLiteral("<p>") + PlainText::escaped(field) + QStringLiteral("</p>");
    box.text = text;
    box.format = Qt::RichText;
    DialogConventions::showModal(nullptr, box);
    return false;
}

// Compares newSettings with info, so applyOnce has to fill newSettings first. The MAC is left out
// because its edit is read-only. A reported mode that is neither "true" nor "false" matches no
// radio button, and such a camera is then always sent the command.
bool NetworkSetup::settingsUnchanged() const
{
    const bool sameMode = (info.dhcp == QLatin1String("true") && ui->dhcpRadio->isChecked())
        || (info.dhcp == QLatin1String("false") && ui->staticRadio->isChecked());
    return sameMode && newSettings.name == info.name && newSettings.ip == info.ip
        && newSettings.netmask == info.netmask && newSettings.gateway == info.gateway;
}

bool NetworkSetup::askRebootQuestion()
{
    QMessageBox question;
    question.setIcon(QMessageBox::Question);
    question.setWindowTitle(QStringLiteral("Reboot Required"));
    question.setWindowIcon(DialogConventions::windowIcon());
    question.setText(QStringLiteral("This camera requires a reboot in order for any changes to take effect and to "
                                    "display in the application. Continue?"));
    // No is both the default and the escape button, so Enter or closing the box cancels the
    // change; only an explicit Yes goes on.
    question.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    question.setDefaultButton(QMessageBox::No);
    question.setEscapeButton(QMessageBox::No);
    return question.exec() == QMessageBox::Yes;
}

void NetworkSetup::showBox(const QString &title, const QString &text)
{
    DialogConventions::Box box;
    box.icon = QMessageBox::Information;
    box.title = title;
    box.text = text;
    box.centred = false;
    box.windowIcon = QStringLiteral(":img/qz-window-logo.png");
    DialogConventions::showModal(nullptr, box);
}

// Qt keeps override cursors on a stack, so each set needs exactly one restore. The flag makes a
// second call harmless, which lets applyOnce restore early before a box and endRun call this
// again.
void NetworkSetup::restoreCursor()
{
    if (busyCursor) {
        QApplication::restoreOverrideCursor();
        busyCursor = false;
    }
}

void NetworkSetup::startRun()
{
    // The window stays live during the wait before the reboot; a second
    // click must not start a second run inside the first.
    for (QPushButton *button : { ui->applyButton, ui->gotoSite })
        button->setEnabled(false);
    running = true;
}

void NetworkSetup::endRun()
{
    restoreCursor();
    for (QPushButton *button : { ui->applyButton, ui->gotoSite })
        button->setEnabled(true);
    running = false;
}

void NetworkSetup::applyData()
{
    // Backs up the disabled buttons: a call that arrives during the wait returns before it can
    // touch the state of the run under way.
    if (running)
        return;
    startRun();
    applyOnce();
    endRun();
}

void NetworkSetup::applyOnce()
{
    // The second check runs only when the first one passes, so the user sees one warning at a
    // time. Both come before the busy cursor is set.
    if (validateInputs() || !checkTextValues())
        return;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    busyCursor = true;

    newSettings.name = ui->cameraName->text();
    newSettings.mac = ui->macAddress->text();
    newSettings.ip = ui->ipAddress->text();
    newSettings.netmask = ui->netMask->text();
    newSettings.gateway = ui->Gateway->text();
    user = ui->username->text();
    password = ui->password->text();
    // Everything the run needs from the form is read here, before the wait:
    // whatever is clicked meanwhile belongs to no run.
    const bool dhcpChosen = ui->dhcpRadio->isChecked();

    if (settingsUnchanged()) {
        restoreCursor();
        showBox(QStringLiteral("No Changes Made"), QString::fromLatin1(NoChangesText));
        close();
        return;
    }
    if (isFirmwareOlder(firmwareVersion)) {
        if (!askRebootQuestion()) {
            restoreCursor();
            showBox(QStringLiteral("Change Canceled"), QString::fromLatin1(NoChangesText));
            return;
        }
        // The answer is kept until the command has gone out, since the reboot has to follow the
        // change and not precede it.
        rebootRequired = true;
    }

    std::optional<Omv::Account> account;
    // The token joins the account here; checkTextValues only looked at the name, user and
    // password.
    if (info.authRequired)
        account = Omv::Account{ user, password, AppSettings::omvAuthToken() };
    const QByteArray command = dhcpChosen
        ? Omv::buildSetDhcp(newSettings.mac, newSettings.name, account)
        : Omv::buildSetStatic(newSettings.mac, newSettings.name, newSettings.ip, newSettings.netmask,
                              newSettings.gateway, account);

    int sent = 0;
    wire->setSharedSender(true);
    const QList<QHostAddress> locals = InterfaceSockets::localIPv4Addresses(wire->machineAddresses());
    // One address that gets the command out is enough to go on: with three addresses and one
    // failed bind, sent is 2 and the run continues. The sender is closed on each turn, also after
    // a failed send, before the next address is opened.
    for (const QHostAddress &local : locals) {
        // A failed bind is no reason to skip the others.
        if (wire->openSender(local, Omv::Port) && wire->broadcast(command, Omv::Port))
            ++sent;
        wire->closeSender();
    }
    if (sent == 0) {
        restoreCursor();
        DialogConventions::Box box;
        box.icon = QMessageBox::Warning;
        box.title = QStringLiteral("No Changes Made");
        box.windowIcon = QStringLiteral(":img/qz-window-logo.png");
        box.centred = false;
        box.text = tr("The settings could not be sent: this computer has no IPv4 address other than "
                      "127.0.0.1 to send them from.");
        DialogConventions::showModal(nullptr, box);
        return;
    }

    if (rebootRequired) {
        // The camera needs a moment to take the command before it is asked
        // to reboot; the window stays live and may be closed meanwhile.
        if (!wire->pause(WaitBeforeRebootMs))
            return;
        rebootAfterChange(!dhcpChosen);
    } else {
        showBox(QStringLiteral("Changes Made"),
                QStringLiteral("Changes made. The camera will restart and should appear in the application "
                               "momentarily."));
    }
    restoreCursor();
    close();
}

void NetworkSetup::rebootAfterChange(bool staticChosen)
{
    // Only a camera moved from DHCP to a static address has an address that
    // is known now.
    if (info.dhcp == QLatin1String("true") && staticChosen) {
        const QUrl url
            = DeviceUrl::http(DottedIPv4::canonical(newSettings.ip), QString(), QStringLiteral("/cgi-bin/reboot.cgi"));
        if (url.isValid()) {
            sendDetachedReboot(url, user, password);
            showBox(QStringLiteral("Changes Made"),
                    QStringLiteral("Changes made. The camera will restart and should appear in the application "
                                   "momentarily."));
            return;
        }
    }
    showBox(QStringLiteral("Manual Reboot Required"),
            QStringLiteral("Changes successfully made. The application, however, could not connect to the camera "
                           "to reboot it. A manual reboot is required."));
}

void NetworkSetup::gotoSite()
{
    const QUrl url = SetupChecks::webPageOrWarn(ui->ipAddress->text(), info.httpPort);
    // The dialog stays open when there is no usable page address, so the user can correct it.
    if (!url.isValid())
        return;
    PlatformServices::instance().openInBrowser(url);
    close();
}

void NetworkSetup::on_cancelButton_clicked()
{
    // A run under way gives its busy cursor back as it ends.
    close();
}

void NetworkSetup::done(int result)
{
    // Interrupting first makes a waiting pause return false, so applyOnce stops before the reboot.
    // Every way of closing comes through here, including the close at the end of a run, when
    // nothing is waiting any more.
    wire->interrupt();
    QDialog::done(result);
}
