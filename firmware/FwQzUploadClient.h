#pragma once

#include "base/camInfo.h"
#include "firmware/FwClientContext.h"

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Kernel and server images to the maker's own cameras (QZ): one multipart
// upload per camera, judged by the words "upgrade complete" in the answer;
// a camera that took its image has its row's version text rewritten and is
// asked to restart into it. Widget-free; the dialog paints what the signals
// say. An upload is cut off only when the image stands still on its way;
// once its last byte has gone the camera's answer is waited for up to the
// row limit, so a camera that writes its flash before it answers is waited
// for and one that never answers still ends.
class FwQzUploadClient : public QObject
{
    Q_OBJECT
public:
    FwQzUploadClient(FwClientContext context, QObject *parent = nullptr);
    ~FwQzUploadClient() override;

    // A new press of "Update Cameras" (runId: its FwRunFile::id): answers
    // to earlier presses change nothing and send no reboot, since the camera
    // may be taking this run's image.
    void beginRun(int runId);
    // Sends run's image (kernel or server by its type) to the device. A
    // device without a usable address or port, or an image that cannot be
    // read, ends at once as not taken.
    void start(const camInfo &device, const FwRunFile &run, int rowLimitMs);

    // Whether the image upload to that camera, in the latest run, has not
    // ended yet (still flowing, or its answer still within the row limit).
    bool uploadUnderWay(const QString &mac) const;
    // Whether any request of the latest run (an upload, a reboot) has not
    // ended yet; requestEnded follows each one that ends.
    bool hasRequestsUnderWay() const;

    // Every request under way ends here without another signal.
    void abandon();

signals:
    // Failed when the camera did not take the image; Rebooting once it did.
    void stateChanged(const QString &mac, int state, int stageSeconds);
    // The Version cell's new text for a camera that took the image: the
    // image's line (kernel or server) replaced by run's version.
    void versionChanged(const QString &mac, const QString &text);
    // A request has ended (after whatever it changed was reported).
    void requestEnded();

private:
    void answered(const QString &mac, bool taken, const camInfo &device, const FwRunFile &run);
    // Asks the camera at ip:webPort to restart into the image it took; its
    // answer is not read.
    void reboot(const QString &mac, const QString &ip, const QString &webPort);

    FwClientContext m_context;
    QNetworkAccessManager *m_uploads = nullptr;
    // The reboot requests: their answers are never read.
    QNetworkAccessManager *m_reboots = nullptr;
    int m_runId = 0;
};
