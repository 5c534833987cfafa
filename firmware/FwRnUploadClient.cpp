#include "firmware/FwRnUploadClient.h"
#include "net/ReplyTag.h"

#include "base/AppSettings.h"
#include "base/LogExcerpt.h"
#include "firmware/FirmwareFile.h"
#include "firmware/FwUpdateState.h"
#include "firmware/FwUploadSupport.h"
#include "net/BoundedReply.h"
#include "net/DeviceNetworkManager.h"
#include "net/RequestKind.h"
#include "net/DigestAuth.h"
#include "net/HttpExchange.h"
#include "net/Pacer.h"
#include "protocol/RnFirmwareUpload.h"

#include <QAuthenticator>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>

#include <memory>

namespace {

// Marks the requests of a plain image: the camera's challenge is answered
// by the Digest retry, not by the network layer.
const char *const kPlainImage = "fwRnPlainImage";

// How long a plain-image camera may report nothing (0 and 0) after its
// image upload has ended before the row times out.
constexpr qint64 kIdleLimitSeconds = 180;
constexpr int kPollIntervalMs = 6000;
constexpr int kPollSpacingMs = 10;

RnFirmwareUpload::Kind kindOf(int fileType)
{
    return fileType == FwFileType::RnImgEn ? RnFirmwareUpload::Kind::EnImage : RnFirmwareUpload::Kind::Image;
}

QString errorNameOf(QNetworkReply *reply)
{
    return HttpExchange::resultOf(reply, false).errorName();
}

bool isPolled(int state)
{
    return state == FwUpdateState::InProgress || state == FwUpdateState::KernelUpdating
        || state == FwUpdateState::Waiting;
}

} // namespace

FwRnUploadClient::FwRnUploadClient(FwClientContext context, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_uploads(new DeviceNetworkManager(this))
    , m_polls(new DeviceNetworkManager(this))
    , m_pacer(new Pacer(this))
    , m_pollIntervalMs(kPollIntervalMs)
{
    // The plain images answer the camera's challenge with a Digest header
    // of their own; the EN images let the network layer answer it.
    connect(m_uploads, &QNetworkAccessManager::authenticationRequired, this,
            [this](QNetworkReply *reply, QAuthenticator *authenticator) {
                if (reply->property(kPlainImage).toBool())
                    return;
                FwUploadSupport::offerAccount(reply, authenticator, m_context.account());
            });
    connect(&m_pollTimer, &QTimer::timeout, this, &FwRnUploadClient::poll);
}

FwRnUploadClient::~FwRnUploadClient()
{
    abandon();
}

void FwRnUploadClient::beginRun(int runId)
{
    m_runId = runId;
    // No row of an earlier run is followed any more.
    m_pollTimer.stop();
    m_cameras.clear();
    m_order.clear();
    m_digestSent.clear();
}

void FwRnUploadClient::setPollIntervalMs(int ms)
{
    m_pollIntervalMs = ms;
    m_pollTimer.setInterval(ms);
}

void FwRnUploadClient::setLastActivity(const QString &mac, const QDateTime &when)
{
    if (m_cameras.contains(mac))
        m_cameras[mac].lastActivity = when;
}

bool FwRnUploadClient::hasRequestsUnderWay() const
{
    return m_polling || ReplyTag::runHasRequests(m_runId, { m_uploads, m_polls });
}

void FwRnUploadClient::fail(const QString &mac)
{
    emit stateChanged(mac, FwUpdateState::Failed, -1, -1);
}

void FwRnUploadClient::start(const camInfo &device, const FwRunFile &run, int rowLimitMs)
{
    const QString mac = device.mac;
    // A camera that never answers its upload still gets its 180 s from here.
    Camera camera;
    camera.ip = device.ip;
    camera.webPort = device.webPort;
    camera.lastActivity = QDateTime::currentDateTime();
    camera.rowLimit = QDeadlineTimer(rowLimitMs);
    if (!m_cameras.contains(mac))
        m_order << mac;
    m_cameras.insert(mac, camera);

    if (run.type == FwFileType::RnImgEn) {
        const QNetworkRequest request = RnFirmwareUpload::enImageRequest(device.ip, device.webPort);
        if (!request.url().isValid()) {
            qDebug() << "RN Firmware: no usable address or web port for" << mac;
            fail(mac);
            return;
        }
        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        if (!enMultipart(form, run.path)) {
            delete form;
            fail(mac);
            return;
        }
        QNetworkReply *reply = m_uploads->post(request, form);
        form->setParent(reply);
        ReplyTag::tagRow(reply, mac, run.id);
        followImage(reply, run, rowLimitMs);
        return;
    }

    // The plain image: an empty request first, to draw the challenge.
    const QNetworkRequest request = RnFirmwareUpload::challengeRequest(device.ip, device.webPort);
    if (!request.url().isValid()) {
        qDebug() << "RN Firmware: no usable address or web port for" << mac;
        fail(mac);
        return;
    }
    QNetworkReply *reply = m_uploads->post(request, QByteArray());
    reply->setProperty(kPlainImage, true);
    ReplyTag::tagRow(reply, mac, run.id);
    BoundedReply::bound(reply, answerBoundMs(RequestKind::Read), FwUploadSupport::MaxAnswerBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply, run, rowLimitMs] {
        uploadAnswered(reply, run, rowLimitMs);
        emit requestEnded();
    });
}

void FwRnUploadClient::followImage(QNetworkReply *reply, const FwRunFile &run, int rowLimitMs)
{
    BoundedReply::boundTransfer(reply, FwUploadSupport::uploadLimits(rowLimitMs));
    connect(reply, &QNetworkReply::finished, this, [this, reply, run, rowLimitMs] {
        uploadAnswered(reply, run, rowLimitMs);
        emit requestEnded();
    });
}

bool FwRnUploadClient::enMultipart(QHttpMultiPart *form, const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        qDebug() << "Failed to open file";
        return false;
    }
    form->append(RnFirmwareUpload::enImagePart(file.get(), QFileInfo(path).fileName()));
    file.release()->setParent(form);
    return true;
}

void FwRnUploadClient::uploadAnswered(QNetworkReply *reply, const FwRunFile &run, int rowLimitMs)
{
    reply->deleteLater();
    // An answer to an earlier press changes no row of the later one and
    // draws no Digest retry.
    if (ReplyTag::runOf(reply) != m_runId)
        return;
    const QByteArray body = reply->readAll();
    const QUrl url = reply->url();
    const QString address = url.host();
    const QString port = QString::number(url.port(80));
    const QString mac = ReplyTag::rowOf(reply);
    // The URL of an upload carries no account; the error text is left out
    // all the same, as Qt writes the whole URL into it.
    qDebug() << "RN Request Finished:" << address + QLatin1Char(':') + port << errorNameOf(reply);
    qDebug() << "\t" << LogExcerpt::of(body, { m_context.account().password });

    if (!m_cameras.contains(mac) || m_context.rowState(mac) < 0)
        return;
    // The image goes bounded as a transfer; the empty request that draws
    // the challenge does not.
    if (BoundedReply::isTransfer(reply)) {
        // The image upload has ended, whatever its answer says: a camera
        // that reports nothing from here on has nothing to write. The row
        // keeps the limit its upload counted from the image's last byte, or
        // counts from now when not all of the image went.
        Camera &camera = m_cameras[mac];
        camera.lastActivity = QDateTime::currentDateTime();
        const QDeadlineTimer due = BoundedReply::answerDue(reply);
        camera.rowLimit = due.isForever() ? QDeadlineTimer(rowLimitMs) : due;
    }
    if (body.toLower().contains("failed"))
        return;
    m_cameras[mac].lastActivity = QDateTime::currentDateTime();
    // The poll has already seen this row to its end: a camera that wrote
    // its image and restarted may break off its upload's answer.
    if (fwStateIsFinal(m_context.rowState(mac)))
        return;

    if (reply->error() == QNetworkReply::AuthenticationRequiredError) {
        // Only the plain image answers the challenge itself, once; an EN
        // camera has refused the account that the network layer offered.
        if (run.type == FwFileType::RnImg && !m_digestSent.contains(mac)) {
            m_digestSent.insert(mac);
            sendDigestRetry(reply, run, mac, rowLimitMs);
        } else {
            emit stateChanged(mac, FwUpdateState::FailedLogin, -1, -1);
        }
        return;
    }
    const QByteArray lower = body.toLower();
    if (reply->error() == QNetworkReply::NoError && lower.contains("success")) {
        qDebug() << "RN multipart send Success:" << address;
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(mac);
        return;
    }
    if (lower.contains("starting")) {
        qDebug() << "RN multipart send \"starting file upload\":" << address;
        return;
    }
    fail(mac);
}

void FwRnUploadClient::sendDigestRetry(QNetworkReply *refused, const FwRunFile &run, const QString &mac,
                                       int rowLimitMs)
{
    const AppSettings::Account account = m_context.account();
    const QString address = refused->url().host();
    const QString port = QString::number(refused->url().port(80));
    qDebug() << "WWW-Authenticate" << LogExcerpt::of(refused->rawHeader("WWW-Authenticate"), { account.password });
    const QString authorization = digestAuthorization(refused, QByteArrayLiteral("POST"), account);
    // The Authorization value answers for the account: it is never written out.
    qDebug() << "WWW-Authenticate" << address << "\t" << "(Digest answer sent)";

    // Nothing goes out when the file or the address fails: the row says so
    // rather than waiting for a camera that was never sent anything.
    auto file = std::make_unique<QFile>(run.path);
    if (!file->open(QIODevice::ReadOnly)) {
        qDebug() << "Failed to open file";
        fail(mac);
        return;
    }
    const QString uploadName = QFileInfo(run.path).fileName();
    const QNetworkRequest request = RnFirmwareUpload::imageRequest(address, port, authorization, uploadName);
    if (!request.url().isValid()) {
        fail(mac);
        return;
    }
    QHttpMultiPart *form = RnFirmwareUpload::imageForm(file.get(), uploadName);
    file.release()->setParent(form);
    QNetworkReply *reply = m_uploads->post(request, form);
    form->setParent(reply);
    reply->setProperty(kPlainImage, true);
    ReplyTag::tagRow(reply, mac, run.id);
    followImage(reply, run, rowLimitMs);
}

void FwRnUploadClient::startPolling(const FwRunFile &run)
{
    m_pollRun = run;
    m_pollTimer.start(m_pollIntervalMs);
}

QDeadlineTimer FwRnUploadClient::rowLimitOf(const QString &mac) const
{
    // While its image is on its way the row waits with its upload, whose
    // answer is due from the last byte of the pass being sent; Qt may send
    // the image more than once.
    if (const QNetworkReply *upload = FwUploadSupport::imageUpload(m_runId, mac, { m_uploads }))
        return BoundedReply::answerDue(upload);
    return m_cameras.value(mac).rowLimit;
}

bool FwRnUploadClient::anyRowWaits() const
{
    for (const QString &mac : m_order) {
        if (isPolled(m_context.rowState(mac)))
            return true;
    }
    return false;
}

void FwRnUploadClient::poll()
{
    if (!anyRowWaits()) {
        m_pollTimer.stop();
        return;
    }
    const RnFirmwareUpload::Kind kind = kindOf(m_pollRun.type);
    const AppSettings::Account account = m_context.account();
    // Events are served during the pauses: the list may change meanwhile,
    // and the run must not end before this tick has sent all it sends.
    const QStringList order = m_order;
    const int runId = m_runId;
    ++m_polling;
    const auto sent = qScopeGuard([this] {
        --m_polling;
        emit requestEnded();
    });
    for (const QString &mac : order) {
        const int state = m_context.rowState(mac);
        if (!m_cameras.contains(mac) || m_cameras.value(mac).limitReached || state < 0
            || state == FwUpdateState::Idle || state == FwUpdateState::Completed || state == FwUpdateState::Failed)
            continue;
        const Camera camera = m_cameras.value(mac);
        if (isPolled(state) && rowLimitOf(mac).hasExpired()) {
            m_cameras[mac].limitReached = true;
            emit stateChanged(mac, FwUpdateState::Timeout, -1, -1);
            continue;
        }
        const QNetworkRequest request = RnFirmwareUpload::pollRequest(kind, camera.ip, camera.webPort, account);
        if (!request.url().isValid())
            continue;
        QNetworkReply *reply = m_polls->get(request);
        ReplyTag::tagRow(reply, mac, runId);
        BoundedReply::bound(reply, answerBoundMs(RequestKind::Read), FwUploadSupport::MaxAnswerBytes);
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            pollAnswered(reply);
            emit requestEnded();
        });
        // The client may be stopped, or a new run begun, during the pause.
        if (!m_pacer->pause(kPollSpacingMs) || m_runId != runId)
            return;
    }
    pollWhileRowsWait();
}

void FwRnUploadClient::pollAnswered(QNetworkReply *reply)
{
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    const QString address = reply->url().host();
    const QString mac = ReplyTag::rowOf(reply);
    if (ReplyTag::runOf(reply) != m_runId || !m_cameras.contains(mac) || m_cameras.value(mac).limitReached
        || m_context.rowState(mac) < 0)
        return;
    // The row may have ended while this poll was out (its upload failed,
    // or an earlier answer saw it through): it keeps that end.
    const int state = m_context.rowState(mac);
    if (state == FwUpdateState::Failed || state == FwUpdateState::Completed)
        return;
    const bool uploadDone = m_cameras.value(mac).uploadDone;
    // The poll URL carries the account: neither it nor Qt's error text
    // (which quotes the URL) is written out.
    qDebug() << "RN Progress Check";
    qDebug() << "IP :" << address << "MAC" << mac;
    qDebug() << "upload status : " << LogExcerpt::of(body, { m_context.account().password }) << errorNameOf(reply);

    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError) {
        // A camera that has taken its image restarts: it stops answering.
        // Our own time-out counts as such a silence; an answer cut off at
        // its cap does not: that camera is talking, not restarting.
        const bool timedOut = error == QNetworkReply::OperationCanceledError && !HttpExchange::bodyTooLarge(reply);
        const bool silent =
            error == QNetworkReply::UnknownNetworkError || error == QNetworkReply::ConnectionRefusedError || timedOut;
        if (silent && uploadDone) {
            emit stateChanged(mac, FwUpdateState::Completed, -1, -1);
        } else if (timedOut) {
            // A camera busy taking its image answers late or not at all: no
            // news. The next tick asks again; the row's limit ends a row
            // that never hears more.
        } else if (error == QNetworkReply::AuthenticationRequiredError) {
            emit stateChanged(mac, FwUpdateState::FailedLogin, -1, -1);
        } else {
            fail(mac);
        }
        pollWhileRowsWait();
        return;
    }

    using RnFirmwareUpload::Progress;
    if (m_pollRun.type == FwFileType::RnImgEn) {
        const Progress progress = RnFirmwareUpload::parseEnProgress(body);
        if (progress.step == Progress::Uploading) {
            emit stateChanged(mac, FwUpdateState::InProgress, 0, progress.percent);
        } else if (progress.step == Progress::Writing) {
            emit stateChanged(mac, FwUpdateState::InProgress, 0, progress.percent);
            m_cameras[mac].uploadDone = true;
        } else if (progress.step == Progress::Finished && uploadDone) {
            emit imageTaken(mac, m_pollRun);
        }
    } else {
        const Progress progress = RnFirmwareUpload::parseImageProgress(body);
        switch (progress.step) {
        case Progress::Failed:
            fail(mac);
            break;
        case Progress::KernelUpdating:
            emit stateChanged(mac, FwUpdateState::KernelUpdating, -1, -1);
            break;
        case Progress::Writing:
            emit stateChanged(mac, FwUpdateState::InProgress, 0, progress.percent);
            m_cameras[mac].uploadDone = true;
            break;
        case Progress::Finished:
            emit imageTaken(mac, m_pollRun);
            break;
        case Progress::Idle: {
            // A camera still receiving its image has nothing to write yet.
            const QDateTime last = m_cameras.value(mac).lastActivity;
            const bool withinLimit = FwUploadSupport::imageUploadUnderWay(m_runId, mac, { m_uploads })
                || (last.isValid() && QDateTime::currentDateTime() < last.addSecs(kIdleLimitSeconds));
            emit stateChanged(mac, withinLimit ? FwUpdateState::Waiting : FwUpdateState::Timeout, -1, -1);
            break;
        }
        default:
            break;
        }
    }
    pollWhileRowsWait();
}

void FwRnUploadClient::pollWhileRowsWait()
{
    // An answer may put a row back in a polled state after the poll has
    // stopped (another row's answer found none waiting): the poll runs
    // again, so that the row's limit ends it if nothing else does.
    if (!anyRowWaits())
        m_pollTimer.stop();
    else if (!m_pollTimer.isActive())
        m_pollTimer.start(m_pollIntervalMs);
}

void FwRnUploadClient::abandon()
{
    m_pollTimer.stop();
    m_pacer->cancel();
    FwUploadSupport::abortEvery(this, { m_uploads, m_polls });
}
