#pragma once

#include "base/camInfo.h"
#include "protocol/DeviceRecord.h"

#include <QByteArray>
#include <QDialog>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class CommandWire;
class ImproperSettings;
class QAbstractButton;
class QButtonGroup;
class QLineEdit;

// What the two storage appliance dialogs do alike: the address fields by
// the DHCP/static choice, the address check, and the exchange of one device
// record with the appliance and the reading of its answer.
namespace StorageRecordExchange {

// The mask the address edits carry: digits only, the dots fixed.
constexpr const char *AddressMask = "000.000.000.000";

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

// What one exchange came to.
struct ExchangeResult
{
    int sent = 0;             // datagrams that went out
    bool interrupted = false; // the dialog closed before the answers were read
    // The status of the first answer to a set-network request (command 5)
    // whose MAC text is the appliance's exactly and whose status is not 0.
    std::optional<quint32> refusal;
};

// Sends record once from each local address (bound to (address, 40013)
// without sharing; an address whose bind fails is skipped), with the answer
// listener on 40014 open from before the first send, then waits waitMs and
// reads the answers, the refusal judged against macText. When nothing went
// out there is nothing to wait for.
ExchangeResult exchange(CommandWire &wire, const QList<QHostAddress> &locals, const QByteArray &record,
                        const QString &macText, int waitMs);

// The address part of a storage appliance dialog and its one exchange at a
// time: the DHCP/static radios, the three address edits, the MAC, the Apply
// button, and the wire with the busy cursor that an exchange holds. The
// dialog keeps the widgets; this only works them.
class AddressForm
{
public:
    struct Widgets
    {
        QButtonGroup *group = nullptr;
        QAbstractButton *dhcpRadio = nullptr;
        QAbstractButton *staticRadio = nullptr;
        QLineEdit *ip = nullptr;
        QLineEdit *netmask = nullptr;
        QLineEdit *gateway = nullptr;
        QLineEdit *mac = nullptr;
        QAbstractButton *apply = nullptr;
    };

    // Sets the address masks and the edits' state; the widgets must be set
    // up already.
    AddressForm(const Widgets &widgets, StatusTexts statusTexts, int answerWaitMs);
    // Ends the wire before the busy cursor is given back.
    ~AddressForm();
    AddressForm(const AddressForm &) = delete;
    AddressForm &operator=(const AddressForm &) = delete;

    // Shows the appliance's MAC (read-only), its addresses and its DHCP
    // choice, the focus on the address.
    void show(const camInfo &record);

    // Enables the three address edits when the static radio is the group's
    // selected button, disables them otherwise (DHCP, or nothing selected).
    void enableAddressEdits();

    // The address the user has in the form.
    QString ipText() const;

    // Adds the three address edits to the checks.
    void requireAddresses(ImproperSettings &failed) const;

    // The form's addresses for the request. The DHCP word is set only when
    // one of the two radios is selected; otherwise the appliance's own value
    // travels back.
    DeviceRecord::NetworkSettings networkSettings() const;

    // Sends record from every selected local address with the busy cursor
    // and Apply disabled, and shows a refusal in the status box, or a warning
    // when nothing could be sent (no address on the interface, or no bind
    // succeeded). True when the record went out, the appliance refused
    // nothing and the wait was not interrupted: the dialog is done.
    bool send(const QByteArray &record);

    // The dialog is closing: ends a running wait at once and gives its busy
    // cursor back.
    void interrupt();

private:
    void restoreCursor();

    Widgets w;
    StatusTexts texts;
    int waitMs;
    std::unique_ptr<CommandWire> wire;
    bool busyCursor = false;
};

} // namespace StorageRecordExchange

// What a storage appliance dialog is beyond its own form: the appliance it
// shows, the address form with its exchange, and the slots both dialogs
// offer alike.
class StorageApplianceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit StorageApplianceDialog(QWidget *parent = nullptr);
    ~StorageApplianceDialog() override;

    // Closing the dialog while it waits for the answer ends the wait at once.
    void done(int result) override;

signals:
    void search();

public slots:
    // Opens the appliance's web page at the form's address and closes.
    void gotoSite();
    void setIPconfig();

protected:
    camInfo info;
    // Set by the dialog's constructor once its widgets are set up.
    std::unique_ptr<StorageRecordExchange::AddressForm> form;
};
