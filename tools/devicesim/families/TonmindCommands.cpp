#include "TonmindCommands.h"

#include "../Device.h"
#include "../SimContext.h"
#include "../Site.h"
#include "ByteFields.h"

#include <QHostAddress>

namespace TonmindCommands {

namespace {

bool isSetNetwork(const HttpRequest &request)
{
    return request.queryValue(QStringLiteral("type")) == QLatin1String("set")
        && request.queryValue(QStringLiteral("object")) == QLatin1String("network");
}

bool isRestore(const HttpRequest &request)
{
    return request.queryValue(QStringLiteral("type")) == QLatin1String("system")
        && request.queryValue(QStringLiteral("object")) == QLatin1String("restore");
}

HttpResponse json(int result, const char *reason)
{
    HttpResponse response = HttpResponse::text(
        200, "{\"result\":" + QByteArray::number(result) + ",\"reason\":\"" + QByteArray(reason) + "\"}\r\n");
    response.contentType = "application/json";
    return response;
}

} // namespace

bool handles(const HttpRequest &request)
{
    return isSetNetwork(request) || isRestore(request);
}

HttpResponse answer(const HttpRequest &request, Device &device, SimContext &context, QJsonObject *event)
{
    const QString user = request.queryValue(QStringLiteral("username"));
    const bool accountOk = request.hasQueryKey(QStringLiteral("username"))
        && request.hasQueryKey(QStringLiteral("password")) && user == device.text(QStringLiteral("account.user"))
        && request.queryValue(QStringLiteral("password")) == device.text(QStringLiteral("account.password"));
    event->insert(QStringLiteral("type"), request.queryValue(QStringLiteral("type")));
    event->insert(QStringLiteral("object"), request.queryValue(QStringLiteral("object")));
    event->insert(QStringLiteral("user"), user);
    event->insert(QStringLiteral("accountOk"), accountOk);
    // A value split into several parameters shows here as a count above one.
    int passwordParams = 0;
    for (const auto &pair : request.query)
        passwordParams += pair.first == QLatin1String("password") ? 1 : 0;
    event->insert(QStringLiteral("passwordParams"), passwordParams);
    const bool setNetwork = isSetNetwork(request);
    if (setNetwork) {
        for (const char *key : { "dhcp", "netip", "netmask", "gateway" })
            event->insert(QLatin1String(key), request.queryValue(QLatin1String(key)));
    }

    if (!accountOk) {
        event->insert(QStringLiteral("result"), QStringLiteral("refused-login"));
        HttpResponse response = HttpResponse::text(401, "401 Unauthorized\r\n");
        response.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"TONMIND\"")));
        return response;
    }
    const QString scripted = device.text(QStringLiteral("tonmindCommand"), QStringLiteral("accept"));
    if (scripted == QLatin1String("silent")) {
        event->insert(QStringLiteral("result"), QStringLiteral("silent"));
        HttpResponse response;
        response.withholdAnswer = true;
        return response;
    }
    if (scripted == QLatin1String("fail")) {
        event->insert(QStringLiteral("result"), -3);
        return json(-3, "Set failed");
    }
    if (scripted == QLatin1String("busy")) {
        event->insert(QStringLiteral("result"), 0);
        return json(0, "Busy");
    }

    SimContext *ctx = &context;
    Device *target = &device;
    if (!setNetwork) {
        event->insert(QStringLiteral("result"), 0);
        HttpResponse response = json(0, "OK");
        response.afterSent = [ctx, target] {
            ctx->site.restoreFactoryState(*target);
            ctx->logState(*target, QStringLiteral("factory-default"), QJsonObject{ { QStringLiteral("all"), true } });
            ctx->reboot(*target);
        };
        return response;
    }

    quint32 ip = 0, mask = 0, gateway = 0;
    const QString ipText = request.queryValue(QStringLiteral("netip"));
    const QString maskText = request.queryValue(QStringLiteral("netmask"));
    const QString gatewayText = request.queryValue(QStringLiteral("gateway"));
    if (request.queryValue(QStringLiteral("dhcp")) != QLatin1String("0") || !ByteFields::parseIpv4(ipText, &ip)
        || ip == 0 || !ByteFields::parseIpv4(maskText, &mask) || !ByteFields::isNetmask(mask) || mask == 0
        || !ByteFields::parseIpv4(gatewayText, &gateway)) {
        event->insert(QStringLiteral("result"), -2);
        return json(-2, "Invalid parameter");
    }
    event->insert(QStringLiteral("result"), 0);
    HttpResponse response = json(0, "OK");
    response.afterSent = [ctx, target, ipText, maskText, gatewayText] {
        QJsonObject changed;
        const QHostAddress newIp(ipText);
        if (newIp != target->ip) {
            ctx->site.changeAddress(*target, newIp);
            changed.insert(QStringLiteral("ip"), ipText);
        }
        target->setValue(QStringLiteral("dhcp"), false);
        target->setValue(QStringLiteral("netmask"), maskText);
        target->setValue(QStringLiteral("gateway"), gatewayText);
        changed.insert(QStringLiteral("netmask"), maskText);
        changed.insert(QStringLiteral("gateway"), gatewayText);
        ctx->logState(*target, QStringLiteral("set-network"), changed);
    };
    return response;
}

} // namespace TonmindCommands
