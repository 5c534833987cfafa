#include "HitronCgiRoutes.h"

#include "ByteFields.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../SimContext.h"
#include "../Site.h"
#include "../http/HttpHub.h"
#include "../http/HttpServer.h"

namespace {

const QString kHitron = QStringLiteral("HITRON");

bool servesHitronCgi(const Device &device)
{
    return device.family == kHitron && device.value(QStringLiteral("http")).type() == QVariant::Map;
}

QJsonObject baseEvent(const char *name, const HttpRequest &request, const Device &device)
{
    return { { QStringLiteral("event"), QLatin1String(name) },
             { QStringLiteral("device"), device.macText },
             { QStringLiteral("from"), request.peer.toString() },
             { QStringLiteral("authUser"), request.authUser },
             { QStringLiteral("path"), request.path } };
}

} // namespace

QString HitronCgiRoutes::name() const
{
    return QStringLiteral("HITRON-CGI");
}

QStringList HitronCgiRoutes::deviceKinds() const
{
    return {}; // a service on the HITRON cameras' web servers
}

QList<quint16> HitronCgiRoutes::udpPorts() const
{
    return {};
}

bool HitronCgiRoutes::activeFor(const Site &site) const
{
    for (const auto &device : site.devices()) {
        if (servesHitronCgi(*device))
            return true;
    }
    return false;
}

bool HitronCgiRoutes::prepareDevice(Device &, QString *) const
{
    return true;
}

QJsonObject HitronCgiRoutes::generateDevice(const QString &, int, QRandomGenerator &) const
{
    return {};
}

void HitronCgiRoutes::handleDatagram(quint16, const QNetworkDatagram &, SimContext &)
{
}

HttpResponse HitronCgiRoutes::hitronNetwork(const HttpRequest &request, Device &device, SimContext &context,
                                              QJsonObject *event)
{
    const QString app = request.queryValue(QStringLiteral("app"));
    const QString netDhcp = request.queryValue(QStringLiteral("net_dhcp"));
    event->insert(QStringLiteral("app"), app);
    event->insert(QStringLiteral("netDhcp"), netDhcp);
    if (device.contains(QStringLiteral("hitronNetworkAnswer"))) {
        event->insert(QStringLiteral("answer"), QStringLiteral("scripted"));
        return HttpResponse::text(200, device.text(QStringLiteral("hitronNetworkAnswer")).toUtf8());
    }
    if (app != QLatin1String("set") || netDhcp != QLatin1String("1")) {
        event->insert(QStringLiteral("answer"), QStringLiteral("res=400"));
        return HttpResponse::text(200, "res=400");
    }
    QJsonObject changed;
    if (!device.flag(QStringLiteral("dhcp"))) {
        device.setValue(QStringLiteral("dhcp"), true);
        changed.insert(QStringLiteral("dhcp"), true);
    }
    context.logState(device, QStringLiteral("hitron-dhcp"), changed);
    event->insert(QStringLiteral("answer"), QStringLiteral("res=200"));
    return HttpResponse::text(200, "res=200");
}

bool HitronCgiRoutes::start(SimContext &context, QString *error)
{
    for (const auto &entry : context.site.devices()) {
        Device &device = *entry;
        if (!servesHitronCgi(device))
            continue;
        const QVariant scripted = device.value(QStringLiteral("hitronNetworkAnswer"));
        if (!scripted.isNull() && scripted.type() != QVariant::String) {
            *error = device.label() + QStringLiteral(": \"hitronNetworkAnswer\" must be a text");
            return false;
        }
        HttpServer *server = context.http->serverFor(device);
        if (!server)
            continue;
        server->addRoute("GET", QStringLiteral("/system/network.php"), [&context](const HttpRequest &request, Device &d) {
            QJsonObject event = baseEvent("hitron-cgi", request, d);
            HttpResponse response = hitronNetwork(request, d, context, &event);
            context.log.write(event);
            return response;
        });
    }
    return true;
}
