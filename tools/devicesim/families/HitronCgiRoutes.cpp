#include "HitronCgiRoutes.h"

#include "ByteFields.h"

#include "../Device.h"
#include "../SimContext.h"

namespace {

const QString kHitron = QStringLiteral("HITRON");

} // namespace

QString HitronCgiRoutes::name() const
{
    return QStringLiteral("HITRON-CGI");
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

bool HitronCgiRoutes::serves(const Device &device) const
{
    return device.family == kHitron && device.value(QStringLiteral("http")).type() == QVariant::Map;
}

bool HitronCgiRoutes::checkDevice(const Device &device, QString *error) const
{
    const QVariant scripted = device.value(QStringLiteral("hitronNetworkAnswer"));
    if (!scripted.isNull() && scripted.type() != QVariant::String) {
        *error = device.label() + QStringLiteral(": \"hitronNetworkAnswer\" must be a text");
        return false;
    }
    return true;
}

void HitronCgiRoutes::addRoutes(SimContext &context, Device &, HttpServer &server)
{
    server.addRoute("GET", QStringLiteral("/system/network.php"),
                    logged(context, QStringLiteral("hitron-cgi"),
                           [&context](const HttpRequest &request, Device &device, QJsonObject *event) {
                               event->insert(QStringLiteral("path"), request.path);
                               return hitronNetwork(request, device, context, event);
                           }));
}
