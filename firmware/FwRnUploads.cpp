// The uploads to RN cameras, the Digest answer of the plain image kind, and
// the poll that follows each camera's progress to its end.

#include "firmware/FwUpgradeDialog.h"

#include "base/AppSettings.h"
#include "devicelist/DeviceTableRoles.h"
#include "firmware/FirmwareAdmission.h"
#include "firmware/FwUpdateState.h"
#include "net/BoundedReply.h"
#include "net/DigestAuth.h"
#include "net/HttpExchange.h"
#include "net/Pacer.h"
#include "protocol/RnFirmwareUpload.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardItem>
#include <QStandardItemModel>

#include <memory>

namespace {

// Sends a camera its image, reads the answer to that upload, then asks the camera for its progress
// until the row ends. Answers are matched to rows by the host in the reply's URL through
// statusItemByIp, and each row's progress is kept as roles on its status cell: the update state,
// the time of last activity and the upload-done flag. Upload replies are judged by the run they
// were tagged with, poll replies by m_rnRun, so m_rnRun has to hold the RN run before the poll
// ticks. Each entry point returns early once m_closing is set.
constexpr qint64 kMaxAnswerBytes = 1024 * 1024;
// How long a plain-image camera may report nothing (0 and 0) after its
// last upload answer before the row times out.
constexpr qint64 kIdleLimitSeconds = 180;

// Every type other than RnImgEn, None included, counts as the plain image.
RnFirmwareUpload::Kind kindOf(int fileType)
{
    return fileType == FwFileType::RnImgEn ? RnFirmwareUpload::Kind::EnImage : RnFirmwareUpload::Kind::Image;
}

QString portOf(const QUrl &url)
{
    return QString::number(url.port(80));
}

QString errorNameOf(QNetworkReply *reply)
{
    return HttpExchange::resultOf(reply, false).errorName();
}

// These three states keep the poll timer running. A row at Timeout or FailedLogin does not, though
// a tick that runs for other rows still asks its camera.
bool isPolled(int state)
{
    return state == FwUpdateState::InProgress || state == FwUpdateState::KernelUpdating
        || state == FwUpdateState::Waiting;
}

} // namespace

// Starts the upload for one camera and returns at once; the outcome arrives in RNrequestFinished.
// An EN image goes out whole here, while a plain image goes out only after the camera's challenge
// has been answered. A MAC that is not in the device table is ignored.
void FwUpgradeDialog::UpdateRNFirmware(QString asMac)
{
    if (m_closing || !deviceTable || !deviceTable->contains(asMac))
        return;
    const camInfo info = deviceTable->value(asMac);
    const RunFile run = m_run.type == FwFileType::None ? runOf(nullptr) : m_run;
    // A camera that never answers its upload still gets its 180 s from here.
    if (QStandardItem *cell = statusItemByIp.value(info.ip))
        cell->setData(QDateTime::currentDateTime(), RoleLastActivity);

    if (run.type == FwFileType::RnImgEn) {
        const QNetworkRequest request = RnFirmwareUpload::enImageRequest(info.ip, info.webPort);
        if (!request.url().isValid()) {
            qDebug() << "RN Firmware: no usable address or web port for" << asMac;
            complete(info.ip, false, run.type, run.version);
            return;
        }
        // The form has no parent until the reply exists, so the failure path below has to delete
        // it by hand.
        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        if (!setRNmultiPart(form, run.path)) {
            delete form;
            complete(info.ip, false, run.type, run.version);
            return;
        }
        QNetworkReply *reply = rnUploadManager->post(request, form);
        // The network layer reads the form while it sends, so the form must live as long as the
        // reply. As the reply's child it is freed with it, and the open file inside goes too.
        form->setParent(reply);
        tagReply(reply, run);
        BoundedReply::boundTransfer(reply, AppSettings::httpTimeoutMs(), kMaxAnswerBytes);
        return;
    }

    // The plain image: an empty request first, to draw the challenge.
    const QNetworkRequest request = RnFirmwareUpload::challengeRequest(info.ip, info.webPort);
    if (!request.url().isValid()) {
        qDebug() << "RN Firmware: no usable address or web port for" << asMac;
        complete(info.ip, false, run.type, run.version);
        return;
    }
    // Nothing of the image is sent yet. The expected answer is an authentication error, whose
    // challenge header RNrequestFinished hands to sendRnDigestRetry.
    QNetworkReply *reply = rnUploadManager->post(request, QByteArray());
    tagReply(reply, run);
    BoundedReply::bound(reply, AppSettings::httpTimeoutMs(), kMaxAnswerBytes);
}

// Adds the EN image to the form as a part that reads from the open file. Returns false with the
// form unchanged when the file cannot be opened.
bool FwUpgradeDialog::setRNmultiPart(QHttpMultiPart *multi, const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        qDebug() << "Failed to open file";
        return false;
    }
    multi->append(RnFirmwareUpload::enImagePart(file.get(), QFileInfo(path).fileName()));
    // The part holds only a pointer to the file, so the file must stay open until the upload ends.
    // Ownership passes to the form here; before this point the unique_ptr closes it on an early
    // return.
    file.release()->setParent(multi);
    return true;
}

// Judges the answer to an upload or to the empty challenge request. The order of the tests
// matters: a refused account comes first, then success, then other network errors, then the
// "starting" text, and whatever is left fails the row. An answer without error and with an empty
// body therefore ends as Failed.
void FwUpgradeDialog::RNrequestFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (m_closing)
        return;
    const QByteArray body = reply->readAll();
    const QUrl url = reply->url();
    const QString address = url.host();
    const QString port = portOf(url);
    const RunFile run = runOf(reply);
    // The URL of an upload carries no account; the error text is left out
    // all the same, as Qt writes the whole URL into it.
    qDebug() << "RN Request Finished:" << address + QLatin1Char(':') + port << errorNameOf(reply);
    qDebug() << "\t" << body;

    QStandardItem *cell = statusItemByIp.value(address);
    if (!cell || body.toLower().contains("failed"))
        return;
    // Restarts the 180 s that an Idle camera is allowed in RNprogressCheck.
    cell->setData(QDateTime::currentDateTime(), RoleLastActivity);

    if (reply->error() == QNetworkReply::AuthenticationRequiredError) {
        // Only the plain image answers the challenge itself, once; an EN
        // camera has refused the account that the network layer offered.
        if (run.type == FwFileType::RnImg && !m_rnDigestSent.contains(address)) {
            // Recorded before the retry goes out, so a second refusal from the same address ends
            // as FailedLogin instead of looping.
            m_rnDigestSent.insert(address);
            sendRnDigestRetry(reply, run, address, port);
        } else {
            changedStatus(cell, FwUpdateState::FailedLogin);
        }
        return;
    }
    const QByteArray lower = body.toLower();
    if (reply->error() == QNetworkReply::NoError && lower.contains("success")) {
        qDebug() << "RN multipart send Success:" << address;
        // The row's state is left alone: the upload was accepted, but only the poll can tell when
        // the image is written.
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        changedStatus(cell, FwUpdateState::Failed);
        return;
    }
    if (lower.contains("starting")) {
        qDebug() << "RN multipart send \"starting file upload\":" << address;
        return;
    }
    changedStatus(cell, FwUpdateState::Failed);
}

void FwUpgradeDialog::sendRnDigestRetry(QNetworkReply *refused, const RunFile &run, const QString &address,
                                        const QString &port)
{
    qDebug() << "WWW-Authenticate" << refused->rawHeader("WWW-Authenticate");
    // A Digest answer covers the request method as well as the challenge, so the POST named here
    // must match the request sent below.
    const QString authorization =
        digestAuthorization(refused, QByteArrayLiteral("POST"), { u_username->text(), u_password->text() });
    // The Authorization value answers for the account: it is never written out.
    qDebug() << "WWW-Authenticate" << address << "\t" << "(Digest answer sent)";

    auto file = std::make_unique<QFile>(run.path);
    if (!file->open(QIODevice::ReadOnly)) {
        qDebug() << "Failed to open file";
        return;
    }
    const QString uploadName = QFileInfo(run.path).fileName();
    const QNetworkRequest request = RnFirmwareUpload::imageRequest(address, port, authorization, uploadName);
    if (!request.url().isValid())
        return;
    QHttpMultiPart *form = RnFirmwareUpload::imageForm(file.get(), uploadName);
    file.release()->setParent(form);
    QNetworkReply *reply = rnUploadManager->post(request, form);
    form->setParent(reply);
    tagReply(reply, run);
    BoundedReply::boundTransfer(reply, AppSettings::httpTimeoutMs(), kMaxAnswerBytes);
}

// One tick of the poll. It stops the timer when no row is in a polled state; otherwise it sends
// one request per RN row that has not ended, with a short pause after each. The answers are read
// in RNprogressCheck.
void FwUpgradeDialog::RNFirmwareStatusCheck()
{
    if (m_closing)
        return;
    bool anyPolled = false;
    for (int row = 0; row < tableModel->rowCount(); ++row) {
        if (QStandardItem *cell = statusCellOfRow(row))
            anyPolled = anyPolled || isPolled(cell->data(RoleUpdateState).toInt());
    }
    if (!anyPolled) {
        rnPollTimer.stop();
        return;
    }

    const RnFirmwareUpload::Kind kind = kindOf(m_rnRun.type);
    const AppSettings::Account account{ u_username->text(), u_password->text() };
    // Events are served during the pauses, so rows may be moved or removed while the loop runs.
    // Persistent indexes follow a moved row and turn invalid for a removed one, where plain row
    // numbers would point at another camera.
    QList<QPersistentModelIndex> rows;
    for (int row = 0; row < tableModel->rowCount(); ++row) {
        if (QStandardItem *cell = statusCellOfRow(row))
            rows << QPersistentModelIndex(cell->index());
    }
    for (const QPersistentModelIndex &index : qAsConst(rows)) {
        if (!index.isValid())
            continue;
        QStandardItem *cell = tableModel->itemFromIndex(index);
        // Only RN rows are asked, judged by the file of the RN run: a later
        // run of another family, or another file chosen meanwhile, must not
        // send its rows' cameras this poll.
        const QStandardItem *first = tableModel->item(index.row(), 0);
        // A missing first cell gives an empty family and is skipped by the next test, so first is
        // not null from there on.
        const QString family = first ? first->data(RoleFamilyKey).toString() : QString();
        if (family != QLatin1String("RN"))
            continue;
        // A row that the run's file does not suit is failed without its camera being asked.
        if (!fwFileSuitsRow(family, first->text(), m_rnRun.type, FwRowRules::fromSettings())) {
            changedStatus(cell, FwUpdateState::Failed);
            continue;
        }
        const int state = cell->data(RoleUpdateState).toInt();
        if (state == FwUpdateState::Idle || state == FwUpdateState::Completed || state == FwUpdateState::Failed)
            continue;
        const QNetworkRequest request = RnFirmwareUpload::pollRequest(kind, cell->data(RoleIp).toString(),
                                                                      cell->data(RoleWebPort).toString(), account);
        if (!request.url().isValid())
            continue;
        QNetworkReply *reply = rnProgressManager->get(request);
        BoundedReply::bound(reply, AppSettings::httpTimeoutMs(), kMaxAnswerBytes);
        // The dialog may close during the pause.
        if (!m_pacer->pause(10))
            return;
    }
}

// Turns one poll answer into the row's next state. Network errors are settled first; only an
// answer without error is parsed, by the image kind of m_rnRun.
void FwUpgradeDialog::RNprogressCheck(QNetworkReply *reply)
{
    reply->deleteLater();
    if (m_closing)
        return;
    const QByteArray body = reply->readAll();
    const QString address = reply->url().host();
    QStandardItem *cell = statusItemByIp.value(address);
    if (!cell)
        return;
    // Taken before this answer changes anything, so it tells what earlier answers reported.
    const bool uploadDone = cell->data(RoleUploadDone).toBool();
    // The poll URL carries the account: neither it nor Qt's error text
    // (which quotes the URL) is written out.
    qDebug() << "RN Progress Check";
    qDebug() << "IP :" << address << "MAC" << getCameraFromIP(address).mac;
    qDebug() << "upload status : " << body << errorNameOf(reply);

    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError) {
        // A camera that has taken its image restarts: it stops answering.
        // Our own time-out counts as such a silence.
        const bool silent = error == QNetworkReply::UnknownNetworkError
            || error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::OperationCanceledError;
        // The same silence has two meanings: a refused connection after Writing was seen is the
        // restart and gives Completed, while one before it gives Failed.
        if (silent && uploadDone)
            changedStatus(cell, FwUpdateState::Completed);
        else if (error == QNetworkReply::AuthenticationRequiredError)
            changedStatus(cell, FwUpdateState::FailedLogin);
        else
            changedStatus(cell, FwUpdateState::Failed);
        stopRnPollWhenNoRowWaits();
        return;
    }

    using RnFirmwareUpload::Progress;
    if (m_rnRun.type == FwFileType::RnImgEn) {
        const Progress progress = RnFirmwareUpload::parseEnProgress(body);
        if (progress.step == Progress::Uploading) {
            changedStatus(cell, FwUpdateState::InProgress, 0, progress.percent);
        } else if (progress.step == Progress::Writing) {
            changedStatus(cell, FwUpdateState::InProgress, 0, progress.percent);
            cell->setData(true, RoleUploadDone);
        } else if (progress.step == Progress::Finished && uploadDone) {
            complete(address, true, m_rnRun.type, m_rnRun.version);
        }
    } else {
        const Progress progress = RnFirmwareUpload::parseImageProgress(body);
        switch (progress.step) {
        case Progress::Failed:
            changedStatus(cell, FwUpdateState::Failed);
            break;
        case Progress::KernelUpdating:
            changedStatus(cell, FwUpdateState::KernelUpdating);
            break;
        case Progress::Writing:
            changedStatus(cell, FwUpdateState::InProgress, 0, progress.percent);
            cell->setData(true, RoleUploadDone);
            break;
        // Unlike the EN branch, a plain image is taken as complete even when no poll happened to
        // catch it Writing.
        case Progress::Finished:
            complete(address, true, m_rnRun.type, m_rnRun.version);
            break;
        case Progress::Idle: {
            // With the last activity at 12:00:00, an Idle answer at 12:02:59 gives Waiting and one
            // at 12:03:00 gives Timeout. A row with no recorded time gives Timeout at once.
            const QDateTime last = cell->data(RoleLastActivity).toDateTime();
            const bool withinLimit =
                last.isValid() && QDateTime::currentDateTime() < last.addSecs(kIdleLimitSeconds);
            changedStatus(cell, withinLimit ? FwUpdateState::Waiting : FwUpdateState::Timeout);
            break;
        }
        default:
            break;
        }
    }
    stopRnPollWhenNoRowWaits();
}

// Called after each judged answer, so the timer ends with the last waiting row rather than at the
// following tick. One row in a polled state is enough to keep it running.
void FwUpgradeDialog::stopRnPollWhenNoRowWaits()
{
    for (int row = 0; row < tableModel->rowCount(); ++row) {
        const QStandardItem *cell = statusCellOfRow(row);
        if (cell && isPolled(cell->data(RoleUpdateState).toInt()))
            return;
    }
    rnPollTimer.stop();
}

// Supplies the MAC for the poll's log line. Without a device table or a match it returns a default
// camInfo, so callers must not take the result as proof that the camera is listed.
camInfo FwUpgradeDialog::getCameraFromIP(QString ip)
{
    if (!deviceTable)
        return camInfo();
    for (auto it = deviceTable->constBegin(); it != deviceTable->constEnd(); ++it) {
        if (it.value().ip.contains(ip))
            return it.value();
    }
    return camInfo();
}
