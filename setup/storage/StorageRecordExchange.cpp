#include "setup/storage/StorageRecordExchange.h"

#include "net/CommandWire.h"
#include "protocol/DeviceRecord.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>

namespace StorageRecordExchange {

void enableAddressEdits(QButtonGroup *group, QAbstractButton *staticRadio, QLineEdit *ip, QLineEdit *netmask,
                        QLineEdit *gateway)
{
    const bool manual = group->checkedButton() == staticRadio;
    for (QLineEdit *edit : { ip, netmask, gateway })
        edit->setEnabled(manual);
}

std::optional<bool> dhcpChoice(QButtonGroup *group, QAbstractButton *dhcpRadio, QAbstractButton *staticRadio)
{
    QAbstractButton *selected = group->checkedButton();
    if (selected == dhcpRadio)
        return true;
    if (selected == staticRadio)
        return false;
    return std::nullopt;
}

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

} // namespace StorageRecordExchange
