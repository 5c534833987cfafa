#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

class QHttpMultiPart;
class QIODevice;

// Firmware uploads to TRUEN cameras. The camera first has to be told the
// image's file name through its parameter interface (behind Digest); the
// upload that follows carries the same Authorization header and goes to
// the camera's web port.
namespace TruenFirmwareUpload {

// The parameter that names the image.
QString userInfoKey();

// Only images whose suffix is exactly "tus" (letter case counts).
bool isTusImage(const QString &path);

// WriteParam of userInfoKey() = uploadName on ip:httpPort; the name is
// percent-encoded, so no character of it can add a parameter of its own.
QUrl userInfoUrl(const QString &ip, const QString &httpPort, const QString &uploadName);

// The upload: authorized (the accepted parameter request, its
// Authorization header kept) sent to "/progress.html" on ip:webPort with the
// headers the camera's page sends. An empty (invalid) URL when ip or webPort
// is not acceptable.
QNetworkRequest uploadRequest(const QNetworkRequest &authorized, const QString &ip, const QString &webPort);

// "MAX_FILE_SIZE" = "30000000", then "upgrade" with the file, under the
// boundary "fwupgrade". The caller owns the returned form.
QHttpMultiPart *form(QIODevice *file, const QString &uploadName);

} // namespace TruenFirmwareUpload
