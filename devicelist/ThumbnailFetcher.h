#pragma once

#include "base/camInfo.h"

#include <QImage>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

// Fetches the camera pictures of the device list. It knows nothing of the
// table: it reports each device's outcome by the address text of the row it
// belongs to, and the page puts it into the cell.
//
// Every request is bounded by the HTTP time-out setting, so a camera that
// never answers leaves its cell as it was. No account ever reaches a log line.
//
// Nothing here waits in an event loop of its own: a wait inside the caller
// would run whatever the user clicks meanwhile (a scan, a dialog, another
// refresh) nested inside the call that asked for the pictures.
class ThumbnailFetcher : public QObject
{
    Q_OBJECT
public:
    explicit ThumbnailFetcher(int pictureWidth, int pictureHeight, QObject *parent = nullptr);

    QNetworkAccessManager *imageManager() const { return m_imageManager; }

    // Starts a picture run: one request per device of a picture family, with
    // the common camera account, in the order of devices. A TRUEN camera is
    // asked on its own, and the devices after it only once its exchange has
    // ended. Returns at once. devices is a copy, so a scan that clears the
    // device table meanwhile does not disturb the run. An earlier run still
    // going is stopped first: what it would still get back belongs to a table
    // or an account that has been replaced.
    void requestPictures(DeviceTable devices);

    // Ends the current run where it is: nothing more is sent, the requests on
    // their way are aborted, and no answer of it reaches the table.
    void stop();

    // Whether the current run still has devices to ask or answers to wait for.
    bool isRunning() const;

signals:
    // A picture (null when the camera's body was no image) for the row of host.
    void pictureArrived(const QString &host, const QImage &picture);
    // The camera refused the account.
    void loginFailed(const QString &host);

public slots:
    // Fetches one TRUEN picture: a GET without credentials, and after the
    // camera's 401 one more with a Digest header, each bounded. The walk of
    // the run goes on when the exchange has ended.
    void reqTruenThumbnail(QString ip, QString port);

private slots:
    void imagemanagerFinished(QNetworkReply *reply);
    // The camera refused the account in the URL (or asked for one where none
    // is sent): mark the row and give up on the request, never answering.
    void provideAuthentication(QNetworkReply *reply, QAuthenticator *authenticator);

private:
    // Sends the requests of the run from m_next on, up to the next TRUEN
    // camera, whose exchange resumes the walk when it ends.
    void walk();
    void truenReplyFinished(QNetworkReply *reply);
    // Ends the TRUEN exchange in progress, if any; abort drops its reply.
    void endTruenExchange(bool abort);
    QNetworkReply *sendTruen(const QNetworkRequest &request);
    bool ofCurrentRun(const QNetworkReply *reply) const;
    void takePictureBody(const QUrl &url, const QByteArray &body);

    QNetworkAccessManager *m_imageManager = nullptr;
    int m_pictureWidth;
    int m_pictureHeight;

    // The run: its number (the tag of its replies), the devices it has still
    // to ask, and the TRUEN exchange it waits on.
    quint64 m_run = 0;
    QList<camInfo> m_devices;
    int m_next = 0;
    QPointer<QNetworkAccessManager> m_truenManager;
    QPointer<QNetworkReply> m_truenReply;
    QNetworkRequest m_truenFirst;
    bool m_truenRetried = false;
};
