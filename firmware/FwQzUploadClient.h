#pragma once

#include "base/camInfo.h"
#include "firmware/FwClientContext.h"

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Kernel and server images to the maker's own cameras (QZ): one multipart
// upload per camera, judged by the words "upgrade complete" in the answer,
// and the reboot request that the dialog sends for a row that took it. Widget-free; the dialog paints what the signal
// says. Every upload is bounded by its idle time while the image is sent
// and by the row limit in all, so a camera that writes its flash before it
// answers is waited for and one that never finishes still ends.
class FwQzUploadClient : public QObject
{
    Q_OBJECT
public:
    FwQzUploadClient(FwClientContext context, QObject *parent = nullptr);
    ~FwQzUploadClient() override;

    // Sends run's image (kernel or server by its type) to the device. A
    // device without a usable address or port, or an image that cannot be
    // read, ends at once as not taken.
    void start(const camInfo &device, const FwRunFile &run, int rowLimitMs);

    // Asks the camera at ip:webPort to restart into the image it took; its
    // answer is not read.
    void reboot(const QString &ip, const QString &webPort);

    // Every request under way ends here without another signal.
    void abandon();

signals:
    // The camera's answer to the upload of the row with that MAC, sent for
    // run (the dialog judges it against that run).
    void uploadEnded(const QString &mac, bool taken, const FwRunFile &run);

private:
    void answered(QNetworkReply *reply, const FwRunFile &run);

    FwClientContext m_context;
    QNetworkAccessManager *m_uploads = nullptr;
    // The reboot requests: their answers are never read.
    QNetworkAccessManager *m_reboots = nullptr;
};
