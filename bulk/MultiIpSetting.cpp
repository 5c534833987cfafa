/*
 * Runs one bulk job over a table of devices: a new address for each row, or a factory reset. A job
 * goes from startSendData() through clickedApply() into one of two walks that send row by row.
 * Some families settle their row as soon as the send returns; others leave an entry in
 * waitingRows, which an answer signal or a time-out later removes. The status cell's RoleStatus is
 * the state shared by the walks, the answer handlers and the polling checkStatus(), which gives
 * the controls back. applyGeneration numbers the runs, so that late replies and timers can be told
 * from current ones.
 */
#include "bulk/MultiIpSetting.h"

#include "ui_MultiIpSetting.h"

#include "base/AccountCheck.h"
#include "base/AppSettings.h"
#include "base/DeviceFamily.h"
#include "base/PlainText.h"
#include "base/ProcessState.h"
#include "bulk/AddressRange.h"
#include "bulk/BulkFactoryReset.h"
#include "bulk/BulkHttpSenders.h"
#include "bulk/BulkIpRequests.h"
#include "bulk/BulkPacketSenders.h"
#include "devicelist/DeviceTableRoles.h"
#include "devicelist/DialogConventions.h"
#include "net/RequestKind.h"
#include "platform/PlatformServices.h"
#include "platform/vendor/EncpClientLibrary.h"
#include "platform/vendor/TvtSdkLibrary.h"
#include "protocol/AddressSenders.h"

#include <QApplication>
#include <QDebug>
#include <QHeaderView>
#include <QMessageBox>
#include <QStandardItemModel>

#include <algorithm>

using namespace BulkIp;
using DeviceFamily::Capability;
using DeviceFamily::Family;

namespace {

constexpr int StatusTickMs = 2000;
constexpr int RowGapMs = 100;
constexpr int RowHeight = 50;
constexpr int ArpWaitMs = 30000;

// Both maps that are searched by a device's answer use this key, so an answer spelling its MAC in
// lower case still finds its row.
QString macKey(const QString &mac)
{
    return mac.toUpper();
}

} // namespace

MultiIpSetting::MultiIpSetting(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::MultiIpSetting)
{
    ui->setupUi(this);
    setWindowTitle(tr("Bulk IP Assignment"));

    model = new QStandardItemModel(this);
    ui->utableMulti->setModel(model);
    ui->utableMulti->setSelectionMode(QAbstractItemView::NoSelection);
    ui->utableMulti->setEditTriggers(QAbstractItemView::NoEditTriggers);

    statusTimer.setInterval(StatusTickMs);
    connect(&statusTimer, &QTimer::timeout, this, &MultiIpSetting::checkStatus);

    answerSockets = new AddressAnswerSockets(this);
    connect(answerSockets, &AddressAnswerSockets::answered, this, &MultiIpSetting::answered);
    // The sender is given a function instead of a copy, so it gets what the account fields hold at
    // the moment it asks.
    etroSender = new EtroAddressSender([this] { return account(); }, this);
    connect(etroSender, &EtroAddressSender::settingsAnswered, this, &MultiIpSetting::etroAnswered);
    rnReset = new RnCgiReset(this);
    connect(rnReset, &RnCgiReset::answered, this, &MultiIpSetting::rnResetAnswered);

    // The dialog assigns static addresses or resets; DHCP is not offered.
    ui->RadioDHCP_Multi->hide();

    // The mask fixes the dots and takes up to three digits a part, but it would let 999 through;
    // it does not replace the check in validateInputs(). The text is read before the mask is set
    // and written back after it, so the form's initial value is laid out by the mask.
    const QString mask = QStringLiteral("000.000.000.000");
    for (QLineEdit *edit : { ui->IP_Multi_Start, ui->IP_Multi_End, ui->Netmask_Multi, ui->Gateway_Multi }) {
        const QString initial = edit->text();
        edit->setAlignment(Qt::AlignCenter);
        edit->setInputMask(mask);
        edit->setText(initial);
    }

    ui->Username->setText(commonUsername);
    ui->Password->setText(commonPassword);

    for (QRadioButton *radio : { ui->RadioStaticIp_Multi, ui->RadioDHCP_Multi, ui->RadioFactory_Multi })
        connect(radio, &QRadioButton::clicked, this, &MultiIpSetting::setIPconfig);
    connect(ui->applyChanges_Multi, &QPushButton::clicked, this, &MultiIpSetting::startSendData);
    connect(ui->arpTable, &QPushButton::clicked, this, &MultiIpSetting::showArp);
    // clicked() comes from the user's clicks and not from the form's initial state, so the address
    // fields are matched to the checked button once here.
    setIPconfig();
}

MultiIpSetting::~MultiIpSetting()
{
    // The run is ended before its helpers are deleted: abandonRun() still calls the two senders,
    // and its raised run number makes whatever they report while aborting count as outdated.
    pacer.cancel();
    statusTimer.stop();
    abandonRun();
    // The scan that follows listens on the same ports.
    delete answerSockets;
    answerSockets = nullptr;
    // Replies still in flight are dropped with their managers, before the
    // table they would paint goes.
    delete etroSender;
    etroSender = nullptr;
    delete rnReset;
    rnReset = nullptr;
    // Override cursors are stacked by the application, so one set by this dialog and not restored
    // would outlive it.
    if (busyCursorSet) {
        QApplication::restoreOverrideCursor();
        busyCursorSet = false;
    }
    // Set by startSendData() for both kinds of run, so a dialog closed without an apply asks for
    // no scan.
    if (applied)
        emit search();
    delete ui;
}

// ---- the table -----------------------------------------------------------------

bool MultiIpSetting::updateTable(QHash<QString, camInfo> *aphashFoundCameras, QStringList aslMac)
{
    // Two kinds of refusal are kept apart: a refused family is named in a box and makes the result
    // false, while a refused kind is just left out, the launcher having listed its model. With
    // three MACs of which one has a refused family, two rows are built, one name is shown and the
    // result is still false.
    foundDevices = aphashFoundCameras;
    // The map holds bare pointers to cells the model owns, and model->clear() deletes those cells,
    // so the map is emptied first.
    statusItemByMac.clear();
    model->clear();

    bool refused = false;
    QString refusal = tr("<p>Below devices are not supported for Bulk IP assignment \n\n</p>");
    QString listedNames;

    for (const QString &mac : qAsConst(aslMac)) {
        if (!foundDevices || !foundDevices->contains(mac)) {
            qDebug().noquote() << "Not fonund camInfo from mac:" << mac;
            continue;
        }
        const camInfo info = foundDevices->value(mac);
        if (DeviceFamily::refuses(DeviceFamily::of(info), Capability::AddressAssignment)) {
            refused = true;
            if (!listedNames.contains(info.name)) {
                // The box renders rich text, so a device name containing "<" has to be escaped to
                // appear as it is.
                refusal += QStringLiteral("<p>") + PlainText::escaped(info.name) + QStringLiteral("\n</p>");
                listedNames += info.name;
            }
            continue;
        }
        if (DeviceFamily::refusesKind(info, Capability::AddressAssignment))
            continue;
        appendCamInfo(info);
    }

    for (int row = 0; row < model->rowCount(); ++row) {
        QStandardItem *status = model->item(row, ColStatus);
        statusItemByMac.insert(macKey(status->data(RoleMac).toString()), status);
    }

    // Fills arpAddresses before an apply is possible, because validateInputs() checks the range
    // against it and does not read the neighbours again.
    refreshArpTable();
    ui->utableMulti->resizeColumnsToContents();
    for (int row = 0; row < model->rowCount(); ++row)
        ui->utableMulti->setRowHeight(row, RowHeight);
    // model->clear() has dropped the header labels with the rows, so they are set anew on each
    // fill.
    setHorizontalHeaderLabel();
    ui->utableMulti->horizontalHeader()->setStretchLastSection(true);

    if (refused) {
        QMessageBox box;
        box.setTextFormat(Qt::RichText);
        box.setText(refusal);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return false;
    }
    return true;
}

void MultiIpSetting::appendCamInfo(camInfo aCamInfo)
{
    // The name and status cells both carry the family key, MAC and IP as data, because the walks
    // read these roles and not the shown text.
    auto *name = new QStandardItem(aCamInfo.name);
    name->setData(aCamInfo.type, RoleFamilyKey);
    name->setData(aCamInfo.mac, RoleMac);
    name->setData(aCamInfo.ip, RoleIp);

    auto *mac = new QStandardItem(aCamInfo.mac);
    mac->setTextAlignment(Qt::AlignCenter);
    auto *ip = new QStandardItem(aCamInfo.ip);
    auto *netmask = new QStandardItem(aCamInfo.netmask);
    auto *gateway = new QStandardItem(aCamInfo.gateway);
    auto *port = new QStandardItem(aCamInfo.webPort);
    port->setTextAlignment(Qt::AlignCenter);

    // Three cases: "true" shows as Enabled, an empty value as "-" because the state is not known,
    // and any other text, such as "false", as Disabled.
    QString dhcpText;
    if (aCamInfo.dhcp == QLatin1String("true"))
        dhcpText = tr("Enabled");
    else if (aCamInfo.dhcp.isEmpty())
        dhcpText = QStringLiteral("-");
    else
        dhcpText = tr("Disabled");
    auto *dhcp = new QStandardItem(dhcpText);
    dhcp->setData(aCamInfo.mac, RoleMac);
    dhcp->setTextAlignment(Qt::AlignCenter);

    auto *status = new QStandardItem();
    status->setData(aCamInfo.type, RoleFamilyKey);
    status->setData(aCamInfo.mac, RoleMac);
    status->setData(aCamInfo.ip, RoleIp);
    status->setTextAlignment(Qt::AlignCenter);

    // The order of the cells must match both the Col constants used for lookups and the labels in
    // setHorizontalHeaderLabel().
    model->appendRow({ name, mac, ip, netmask, gateway, port, dhcp, status });
}

void MultiIpSetting::setHorizontalHeaderLabel()
{
    model->setHorizontalHeaderLabels({ tr("Name"), tr("MAC Address"), tr("IP Address"), tr("Netmask"), tr("Gateway"),
                                       tr("Port"), tr("DHCP"), tr("Status") });
}

// Sets the text, the colours and the code together, so the row shown and the state the run goes by
// cannot drift apart. A null item is ignored, which lets callers pass the result of statusCellOf()
// unchecked. A code without a case leaves text, colours and stored code as they were.
void MultiIpSetting::setStatus(QStandardItem *item, int code)
{
    if (!item)
        return;
    item->setTextAlignment(Qt::AlignCenter);

    struct Look
    {
        const char *text;
        Qt::GlobalColor background;
        Qt::GlobalColor foreground;
    };
    Look look{ nullptr, Qt::white, Qt::black };
    switch (code) {
    case InProgress:
        // QT_TR_NOOP only marks the literal for the translation files; the tr() call after the
        // switch does the translating.
        look = { QT_TR_NOOP("In progress"), Qt::white, Qt::black };
        break;
    case Completed:
        look = { QT_TR_NOOP("Completed"), Qt::green, Qt::black };
        break;
    case Failed:
        look = { QT_TR_NOOP("Failed"), Qt::red, Qt::white };
        break;
    case LoginFailed:
    case PasswordRejected:
        look = { QT_TR_NOOP("Login failed"), Qt::red, Qt::white };
        break;
    case CompletedReboot:
        look = { QT_TR_NOOP("Completed - Camera will be rebooted"), Qt::green, Qt::black };
        break;
    case NoResponse:
        // Nothing came back: as much a failure as a refusal, and painted so.
        look = { QT_TR_NOOP("No Response"), Qt::red, Qt::white };
        break;
    case TextNotSendable:
        look = { QT_TR_NOOP("Not sent: \"&\" or \"=\" in the name or account"), Qt::red, Qt::white };
        break;
    case NotSupported:
        // Returns before the brushes are set, so this state changes the text and the code but not
        // the colours.
        item->setText(tr("Not supported"));
        item->setData(code, RoleStatus);
        return;
    default:
        return;
    }
    item->setText(tr(look.text));
    item->setBackground(QBrush(look.background));
    item->setForeground(QBrush(look.foreground));
    // anyRowInProgress(), the address walk and the time-outs decide by this code, never by the
    // translated text.
    item->setData(code, RoleStatus);
}

// Compares the shown address, and the first match wins when two rows have the same one. The runs
// find their rows by MAC instead.
QStandardItem *MultiIpSetting::itemByIp(QString ip, int column)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        const QStandardItem *cell = model->item(row, ColIp);
        if (cell && cell->text() == ip)
            return model->item(row, column);
    }
    return nullptr;
}

// Gives null for a MAC that has no row, for instance when a device outside the table answers.
QStandardItem *MultiIpSetting::statusCellOf(const QString &mac) const
{
    return statusItemByMac.value(macKey(mac), nullptr);
}

// ---- controls --------------------------------------------------------------------

void MultiIpSetting::setIPconfig()
{
    const bool addresses = ui->RadioStaticIp_Multi->isChecked();
    for (QLineEdit *edit : { ui->IP_Multi_Start, ui->IP_Multi_End, ui->Netmask_Multi, ui->Gateway_Multi })
        edit->setEnabled(addresses);
}

void MultiIpSetting::setBusy(bool on)
{
    // Besides switching the controls, the flag itself is what startSendData() tests to refuse a
    // second run.
    busy = on;
    for (QWidget *control : std::initializer_list<QWidget *>{ ui->applyChanges_Multi, ui->groupBox_action, ui->groupBox_ip,
                                                               ui->Username, ui->Password })
        control->setEnabled(!on);
    // busyCursorSet keeps the application's cursor stack balanced: two calls with true push one
    // cursor, and a repeated false, as when done() follows a finished run, pops nothing.
    if (on && !busyCursorSet) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        busyCursorSet = true;
    } else if (!on && busyCursorSet) {
        QApplication::restoreOverrideCursor();
        busyCursorSet = false;
    }
}

void MultiIpSetting::done(int result)
{
    // Closing first aborts the request a sender waits on, then ends a
    // running apply at once; the rows it did not reach keep their state,
    // and the busy cursor goes with the run.
    if (applying)
        requests.abort();
    // applying is true only while clickedApply() is on the stack, so a close that finds it set
    // came through an event loop nested in the walk. The cancel is what the walk's loops test once
    // control returns to them.
    pacer.cancel();
    statusTimer.stop();
    abandonRun();
    setBusy(false);
    QDialog::done(result);
}

void MultiIpSetting::abandonRun()
{
    // Whatever the aborted requests report, and every time-out still to
    // fire, belongs to a run that is no more.
    ++applyGeneration;
    waitingRows.clear();
    // The aborts come after the number is raised. If run 3 is abandoned, the number is 4 by now,
    // and a reply reported from within abortAll() still says 3 and is dropped by takeAnswer().
    if (etroSender)
        etroSender->abortAll();
    if (rnReset)
        rnReset->abortAll();
}

// ---- the range ---------------------------------------------------------------------

void MultiIpSetting::refreshArpTable()
{
    const QList<QHostAddress> first = firstIpv4OfSelectedNic();
    // Without an IPv4 address on the selected interface, the listing is asked for with an empty
    // local address.
    const QString local = first.isEmpty() ? QString() : first.first().toString();
    const NeighbourTable::Listing listing =
        PlatformServices::instance().listNeighbours(selectedNicName(), local, ArpWaitMs);
    arpOutput = listing.text;
    const QStringList addresses = NeighbourTable::addresses(listing.entries);
    arpAddresses = QSet<QString>(addresses.begin(), addresses.end());
}

void MultiIpSetting::showArp()
{
    // The refreshed list also replaces the addresses that the next apply is checked against, so
    // opening this box can change the verdict on a range.
    refreshArpTable();
    auto *box = new QMessageBox(this);
    // The box is shown without blocking and outlives this method, so it has to delete itself when
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setStyleSheet(QStringLiteral("QLabel{min-width: 350px;}"));
    box->setTextFormat(Qt::PlainText);
    box->setText(arpOutput);
    box->setStandardButtons(QMessageBox::Ok);
    box->show();
}

// Returns true when the input is refused, not when it is valid. On success it leaves the netmask,
// the gateway and one address per row in members for applyAddresses() to use.
bool MultiIpSetting::validateInputs()
{
    const AddressRange::Verdict verdict =
        AddressRange::check({ ui->IP_Multi_Start->text(), ui->IP_Multi_End->text(), ui->Netmask_Multi->text(),
                              ui->Gateway_Multi->text() },
                            model->rowCount(), arpAddresses);
    if (verdict.refused) {
        DialogConventions::showModal(nullptr,
                                     { QMessageBox::Warning, QString(), verdict.message, true, QString(), Qt::RichText });
        return true;
    }
    applyNetmask = verdict.netmask;
    applyGateway = verdict.gateway;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStandardItem *status = model->item(row, ColStatus);
        // Row n takes entry n of the checked addresses. The key is the MAC as stored in the row,
        // not macKey(), and applyAddresses() looks it up under the device's own spelling.
        newIpByMac.insert(status->data(RoleMac).toString(), verdict.addresses.value(row));
    }
    return false;
}

// ---- the apply -------------------------------------------------------------------------

void MultiIpSetting::startSendData()
{
    // The walk handles events while it runs, so a click could arrive in the middle of it; either
    // flag turns it away.
    if (applying || busy)
        return;
    if (ui->Username->text().isEmpty()) {
        DialogConventions::showModal(nullptr, { QMessageBox::Information, QString(), AccountCheck::missingAccountText(),
                                                true, QString() });
        ui->Username->setFocus();
        return;
    }
    if (ui->RadioStaticIp_Multi->isChecked()) {
        if (validateInputs())
            return;
        setBusy(true);
        // All rows are marked before the first send, because applyAddresses() passes over rows
        // that are not in progress. A reset marks its waiting rows one at a time instead.
        for (int row = 0; row < model->rowCount(); ++row)
            setStatus(model->item(row, ColStatus), InProgress);
        // The timer may fire during the walk, but checkStatus() does nothing while applying is
        // set.
        statusTimer.start(StatusTickMs);
    } else {
        // A reset run lasts as long as the answers it waits for.
        setBusy(true);
    }
    // Set before the walk, so that closing the dialog halfway still leads to a new scan: some
    // devices may already have changed.
    applied = true;
    clickedApply();
}

void MultiIpSetting::clickedApply()
{
    // Lives until this method returns, so it spans the whole walk.
    TvtSdkRun sdkRun(TvtSdkLibrary::shared());
    applying = true;
    // The number must be raised before the first send, since each waiting entry and each ETRO or
    // RN request is tagged with it.
    ++applyGeneration;
    // done() leaves the pacer cancelled, and both walks stop at once on a cancelled pacer, so it
    // is reset before they start.
    pacer.reset();
    requests.reset();
    ui->applyChanges_Multi->setEnabled(false);

    if (ui->RadioStaticIp_Multi->isChecked()) {
        applyAddresses();
    } else {
        applyFactoryReset();
        // The RN and HITRON rows wait for their answers (or their
        // time-outs) after the walk; the status check ends the run then.
        if (!pacer.isCancelled()) {
            if (anyRowInProgress())
                statusTimer.start(StatusTickMs);
            else
                setBusy(false);
        }
    }

    applying = false;
    // A close has cut the walk short; what follows (the scan the closed
    // dialog asks for) is no longer its.
    requests.reset();
    // While rows still wait for answers busy stays true, and the button is left to setBusy(false)
    // in checkStatus().
    if (!busy)
        ui->applyChanges_Multi->setEnabled(true);
}

void MultiIpSetting::applyAddresses()
{
    const QString netmask = applyNetmask;
    const QString gateway = applyGateway;
    for (int row = 0; row < model->rowCount() && !pacer.isCancelled(); ++row) {
        QStandardItem *status = model->item(row, ColStatus);
        if (!status || status->data(RoleStatus).toInt() != InProgress)
            continue;
        const QString familyKey = model->item(row, ColName)->data(RoleFamilyKey).toString();
        const QString mac = status->data(RoleMac).toString();
        const camInfo info = foundDevices ? foundDevices->value(mac) : camInfo();
        const Family family = DeviceFamily::of(familyKey, info.mac);
        if (DeviceFamily::refuses(family, Capability::AddressAssignment))
            continue;
        const BulkIpRequests::Assignment to{ newIpByMac.value(info.mac), netmask, gateway };

        // Families whose send already yields a verdict go through showOutcome(); those whose
        // verdict comes later as a signal go through sendAwaiting(), which registers the row
        // first.
        switch (family) {
        case Family::Qz:
            showOutcome(status, info.mac, BulkPacketSenders::sendQzSetNetwork(info, to, pacer));
            break;
        case Family::RnEncoder: {
            QString reason;
            const int code =
                BulkHttpSenders::sendEncpSetNetwork(EncpClientLibrary::shared(), info, to, account(), &reason);
            showOutcome(status, info.mac, RowOutcome::settled(code, reason));
            break;
        }
        case Family::Rn:
        case Family::Molt:
        case Family::Mini:
        case Family::Iscsi:
            // These four families share one request format and one kind of answer, which
            // answered() receives as RecordSetNetwork.
            sendAwaiting(status, info.mac, Awaited::Record,
                         [&] { return BulkPacketSenders::sendRecordSetNetwork(info, to, account(), pacer); });
            break;
        case Family::Omv:
            showOutcome(status, info.mac, BulkPacketSenders::sendOmvSetNetwork(info, to, account(), pacer));
            break;
        case Family::Hitron:
            // Capturing by reference is sound here because sendAwaiting() calls the function
            // before it returns and does not keep it.
            sendAwaiting(status, info.mac, Awaited::HitronSetIp, [&] {
                return BulkPacketSenders::sendHitronSetNetwork(info, to, pacer, hitronAnswers());
            });
            break;
        case Family::Tvt:
            showOutcome(status, info.mac, BulkPacketSenders::sendTvtSetNetwork(info, to, account(), pacer));
            break;
        case Family::Glint:
            showOutcome(status, info.mac, BulkPacketSenders::sendGlintSetNetwork(info, to, account(), pacer));
            break;
        case Family::Truen:
            showOutcome(status, info.mac, BulkPacketSenders::sendTruenSetNetwork(info, to, account(), pacer));
            break;
        case Family::Etro:
            // The run number travels with the request and comes back as the run argument of
            // etroAnswered().
            sendAwaiting(status, info.mac, Awaited::EtroSettings,
                         [&] { return etroSender->send(info, to, pacer, applyGeneration); });
            break;
        case Family::Tonmind:
            showOutcome(status, info.mac,
                        RowOutcome::settled(BulkHttpSenders::sendTonmindSetNetwork(info, to, account())));
            break;
        default:
            // Takes the row out of the in-progress state; otherwise checkStatus() would never see
            // the run as ended.
            setStatus(status, NotSupported);
            break;
        }

        // Leaves a gap of 100 ms between rows; a false result ends the walk.
        if (!pacer.pause(RowGapMs))
            break;
    }
}

void MultiIpSetting::applyFactoryReset()
{
    bool tvtReset = false;
    for (int row = 0; row < model->rowCount() && !pacer.isCancelled(); ++row) {
        const QStandardItem *name = model->item(row, ColName);
        QStandardItem *status = model->item(row, ColStatus);
        const QString mac = name->data(RoleMac).toString();
        const camInfo info = foundDevices ? foundDevices->value(mac) : camInfo();

        const Family family = DeviceFamily::of(name->data(RoleFamilyKey).toString(), mac);
        // Tested before anything is sent, so a row without this capability gets its final state
        // here and is not waited for.
        if (!DeviceFamily::supports(family, Capability::FactoryReset)) {
            setStatus(status, NotSupported);
            continue;
        }
        switch (family) {
        case Family::Rn:
            // Marked before the send, because the closing check and the time-out only look at rows
            // that are in progress.
            setStatus(status, InProgress);
            sendAwaiting(status, info.mac, Awaited::RnReset,
                         [&] { return rnReset->send(info, account(), applyGeneration); });
            break;
        case Family::Hitron:
            setStatus(status, InProgress);
            sendAwaiting(status, info.mac, Awaited::HitronDefault,
                         [&] { return BulkFactoryReset::sendHitronReset(info, pacer, hitronAnswers()); });
            break;
        case Family::Tvt:
            // The send stands to the left of ||. The other way round, a first success would
            // short-circuit the expression and the second TVT device would never be sent its
            // reset. The row itself gets no status here; the message after the walk is the
            // feedback.
            tvtReset = BulkFactoryReset::sendTvtReset(info, pacer) || tvtReset;
            break;
        case Family::Tonmind:
            setStatus(status, BulkFactoryReset::sendTonmindReset(info, account()));
            // This sender returns the final status code directly, so the row needs no waiting
            // entry.
            break;
        case Family::Truen:
            setStatus(status, BulkFactoryReset::sendTruenReset(info, account()));
            break;
        default:
            setStatus(status, NotSupported);
            break;
        }
    }
    // Only when a reset message actually went out: the user is to power
    // the device off and on, which is pointless advice otherwise.
    if (tvtReset && !pacer.isCancelled())
        DialogConventions::showModal(nullptr, { QMessageBox::Information, tr("Factory reset"),
                                                tr("Reboot the device to restore the default \nconfiguration within 30 seconds"),
                                                true, QStringLiteral(":img/qz-window-logo.png") });
}

bool MultiIpSetting::anyRowInProgress() const
{
    for (int row = 0; row < model->rowCount(); ++row) {
        const QStandardItem *cell = statusCellOf(model->item(row, ColStatus)->data(RoleMac).toString());
        if (cell && cell->data(RoleStatus).toInt() == InProgress)
            return true;
    }
    return false;
}

// Ends a run by polling the rows instead of counting answers, so the controls can come back up to
// one tick, 2 seconds, after the last row is settled.
void MultiIpSetting::checkStatus()
{
    // Rows the walk has not reached yet are still to be sent; an ETRO
    // camera's reboot may still be out after its row has its answer.
    if (applying || anyRowInProgress() || (etroSender && etroSender->hasRequestsUnderWay(applyGeneration)))
        return;
    statusTimer.stop();
    setBusy(false);
}

void MultiIpSetting::awaitAnswer(const QString &mac, Awaited answer)
{
    // A MAC has at most one entry, and inserting again replaces it, so a row waits for one kind of
    // answer in one run.
    waitingRows.insert(macKey(mac), { applyGeneration, answer });
}

void MultiIpSetting::forgetAnswer(const QString &mac)
{
    waitingRows.remove(macKey(mac));
}

// Accepts an answer only if the row is waiting, the entry and the answer belong to the current
// run, and the kind is one the row expects. A reply from run 2 that arrives during run 3 fails the
// comparison and changes nothing.
bool MultiIpSetting::takeAnswer(const QString &mac, int run, std::initializer_list<Awaited> answers)
{
    const auto waiting = waitingRows.constFind(macKey(mac));
    if (waiting == waitingRows.constEnd() || waiting->run != run || run != applyGeneration
        || std::find(answers.begin(), answers.end(), waiting->answer) == answers.end()) {
        qDebug().noquote() << "Bulk IP: dropped an answer for" << mac << "that no row of this run waits for";
        return false;
    }
    // Removing the entry makes the first answer final: a repeated datagram is dropped, and the
    // row's time-out finds nothing left to do.
    waitingRows.erase(waiting);
    return true;
}

void MultiIpSetting::expectAnswer(const QString &mac)
{
    // The single-shot timer is not stopped when an answer arrives or the run ends, so it carries
    // its run number and checks on firing whether it still matters.
    const int generation = applyGeneration;
    // The device answers once it has taken the address or the reset.
    QTimer::singleShot(answerBoundMs(RequestKind::Change), this, [this, mac, generation] {
        if (generation != applyGeneration)
            return;
        // The entry may be gone already, as an answer can have been taken before the timer was
        // even started.
        const auto waiting = waitingRows.constFind(macKey(mac));
        if (waiting == waitingRows.constEnd() || waiting->run != generation)
            return;
        // With the entry removed, an answer that comes after the time-out is dropped and cannot
        // overwrite "No Response".
        waitingRows.erase(waiting);
        QStandardItem *cell = statusCellOf(mac);
        if (cell && cell->data(RoleStatus).toInt() == InProgress)
            setStatus(cell, NoResponse);
    });
}

// Read afresh on each call; setBusy() disables both fields during a run, so every row is sent the
// same account.
AppSettings::Account MultiIpSetting::account() const
{
    return { ui->Username->text(), ui->Password->text() };
}

void MultiIpSetting::showOutcome(QStandardItem *status, const QString &mac, const RowOutcome &outcome)
{
    // An outcome that is not settled leaves the row's present state untouched.
    if (outcome.kind != RowOutcome::Settled)
        return;
    setStatus(status, outcome.status);
    if (outcome.reason.isEmpty())
        return;
    qDebug().noquote() << "Bulk IP:" << mac << outcome.reason;
    // The status cell has room for a general text only, so the specific reason goes into its tool
    // tip.
    if (status)
        status->setToolTip(PlainText::toolTip(outcome.reason));
}

void MultiIpSetting::sendAwaiting(QStandardItem *status, const QString &mac, Awaited answer,
                                  const std::function<RowOutcome()> &send)
{
    // Registered before the send, because the answer can come in while send() is still running, as
    // with the datagrams passed through hitronAnswers(). Without the entry takeAnswer() would drop
    // it.
    awaitAnswer(mac, answer);
    const RowOutcome outcome = send();
    if (outcome.kind != RowOutcome::Awaiting) {
        // No answer is to come, so the entry is withdrawn before the outcome is shown and a stray
        // datagram cannot repaint the row.
        forgetAnswer(mac);
        showOutcome(status, mac, outcome);
        return;
    }
    // A datagram answer has no bound but the row's; the HTTP replies (ETRO
    // settings, RN reset) end by their own and are reported either way.
    if (answer == Awaited::Record || answer == Awaited::HitronSetIp || answer == Awaited::HitronDefault)
        expectAnswer(mac);
}

std::function<void(const QByteArray &)> MultiIpSetting::hitronAnswers() const
{
    // The returned function holds the sockets object itself, not the dialog. It feeds datagrams
    // that the sender reads into the same object whose signal leads to answered(), so both routes
    // end in one handler.
    AddressAnswerSockets *answers = answerSockets;
    return [answers](const QByteArray &datagram) { answers->takeHitronDatagram(datagram); };
}

void MultiIpSetting::etroAnswered(const QString &macText, int status, int run)
{
    // The status is already a row code and needs no mapping, unlike the verdicts in answered().
    if (takeAnswer(macText, run, { Awaited::EtroSettings }))
        setStatus(statusCellOf(macText), status);
}

void MultiIpSetting::rnResetAnswered(const QString &macText, int status, int run)
{
    if (takeAnswer(macText, run, { Awaited::RnReset }))
        setStatus(statusCellOf(macText), status);
}

void MultiIpSetting::answered(const QString &macText, int verdict, int subject)
{
    // A status that means nothing leaves the row waiting.
    if (verdict == AddressAnswer::Unjudged)
        return;
    // The datagrams name no run: the one under way is the only one a row
    // can still wait in.
    bool taken = false;
    // The subject narrows which entry may be taken, so a late reply to a set-address request
    // cannot complete a row that is waiting for its reset.
    switch (subject) {
    case AddressAnswer::RecordSetNetwork:
        taken = takeAnswer(macText, applyGeneration, { Awaited::Record });
        break;
    case AddressAnswer::HitronSetIp:
        taken = takeAnswer(macText, applyGeneration, { Awaited::HitronSetIp });
        break;
    case AddressAnswer::HitronDefault:
        taken = takeAnswer(macText, applyGeneration, { Awaited::HitronDefault });
        break;
    default:
        // The answer does not say which of the two HITRON requests it belongs to, so either kind
        // of waiting row accepts it.
        taken = takeAnswer(macText, applyGeneration, { Awaited::HitronSetIp, Awaited::HitronDefault });
        break;
    }
    if (!taken)
        return;
    QStandardItem *cell = statusCellOf(macText);
    // Reached only once the entry is taken, so each waiting row is painted by one answer at most.
    switch (verdict) {
    case AddressAnswer::Accepted:
        setStatus(cell, Completed);
        break;
    case AddressAnswer::Refused:
        setStatus(cell, Failed);
        break;
    case AddressAnswer::PasswordRejected:
        setStatus(cell, PasswordRejected);
        break;
    default:
        break;
    }
}

// ---- local addresses ---------------------------------------------------------------------

QList<QHostAddress> MultiIpSetting::firstIpv4OfSelectedNic()
{
    // mid(0, 1) yields an empty list when the interface has no IPv4 address, where taking the
    // first element directly would be invalid.
    return selectedNicIPv4Addresses().mid(0, 1);
}
