#include "devicelist/ThumbnailRequests.h"

#include "base/DeviceKinds.h"
#include "net/DeviceUrl.h"

#include <QBuffer>
#include <QImageReader>

namespace ThumbnailRequests {

namespace {

// The account goes in through QUrl's own setters: they escape whatever the
// user-info part cannot hold literally ("@", ":", "#", "%", "/"), which a
// hand-built URL text would get wrong.
QUrl withAccount(QUrl url, const AppSettings::Account &account)
{
    if (url.isEmpty())
        return url;
    url.setUserName(account.user);
    url.setPassword(account.password);
    return url;
}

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

bool isEncoderProtocolPictureMac(const QString &mac)
{
    return mac.toUpper().startsWith(encoderMacBlock());
}

PictureRequest pictureRequest(const camInfo &info, const AppSettings::Account &common,
                              const AppSettings::Account &cameraDefault)
{
    const QString &type = info.type;
    const QString &ip = info.ip;

    if (type == QLatin1String("QZ"))
        return direct(DeviceUrl::http(ip, info.httpPort, QStringLiteral("/image2/jpeg")));

    if (type == QLatin1String("RN")) {
        if (isEncoderProtocolPictureMac(info.mac)) {
            const QString query = QStringLiteral("USER=") + DeviceUrl::queryValue(cameraDefault.user)
                                  + QStringLiteral("&PWD=") + DeviceUrl::queryValue(cameraDefault.password)
                                  + QStringLiteral("&InputNumber=1");
            return direct(withAccount(
                DeviceUrl::http(ip, info.webPort, QStringLiteral("/cgi-bin/GetImage.cgi"), query), common));
        }
        PictureRequest request =
            direct(withAccount(DeviceUrl::http(ip, info.httpPort, QStringLiteral("/cgi-bin/video.cgi")), common));
        if (request.route != PictureRequest::NoRequest) {
            // The cameras serve this picture only to their own setup pages.
            request.request.setRawHeader(
                "Referer", (QStringLiteral("http://") + ip + QStringLiteral("/cgi-bin/admin/setup_main.cgi")).toLocal8Bit());
        }
        return request;
    }

    if (type == QLatin1String("OMV")) {
        return direct(withAccount(DeviceUrl::http(ip, info.httpPort, QStringLiteral("/cgi-nopriv/bmp.cgi"),
                                                  QStringLiteral("type=rgb&single&size=small")),
                                  common));
    }

    // ETRO cameras serve the picture on the default port only.
    if (type == QLatin1String("ETRO"))
        return direct(withAccount(DeviceUrl::http(ip, QString(), QStringLiteral("/config/jpeg.cgi")), common));

    if (type == QLatin1String("HITRON")) {
        // Those recorders show a logo instead.
        if (info.model.contains(QLatin1String("QZ-TRK16E")))
            return PictureRequest();
        return direct(
            withAccount(DeviceUrl::http(ip, info.httpPort, QStringLiteral("/snapshot/1/snapshot.jpg")), common));
    }

    if (type == QLatin1String("TVT"))
        return direct(withAccount(DeviceUrl::http(ip, info.httpPort, QStringLiteral("/GetSnapshot")), common));

    if (type == QLatin1String("TRUEN")) {
        PictureRequest request;
        request.request = truenPictureRequest(ip, info.httpPort);
        if (!request.request.url().isEmpty())
            request.route = PictureRequest::TruenDigest;
        return request;
    }

    return PictureRequest();
}

QNetworkRequest truenPictureRequest(const QString &ip, const QString &port)
{
    return QNetworkRequest(
        DeviceUrl::http(ip, port, QStringLiteral("/capture/ch0.jpg"), QStringLiteral("quality=60")));
}

AppSettings::Account truenRetryAccount(const AppSettings::Account &common,
                                       const AppSettings::Account &truenDefault)
{
    if (common.user.isEmpty() || common.password.isEmpty())
        return truenDefault;
    return common;
}

QImage fitPicture(const QByteArray &body, int boxWidth, int boxHeight)
{
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A few bytes of header can declare a picture of gigabytes; look before
    // decoding.
    const QSize declared = reader.size();
    if (declared.isValid() && qint64(declared.width()) * declared.height() > MaxPicturePixels)
        return QImage();
    const QImage image = reader.read();
    if (image.isNull())
        return QImage();
    return image.scaled(boxWidth, boxHeight, Qt::KeepAspectRatio, Qt::FastTransformation);
}

PictureOutcome pictureOutcome(const QByteArray &body, int boxWidth, int boxHeight)
{
    PictureOutcome outcome;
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
