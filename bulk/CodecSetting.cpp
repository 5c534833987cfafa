/*
 * Reads the codecs of both streams of RN and TVT devices and sets one stream's codec on all rows.
 * A run begins with startRun(), which locks the controls, and then queues paced steps. An RN step
 * sends a request whose answer arrives later by signal, while a TVT step finishes its device
 * before it returns. An apply counts its finished rows and, once all are in, queues a re-read
 * within the same run. endRunIfDone() is called wherever work may have ended and unlocks the
 * controls when isBusy() finds nothing open.
 */
#include "bulk/CodecSetting.h"

#include "base/DeviceFamily.h"
#include "base/LogExcerpt.h"
#include "base/ProcessState.h"
#include "bulk/BulkDeviceRows.h"
#include "bulk/PacedSteps.h"
#include "bulk/TvtCodecClient.h"
#include "devicelist/DeviceTableRoles.h"
#include "net/DeviceNetworkManager.h"
#include "net/BoundedReply.h"
#include "platform/vendor/TvtSdkLibrary.h"
#include "protocol/TvtCodec.h"
#include "protocol/TvtDeviceName.h"

#include "ui_CodecSetting.h"

#include <QDebug>
#include <QHeaderView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardItemModel>

namespace {

// The order is shared with addCameraRow(), which appends the stream and status cells after the
// leading ones, and with the header labels; a change here must be made in both.
enum Column { ColName, ColMac, ColIp, ColFirst, ColSecond, ColStatus, ColumnCount };

// Also a marker: rnViewAnswered() compares a cell with this exact text, trailing spaces included,
// to see whether its read is still open.
const QString Loading = QStringLiteral("Loading...   ");
// What a stream cell says once its read has ended without an answer.
const QString Unknown = QStringLiteral("Unknown");

// On the Status cell: the codec text that the row's camera took in the
// current run's apply (absent otherwise); a camera restarting its encoder
// leaves the re-read that follows unanswered.
constexpr int RoleAppliedCodec = Qt::UserRole + 40;

bool admitted(const camInfo &info)
{
    return DeviceFamily::admits(info, DeviceFamily::Capability::Codec);
}

} // namespace

CodecSetting::CodecSetting(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::CodecSetting)
{
    ui->setupUi(this);
    setWindowTitle(tr("Bulk Codec Assignment"));

    tableModel = new QStandardItemModel(this);
    ui->uTableView->setModel(tableModel);
    ui->uTableView->setSelectionMode(QAbstractItemView::NoSelection);
    ui->uTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalHeaderLabel();

    // An empty user name here also means that updateTable() starts no first read by itself.
    ui->leUsername->setText(commonUsername);
    ui->lePassword->setText(commonPassword);

    networkManager = new DeviceNetworkManager(this);
    rnClient = new RnCodecClient(networkManager, this);
    connect(rnClient, &RnCodecClient::viewAnswered, this, &CodecSetting::rnViewAnswered);
    connect(rnClient, &RnCodecClient::applyAnswered, this, &CodecSetting::rnApplyAnswered);
    connect(ui->pbRefresh, &QPushButton::clicked, this, &CodecSetting::clickedRefresh);
    connect(ui->pbApply, &QPushButton::clicked, this, &CodecSetting::clickedApply);

    steps = new PacedSteps(this);
    // After the answer's own handling: the last answer or the last pause
    // ends the run.
    connect(steps, &PacedSteps::idle, this, &CodecSetting::endRunIfDone);
    // Qt calls the slots of a signal in the order they were connected, so the handlers connected
    // further up have written their cells and counted their row before this check runs.
    connect(rnClient, &RnCodecClient::viewAnswered, this, &CodecSetting::endRunIfDone);
    connect(rnClient, &RnCodecClient::applyAnswered, this, &CodecSetting::endRunIfDone);

    // Paired with the cleanup() in the destructor, once per dialog.
    TvtSdkLibrary::shared().init();
}

CodecSetting::~CodecSetting()
{
    TvtSdkLibrary::shared().cleanup();
    // Answers still on their way belong to a dialog that is gone: nothing
    // may reach its cells. The pending replies go with the manager.
    steps->clear();
    // rnClient and networkManager are children and outlive this body until the QObject base is
    // destroyed, while ui is deleted just below. An answer signalled in between would run a
    // handler on a dialog half torn down.
    disconnect(rnClient, nullptr, this, nullptr);
    networkManager->disconnect();
    delete ui;
}

void CodecSetting::setReplyTimeoutMs(int ms)
{
    rnClient->setTimeoutMs(ms);
}

bool CodecSetting::isBusy() const
{
    // Each term covers a stretch the others miss: a first read that is scheduled but has queued
    // nothing, an apply whose rows are not all counted, steps still queued or pausing, and RN
    // requests sent but unanswered.
    return firstReadPending || applying || steps->isBusy() || rnClient->pending() > 0;
}

// ---- table ---------------------------------------------------------------------

void CodecSetting::setHorizontalHeaderLabel()
{
    tableModel->setHorizontalHeaderLabels({ tr("Name"), tr("MAC Address"), tr("IP Address"), tr("1st Stream"),
                                            tr("2nd Stream"), tr("Status") });
    ui->uTableView->horizontalHeader()->setStretchLastSection(true);
}

void CodecSetting::addCameraRow(const camInfo &info)
{
    QList<QStandardItem *> row = BulkDeviceRows::leadingCells(info);
    // The tab stands until a read fills the cell. If an apply comes first, it is the text that
    // applyTvt() hands to TvtCodec::nameForCellText().
    auto *first = new QStandardItem(QStringLiteral("\t"));
    first->setData(info.ip, RoleIp);
    auto *second = new QStandardItem(QStringLiteral("\t"));
    second->setData(info.ip, RoleIp);
    row << first << second << BulkDeviceRows::statusCell(info);
    tableModel->appendRow(row);
}

bool CodecSetting::updateTable(QHash<QString, camInfo> *table, QStringList macs)
{
    // Only the pointer is kept. Steps look records up through it later, so the table must outlive
    // the dialog's use of it.
    deviceTable = table;
    // clear() drops the header labels along with the rows, which is why they are set again below.
    tableModel->clear();
    for (const camInfo &info : BulkDeviceRows::admittedDevices(deviceTable, macs, admitted))
        addCameraRow(info);
    // Every admitted row is an RN or TVT device, so every row is walked.
    BulkDeviceRows::fitRows(ui->uTableView, tableModel->rowCount(), 30);
    setHorizontalHeaderLabel();
    // The first read runs once the dialog's modal loop has started.
    if (tableModel->rowCount() > 0 && !ui->leUsername->text().isEmpty()) {
        // Keeps isBusy() true while nothing is queued yet, so that no other run can start before
        // the timer fires.
        firstReadPending = true;
        startRun();
        QTimer::singleShot(0, this, [this] {
            // Closed before the read began: it does not begin.
            if (!firstReadPending)
                return;
            firstReadPending = false;
            getCodecStatus();
            // Needed when the walk queued nothing, for example because the records have left the
            // device table: no idle signal or answer would then come to unlock the controls.
            endRunIfDone();
        });
    }
    // True for an empty table as well, so the dialog still opens without rows.
    return true;
}

QList<QStandardItem *> CodecSetting::statusCells() const
{
    // The pointers hold only until the model is cleared. Queued steps therefore carry a MAC or a
    // record and look the cells up again when they run.
    QList<QStandardItem *> cells;
    for (int row = 0; row < tableModel->rowCount(); ++row)
        cells << tableModel->item(row, ColStatus);
    return cells;
}

QStandardItem *CodecSetting::statusOfMac(const QString &mac) const
{
    // Null when no row has this MAC, which the answer handlers and the queued steps test before
    // they touch the cell.
    const int row = BulkDeviceRows::rowOfMac(tableModel, ColStatus, mac);
    return row < 0 ? nullptr : tableModel->item(row, ColStatus);
}

CodecSetting::RowCells CodecSetting::rowOfMac(const QString &mac) const
{
    RowCells cells;
    const int row = BulkDeviceRows::rowOfMac(tableModel, ColStatus, mac);
    if (row >= 0) {
        cells.name = tableModel->item(row, ColName);
        cells.first = tableModel->item(row, ColFirst);
        cells.second = tableModel->item(row, ColSecond);
    }
    return cells;
}

camInfo CodecSetting::deviceOf(const QStandardItem *status) const
{
    return BulkDeviceRows::deviceOf(deviceTable, status);
}

AppSettings::Account CodecSetting::account() const
{
    // Read from the fields at each call: RN requests use the copy given to rnClient at the start
    // of a walk, TVT steps ask again for each device.
    return { ui->leUsername->text(), ui->lePassword->text() };
}

void CodecSetting::setControlsEnabled(bool enabled)
{
    ui->grCameraAccount->setEnabled(enabled);
    ui->grCodec->setEnabled(enabled);
    ui->pbRefresh->setEnabled(enabled);
}

void CodecSetting::startRun()
{
    // Set before the run's first request goes out. done() raises the number once more, which is
    // how answers to a closed run are told apart.
    rnClient->setRun(++runNumber);
    // Otherwise a later refresh that gets no answer would show the codec of an earlier apply as if
    // it were current. The re-read after an apply does not pass through here, so the value is
    // still there for it.
    for (QStandardItem *status : statusCells())
        status->setData(QVariant(), RoleAppliedCodec);
    setControlsEnabled(false);
}

void CodecSetting::endRunIfDone()
{
    // Harmless to call at any time and more than once: it only ever unlocks, and only when nothing
    // is open.
    if (!isBusy())
        setControlsEnabled(true);
}

void CodecSetting::done(int result)
{
    // Both flags fall before the requests are aborted. The scheduled first read then returns
    // without starting, and finishedApply() can no longer queue a re-read for a dialog that is
    // closing.
    firstReadPending = false;
    applying = false;
    steps->clear();
    // The aborted requests belong to a run that has ended here: their
    // answers are dropped unheard.
    rnClient->setRun(++runNumber);
    // Must follow the new run number, since an aborted reply can finish during this very call and
    // would otherwise be heard as a real answer.
    BoundedReply::abortAll(networkManager);
    setControlsEnabled(true);
    QDialog::done(result);
}

// ---- buttons -------------------------------------------------------------------

bool CodecSetting::hasAccount()
{
    return BulkDeviceRows::checkCameraAccount(ui->leUsername);
}

void CodecSetting::clickedRefresh()
{
    // One run at a time, whatever pressed the button.
    if (isBusy())
        return;
    // The controls are locked before the account is checked. If the check fails, nothing has been
    // queued and endRunIfDone() below releases them at once.
    startRun();
    // 2 asks for both streams, and true wipes the status texts of the previous run.
    if (hasAccount())
        getCodecStatus(2, true);
    endRunIfDone();
}

void CodecSetting::clickedApply()
{
    if (isBusy())
        return;
    startRun();
    if (!hasAccount()) {
        endRunIfDone();
        return;
    }
    rnDoneCount = 0;
    tvtDoneCount = 0;
    // No endRunIfDone() follows: applying stays set until the last row is counted, and
    // refreshAfterApply() makes the check itself.
    applyCodec();
}

// ---- walks ---------------------------------------------------------------------

void CodecSetting::getCodecStatus(int profileNo, bool isClear)
{
    rnClient->setAccount(account());
    for (QStandardItem *status : statusCells()) {
        const QString mac = status->data(RoleMac).toString();
        // The re-read after an apply passes false, so that "Success" or "Failed" stays visible
        // beside the refreshed codecs.
        if (isClear)
            status->setText(QString());
        const camInfo info = deviceOf(status);
        const DeviceFamily::Family family = DeviceFamily::of(info);
        if (DeviceFamily::isRn(family)) {
            // One step per wanted profile: with profileNo 1 only profile 1 is queued, with 2 both
            // are. A TVT row ignores profileNo, since a single read brings both of its streams.
            for (int profile = 0; profile < 2; ++profile) {
                if (profileNo != profile && profileNo != 2)
                    continue;
                // The record is copied into the step, so a later change in the device table does
                // not alter this request. Each read step is followed by twice the pause of an
                // apply step; a full refresh of one RN row thus takes 4 * pacingMs.
                steps->queue(
                    [this, info, profile] {
                        // False means that no request went out. The cell then keeps its text, as
                        // no answer would come to replace "Loading...".
                        if (!rnClient->requestView(info.ip, info.webPort, profile, info.mac))
                            return;
                        const RowCells cells = rowOfMac(info.mac);
                        if (QStandardItem *cell = profile == 0 ? cells.first : cells.second)
                            cell->setText(Loading);
                    },
                    2 * pacingMs);
            }
        } else if (family == DeviceFamily::Family::Tvt) {
            // Only the MAC is carried; readTvt() fetches the record when the step runs.
            steps->queue([this, mac] { readTvt(mac); }, 2 * pacingMs);
        }
    }
}

void CodecSetting::applyCodec()
{
    // Set before any step runs, because finishedApply() ignores calls while it is false.
    applying = true;
    // Stream and codec index are kept as members for the RN answers, which arrive after this
    // method has returned.
    applyProfile = ui->rb1st->isChecked() ? 0 : 1;
    const int codecIndex = ui->cbCodec->currentIndex();
    applyCodecIndex = codecIndex;
    rnClient->setAccount(account());
    const QList<QStandardItem *> rows = statusCells();
    // Without rows no step would ever report a finished device, and applying would stay set with
    // the controls locked.
    if (rows.isEmpty()) {
        refreshAfterApply(applyProfile);
        return;
    }
    for (QStandardItem *row : rows) {
        const QString mac = row->data(RoleMac).toString();
        steps->queue(
            [this, mac, codecIndex] {
                QStandardItem *status = statusOfMac(mac);
                if (!status)
                    return;
                const camInfo info = deviceOf(status);
                status->setText(tr("Processing..."));
                const DeviceFamily::Family family = DeviceFamily::of(info);
                if (DeviceFamily::isRn(family)) {
                    // When the request is accepted the row is not counted here but in
                    // rnApplyAnswered(), whatever the answer is.
                    if (!rnClient->requestApply(info.ip, info.webPort, applyProfile, codecIndex, mac)) {
                        // An address or port that cannot go into a URL: nothing is
                        // sent and nothing will answer.
                        status->setText(tr("Failed"));
                        ++rnDoneCount;
                        finishedApply(applyProfile);
                    }
                } else if (family == DeviceFamily::Family::Tvt) {
                    // Counts its own row before it returns.
                    applyTvt(mac, codecIndex);
                } else {
                    // Gone from the device table: nothing is sent, and the
                    // apply does not wait for it.
                    ++rnDoneCount;
                    finishedApply(applyProfile);
                }
            },
            pacingMs);
    }
}

void CodecSetting::finishedApply(int profileNo)
{
    // A report that comes after the apply has ended, or after done(), must not start another
    // re-read.
    if (!applying)
        return;
    // RN and TVT rows are counted apart but compared as a sum: with 3 RN and 2 TVT rows the
    // re-read starts at the fifth report, in whatever order they come.
    if (rnDoneCount + tvtDoneCount >= tableModel->rowCount())
        refreshAfterApply(profileNo);
}

void CodecSetting::refreshAfterApply(int profileNo)
{
    // Cleared first, so that from here on only the re-read's steps and requests keep the dialog
    // busy.
    applying = false;
    rnDoneCount = 0;
    tvtDoneCount = 0;
    // For RN rows only the stream that was changed is read again.
    getCodecStatus(profileNo, false);
    endRunIfDone();
}

// ---- RN answers ----------------------------------------------------------------

void CodecSetting::rnViewAnswered(const QString &mac, RnCodecClient::ViewOutcome outcome, int profile,
                                  const QString &codecText, int askedProfile)
{
    QStandardItem *status = statusOfMac(mac);
    if (!status) {
        qDebug() << "**Error: Not found camera item.";
        return;
    }
    const RowCells cells = rowOfMac(mac);
    // Two profiles are in play: askedProfile is the one requested, profile the one the answer
    // names. They can differ, and then different cells are concerned.
    QStandardItem *asked = askedProfile == 0 ? cells.first : cells.second;
    auto setBoth = [&cells](const QString &text) {
        if (cells.first)
            cells.first->setText(text);
        if (cells.second)
            cells.second->setText(text);
    };
    switch (outcome) {
    case RnCodecClient::ViewOutcome::Loaded:
        // The codec goes to the stream the answer names. If profile 1 was asked for and the answer
        // names 0, the first cell takes the codec and the second turns from "Loading..." to
        // "Unknown".
        if (QStandardItem *cell = profile == 0 ? cells.first : cells.second)
            cell->setText(codecText);
        // An answer that names the other profile leaves the one asked for
        // unread.
        if (asked && asked->text() == Loading)
            asked->setText(Unknown);
        break;
    case RnCodecClient::ViewOutcome::NoCodec:
        // Both cells are emptied although one profile was asked for; a read of the other profile
        // that is still to come fills its own cell later.
        setBoth(QString());
        break;
    case RnCodecClient::ViewOutcome::LoginFailed:
        status->setText(tr("Failed Login"));
        setBoth(QString());
        break;
    case RnCodecClient::ViewOutcome::NoAnswer:
        // Nothing was read: what the camera took in this run's apply, if it
        // took it, else nothing known.
        if (asked) {
            const QVariant applied = status->data(RoleAppliedCodec);
            // Example: H.265 was taken for profile 1 and the re-read of profile 1 stays silent, so
            // the cell shows "H.265". The profile test keeps that text out of the stream the apply
            // did not touch.
            asked->setText(applied.isValid() && askedProfile == applyProfile ? applied.toString() : Unknown);
        }
        break;
    }
}

// Writes an RN camera's answer into its row and, while an apply is running, counts the row.
// Refusals, failed logins and silence count like a success, because one uncounted row would hold
// back the re-read and keep the controls locked.
void CodecSetting::rnApplyAnswered(const QString &mac, RnCodecClient::ApplyOutcome outcome, const QString &answerText)
{
    QStandardItem *status = statusOfMac(mac);
    if (!status) {
        qDebug() << "**Error: Not found camera item.";
        return;
    }
    switch (outcome) {
    case RnCodecClient::ApplyOutcome::Success:
        status->setText(tr("Success"));
        // Only remembered, not shown: the stream cell waits for the re-read and falls back on this
        // text if the camera does not answer it.
        status->setData(applyCodecIndex == 0 ? QStringLiteral("H.264") : QStringLiteral("H.265"), RoleAppliedCodec);
        break;
    case RnCodecClient::ApplyOutcome::Refused:
        status->setText(answerText);
        break;
    case RnCodecClient::ApplyOutcome::LoginFailed: {
        status->setText(tr("Failed Login"));
        const RowCells cells = rowOfMac(mac);
        if (cells.first)
            cells.first->setText(QString());
        if (cells.second)
            cells.second->setText(QString());
        break;
    }
    case RnCodecClient::ApplyOutcome::NoAnswer:
        // Silence or a broken connection: the device is finished for the
        // apply, as a failure, so that the apply can end.
        status->setText(tr("Failed"));
        break;
    }
    // The counter itself is guarded too, so an answer outside an apply leaves it alone.
    if (applying) {
        ++rnDoneCount;
        finishedApply(applyProfile);
    }
}

// ---- TVT -----------------------------------------------------------------------

void CodecSetting::readTvt(const QString &mac)
{
    QStandardItem *status = statusOfMac(mac);
    if (!status)
        return;
    const camInfo info = deviceOf(status);
    const RowCells cells = rowOfMac(mac);
    // Each case below replaces this text, the missing SDK included, so a finished TVT read does
    // not leave "Loading..." behind.
    if (cells.first)
        cells.first->setText(Loading);
    if (cells.second)
        cells.second->setText(Loading);

    TvtSdkLibrary &sdk = TvtSdkLibrary::shared();
    if (!sdk.isAvailable()) {
        if (cells.first)
            cells.first->setText(QString());
        if (cells.second)
            cells.second->setText(QString());
        BulkDeviceRows::showTvtSdkUnavailable(status, sdk);
        return;
    }
    TvtCodecClient client(sdk);
    const TvtCodecClient::ReadResult result = client.read(info.ip, info.dataPort, account());
    // The result is complete when this returns, so a TVT read adds nothing to the pending requests
    // that isBusy() looks at.
    switch (result.outcome) {
    case TvtCodecClient::ReadResult::LoginRefused:
        if (cells.first)
            cells.first->setText(QString());
        if (cells.second)
            cells.second->setText(QString());
        status->setText(tr("Failed Login"));
        // Returns before the name is touched; the other two outcomes go on to the name check at
        // the end.
        return;
    case TvtCodecClient::ReadResult::NotDelivered:
        if (cells.first)
            cells.first->setText(QStringLiteral("Unknown"));
        if (cells.second)
            cells.second->setText(QStringLiteral("Unknown"));
        break;
    case TvtCodecClient::ReadResult::Read:
        // Too little in the reply to name a codec gives "N/A" in both cells, unlike "Unknown",
        // which stands for a read that was not delivered.
        if (!result.codecs.enough) {
            if (cells.first)
                cells.first->setText(QStringLiteral("N/A"));
            if (cells.second)
                cells.second->setText(QStringLiteral("N/A"));
        } else {
            if (cells.first)
                cells.first->setText(result.codecs.first);
            // A device with one stream has no second codec to show.
            if (cells.second)
                cells.second->setText(result.codecs.hasSecond ? result.codecs.second : QStringLiteral("N/A"));
        }
        break;
    }
    // Only a placeholder is replaced, so a name the table already shows is not overwritten by the
    // one read here.
    if (cells.name && TvtDeviceName::isPlaceholder(cells.name->text())) {
        cells.name->setText(result.deviceName);
        setHorizontalHeaderLabel();
    }
}

// The device is given the codecs of both streams in one call, so the stream that is not being
// changed must be sent again with its present codec, taken from its cell. Whatever the result, the
// row is counted before the method returns, provided it is still in the table.
void CodecSetting::applyTvt(const QString &mac, int codecIndex)
{
    QStandardItem *status = statusOfMac(mac);
    if (!status)
        return;
    const camInfo info = deviceOf(status);
    const RowCells cells = rowOfMac(mac);
    const int profileNo = applyProfile;
    // These values stand only where a stream's cell is missing; otherwise both are replaced below.
    QString primary = QStringLiteral("h264");
    QString secondary = QStringLiteral("h264");
    // Example: changing the first stream while the second cell reads "H.264" sends the chosen
    // codec as primary and the name for "H.264" as secondary. For the second stream the roles are
    // swapped.
    if (profileNo == 0) {
        primary = TvtCodec::nameForChoice(codecIndex);
        if (cells.second)
            secondary = TvtCodec::nameForCellText(cells.second->text());
    } else {
        if (cells.first)
            primary = TvtCodec::nameForCellText(cells.first->text());
        secondary = TvtCodec::nameForChoice(codecIndex);
    }

    TvtSdkLibrary &sdk = TvtSdkLibrary::shared();
    // The row still has to be counted here, or the apply would wait for it without end.
    if (!sdk.isAvailable()) {
        BulkDeviceRows::showTvtSdkUnavailable(status, sdk);
        ++tvtDoneCount;
        finishedApply(profileNo);
        return;
    }
    TvtCodecClient client(sdk);
    const TvtCodecClient::ApplyResult result =
        client.apply(info.ip, info.dataPort, account(), primary, secondary);
    switch (result.outcome) {
    case TvtCodecClient::ApplyResult::LoginRefused:
        status->setText(tr("Failed Login"));
        break;
    case TvtCodecClient::ApplyResult::NotDelivered:
        status->setText(tr("Failed to deliver"));
        break;
    case TvtCodecClient::ApplyResult::Accepted:
        status->setText(tr("Success"));
        // The cell shows the new codec at once; the re-read that ends the apply then replaces it
        // with what the device reports.
        if (QStandardItem *changed = profileNo == 0 ? cells.first : cells.second)
            changed->setText(codecIndex == 0 ? QStringLiteral("H.264") : QStringLiteral("H.265"));
        break;
    case TvtCodecClient::ApplyResult::Rejected:
        status->setText(tr("Failed"));
        qDebug().noquote() << "Failed to change codec." << info.ip
                           << LogExcerpt::of(result.replyText, { account().password });
        break;
    }
    // All four outcomes arrive here. If this was the last open row, finishedApply() queues the
    // re-read from inside the running step.
    ++tvtDoneCount;
    finishedApply(profileNo);
}
