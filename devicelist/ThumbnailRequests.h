#pragma once

#include "base/AppSettings.h"
#include "base/camInfo.h"

#include <QByteArray>
#include <QImage>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

// The still-image request of each camera family and what its answer turns
// into in the "Thumbnail" cell. No network and no widgets here, so that every
// family's request can be checked as it would go on the wire.
namespace ThumbnailRequests {

struct PictureRequest
{
    enum Route {
        NoRequest,   // family without a picture, or an address/port not fit for a URL
        ImageManager, // one GET on the page's picture manager
        TruenDigest, // GET without credentials, then one Digest retry (a blocking exchange)
    };
    Route route = NoRequest;
    QNetworkRequest request; // for TruenDigest: the first request
};

// The picture request for one device record. common is the common camera
// account: it rides in the URL's user-info part for the families whose
// cameras take it there. cameraDefault is the default camera account, which
// the encoder-protocol devices' picture request also carries in its query.
PictureRequest pictureRequest(const camInfo &info, const AppSettings::Account &common,
                              const AppSettings::Account &cameraDefault);

// The TRUEN picture's first request ("/capture/ch0.jpg?quality=60");
// its URL is empty when ip or port is not fit for a URL.
QNetworkRequest truenPictureRequest(const QString &ip, const QString &port);

// Account of the TRUEN Digest retry: the common account when both its user
// name and its password are set, else the TRUEN family's default account.
AppSettings::Account truenRetryAccount(const AppSettings::Account &common,
                                       const AppSettings::Account &truenDefault);

// What a finished picture reply's body means for its cell.
struct PictureOutcome
{
    enum Kind {
        Nothing,     // empty body: the cell keeps what it has
        LoginFailed, // the camera answered with a page that says "Unauthorized"
        Picture,     // show picture (null when the body is no image)
    };
    Kind kind = Nothing;
    QImage picture;
};

PictureOutcome pictureOutcome(const QByteArray &body, int boxWidth, int boxHeight);

// The image in body scaled to fit boxWidth x boxHeight with its aspect ratio
// kept (fast scaling); a null image for a body Qt cannot read, or one that
// declares more pixels than a camera snapshot ever has.
QImage fitPicture(const QByteArray &body, int boxWidth, int boxHeight);

// The device a reply came from, as the table's "IP Address" column shows it;
// empty when the URL has no host.
QString replyHost(const QUrl &url);

// Ceilings on what a camera may send back: nothing a thumbnail needs comes
// near them, and a body or an image past them is dropped, not decoded.
constexpr qint64 MaxPictureBodyBytes = 16 * 1024 * 1024;
constexpr qint64 MaxPicturePixels = 40 * 1000 * 1000;

} // namespace ThumbnailRequests
