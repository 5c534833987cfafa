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
        return unknown.contains(QLatin1String("%1")) ? unknown.arg(status) : unknown;
    }
}

std::optional<quint32> exchange(CommandWire &wire, const QList<QHostAddress> &locals, const QByteArray &record,
                                const QString &macText, int waitMs, bool *interrupted)
{
    *interrupted = false;
    // Listening before the first send: an appliance that answers at once
    // must not answer into a closed port.
    wire.openListener(DeviceRecord::ReplyPort);
    for (const QHostAddress &local : locals) {
        if (!wire.openSender(local, DeviceRecord::RequestPort))
            continue;
        wire.broadcast(record, DeviceRecord::RequestPort);
        wire.closeSender();
    }
    if (!wire.pause(waitMs)) {
        *interrupted = true;
        wire.closeListener();
        return std::nullopt;
    }
    const QList<QByteArray> answers = wire.takeDatagrams();
    wire.closeListener();
    return DeviceRecord::firstRefusal(answers, { DeviceRecord::RECORD_SET_NETWORK }, macText);
}

AddressForm::AddressForm(const Widgets &widgets, StatusTexts statusTexts, int answerWaitMs)
    : w(widgets)
    , texts(std::move(statusTexts))
    , waitMs(answerWaitMs)
    , wire(CommandWire::create())
{
    enableAddressEdits();
    for (QLineEdit *edit : { w.ip, w.netmask, w.gateway })
        edit->setInputMask(QLatin1String(AddressMask));
}

AddressForm::~AddressForm()
{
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
    if (record.dhcp == QLatin1String("true"))
        w.dhcpRadio->setChecked(true);
    else
        w.staticRadio->setChecked(true);
}

void AddressForm::enableAddressEdits()
{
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
    failed.requireAddress(ImproperSettings::ConfiguredIp, w.ip->text());
    failed.requireAddress(ImproperSettings::Netmask, w.netmask->text());
    failed.requireAddress(ImproperSettings::Gateway, w.gateway->text());
}

DeviceRecord::NetworkSettings AddressForm::networkSettings() const
{
    DeviceRecord::NetworkSettings settings;
    QAbstractButton *selected = w.group->checkedButton();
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
    bool interrupted = false;
    const auto refusal = exchange(*wire, selectedNicIPv4Addresses(), record, w.mac->text(), waitMs, &interrupted);
    w.apply->setEnabled(true);
    restoreCursor();
    if (interrupted)
        return false;
    if (!refusal)
        return true;
    DialogConventions::Box box;
    box.title = texts.title;
    box.text = texts.textFor(*refusal);
    box.centred = false;
    DialogConventions::showModal(nullptr, box);
    return false;
}

void AddressForm::interrupt()
{
    wire->interrupt();
    restoreCursor();
}

void AddressForm::restoreCursor()
{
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
    form->interrupt();
    QDialog::done(result);
}

void StorageApplianceDialog::gotoSite()
{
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
