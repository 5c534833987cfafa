/*
 * Prepares the two requests of a TRUEN firmware upload without sending either. userInfoUrl
 * announces the image's name first; the accepted request then goes into uploadRequest, and form
 * supplies the body to post with it.
 */
#include "protocol/TruenFirmwareUpload.h"

#include "net/DeviceUrl.h"
#include "protocol/FirmwareUpload.h"
#include "protocol/TruenParams.h"

#include <QFileInfo>
#include <QHttpMultiPart>

namespace TruenFirmwareUpload {

QString userInfoKey()
{
    return QStringLiteral("SYS_REMOTEUPGRADEUSERINFO");
}

bool isTusImage(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the text after the last dot counts, so "cam.v2.tus" passes; a name without a dot fails.
    return dot >= 0 && name.mid(dot + 1) == QLatin1String("tus");
}

QUrl userInfoUrl(const QString &ip, const QString &httpPort, const QString &uploadName)
{
    return truenWriteParamUrl(ip, httpPort, { { userInfoKey(), uploadName } });
}

QNetworkRequest uploadRequest(const QNetworkRequest &authorized, const QString &ip, const QString &webPort)
{
    // The copy keeps the Authorization header; the URL and the three headers below are replaced.
    QNetworkRequest request(authorized);
    request.setUrl(DeviceUrl::http(ip, webPort, QStringLiteral("/progress.html")));
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=fwupgrade");
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Connection", "keep-alive");
    return request;
}

QHttpMultiPart *form(QIODevice *file, const QString &uploadName)
{
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // Must equal the boundary in uploadRequest's Content-Type, or the receiver cannot split the
    // parts.
    form->setBoundary("fwupgrade");
    QHttpPart size;
    size.setRawHeader("Content-Disposition", "form-data; name=\"MAX_FILE_SIZE\"");
    size.setBody("30000000");
    form->append(size);
    QHttpPart image;
    image.setRawHeader("Content-Disposition", QByteArrayLiteral("form-data; name=\"upgrade\"; filename=\"")
                                                  + FirmwareUpload::formFileName(uploadName).toUtf8() + '"');
    image.setRawHeader("Content-Type", "application/octet-stream");
    // The file is read while the upload runs and the form does not own it, so it must stay open
    // until the reply finishes.
    image.setBodyDevice(file);
    form->append(image);
    return form;
}

} // namespace TruenFirmwareUpload
