/*
 * Broadcasts a device record from the local addresses, waits a fixed time for answers and reports
 * a refusal if one came. exchange() does the network part and only fills a result;
 * AddressForm::send() turns that result into messages and a yes or no for the dialog. The form
 * also reads and fills the address widgets it was given. StorageApplianceDialog ties the form to a
 * dialog, so that closing it interrupts a running wait.
 */
#include "setup/storage/StorageRecordExchange.h"

#include "base/ImproperSettings.h"
#include "base/ProcessState.h"
#include "base/camInfo.h"
#include "devicelist/DialogConventions.h"
#include "net/CommandWire.h"
#include "platform/PlatformServices.h"
#include "setup/SetupChecks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QLineEdit>

namespace StorageRecordExchange {

QString StatusTexts::textFor(quint32 status) const
{
    switch (status) {
    case DeviceRecord::StatusFailed:
        return failed;
    case DeviceRecord::StatusInvalidAddress:
        return invalidAddress;
    case DeviceRecord::StatusInvalidPort:
        return invalidPort;
    case DeviceRecord::StatusInvalidConfiguration:
        return invalidConfiguration;
    case DeviceRecord::StatusInvalidPassword:
        return invalidAccount;
    default:
        // A text with "%1" receives the number, so "Error %1" and an unlisted status 77 give
        // "Error 77". The test keeps arg() away from a text without a place for it, where Qt would
        // print a warning.
        return unknown.contains(QLatin1String("%1")) ? unknown.arg(status) : unknown;
    }
}

ExchangeResult exchange(CommandWire &wire, const QList<QHostAddress> &locals, const QByteArray &record,
                        const QString &macText, int waitMs)
{
    ExchangeResult result;
    // Listening before the first send: an appliance that answers at once
    // must not answer into a closed port.
    wire.openListener(DeviceRecord::ReplyPort);
    // One local address that cannot be opened or fails to send does not stop the others; only
    // successful broadcasts are counted. Of three addresses with one failing to open, at most two
    // are counted.
    for (const QHostAddress &local : locals) {
        if (!wire.openSender(local, DeviceRecord::RequestPort))
            continue;
        if (wire.broadcast(record, DeviceRecord::RequestPort))
            ++result.sent;
        // Each sender is closed before the next local address is opened, also when its broadcast
        // failed.
        wire.closeSender();
    }
    // Nobody can answer a record that never went out, so the wait is skipped. The listener is
    // closed here as on the other ways out.
    if (result.sent == 0) {
        wire.closeListener();
        return result;
    }
    // False means the wait was interrupted by closing the dialog; answers that already arrived are
    // not looked at.
    if (!wire.pause(waitMs)) {
        result.interrupted = true;
        wire.closeListener();
        return result;
    }
    // Answers are collected after the full wait and before the listener is closed. With no refusal
    // among them, or no answers at all, the result's refusal stays empty, which send() takes as
    // success.
    const QList<QByteArray> answers = wire.takeDatagrams();
    wire.closeListener();
    result.refusal = DeviceRecord::firstRefusal(answers, { DeviceRecord::RECORD_SET_NETWORK }, macText);
    return result;
}

AddressForm::AddressForm(const Widgets &widgets, StatusTexts statusTexts, int answerWaitMs)
    : w(widgets)
    , texts(std::move(statusTexts))
    , waitMs(answerWaitMs)
    , wire(CommandWire::create())
{
    // The edits start disabled unless the static button is already checked in the form's design.
    enableAddressEdits();
    for (QLineEdit *edit : { w.ip, w.netmask, w.gateway })
        edit->setInputMask(QLatin1String(AddressMask));
}

AddressForm::~AddressForm()
{
    // The wire goes first; the cursor is then restored in case the form is destroyed while an
    // exchange has it set.
    wire.reset();
    restoreCursor();
}

void AddressForm::show(const camInfo &record)
{
    w.mac->setText(record.mac);
    w.mac->setReadOnly(true);
    w.ip->setText(record.ip);
    w.ip->setFocus();
    w.netmask->setText(record.netmask);
    w.gateway->setText(record.gateway);
    // Checking a button from code emits no clicked(), so the caller has to run
    // enableAddressEdits() afterwards.
    if (record.dhcp == QLatin1String("true"))
        w.dhcpRadio->setChecked(true);
    else
        w.staticRadio->setChecked(true);
}

void AddressForm::enableAddressEdits()
{
    // checkedButton() is null when nothing is selected, and the edits are then disabled as with
    // DHCP.
    const bool manual = w.group->checkedButton() == w.staticRadio;
    for (QLineEdit *edit : { w.ip, w.netmask, w.gateway })
        edit->setEnabled(manual);
}

QString AddressForm::ipText() const
{
    return w.ip->text();
}

void AddressForm::requireAddresses(ImproperSettings &failed) const
{
    // Tested whichever button is selected, because networkSettings() copies the three texts with
    // DHCP too.
    failed.requireAddress(ImproperSettings::ConfiguredIp, w.ip->text());
    failed.requireAddress(ImproperSettings::Netmask, w.netmask->text());
    failed.requireAddress(ImproperSettings::Gateway, w.gateway->text());
}

DeviceRecord::NetworkSettings AddressForm::networkSettings() const
{
    DeviceRecord::NetworkSettings settings;
    QAbstractButton *selected = w.group->checkedButton();
    // With neither button selected, dhcp keeps the default of NetworkSettings.
    if (selected == w.dhcpRadio)
        settings.dhcp = true;
    else if (selected == w.staticRadio)
        settings.dhcp = false;
    settings.ipAddress = w.ip->text();
    settings.netmask = w.netmask->text();
    settings.gateway = w.gateway->text();
    return settings;
}

bool AddressForm::send(const QByteArray &record)
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    busyCursor = true;
    // The window stays live while the appliance is given time to answer; a
    // second Apply must not start a second exchange inside the first.
    w.apply->setEnabled(false);
    const ExchangeResult result = exchange(*wire, selectedNicIPv4Addresses(), record, w.mac->text(), waitMs);
    w.apply->setEnabled(true);
    restoreCursor();
    // The user closed the dialog during the wait: no message, and false so that the caller does
    // not close it again.
    if (result.interrupted)
        return false;
    DialogConventions::Box box;
    box.title = texts.title;
    box.centred = false;
    if (result.sent == 0) {
        // Closing now would read as a success that no appliance can have heard.
        box.icon = QMessageBox::Warning;
        box.text = QCoreApplication::translate("StorageRecordExchange",
                                               "The settings could not be sent: this PC has no usable IPv4 "
                                               "address on the selected network interface.");
        DialogConventions::showModal(nullptr, box);
        return false;
    }
    // The presence of a refusal is tested, not its value; silence therefore counts as accepted.
    if (!result.refusal)
        return true;
    box.text = texts.textFor(*result.refusal);
    DialogConventions::showModal(nullptr, box);
    return false;
}

void AddressForm::interrupt()
{
    // Makes a running pause() return false. The cursor is restored at once, without waiting for
    // send() to get that far.
    wire->interrupt();
    restoreCursor();
}

void AddressForm::restoreCursor()
{
    // The flag allows a second call: after an interrupt, send() comes here again, and a second
    // restore could remove an override cursor set by someone else.
    if (!busyCursor)
        return;
    QApplication::restoreOverrideCursor();
    busyCursor = false;
}

} // namespace StorageRecordExchange

StorageApplianceDialog::StorageApplianceDialog(QWidget *parent)
    : QDialog(parent)
{
}

StorageApplianceDialog::~StorageApplianceDialog() = default;

void StorageApplianceDialog::done(int result)
{
    // The derived class has to create the form in its constructor, since it is used here without a
    // test. Interrupting comes before the dialog ends, so a waiting send() gives up.
    form->interrupt();
    QDialog::done(result);
}

void StorageApplianceDialog::gotoSite()
{
    // The address is the one now in the edit field, which the user may have changed, while the
    // port comes from the record.
    const QUrl url = SetupChecks::webPageOrWarn(form->ipText(), info.httpPort);
    if (!url.isValid())
        return;
    PlatformServices::instance().openInBrowser(url);
    close();
}

void StorageApplianceDialog::setIPconfig()
{
    form->enableAddressEdits();
}
