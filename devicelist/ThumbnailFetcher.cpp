#include "devicelist/ThumbnailFetcher.h"

#include "net/BoundedReply.h"
#include "devicelist/ThumbnailRequests.h"
#include "base/AppSettings.h"
#include "base/ProcessState.h"
#include "base/ScanAccount.h"
#include "net/DeviceNetworkManager.h"
#include "net/DigestAuth.h"
#include "net/HttpExchange.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

using namespace ThumbnailRequests;

namespace {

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
    const AppSettings::Account cameraDefault = AppSettings::defaultCameraAccount();
    const int timeoutMs = AppSettings::httpTimeoutMs();
    QPointer<ThumbnailFetcher> alive(this);

    for (const camInfo &info : devices) {
        // Read anew for every device: a TRUEN wait lets the user log out or in.
        const AppSettings::Account common{ commonUsername, commonPassword };
        const PictureRequest picture = pictureRequest(info, common, cameraDefault);
        switch (picture.route) {
        case PictureRequest::NoRequest:
            break;
        case PictureRequest::ImageManager:
            BoundedReply::bound(m_imageManager->get(picture.request), timeoutMs, MaxPictureBodyBytes);
            break;
        case PictureRequest::TruenDigest:
            reqTruenThumbnail(info.ip, info.httpPort);
            // The page, and this fetcher with it, may have gone during the wait.
            if (!alive)
                return;
            break;
        }
    }
}

void ThumbnailFetcher::reqTruenThumbnail(QString ip, QString port)
{
    const QNetworkRequest first = truenPictureRequest(ip, port);
    if (first.url().isEmpty())
        return;
    const int timeoutMs = AppSettings::httpTimeoutMs();
    QPointer<ThumbnailFetcher> alive(this);

    DeviceNetworkManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(first));
    HttpExchange::limitBody(reply.get(), MaxPictureBodyBytes);
    if (!HttpExchange::waitForReply(reply.get(), timeoutMs) || !alive)
        return;

    if (reply->error() == QNetworkReply::NoError) {
        takePictureBody(reply->url(), bodyOf(reply.get()));
        return;
    }
    if (reply->error() != QNetworkReply::AuthenticationRequiredError)
        return;

    const AppSettings::Account account = deviceQueryAccount(
        truenRetryAccount({ commonUsername, commonPassword }, AppSettings::truenDefaultAccount()));
    reply.reset(manager.get(digestRetryRequest(first, reply.get(), account)));
    HttpExchange::limitBody(reply.get(), MaxPictureBodyBytes);
    if (!HttpExchange::waitForReply(reply.get(), timeoutMs) || !alive)
        return;

    if (reply->error() == QNetworkReply::NoError) {
        takePictureBody(reply->url(), bodyOf(reply.get()));
    } else if (reply->error() == QNetworkReply::AuthenticationRequiredError) {
        const QString host = replyHost(reply->url());
        if (!host.isEmpty())
            emit loginFailed(host);
    }
}

void ThumbnailFetcher::imagemanagerFinished(QNetworkReply *reply)
{
    // Its error is not consulted: what decides is whether a body came back,
    // and what it says.
    takePictureBody(reply->url(), bodyOf(reply));
    reply->deleteLater();
}

void ThumbnailFetcher::provideAuthentication(QNetworkReply *reply, QAuthenticator *)
{
    const QString host = replyHost(reply->url());
    if (!host.isEmpty())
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
