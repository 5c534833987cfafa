#include "EtroCgiRoutes.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../SimContext.h"
#include "../Site.h"
#include "../http/HttpHub.h"
#include "../http/HttpServer.h"
#include "ByteFields.h"

#include <QHostAddress>

namespace {

const QString kPending = QStringLiteral("etroPending");

bool servesEtroCgi(const Device &device)
{
    return device.family == QLatin1String("ETRO") && device.value(QStringLiteral("http")).type() == QVariant::Map;
}

} // namespace

QString EtroCgiRoutes::name() const
{
    return QStringLiteral("ETRO-CGI");
}

QStringList EtroCgiRoutes::deviceKinds() const
{
    return {}; // a service on the ETRO cameras' web servers
}

QList<quint16> EtroCgiRoutes::udpPorts() const
{
    return {};
}

bool EtroCgiRoutes::activeFor(const Site &site) const
{
    for (const auto &device : site.devices()) {
        if (servesEtroCgi(*device))
            return true;
    }
    return false;
}

bool EtroCgiRoutes::prepareDevice(Device &, QString *) const
{
    return true;
}

QJsonObject EtroCgiRoutes::generateDevice(const QString &, int, QRandomGenerator &) const
{
    return {};
}

void EtroCgiRoutes::handleDatagram(quint16, const QNetworkDatagram &, SimContext &)
{
}

HttpResponse EtroCgiRoutes::networkSettings(const HttpRequest &request, Device &device, QJsonObject *event)
{
    const QString dhcp = request.queryValue(QStringLiteral("dhcp"));
    const QString ip = request.queryValue(QStringLiteral("ip"));
    const QString netmask = request.queryValue(QStringLiteral("netmask"));
    const QString gateway = request.queryValue(QStringLiteral("gateway"));
    const QString dns1 = request.queryValue(QStringLiteral("dns1"));
    event->insert(QStringLiteral("dhcp"), dhcp);
    event->insert(QStringLiteral("ip"), ip);
    event->insert(QStringLiteral("netmask"), netmask);
    event->insert(QStringLiteral("gateway"), gateway);
    event->insert(QStringLiteral("dns1"), dns1);

    const QString scripted = device.text(QStringLiteral("etroNetwork"), QStringLiteral("accept"));
    if (scripted == QLatin1String("silent")) {
        event->insert(QStringLiteral("answer"), QStringLiteral("silent"));
        HttpResponse response;
        response.withholdAnswer = true;
        return response;
    }
    if (scripted == QLatin1String("server-error")) {
        event->insert(QStringLiteral("answer"), QStringLiteral("server-error"));
        return HttpResponse::text(500, "Internal Server Error\r\n");
    }
    if (scripted == QLatin1String("error-body")) {
        event->insert(QStringLiteral("answer"), QStringLiteral("error-body"));
        return HttpResponse::text(200, "ERROR: settings not accepted\r\n");
    }
    quint32 ipValue = 0, maskValue = 0, gatewayValue = 0;
    const bool usable = (dhcp == QLatin1String("on") || dhcp == QLatin1String("off"))
        && (dhcp == QLatin1String("on")
            || (ByteFields::parseIpv4(ip, &ipValue) && ipValue != 0 && ByteFields::parseIpv4(netmask, &maskValue)
                && ByteFields::isNetmask(maskValue) && maskValue != 0
                && (gateway.isEmpty() || ByteFields::parseIpv4(gateway, &gatewayValue))));
    if (!usable) {
        event->insert(QStringLiteral("answer"), QStringLiteral("bad-request"));
        return HttpResponse::text(200, "ERROR: bad parameter\r\n");
    }
    device.setValue(kPending, QVariantMap{ { QStringLiteral("dhcp"), dhcp == QLatin1String("on") },
                                          { QStringLiteral("ip"), ip },
                                          { QStringLiteral("netmask"), netmask },
                                          { QStringLiteral("gateway"), gateway },
                                          { QStringLiteral("dns"), dns1 } });
    event->insert(QStringLiteral("answer"), QStringLiteral("kept"));
    return HttpResponse::text(200, "OK\r\n");
}

HttpResponse EtroCgiRoutes::reboot(const HttpRequest &, Device &device, SimContext &context, QJsonObject *event)
{
    const QVariantMap pending = device.value(kPending).toMap();
    event->insert(QStringLiteral("pending"), !pending.isEmpty());
    HttpResponse response = HttpResponse::text(200, "OK\r\n");
    SimContext *ctx = &context;
    Device *target = &device;
    response.afterSent = [ctx, target, pending] {
        if (!pending.isEmpty()) {
            QJsonObject changed;
            if (!pending.value(QStringLiteral("dhcp")).toBool()) {
                const QHostAddress newIp(pending.value(QStringLiteral("ip")).toString());
                if (newIp != target->ip) {
                    ctx->site.changeAddress(*target, newIp);
                    changed.insert(QStringLiteral("ip"), newIp.toString());
                }
                for (const char *key : { "netmask", "gateway", "dns" }) {
                    const QString value = pending.value(QLatin1String(key)).toString();
                    target->setValue(QLatin1String(key), value);
                    changed.insert(QLatin1String(key), value);
                }
            }
            target->setValue(QStringLiteral("addressMode"), pending.value(QStringLiteral("dhcp")).toBool() ? 0 : 1);
            target->setValue(kPending, QVariant());
            ctx->logState(*target, QStringLiteral("etro-network"), changed);
        }
        ctx->reboot(*target);
    };
    return response;
}

bool EtroCgiRoutes::start(SimContext &context, QString *)
{
    for (const auto &entry : context.site.devices()) {
        Device &device = *entry;
        if (!servesEtroCgi(device))
            continue;
        HttpServer *server = context.http->serverFor(device);
        if (!server)
            continue;
        server->addRoute("GET", QStringLiteral("/config/network.cgi"), [&context](const HttpRequest &request, Device &d) {
            QJsonObject event{ { QStringLiteral("event"), QStringLiteral("etro-network") },
                               { QStringLiteral("device"), d.macText },
                               { QStringLiteral("from"), request.peer.toString() },
                               { QStringLiteral("authUser"), request.authUser } };
            HttpResponse response = networkSettings(request, d, &event);
            context.log.write(event);
            return response;
        });
        server->addRoute("GET", QStringLiteral("/config/system_reboot.cgi"),
                         [&context](const HttpRequest &request, Device &d) {
                             QJsonObject event{ { QStringLiteral("event"), QStringLiteral("etro-reboot") },
                                                { QStringLiteral("device"), d.macText },
                                                { QStringLiteral("from"), request.peer.toString() },
                                                { QStringLiteral("authUser"), request.authUser } };
                             HttpResponse response = reboot(request, d, context, &event);
                             context.log.write(event);
                             return response;
                         });
    }
    return true;
}
