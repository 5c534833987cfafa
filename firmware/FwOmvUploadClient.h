#pragma once

#include "base/camInfo.h"
#include "firmware/FwClientContext.h"

#include <QObject>
#include <QSet>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Images to OMV cameras: the camera page first (the camera takes an upload
// only after it has been asked for), then the multipart upload, then the
// reboot into the new image; a camera that answers "model changed" is sent
// one plain reboot per run instead. Widget-free: rows are named by MAC and
// their states reported by signals.
class FwOmvUploadClient : public QObject
{
    Q_OBJECT
public:
    FwOmvUploadClient(FwClientContext context, QObject *parent = nullptr);
    ~FwOmvUploadClient() override;

    // A new press of "Update Cameras" (runId: its FwRunFile::id): every
    // camera may be sent its "model changed" reboot once more, and answers
    // to earlier presses are dropped unread.
    void beginRun(int runId);
    // Asks the device's page; pageWaitEnded follows once the page has
    // delivered its first data (the upload then goes) or has failed.
    void start(const camInfo &device, const FwRunFile &run, int rowLimitMs);
    // Whether the image upload to that camera, in the latest run, has not
    // ended yet (still flowing, or its answer still within the row limit).
    bool uploadUnderWay(const QString &mac) const;
    // Whether any request of the latest run (a page, an upload, a reboot)
    // has not ended yet; requestEnded follows each one that ends.
    bool hasRequestsUnderWay() const;

    // Every request under way ends here without another signal.
    void abandon();

signals:
    void stateChanged(const QString &mac, int state, int stageSeconds);
    // The next row may start.
    void pageWaitEnded(const QString &mac);
    // A request has ended (after whatever it changed was reported).
    void requestEnded();

private:
    void sendUpload(const camInfo &device, const FwRunFile &run, int rowLimitMs);
    void answered(QNetworkReply *reply);

    FwClientContext m_context;
    QNetworkAccessManager *m_pages = nullptr;
    QNetworkAccessManager *m_uploads = nullptr;
    // Cameras (by MAC) sent a reboot for a "model changed" answer in this run.
    QSet<QString> m_modelChangedReboots;
    int m_runId = 0;
};
