/*
 * Shows the chosen devices as table rows and reads or writes their zone, clock, daylight saving
 * and time format in bulk. A button starts a run, which queues one step per row in PacedSteps; the
 * step finds its row by MAC and branches on the device family. RN requests answer later through
 * signals, while TVT and TRUEN calls return their result inside the step. An apply counts finished
 * rows in finishedApply(), then re-reads the setting of the open tab. endRunIfDone() turns the
 * controls back on once isBusy() finds no apply, step or RN request open.
 */
#include "bulk/TimeSetting.h"

#include "base/DeviceFamily.h"
#include "base/LogExcerpt.h"
#include "base/ProcessState.h"
#include "base/SystemClock.h"
#include "bulk/BulkDeviceRows.h"
#include "bulk/PacedSteps.h"
#include "bulk/TruenDateTimeClient.h"
#include "bulk/TvtDateTimeClient.h"
#include "devicelist/DeviceTableRoles.h"
#include "net/DeviceNetworkManager.h"
#include "net/BoundedReply.h"
#include "platform/vendor/TvtSdkLibrary.h"
#include "protocol/TimeZoneTables.h"
#include "protocol/TvtDateTime.h"
#include "protocol/TvtDeviceName.h"

#include "ui_TimeSetting.h"

#include <QDebug>
#include <QHeaderView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardItemModel>

namespace {

// The order must match the header labels and the cells built in appendDeviceRow(), because cells
// are fetched by these numbers: the leading cells have to fill 0 to 2, the four value cells fill 3
// to 6, and Status is 7.
enum Column { ColName, ColMac, ColIp, ColZone, ColDateTime, ColDst, ColFormat, ColStatus };

// The device's daylight-saving state as last read from a TVT device: 1 on,
// -1 off; absent before the first read.
constexpr int RoleTvtDst = Qt::UserRole + 30;

const QString Loading = QStringLiteral("Loading...   ");

// The zone an RN camera reports when its code is none of the list's.
const QString RnUnknownZone = QStringLiteral("(GMT-08:00) Pacific Time");

// The five NTP servers, in the order of the RN cameras' server numbers 0 to
// 4: four public time servers, then a public pool. A stored list of another
// length would shift those numbers, so only a list of five replaces them.
QStringList ntpServerNames()
{
    const QStringList builtIn = { QStringLiteral("time.windows.com"), QStringLiteral("time.nist.gov"),
                                  QStringLiteral("time-a.nist.gov"), QStringLiteral("time.google.com"),
                                  QStringLiteral("pool.ntp.org") };
    const QStringList stored = AppSettings::textList(QStringLiteral("datetime/ntpServers"), builtIn);
    return stored.size() == builtIn.size() ? stored : builtIn;
}

// Maps a table column to the RN request that reads it. Zone and DST share one group, so refreshing
// either column brings both values.
RnDateTime::Group groupOfWalk(int column)
{
    switch (column) {
    case ColZone:
    case ColDst:
        return RnDateTime::Group::TimeZone;
    case ColFormat:
        return RnDateTime::Group::TimeFormat;
    default:
        return RnDateTime::Group::DateTime;
    }
}

} // namespace

// Builds the dialog in an order the later lines depend on: the table model exists before the
// headers are set, and rnClient and steps exist before their signals are connected. No device is
// contacted here; rows come with updateTable() and requests with a button.
TimeSetting::TimeSetting(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::TimeSetting)
{
    ui->setupUi(this);
    setWindowTitle(tr("Bulk Date&Time Assignment"));

    tableModel = new QStandardItemModel(this);
    ui->uTableView->setModel(tableModel);
    ui->uTableView->setSelectionMode(QAbstractItemView::NoSelection);
    ui->uTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalHeaderLabel();

    ui->leUsername->setText(commonUsername);
    ui->lePassword->setText(commonPassword);

    networkManager = new DeviceNetworkManager(this);
    rnClient = new RnDateTimeClient(networkManager, this);
    connect(rnClient, &RnDateTimeClient::viewAnswered, this, &TimeSetting::rnViewAnswered);
    connect(rnClient, &RnDateTimeClient::applyAnswered, this, &TimeSetting::rnApplyAnswered);
    steps = new PacedSteps(this);
    // After the answer's own handling: the last answer or the last pause
    // ends the run.
    connect(steps, &PacedSteps::idle, this, &TimeSetting::endRunIfDone);
    // Qt calls slots in the order they were connected, so these two lines must stay below the
    // connections to rnViewAnswered() and rnApplyAnswered(), whose cell updates and row counting
    // come first.
    connect(rnClient, &RnDateTimeClient::viewAnswered, this, &TimeSetting::endRunIfDone);
    connect(rnClient, &RnDateTimeClient::applyAnswered, this, &TimeSetting::endRunIfDone);

    initTimeZones();
    connect(ui->pbTimeZoneRefresh, &QPushButton::clicked, this, &TimeSetting::clickedRefreshTZ);
    connect(ui->pbTimeZoneApply, &QPushButton::clicked, this, &TimeSetting::clickedApplyTZ);
    connect(ui->pbDstRefresh, &QPushButton::clicked, this, &TimeSetting::clickedRefreshDST);
    connect(ui->pbDstApply, &QPushButton::clicked, this, &TimeSetting::clickedApplyDST);
    connect(ui->pbFormatRefresh, &QPushButton::clicked, this, &TimeSetting::clickedRefreshFormat);
    connect(ui->pbFormatApply, &QPushButton::clicked, this, &TimeSetting::clickedApplyFormat);

    connect(&clockTimer, &QTimer::timeout, this, &TimeSetting::timeUpdate);
    // Four ticks a second keep the shown PC clock about a quarter of a second behind at most while
    // the event loop runs. That matters because a PC-clock apply reads this field, not the clock
    // itself. The direct call below fills the field before the first tick.
    clockTimer.start(250);
    timeUpdate();
    const QDateTime now = SystemClock::instance().now();
    ui->deMan->setDate(now.date());
    // Seconds start at zero: a dialog opened at 14:37:52 offers 14:37:00 for manual setting.
    ui->teMan->setTime(QTime(now.time().hour(), now.time().minute(), 0));
    fillNtpServers();
    ui->labelUpdated->hide();
    connect(ui->pbDateTimeRefresh, &QPushButton::clicked, this, &TimeSetting::clickedRefreshTime);
    connect(ui->pbDateTimeApply, &QPushButton::clicked, this, &TimeSetting::clickedApplyTime);

    // Paired with cleanup() in the destructor, so each dialog makes one call of either kind.
    TvtSdkLibrary::shared().init();
}

TimeSetting::~TimeSetting()
{
    clockTimer.stop();
    // Answers still on their way belong to a dialog that is gone: nothing
    // may reach its cells. The pending replies go with the manager.
    steps->clear();
    // rnClient, steps and networkManager are children of the dialog, so they live on until the
    // QObject base destructor runs, when ui is already deleted.
    disconnect(rnClient, nullptr, this, nullptr);
    TvtSdkLibrary::shared().cleanup();
    delete ui;
}

// Reaches only the requests sent through rnClient; the TVT and TRUEN calls are given no time-out
// from here.
void TimeSetting::setReplyTimeoutMs(int ms)
{
    rnClient->setTimeoutMs(ms);
}

// Three things can keep a run open: an apply whose rows are not all counted, steps that run or
// wait, and RN requests still unanswered. The steps alone would not do, because the last RN answer
// can come after the last pause.
bool TimeSetting::isBusy() const
{
    return applying || steps->isBusy() || rnClient->pending() > 0;
}

// ---- table and choices -----------------------------------------------------------

void TimeSetting::setHorizontalHeaderLabel()
{
    tableModel->setHorizontalHeaderLabels({ tr("Name"), tr("MAC Address"), tr("IP Address"), tr("Time Zone"),
                                            tr("Date & Time"), tr("DST"), tr("Format"), tr("Status") });
    ui->uTableView->horizontalHeader()->setStretchLastSection(true);
}

// Both the data and the position of a list entry carry meaning. The data is the RN code, which
// rnViewAnswered() looks up with findData(); the position is handed to tvtCodeOfRow() and
// truenValueOfRow(). The list must therefore keep the order of zoneRows() and must not be sorted
// or filtered.
void TimeSetting::initTimeZones()
{
    for (const TimeZoneTables::ZoneRow &row : TimeZoneTables::zoneRows())
        ui->cbTimeZone->addItem(row.text, row.rnCode);
    ui->cbTimeZone->setCurrentIndex(TimeZoneTables::defaultZoneRow(SystemClock::instance()));
}

void TimeSetting::fillNtpServers()
{
    const QStringList names = ntpServerNames();
    for (int i = 0; i < names.size(); ++i)
        ui->cbNTP->addItem(names.at(i), i);
    // Position 4 is the last of the five names, the public pool in the built-in list;
    // ntpServerNames() returns five in either case, so it exists. The position also serves as the
    // server number for RN cameras, while TVT and TRUEN devices are sent the name.
    ui->cbNTP->setCurrentIndex(4);
}

void TimeSetting::appendDeviceRow(const camInfo &info)
{
    auto valueCell = [&info](const QString &placeholder) {
        auto *cell = new QStandardItem(placeholder);
        cell->setData(info.ip, RoleIp);
        return cell;
    };
    QList<QStandardItem *> row = BulkDeviceRows::leadingCells(info);
    row << valueCell(QStringLiteral("\t\t")) << valueCell(QStringLiteral("\t\t")) << valueCell(QStringLiteral("     "))
        << valueCell(QStringLiteral("\t     ")) << BulkDeviceRows::statusCell(info);
    // The model owns the cells from here on.
    tableModel->appendRow(row);
}

// Refills the table with the records admitted to date and time. The table pointer is kept and used
// again through deviceOf() at each step, so the hash must stay alive as long as the dialog works
// with it. The result is true even when no row was added.
bool TimeSetting::updateTable(QHash<QString, camInfo> *table, QStringList macs)
{
    deviceTable = table;
    tableModel->clear();
    const auto admitted = [](const camInfo &info) {
        return DeviceFamily::admits(info, DeviceFamily::Capability::DateTime);
    };
    for (const camInfo &info : BulkDeviceRows::admittedDevices(deviceTable, macs, admitted))
        appendDeviceRow(info);
    BulkDeviceRows::fitRows(ui->uTableView, tableModel->rowCount(), 40);
    // QStandardItemModel::clear() dropped the header labels together with the rows, so they are
    // set again.
    setHorizontalHeaderLabel();
    return true;
}

int TimeSetting::rowOfMac(const QString &mac) const
{
    return BulkDeviceRows::rowOfMac(tableModel, ColStatus, mac);
}

// Null when the MAC has no row, which callers must test before they write to the cell.
QStandardItem *TimeSetting::cellOf(const QString &mac, int column) const
{
    const int row = rowOfMac(mac);
    return row < 0 ? nullptr : tableModel->item(row, column);
}

// Lists the MACs in row order, read from the Status cells. A walk takes this list once, so its
// devices and their order are fixed when the walk is queued.
QStringList TimeSetting::rowMacs() const
{
    QStringList macs;
    for (int row = 0; row < tableModel->rowCount(); ++row)
        macs << tableModel->item(row, ColStatus)->data(RoleMac).toString();
    return macs;
}

camInfo TimeSetting::deviceOf(const QStandardItem *status) const
{
    return BulkDeviceRows::deviceOf(deviceTable, status);
}

AppSettings::Account TimeSetting::account() const
{
    return { ui->leUsername->text(), ui->lePassword->text() };
}

// Disabling the tab widget also keeps the user from changing the page during a run, and
// finishedApply() relies on that page to choose what is re-read.
void TimeSetting::setControlsEnabled(bool enabled)
{
    ui->grCameraAccount->setEnabled(enabled);
    ui->twTime->setEnabled(enabled);
}

// Each run gets a new number, which marks its requests off from those of an earlier run. The
// controls go off here, before the account is checked, so a path that then starts no work has to
// reach endRunIfDone() or they stay off.
void TimeSetting::startRun()
{
    requests.reset();
    rnClient->setRun(++runNumber);
    setControlsEnabled(false);
}

// Can be called at any moment, as it does nothing while isBusy() holds. It is reached from the
// idle signal, from RN answers, and directly from paths that may have queued nothing.
void TimeSetting::endRunIfDone()
{
    if (isBusy())
        return;
    // A close may have cut the run short; it has unwound now.
    requests.reset();
    setControlsEnabled(true);
}

void TimeSetting::done(int result)
{
    if (isBusy())
        requests.abort();
    // The flag falls before the queue is emptied and the replies are aborted, so that a
    // finishedApply() reached while the run unwinds returns at once instead of starting the
    // re-read.
    applying = false;
    steps->clear();
    // The aborted requests belong to a run that has ended here: their
    // answers are dropped unheard.
    rnClient->setRun(++runNumber);
    BoundedReply::abortAll(networkManager);
    // Clearing the queue between steps emits no idle signal, so the run is ended by this direct
    // call. If the dialog is closed from within a running step, PacedSteps is still busy and the
    // call does nothing; the pause after that step then ends in idle(), which tries again.
    endRunIfDone();
    QDialog::done(result);
}

bool TimeSetting::checkCameraAccount()
{
    return BulkDeviceRows::checkCameraAccount(ui->leUsername);
}

void TimeSetting::timeUpdate()
{
    ui->dteSyncCom->setDateTime(SystemClock::instance().now());
}

QDateTime TimeSetting::typedTime() const
{
    return QDateTime(ui->deMan->date(), ui->teMan->time());
}

// Manual mode gives the typed time; PC-clock and NTP mode both give the clock field. applyRn()
// makes its own choice, because an RN camera gets the typed time in NTP mode.
QDateTime TimeSetting::chosenTime() const
{
    if (ui->rbMan->isChecked())
        return typedTime();
    return ui->dteSyncCom->dateTime();
}

// ---- buttons ---------------------------------------------------------------------

void TimeSetting::refreshClicked(Walk walk)
{
    // One run at a time, whatever pressed the button.
    if (isBusy())
        return;
    // Comes before the account check, so the buttons are already off while that check runs.
    startRun();
    if (checkCameraAccount())
        refresh(walk, true);
    // With a refused account or an empty table nothing was queued, and this call turns the
    // controls back on. Otherwise the first step has already run and is in its pause, so the run
    // goes on.
    endRunIfDone();
}

void TimeSetting::clickedRefreshTZ()
{
    refreshClicked(Walk::TimeZone);
}

void TimeSetting::clickedRefreshDST()
{
    refreshClicked(Walk::Dst);
}

void TimeSetting::clickedRefreshFormat()
{
    refreshClicked(Walk::Format);
}

void TimeSetting::clickedRefreshTime()
{
    refreshClicked(Walk::DateTime);
}

void TimeSetting::clickedApplyTZ()
{
    startApply(Walk::TimeZone);
}

void TimeSetting::clickedApplyDST()
{
    startApply(Walk::Dst);
}

void TimeSetting::clickedApplyFormat()
{
    startApply(Walk::Format);
}

void TimeSetting::clickedApplyTime()
{
    startApply(Walk::DateTime);
}

void TimeSetting::startApply(Walk walk)
{
    if (isBusy())
        return;
    startRun();
    if (!checkCameraAccount()) {
        endRunIfDone();
        return;
    }
    // finishedApply() compares the sum of these counts with the number of rows, so they must be
    // zero before the first step. No endRunIfDone() is needed after apply(): even without rows it
    // reaches finishedApply(), which makes that call.
    rnDoneCount = 0;
    tvtDoneCount = 0;
    truenDoneCount = 0;
    apply(walk);
}

// ---- walks -----------------------------------------------------------------------

void TimeSetting::refresh(Walk walk, bool clear)
{
    // clear tells two uses apart. A button passes true: Status is emptied and the read may report
    // there. The re-read after an apply passes false, which leaves the apply's outcome in Status
    // unless an RN or TVT login is refused or the TVT library is unavailable.
    int column = ColZone;
    switch (walk) {
    case Walk::TimeZone:
        column = ColZone;
        break;
    case Walk::Dst:
        column = ColDst;
        break;
    case Walk::Format:
        column = ColFormat;
        break;
    case Walk::DateTime:
        column = ColDateTime;
        ui->labelUpdated->setText(QStringLiteral("Updated  ")
                                  + SystemClock::instance().now().toString(QStringLiteral("MM/dd/yyyy hh:mm:ss")));
        ui->labelUpdated->show();
        break;
    }
    rnClient->setAccount(account());
    for (const QString &mac : rowMacs()) {
        // The step captures the MAC instead of a row number or a cell pointer and looks both up
        // when its turn comes, so it does nothing if the row has gone. With an idle queue the
        // first step runs inside this very call; after an apply the steps may be queued from
        // within a running step and then wait their turn.
        steps->queue(
            [this, mac, column, clear] {
                QStandardItem *status = cellOf(mac, ColStatus);
                if (!status)
                    return;
                if (clear)
                    status->setText(QString());
                const camInfo info = deviceOf(status);
                const int row = rowOfMac(mac);
                QStandardItem *cell = row >= 0 ? tableModel->item(row, column) : nullptr;
                const DeviceFamily::Family family = DeviceFamily::of(info);
                if (DeviceFamily::isRn(family)) {
                    // An address or port that cannot go into a URL: nothing is
                    // sent (the refusal is logged), so nothing is awaited.
                    if (rnClient->requestView(info.ip, info.webPort, groupOfWalk(column), mac) && cell)
                        cell->setText(Loading);
                } else if (family == DeviceFamily::Family::Tvt) {
                    if (cell)
                        cell->setText(Loading);
                    readTvtDateTime(info, row);
                } else if (family == DeviceFamily::Family::Truen) {
                    if (cell)
                        cell->setText(Loading);
                    readTruenDateTime(info, row, clear);
                }
            },
            pacingMs);
    }
}

void TimeSetting::apply(Walk walk)
{
    // Must be set before the first step is queued, because that step can run inside queue() and
    // count its row there; finishedApply() ignores rows while the flag is down.
    applying = true;
    rnClient->setAccount(account());
    // The zone, daylight and format choices are taken once, before the
    // first device; the clock is taken when each device's turn comes.
    QString fixedQuery;
    switch (walk) {
    case Walk::TimeZone:
        fixedQuery = RnDateTime::zoneApplyQuery(ui->cbTimeZone->currentData().toInt());
        break;
    case Walk::Dst:
        fixedQuery = RnDateTime::dstApplyQuery(ui->rbDstOn->isChecked());
        break;
    case Walk::Format:
        fixedQuery = RnDateTime::formatApplyQuery(ui->rbDateMM->isChecked(), ui->rb12H->isChecked());
        break;
    // fixedQuery stays empty here; applyRn() builds the query for each camera.
    case Walk::DateTime:
        break;
    }
    const QStringList macs = rowMacs();
    // Without rows no step would ever reach finishedApply(), so it is called here. It finds 0 of 0
    // rows open and ends the run.
    if (macs.isEmpty()) {
        finishedApply();
        return;
    }
    for (const QString &mac : macs) {
        // Each row still in the table has to add exactly one to the counts. An RN row does so when
        // its answer comes or when its request cannot be sent, a TVT or TRUEN row before its step
        // returns. A row left uncounted would keep applying set and the controls off.
        steps->queue(
            [this, mac, walk, fixedQuery] {
                QStandardItem *status = cellOf(mac, ColStatus);
                if (!status)
                    return;
                const camInfo info = deviceOf(status);
                status->setText(tr("Processing..."));
                const DeviceFamily::Family family = DeviceFamily::of(info);
                if (DeviceFamily::isRn(family)) {
                    applyRn(walk, info, status, fixedQuery);
                } else if (family == DeviceFamily::Family::Tvt) {
                    (this->*writerOf(walk, { &TimeSetting::applyTvtTimeZone, &TimeSetting::applyTvtDst,
                                             &TimeSetting::applyTvtTimeFormat, &TimeSetting::applyTvtDateTime }))(
                        info, status);
                } else if (family == DeviceFamily::Family::Truen) {
                    (this->*writerOf(walk, { &TimeSetting::applyTruenTimeZone, &TimeSetting::applyTruenDst,
                                             &TimeSetting::applyTruenTimeFormat, &TimeSetting::applyTruenDateTime }))(
                        info, status);
                } else {
                    // Gone from the device table: nothing is sent, and the
                    // apply does not wait for it.
                    ++rnDoneCount;
                    finishedApply();
                }
            },
            pacingMs);
    }
}

// Picks the write that belongs to the walk. Callers fill FamilyWrites by position, in the order
// zone, DST, format, date and time; the four methods share one signature, so the compiler would
// not notice a swapped pair.
TimeSetting::DeviceWrite TimeSetting::writerOf(Walk walk, const FamilyWrites &writes)
{
    switch (walk) {
    case Walk::TimeZone:
        return writes.zone;
    case Walk::Dst:
        return writes.dst;
    case Walk::Format:
        return writes.format;
    case Walk::DateTime:
        break;
    }
    return writes.dateTime;
}

// Sends one RN write and normally leaves the row uncounted, since rnApplyAnswered() adds it when
// the answer comes. Only a request that was never sent is counted here.
void TimeSetting::applyRn(Walk walk, const camInfo &info, QStandardItem *status, const QString &fixedQuery)
{
    QString query = fixedQuery;
    if (walk == Walk::DateTime) {
        const RnDateTime::SyncType type = ui->rbSyncCom->isChecked() ? RnDateTime::SyncType::Computer
            : ui->rbSyncNTP->isChecked()                             ? RnDateTime::SyncType::Ntp
                                                                     : RnDateTime::SyncType::Manual;
        // An RN camera is sent a date and time in every mode: the PC's in
        // PC-clock mode, the typed one otherwise, NTP mode included.
        const QDateTime time = type == RnDateTime::SyncType::Computer ? ui->dteSyncCom->dateTime() : typedTime();
        // The server's list position goes along in all three modes, not just for NTP.
        query = RnDateTime::dateTimeApplyQuery(type, time, ui->cbNTP->currentIndex());
    }
    if (!rnClient->requestApply(info.ip, info.webPort, query, info.mac)) {
        // An address or port that cannot go into a URL: nothing is sent and
        // nothing will answer.
        status->setText(tr("Failed"));
        ++rnDoneCount;
        finishedApply();
    }
}

// Called whenever a row of an apply is done, and after RN view answers, where the lowered flag
// turns it away. Take one RN, one TVT and one TRUEN row: after both direct writes the sum is 0 + 1
// + 1 = 2, below 3, and the apply goes on; the RN answer makes it 3 and starts the re-read.
void TimeSetting::finishedApply()
{
    if (!applying)
        return;
    if (rnDoneCount + tvtDoneCount + truenDoneCount < tableModel->rowCount())
        return;
    // Lowered before the re-read, whose RN answers call this method again and must not finish the
    // apply a second time.
    applying = false;
    rnDoneCount = 0;
    tvtDoneCount = 0;
    truenDoneCount = 0;
    // Tab positions stand for walks here, so moving a page in the form means changing these
    // numbers. The position still fits the apply because the tabs are disabled during a run.
    switch (ui->twTime->currentIndex()) {
    case 0:
        refresh(Walk::TimeZone, false);
        break;
    case 1:
        refresh(Walk::DateTime, false);
        break;
    case 2:
        refresh(Walk::Dst, false);
        break;
    case 3:
        refresh(Walk::Format, false);
        break;
    }
    // Does nothing while the re-read has steps queued; with an empty table nothing was queued and
    // the run ends here.
    endRunIfDone();
}

// ---- RN ----------------------------------------------------------------------------

void TimeSetting::emptyRnCells(const QString &mac, RnDateTime::Group group)
{
    // Empties the cells that a view of this group would have filled, which also removes a Loading
    // text left there. For the zone group that means two cells, as one request reads both.
    switch (group) {
    case RnDateTime::Group::TimeZone:
        if (QStandardItem *zone = cellOf(mac, ColZone))
            zone->setText(QString());
        if (QStandardItem *dst = cellOf(mac, ColDst))
            dst->setText(QString());
        break;
    case RnDateTime::Group::TimeFormat:
        if (QStandardItem *cell = cellOf(mac, ColFormat))
            cell->setText(QString());
        break;
    case RnDateTime::Group::DateTime:
        if (QStandardItem *cell = cellOf(mac, ColDateTime))
            cell->setText(QString());
        break;
    case RnDateTime::Group::None:
        break;
    }
}

// Puts one RN view answer into the table. The row is found by MAC because answers can arrive in
// another order than the requests were sent, and the cells are chosen by group, not by the button
// that was pressed.
void TimeSetting::rnViewAnswered(const QString &mac, RnDateTime::Group group, RnDateTimeClient::Outcome outcome,
                                 const RnDateTime::ViewCells &cells)
{
    QStandardItem *status = cellOf(mac, ColStatus);
    if (!status) {
        qDebug() << "**Error: Not found camera item.";
        return;
    }
    switch (outcome) {
    case RnDateTimeClient::Outcome::LoginFailed:
        // Unlike a missing answer, a refused login replaces the Status text even in the re-read
        // after an apply.
        status->setText(tr("Failed Login"));
        emptyRnCells(mac, group);
        break;
    case RnDateTimeClient::Outcome::NoAnswer:
        // Nothing was read. A refresh has emptied the Status cell and says
        // so there; the re-read that ends an apply leaves the apply's
        // outcome in it.
        emptyRnCells(mac, group);
        if (status->text().isEmpty())
            status->setText(tr("Failed"));
        break;
    case RnDateTimeClient::Outcome::Answered:
        // An answer of another group than the request's fills nothing: its
        // cells were not the ones asked for.
        if (cells.group != group) {
            emptyRnCells(mac, group);
            break;
        }
        if (group == RnDateTime::Group::TimeZone) {
            // findData() gives -1 for a code the list does not hold, and the cell then shows the
            // fixed fallback zone.
            const int item = ui->cbTimeZone->findData(cells.zoneCode);
            if (QStandardItem *zone = cellOf(mac, ColZone))
                zone->setText(item < 0 ? RnUnknownZone : ui->cbTimeZone->itemText(item));
            if (QStandardItem *dst = cellOf(mac, ColDst))
                dst->setText(cells.dstText);
        } else if (group == RnDateTime::Group::TimeFormat) {
            if (QStandardItem *format = cellOf(mac, ColFormat))
                format->setText(cells.formatText);
        } else {
            // A number from 0 up picks the server from the list, so 4 shows the fifth entry; a
            // negative one means that the address text of the answer is shown.
            const QString server =
                cells.ntpServerIndex >= 0 ? ui->cbNTP->itemText(cells.ntpServerIndex) : cells.ntpAddress;
            if (QStandardItem *clock = cellOf(mac, ColDateTime))
                clock->setText(RnDateTime::syncLabel(cells.syncType, server) + QLatin1Char('\n') + cells.timeText);
        }
        break;
    }
    finishedApply();
}

// Writes the outcome of one RN write into Status and counts the row whatever that outcome is,
// because finishedApply() waits for failures as well as successes. A refused login also empties
// the group's cells, while silence leaves them until the re-read.
void TimeSetting::rnApplyAnswered(const QString &mac, RnDateTime::Group group, RnDateTimeClient::Outcome outcome,
                                  bool success, const QString &body)
{
    QStandardItem *status = cellOf(mac, ColStatus);
    if (!status) {
        qDebug() << "**Error: Not found camera item.";
        return;
    }
    switch (outcome) {
    case RnDateTimeClient::Outcome::LoginFailed:
        status->setText(tr("Failed Login"));
        emptyRnCells(mac, group);
        break;
    case RnDateTimeClient::Outcome::NoAnswer:
        // Silence or a broken connection: the device is finished for the
        // apply, as a failure, so that the apply can end.
        status->setText(tr("Failed"));
        break;
    case RnDateTimeClient::Outcome::Answered:
        status->setText(success ? tr("Success") : body);
        break;
    }
    if (applying)
        ++rnDoneCount;
    finishedApply();
}

// ---- TVT ---------------------------------------------------------------------------

void TimeSetting::readTvtDateTime(const camInfo &info, int row)
{
    // The row number was looked up in the same step; the check keeps a missing row, given as -1,
    // from reaching the item calls below.
    if (row < 0 || row >= tableModel->rowCount()) {
        qDebug() << "**Error: Not found camera in table model";
        return;
    }
    QStandardItem *zone = tableModel->item(row, ColZone);
    QStandardItem *dst = tableModel->item(row, ColDst);
    QStandardItem *clock = tableModel->item(row, ColDateTime);
    QStandardItem *format = tableModel->item(row, ColFormat);
    QStandardItem *status = tableModel->item(row, ColStatus);
    // One TVT read delivers all four values, so all four cells are emptied and refilled whichever
    // column was asked for. The early returns below therefore leave them empty.
    for (QStandardItem *cell : { zone, dst, clock, format })
        cell->setText(QString());

    TvtSdkLibrary &sdk = TvtSdkLibrary::shared();
    if (!sdk.isAvailable()) {
        BulkDeviceRows::showTvtSdkUnavailable(status, sdk);
        return;
    }
    TvtDateTimeClient client(sdk);
    const TvtDateTimeClient::ReadResult result = client.read(info.ip, info.dataPort, account());
    if (result.outcome == TvtDateTimeClient::ReadResult::LoginRefused) {
        status->setText(tr("Failed Login"));
        return;
    }
    // The device name comes along with the read and only replaces a placeholder; a real name is
    // kept. This stands before the NotDelivered return, so a device that took the login gets its
    // name even when its settings were not read.
    QStandardItem *name = tableModel->item(row, ColName);
    if (TvtDeviceName::isPlaceholder(name->text())) {
        name->setText(result.deviceName);
        setHorizontalHeaderLabel();
    }
    // Nothing read: a refresh has emptied the Status cell already, and the
    // re-read that ends an apply leaves the apply's outcome in it.
    if (result.outcome == TvtDateTimeClient::ReadResult::NotDelivered)
        return;
    const TvtDateTime::Reading &reading = result.reading;
    format->setText(reading.formatText);
    zone->setText(TimeZoneTables::tvtNameOfCode(reading.zoneCode));
    dst->setText(reading.dstOn ? QStringLiteral("ON") : QStringLiteral("OFF"));
    // Kept for applyTvtDateTime(), which decides by it whether to take off the daylight hour. A
    // device never read has no data here, which is why off is stored as -1 and not simply left
    // out.
    status->setData(reading.dstOn ? 1 : -1, RoleTvtDst);
    clock->setText(TvtDateTime::syncLabel(reading.syncType, reading.ntpServer) + QLatin1Char('\n') + reading.timeText);
}

// The common part of the four TVT writes: it sends body, puts the outcome into Status and counts
// the row once on either way out. column and cellText name the cell to update if the device
// accepts the write; failureLine goes only to the log, on a rejection.
void TimeSetting::writeTvt(const camInfo &info, QStandardItem *status, const QByteArray &body, int column,
                           const QString &cellText, const char *failureLine)
{
    TvtSdkLibrary &sdk = TvtSdkLibrary::shared();
    if (!sdk.isAvailable()) {
        BulkDeviceRows::showTvtSdkUnavailable(status, sdk);
        ++tvtDoneCount;
        finishedApply();
        return;
    }
    TvtDateTimeClient client(sdk);
    const TvtDateTimeClient::WriteResult result = client.write(info.ip, info.dataPort, account(), body);
    switch (result.outcome) {
    case TvtDateTimeClient::WriteResult::LoginRefused:
        status->setText(tr("Failed Login"));
        break;
    case TvtDateTimeClient::WriteResult::NotDelivered:
        status->setText(tr("Failed to deliver"));
        break;
    case TvtDateTimeClient::WriteResult::Accepted:
        status->setText(tr("Success"));
        // The accepted value is shown at once; the re-read that ends the apply then puts the
        // device's own report in its place.
        if (QStandardItem *cell = cellOf(info.mac, column))
            cell->setText(cellText);
        break;
    case TvtDateTimeClient::WriteResult::Rejected:
        status->setText(tr("Failed"));
        qDebug().noquote() << failureLine << info.ip << LogExcerpt::of(result.replyText, { account().password });
        break;
    }
    ++tvtDoneCount;
    finishedApply();
}

void TimeSetting::applyTvtTimeZone(const camInfo &info, QStandardItem *status)
{
    // Takes the code by list position, because the data stored with the entry is the RN code.
    const QString code = TimeZoneTables::tvtCodeOfRow(ui->cbTimeZone->currentIndex());
    writeTvt(info, status, TvtDateTime::zoneBody(code), ColZone, ui->cbTimeZone->currentText(),
             "Failed to change Timezone.");
}

void TimeSetting::applyTvtTimeFormat(const camInfo &info, QStandardItem *status)
{
    // Only the choice between 12 and 24 hours goes to a TVT device; the date order chosen beside
    // it is not used here.
    const bool twelveHour = ui->rb12H->isChecked();
    writeTvt(info, status, TvtDateTime::formatBody(twelveHour), ColFormat,
             twelveHour ? QStringLiteral("12H") : QStringLiteral("24H"), "Failed to change time format.");
}

void TimeSetting::applyTvtDst(const camInfo &info, QStandardItem *status)
{
    const bool on = ui->rbDstOn->isChecked();
    writeTvt(info, status, TvtDateTime::dstBody(on), ColDst, on ? QStringLiteral("ON") : QStringLiteral("OFF"),
             "Failed to change DST.");
}

void TimeSetting::applyTvtDateTime(const camInfo &info, QStandardItem *status)
{
    const TvtDateTime::SyncType type = ui->rbSyncCom->isChecked() ? TvtDateTime::SyncType::Computer
        : ui->rbSyncNTP->isChecked()                              ? TvtDateTime::SyncType::Ntp
                                                                  : TvtDateTime::SyncType::Manual;
    const QString server = ui->cbNTP->currentText();
    // PC-clock and NTP mode both yield the clock field here, so an NTP write carries a time as
    // well as the server name.
    QDateTime time = chosenTime();
    // A device that applies daylight saving itself would add the hour the
    // PC clock already holds: it gets the standard time, unless it was read
    // with its daylight saving off.
    const QVariant deviceDst = status->data(RoleTvtDst);
    // The hour comes off when the chosen time falls in the PC's daylight period, unless the device
    // was read as off. A summer 15:00 is thus sent as 14:00 to a device read as on or not read
    // yet, and as 15:00 to one read as off.
    if (SystemClock::instance().isDaylightTime(time) && !(deviceDst.isValid() && deviceDst.toInt() == -1))
        time = time.addSecs(-3600);
    QString label;
    switch (type) {
    case TvtDateTime::SyncType::Computer:
        label = QStringLiteral("Sync with Local Computer");
        break;
    case TvtDateTime::SyncType::Ntp:
        label = QStringLiteral("NTP: ") + server;
        break;
    case TvtDateTime::SyncType::Manual:
        label = QStringLiteral("Manually");
        break;
    }
    // The cell text is made from the same adjusted time as the body, so the table shows what was
    // sent.
    writeTvt(info, status, TvtDateTime::dateTimeBody(type, server, time), ColDateTime,
             label + QLatin1Char('\n') + TvtDateTime::cellTime(time), "Failed to change sync time.");
}

// ---- TRUEN -------------------------------------------------------------------------

void TimeSetting::readTruenDateTime(const camInfo &info, int row, bool writeStatus)
{
    if (row < 0 || row >= tableModel->rowCount())
        return;
    QStandardItem *zone = tableModel->item(row, ColZone);
    QStandardItem *dst = tableModel->item(row, ColDst);
    QStandardItem *clock = tableModel->item(row, ColDateTime);
    QStandardItem *format = tableModel->item(row, ColFormat);
    // As with TVT, one read covers all four cells, and they stay empty if the device does not
    // answer.
    for (QStandardItem *cell : { zone, dst, clock, format })
        cell->setText(QString());

    const TruenDateTimeClient::ReadResult result = TruenDateTimeClient::read(info, account());
    if (result.answered) {
        const TruenDateTime::Reading &reading = result.reading;
        // An answer can come without a zone name; the zone cell then stays empty while the other
        // three are filled.
        if (reading.zoneName)
            zone->setText(*reading.zoneName);
        dst->setText(reading.dstText);
        format->setText(reading.formatText);
        clock->setText(reading.dateTimeText);
    }
    // False in the re-read after an apply, so neither a good nor a failed read replaces the
    // write's result in Status.
    if (writeStatus)
        tableModel->item(row, ColStatus)->setText(result.statusText);
}

// The common end of the TRUEN writes. Each path of the apply methods must come through here
// exactly once, since this is where the row is counted.
void TimeSetting::truenWritten(QStandardItem *status, const QString &result)
{
    status->setText(result);
    ++truenDoneCount;
    finishedApply();
}

void TimeSetting::applyTruenTimeZone(const camInfo &info, QStandardItem *status)
{
    // As for TVT, the value is found by list position and not by the RN code stored with the
    // entry.
    const int value = TimeZoneTables::truenValueOfRow(ui->cbTimeZone->currentIndex());
    truenWritten(status, TruenDateTimeClient::write(info, account(), TruenDateTime::zonePairs(value)));
}

void TimeSetting::applyTruenDateTime(const camInfo &info, QStandardItem *status)
{
    // NTP mode needs only the server name. The two clock modes first have to ask the device for
    // its time pattern, which clockPairs() takes to build the values.
    if (ui->rbSyncNTP->isChecked()) {
        truenWritten(status,
                     TruenDateTimeClient::write(info, account(), TruenDateTime::ntpPairs(ui->cbNTP->currentText())));
        return;
    }
    const QString pattern = TruenDateTimeClient::readTimePattern(info, account());
    // The pattern and a failure text come back in the same string. A text containing "Failed"
    // becomes the row's status, and nothing is written to the device.
    if (pattern.contains(QLatin1String("Failed"))) {
        truenWritten(status, pattern);
        return;
    }
    const SystemClock &clock = SystemClock::instance();
    const TruenParamList pairs = TruenDateTime::clockPairs(clock.isDaylightTime(clock.now()), chosenTime(), pattern);
    truenWritten(status, TruenDateTimeClient::write(info, account(), pairs));
}

void TimeSetting::applyTruenDst(const camInfo &info, QStandardItem *status)
{
    truenWritten(status,
                 TruenDateTimeClient::write(info, account(), TruenDateTime::dstPairs(ui->rbDstOn->isChecked())));
}

void TimeSetting::applyTruenTimeFormat(const camInfo &info, QStandardItem *status)
{
    // Only the date order is sent; the 12-hour choice has no part in the write.
    QString result =
        TruenDateTimeClient::write(info, account(), TruenDateTime::formatPairs(ui->rbDateMM->isChecked()));
    // The note is added to a plain success only, so a failure text reaches Status unchanged. A
    // user who chose 12 hours learns this way that just the date order was set.
    if (result == QLatin1String("Success") && ui->rb12H->isChecked())
        result += QStringLiteral(" (Not Supported 12H)");
    truenWritten(status, result);
}
