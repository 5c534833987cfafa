/*
 * Upgrades one camera over HTTP as a chain of callbacks. start() checks the image and sends a GET
 * that is expected to fail with a 401; parameterRefused() repeats it with the Digest answer,
 * parameterAnswered() posts the image, and uploadAnswered() starts the pause whose time-out
 * reports Completed. m_reply holds the request under way, which is how abandon() knows what to
 * stop. m_ended is never reset, so one object serves one run.
 */
#include "firmware/FwTruenUpload.h"

#include "firmware/FwUpdateState.h"
#include "net/BoundedReply.h"
#include "net/DigestAuth.h"
#include "net/HttpExchange.h"
#include "protocol/TruenFirmwareUpload.h"
#include "protocol/TruenParams.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace {

// The camera's answers are a line or a short page.
constexpr qint64 kMaxAnswerBytes = 1024 * 1024;

} // namespace

FwTruenUpload::FwTruenUpload(const camInfo &device, const QString &imagePath, const AppSettings::Account &account,
                             int rebootPauseMs, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_imagePath(imagePath)
    , m_account(account)
    , m_rebootPauseMs(rebootPauseMs)
    , m_manager(new QNetworkAccessManager(this))
{
    m_rebootPause.setSingleShot(true);
    connect(&m_rebootPause, &QTimer::timeout, this, [this] { end(FwUpdateState::Completed); });
}

FwTruenUpload::~FwTruenUpload()
{
    abandon();
}

void FwTruenUpload::start()
{
    {
        // The inner block closes the probe before the checks go on. An unreadable file ends the
        // run with finished alone, and no state is reported.
        QFile probe(m_imagePath);
        if (!probe.open(QIODevice::ReadOnly)) {
            qDebug() << "Failed to open file";
            endQuietly();
            return;
        }
    }
    if (!TruenFirmwareUpload::isTusImage(m_imagePath)) {
        end(FwUpdateState::FileMismatch);
        return;
    }
    const QUrl url =
        TruenFirmwareUpload::userInfoUrl(m_device.ip, m_device.httpPort, QFileInfo(m_imagePath).fileName());
    if (!url.isValid()) {
        qDebug() << "TRUEN Firmware: no usable address or HTTP port for" << m_device.mac;
        end(FwUpdateState::Failed);
        return;
    }
    // Nothing answers the manager's authentication request: a 401 ends the
    // reply, and the Digest answer is made here, once.
    m_reply = m_manager->get(QNetworkRequest(url));
    BoundedReply::bound(m_reply, AppSettings::httpTimeoutMs(), kMaxAnswerBytes);
    QNetworkReply *reply = m_reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { parameterRefused(reply); });
}

void FwTruenUpload::parameterRefused(QNetworkReply *reply)
{
    reply->deleteLater();
    // Even a plain success stops the run here: without a 401 there is no challenge to build the
    // Digest answer from.
    if (reply->error() != QNetworkReply::AuthenticationRequiredError) {
        qDebug() << "TRUEN Firmware: the camera did not ask for the account:"
                 << HttpExchange::resultOf(reply, false).errorName() << HttpExchange::loggableUrl(reply->url());
        end(FwUpdateState::Failed);
        return;
    }
    m_authorized = digestRetryRequest(reply->request(), reply, m_account);
    m_reply = m_manager->get(m_authorized);
    BoundedReply::bound(m_reply, AppSettings::httpTimeoutMs(), kMaxAnswerBytes);
    QNetworkReply *retry = m_reply;
    connect(retry, &QNetworkReply::finished, this, [this, retry] { parameterAnswered(retry); });
}

void FwTruenUpload::parameterAnswered(QNetworkReply *reply)
{
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    // Both tests are needed, since a reply without a network error can still carry a refusal in
    // its body.
    if (reply->error() != QNetworkReply::NoError || !isTruenWriteAccepted(body)) {
        qDebug() << "TRUEN Firmware: the image name was not taken:" << HttpExchange::resultOf(reply, false).errorName()
                 << HttpExchange::loggableUrl(reply->url());
        end(FwUpdateState::Failed);
        return;
    }
    const QNetworkRequest request = TruenFirmwareUpload::uploadRequest(m_authorized, m_device.ip, m_device.webPort);
    auto file = std::make_unique<QFile>(m_imagePath);
    if (!request.url().isValid() || !file->open(QIODevice::ReadOnly)) {
        qDebug() << "TRUEN Firmware: no usable web port, or the file cannot be read, for" << m_device.mac;
        end(FwUpdateState::Failed);
        return;
    }
    QHttpMultiPart *form = TruenFirmwareUpload::form(file.get(), QFileInfo(m_imagePath).fileName());
    // The post reads the file after this function has returned, so ownership moves from the
    // unique_ptr to the form, and then from the form to the reply. Deleting the reply frees all
    // three; the early return above still frees the file by itself.
    file.release()->setParent(form);
    m_reply = m_manager->post(request, form);
    form->setParent(m_reply);
    BoundedReply::boundTransfer(m_reply, AppSettings::httpTimeoutMs(), kMaxAnswerBytes);
    QNetworkReply *upload = m_reply;
    connect(upload, &QNetworkReply::finished, this, [this, upload] { uploadAnswered(upload); });
    // Emitted last, so a slot that calls abandon() already finds the upload in m_reply.
    emit stateChanged(FwUpdateState::Uploading);
}

void FwTruenUpload::uploadAnswered(QNetworkReply *reply)
{
    reply->deleteLater();
    m_reply = nullptr;
    if (reply->error() == QNetworkReply::AuthenticationRequiredError) {
        end(FwUpdateState::FailedLogin);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "TRUEN Firmware: upload failed," << HttpExchange::resultOf(reply, false).errorName()
                 << HttpExchange::loggableUrl(reply->url());
        end(FwUpdateState::Failed);
        return;
    }
    // The camera restarts with the image; the row says so for the pause.
    emit stateChanged(FwUpdateState::Rebooting);
    // When the pause runs out, the timer calls end(Completed), the only way to that state.
    m_rebootPause.start(m_rebootPauseMs);
}

void FwTruenUpload::end(int state)
{
    if (m_ended)
        return;
    // The state goes out before finished, while m_ended is still false: a slot that calls
    // abandon() here sets it, and endQuietly() then emits nothing.
    emit stateChanged(state);
    endQuietly();
}

void FwTruenUpload::endQuietly()
{
    if (m_ended)
        return;
    m_ended = true;
    emit finished();
}

void FwTruenUpload::abandon()
{
    m_ended = true;
    m_rebootPause.stop();
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        // abort() emits finished at once, so the handlers are disconnected first; otherwise
        // stopping the run would enter the next step and report a failure.
        disconnect(reply, nullptr, this, nullptr);
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
}
