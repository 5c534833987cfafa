/*
 * Maps a device record to the HTTP request for its still picture, and a reply body to what the
 * cell should show. pictureRequest chooses address, port and account by device family and returns
 * them with a route that tells the caller how to send them. Once the body is in, pictureOutcome
 * sorts it and lets fitPicture decode and scale it. The functions share no state, so one device's
 * request cannot affect another's.
 */
#include "devicelist/ThumbnailRequests.h"

#include "base/DeviceFamily.h"
#include "base/ScanAccount.h"
#include "net/DeviceUrl.h"

#include <QBuffer>
#include <QImageReader>

namespace ThumbnailRequests {

namespace {


// An empty URL leaves the route at NoRequest, so callers must look at the route before they send
// the request.
PictureRequest direct(const QUrl &url)
{
    PictureRequest request;
    if (url.isEmpty())
        return request;
    request.route = PictureRequest::ImageManager;
    request.request.setUrl(url);
    return request;
}

} // namespace

PictureRequest pictureRequest(const camInfo &info, const AppSettings::Account &common,
                              const AppSettings::Account &cameraDefault)
{
    using DeviceFamily::Family;
    const QString &ip = info.ip;

    // The picture addresses the encoder-protocol devices by the beginning of
    // their MAC text, in any letter case.
    switch (DeviceFamily::ofByMacStart(info)) {
    case Family::Qz:
        // The one family using direct() that is asked without an account.
        return direct(DeviceUrl::http(ip, info.httpPort, QStringLiteral("/image2/jpeg")));

    case Family::RnEncoder: {
        const QString query = QStringLiteral("USER=") + DeviceUrl::queryValue(cameraDefault.user)
                              + QStringLiteral("&PWD=") + DeviceUrl::queryValue(cameraDefault.password)
                              + QStringLiteral("&InputNumber=1");
        // This family is asked on webPort; the others use httpPort or give no port.
        return direct(DeviceUrl::http(ip, info.webPort, QStringLiteral("/cgi-bin/GetImage.cgi"), query, common));
    }

    case Family::Rn: {
        PictureRequest request =
            direct(DeviceUrl::http(ip, info.httpPort, QStringLiteral("/cgi-bin/video.cgi"), QString(), common));
        if (request.route != PictureRequest::NoRequest) {
            // The cameras serve this picture only to their own setup pages.
            const QUrl setupPage = DeviceUrl::http(ip, QString(), QStringLiteral("/cgi-bin/admin/setup_main.cgi"));
            // The setup page address is built without the account, so the Referer header does not
            // carry it.
            request.request.setRawHeader("Referer", setupPage.toString().toLocal8Bit());
        }
        return request;
    }

    case Family::Omv:
        return direct(DeviceUrl::http(ip, info.httpPort, QStringLiteral("/cgi-nopriv/bmp.cgi"),
                                      QStringLiteral("type=rgb&single&size=small"), common));

    // ETRO cameras serve the picture on the default port only.
    case Family::Etro:
        return direct(DeviceUrl::http(ip, QString(), QStringLiteral("/config/jpeg.cgi"), QString(), common));

    case Family::Hitron:
        // Those recorders show a logo instead.
        if (DeviceFamily::isTrk16eRecorder(info))
            return PictureRequest();
        return direct(
            DeviceUrl::http(ip, info.httpPort, QStringLiteral("/snapshot/1/snapshot.jpg"), QString(), common));

    case Family::Tvt:
        return direct(DeviceUrl::http(ip, info.httpPort, QStringLiteral("/GetSnapshot"), QString(), common));

    case Family::Truen: {
        PictureRequest request;
        request.request = truenPictureRequest(ip, info.httpPort);
        // truenPictureRequest reports an unusable address only through an empty URL, so the route
        // depends on this test.
        if (!request.request.url().isEmpty())
            request.route = PictureRequest::TruenDigest;
        return request;
    }

    default:
        return PictureRequest();
    }
}

QNetworkRequest truenPictureRequest(const QString &ip, const QString &port)
{
    return QNetworkRequest(
        DeviceUrl::http(ip, port, QStringLiteral("/capture/ch0.jpg"), QStringLiteral("quality=60")));
}

AppSettings::Account truenRetryAccount(const AppSettings::Account &common,
                                       const AppSettings::Account &truenDefault)
{
    return commonAccountOr(common, truenDefault);
}

QImage fitPicture(const QByteArray &body, int boxWidth, int boxHeight)
{
    QBuffer buffer;
    // QBuffer ignores setData() once it is open, so the body goes in first.
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A few bytes of header can declare a picture of gigabytes; look before
    // decoding.
    const QSize declared = reader.size();
    // The product is taken in 64 bits because 65536 x 65536 would overflow an int. 8000 x 5000 is
    // exactly the limit and passes; 8001 x 5000 is dropped. When the header yields no size, read()
    // decides.
    if (declared.isValid() && qint64(declared.width()) * declared.height() > MaxPicturePixels)
        return QImage();
    const QImage image = reader.read();
    if (image.isNull())
        return QImage();
    // A 1920 x 1080 picture in a 160 x 120 box becomes 160 x 90; smaller pictures are enlarged.
    return image.scaled(boxWidth, boxHeight, Qt::KeepAspectRatio, Qt::FastTransformation);
}

PictureOutcome pictureOutcome(const QByteArray &body, int boxWidth, int boxHeight)
{
    PictureOutcome outcome;
    // Tested before the picture branch, which would take a refusal page for an unreadable image.
    // The match is case-sensitive.
    if (body.contains("Unauthorized")) {
        outcome.kind = PictureOutcome::LoginFailed;
    } else if (!body.isEmpty()) {
        outcome.kind = PictureOutcome::Picture;
        outcome.picture = fitPicture(body, boxWidth, boxHeight);
    }
    return outcome;
}

QString replyHost(const QUrl &url)
{
    return url.host();
}

} // namespace ThumbnailRequests
