/*
 * Changes the address of a camera, resets it or reboots it, choosing the method for each command
 * by device family. A Run object spans every command: it locks the buttons, readies the pacer and
 * the request tracker, and undoes this on whichever path the command returns. For the Tvt family,
 * address changes and factory resets travel as ipset messages through TvtFamilyWire, while a
 * reboot logs in through the SDK. Closing the dialog reaches done(), which aborts requests and
 * cancels the pacer; commands that see the cancellation return without a message. fillData() must
 * come first, since the commands read the record it stores.
 */
#include "setup/camera/tvtNetworkSetup.h"

#include "ui_tvtNetworkSetup.h"

#include "base/DeviceFamily.h"
#include "base/ImproperSettings.h"
#include "base/LogExcerpt.h"
#include "base/ProcessState.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/DialogConventions.h"
#include "net/DeviceNetworkManager.h"
#include "net/DeviceUrl.h"
#include "platform/PlatformServices.h"
#include "platform/vendor/TvtSdkLibrary.h"
#include "protocol/TvtIpsetMessage.h"
#include "setup/camera/TvtFamilyWire.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QNetworkAccessManager>

namespace {

constexpr int OtherKindHeight = 320;
constexpr uint32_t RebootReplyBufferBytes = 2048;

const QString WindowLogo = QStringLiteral(":img/qz-window-logo.png");

void showError(const QString &text)
{
    DialogConventions::Box box;
    box.icon = QMessageBox::Critical;
    box.title = QStringLiteral("Error");
    box.text = text;
    DialogConventions::showModal(nullptr, box);
}

} // namespace

// Scope guard for one command. It must be a named local variable, as a temporary would end at once
// and unlock the buttons. It keeps a plain pointer, so the dialog has to outlive it.
class tvtNetworkSetup::Run
{
public:
    explicit Run(tvtNetworkSetup *dialog)
        : m_dialog(dialog)
    {
        m_dialog->setBusy(true);
        // done() cancels the pacer on each close, even after a successful command, so that state
        // has to be cleared before a new command starts.
        m_dialog->pacer.reset();
        m_dialog->requests.reset();
        // Tells done() that there are requests worth aborting.
        m_dialog->running = true;
    }
    ~Run()
    {
        // A close has cut this run short; what follows is no longer its.
        m_dialog->requests.reset();
        m_dialog->running = false;
        m_dialog->setBusy(false);
    }
    // A copy would run the destructor a second time and unlock the buttons while the command is
    // still going.
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

private:
    tvtNetworkSetup *m_dialog;
};

tvtNetworkSetup::tvtNetworkSetup(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::tvtNetworkSetup)
{
    ui->setupUi(this);
    setWindowIcon(DialogConventions::windowIcon());

    const QString addressMask = QStringLiteral("000.000.000.000");
    for (QLineEdit *edit : { ui->IP_TVT, ui->NetMask_TVT, ui->Gateway_TVT })
        edit->setInputMask(addressMask);

    ui->Username_TVT->setText(commonUsername);
    ui->Password_TVT->setText(commonPassword);

    connect(ui->RadioStaticIp_TVT, &QRadioButton::clicked, this, &tvtNetworkSetup::clickedStatic);
    connect(ui->RadioDHCP_TVT, &QRadioButton::clicked, this, &tvtNetworkSetup::clickedDHCP);
    connect(ui->Cancel_TVT, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->gotoSite_TVT, &QPushButton::clicked, this, &tvtNetworkSetup::clickedSite);
    connect(ui->applyChanges_TVT, &QPushButton::clicked, this, &tvtNetworkSetup::clickedApply);
    connect(ui->reset_TVT, &QPushButton::clicked, this, &tvtNetworkSetup::clickedReset);
    connect(ui->reboot_TVT, &QPushButton::clicked, this, &tvtNetworkSetup::clickedReboot);

    // The dialog is the parent, so Qt deletes the manager with it and the destructor need not.
    networkManager = new DeviceNetworkManager(this);
}

tvtNetworkSetup::~tvtNetworkSetup()
{
    delete ui;
}

void tvtNetworkSetup::fillData(camInfo *aInfo)
{
    // Keeps the caller's pointer, not a copy: the record must stay alive as long as the dialog is
    // in use, and later steps see any change made to it.
    info = aInfo;
    // Shown as the table shows it, without control characters a device may
    // have put into its name.
    ui->CamName_TVT->setText(DeviceRows::shownText(info->name));
    ui->IP_TVT->setText(info->ip);
    ui->Gateway_TVT->setText(info->gateway);
    ui->MAC_TVT->setText(info->mac);
    ui->NetMask_TVT->setText(info->netmask);

    // An empty value is shown as DHCP; only a non-empty one other than "true" means static. The
    // slots are called directly because setChecked() emits no clicked signal.
    if (!info->dhcp.isEmpty() && info->dhcp != QLatin1String("true")) {
        ui->RadioStaticIp_TVT->setChecked(true);
        clickedStatic(true);
    } else {
        ui->RadioDHCP_TVT->setChecked(true);
        clickedDHCP(true);
    }

    if (DeviceFamily::isOtherTvtKind(*info)) {
        // Only kind 1 takes address changes, resets and reboots.
        for (QWidget *widget : { static_cast<QWidget *>(ui->gBoxAccount), static_cast<QWidget *>(ui->applyChanges_TVT),
                                 static_cast<QWidget *>(ui->reboot_TVT), static_cast<QWidget *>(ui->reset_TVT) }) {
            widget->hide();
            widget->setFixedSize(0, 0);
        }
        setFixedHeight(OtherKindHeight);
        setWindowTitle(QStringLiteral("Vextra"));
        // Disabling the box disables everything inside it, whatever state the radio button slots
        // gave the single fields above.
        ui->gBoxNetwork->setEnabled(false);
    }
}

void tvtNetworkSetup::done(int result)
{
    // Requests are aborted only during a run, while the pacer is cancelled in any case; the next
    // Run resets it. This happens before the dialog closes, so a waiting command finds the
    // cancellation when it resumes.
    if (running)
        requests.abort();
    pacer.cancel();
    QDialog::done(result);
}

// The argument is the button's checked state, and the slot for the static button is the exact
// inverse: DHCP on locks the three address fields, static on frees them.
void tvtNetworkSetup::clickedDHCP(bool on)
{
    for (QLineEdit *edit : { ui->IP_TVT, ui->NetMask_TVT, ui->Gateway_TVT })
        edit->setEnabled(!on);
}

void tvtNetworkSetup::clickedStatic(bool on)
{
    for (QLineEdit *edit : { ui->IP_TVT, ui->NetMask_TVT, ui->Gateway_TVT })
        edit->setEnabled(on);
}

void tvtNetworkSetup::clickedSite()
{
    // The device's own web port, always written.
    const QUrl url = DeviceUrl::http(info->ip, info->webPort, QStringLiteral("/"));
    if (!url.isValid()) {
        DialogConventions::Box box;
        box.icon = QMessageBox::Warning;
        box.text = QCoreApplication::translate("tvtNetworkSetup",
                                               "The device reported no usable address or web port (\"%1\", \"%2\").")
                       .arg(info->ip, info->webPort);
        DialogConventions::showModal(nullptr, box);
        return;
    }
    PlatformServices::instance().openInDefaultBrowser(url);
    close();
}

// Returns true on failure. The three addresses are checked whichever radio button is selected, so
// they must be valid even for DHCP.
bool tvtNetworkSetup::validateInputs()
{
    ImproperSettings failed;
    failed.requireAddress(ImproperSettings::ConfiguredIp, ui->IP_TVT->text());
    failed.requireAddress(ImproperSettings::Netmask, ui->NetMask_TVT->text());
    failed.requireAddress(ImproperSettings::Gateway, ui->Gateway_TVT->text());
    if (failed.isEmpty())
        return false;
    DialogConventions::showImproperSettings(failed);
    return true;
}

bool tvtNetworkSetup::checkAccount()
{
    return DialogConventions::checkAccount(ui->Username_TVT, ui->Password_TVT, false);
}

void tvtNetworkSetup::setBusy(bool busy)
{
    // Cancel is left out of the list so that the user can stop a running command.
    for (QPushButton *button : { ui->applyChanges_TVT, ui->reboot_TVT, ui->reset_TVT, ui->gotoSite_TVT })
        button->setEnabled(!busy);
}

void tvtNetworkSetup::clickedApply()
{
    // Created before the checks, so the buttons are already locked while a warning is open; the
    // early return unlocks them again.
    const Run run(this);
    if (validateInputs() || !checkAccount())
        return;
    switch (DeviceFamily::of(*info)) {
    case DeviceFamily::Family::Tvt:
        tvtApply();
        break;
    case DeviceFamily::Family::Tonmind:
        TONMIND_network();
        break;
    case DeviceFamily::Family::Truen:
        TRUEN_network_udp();
        break;
    // A device of another family gets no message and the dialog stays open.
    default:
        break;
    }
}

void tvtNetworkSetup::clickedReset()
{
    // No account is checked here, since the Tvt reset message is built from the MAC address alone.
    // The false passed to the shared reset methods selects a reset; clickedReboot() passes true
    // for a reboot.
    const Run run(this);
    switch (DeviceFamily::of(*info)) {
    case DeviceFamily::Family::Tvt:
        tvtFactoryReset();
        break;
    case DeviceFamily::Family::Tonmind:
        TONMIND_reset(false);
        break;
    case DeviceFamily::Family::Truen:
        TRUEN_reset(false);
        break;
    default:
        break;
    }
}

void tvtNetworkSetup::clickedReboot()
{
    const Run run(this);
    if (!checkAccount())
        return;
    switch (DeviceFamily::of(*info)) {
    case DeviceFamily::Family::Tvt:
        tvtReboot();
        break;
    case DeviceFamily::Family::Tonmind:
        TONMIND_reset(true);
        break;
    case DeviceFamily::Family::Truen:
        TRUEN_reset(true);
        break;
    default:
        break;
    }
}

// ---- TVT ----------------------------------------------------------------------------------------

void tvtNetworkSetup::tvtApply()
{
    // No value stands for DHCP; the three fields are read only when the DHCP button is not
    // checked.
    std::optional<TvtIpset::StaticAddress> address;
    if (!ui->RadioDHCP_TVT->isChecked())
        address = TvtIpset::StaticAddress{ ui->IP_TVT->text(), ui->NetMask_TVT->text(), ui->Gateway_TVT->text() };
    // Built anew for every apply: nothing of an earlier message is reused.
    const QByteArray request = TvtIpset::buildSet(ui->MAC_TVT->text(), address, ui->Password_TVT->text());

    // The message carries the password: it leaves only from the interface
    // the device was found on.
    const QList<QHostAddress> locals = accountPacketAddresses();
    TvtIpsetExchange::Result result;
    // Preset for the case without a local address: nothing is sent then, and the user reads "No
    // Response" just as with a silent device.
    result.outcome = TvtIpsetExchange::Outcome::NoAnswer;
    if (!locals.isEmpty())
        result = TvtFamilyWire::create()->exchangeIpset(request, QHostAddress(info->ip), locals, pacer);

    switch (result.outcome) {
    // The dialog has been closed by now, so there is nothing left to show or to close.
    case TvtIpsetExchange::Outcome::Cancelled:
        return;
    case TvtIpsetExchange::Outcome::Answered:
        // The device's own result code is looked at only after an answer. Success closes the
        // dialog; a refusal keeps it open for another try.
        if (result.result == TvtIpset::ResultSuccess) {
            close();
            return;
        }
        showError(result.result == TvtIpset::ResultLoginFailed ? QStringLiteral("Login Failed")
                                                               : QStringLiteral("Failed"));
        return;
    case TvtIpsetExchange::Outcome::BindFailed:
    case TvtIpsetExchange::Outcome::NoAnswer:
        showError(QStringLiteral("No Response"));
        return;
    }
}

void tvtNetworkSetup::tvtFactoryReset()
{
    const QByteArray request = TvtIpset::buildFactoryReset(ui->MAC_TVT->text());
    // This message is built without the password, so unlike the one in tvtApply() it is not held
    // to the interface the device was found on.
    const QList<QHostAddress> locals = localIpv4Addresses();
    int sent = 0;
    if (!locals.isEmpty()) {
        sent = TvtFamilyWire::create()->sendIpsetReset(request, locals, pacer);
        // Must be tested before the count: a dialog closed before the first send would otherwise
        // bring up the warning below with sent at 0.
        if (pacer.isCancelled())
            return;
    }

    if (sent == 0) {
        // The notice would promise a reset that no device can have heard.
        DialogConventions::Box box;
        box.icon = QMessageBox::Warning;
        box.title = QStringLiteral("Factory reset");
        box.text = QCoreApplication::translate("tvtNetworkSetup",
                                               "The factory reset could not be sent: this PC has no usable "
                                               "IPv4 address on the listed network interfaces.");
        box.windowIcon = WindowLogo;
        DialogConventions::showModal(nullptr, box);
        return;
    }

    // A count above 0 says that the message left this PC, not that a device took it. The notice
    // therefore tells the user what to do next, and the dialog closes after it.
    DialogConventions::Box box;
    box.icon = QMessageBox::Information;
    box.title = QStringLiteral("Factory reset");
    box.text = QStringLiteral("Reboot the device to restore the default \nconfiguration within 30 seconds");
    box.windowIcon = WindowLogo;
    DialogConventions::showModal(nullptr, box);
    close();
}

// Writes to *failure only when something goes wrong, so the caller must pass an empty string and
// may read an empty one as success. Needs an SDK run that has started.
void tvtNetworkSetup::rebootThroughSdk(TvtSdkLibrary &sdk, QString *failure)
{
    TvtLoginRecord record;
    const int32_t handle = sdk.login(info->ip.toLatin1(), tvtLoginPort(info->dataPort),
                                     ui->Username_TVT->text().toLatin1(), ui->Password_TVT->text().toLatin1(), record);
    // Handle 0 is a valid login; only negative values are failures. No session exists then, so
    // returning without a logout is right.
    if (handle < 0) {
        *failure = QStringLiteral("Failed login.");
        return;
    }
    const TvtSdkLibrary::ConfigReply reply
        = sdk.transparentConfig(handle, QByteArray(), QByteArrayLiteral("Reboot"), RebootReplyBufferBytes);
    // Delivery and success are separate tests: first whether a reply came at all, then what it
    // says. The error code is fetched before logout(), as a further SDK call might replace it.
    if (!reply.delivered) {
        *failure = QStringLiteral("Failed network setting(%1).").arg(sdk.lastError());
    } else {
        qDebug().noquote() << "TVT Reboot Response:" << LogExcerpt::of(reply.text, { ui->Password_TVT->text() });
        // Lower-casing makes "Success" and "SUCCESS" match alike; a reply without the word, an
        // empty one included, counts as a failure.
        if (!reply.text.toLower().contains("success"))
            *failure = QStringLiteral("Failed reboot.");
    }
    // The device keeps a session per login; one left open counts against
    // its limit until it times out.
    sdk.logout(handle);
}

void tvtNetworkSetup::tvtReboot()
{
    TvtSdkLibrary &sdk = TvtSdkLibrary::shared();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QString failure;
    {
        // Lives only to the end of this block, so the SDK run is over before the cursor is
        // restored and before a message box waits for the user.
        const TvtSdkRun run(sdk);
        if (!run.started()) {
            // No login was tried: no account was refused.
            failure = TvtSdkLibrary::unavailableText();
            qDebug().noquote() << "TVT reboot:" << sdk.statusText();
        } else {
            rebootThroughSdk(sdk, &failure);
        }
    }
    QApplication::restoreOverrideCursor();

    if (failure.isEmpty()) {
        close();
        return;
    }
    DialogConventions::Box box;
    // The text itself selects the kind of box and must stay identical to the one set in
    // rebootThroughSdk(); otherwise a refused login would appear as a critical error.
    if (failure == QLatin1String("Failed login.")) {
        box.centred = false;
    } else {
        box.icon = QMessageBox::Critical;
        box.title = QStringLiteral("Error");
    }
    box.text = failure;
    DialogConventions::showModal(nullptr, box);
}
