/*
 * Lets the user send a camera new network settings or a reboot and judges the outcome by the
 * status that comes back. fillData() puts the discovery record into the form; both commands then
 * check the form, build one record, lock the buttons, listen, broadcast, wait and take the
 * answers. The order matters at both ends: the listener opens before the first send, and the
 * datagrams are taken before endRun() closes it. Two sockets serve the reply port: the resident
 * one only writes to the log, while the one inside wire supplies the verdict. done() interrupts
 * wire, which ends a waiting command early.
 */
#include "setup/camera/rnNetworkSetup.h"

#include "ui_rnNetworkSetup.h"

#include "base/ImproperSettings.h"
#include "base/ProcessState.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/DialogConventions.h"
#include "net/CommandWire.h"
#include "net/InterfaceSockets.h"
#include "platform/PlatformServices.h"
#include "protocol/DeviceRecord.h"
#include "protocol/FieldCodec.h"
#include "setup/SetupChecks.h"

#include <QApplication>
#include <QDebug>
#include <QIntValidator>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

// The gap follows each of the three sends, the last included, so sending takes about 600 ms before
// the answer wait begins: roughly 1.6 s for Apply and 2.6 s for Reboot.
constexpr int SendGapMs = 200;
constexpr int ApplyAnswerWaitMs = 1000;
constexpr int RebootAnswerWaitMs = 2000;

// Status 1 to 5 picks texts[0] to texts[4], so status 5 reads texts[4]. The range test also keeps
// the index inside the array: 0 would otherwise wrap around and 6 would read past the end.
QString statusText(quint32 status, const char *const texts[5])
{
    if (status >= 1 && status <= 5)
        return QString::fromLatin1(texts[status - 1]);
    // A code the table does not know still tells the user that, and what,
    // the camera refused.
    return QStringLiteral("Error: status %1").arg(status);
}

// All parameters are strings, so the compiler cannot notice a swap: audio receive comes before
// audio transmit, and the caller must keep that order.
DeviceRecord::Ports formPorts(const QString &web, const QString &control, const QString &video,
                              const QString &audioReceive, const QString &audioTransmit)
{
    DeviceRecord::Ports ports;
    ports.web = FieldCodec::portFromText(web);
    ports.control = FieldCodec::portFromText(control);
    ports.video = FieldCodec::portFromText(video);
    ports.audioReceive = FieldCodec::portFromText(audioReceive);
    ports.audioTransmit = FieldCodec::portFromText(audioTransmit);
    return ports;
}

} // namespace

rnNetworkSetup::rnNetworkSetup(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::rnNetworkSetup)
    , wire(CommandWire::create())
{
    ui->setupUi(this);
    setWindowIcon(DialogConventions::windowIcon());

    connect(ui->gotoSite, &QPushButton::clicked, this, &rnNetworkSetup::gotoSite);
    connect(ui->RadioDHCP, &QRadioButton::clicked, this, &rnNetworkSetup::setIPconfig);
    connect(ui->RadioStaticIp, &QRadioButton::clicked, this, &rnNetworkSetup::setIPconfig);
    // Setting a radio button from code emits no clicked signal, so the fields' enabled state has
    // to be set by a direct call, here and again at the end of fillData().
    setIPconfig();

    // The ports travel in the set-network record but are not the user's to
    // change here.
    ui->groupBoxPorts->hide();
    resize(340, 490);

    // Listens for the whole life of the dialog, for the log only.
    residentSocket = new QUdpSocket(this);
    // A run's listener opens the same port number while this socket is still bound, hence the
    // shared binding. If the bind fails, only the log lines are lost.
    if (residentSocket->bind(QHostAddress::Any, DeviceRecord::ReplyPort,
                             QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        InterfaceSockets::setReplyBuffers(residentSocket);
    connect(residentSocket, &QUdpSocket::readyRead, this, &rnNetworkSetup::receiveFact);

    // The mask admits digits but does not limit their value: 999 can be typed, and judging the
    // address is left to validateInputs().
    const QString addressMask = QStringLiteral("000.000.000.000");
    for (QLineEdit *edit : { ui->IP, ui->NetMask, ui->Gateway, ui->PrimaryDNS })
        edit->setInputMask(addressMask);
    for (QLineEdit *edit : { ui->WebPort, ui->ControlPort, ui->VideoPort, ui->AudioTxPort, ui->AudioRxPort })
        edit->setValidator(new QIntValidator(1, 65535, this));

    ui->Username->setText(commonUsername);
    ui->Password->setText(commonPassword);
}

rnNetworkSetup::~rnNetworkSetup()
{
    wire.reset();
    // Override cursors form one stack for the whole application. A dialog destroyed during a run
    // must take its own entry off; after endRun() the flag is false and nothing is removed twice.
    if (busyCursor)
        QApplication::restoreOverrideCursor();
    delete ui;
}

void rnNetworkSetup::fillData(const camInfo &aInfo)
{
    // The copy outlives the call because the commands need rawReply and mac from it, and the web
    // page needs httpPort.
    info = aInfo;
    // Shown only, as the table shows it: without the control characters a
    // device may have put into it.
    ui->CamName->setText(DeviceRows::shownText(info.name));
    ui->MAC->setText(info.mac);
    ui->IP->setText(info.ip);
    ui->IP->setFocus();
    ui->NetMask->setText(info.netmask);
    ui->Gateway->setText(info.gateway);
    // Only the exact text "true" selects DHCP; an empty or unknown value is shown as a static
    // address.
    if (info.dhcp == QLatin1String("true"))
        ui->RadioDHCP->setChecked(true);
    else
        ui->RadioStaticIp->setChecked(true);
    ui->PrimaryDNS->setText(info.dns);
    ui->WebPort->setText(info.webPort);
    ui->ControlPort->setText(info.controlPort);
    ui->VideoPort->setText(info.videoPort);
    ui->AudioTxPort->setText(info.audioTxPort);
    ui->AudioRxPort->setText(info.audioRxPort);
    setIPconfig();
}

QString rnNetworkSetup::applyStatusText(quint32 status)
{
    static const char *const texts[5] = { "Error: failed", "Error: invalid address", "Error: invalid port",
                                          "Error: invalid configuration", "Error: Invalid Password" };
    return statusText(status, texts);
}

// Same codes as for Apply with different capitals: status 1 reads "Error: Failed" here and "Error:
// failed" there. The caller has already sorted out success.
QString rnNetworkSetup::rebootStatusText(quint32 status)
{
    static const char *const texts[5] = { "Error: Failed", "Error: Invalid address", "Error: Invalid port",
                                          "Error: Invalid configuration", "Error: Invalid Password" };
    return statusText(status, texts);
}

void rnNetworkSetup::setIPconfig()
{
    // With no button checked the comparison is false and the fields are disabled. Disabled fields
    // keep their text, which Apply still reads.
    const bool manual = ui->IPConfigbuttonGroup->checkedButton() == ui->RadioStaticIp;
    for (QLineEdit *edit : { ui->IP, ui->NetMask, ui->Gateway, ui->PrimaryDNS })
        edit->setEnabled(manual);
}

bool rnNetworkSetup::validateInputs()
{
    // Failures are collected first so that one warning names them together. The check runs for
    // DHCP too, because Apply hands over the addresses in both modes.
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

bool rnNetworkSetup::checkAccount()
{
    if (!DialogConventions::checkAccount(ui->Username, ui->Password, true))
        return false;
    // A user name cut at the field's end would be another user: the camera
    // would refuse it as a wrong password, which misleads.
    ImproperSettings failed;
    // The limit is in encoded bytes, not characters: with a UTF-8 locale an "é" uses two of them.
    failed.requireFits(tr("Username"), ui->Username->text().toLocal8Bit(), DeviceRecord::UserName.size);
    if (failed.isEmpty())
        return true;
    DialogConventions::showImproperSettings(failed);
    ui->Username->setFocus();
    return false;
}

bool rnNetworkSetup::checkRecord()
{
    // Both parts are needed: answers are matched against info.mac, and requests are built from
    // rawReply.
    if (!info.mac.isEmpty() && !DeviceRecord::readAnswer(info.rawReply).macText.isEmpty())
        return true;
    SetupChecks::showNoMacAddress();
    return false;
}

// Each call must be paired with endRun(), on the early returns too. Cancel is not among the locked
// buttons, so the user can still break off a run.
void rnNetworkSetup::startRun()
{
    // The window stays live while the dialog waits; a second click must not
    // start a second command inside the first.
    for (QPushButton *button : { ui->applyChanges, ui->Reboot, ui->gotoSite })
        button->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    busyCursor = true;
}

// Closes the sender as well, since an interrupted sendThreeTimes() returns with it still open.
void rnNetworkSetup::endRun()
{
    wire->closeSender();
    wire->closeListener();
    if (busyCursor) {
        QApplication::restoreOverrideCursor();
        busyCursor = false;
    }
    for (QPushButton *button : { ui->applyChanges, ui->Reboot, ui->gotoSite })
        button->setEnabled(true);
}

bool rnNetworkSetup::sendThreeTimes(const QByteArray &record)
{
    const QList<QHostAddress> local = selectedNicIPv4Addresses();
    // The result reports interruption, not delivery: without a local address or a successful bind
    // nothing is sent, and the caller still gets true unless the dialog was closed.
    if (local.isEmpty() || !wire->openSender(local.first(), DeviceRecord::RequestPort))
        return !wire->interrupted();
    for (int i = 0; i < 3; ++i) {
        wire->broadcast(record, DeviceRecord::RequestPort);
        if (!wire->pause(SendGapMs))
            return false;
    }
    wire->closeSender();
    return true;
}

void rnNetworkSetup::on_applyChanges_clicked()
{
    // validateInputs() returns true on failure, the other two on success, which is why only it
    // stands without a negation.
    if (!checkRecord() || validateInputs() || !checkAccount())
        return;

    DeviceRecord::NetworkSettings settings;
    QAbstractButton *mode = ui->IPConfigbuttonGroup->checkedButton();
    // If neither button is checked, settings.dhcp keeps the default that NetworkSettings gives it.
    if (mode == ui->RadioDHCP || mode == ui->RadioStaticIp)
        settings.dhcp = mode == ui->RadioDHCP;
    settings.ipAddress = ui->IP->text();
    settings.netmask = ui->NetMask->text();
    settings.gateway = ui->Gateway->text();
    settings.dns = ui->PrimaryDNS->text();
    settings.ports = formPorts(ui->WebPort->text(), ui->ControlPort->text(), ui->VideoPort->text(),
                               ui->AudioRxPort->text(), ui->AudioTxPort->text());
    // Built once before the wait, so edits made while the run is going cannot make the three sends
    // differ.
    const QByteArray record
        = DeviceRecord::buildSetNetwork(info.rawReply, ui->Username->text(), ui->Password->text(), settings);

    startRun();
    wire->openListener(DeviceRecord::ReplyPort);
    if (!sendThreeTimes(record) || !wire->pause(ApplyAnswerWaitMs)) {
        endRun();
        return;
    }
    // An empty result closes the dialog; a value is the status to show, and the form stays open.
    const auto refusal
        = DeviceRecord::firstRefusal(wire->takeDatagrams(), { DeviceRecord::RECORD_SET_NETWORK }, info.mac);
    endRun();
    if (!refusal) {
        close();
        return;
    }
    DialogConventions::Box box;
    box.title = QStringLiteral("Setting status:");
    box.text = applyStatusText(*refusal);
    DialogConventions::showModal(nullptr, box);
}

void rnNetworkSetup::on_Reboot_clicked()
{
    if (!checkRecord() || !checkAccount())
        return;
    const QByteArray record = DeviceRecord::buildReboot(info.rawReply, ui->Username->text(), ui->Password->text());

    startRun();
    // Listening before the first send: a camera that answers at once must
    // not answer into a closed port.
    wire->openListener(DeviceRecord::ReplyPort);
    if (!sendThreeTimes(record) || !wire->pause(RebootAnswerWaitMs)) {
        endRun();
        return;
    }
    const auto status = DeviceRecord::firstAnswerStatus(
        wire->takeDatagrams(), { DeviceRecord::RECORD_SET_NETWORK, DeviceRecord::RECORD_REBOOT }, info.mac);
    endRun();
    // Silence counts as success here: only an answer with another status reaches the error text.
    if (!status || *status == DeviceRecord::StatusSuccess) {
        close();
        return;
    }
    DialogConventions::Box box;
    box.title = QStringLiteral("Reboot Status");
    box.text = rebootStatusText(*status);
    DialogConventions::showModal(nullptr, box);
}

void rnNetworkSetup::on_Cancel_clicked()
{
    close();
}

void rnNetworkSetup::gotoSite()
{
    // Takes the address as it now stands in the field, edits included, but the port from the
    // discovery record.
    const QUrl url = SetupChecks::webPageOrWarn(ui->IP->text(), info.httpPort);
    if (!url.isValid())
        return;
    PlatformServices::instance().openInBrowser(url);
    close();
}

void rnNetworkSetup::receiveFact()
{
    // Empties the queue in one go, because readyRead is not emitted again while an earlier
    // datagram waits unread. Bytes beyond RecordSize are cut off.
    while (residentSocket->hasPendingDatagrams()) {
        const QByteArray datagram = residentSocket->receiveDatagram(DeviceRecord::RecordSize).data();
        const DeviceRecord::Answer answer = DeviceRecord::readAnswer(datagram);
        qDebug() << "RN:" << answer.macText
                 << FieldCodec::readLatin1(datagram, DeviceRecord::IpAddress) << answer.command << ", "
                 << answer.status;
    }
}

void rnNetworkSetup::done(int result)
{
    // A command may still be waiting further down the call stack. Interrupting first makes its
    // pause() return false, so it goes straight to endRun().
    wire->interrupt();
    QDialog::done(result);
}
