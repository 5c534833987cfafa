#include "devicelist/ThumbnailFetcher.h"

#include "net/BoundedReply.h"
#include "devicelist/ThumbnailRequests.h"
#include "base/AppSettings.h"
#include "base/ProcessState.h"
#include "base/ScanAccount.h"
#include "net/DeviceNetworkManager.h"
#include "net/DigestAuth.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace ThumbnailRequests;

namespace {

// The property that tags each reply with the run that sent it.
const char *const kRunProperty = "pictureRun";

QByteArray bodyOf(QNetworkReply *reply)
{
    // An aborted reply is closed and has nothing left to read.
    return reply->isOpen() ? reply->readAll() : QByteArray();
}

} // namespace

ThumbnailFetcher::ThumbnailFetcher(int pictureWidth, int pictureHeight, QObject *parent)
    : QObject(parent)
    , m_imageManager(new DeviceNetworkManager(this))
    , m_pictureWidth(pictureWidth)
    , m_pictureHeight(pictureHeight)
{
    connect(m_imageManager, &QNetworkAccessManager::finished, this, &ThumbnailFetcher::imagemanagerFinished);
    connect(m_imageManager, &QNetworkAccessManager::authenticationRequired, this,
            &ThumbnailFetcher::provideAuthentication);
}

void ThumbnailFetcher::requestPictures(DeviceTable devices)
{
    stop();
    m_devices = devices.values();
    m_next = 0;
    walk();
}

void ThumbnailFetcher::stop()
{
    // A new number first: whatever the aborts below finish is then of no run.
    ++m_run;
    m_devices.clear();
    m_next = 0;
    endTruenExchange(true);
    BoundedReply::abortAll(m_imageManager);
}

bool ThumbnailFetcher::isRunning() const
{
    if (m_next < m_devices.size() || m_truenReply)
        return true;
    const QList<QNetworkReply *> replies = m_imageManager->findChildren<QNetworkReply *>();
    for (const QNetworkReply *reply : replies) {
        if (reply->isRunning() && ofCurrentRun(reply))
            return true;
    }
    return false;
}

void ThumbnailFetcher::walk()
{
    const AppSettings::Account cameraDefault = AppSettings::defaultCameraAccount();
    const int timeoutMs = AppSettings::httpTimeoutMs();
    while (m_next < m_devices.size()) {
        const camInfo info = m_devices.at(m_next++);
        // Read anew for every device: the user may log out or in while a
        // TRUEN camera is being asked.
        const AppSettings::Account common{ commonUsername, commonPassword };
        const PictureRequest picture = pictureRequest(info, common, cameraDefault);
        switch (picture.route) {
        case PictureRequest::NoRequest:
            break;
        case PictureRequest::ImageManager: {
            QNetworkReply *reply = m_imageManager->get(picture.request);
            reply->setProperty(kRunProperty, m_run);
            BoundedReply::bound(reply, timeoutMs, MaxPictureBodyBytes);
            break;
        }
        case PictureRequest::TruenDigest:
            reqTruenThumbnail(info.ip, info.httpPort);
            // The rest of the walk waits for this camera's exchange.
            if (m_truenReply)
                return;
            break;
        }
    }
    m_devices.clear();
    m_next = 0;
}

void ThumbnailFetcher::reqTruenThumbnail(QString ip, QString port)
{
    endTruenExchange(true);
    const QNetworkRequest first = truenPictureRequest(ip, port);
    if (first.url().isEmpty())
        return;
    // A manager of its own for the exchange: nothing answers its
    // authentication request, so the camera's 401 ends the first GET.
    m_truenManager = new DeviceNetworkManager(this);
    m_truenFirst = first;
    m_truenRetried = false;
    m_truenReply = sendTruen(first);
}

QNetworkReply *ThumbnailFetcher::sendTruen(const QNetworkRequest &request)
{
    QNetworkReply *reply = m_truenManager->get(request);
    reply->setProperty(kRunProperty, m_run);
    BoundedReply::bound(reply, AppSettings::httpTimeoutMs(), MaxPictureBodyBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { truenReplyFinished(reply); });
    return reply;
}

void ThumbnailFetcher::truenReplyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != m_truenReply || !ofCurrentRun(reply))
        return;

    if (reply->error() == QNetworkReply::NoError) {
        takePictureBody(reply->url(), bodyOf(reply));
    } else if (reply->error() == QNetworkReply::AuthenticationRequiredError) {
        if (!m_truenRetried) {
            const AppSettings::Account account = deviceQueryAccount(
                truenRetryAccount({ commonUsername, commonPassword }, AppSettings::truenDefaultAccount()));
            m_truenRetried = true;
            m_truenReply = sendTruen(digestRetryRequest(m_truenFirst, reply, account));
            return;
        }
        const QString host = replyHost(reply->url());
        if (!host.isEmpty())
            emit loginFailed(host);
    }
    // Any other error (the camera unreachable, silent past the bound, or
    // sending too much) leaves the cell as it is.

    endTruenExchange(false);
    walk();
}

void ThumbnailFetcher::endTruenExchange(bool abort)
{
    QNetworkReply *reply = m_truenReply.data();
    QNetworkAccessManager *manager = m_truenManager.data();
    m_truenReply.clear();
    m_truenManager.clear();
    m_truenFirst = QNetworkRequest();
    m_truenRetried = false;
    if (abort && reply) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
    }
    // Later: this may run inside the signal of one of its replies.
    if (manager)
        manager->deleteLater();
}

bool ThumbnailFetcher::ofCurrentRun(const QNetworkReply *reply) const
{
    const QVariant run = reply->property(kRunProperty);
    return run.isValid() && run.toULongLong() == m_run;
}

void ThumbnailFetcher::imagemanagerFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    // Its error is not consulted: what decides is whether a body came back,
    // and what it says.
    if (ofCurrentRun(reply))
        takePictureBody(reply->url(), bodyOf(reply));
}

void ThumbnailFetcher::provideAuthentication(QNetworkReply *reply, QAuthenticator *)
{
    const QString host = replyHost(reply->url());
    if (!host.isEmpty() && ofCurrentRun(reply))
        emit loginFailed(host);
    reply->abort();
}

void ThumbnailFetcher::takePictureBody(const QUrl &url, const QByteArray &body)
{
    const QString host = replyHost(url);
    if (host.isEmpty())
        return;
    const PictureOutcome outcome = pictureOutcome(body, m_pictureWidth, m_pictureHeight);
    switch (outcome.kind) {
    case PictureOutcome::Nothing:
        break;
    case PictureOutcome::LoginFailed:
        emit loginFailed(host);
        break;
    case PictureOutcome::Picture:
        emit pictureArrived(host, outcome.picture);
        break;
    }
}
