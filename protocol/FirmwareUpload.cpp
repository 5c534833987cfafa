/*
 * Builds the HTTP requests and multipart forms that carry a firmware image to QZ and OMV cameras,
 * the checks on the cameras' answers, and the reboot requests that follow. Nothing is sent here: a
 * caller posts request() together with form(), hands the reply's body to the family's check, and
 * then sends the matching reboot request. For QZ, request() and form() must be given the same
 * image, since both use the boundary fixed for it. Both families share the part helpers and the
 * header values.
 */
#include "protocol/FirmwareUpload.h"

#include "net/DeviceUrl.h"

#include <QHttpMultiPart>
#include <QHttpPart>
#include <QIODevice>

namespace {

const QByteArray kAcceptPage = "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8";
// Qt leaves decompression to the application when a request sets Accept-Encoding itself, so a
// reply the camera compresses reaches the caller still compressed.
const QByteArray kAcceptEncoding = "gzip,deflate,sdch";
const QByteArray kAcceptLanguage = "en-US,en;q=0.8";

QHttpPart filePart(const QByteArray &fieldName, QIODevice *file, const QString &uploadName)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArray("form-data; name=\"" + fieldName + "\"; filename=\"")
                       + FirmwareUpload::formFileName(uploadName).toUtf8() + '"');
    part.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    // The part stores only the pointer and does not take ownership; the bytes are read while the
    // form is being sent.
    part.setBodyDevice(file);
    return part;
}

QHttpPart textPart(const QByteArray &fieldName, const QByteArray &value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QByteArray("form-data; name=\"" + fieldName + '"'));
    part.setBody(value);
    return part;
}

} // namespace

namespace FirmwareUpload {

QByteArray basicAuthorization(const QByteArray &user, const QByteArray &password)
{
    // User "a" with password "b" gives "Basic YTpi". The receiver splits at the first colon, so a
    // password may contain one but a user name may not.
    return "Basic " + (user + ':' + password).toBase64();
}

QString formFileName(const QString &uploadName)
{
    QString name = uploadName;
    // Percent signs already in the name stay as they are: my"fw.bin becomes my%22fw.bin, and a
    // name that already holds %22 passes unchanged.
    name.replace(QLatin1Char('"'), QLatin1String("%22"));
    name.replace(QLatin1Char('\r'), QLatin1String("%0D"));
    name.replace(QLatin1Char('\n'), QLatin1String("%0A"));
    return name;
}

QString baseUrlText(const QString &ip, const QString &port)
{
    // Joins the texts without checking them. The result is meant for header values; the address a
    // request goes to comes from DeviceUrl.
    return QStringLiteral("http://") + ip + QLatin1Char(':') + port;
}

} // namespace FirmwareUpload

namespace QzFirmwareUpload {

QByteArray boundary(Image image)
{
    // Used twice per upload, in the Content-Type header and in the form itself. The two must
    // agree, or the receiver cannot find the parts in the body.
    return image == Image::Server ? QByteArrayLiteral("----WebKitFormBoundarye3lDzQECAFP7NTuf")
                                  : QByteArrayLiteral("----WebKitFormBoundary2UgXiY19wHjHLp9u");
}

QString path(Image image)
{
    return image == Image::Server ? QStringLiteral("/cgi-bin/serverupgrade.cgi")
                                  : QStringLiteral("/cgi-bin/kernelupgrade.cgi");
}

QNetworkRequest request(const QString &ip, const QString &webPort, Image image, const QString &user,
                        const QString &password)
{
    QNetworkRequest request(DeviceUrl::http(ip, webPort, path(image)));
    const QByteArray base = FirmwareUpload::baseUrlText(ip, webPort).toUtf8();
    request.setRawHeader("Authorization", FirmwareUpload::basicAuthorization(user.toLocal8Bit(), password.toLocal8Bit()));
    request.setRawHeader("Accept", kAcceptPage);
    request.setRawHeader("Cache-Control", "max-age=0");
    request.setRawHeader("DNT", "1");
    request.setRawHeader("Origin", base);
    request.setRawHeader("Referer", base + "/firmware.html?submenuid=4_1");
    request.setRawHeader("Accept-Encoding", kAcceptEncoding);
    request.setRawHeader("Accept-Language", kAcceptLanguage);
    // Qt fills in a form's Content-Type only when the request has none, so this value stands and
    // must name the boundary that form() sets for the same image.
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary(image));
    return request;
}

QHttpMultiPart *form(Image image, QIODevice *file, const QString &uploadName)
{
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multiPart->setBoundary(boundary(image));
    if (image == Image::Server) {
        multiPart->append(textPart("Q_UPLOAD_ID", "server"));
        multiPart->append(filePart("server_file", file, uploadName));
    } else {
        multiPart->append(filePart("kernel_file", file, uploadName));
    }
    return multiPart;
}

bool isUpgradeComplete(const QByteArray &body)
{
    // Searches a lower-cased copy of the whole body, so the phrase may sit anywhere inside a page;
    // an empty body counts as not complete.
    return body.toLower().contains("upgrade complete");
}

QNetworkRequest rebootRequest(const QString &ip, const QString &webPort, const QString &user,
                              const QString &password)
{
    QNetworkRequest request(DeviceUrl::http(ip, webPort, QStringLiteral("/cgi-bin/system.cgi")));
    const QByteArray base = FirmwareUpload::baseUrlText(ip, webPort).toUtf8();
    request.setRawHeader("Connection", "keep-alive");
    request.setRawHeader("Authorization", FirmwareUpload::basicAuthorization(user.toLocal8Bit(), password.toLocal8Bit()));
    // The cameras' own page sends this misspelt header beside the real one.
    request.setRawHeader("Context-Type", "application/x-www-form-urlencoded");
    // rebootBody() has the shape of a form field, yet it goes out announced as plain text.
    request.setRawHeader("Content-Type", "text/plain;charset=UTF-8");
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("DNT", "1");
    request.setRawHeader("Origin", base);
    request.setRawHeader("Referer", base + "/cgi-bin/admin/setup_main.cgi");
    request.setRawHeader("Accept-Encoding", kAcceptEncoding);
    request.setRawHeader("Accept-Language", kAcceptLanguage);
    return request;
}

QByteArray rebootBody()
{
    return QByteArrayLiteral("reboot=true");
}

} // namespace QzFirmwareUpload

namespace OmvFirmwareUpload {

QNetworkRequest pageRequest(const QString &ip, const QString &webPort)
{
    // Sets no Authorization header, unlike request() below.
    return QNetworkRequest(DeviceUrl::http(ip, webPort, QStringLiteral("/priv/cam.html")));
}

QNetworkRequest request(const QString &ip, const QString &webPort, const QString &user, const QString &password)
{
    QNetworkRequest request(DeviceUrl::http(ip, webPort, QStringLiteral("/cgi-bin/code_update.cgi")));
    const QByteArray base = FirmwareUpload::baseUrlText(ip, webPort).toUtf8();
    // Characters outside Latin-1 are lost in this conversion, whereas the QZ requests use the
    // local 8-bit encoding; the two are not interchangeable for accounts with such characters.
    request.setRawHeader("Authorization", FirmwareUpload::basicAuthorization(user.toLatin1(), password.toLatin1()));
    request.setRawHeader("Cache-Control", "max-age=0");
    request.setRawHeader("Accept", kAcceptPage);
    request.setRawHeader("Accept-Encoding", kAcceptEncoding);
    request.setRawHeader("Accept-Language", kAcceptLanguage);
    request.setRawHeader("Referer", base + "/priv/code_update.html?submit=Update+Firmware");
    request.setRawHeader("DNT", "1");
    request.setRawHeader("Origin", base);
    return request;
}

QHttpMultiPart *form(QIODevice *file, const QString &uploadName)
{
    // Keeps the boundary QHttpMultiPart generates. request() has to go on leaving Content-Type
    // unset so that Qt can announce this one.
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multiPart->append(filePart("file_1", file, uploadName));
    multiPart->append(textPart("text", "Upload"));
    return multiPart;
}

bool isModelChanged(const QByteArray &body)
{
    // Decides which reboot follows: on a match modelChangedRebootRequest, a GET without a body,
    // otherwise after a successful upload the POST of rebootToVersionBody().
    return body.toLower().contains("model changed");
}

QNetworkRequest rebootToVersionRequest(const QString &host, const QString &port)
{
    QNetworkRequest request(DeviceUrl::http(host, port, QStringLiteral("/cgi-bin/reboot_to_vers.cgi")));
    // What a form post would say; without it the network layer guesses the same and warns.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    return request;
}

QByteArray rebootToVersionBody()
{
    // A bare word with no "=value", unlike the QZ body "reboot=true".
    return QByteArrayLiteral("reboot");
}

QNetworkRequest modelChangedRebootRequest(const QString &host, const QString &port)
{
    // Goes to reboot.cgi, not reboot_to_vers.cgi, and needs no Content-Type because a GET carries
    // no body.
    return QNetworkRequest(DeviceUrl::http(host, port, QStringLiteral("/cgi-bin/reboot.cgi")));
}

} // namespace OmvFirmwareUpload
