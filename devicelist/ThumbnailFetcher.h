#pragma once

#include "base/camInfo.h"

#include <QImage>
#include <QObject>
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
class ThumbnailFetcher : public QObject
{
    Q_OBJECT
public:
    explicit ThumbnailFetcher(int pictureWidth, int pictureHeight, QObject *parent = nullptr);

    QNetworkAccessManager *imageManager() const { return m_imageManager; }

    // One picture request per device of a picture family, with the common
    // camera account. TRUEN cameras are fetched one at a time while the walk
    // waits; other events keep flowing meanwhile. devices is a copy, so a
    // scan that clears the device table during such a wait does not disturb it.
    void requestPictures(DeviceTable devices);

signals:
    // A picture (null when the camera's body was no image) for the row of host.
    void pictureArrived(const QString &host, const QImage &picture);
    // The camera refused the account.
    void loginFailed(const QString &host);

public slots:
    // Fetches one TRUEN picture: a GET without credentials, and after the
    // camera's 401 one more with a Digest header; waits for both (bounded).
    void reqTruenThumbnail(QString ip, QString port);

private slots:
    void imagemanagerFinished(QNetworkReply *reply);
    // The camera refused the account in the URL (or asked for one where none
    // is sent): mark the row and give up on the request, never answering.
    void provideAuthentication(QNetworkReply *reply, QAuthenticator *authenticator);

private:
    void takePictureBody(const QUrl &url, const QByteArray &body);

    QNetworkAccessManager *m_imageManager = nullptr;
    int m_pictureWidth;
    int m_pictureHeight;
};
