#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

class QHttpMultiPart;
class QIODevice;

// Firmware uploads to the maker's cameras (QZ) and to OMV cameras: HTTP
// multipart forms posted to the cameras' own upgrade CGI programs, shaped
// the way the cameras' web pages send them (the cameras check the field
// names and, some of them, the headers), and the reboot requests that follow.
//
// Every request's URL goes through DeviceUrl: a request for an address or a
// port that is not acceptable has an empty (invalid) URL and must not be
// sent. The forms take the firmware file as a body device, so it is
// streamed from disk while the request goes out; the device must stay open
// until the reply has finished (parent it to the form, the form to the reply).

namespace FirmwareUpload {

// "Basic " + Base64(user ":" password). The caller picks the 8-bit encoding
// the family expects.
QByteArray basicAuthorization(const QByteArray &user, const QByteArray &password);

// The file name as it stands in a part's filename="..." parameter: a double
// quote, a carriage return or a line feed would end the parameter or the
// header line, so each is written as its %XX form, as browsers do.
QString formFileName(const QString &uploadName);

// "http://" + ip + ":" + port, as the cameras' pages name themselves in the
// Origin and Referer headers (an empty port leaves the colon bare).
QString baseUrlText(const QString &ip, const QString &port);

} // namespace FirmwareUpload

namespace QzFirmwareUpload {

enum class Image { Kernel, Server };

// The fixed boundary the cameras' upgrade page uses for each image.
QByteArray boundary(Image image);
// "/cgi-bin/kernelupgrade.cgi" or "/cgi-bin/serverupgrade.cgi".
QString path(Image image);

// The upload POST to ip:webPort with its headers in the page's order; the
// account goes as a Basic header in the local 8-bit encoding.
QNetworkRequest request(const QString &ip, const QString &webPort, Image image, const QString &user,
                        const QString &password);

// Kernel: one part "kernel_file". Server: "Q_UPLOAD_ID" = "server", then
// "server_file". The file parts carry "application/octet-stream" and the
// file as their body. The caller owns the returned form.
QHttpMultiPart *form(Image image, QIODevice *file, const QString &uploadName);

// A camera that took the image says "upgrade complete" (any letter case).
bool isUpgradeComplete(const QByteArray &body);

// The reboot after a successful upload: POST rebootBody() to
// "/cgi-bin/system.cgi" of ip:webPort.
QNetworkRequest rebootRequest(const QString &ip, const QString &webPort, const QString &user,
                              const QString &password);
QByteArray rebootBody();

} // namespace QzFirmwareUpload

namespace OmvFirmwareUpload {

// GET "/priv/cam.html": the camera prepares its upload after this page has
// been asked for.
QNetworkRequest pageRequest(const QString &ip, const QString &webPort);

// The upload POST to "/cgi-bin/code_update.cgi" with its headers in the
// page's order; the account goes as a Basic header in Latin-1. The
// Content-Type is left to the form (its own generated boundary).
QNetworkRequest request(const QString &ip, const QString &webPort, const QString &user, const QString &password);

// "file_1" (the file, "application/octet-stream"), then "text" = "Upload".
// The caller owns the returned form.
QHttpMultiPart *form(QIODevice *file, const QString &uploadName);

// The camera's answer when the image belongs to another model: it wants a
// plain reboot (GET modelChangedRebootRequest) instead.
bool isModelChanged(const QByteArray &body);

// After a successful upload: POST rebootToVersionBody() to
// "/cgi-bin/reboot_to_vers.cgi". host and port as the upload's URL had them
// (port empty for the default).
QNetworkRequest rebootToVersionRequest(const QString &host, const QString &port);
QByteArray rebootToVersionBody();
QNetworkRequest modelChangedRebootRequest(const QString &host, const QString &port);

} // namespace OmvFirmwareUpload
