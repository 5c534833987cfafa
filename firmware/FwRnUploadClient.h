#pragma once

#include "base/camInfo.h"
#include "firmware/FwClientContext.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

class Pacer;
class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;

// Images to RN cameras and the poll that follows each camera to its end.
// An EN image goes in one multipart upload (the account offered when the
// camera asks); a plain image first draws the camera's challenge with an
// empty request and goes in the Digest-answered retry, sent once per camera
// and run. After the uploads the poll asks every camera whose row still
// waits for its upgrade state, every 6 s, and reports what it reads, until
// the row has ended or its limit has passed ("Timeout").
// Widget-free: rows are named by MAC, their states reported by signals and
// read back through the context (the poll skips the rows that have ended).
class FwRnUploadClient : public QObject
{
    Q_OBJECT
public:
    FwRnUploadClient(FwClientContext context, QObject *parent = nullptr);
    ~FwRnUploadClient() override;

    // A new press of "Update Cameras" (runId: its FwRunFile::id): the
    // cameras of earlier runs are no longer followed, their answers are
    // dropped unread, and each camera may be sent its Digest answer again.
    void beginRun(int runId);
    // rowLimitMs bounds the row: a row the poll still follows when it has
    // passed ends as "Timeout". While the image is on its way the limit
    // waits; it counts again from the image's last byte (of the last pass,
    // when Qt sends the image again), and also bounds the wait for the
    // camera's answer to the upload.
    void start(const camInfo &device, const FwRunFile &run, int rowLimitMs);
    // Every row of the run has been started: the poll begins, judging the
    // answers by run's image kind.
    void startPolling(const FwRunFile &run);

    // One poll tick (the timer's; tests call it themselves).
    void poll();
    QTimer &pollTimer() { return m_pollTimer; }
    // The time between two ticks of the timer, 6 s. A test that ticks the
    // poll itself sets one that never comes within it, as the client starts
    // the timer again whenever a row waits.
    void setPollIntervalMs(int ms);

    // When the camera last answered its upload (or was started): a plain
    // image's camera that reports nothing for 180 s after its image upload
    // has ended times out; while the image is on its way it is receiving.
    QDateTime lastActivity(const QString &mac) const { return m_cameras.value(mac).lastActivity; }
    void setLastActivity(const QString &mac, const QDateTime &when);

    // Whether any request of the latest run (an upload, a poll) has not
    // ended yet, or a poll tick is sending; requestEnded follows each
    // request that ends.
    bool hasRequestsUnderWay() const;

    // Timer, pauses and requests under way end here without another signal.
    void abandon();

signals:
    void stateChanged(const QString &mac, int state, int stageSeconds, int percent);
    // The camera reports the image written (the Version cell takes run's version).
    void imageTaken(const QString &mac, const FwRunFile &run);
    // A request has ended (after whatever it changed was reported).
    void requestEnded();

private:
    struct Camera
    {
        QString ip;
        QString webPort;
        // The camera has reported its upload done: from then on a camera
        // that stops answering is restarting with the image.
        bool uploadDone = false;
        QDateTime lastActivity;
        // Counts from the start until an image upload begins, and from the
        // image's last byte once the upload has ended.
        QDeadlineTimer rowLimit;
        // The row has ended at its limit: nothing the camera says moves it.
        bool limitReached = false;
    };

    bool enMultipart(QHttpMultiPart *form, const QString &path);
    void uploadAnswered(QNetworkReply *reply, const FwRunFile &run, int rowLimitMs);
    void sendDigestRetry(QNetworkReply *refused, const FwRunFile &run, const QString &mac, int rowLimitMs);
    // The image goes, bounded as an upload.
    void followImage(QNetworkReply *reply, const FwRunFile &run, int rowLimitMs);
    // The row's limit: its upload's while the image is on its way, its own
    // once the upload has ended.
    QDeadlineTimer rowLimitOf(const QString &mac) const;
    void pollAnswered(QNetworkReply *reply);
    bool anyRowWaits() const;
    // After an answer or a tick: the poll stops when no row waits, and
    // runs again when one does.
    void pollWhileRowsWait();
    void fail(const QString &mac);

    FwClientContext m_context;
    QNetworkAccessManager *m_uploads = nullptr;
    QNetworkAccessManager *m_polls = nullptr;
    Pacer *m_pacer = nullptr;
    QTimer m_pollTimer;
    int m_pollIntervalMs;
    // The cameras of the latest run, in the order they were started.
    QHash<QString, Camera> m_cameras;
    QStringList m_order;
    // Cameras (by MAC) sent their Digest answer in this run.
    QSet<QString> m_digestSent;
    // The file of the latest RN run, which the poll judges by.
    FwRunFile m_pollRun;
    int m_runId = 0;
    // Poll ticks sending their requests (each pauses between them).
    int m_polling = 0;
};
