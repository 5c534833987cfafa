#pragma once

#include "StillImage.h"
#include "WebServiceRoutes.h"

#include "../http/HttpMessage.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QString>

class Device;
class SimContext;

// The still pictures of the camera kinds, and the encoder-protocol devices'
// JSON parameter interface, on every device that runs an HTTP server. They
// belong to no UDP protocol (the TVT kind has none here at all), so they are
// added to the servers once the families have started.
//
//   QZ        GET  /image2/jpeg                   open unless picture.challenge
//   RN        GET  /cgi-bin/video.cgi             only with the device's setup page as Referer
//   RN (MAC 00:0A:61:...)
//             GET  /cgi-bin/GetImage.cgi?USER=..&PWD=..&InputNumber=1   query account checked too
//             POST /cgi-bin/GetJsonValue.cgi?TYPE=json                  open; account in the body
//   OMV       GET  /cgi-nopriv/bmp.cgi            a BMP
//   ETRO      GET  /config/jpeg.cgi
//   HITRON    GET  /snapshot/1/snapshot.jpg
//   TVT       GET  /GetSnapshot
//   TRUEN     GET  /capture/ch0.jpg
//
// Picture routes other than QZ's ask for the device's account with the
// server's scheme (http.auth) unless picture.challenge is false.
//
// Site keys, all optional:
//   "picture": {"width": 320, "height": 240 (OMV 176 x 144), "color": "#rrggbb" (one per MAC),
//               "mode": "image" | "unauthorized" (403 with an HTML page saying "Unauthorized")
//                       | "silent" (reads the request, never answers),
//               "challenge": bool, "requireReferer": true (RN video.cgi)}
//   "cgiAccount": {"user", "password"}: what the encoder-protocol devices' CGI
//                 programs check in their query or JSON body; default "account"
//   "jsonValues": {"<parameter name>": "text"}: overrides what GetJsonValue.cgi reports
//
// Every picture request is logged as a "picture" event, every JSON request
// as a "json-value" event (passwords masked), before the server's "http" event.
//
// PictureService runs them, a web service like the others: it is active
// whenever a device of a picture kind has a server. The keys are checked by
// the site loader (PictureRoutes::prepareDevice), since a service's own
// prepareDevice sees only the kinds it plays.
class PictureService : public WebServiceRoutes
{
public:
    QString name() const override;

protected:
    bool serves(const Device &device) const override;
    // Encodes the device's picture once, refusing when it cannot be
    // encoded (an image plugin missing).
    bool checkDevice(const Device &device, QString *error) const override;
    void addRoutes(SimContext &context, Device &device, HttpServer &server) override;

private:
    // What checkDevice encoded, until addRoutes hands it to the route.
    mutable QHash<const Device *, QByteArray> m_images;
};

namespace PictureRoutes {

struct Picture
{
    enum class Mode { Image, Unauthorized, Silent };

    QByteArray method; // empty: the kind has no picture
    QString path;
    StillImage::Format format = StillImage::Format::Jpeg;
    int width = 320;
    int height = 240;
    QColor color;
    Mode mode = Mode::Image;
    bool challenge = true;
    bool requireReferer = false;
};

// The device's picture route with its site keys applied.
Picture pictureOf(const Device &device);
bool isEncoderProtocolDevice(const Device &device);

// Checks the keys above, refusing with a message that names the wrong key.
bool prepareDevice(Device &device, QString *error);

// Whether the device gets any route here: a picture kind or an
// encoder-protocol device, with an HTTP server.
bool servesDevice(const Device &device);

// The picture encoded as the device serves it; empty when it cannot be.
QByteArray encodedPicture(const Picture &picture);

// The handlers; `event` gets the log event to write.
HttpResponse servePicture(const HttpRequest &request, Device &device, const Picture &picture,
                          const QByteArray &image, QJsonObject *event);
HttpResponse serveJsonValue(const HttpRequest &request, Device &device, QJsonObject *event);

// What an encoder-protocol device reports for a parameter; false for a name
// it does not know.
bool jsonValue(const Device &device, const QString &name, QString *value);

// The JSON request body with the password's value masked, spacing kept.
QByteArray maskedJsonBody(const QByteArray &body);

} // namespace PictureRoutes
