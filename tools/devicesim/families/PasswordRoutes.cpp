#include "PasswordRoutes.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../SimContext.h"
#include "../Site.h"
#include "../http/HttpHub.h"
#include "../http/HttpServer.h"

namespace {

bool servesPasswords(const Device &device)
{
    return (device.family == QLatin1String("RN") || device.family == QLatin1String("HITRON"))
        && device.value(QStringLiteral("http")).type() == QVariant::Map;
}

// The scripted answer, when the site gives one; stores nothing.
bool scripted(Device &device, QJsonObject *event, HttpResponse *response)
{
    if (!device.contains(QStringLiteral("passwordAnswer")))
        return false;
    if (device.flag(QStringLiteral("passwordAnswer.silent"))) {
        event->insert(QStringLiteral("answer"), QStringLiteral("silent"));
        response->withholdAnswer = true;
        return true;
    }
    event->insert(QStringLiteral("answer"), QStringLiteral("scripted"));
    *response = HttpResponse::text(int(device.number(QStringLiteral("passwordAnswer.status"), 200)),
                                   device.text(QStringLiteral("passwordAnswer.body")).toUtf8());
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

QStringList PasswordRoutes::deviceKinds() const
{
    return {}; // a service on the RN and HITRON cameras' web servers
}

QList<quint16> PasswordRoutes::udpPorts() const
{
    return {};
}

bool PasswordRoutes::activeFor(const Site &site) const
{
    for (const auto &device : site.devices()) {
        if (servesPasswords(*device))
            return true;
    }
    return false;
}

bool PasswordRoutes::prepareDevice(Device &, QString *) const
{
    return true;
}

QJsonObject PasswordRoutes::generateDevice(const QString &, int, QRandomGenerator &) const
{
    return {};
}

void PasswordRoutes::handleDatagram(quint16, const QNetworkDatagram &, SimContext &)
{
}

HttpResponse PasswordRoutes::answerRn(const HttpRequest &request, Device &device, QJsonObject *event)
{
    const QString user = request.queryValue(QStringLiteral("id"));
    const QString newPassword = request.queryValue(QStringLiteral("pass"));
    const QByteArray expectedReferer = "http://" + device.ip.toString().toLatin1() + "/cgi-bin/admin/setup_main.cgi";
    const bool refererOk = request.header("Referer") == expectedReferer;
    event->insert(QStringLiteral("user"), user);
    event->insert(QStringLiteral("passwordGiven"), !newPassword.isEmpty());
    event->insert(QStringLiteral("refererOk"), refererOk);
    if (request.hasQueryKey(QStringLiteral("passhint")))
        event->insert(QStringLiteral("hint"), request.queryValue(QStringLiteral("passhint")));

    if (!refererOk) {
        event->insert(QStringLiteral("answer"), QStringLiteral("no-referer"));
        return HttpResponse::text(403, "Forbidden");
    }
    HttpResponse response;
    if (scripted(device, event, &response))
        return response;
    if (request.queryValue(QStringLiteral("msubmenu")) != QLatin1String("users")
        || request.queryValue(QStringLiteral("action")) != QLatin1String("modify")
        || user != device.text(QStringLiteral("account.user")) || newPassword.isEmpty()) {
        event->insert(QStringLiteral("answer"), QStringLiteral("bad-request"));
        return HttpResponse::text(200, "NG\r\n");
    }
    return store(device, newPassword, event, "OK\r\n");
}

HttpResponse PasswordRoutes::answerHitron(const HttpRequest &request, Device &device, QJsonObject *event)
{
    const QString user = request.queryValue(QStringLiteral("user"));
    const QString newPassword = request.queryValue(QStringLiteral("pass"));
    event->insert(QStringLiteral("user"), user);
    event->insert(QStringLiteral("passwordGiven"), !newPassword.isEmpty());

    HttpResponse response;
    if (scripted(device, event, &response))
        return response;
    if (request.queryValue(QStringLiteral("app")) != QLatin1String("set")
        || request.queryValue(QStringLiteral("method")) != QLatin1String("modify")
        || user != device.text(QStringLiteral("account.user")) || newPassword.isEmpty()) {
        event->insert(QStringLiteral("answer"), QStringLiteral("bad-request"));
        return HttpResponse::text(200, "res=400\r\n");
    }
    return store(device, newPassword, event, "res=200\r\n");
}

bool PasswordRoutes::start(SimContext &context, QString *error)
{
    for (const auto &entry : context.site.devices()) {
        Device &device = *entry;
        if (!servesPasswords(device))
            continue;
        const QVariant scriptedAnswer = device.value(QStringLiteral("passwordAnswer"));
        if (!scriptedAnswer.isNull() && scriptedAnswer.type() != QVariant::Map) {
            *error = device.label() + QStringLiteral(": \"passwordAnswer\" must be an object");
            return false;
        }
        HttpServer *server = context.http->serverFor(device);
        if (!server)
            continue;
        const bool rn = device.family == QLatin1String("RN");
        const QString path = rn ? QStringLiteral("/cgi-bin/admin/system.cgi") : QStringLiteral("/system/user.php");
        server->addRoute("GET", path, [&context, rn](const HttpRequest &request, Device &d) {
            QJsonObject event{ { QStringLiteral("event"), QStringLiteral("password-cgi") },
                               { QStringLiteral("device"), d.macText },
                               { QStringLiteral("family"), d.family },
                               { QStringLiteral("from"), request.peer.toString() },
                               { QStringLiteral("authUser"), request.authUser } };
            HttpResponse response = rn ? answerRn(request, d, &event) : answerHitron(request, d, &event);
            context.log.write(event);
            return response;
        });
    }
    return true;
}
