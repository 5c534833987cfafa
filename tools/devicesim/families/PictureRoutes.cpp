/*
 * Serves a camera's still picture and, for some devices, single parameters asked for in JSON.
 * pictureOf boils family, MAC and site keys down to one Picture record, and the other steps work
 * from it: servesDevice looks for a method, checkDevice encodes the image, addRoutes registers the
 * path and servePicture answers. The encoded bytes travel from checkDevice to addRoutes in
 * m_images, so the check has to run first. pictureOf reads the site keys without testing them and
 * relies on prepareDevice having refused bad ones. Both request handlers fill a log event next to
 * the response they return.
 */
#include "PictureRoutes.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../SimContext.h"
#include "../Site.h"
#include "../http/HttpAuth.h"
#include "../http/HttpHub.h"
#include "../http/HttpServer.h"
#include "SiteKeys.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

namespace PictureRoutes {

namespace {

const QByteArray kEncoderBlock = QByteArray::fromHex("000A61");
const QString kJsonPath = QStringLiteral("/cgi-bin/GetJsonValue.cgi");

// Parameter names of the JSON interface and the device field each reports.
const char *const kJsonFields[][2] = {
    {"All.General.FirmwareVersion.VALUE", "firmware"},
    {"All.Network._1.CurrentSubnetMask.VALUE", "netmask"},
    {"All.Network._1.CurrentDefaultGateway.VALUE", "gateway"},
    {"All.Network._1.CurrentDefaultDns.VALUE", "dns"},
};

QByteArray pageSaying(const QByteArray &words)
{
    return "<html><head><title>" + words + "</title></head><body><h1>" + words + "</h1></body></html>\r\n";
}

HttpResponse htmlPage(int status, const QByteArray &words)
{
    HttpResponse response = HttpResponse::text(status, pageSaying(words));
    response.contentType = "text/html";
    return response;
}

// Works on the raw query so that the log keeps the client's own spelling: it splits at "&",
// replaces the value of each piece whose key EventLog counts as secret, and joins the pieces
// again. Only the masked values differ from what was sent.
QString maskedQuery(const QByteArray &rawQuery)
{
    QList<QByteArray> pieces = rawQuery.split('&');
    for (QByteArray &piece : pieces) {
        const int eq = piece.indexOf('=');
        // A piece without "=" has no value to hide and stays as it is.
        if (eq < 0)
            continue;
        // The key is percent-decoded before the test, so "%50WD" is judged as "PWD". Testing the
        // raw bytes would let an encoded key carry its value into the log.
        const QString key = QString::fromUtf8(QByteArray::fromPercentEncoding(piece.left(eq)));
        if (EventLog::isSecretName(key)) {
            const QString value = QString::fromUtf8(QByteArray::fromPercentEncoding(piece.mid(eq + 1)));
            piece = piece.left(eq + 1) + EventLog::secret(value).toUtf8();
        }
    }
    return QString::fromUtf8(pieces.join('&'));
}

// What the client's Authorization header said, without anything secret.
void addAuthorization(const HttpRequest &request, QJsonObject *event)
{
    const QByteArray header = request.header("Authorization").trimmed();
    const int blank = header.indexOf(' ');
    // The scheme is the text up to the first blank, or the whole header when it has none. An empty
    // header gives an empty scheme, and the event then gets only authScheme and authUser.
    const QByteArray scheme = blank < 0 ? header : header.left(blank);
    event->insert(QStringLiteral("authScheme"), QString::fromLatin1(scheme));
    event->insert(QStringLiteral("authUser"), request.authUser);
    if (scheme.compare("Digest", Qt::CaseInsensitive) != 0)
        return;
    const QMap<QString, QString> params = HttpAuth::parseParams(header);
    QJsonObject digest;
    // This is a list of what may be logged. Other Digest parameters, such as response, nonce and
    // cnonce, are left out of the event; only the uri is added below, after masking.
    for (const char *name : {"username", "realm", "qop", "nc", "algorithm"}) {
        if (params.contains(QLatin1String(name)))
            digest.insert(QLatin1String(name), params.value(QLatin1String(name)));
    }
    // The uri repeats the query, and with it any password the query holds.
    if (params.contains(QStringLiteral("uri"))) {
        const QString uri = params.value(QStringLiteral("uri"));
        // For "/a?x=1" the part up to and including "?" is copied and "x=1" goes through
        // maskedQuery. Without a "?" the uri is logged whole.
        const int q = uri.indexOf(QLatin1Char('?'));
        digest.insert(QStringLiteral("uri"),
                      q < 0 ? uri : uri.left(q + 1) + maskedQuery(uri.mid(q + 1).toUtf8()));
    }
    event->insert(QStringLiteral("digest"), digest);
}

// Handlers assign this to *event, which replaces what was there, so it has to come before their
// own inserts.
QJsonObject baseEvent(const char *name, const HttpRequest &request, const Device &device)
{
    return {{QStringLiteral("event"), QLatin1String(name)},
            {QStringLiteral("device"), device.macText},
            {QStringLiteral("family"), device.family},
            {QStringLiteral("from"), request.peer.toString()},
            {QStringLiteral("method"), QString::fromLatin1(request.method)},
            {QStringLiteral("path"), request.path},
            {QStringLiteral("query"), maskedQuery(request.rawQuery)}};
}

QString modeName(Picture::Mode mode)
{
    switch (mode) {
    case Picture::Mode::Image: return QStringLiteral("image");
    case Picture::Mode::Unauthorized: return QStringLiteral("unauthorized");
    case Picture::Mode::Silent: return QStringLiteral("silent");
    }
    return QString();
}

// The fallback is decided for each key by itself: a cgiAccount that holds only a user is paired
// with the password of the ordinary account. Presence counts, not content, so an empty text in
// cgiAccount is used as it stands.
QString cgiUser(const Device &device)
{
    return device.contains(QStringLiteral("cgiAccount.user")) ? device.text(QStringLiteral("cgiAccount.user"))
                                                               : device.text(QStringLiteral("account.user"));
}

QString cgiPassword(const Device &device)
{
    return device.contains(QStringLiteral("cgiAccount.password"))
               ? device.text(QStringLiteral("cgiAccount.password"))
               : device.text(QStringLiteral("account.password"));
}

// Returns false so that a check can set its message and leave in one statement.
bool refuse(QString *error, const QString &message)
{
    *error = message;
    return false;
}

bool optionalText(const Device &device, const QString &key, QString *error)
{
    if (device.contains(key) && device.value(key).type() != QVariant::String)
        return refuse(error, QStringLiteral("\"%1\" must be a text").arg(key));
    return true;
}

// An absent key passes without a look at its type, and pictureOf then applies its own default.
bool optionalFlag(Device &device, const QString &key, QString *error)
{
    return !device.contains(key) || SiteKeys::boolean(device, key, error);
}

} // namespace

// Both halves are needed: the MAC block picks out these devices among the RN ones, and the same
// block on another family changes nothing.
bool isEncoderProtocolDevice(const Device &device)
{
    return device.family == QLatin1String("RN") && device.mac.startsWith(kEncoderBlock);
}

// The family sets path, format and defaults first, then the site keys override them. The method is
// filled in only after a family has matched, so callers test method.isEmpty() to learn that a kind
// has no picture.
Picture pictureOf(const Device &device)
{
    Picture picture;
    const QString &kind = device.family;
    bool challenge = true;
    if (kind == QLatin1String("QZ")) {
        picture.path = QStringLiteral("/image2/jpeg");
        challenge = false; // the maker's cameras hand the picture to anyone
    } else if (kind == QLatin1String("RN") && isEncoderProtocolDevice(device)) {
        // This branch has to stand before the plain RN one, which would also match these devices
        // and give them video.cgi with its Referer rule.
        picture.path = QStringLiteral("/cgi-bin/GetImage.cgi");
    } else if (kind == QLatin1String("RN")) {
        picture.path = QStringLiteral("/cgi-bin/video.cgi");
        // Only here is the key read; for the other kinds the field keeps its false and
        // "picture.requireReferer" has no effect.
        picture.requireReferer = device.flag(QStringLiteral("picture.requireReferer"), true);
    } else if (kind == QLatin1String("OMV")) {
        picture.path = QStringLiteral("/cgi-nopriv/bmp.cgi");
        picture.format = StillImage::Format::Bmp;
        picture.width = 176;
        picture.height = 144;
    } else if (kind == QLatin1String("ETRO")) {
        picture.path = QStringLiteral("/config/jpeg.cgi");
    } else if (kind == QLatin1String("HITRON")) {
        picture.path = QStringLiteral("/snapshot/1/snapshot.jpg");
    } else if (kind == QLatin1String("TVT")) {
        picture.path = QStringLiteral("/GetSnapshot");
    } else if (kind == QLatin1String("TRUEN")) {
        picture.path = QStringLiteral("/capture/ch0.jpg");
    } else {
        // The method is still empty here, which marks a kind without a picture.
        return picture;
    }
    picture.method = "GET";
    // The value already in the record is the fallback. An OMV device without "picture.width" keeps
    // 176, another kind keeps 320, and a site width of 640 replaces either. prepareDevice limits
    // both sizes to 1 to 4096, so the cast to int loses nothing.
    picture.width = int(device.number(QStringLiteral("picture.width"), picture.width));
    picture.height = int(device.number(QStringLiteral("picture.height"), picture.height));
    const QString color = device.text(QStringLiteral("picture.color"));
    picture.color = color.isEmpty() ? StillImage::colorFor(device.mac) : QColor(color);
    const QString mode = device.text(QStringLiteral("picture.mode"), QStringLiteral("image"));
    // Whatever is not one of the two other names becomes Image; a misspelt mode does not get this
    // far because prepareDevice refuses it.
    picture.mode = mode == QLatin1String("silent")         ? Picture::Mode::Silent
                   : mode == QLatin1String("unauthorized") ? Picture::Mode::Unauthorized
                                                           : Picture::Mode::Image;
    // The local variable carries the family's default, false for QZ and true for the rest, and the
    // site key overrides it.
    picture.challenge = device.flag(QStringLiteral("picture.challenge"), challenge);
    return picture;
}

// Checks go from the outside in: first that the groups are objects, then the members inside them.
// The first failure ends the check, so *error names a single key. Absent keys pass and are left to
// the defaults in pictureOf and the fallbacks in cgiUser and cgiPassword.
bool prepareDevice(Device &device, QString *error)
{
    for (const char *key : {"picture", "cgiAccount", "jsonValues"}) {
        if (!SiteKeys::object(device, QLatin1String(key), error))
            return false;
    }
    for (const char *key : {"picture.width", "picture.height"}) {
        if (device.contains(QLatin1String(key))
            && !SiteKeys::wholeNumber(device, QLatin1String(key), 1, 4096, error))
            return false;
    }
    if (!optionalText(device, QStringLiteral("picture.color"), error)
        || !optionalText(device, QStringLiteral("picture.mode"), error)
        || !optionalFlag(device, QStringLiteral("picture.challenge"), error)
        || !optionalFlag(device, QStringLiteral("picture.requireReferer"), error)
        || !optionalText(device, QStringLiteral("cgiAccount.user"), error)
        || !optionalText(device, QStringLiteral("cgiAccount.password"), error))
        return false;
    const QString color = device.text(QStringLiteral("picture.color"));
    // QColor also accepts names such as "red" and short forms such as "#f00", so the length of 7
    // and the "#" are tested as well. The test depends on the key being present: an empty text is
    // refused, a missing key is not.
    if (device.contains(QStringLiteral("picture.color"))
        && !(color.size() == 7 && color.startsWith(QLatin1Char('#')) && QColor::isValidColor(color)))
        return refuse(error, QStringLiteral("\"picture.color\" must be \"#rrggbb\", not \"%1\"").arg(color));
    const QString mode = device.text(QStringLiteral("picture.mode"), QStringLiteral("image"));
    if (mode != QLatin1String("image") && mode != QLatin1String("unauthorized") && mode != QLatin1String("silent"))
        return refuse(error,
                      QStringLiteral("\"picture.mode\" must be \"image\", \"unauthorized\" or \"silent\", not \"%1\"")
                          .arg(mode));
    const QVariantMap values = device.value(QStringLiteral("jsonValues")).toMap();
    // jsonValue hands these out through toString, so a number or an object is refused here and not
    // turned into some text later.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (it.value().type() != QVariant::String)
            return refuse(error, QStringLiteral("\"jsonValues\" \"%1\" must be a text").arg(it.key()));
    }
    return true;
}

// The site's override is looked up first, then the table of known names. Without an override,
// "All.Network._1.CurrentSubnetMask.VALUE" reports the device's "netmask". *value is written only
// when the result is true.
bool jsonValue(const Device &device, const QString &name, QString *value)
{
    const QVariantMap overrides = device.value(QStringLiteral("jsonValues")).toMap();
    if (overrides.contains(name)) {
        *value = overrides.value(name).toString();
        return true;
    }
    for (const auto &field : kJsonFields) {
        if (name == QLatin1String(field[0])) {
            *value = device.text(QLatin1String(field[1]));
            return true;
        }
    }
    return false;
}

QByteArray maskedJsonBody(const QByteArray &body)
{
    // Group 1 keeps the member name and the colon with their spacing, group 2 takes the value. An
    // escaped character counts as part of the value, so the quote inside "a\"b" does not end the
    // match early and leave the rest in the log.
    static const QRegularExpression password(QStringLiteral(R"re(("password"\s*:\s*)"((?:[^"\\]|\\.)*)")re"));
    QString text = QString::fromUtf8(body);
    QString out;
    int from = 0;
    int masked = 0;
    QRegularExpressionMatchIterator it = password.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // The text between the previous match and this one is copied unchanged.
        out += text.mid(from, match.capturedStart() - from);
        out += match.captured(1) + QLatin1Char('"') + EventLog::secret(match.captured(2)) + QLatin1Char('"');
        from = match.capturedEnd();
        // The count is compared with the number of times the name occurs in the text. A body like
        // {"password": 12} has the name once and no match, 1 against 0, so the whole body is
        // withheld.
        ++masked;
    }
    out += text.mid(from);
    // A password member the pattern could not take apart (a broken string,
    // a number) might still stand in the text: keep none of it.
    if (text.count(QStringLiteral("\"password\"")) != masked)
        return QByteArrayLiteral("<body withheld: a password in it could not be masked>");
    return out.toUtf8();
}

// The checks run in a fixed order: Referer, account in the query, then the picture's mode. The
// first refusal clears "allowed" and its response stands, so a device in silent mode still answers
// 403 to a request that fails an earlier check.
HttpResponse servePicture(const HttpRequest &request, Device &device, const Picture &picture,
                          const QByteArray &image, QJsonObject *event)
{
    *event = baseEvent("picture", request, device);
    addAuthorization(request, event);
    event->insert(QStringLiteral("referer"), QString::fromLatin1(request.header("Referer")));
    event->insert(QStringLiteral("host"), QString::fromLatin1(request.header("Host")));
    event->insert(QStringLiteral("mode"), modeName(picture.mode));

    HttpResponse response;
    bool allowed = true;
    if (picture.requireReferer) {
        // These cameras hand the picture only to their own setup page.
        const QByteArray expected = "http://" + device.ip.toString().toLatin1() + "/cgi-bin/admin/setup_main.cgi";
        const bool refererOk = request.header("Referer") == expected;
        event->insert(QStringLiteral("refererOk"), refererOk);
        if (!refererOk) {
            allowed = false;
            response = htmlPage(403, "Forbidden");
        }
    }
    // In a Picture made by pictureOf the two checks do not meet on one device, since
    // requireReferer is set only for RN devices outside the encoder block.
    if (allowed && isEncoderProtocolDevice(device)) {
        // The picture program checks the account of its own query as well.
        const bool queryAccountOk = request.hasQueryKey(QStringLiteral("USER"))
                                    && request.queryValue(QStringLiteral("USER")) == cgiUser(device)
                                    && request.hasQueryKey(QStringLiteral("PWD"))
                                    && request.queryValue(QStringLiteral("PWD")) == cgiPassword(device);
        // The log gets the user name and the result of the comparison; PWD appears only in the
        // "query" field, which went through maskedQuery.
        event->insert(QStringLiteral("queryUser"), request.queryValue(QStringLiteral("USER")));
        event->insert(QStringLiteral("queryAccountOk"), queryAccountOk);
        if (!queryAccountOk) {
            allowed = false;
            // The status is 403 while the words on the page say 401. Unauthorized mode below sends
            // the same page.
            response = htmlPage(403, "401 Unauthorized");
        }
    }
    if (allowed) {
        switch (picture.mode) {
        case Picture::Mode::Silent:
            // No status line goes out in this mode, and the 0 shows up as the "status" of the log
            // event.
            response.status = 0;
            response.withholdAnswer = true;
            break;
        case Picture::Mode::Unauthorized:
            response = htmlPage(403, "401 Unauthorized");
            break;
        case Picture::Mode::Image:
            response.status = 200;
            response.contentType = picture.format == StillImage::Format::Bmp ? "image/bmp" : "image/jpeg";
            // The bytes were encoded once at setup, so each request gets the same picture and
            // costs no encoding.
            response.body = image;
            event->insert(QStringLiteral("format"),
                          picture.format == StillImage::Format::Bmp ? QStringLiteral("bmp") : QStringLiteral("jpeg"));
            event->insert(QStringLiteral("width"), picture.width);
            event->insert(QStringLiteral("height"), picture.height);
            event->insert(QStringLiteral("color"), picture.color.name());
            break;
        }
    }
    // Taken from the final response, so a refusal logs the size of its HTML page and not that of
    // the picture.
    event->insert(QStringLiteral("bytes"), response.body.size());
    event->insert(QStringLiteral("status"), response.status);
    return response;
}

// Refusals come in a fixed order: 400 for a missing TYPE or a malformed body, 401 for a wrong
// account, 404 for an unknown file or parameter. A client with a wrong password therefore does not
// learn whether a parameter exists.
HttpResponse serveJsonValue(const HttpRequest &request, Device &device, QJsonObject *event)
{
    *event = baseEvent("json-value", request, device);
    event->insert(QStringLiteral("contentType"), QString::fromLatin1(request.header("Content-Type")));
    event->insert(QStringLiteral("accept"), QString::fromLatin1(request.header("Accept")));
    event->insert(QStringLiteral("body"), QString::fromUtf8(maskedJsonBody(request.body)));

    // All returns below go through this, so the logged status is the one that is sent.
    const auto answer = [event](HttpResponse response) {
        event->insert(QStringLiteral("status"), response.status);
        return response;
    };
    if (request.queryValue(QStringLiteral("TYPE")) != QLatin1String("json"))
        return answer(HttpResponse::text(400, "\"TYPE=json expected\"\r\n"));

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    // With a body that does not parse, or one without "jsonData", this chain yields an empty
    // object, so the members can be tested together with the parse error.
    const QJsonObject data = document.object().value(QStringLiteral("jsonData")).toObject();
    // "file" is not required here. When it is missing it reads as an empty text and the request
    // ends in the 404 below.
    if (parseError.error != QJsonParseError::NoError || !data.value(QStringLiteral("username")).isString()
        || !data.value(QStringLiteral("password")).isString() || !data.value(QStringLiteral("data")).isString())
        return answer(HttpResponse::text(400, "\"bad request\"\r\n"));

    const QString user = data.value(QStringLiteral("username")).toString();
    const bool passwordOk = data.value(QStringLiteral("password")).toString() == cgiPassword(device);
    const QString file = data.value(QStringLiteral("file")).toString();
    const QString name = data.value(QStringLiteral("data")).toString();
    event->insert(QStringLiteral("username"), user);
    // Only the outcome of the comparison is logged, never the password received.
    event->insert(QStringLiteral("passwordOk"), passwordOk);
    event->insert(QStringLiteral("file"), file);
    event->insert(QStringLiteral("data"), name);

    if (user != cgiUser(device) || !passwordOk)
        return answer(HttpResponse::text(401, "\"Unauthorized\"\r\n"));
    QString value;
    if (file != QLatin1String("param") || !jsonValue(device, name, &value))
        return answer(HttpResponse::text(404, "\"no such parameter\"\r\n"));
    event->insert(QStringLiteral("value"), value);
    HttpResponse response = HttpResponse::text(200, "\"" + value.toUtf8() + "\"\r\n");
    response.contentType = "application/json";
    return answer(response);
}

// An entry whose "http" is absent or not an object has no server to add routes to, so it is turned
// away before its picture is looked at.
bool servesDevice(const Device &device)
{
    return device.value(QStringLiteral("http")).type() == QVariant::Map
           && (!pictureOf(device).method.isEmpty() || isEncoderProtocolDevice(device));
}

QByteArray encodedPicture(const Picture &picture)
{
    return StillImage::encode(picture.width, picture.height, picture.color, picture.format);
}

} // namespace PictureRoutes

QString PictureService::name() const
{
    return QStringLiteral("PICTURE");
}

bool PictureService::serves(const Device &device) const
{
    return PictureRoutes::servesDevice(device);
}

// Although const, this stores the encoded picture in the mutable m_images for addRoutes. The key
// is the address of the device, so addRoutes must be given the same Device object and not a copy.
bool PictureService::checkDevice(const Device &device, QString *error) const
{
    const PictureRoutes::Picture picture = PictureRoutes::pictureOf(device);
    if (picture.method.isEmpty())
        return true;
    const QByteArray image = PictureRoutes::encodedPicture(picture);
    // Empty bytes mean the encoder failed. Refusing the device here reports the cause at setup,
    // where the routes would otherwise serve an empty picture.
    if (image.isEmpty()) {
        *error = QStringLiteral("%1: cannot encode its %2 x %3 picture (is Qt's JPEG plugin installed?)")
                     .arg(device.label())
                     .arg(picture.width)
                     .arg(picture.height);
        return false;
    }
    m_images.insert(&device, image);
    return true;
}

void PictureService::addRoutes(SimContext &context, Device &device, HttpServer &server)
{
    const PictureRoutes::Picture picture = PictureRoutes::pictureOf(device);
    if (!picture.method.isEmpty()) {
        // take removes the entry as it reads it, so each call of addRoutes needs a checkDevice for
        // that device before it.
        const QByteArray image = m_images.take(&device);
        // The lambda holds its own copies of the record and the image, since it runs long after
        // this function has returned. Changes to the picture keys after this point do not reach
        // the route.
        server.addRoute(picture.method, picture.path,
                        logged(context, QStringLiteral("picture"),
                               [picture, image](const HttpRequest &request, Device &d, QJsonObject *event) {
                                   return PictureRoutes::servePicture(request, d, picture, image, event);
                               }),
                        picture.challenge ? HttpServer::Access::Account : HttpServer::Access::Open);
    }
    // The route is open at the server because serveJsonValue compares the account in the JSON body
    // itself.
    if (PictureRoutes::isEncoderProtocolDevice(device)) {
        server.addRoute("POST", PictureRoutes::kJsonPath,
                        logged(context, QStringLiteral("json-value"), &PictureRoutes::serveJsonValue),
                        HttpServer::Access::Open);
    }
}
