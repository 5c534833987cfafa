#pragma once

#include "base/AppSettings.h"

#include <QByteArray>
#include <QHttpPart>
#include <QNetworkRequest>
#include <QString>

class QHttpMultiPart;
class QIODevice;

// Firmware uploads to RN cameras and the progress they report afterwards.
// There are two kinds of image. An "EN" image goes in one multipart POST to
// the camera's application updater, the account supplied only when the
// camera asks for it. A plain image goes to the code updater, which first
// has to refuse an empty POST so that its Digest challenge can be answered:
// the file travels in the answering POST.
//
// Every URL goes through DeviceUrl: a request for an address or a port that
// is not acceptable has an empty (invalid) URL and must not be sent.
namespace RnFirmwareUpload {

enum class Kind { EnImage, Image };

// ---- the EN image ------------------------------------------------------

// POST to "/admin/appupdate.cgi"; the Content-Type is left to the form.
QNetworkRequest enImageRequest(const QString &ip, const QString &webPort);
// The form's one part: name "upfile", the file as its body.
QHttpPart enImagePart(QIODevice *file, const QString &uploadName);

// ---- the plain image ---------------------------------------------------

// The empty POST to "/cgi-bin/admin/code_update" that draws the challenge:
// Content-Type "multipart/form-data" without a boundary, and the camera's
// own setup page (without port) as Referer.
QNetworkRequest challengeRequest(const QString &ip, const QString &webPort);

// The fixed boundary of the camera's upgrade page.
QByteArray imageBoundary();
// form-data; name="FileInput"; filename="<name>"
QByteArray imageDisposition(const QString &uploadName);
// The upload to "/cgi-bin/admin/code_update" of host:port with the Digest
// answer (the Authorization value) and the headers the camera checks.
QNetworkRequest imageRequest(const QString &host, const QString &port, const QString &authorization,
                             const QString &uploadName);
// One part "FileInput" with the file as "application/octet-stream", under
// imageBoundary(). The caller owns the returned form.
QHttpMultiPart *imageForm(QIODevice *file, const QString &uploadName);

// ---- progress ----------------------------------------------------------

// The progress query of the kind, with the account in the URL's user-info
// part (set through QUrl's setters, so any password character survives).
QNetworkRequest pollRequest(Kind kind, const QString &ip, const QString &webPort,
                            const AppSettings::Account &account);

// What one answer to the progress query says.
struct Progress
{
    enum Step {
        Nothing,        // nothing to act on
        Uploading,      // EN stage 1: the file is still arriving
        Writing,        // EN stage 2, or plain stages 3 to 99: the upload is done
        Finished,       // EN "0/0" (meaningful only once the upload is done), plain 100 and 100
        KernelUpdating, // plain stages 1 and 2
        Idle,           // plain 0 and 0: not started yet, or given up
        Failed,         // plain answer holding "-"
    };
    Step step = Nothing;
    int percent = 0;
};

// "stage/percent": stage 1 is 0 to 50 %, stage 2 50 to 100 %.
Progress parseEnProgress(const QByteArray &body);
// Words of letters, digits and "_": the second is the stage, the fourth
// the percent. Missing numbers count as 0.
Progress parseImageProgress(const QByteArray &body);

} // namespace RnFirmwareUpload
