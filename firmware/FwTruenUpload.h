#pragma once

#include "base/AppSettings.h"
#include "base/camInfo.h"

#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

// One TRUEN camera's firmware upgrade, from the parameter that names the
// image to the pause after the camera took it. It runs on the event loop:
// every step waits for its reply (bounded by the time-out setting) or for
// its timer, so the window keeps answering and can stop it at any point.
//
// The camera must challenge the parameter request; the Digest answer is
// sent once, and the upload reuses that request with its Authorization
// header. stateChanged reports the row states (FwUpdateState) as they
// come; finished comes once, at the end of every path.
class FwTruenUpload : public QObject
{
    Q_OBJECT
public:
    FwTruenUpload(const camInfo &device, const QString &imagePath, const AppSettings::Account &account,
                  int rebootPauseMs, QObject *parent = nullptr);
    ~FwTruenUpload() override;

    void start();
    // Ends whatever is under way without another signal.
    void abandon();

signals:
    void stateChanged(int state);
    void finished();

private:
    void parameterRefused(QNetworkReply *reply);
    void parameterAnswered(QNetworkReply *reply);
    void uploadAnswered(QNetworkReply *reply);
    void end(int state);
    void endQuietly();

    camInfo m_device;
    QString m_imagePath;
    AppSettings::Account m_account;
    int m_rebootPauseMs;
    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QNetworkRequest m_authorized;
    QTimer m_rebootPause;
    bool m_ended = false;
};
