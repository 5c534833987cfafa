/*
 * Serves a device's serial number over HTTP in two ways, chosen by family: a JSON command exchange
 * for GLINT and an XML file for RN. A GLINT request passes from the route into the command
 * handler, which fills the log event through a pointer while it picks the answer, and the route
 * writes that event afterwards. The first query normally hands out a session, which the second
 * must send back; the sessions live in a per-device list shared by both steps. Both families read
 * the serial through the same function, so the site's value or the MAC-based default is applied
 * alike.
 */
#include "SerialRoutes.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../SimContext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QXmlStreamWriter>

namespace {

const QString kGlint = QStringLiteral("GLINT");
const QString kRn = QStringLiteral("RN");

// Wraps the text in a one-element JSON array and cuts off the brackets, which leaves the escaping
// to Qt. RN becomes ["RN"], six bytes, and the middle four are the quoted literal.
QByteArray quoted(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

HttpResponse json(const QByteArray &body)
{
    HttpResponse response = HttpResponse::text(200, body);
    response.contentType = "application/json";
    return response;
}

// The recorder's answers keep a blank after each top-level colon and none
// inside "reply", the way its firmware writes them.
QByteArray errorAnswer(const QString &error, const QString &message)
{
    return "{\"error\": " + quoted(error) + ", \"errorMsg\": " + quoted(message) + "}";
}

// Built by hand to keep the member order and blanks fixed. A device without "modelName" reports
// its model as the host name.
QByteArray serialAnswer(const Device &device)
{
    return "{\"error\": \"0\", \"reply\":{\"serialNo\":" + quoted(SerialRoutes::serialOf(device))
           + ",\"model\":" + quoted(device.text(QStringLiteral("model")))
           + ",\"firmware\":" + quoted(device.text(QStringLiteral("firmware")))
           + ",\"hostName\":" + quoted(device.text(QStringLiteral("modelName"), device.text(QStringLiteral("model"))))
           + "}}";
}

} // namespace

QString SerialRoutes::name() const
{
    return QStringLiteral("SERIAL");
}

QByteArray SerialRoutes::glintFirstBody()
{
    return QByteArrayLiteral("{\"command\": \"setup/general/system\",\"method\": \"get\"}");
}

QString SerialRoutes::apiVersion()
{
    return QStringLiteral("1.4.0112");
}

// The default is the prefix and the MAC in upper-case hex, so a GLINT with the MAC
// 00:11:aa:bb:cc:dd reports GL0011AABBCCDD. A family other than GLINT gets the RN prefix.
QString SerialRoutes::serialOf(const Device &device)
{
    const QString prefix = device.family == kGlint ? QStringLiteral("GL") : QStringLiteral("RN");
    return device.text(QStringLiteral("serial"), prefix + QString::fromLatin1(device.mac.toHex()).toUpper());
}

QString SerialRoutes::issueSession(const Device &device)
{
    // Padding to eight digits keeps the length constant: 0x1a2b is issued as 00001A2B.
    const QString session =
        QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')).toUpper();
    QStringList &sessions = m_sessions[&device];
    sessions.append(session);
    // Drops the oldest first, so the 17th session issued to a device invalidates its first and the
    // list cannot grow without bound.
    while (sessions.size() > kSessionsKept)
        sessions.removeFirst();
    return session;
}

// Decides in a fixed order: unreadable body, unknown command, first query without a session,
// second query with one. The event must be written only after this returns, since fields are added
// along the way.
HttpResponse SerialRoutes::glintCommand(const HttpRequest &request, const Device &device, QJsonObject *event)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    const bool wellFormed = parseError.error == QJsonParseError::NoError && document.isObject();
    event->insert(QStringLiteral("wellFormed"), wellFormed);
    event->insert(QStringLiteral("size"), request.body.size());
    // Every return below goes through this helper, so the log has a stage and an answer whatever
    // the outcome.
    const auto answer = [event](const char *stage, const char *what, const QByteArray &body) {
        event->insert(QStringLiteral("stage"), QLatin1String(stage));
        event->insert(QStringLiteral("answer"), QLatin1String(what));
        return json(body);
    };
    if (!wellFormed)
        return answer("unreadable", "error", errorAnswer(QStringLiteral("invalid json"), parseError.errorString()));

    const QJsonObject command = document.object();
    if (command.value(QStringLiteral("command")).toString() != QLatin1String("setup/general/system")
        || command.value(QStringLiteral("method")).toString() != QLatin1String("get"))
        return answer("unknown", "error", errorAnswer(QStringLiteral("unknown command"), QStringLiteral("unknown command")));

    // Tests for the key, not its value: a null or empty "session" counts as a second query and is
    // then refused as invalid.
    if (!command.contains(QStringLiteral("session"))) {
        // Compares raw bytes for the log only. A body with other spacing or member order is
        // answered the same way.
        event->insert(QStringLiteral("exactFirstBody"), request.body == glintFirstBody());
        if (!device.flag(QStringLiteral("missingParameter"), true))
            return answer("first", "serial", serialAnswer(device));
        // The version member stands last in "reply" and its value is always
        // eight characters.
        const QByteArray body = "{\"error\": \"missing parameter\", \"errorMsg\": \"missing parameter: session\", "
                                "\"reply\":{\"session\":" + quoted(issueSession(device)) + ",\"apiVersion\":"
                                + quoted(apiVersion()) + "}}";
        return answer("first", "missing-parameter", body);
    }

    const QJsonValue session = command.value(QStringLiteral("session"));
    // Looks only in this device's own list, so a session from another recorder fails. A match does
    // not use the session up; it stays good until newer ones push it out. A device that has issued
    // none yields an empty list.
    const bool sessionOk = session.isString() && m_sessions.value(&device).contains(session.toString());
    event->insert(QStringLiteral("sessionOk"), sessionOk);
    if (!sessionOk)
        return answer("second", "error", errorAnswer(QStringLiteral("invalid session"), QStringLiteral("invalid session")));
    return answer("second", "serial", serialAnswer(device));
}

// The XML is finished before the body goes into the response, because the writer appends to the
// same byte array.
HttpResponse SerialRoutes::brandFile(const Device &device)
{
    QByteArray body;
    QXmlStreamWriter w(&body);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("brand"));
    w.writeTextElement(QStringLiteral("model"), device.text(QStringLiteral("model")));
    w.writeTextElement(QStringLiteral("sn"), serialOf(device));
    w.writeTextElement(QStringLiteral("mac"), device.macText.toUpper());
    w.writeTextElement(QStringLiteral("firmware"), device.text(QStringLiteral("firmware")));
    w.writeEndElement();
    w.writeEndDocument();
    HttpResponse response = HttpResponse::text(200, body);
    response.contentType = "text/xml";
    return response;
}

// A device qualifies only when its "http" entry is an object; a missing entry or a plain value
// gives it no serial route.
bool SerialRoutes::serves(const Device &device) const
{
    return (device.family == kGlint || device.family == kRn)
           && device.value(QStringLiteral("http")).type() == QVariant::Map;
}

// Both keys are optional, so a null value passes and the defaults apply where they are read.
// *error is written only on refusal.
bool SerialRoutes::checkDevice(const Device &device, QString *error) const
{
    const QVariant serial = device.value(QStringLiteral("serial"));
    const QVariant missing = device.value(QStringLiteral("missingParameter"));
    if (!serial.isNull() && (serial.type() != QVariant::String || serial.toString().size() > 64)) {
        *error = device.label() + QStringLiteral(": \"serial\" must be a text of at most 64 characters");
        return false;
    }
    if (!missing.isNull() && missing.type() != QVariant::Bool) {
        *error = device.label() + QStringLiteral(": \"missingParameter\" must be true or false");
        return false;
    }
    return true;
}

// The recorder's command interface takes no account, so its event names no
// user; the brand file's event carries the serial it served.
void SerialRoutes::addRoutes(SimContext &context, Device &device, HttpServer &server)
{
    // A device gets one of the two routes, never both. The handlers keep references to the
    // context, and the GLINT one also to this object, so these must outlive the server's routes.
    if (device.family == kGlint) {
        server.addRoute("POST", QStringLiteral("/api/publicCmd"),
                        [this, &context](const HttpRequest &request, Device &d) {
                            QJsonObject event{{QStringLiteral("event"), QStringLiteral("glint-cmd")},
                                              {QStringLiteral("device"), d.macText},
                                              {QStringLiteral("family"), d.family},
                                              {QStringLiteral("from"), request.peer.toString()}};
                            // The handler adds its fields to the event before it is written, so
                            // one log record holds both the sender and the outcome.
                            HttpResponse response = glintCommand(request, d, &event);
                            context.log.write(event);
                            return response;
                        },
                        HttpServer::Access::Open);
        return;
    }
    server.addRoute("GET", QStringLiteral("/brand.xml"), [&context](const HttpRequest &request, Device &d) {
        context.log.write({{QStringLiteral("event"), QStringLiteral("serial-served")},
                           {QStringLiteral("device"), d.macText},
                           {QStringLiteral("family"), d.family},
                           {QStringLiteral("from"), request.peer.toString()},
                           {QStringLiteral("authUser"), request.authUser},
                           {QStringLiteral("serial"), serialOf(d)}});
        return brandFile(d);
    });
}
