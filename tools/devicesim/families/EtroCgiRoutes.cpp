/*
 * Plays the camera's side of changing its network settings, in two stages. A settings request is
 * checked and its values are parked on the device under one key, while the live address stays as
 * it is. The reboot request picks up that parked map and, once its own answer has gone out, writes
 * the values into the device, logs the change and restarts it. Both handlers report what they did
 * through the event object they are given.
 */
#include "EtroCgiRoutes.h"

#include "../Device.h"
#include "../SimContext.h"
#include "../Site.h"
#include "ByteFields.h"

#include <QHostAddress>

namespace {

// An accepted settings request replaces the whole map under this key; a refused one leaves an
// earlier map waiting for the reboot.
const QString kPending = QStringLiteral("etroPending");

} // namespace

QString EtroCgiRoutes::name() const
{
    return QStringLiteral("ETRO-CGI");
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

    // The script is looked at after the parameters went into the event, so they are logged
    // whatever the answer, and before they are checked, so a scripted failure also covers bad
    // parameters. A value other than the three tested here counts as accept.
    const QString scripted = device.text(QStringLiteral("etroNetwork"), QStringLiteral("accept"));
    if (scripted == QLatin1String("silent"))
        return silence(event);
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
        // The status is 200 here too, so a client can tell a refusal only by reading the body.
        return HttpResponse::text(200, "ERROR: bad parameter\r\n");
    }
    // dns1 is filed as "dns", the device's own field name, because reboot copies the fields by
    // name.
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
    // The lambda below carries its own copy of this map, so it applies what was parked when the
    // reboot request came in.
    const QVariantMap pending = device.value(kPending).toMap();
    event->insert(QStringLiteral("pending"), !pending.isEmpty());
    HttpResponse response = HttpResponse::text(200, "OK\r\n");
    SimContext *ctx = &context;
    Device *target = &device;
    // Runs after the answer is sent; moving the address or rebooting earlier could cost the client
    // its "OK". It holds plain pointers, so device and context must outlive the response.
    response.afterSent = [ctx, target, pending] {
        if (!pending.isEmpty()) {
            QJsonObject changed;
            // When DHCP was asked for, the parked addresses are ignored and the device keeps its
            // current ones; just the mode changes.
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
            // Cleared so that the next reboot does not apply the same settings again.
            target->setValue(kPending, QVariant());
            ctx->logState(*target, QStringLiteral("etro-network"), changed);
        }
        ctx->reboot(*target);
    };
    return response;
}

bool EtroCgiRoutes::serves(const Device &device) const
{
    // An "http" entry that is missing or not an object gets no routes.
    return device.family == QLatin1String("ETRO") && device.value(QStringLiteral("http")).type() == QVariant::Map;
}

void EtroCgiRoutes::addRoutes(SimContext &context, Device &, HttpServer &server)
{
    // This handler is passed as it stands; the reboot handler also needs the context, so a lambda
    // supplies it by reference.
    server.addRoute("GET", QStringLiteral("/config/network.cgi"),
                    logged(context, QStringLiteral("etro-network"), &EtroCgiRoutes::networkSettings));
    server.addRoute("GET", QStringLiteral("/config/system_reboot.cgi"),
                    logged(context, QStringLiteral("etro-reboot"),
                           [&context](const HttpRequest &request, Device &device, QJsonObject *event) {
                               return reboot(request, device, context, event);
                           }));
}
