/*
 * Runs the same exchange as a reusable client: one object takes camera after camera, and its
 * signals carry the MAC of the one being served. start() copies everything the run needs into
 * members, then begin(), parameterRefused(), parameterAnswered() and uploadAnswered() hand over to
 * each other as replies finish. m_busy covers the whole run, the reboot pause included, and is
 * cleared by end() or abandon(), after which start() accepts the next camera.
 */
#include "firmware/FwTruenUploadClient.h"

#include "firmware/FwUpdateState.h"
#include "firmware/FwUploadSupport.h"
#include "net/BoundedReply.h"
#include "net/DeviceNetworkManager.h"
#include "net/RequestKind.h"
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

FwTruenUploadClient::FwTruenUploadClient(FwClientContext context, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_manager(new DeviceNetworkManager(this))
{
    m_rebootPause.setSingleShot(true);
    connect(&m_rebootPause, &QTimer::timeout, this, [this] { end(FwUpdateState::Completed); });
}

FwTruenUploadClient::~FwTruenUploadClient()
{
    // The reply is disconnected and stopped while the members still exist, so no handler can run
    // on a half-destroyed client.
    abandon();
}

void FwTruenUploadClient::start(const camInfo &device, const FwRunFile &run, int rebootPauseMs, int uploadLimitMs)
{
    if (m_busy)
        return;
    // Set before begin(), which may fail at once: end() does nothing unless m_busy is true, so the
    // failure would otherwise go unreported. finished can therefore arrive before start() returns.
    m_busy = true;
    m_device = device;
    m_imagePath = run.path;
    m_account = m_context.account();
    m_uploadLimitMs = uploadLimitMs;
    m_rebootPause.setInterval(rebootPauseMs);
    // Drops the request kept from the previous camera, along with its Authorization header.
    m_authorized = QNetworkRequest();
    begin();
}

void FwTruenUploadClient::begin()
{
    {
        QFile probe(m_imagePath);
        if (!probe.open(QIODevice::ReadOnly)) {
            // Nothing was sent: the row must not go on saying it is updating.
            qDebug() << "Failed to open file";
            end(FwUpdateState::Failed);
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
    // This request only draws the camera's challenge, which comes at once
    // as a read's answer would; the retry that writes waits longer.
    BoundedReply::bound(m_reply, answerBoundMs(RequestKind::Read), FwUploadSupport::MaxAnswerBytes);
    QNetworkReply *reply = m_reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { parameterRefused(reply); });
}

void FwTruenUploadClient::parameterRefused(QNetworkReply *reply)
{
    reply->deleteLater();
    // NoError fails this test too: a camera that answers without a challenge ends as Failed,
    // because the Digest answer needs the 401 reply.
    if (reply->error() != QNetworkReply::AuthenticationRequiredError) {
        qDebug() << "TRUEN Firmware: the camera did not ask for the account:"
                 << HttpExchange::resultOf(reply, false).errorName() << HttpExchange::loggableUrl(reply->url());
        end(FwUpdateState::Failed);
        return;
    }
    // Kept in a member because parameterAnswered() builds the upload request from it.
    m_authorized = digestRetryRequest(reply->request(), reply, m_account);
    m_reply = m_manager->get(m_authorized);
    // Writing the parameter is a command: the camera may answer late.
    BoundedReply::bound(m_reply, answerBoundMs(RequestKind::Change), FwUploadSupport::MaxAnswerBytes);
    QNetworkReply *retry = m_reply;
    connect(retry, &QNetworkReply::finished, this, [this, retry] { parameterAnswered(retry); });
}

void FwTruenUploadClient::parameterAnswered(QNetworkReply *reply)
{
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    // A 401 to the Digest answer lands here and ends as Failed; FailedLogin is reported only when
    // the upload itself gets a 401.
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
    // The file must stay open while the post is being sent, long after this function returns. The
    // form takes it over here and the reply takes the form below, so deleting the reply releases
    // both.
    file.release()->setParent(form);
    m_reply = m_manager->post(request, form);
    form->setParent(m_reply);
    BoundedReply::boundTransfer(m_reply, FwUploadSupport::uploadLimits(m_uploadLimitMs));
    QNetworkReply *upload = m_reply;
    connect(upload, &QNetworkReply::finished, this, [this, upload] { uploadAnswered(upload); });
    emit stateChanged(m_device.mac, FwUpdateState::Uploading);
}

void FwTruenUploadClient::uploadAnswered(QNetworkReply *reply)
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
    emit stateChanged(m_device.mac, FwUpdateState::Rebooting);
    // Uses the interval set in start(). m_busy stays true meanwhile, so another start() is ignored
    // until the timer calls end(Completed).
    m_rebootPause.start();
}

void FwTruenUploadClient::end(int state)
{
    if (!m_busy)
        return;
    // Cleared before the signals, so a slot on finished can start the next camera straight away.
    m_busy = false;
    emit stateChanged(m_device.mac, state);
    emit finished(m_device.mac);
}

void FwTruenUploadClient::abandon()
{
    m_busy = false;
    // A pause left running could report Completed for a camera started afterwards.
    m_rebootPause.stop();
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        // After a failed step m_reply may still name a finished reply that is waiting to be
        // deleted; it needs no abort, and a second deleteLater() does no harm.
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
}
