#include "ResetRoutes.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../SimContext.h"
#include "../Site.h"
#include "../http/HttpHub.h"
#include "../http/HttpServer.h"
#include "RecordFamily.h"

namespace {

bool servesReset(const Device &device)
{
    return device.family == QLatin1String("RN") && !RecordFamily::isEncoderMac(device.mac)
        && device.value(QStringLiteral("http")).type() == QVariant::Map;
}

} // namespace

QString ResetRoutes::name() const
{
    return QStringLiteral("RN-RESET");
}

QStringList ResetRoutes::deviceKinds() const
{
    return {}; // a service on the RN cameras' web servers
}

QList<quint16> ResetRoutes::udpPorts() const
{
    return {};
}

bool ResetRoutes::activeFor(const Site &site) const
{
    for (const auto &device : site.devices()) {
        if (servesReset(*device))
            return true;
    }
    return false;
}

bool ResetRoutes::prepareDevice(Device &, QString *) const
{
    return true;
}

QJsonObject ResetRoutes::generateDevice(const QString &, int, QRandomGenerator &) const
{
    return {};
}

void ResetRoutes::handleDatagram(quint16, const QNetworkDatagram &, SimContext &)
{
}

HttpResponse ResetRoutes::answer(const HttpRequest &request, Device &device, SimContext &context, QJsonObject *event)
{
    const QString msubmenu = request.queryValue(QStringLiteral("msubmenu"));
    const QString action = request.queryValue(QStringLiteral("action"));
    const QString option = request.queryValue(QStringLiteral("option"));
    const QByteArray referer = request.header("Referer");
    // The camera's own setup page, as the browser names it.
    const bool refererOk = referer == "http://" + device.ip.toString().toLatin1() + "/cgi-bin/admin/setup_main.cgi"
        || referer == "http://" + device.siteIp.toString().toLatin1() + "/cgi-bin/admin/setup_main.cgi";
    event->insert(QStringLiteral("msubmenu"), msubmenu);
    event->insert(QStringLiteral("action"), action);
    event->insert(QStringLiteral("option"), option);
    event->insert(QStringLiteral("referer"), QString::fromLatin1(referer));
    event->insert(QStringLiteral("refererOk"), refererOk);

    const QString scripted = device.text(QStringLiteral("resetAnswer"), QStringLiteral("ok"));
    if (scripted == QLatin1String("silent")) {
        event->insert(QStringLiteral("answer"), QStringLiteral("silent"));
        HttpResponse response;
        response.withholdAnswer = true;
        return response;
    }
    if (scripted == QLatin1String("drop")) {
        event->insert(QStringLiteral("answer"), QStringLiteral("drop"));
        HttpResponse response;
        response.closeWithoutAnswer = true;
        return response;
    }
    if (scripted == QLatin1String("neither")) {
        event->insert(QStringLiteral("answer"), QStringLiteral("neither"));
        return HttpResponse::text(200, "result : busy\r\n");
    }
    if (scripted == QLatin1String("ng") || !refererOk || msubmenu != QLatin1String("reset")
        || action != QLatin1String("defaultset") || option != QLatin1String("0")) {
        event->insert(QStringLiteral("answer"), QStringLiteral("NG"));
        return HttpResponse::text(200, "NG\r\n");
    }
    event->insert(QStringLiteral("answer"), QStringLiteral("OK"));
    HttpResponse response = HttpResponse::text(200, "OK\r\n");
    SimContext *ctx = &context;
    Device *target = &device;
    response.afterSent = [ctx, target] {
        ctx->site.restoreFactoryState(*target);
        ctx->logState(*target, QStringLiteral("factory-default"), QJsonObject{ { QStringLiteral("all"), true } });
        ctx->reboot(*target);
    };
    return response;
}

bool ResetRoutes::start(SimContext &context, QString *)
{
    for (const auto &entry : context.site.devices()) {
        Device &device = *entry;
        if (!servesReset(device))
            continue;
        HttpServer *server = context.http->serverFor(device);
        if (!server)
            continue;
        // The same CGI changes passwords (PasswordRoutes); "msubmenu" picks.
        server->addFilteredRoute(
            "GET", QStringLiteral("/cgi-bin/admin/system.cgi"),
            [](const HttpRequest &request) {
                return request.queryValue(QStringLiteral("msubmenu")) == QLatin1String("reset");
            },
            [&context](const HttpRequest &request, Device &d) {
                QJsonObject event{ { QStringLiteral("event"), QStringLiteral("rn-reset") },
                                   { QStringLiteral("device"), d.macText },
                                   { QStringLiteral("from"), request.peer.toString() },
                                   { QStringLiteral("authUser"), request.authUser } };
                HttpResponse response = answer(request, d, context, &event);
                context.log.write(event);
                return response;
            });
    }
    return true;
}
