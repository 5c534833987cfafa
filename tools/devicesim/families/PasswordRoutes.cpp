/*
 * Lets a client change the account password of two camera kinds through one GET page each.
 * addRoutes chooses the path and the handler by family, and both handlers take the same course:
 * log what the query held, give the site's scripted answer if there is one, otherwise check the
 * query and store the new password in the Device. The Device is the only state that outlives a
 * request. Each way out of a handler produces a response, and a refused or scripted request leaves
 * the account as it was.
 */
#include "PasswordRoutes.h"

#include "../Device.h"

namespace {

// The scripted answer, when the site gives one; stores nothing.
bool scriptedAnswer(Device &device, QJsonObject *event, HttpResponse *response)
{
    if (!device.contains(QStringLiteral("passwordAnswer")))
        return false;
    if (device.flag(QStringLiteral("passwordAnswer.silent"))) {
        *response = WebServiceRoutes::silence(event);
        return true;
    }
    *response = WebServiceRoutes::scripted(int(device.number(QStringLiteral("passwordAnswer.status"), 200)),
                                           device.text(QStringLiteral("passwordAnswer.body")).toUtf8(), event);
    // True tells the handler to return at once, before its own query checks and before store, so
    // the account keeps its password.
    return true;
}

HttpResponse store(Device &device, const QString &newPassword, QJsonObject *event, const QByteArray &body)
{
    device.setValue(QStringLiteral("account.password"), newPassword);
    event->insert(QStringLiteral("answer"), QStringLiteral("stored"));
    return HttpResponse::text(200, body);
}

} // namespace

QString PasswordRoutes::name() const
{
    return QStringLiteral("PASSWORD");
}

bool PasswordRoutes::serves(const Device &device) const
{
    return (device.family == QLatin1String("RN") || device.family == QLatin1String("HITRON"))
        && device.value(QStringLiteral("http")).type() == QVariant::Map;
}

bool PasswordRoutes::checkDevice(const Device &device, QString *error) const
{
    return objectOrAbsent(device, QStringLiteral("passwordAnswer"), QStringLiteral("an object"), error);
}

void PasswordRoutes::addRoutes(SimContext &context, Device &device, HttpServer &server)
{
    const bool rn = device.family == QLatin1String("RN");
    const QString path = rn ? QStringLiteral("/cgi-bin/admin/system.cgi") : QStringLiteral("/system/user.php");
    // Both handlers have the same signature, so one pointer type can carry either into the logged
    // wrapper.
    const Answer answer = rn ? &PasswordRoutes::answerRn : &PasswordRoutes::answerHitron;
    const QJsonObject fields{ { QStringLiteral("family"), device.family } };
    server.addRoute("GET", path, logged(context, QStringLiteral("password-cgi"), answer, fields));
}

HttpResponse PasswordRoutes::answerRn(const HttpRequest &request, Device &device, QJsonObject *event)
{
    const QString user = request.queryValue(QStringLiteral("id"));
    const QString newPassword = request.queryValue(QStringLiteral("pass"));
    const QByteArray expectedReferer = "http://" + device.ip.toString().toLatin1() + "/cgi-bin/admin/setup_main.cgi";
    // The whole URL is compared byte for byte, so a Referer with a port after the address or a
    // query at its end does not match.
    const bool refererOk = request.header("Referer") == expectedReferer;
    event->insert(QStringLiteral("user"), user);
    // Only whether a password came is logged, not its text.
    event->insert(QStringLiteral("passwordGiven"), !newPassword.isEmpty());
    event->insert(QStringLiteral("refererOk"), refererOk);
    if (request.hasQueryKey(QStringLiteral("passhint")))
        event->insert(QStringLiteral("hint"), request.queryValue(QStringLiteral("passhint")));

    // This test comes before the scripted answer, so a request with a wrong Referer gets 403 even
    // on a device that has "passwordAnswer".
    if (!refererOk) {
        event->insert(QStringLiteral("answer"), QStringLiteral("no-referer"));
        return HttpResponse::text(403, "Forbidden");
    }
    HttpResponse response;
    if (scriptedAnswer(device, event, &response))
        return response;
    if (request.queryValue(QStringLiteral("msubmenu")) != QLatin1String("users")
        || request.queryValue(QStringLiteral("action")) != QLatin1String("modify")
        || user != device.text(QStringLiteral("account.user")) || newPassword.isEmpty())
        return badRequest("NG\r\n", event);
    return store(device, newPassword, event, "OK\r\n");
}

HttpResponse PasswordRoutes::answerHitron(const HttpRequest &request, Device &device, QJsonObject *event)
{
    const QString user = request.queryValue(QStringLiteral("user"));
    const QString newPassword = request.queryValue(QStringLiteral("pass"));
    event->insert(QStringLiteral("user"), user);
    event->insert(QStringLiteral("passwordGiven"), !newPassword.isEmpty());

    HttpResponse response;
    if (scriptedAnswer(device, event, &response))
        return response;
    // An empty "pass" is refused here too; otherwise the request would blank the account's
    // password.
    if (request.queryValue(QStringLiteral("app")) != QLatin1String("set")
        || request.queryValue(QStringLiteral("method")) != QLatin1String("modify")
        || user != device.text(QStringLiteral("account.user")) || newPassword.isEmpty())
        return badRequest("res=400\r\n", event);
    return store(device, newPassword, event, "res=200\r\n");
}
