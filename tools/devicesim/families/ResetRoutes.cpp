/*
 * Plays the factory-default request of a camera's web server. addRoutes hooks answer into the
 * server behind a query filter and a logging wrapper; answer fills the log event, picks the reply
 * from the site's script and the request, and on success leaves the actual reset to a callback on
 * the response. The device therefore keeps its state while the reply is being built.
 */
#include "ResetRoutes.h"

#include "../Device.h"
#include "../SimContext.h"
#include "../Site.h"
#include "RecordFamily.h"

QString ResetRoutes::name() const
{
    return QStringLiteral("RN-RESET");
}

HttpResponse ResetRoutes::answer(const HttpRequest &request, Device &device, SimContext &context, QJsonObject *event)
{
    const QString msubmenu = request.queryValue(QStringLiteral("msubmenu"));
    const QString action = request.queryValue(QStringLiteral("action"));
    const QString option = request.queryValue(QStringLiteral("option"));
    // Compared as a whole below, so a Referer with an added query string fails. Both the current
    // address and the site file's address are accepted, which matters once the two differ.
    const QByteArray referer = request.header("Referer");
    // The camera's own setup page, as the browser names it.
    const bool refererOk = referer == "http://" + device.ip.toString().toLatin1() + "/cgi-bin/admin/setup_main.cgi"
        || referer == "http://" + device.siteIp.toString().toLatin1() + "/cgi-bin/admin/setup_main.cgi";
    event->insert(QStringLiteral("msubmenu"), msubmenu);
    event->insert(QStringLiteral("action"), action);
    event->insert(QStringLiteral("option"), option);
    event->insert(QStringLiteral("referer"), QString::fromLatin1(referer));
    event->insert(QStringLiteral("refererOk"), refererOk);

    // "silent", "drop" and "neither" are handled before the request is checked, so they apply to
    // wrong requests too. A value not listed here behaves like "ok".
    const QString scripted = device.text(QStringLiteral("resetAnswer"), QStringLiteral("ok"));
    if (scripted == QLatin1String("silent"))
        return silence(event);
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
    // Runs after the reply because restoring the state first could change the device under the
    // open request. The lambda outlives this call, so it holds pointers, and both objects must
    // still exist when it runs.
    response.afterSent = [ctx, target] {
        ctx->site.restoreFactoryState(*target);
        ctx->logState(*target, QStringLiteral("factory-default"), QJsonObject{ { QStringLiteral("all"), true } });
        ctx->reboot(*target);
    };
    return response;
}

// An "http" entry that is not a map, such as a plain port number, does not count as a server.
bool ResetRoutes::serves(const Device &device) const
{
    return device.family == QLatin1String("RN") && !RecordFamily::isEncoderMac(device.mac)
        && device.value(QStringLiteral("http")).type() == QVariant::Map;
}

void ResetRoutes::addRoutes(SimContext &context, Device &, HttpServer &server)
{
    // The same CGI changes passwords (PasswordRoutes); "msubmenu" picks.
    server.addFilteredRoute(
        "GET", QStringLiteral("/cgi-bin/admin/system.cgi"),
        [](const HttpRequest &request) {
            // Without this filter the route would also take the password requests sent to the same
            // path.
            return request.queryValue(QStringLiteral("msubmenu")) == QLatin1String("reset");
        },
        logged(context, QStringLiteral("rn-reset"),
               [&context](const HttpRequest &request, Device &device, QJsonObject *event) {
                   return answer(request, device, context, event);
               }));
}
