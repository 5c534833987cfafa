/*
 * Takes a click on "Change" through timers and slots instead of one blocking loop. The checks copy
 * the dialog's edits into the run fields, and the walk then hands one device per step to its
 * family's sender. A web sender returns at once and its reply comes in later by itself, carrying
 * the MAC and run number that lead it back to its Note cell; a TVT change is begun and finished
 * within the walk. The end of the walk and the end of a reply both ask whether the run is over,
 * and the last of them gives the button back.
 */
#include "bulk/MultiPasswordSetting.h"

#include "base/AccountCheck.h"
#include "base/DeviceFamily.h"
#include "base/LogExcerpt.h"
#include "base/ProcessState.h"
#include "base/TvtFirmwareMinimum.h"
#include "bulk/BulkDeviceRows.h"
#include "bulk/TvtPasswordChange.h"
#include "devicelist/DialogConventions.h"
#include "net/HttpExchange.h"
#include "net/ReplyTag.h"
#include "net/OneRunManager.h"
#include "net/RequestKind.h"
#include "platform/vendor/TvtSdkLibrary.h"
#include "protocol/PasswordChange.h"
#include "protocol/RnSetupPage.h"

#include "ui_MultiPasswordSetting.h"

#include <QAuthenticator>
#include <QDebug>
#include <QHeaderView>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardItemModel>

namespace {

// addCameraRow appends the note behind the leading cells, so these must be exactly three for
// ColNote to be 3. The header labels follow the same order.
enum Column { ColName, ColMac, ColIp, ColNote, ColumnCount };

// On the Note cell: how often the dialog has supplied credentials for the
// device in the current run. A role of its own, so that the cell's family
// key stays what every device table's cells say it is.
constexpr int RoleAuthAttempts = Qt::UserRole + 8;

// Credentials requested more often than this in one run are refused.
constexpr int kMaxAuthAnswers = 3;

// The wait returns to the event loop, so the disabled button and the progress bar can be painted
// before the checks run.
constexpr int kCheckDelayMs = 300;
constexpr int kDevicePauseMs = 150;
// Keeps the progress bar up for a while after the last device even when the answers are already
// in; the button does not wait for it.
constexpr int kBusyAfterWalkMs = 4000;

// The answers are a line or two; anything longer is not one of them.
constexpr qint64 kMaxBodyBytes = 64 * 1024;

const QString NotSupported = QStringLiteral("Not supported");
} // namespace

MultiPasswordSetting::MultiPasswordSetting(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::MultiPasswordSetting)
    , replyTimeoutMs(answerBoundMs(RequestKind::Change))
{
    ui->setupUi(this);
    setWindowTitle(tr("Bulk Password Assignment"));

    model = new QStandardItemModel(this);
    ui->uTableView->setModel(model);
    ui->uTableView->setSelectionMode(QAbstractItemView::NoSelection);
    ui->uTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->uTableView->horizontalHeader()->setVisible(true);
    ui->uTableView->verticalHeader()->setVisible(false);
    setHorizontalHeaderLabel();

    // The account edits start from the common account; the new password, its confirmation and the
    // hint are left as the form has them.
    ui->uLogin->setText(commonUsername);
    ui->uPassword->setText(commonPassword);
    ui->uLabelDescription->setText(AccountCheck::passwordRuleText());
    ui->uProgressBar->hide();

    // Each start must give one step. A repeating stepTimer would call nextDevice again while a TVT
    // device is still in its pause, and the walk would overtake the change.
    checkTimer.setSingleShot(true);
    stepTimer.setSingleShot(true);
    tvtPauseTimer.setSingleShot(true);
    busyTimer.setSingleShot(true);
    connect(&checkTimer, &QTimer::timeout, this, &MultiPasswordSetting::checkPasswordSet);
    connect(&stepTimer, &QTimer::timeout, this, &MultiPasswordSetting::nextDevice);
    connect(&tvtPauseTimer, &QTimer::timeout, this, &MultiPasswordSetting::finishPasswordTvt);
    connect(&busyTimer, &QTimer::timeout, this, &MultiPasswordSetting::stopBusyIndicator);
    connect(ui->uBtnChange, &QPushButton::clicked, this, &MultiPasswordSetting::clickedPasswordSet);
}

MultiPasswordSetting::~MultiPasswordSetting()
{
    checkTimer.stop();
    stepTimer.stop();
    tvtPauseTimer.stop();
    // A TVT change cut short still logs out, and the SDK run still ends.
    tvtChange.reset();
    sdkRun.reset();
    // Closing the dialog (done) has aborted its requests and dropped their
    // managers already. A dialog destroyed without being closed lets them
    // run to their end; the managers go after the last answer, which no
    // row shows any more.
    for (OneRunManager *manager : { rnManager.data(), hitronManager.data() }) {
        if (manager) {
            // Cut off first, because the manager may live on past this object, while the slots of
            // a late answer write to ui and the table.
            manager->disconnect(this);
            manager->close();
        }
    }
    delete ui;
}

// accept(), reject() and the window's close button all end here, so this is where a run under way
// is stopped.
void MultiPasswordSetting::done(int result)
{
    for (OneRunManager *manager : { rnManager.data(), hitronManager.data() }) {
        if (manager) {
            // Before drop, as an aborted request still reports its end: the slots would write its
            // failure into a Note and check for the end of the run.
            manager->disconnect(this);
            manager->drop();
        }
    }
    checkTimer.stop();
    stepTimer.stop();
    tvtPauseTimer.stop();
    busyTimer.stop();
    tvtChange.reset();
    sdkRun.reset();
    walking = false;
    ui->uProgressBar->hide();
    ui->uBtnChange->setEnabled(true);
    // Last, since it hides the dialog and lets exec() return to a caller that may destroy it.
    QDialog::done(result);
}

bool MultiPasswordSetting::isBusy() const
{
    // checkTimer covers the time from the click to the checks, walking the time from there to the
    // last device, and the two counts the answers after that. A manager that has gone reads as
    // null and counts as nothing outstanding. busyTimer is left out, so a new run can start while
    // the bar of the last one still shows.
    return checkTimer.isActive() || walking || (rnManager && rnManager->outstanding() > 0)
        || (hitronManager && hitronManager->outstanding() > 0);
}

// ---- table ---------------------------------------------------------------------

void MultiPasswordSetting::setHorizontalHeaderLabel()
{
    model->setHorizontalHeaderLabels({ tr("Name"), tr("MAC Address"), tr("IP Address"), tr("Note") });
}

void MultiPasswordSetting::addCameraRow(const camInfo &info, bool admitted)
{
    QStandardItem *note = BulkDeviceRows::statusCell(info);
    if (!admitted)
        note->setText(tr("Not supported"));
    // The count must exist from the start, as provideAuthentication reads it back from this cell.
    note->setData(0, RoleAuthAttempts);
    const QList<QStandardItem *> row = BulkDeviceRows::leadingCells(info) << note;
    for (QStandardItem *cell : row) {
        cell->setEnabled(admitted);
        cell->setBackground(admitted ? QBrush(Qt::white) : QBrush(Qt::lightGray));
    }
    model->appendRow(row);
}

bool MultiPasswordSetting::meetsMinimumFirmware(const QString &modelText, const QString &version) const
{
    return TvtFirmwareMinimum::meetsMinimumFirmware(modelText, version, AppSettings::tvtMinimumFirmware());
}

bool MultiPasswordSetting::updateTable(QHash<QString, camInfo> *devices, QStringList macs)
{
    foundDevices = devices;
    // clear() takes the header labels away with the rows, which is why they are set again after
    // the rows are in.
    model->clear();
    admittedMacs.clear();
    for (const QString &mac : macs) {
        if (!foundDevices || !foundDevices->contains(mac)) {
            qDebug().noquote() << "Not fonund camInfo from mac:" << mac;
            continue;
        }
        const camInfo info = foundDevices->value(mac);
        // TVT devices take the change from a firmware version on.
        const bool admitted = DeviceFamily::admits(info, DeviceFamily::Capability::PasswordChange)
                              && (DeviceFamily::of(info) != DeviceFamily::Family::Tvt
                                  || meetsMinimumFirmware(info.model, info.version));
        addCameraRow(info, admitted);
        // The walk looks this text up in foundDevices again, so a device's own mac must equal the
        // key it is stored under; otherwise the walk would skip it as gone.
        if (admitted)
            admittedMacs.append(info.mac);
    }
    ui->uTableView->resizeColumnsToContents();
    for (int row = 0; row < model->rowCount(); ++row)
        ui->uTableView->setRowHeight(row, 50);
    setHorizontalHeaderLabel();
    ui->uTableView->horizontalHeader()->setStretchLastSection(true);
    return true;
}

QStandardItem *MultiPasswordSetting::noteOfMac(const QString &mac) const
{
    // Compares the text exactly, including case, and the first match wins. If a MAC were listed
    // twice, both walk steps would write to the first row and the second row's Note would stay
    // empty.
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->item(row, ColMac)->text() == mac)
            return model->item(row, ColNote);
    }
    return nullptr;
}

// ---- the Change button ---------------------------------------------------------

void MultiPasswordSetting::clickedPasswordSet()
{
    // One run at a time, whatever pressed the button.
    if (isBusy())
        return;
    // From here on, each way out has to enable the button again: refuseInput when a check fails,
    // endRunIfDone after a run, done when the dialog closes.
    ui->uBtnChange->setEnabled(false);
    ui->uProgressBar->show();
    checkTimer.start(kCheckDelayMs);
}

bool MultiPasswordSetting::checkPasswordRules() const
{
    return AccountCheck::meetsPasswordRules(ui->uNewPassword->text());
}

void MultiPasswordSetting::refuseInput(const QString &message, QWidget *focus)
{
    DialogConventions::showModal(nullptr, { QMessageBox::Information, tr("Information"), message, false,
                                            QStringLiteral(":img/qz-window-logo.png") });
    focus->setFocus();
    // No run has started yet, so endRunIfDone will not come to give the button and the bar back.
    ui->uBtnChange->setEnabled(true);
    ui->uProgressBar->hide();
}

void MultiPasswordSetting::checkPasswordSet()
{
    // The checks stop at the first failure, so one message shows at a time. An empty current
    // password is let through; the devices decide on it.
    if (ui->uLogin->text().isEmpty()) {
        refuseInput(tr("Enter the username."), ui->uLogin);
        return;
    }
    if (ui->uNewPassword->text() != ui->uConfirmPassword->text()) {
        refuseInput(tr("New password and confirm password does not match."), ui->uNewPassword);
        return;
    }
    if (!checkPasswordRules()) {
        refuseInput(tr("Please note that the password must respect the rules."), ui->uNewPassword);
        return;
    }
    // An empty hint passes, as long as the new password is not empty too.
    if (ui->uHintEdit->toPlainText() == ui->uNewPassword->text()) {
        refuseInput(tr("Password hint cannot be same as password."), ui->uHintEdit);
        return;
    }
    for (int row = 0; row < model->rowCount(); ++row) {
        QStandardItem *note = model->item(row, ColNote);
        // Without this reset, a device that used up its three answers in one run would get no
        // credentials in the next.
        note->setData(0, RoleAuthAttempts);
        if (note->text() != NotSupported)
            note->setText(QString());
    }
    // The edits stay open during the walk. Without these copies, typing in them would give later
    // devices another password than the first ones got.
    runAccount = { ui->uLogin->text(), ui->uPassword->text() };
    runNewPassword = ui->uNewPassword->text();
    runHint = ui->uHintEdit->toPlainText();
    // Replies tagged with an older number no longer find a device in deviceOfReply.
    ++runNumber;
    // Set before the queued call, not in it: checkTimer has run out by now, and isBusy would
    // otherwise be false until the call arrives.
    walking = true;
    QMetaObject::invokeMethod(this, &MultiPasswordSetting::requestUserManagement, Qt::QueuedConnection);
}

// ---- the walk ------------------------------------------------------------------

void MultiPasswordSetting::replaceManagers()
{
    // The previous run's outstanding answers are dropped: its Notes have
    // just been cleared, and they must not fill them again.
    for (OneRunManager *manager : { rnManager.data(), hitronManager.data() }) {
        if (manager) {
            manager->disconnect(this);
            manager->drop();
        }
    }
    // Created without a parent, so the dialog's destruction does not take them along with replies
    // in flight. They end through close or drop, and the QPointers turn null once they have gone.
    rnManager = new OneRunManager(replyTimeoutMs, kMaxBodyBytes);
    hitronManager = new OneRunManager(replyTimeoutMs, kMaxBodyBytes);
    // After the answer's own handling: the last answer may end the run.
    connect(rnManager, &OneRunManager::replyEnded, this, &MultiPasswordSetting::endRunIfDone);
    connect(hitronManager, &OneRunManager::replyEnded, this, &MultiPasswordSetting::endRunIfDone);
    connect(rnManager, &QNetworkAccessManager::finished, this, &MultiPasswordSetting::replyUserManagement);
    connect(hitronManager, &QNetworkAccessManager::finished, this, &MultiPasswordSetting::replyHitron);
    connect(rnManager, &QNetworkAccessManager::authenticationRequired, this,
            &MultiPasswordSetting::provideAuthentication);
    connect(hitronManager, &QNetworkAccessManager::authenticationRequired, this,
            &MultiPasswordSetting::provideAuthentication);
}

void MultiPasswordSetting::requestUserManagement()
{
    replaceManagers();
    // Held for the whole walk, so that one SDK run spans the TVT devices in it; endWalk lets it
    // go.
    sdkRun = std::make_unique<TvtSdkRun>(TvtSdkLibrary::shared());
    walkIndex = 0;
    walking = true;
    // Called directly, so the first device is asked without a pause.
    nextDevice();
}

void MultiPasswordSetting::nextDevice()
{
    // Handles one device per call; the loop is there to pass over devices that have gone. With an
    // RN camera, a missing device and a TVT device, the first call sends to index 0, the second
    // skips 1 and begins 2, and the third finds walkIndex at 3, the list's size, and ends the
    // walk.
    while (walkIndex < admittedMacs.size()) {
        const QString mac = admittedMacs.at(walkIndex++);
        // A device gone from the device table since the table was built is
        // skipped, without a pause.
        if (!foundDevices || !foundDevices->contains(mac))
            continue;
        const camInfo info = foundDevices->value(mac);
        switch (DeviceFamily::of(info)) {
        case DeviceFamily::Family::Tvt:
            changePasswordTvt(info); // pauses on its own, then comes back here
            return;
        case DeviceFamily::Family::Rn:
            changePasswordRn(info);
            break;
        case DeviceFamily::Family::Hitron:
            changePasswordHitron(info);
            break;
        default:
            break;
        }
        stepTimer.start(kDevicePauseMs);
        return;
    }
    endWalk();
}

void MultiPasswordSetting::endWalk()
{
    // Each TVT step drops its tvtChange before it starts stepTimer, so no login is left open at
    // this point.
    sdkRun.reset();
    for (OneRunManager *manager : { rnManager.data(), hitronManager.data() }) {
        if (manager)
            manager->close();
    }
    // walking must be false and busyTimer running before endRunIfDone looks at them. Otherwise it
    // would find the dialog still busy, or hide the bar at once when no answer is outstanding.
    walking = false;
    busyTimer.start(kBusyAfterWalkMs);
    endRunIfDone();
}

void MultiPasswordSetting::endRunIfDone()
{
    // Sending the last request does not end the run: its answers may still
    // come, and a new run now would drop them and ask again with the old
    // password, which the cameras that took the change refuse.
    if (isBusy())
        return;
    ui->uBtnChange->setEnabled(true);
    // Whichever comes later hides the bar. If the last answer comes 1 s after the walk, the button
    // returns then and the bar goes at 4 s; if it comes at 6 s, stopBusyIndicator finds the dialog
    // busy at 4 s and both change here at 6 s.
    if (!busyTimer.isActive())
        ui->uProgressBar->hide();
}

void MultiPasswordSetting::stopBusyIndicator()
{
    if (!isBusy())
        ui->uProgressBar->hide();
}

// ---- RN and HITRON -------------------------------------------------------------

void MultiPasswordSetting::changePasswordRn(camInfo info)
{
    const QUrl url = PasswordChange::rnRequestUrl(info.ip, info.webPort, runAccount, runNewPassword, runHint);
    // No URL means no request and so no reply to fill the Note; it gets the text of an answer
    // without HTTP status, and the walk goes on.
    if (url.isEmpty()) {
        if (QStandardItem *note = noteOfMac(info.mac))
            note->setText(PasswordChange::rnNote(false, 0, QString()));
        return;
    }
    QNetworkRequest request(url);
    request.setRawHeader("Referer", RnSetupPage::referer(info.ip));
    // The URL is built from the account and the new password, so it goes to the log through
    // loggableUrl and not as it is.
    qDebug().noquote() << "Request URL:" << HttpExchange::loggableUrl(url);
    QNetworkReply *reply = rnManager->send(request);
    // Replies and challenges are delivered from the event loop, so tagging after send is in time.
    // An untagged reply would be dropped, as deviceOfReply has nothing else to go by.
    ReplyTag::tagRow(reply, info.mac, runNumber);
}

void MultiPasswordSetting::changePasswordHitron(camInfo info)
{
    // The hint is not passed on: it reaches RN cameras but not HITRON ones.
    const QUrl url = PasswordChange::hitronRequestUrl(info.ip, info.webPort, runAccount, runNewPassword);
    if (url.isEmpty()) {
        if (QStandardItem *note = noteOfMac(info.mac))
            note->setText(PasswordChange::hitronNote(false, 0, QString()));
        return;
    }
    qDebug().noquote() << "Request URL:" << HttpExchange::loggableUrl(url);
    QNetworkReply *reply = hitronManager->send(QNetworkRequest(url));
    ReplyTag::tagRow(reply, info.mac, runNumber);
}

camInfo MultiPasswordSetting::deviceOfReply(QNetworkReply *reply) const
{
    const QString mac = ReplyTag::rowOf(reply);
    // An untagged reply, one of another run and one whose device has gone all yield an empty
    // camInfo. The callers tell by its family, which must be neither RN nor HITRON.
    if (!foundDevices || mac.isEmpty() || ReplyTag::runOf(reply) != runNumber)
        return camInfo();
    return foundDevices->value(mac);
}

void MultiPasswordSetting::provideAuthentication(QNetworkReply *reply, QAuthenticator *authenticator)
{
    const QString host = reply->url().host();
    qDebug().noquote() << "Request Provide Authentication:" << HttpExchange::loggableUrl(reply->url());
    const camInfo info = deviceOfReply(reply);
    const DeviceFamily::Family family = DeviceFamily::of(info);
    // Returning with the authenticator untouched makes Qt give up on the challenge and finish the
    // request with an authentication error.
    if (family != DeviceFamily::Family::Rn && family != DeviceFamily::Family::Hitron) {
        qDebug().noquote() << "Not supported type:" << info.type;
        return;
    }
    QStandardItem *note = noteOfMac(info.mac);
    if (!note) {
        qDebug().noquote() << "**Not found status item:" << host;
        return;
    }
    const int count = note->data(RoleAuthAttempts).toInt();
    // Counts 0, 1 and 2 are answered and stored as 1, 2 and 3; the fourth challenge finds 3 and is
    // refused. Qt would otherwise keep asking for as long as the device rejects the same account.
    if (count < kMaxAuthAnswers) {
        note->setData(count + 1, RoleAuthAttempts);
        qDebug().noquote() << "Response Provide Authentication:" << info.model << info.mac << info.ip
                           << "Provided Count:" << count + 1;
        authenticator->setUser(runAccount.user);
        authenticator->setPassword(runAccount.password);
        return;
    }
    // Stands until the refused request finishes, when noteChangeReply writes the Note from the
    // 401.
    note->setText(tr("Invalid credential"));
}

void MultiPasswordSetting::replyUserManagement(QNetworkReply *reply)
{
    noteChangeReply(reply, DeviceFamily::Family::Rn, "ZEPO:", "**Unknown http status:", &PasswordChange::rnNote);
}

void MultiPasswordSetting::replyHitron(QNetworkReply *reply)
{
    noteChangeReply(reply, DeviceFamily::Family::Hitron, "HITRON:", "HITORN **Unknown http status:",
                    &PasswordChange::hitronNote);
}

void MultiPasswordSetting::noteChangeReply(QNetworkReply *reply, DeviceFamily::Family family, const char *bodyTag,
                                           const char *unknownStatusTag, ChangeNote noteOf)
{
    // Reading empties the reply, so this one copy serves both the log and the Note.
    const QByteArray answer = reply->readAll();
    const QString body = PasswordChange::bodyText(answer);
    // Invalid when no HTTP answer came, as after a time-out or a refused connection. noteOf then
    // gets false and 0, so such a row is given a text too.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString host = reply->url().host();
    const int port = reply->url().port(80);
    const camInfo info = deviceOfReply(reply);
    // Replies of an earlier run or of a device that has gone end here, before they can touch a
    // Note.
    if (DeviceFamily::of(info) != family) {
        qDebug().noquote() << "Not supported type:" << info.type;
        return;
    }
    QStandardItem *note = noteOfMac(info.mac);
    if (!note) {
        qDebug().noquote() << "**Not found status item:" << host;
        return;
    }
    // The device chose the body; it may echo the request with both passwords.
    qDebug().noquote() << bodyTag << LogExcerpt::of(answer, { runAccount.password, runNewPassword }) << host
                       << port;
    if (!status.isValid())
        qDebug().noquote() << unknownStatusTag << host << reply->error();
    else if (status.toInt() == 401)
        qDebug().noquote() << "401 Unauthorized:" << host;
    note->setText(noteOf(status.isValid(), status.toInt(), body));
}

// ---- TVT -----------------------------------------------------------------------

void MultiPasswordSetting::changePasswordTvt(camInfo info)
{
    // The timer slot that finishes the change takes no arguments, so the MAC is kept here over the
    // pause. One field is enough because the walk waits for each TVT device.
    tvtMac = info.mac;
    TvtSdkLibrary &sdk = TvtSdkLibrary::shared();
    if (!sdk.isAvailable()) {
        BulkDeviceRows::showTvtSdkUnavailable(noteOfMac(tvtMac), sdk);
        // nextDevice has already returned without starting a timer for this device. Each path from
        // here must start stepTimer or tvtPauseTimer, or the walk would stand still and the dialog
        // stay busy.
        stepTimer.start(kDevicePauseMs);
        return;
    }
    tvtChange = std::make_unique<TvtPasswordChange>(sdk, info.ip, info.dataPort, runAccount,
                                                    runNewPassword);
    if (!tvtChange->begin()) {
        tvtChange.reset();
        if (QStandardItem *note = noteOfMac(tvtMac))
            note->setText(tr("Invalid Credentials"));
        stepTimer.start(kDevicePauseMs);
        return;
    }
    // The device needs a moment between its two changes.
    tvtPauseTimer.start(tvtPauseMs);
}

void MultiPasswordSetting::finishPasswordTvt()
{
    // A change that is no longer there counts as failed, so the row gets a text and the walk
    // continues.
    const TvtPasswordChange::Outcome outcome = tvtChange ? tvtChange->finish() : TvtPasswordChange::Outcome::NeitherChanged;
    // Ends the device's login before the next step, which may be endWalk closing the SDK run.
    tvtChange.reset();
    QString text;
    switch (outcome) {
    case TvtPasswordChange::Outcome::BothChanged:
        text = tr("Success");
        break;
    case TvtPasswordChange::Outcome::UserOnly:
        text = tr("Password changed,\nbut Onvif Credentials change failed");
        break;
    case TvtPasswordChange::Outcome::OnvifOnly:
        text = tr("Onvif password changed,\nbut user password change failed");
        break;
    case TvtPasswordChange::Outcome::NeitherChanged:
        text = tr("Failed");
        break;
    case TvtPasswordChange::Outcome::LoginRefused:
        text = tr("Invalid Credentials");
        break;
    }
    if (QStandardItem *note = noteOfMac(tvtMac))
        note->setText(text);
    // Hands control back to nextDevice. With the default pauses a TVT device takes at least 200 +
    // 150 = 350 ms of the walk.
    stepTimer.start(kDevicePauseMs);
}
