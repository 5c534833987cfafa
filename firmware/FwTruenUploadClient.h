#pragma once

#include "base/AppSettings.h"
#include "base/camInfo.h"
#include "firmware/FwClientContext.h"

#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

// TRUEN cameras' firmware upgrades, one camera at a time: the parameter
// that names the image, the upload, and the pause after the camera took it.
// It runs on the event loop: every step waits for its reply (the parameter
// write bounded by the command time-out, the upload cut off only when it
// stands still and its answer waited for up to the row limit) or for its
// timer, so the window keeps answering and can stop it at any point.
//
// The camera must challenge the parameter request; the Digest answer is
// sent once, and the upload reuses that request with its Authorization
// header. stateChanged reports the row states (FwUpdateState) as they
// come; finished comes once per camera, at the end of every path.
// Widget-free: the row is named by its MAC.
class FwTruenUploadClient : public QObject
{
    Q_OBJECT
public:
    FwTruenUploadClient(FwClientContext context, QObject *parent = nullptr);
    ~FwTruenUploadClient() override;

    // True from start() until finished (or abandon()).
    bool isBusy() const { return m_busy; }
    // Starts the camera's upgrade; ignored while another one runs.
    // rebootPauseMs: how long the row shows "Rebooting..." after the camera
    // took the image; uploadLimitMs: the longest the camera may take to
    // answer once the image's last byte has gone.
    void start(const camInfo &device, const FwRunFile &run, int rebootPauseMs, int uploadLimitMs);
    // Ends whatever is under way without another signal.
    void abandon();

signals:
    void stateChanged(const QString &mac, int state);
    void finished(const QString &mac);

private:
    void begin();
    void parameterRefused(QNetworkReply *reply);
    void parameterAnswered(QNetworkReply *reply);
    void uploadAnswered(QNetworkReply *reply);
    void end(int state);

    FwClientContext m_context;
    QNetworkAccessManager *m_manager = nullptr;
    camInfo m_device;
    QString m_imagePath;
    AppSettings::Account m_account;
    int m_uploadLimitMs = 0;
    QPointer<QNetworkReply> m_reply;
    QNetworkRequest m_authorized;
    QTimer m_rebootPause;
    bool m_busy = false;
};
