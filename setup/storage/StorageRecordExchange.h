#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class CommandWire;
class QAbstractButton;
class QButtonGroup;
class QLineEdit;

// What the two storage appliance dialogs do alike: the address fields by
// the DHCP/static choice, the address check, and the exchange of one device
// record with the appliance and the reading of its answer.
namespace StorageRecordExchange {

// The mask the address edits carry: digits only, the dots fixed.
constexpr const char *AddressMask = "000.000.000.000";

// Enables the three address edits when the static radio is the group's
// selected button, disables them otherwise (DHCP, or nothing selected).
void enableAddressEdits(QButtonGroup *group, QAbstractButton *staticRadio, QLineEdit *ip, QLineEdit *netmask,
                        QLineEdit *gateway);

// The DHCP word for the request: set only when one of the two radios is the
// group's selected button; otherwise the appliance's own value travels back.
std::optional<bool> dhcpChoice(QButtonGroup *group, QAbstractButton *dhcpRadio, QAbstractButton *staticRadio);

// The status box an appliance's refusal raises: title and one text per
// status word; unknown words get unknownText with the number in place of %1.
struct StatusTexts
{
    QString title;
    QString failed;                // 1
    QString invalidAddress;        // 2
    QString invalidPort;           // 3
    QString invalidConfiguration;  // 4
    QString invalidAccount;        // 5
    QString unknown;               // other; may hold %1 for the number

    QString textFor(quint32 status) const;
};

// Sends record once from each local address (bound to (address, 40013)
// without sharing; an address whose bind fails is skipped), with the answer
// listener on 40014 open from before the first send, then waits waitMs and
// reads the answers. Returns the status of the first answer to a set-network
// request (command 5) whose MAC text is macText exactly and whose status is
// not 0; none when no such answer came. interrupted is set when the wire was
// interrupted (the dialog closed) before the answers were read.
std::optional<quint32> exchange(CommandWire &wire, const QList<QHostAddress> &locals, const QByteArray &record,
                                const QString &macText, int waitMs, bool *interrupted);

} // namespace StorageRecordExchange
