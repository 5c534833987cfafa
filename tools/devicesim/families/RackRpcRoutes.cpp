/*
 * Answers setAdminPassword calls on an iSCSI device's web server and logs what arrived. serves
 * picks the devices and checkDevice validates their "rpcAnswer", so that call can take the
 * scripted text apart without checking it again. addRoutes puts a handler on /rpc that starts an
 * event, lets call fill it and choose the response, then writes the log. The event is also the
 * channel back from call: "kept" and "changed" tell the handler whether and how to log the state.
 * The password lives in the device's "nimbraPassword" value.
 */
#include "RackRpcRoutes.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../SimContext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

const QString kIscsi = QStringLiteral("iSCSI");

// HttpResponse::text builds the response and only its content type is replaced.
HttpResponse json(int status, const QByteArray &body)
{
    HttpResponse response = HttpResponse::text(status, body);
    response.contentType = "application/json";
    return response;
}

// The body written independently of any client: the call's fixed text
// around the password as a JSON string.
QByteArray expectedBody(const QString &password)
{
    // The password is wrapped in an array to get Qt's own JSON escaping, then the brackets are cut
    // off: ab becomes ["ab"], 6 bytes, and mid(1, 4) leaves "ab" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{password}).toJson(QJsonDocument::Compact);
    return "{\"service\": \"Nimbra\",\"method\": \"setAdminPassword\",\"params\":[{\"password\": "
           + array.mid(1, array.size() - 2) + ",\"encryption\": false}]}";
}

// The text goes into the JSON answer unescaped, so it must hold no quotes or backslashes. Codes
// outside the list are still answered, with "error" as their message.
const char *errorMessage(int code)
{
    switch (code) {
    case 5001: return "no target";
    case 5002: return "target not connected to the server";
    case 5003: return "server authentication failed";
    case 5004: return "reserve space not set";
    case 5005: return "no NAS to set";
    default: return "error";
    }
}

} // namespace

QString RackRpcRoutes::name() const
{
    return QStringLiteral("RACK-RPC");
}

// Fills the log fields first, for bad requests too, then answers by script. Only the success path
// at the end changes the device.
HttpResponse RackRpcRoutes::call(const HttpRequest &request, Device &device, QJsonObject *event)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    // A body that fails to parse gives an empty object, so the lookups below yield empty or
    // undefined values and need no guards.
    const bool wellFormed = parseError.error == QJsonParseError::NoError && document.isObject();
    const QJsonObject object = document.object();
    const QJsonObject params = object.value(QStringLiteral("params")).toArray().at(0).toObject();
    const QString password = params.value(QStringLiteral("password")).toString();
    // The encryption value must be a real false; a missing key or a 0 is not equal to it. An empty
    // password still counts as a call and shows only as passwordSet false.
    const bool isCall = wellFormed && object.value(QStringLiteral("service")).toString() == QLatin1String("Nimbra")
                        && object.value(QStringLiteral("method")).toString() == QLatin1String("setAdminPassword")
                        && params.value(QStringLiteral("password")).isString()
                        && params.value(QStringLiteral("encryption")) == QJsonValue(false);
    event->insert(QStringLiteral("wellFormed"), wellFormed);
    event->insert(QStringLiteral("service"), object.value(QStringLiteral("service")).toString());
    event->insert(QStringLiteral("method"), object.value(QStringLiteral("method")).toString());
    event->insert(QStringLiteral("passwordSet"), !password.isEmpty());
    // Reordered keys or other spacing make a valid call that is not exact.
    event->insert(QStringLiteral("exactBody"), isCall && request.body == expectedBody(password));
    event->insert(QStringLiteral("contentType"), QString::fromLatin1(request.header("Content-Type")));
    event->insert(QStringLiteral("requestedWith"), QString::fromLatin1(request.header("X-Requested-With")));

    // Refused before the script is read, so "rpcAnswer" has no effect on a request that is not the
    // call. The HTTP status stays 200; the failure is in the body.
    if (!isCall) {
        event->insert(QStringLiteral("answer"), QStringLiteral("not-a-call"));
        return json(200, "{\"id\": 1, \"error\": {\"code\": -32600, \"message\": \"invalid request\"}}");
    }
    const QString scripted = device.text(QStringLiteral("rpcAnswer"), QStringLiteral("success"));
    event->insert(QStringLiteral("answer"), scripted);
    if (scripted == QLatin1String("silent"))
        return silence(event);
    if (scripted.startsWith(QLatin1String("http-")))
        return HttpResponse::text(scripted.mid(5).toInt(), "server error\n");
    // "error-5001" gives mid(6) = 5001. checkDevice allows at most nine digits, which fit an int.
    if (scripted.startsWith(QLatin1String("error-"))) {
        const int code = scripted.mid(6).toInt();
        return json(200, "{\"id\": 1, \"error\": {\"code\": " + QByteArray::number(code) + ", \"message\": \""
                             + errorMessage(code) + "\"}}");
    }
    event->insert(QStringLiteral("kept"), true);
    // Compared before setValue overwrites the old password.
    event->insert(QStringLiteral("changed"), device.text(QStringLiteral("nimbraPassword")) != password);
    device.setValue(QStringLiteral("nimbraPassword"), password);
    return json(200, "{\"id\": 1, \"result\": true}");
}

bool RackRpcRoutes::serves(const Device &device) const
{
    return device.family == kIscsi && device.value(QStringLiteral("http")).type() == QVariant::Map;
}

// A missing key passes, since call falls back to "success". A number such as 500 fails because the
// value must be a string, and "http-600" fails on its first digit.
bool RackRpcRoutes::checkDevice(const Device &device, QString *error) const
{
    static const QRegularExpression answerForm(QStringLiteral("^(success|silent|error-[0-9]{1,9}|http-[1-5][0-9][0-9])$"));
    const QVariant answer = device.value(QStringLiteral("rpcAnswer"));
    if (!answer.isNull() && (answer.type() != QVariant::String || !answerForm.match(answer.toString()).hasMatch())) {
        *error = device.label()
                 + QStringLiteral(": \"rpcAnswer\" must be \"success\", \"silent\", \"error-CODE\" or \"http-STATUS\"");
        return false;
    }
    return true;
}

// The handler keeps a reference to the context, which must outlive the server's routes, and works
// on the device passed with each request.
void RackRpcRoutes::addRoutes(SimContext &context, Device &, HttpServer &server)
{
    // The call's event is written before the state it changed.
    server.addRoute("POST", QStringLiteral("/rpc"), [&context](const HttpRequest &request, Device &d) {
        QJsonObject event{{QStringLiteral("event"), QStringLiteral("rpc")},
                          {QStringLiteral("device"), d.macText},
                          {QStringLiteral("family"), d.family},
                          {QStringLiteral("from"), request.peer.toString()},
                          {QStringLiteral("authUser"), request.authUser}};
        HttpResponse response = call(request, d, &event);
        context.log.write(event);
        // Resending the stored password also logs a state event, marked "<same>".
        if (event.value(QStringLiteral("kept")).toBool()) {
            const bool changed = event.value(QStringLiteral("changed")).toBool();
            context.logState(d, QStringLiteral("reserve-space"),
                             QJsonObject{{QStringLiteral("nimbraPassword"),
                                          changed ? QStringLiteral("<changed>") : QStringLiteral("<same>")}});
        }
        return response;
    });
}
