/*
 * Builds the requests and form parts for both kinds of firmware upload and translates the camera's
 * progress answers into one Progress type; sending, timing and repeating are left to the caller.
 * For a plain image the order is challengeRequest, then imageRequest together with imageForm, then
 * pollRequest with its answers read by parseImageProgress. An EN image goes out with
 * enImageRequest and enImagePart, and its answers belong to parseEnProgress. Nothing is remembered
 * between calls, so each answer is judged alone.
 */
#include "protocol/RnFirmwareUpload.h"

#include "protocol/RnSetupPage.h"

#include "net/DeviceUrl.h"
#include "protocol/FirmwareUpload.h"

#include <QHttpMultiPart>
#include <QRegularExpression>

namespace RnFirmwareUpload {

namespace {

// Shared by the challenge and the upload: a Digest answer is computed for one request path, so
// both have to name the same one.
const QString kCodeUpdate = QStringLiteral("/cgi-bin/admin/code_update");

int numberOr0(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

QNetworkRequest enImageRequest(const QString &ip, const QString &webPort)
{
    return QNetworkRequest(DeviceUrl::http(ip, webPort, QStringLiteral("/admin/appupdate.cgi")));
}

QHttpPart enImagePart(QIODevice *file, const QString &uploadName)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition", QByteArrayLiteral("form-data; name=\"upfile\"; filename=\"")
                                                 + FirmwareUpload::formFileName(uploadName).toUtf8() + '"');
    part.setRawHeader("Content-Type", "multipart/form-data");
    // The part only points to the file and does not own it; the device must stay open and alive
    // until the upload has ended.
    part.setBodyDevice(file);
    return part;
}

QNetworkRequest challengeRequest(const QString &ip, const QString &webPort)
{
    QNetworkRequest request(DeviceUrl::http(ip, webPort, kCodeUpdate));
    request.setRawHeader("Content-Type", "multipart/form-data");
    request.setRawHeader("Referer", RnSetupPage::referer(ip));
    return request;
}

QByteArray imageBoundary()
{
    return QByteArrayLiteral("---------------------------7e531f11330e92");
}

QByteArray imageDisposition(const QString &uploadName)
{
    return QByteArrayLiteral("form-data; name=\"FileInput\"; filename=\"")
        + FirmwareUpload::formFileName(uploadName).toUtf8() + '"';
}

QNetworkRequest imageRequest(const QString &host, const QString &port, const QString &authorization,
                             const QString &uploadName)
{
    QNetworkRequest request(DeviceUrl::http(host, port, kCodeUpdate));
    request.setRawHeader("Content-Disposition", imageDisposition(uploadName));
    // Has to name the same boundary as the form from imageForm, or the camera could not find where
    // the part begins and ends. That is why both take it from imageBoundary().
    request.setRawHeader("Content-Type", QByteArrayLiteral("multipart/form-data; boundary=\"") + imageBoundary() + '"');
    request.setRawHeader("Authorization", authorization.toUtf8());
    request.setRawHeader("MIME-Version", "1.0");
    return request;
}

QHttpMultiPart *imageForm(QIODevice *file, const QString &uploadName)
{
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    form->setBoundary(imageBoundary());
    QHttpPart part;
    part.setRawHeader("Content-Disposition", imageDisposition(uploadName));
    part.setRawHeader("Content-Type", "application/octet-stream");
    // As with the EN part, the file is read while the request is being sent, so deleting the form
    // does not delete the device.
    part.setBodyDevice(file);
    form->append(part);
    return form;
}

QNetworkRequest pollRequest(Kind kind, const QString &ip, const QString &webPort, const AppSettings::Account &account)
{
    if (kind == Kind::EnImage)
        return QNetworkRequest(
            DeviceUrl::http(ip, webPort, QStringLiteral("/cgi-bin/getUploadStatus.cgi"), QStringLiteral("cmd=progress"), account));
    QNetworkRequest request(DeviceUrl::http(ip, webPort, QStringLiteral("/cgi-bin/admin/system_up.cgi"),
                                            QStringLiteral("submenu=upgrade&action=status"), account));
    // Only the plain image's status query carries the Referer; the EN query returns above without
    // it.
    request.setRawHeader("Referer", RnSetupPage::referer(ip));
    return request;
}

Progress parseEnProgress(const QByteArray &body)
{
    const QString text = QString::fromLatin1(body);
    const QStringList parts = text.split(QLatin1Char('/'));
    // value() gives an empty string when the answer has no such part, which numberOr0 turns into
    // 0.
    const int stage = numberOr0(parts.value(0));
    const int percent = numberOr0(parts.value(1));
    Progress progress;
    if (stage == 1) {
        progress.step = Progress::Uploading;
        // Each stage fills half of one bar, with integer division: "1/75" gives 37 and "2/75"
        // gives 87.
        progress.percent = percent / 2;
    } else if (stage == 2) {
        progress.step = Progress::Writing;
        progress.percent = percent / 2 + 50;
    } else if (text.contains(QLatin1String("0/0"))) {
        progress.step = Progress::Finished;
    }
    return progress;
}

Progress parseImageProgress(const QByteArray &body)
{
    const QString text = QString::fromLatin1(body);
    Progress progress;
    // Must come before the split, which treats the minus sign as a separator: "-1" would otherwise
    // be read as stage 1.
    if (text.contains(QLatin1Char('-'))) {
        progress.step = Progress::Failed;
        return progress;
    }
    static const QRegularExpression nonWord(QStringLiteral("\\W+"));
    const QStringList words = text.split(nonWord, Qt::SkipEmptyParts);
    // An answer such as "stage=5&percent=40" splits into stage, 5, percent, 40, so the numbers
    // stand at indexes 1 and 3. This one gives Writing at 40 percent.
    const int stage = numberOr0(words.value(1));
    const int percent = numberOr0(words.value(3));
    if (stage == 1 || stage == 2) {
        progress.step = Progress::KernelUpdating;
    } else if (stage >= 3 && stage <= 99) {
        progress.step = Progress::Writing;
        progress.percent = percent;
    } else if (stage == 100 && percent == 100) {
        // Stage 100 with a lower percent matches no branch and stays at Nothing, so the caller
        // does not take the update as finished too early.
        progress.step = Progress::Finished;
    } else if (stage == 0 && percent == 0) {
        // An answer without readable numbers ends here too, since both then count as 0.
        progress.step = Progress::Idle;
    }
    return progress;
}

} // namespace RnFirmwareUpload
