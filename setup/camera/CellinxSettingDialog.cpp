/*
 * Fills a form from one device record and turns it back into a single network request for the
 * encoder client. fillData() has to run first, since the request and the web page both read the
 * record through the pointer it stores. Apply checks the form, sends the request in one call and,
 * when that returns 0, disables the dialog and starts a one-shot timer whose end closes client and
 * dialog. The countingDown flag ties that wait to the busy cursor: whichever of closeDialog(),
 * done() and the destructor comes first takes the cursor off, and the others leave it alone.
 */
#include "setup/camera/CellinxSettingDialog.h"

#include "ui_CellinxSettingDialog.h"

#include "base/ImproperSettings.h"
#include "base/ProcessState.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/DialogConventions.h"
#include "platform/PlatformServices.h"
#include "platform/vendor/EncpClientLibrary.h"
#include "platform/vendor/VendorText.h"
#include "setup/SetupChecks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QIntValidator>
#include <QTimer>

#include <cstring>

CellinxSettingDialog::CellinxSettingDialog(QWidget *parent)
    : CellinxSettingDialog(parent, EncpClientLibrary::shared())
{
}

CellinxSettingDialog::CellinxSettingDialog(QWidget *parent, const EncpClientLibrary &library)
    : QDialog(parent)
    , ui(new Ui::CellinxSettingDialog)
{
    ui->setupUi(this);
    setWindowIcon(DialogConventions::windowIcon());

    // Hidden, but still in use: fillData() fills the PPPoE account and service boxes and
    // networkRequest() reads them, so the device's own values go back with the request. labelWait
    // appears later, once a request has been accepted.
    for (QWidget *widget : std::initializer_list<QWidget *>{
             ui->RadioPPPoE, ui->labelUserId, ui->UserId, ui->labelPwd, ui->Password, ui->labelSvrName, ui->SvrName,
             ui->labelMtuSize, ui->MtuSize, ui->labelDnsType, ui->radioManual, ui->radioAuto, ui->labelDns, ui->DNS,
             ui->labelWait })
        widget->hide();

    const QString addressMask = QStringLiteral("000.000.000.000");
    for (QLineEdit *edit : { ui->IP, ui->NetMask, ui->Gateway, ui->PrimaryDNS, ui->DNS })
        edit->setInputMask(addressMask);
    ui->MtuSize->setValidator(new QIntValidator(1, 65535, this));

    ui->RootID->setText(commonUsername);
    ui->RootPassword->setText(commonPassword);

    client = std::make_unique<EncpClientSession>(library);
    if (!client->isOpen()) {
        ui->pBtnApply->setEnabled(false);
        ui->labelLibraryNote->setText(
            library.isAvailable()
                ? QCoreApplication::translate("CellinxSettingDialog",
                                              "The encoder-client library could not be started, so the "
                                              "settings cannot be sent.")
                : QCoreApplication::translate("CellinxSettingDialog",
                                              "The encoder-client library is not installed, so the settings "
                                              "cannot be sent."));
    } else {
        ui->labelLibraryNote->hide();
    }

    connect(ui->RadioDHCP, &QRadioButton::clicked, this, &CellinxSettingDialog::clickedDHCP);
    connect(ui->RadioStaticIp, &QRadioButton::clicked, this, &CellinxSettingDialog::clickedStatic);
    connect(ui->RadioPPPoE, &QRadioButton::clicked, this, &CellinxSettingDialog::clickedPPPoE);
    connect(ui->pBtnGotoSite, &QPushButton::clicked, this, &CellinxSettingDialog::clickedGotoSite);
    connect(ui->pBtnApply, &QPushButton::clicked, this, &CellinxSettingDialog::clickedApply);
    connect(ui->pBtnClose, &QPushButton::clicked, this, &QDialog::close);

    countdown.setSingleShot(true);
    connect(&countdown, &QTimer::timeout, this, &CellinxSettingDialog::closeDialog);
}

CellinxSettingDialog::~CellinxSettingDialog()
{
    if (countingDown)
        QApplication::restoreOverrideCursor();
    client.reset();
    delete ui;
}

void CellinxSettingDialog::fillData(camInfo *aInfo)
{
    info = aInfo;
    ui->CamName->setText(DeviceRows::shownText(info->name));
    ui->MAC->setText(info->mac);
    if (info->dhcp == QLatin1String("STATIC")) {
        ui->RadioStaticIp->setChecked(true);
        // setChecked() emits no clicked signal, so the slot is called by hand to bring the fields'
        // enabled state in line.
        clickedStatic(true);
    } else if (info->dhcp == QLatin1String("PPPoE")) {
        ui->RadioPPPoE->setChecked(true);
        clickedPPPoE(true);
    } else {
        ui->RadioDHCP->setChecked(true);
        clickedDHCP(true);
    }
    ui->IP->setText(info->ip);
    ui->NetMask->setText(info->netmask);
    ui->Gateway->setText(info->gateway);
    ui->PrimaryDNS->setText(info->dns);
    ui->UserId->setText(info->pppoeUser);
    ui->Password->setText(info->pppoePassword);
    ui->SvrName->setText(info->pppoeService);
    if (info->dnsManual != 0)
        ui->radioManual->setChecked(true);
    else
        ui->radioAuto->setChecked(true);
    ui->DNS->setText(info->dns2);
}

void CellinxSettingDialog::setAddressFieldsEnabled(bool address, bool pppoe)
{
    for (QLineEdit *edit : { ui->IP, ui->NetMask, ui->Gateway, ui->PrimaryDNS })
        edit->setEnabled(address);
    for (QLineEdit *edit : { ui->UserId, ui->Password, ui->SvrName, ui->MtuSize, ui->DNS })
        edit->setEnabled(pppoe);
}

// A click leaves a radio button checked, so on arrives as true and both groups of fields are
// switched off.
void CellinxSettingDialog::clickedDHCP(bool on)
{
    setAddressFieldsEnabled(!on, !on);
}

void CellinxSettingDialog::clickedStatic(bool on)
{
    setAddressFieldsEnabled(on, !on);
}

void CellinxSettingDialog::clickedPPPoE(bool on)
{
    setAddressFieldsEnabled(!on, on);
}

// Needs fillData() to have run, because the MAC bytes and the device byte come from the record.
// Disabled and hidden boxes are read too, whatever the mode. PPPoE is what remains when neither of
// the other two buttons is checked.
EncpNetworkRequest CellinxSettingDialog::networkRequest() const
{
    uint32_t mode = ENCP_MODE_PPPOE;
    if (ui->RadioDHCP->isChecked())
        mode = ENCP_MODE_DHCP;
    else if (ui->RadioStaticIp->isChecked())
        mode = ENCP_MODE_STATIC;

    EncpNetworkRequest request
        = encpNetworkRequest(info->macBytes, info->encpDeviceByte, mode, ui->RootID->text(),
                             ui->RootPassword->text(), ui->IP->text(), ui->NetMask->text(), ui->Gateway->text());
    encpSetAddress(request.dns, ui->PrimaryDNS->text());
    VendorText::setField(request.pppoeUser, ui->UserId->text().toUtf8());
    VendorText::setField(request.pppoePassword, ui->Password->text().toUtf8());
    VendorText::setField(request.pppoeService, ui->SvrName->text().toUtf8());
    request.mtu = ui->MtuSize->text().toUInt();
    // The flag runs opposite to the record's: dnsManual 1 checks radioManual in fillData() and
    // leaves here as dnsAuto 0, while dnsManual 0 leaves as 1.
    request.dnsAuto = ui->radioManual->isChecked() ? 0 : 1;
    encpSetAddress(request.dns2, ui->DNS->text());
    return request;
}

bool CellinxSettingDialog::staticAddressFails()
{
    if (!ui->RadioStaticIp->isChecked())
        return false;
    // Failures are gathered first and shown in one warning, not box by box. Only the DNS server
    // may be left empty.
    ImproperSettings failed;
    failed.requireAddress(ImproperSettings::ConfiguredIp, ui->IP->text());
    failed.requireAddress(ImproperSettings::Netmask, ui->NetMask->text());
    failed.requireAddress(ImproperSettings::Gateway, ui->Gateway->text());
    failed.requireAddressOrEmpty(ImproperSettings::PrimaryDns, ui->PrimaryDNS->text());
    if (failed.isEmpty())
        return false;
    DialogConventions::showImproperSettings(failed);
    return true;
}

void CellinxSettingDialog::clickedApply()
{
    if (!client->isOpen())
        return;
    if (ui->RootID->text().isEmpty()) {
        DialogConventions::Box box;
        box.icon = QMessageBox::Warning;
        box.text = QStringLiteral("Not Found ID.");
        DialogConventions::showModal(nullptr, box);
        ui->RootID->setCursorPosition(0);
        return;
    }
    if (staticAddressFails())
        return;

    const EncpNetworkRequest request = networkRequest();
    // This cursor covers just the call and comes off before the result is looked at, so the
    // failure box appears under the normal one.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const int result = client->setNetwork(request);
    QApplication::restoreOverrideCursor();
    if (result != 0) {
        DialogConventions::Box box;
        box.icon = QMessageBox::Warning;
        box.text = QStringLiteral("Failed to setup network.");
        DialogConventions::showModal(nullptr, box);
        return;
    }

    ui->labelWait->show();
    // A disabled form takes no second Apply and no edits while the timer runs.
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Records that one override cursor is held. Qt stacks these cursors for the whole application,
    // so each one set has to be restored exactly once.
    countingDown = true;
    countdown.start(CloseAfterMs);
}

// Runs when the countdown ends. What the search finds goes to the log only and does not change how
// the dialog closes. The flag is cleared before close(), which leads through QDialog::reject() to
// done(); otherwise done() would restore the cursor a second time.
void CellinxSettingDialog::closeDialog()
{
    if (client->search(1, 0) > 0 && client->count() > 0)
        qDebug() << "Found Cellinx Camera...";
    client->close();
    if (countingDown) {
        QApplication::restoreOverrideCursor();
        countingDown = false;
    }
    close();
}

void CellinxSettingDialog::done(int result)
{
    // The timer stops first, so closeDialog() cannot run later for a dialog that has already
    // closed.
    countdown.stop();
    if (countingDown) {
        QApplication::restoreOverrideCursor();
        countingDown = false;
    }
    QDialog::done(result);
}

void CellinxSettingDialog::clickedGotoSite()
{
    // Takes the address from the record, not from the IP box, which may hold a new one that the
    // device has not been given. A refusal has already been explained to the user, so the return
    // below is silent.
    const QUrl url = SetupChecks::webPageOrWarn(info->ip, info->httpPort);
    if (!url.isValid())
        return;
    PlatformServices::instance().openInBrowser(url);
    close();
}
