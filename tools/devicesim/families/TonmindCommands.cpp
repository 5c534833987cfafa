/*
 * Carries out the TONMIND requests that change a camera: new network settings, a reboot or a
 * restore. A request is logged as received, then checked for its account, then passed through the
 * device's scripted behaviour, and only then acted on. Network settings are applied before the
 * answer is made, whereas a reboot or restore waits in the response until the answer has been
 * sent. The outcome goes into the caller's event on each of these paths.
 */
#include "TonmindCommands.h"

#include "ByteFields.h"

#include "../Device.h"
#include "../SimContext.h"
#include "../Site.h"

#include <QHostAddress>

namespace TonmindCommands {

namespace {

// The reason goes between the quotes unescaped, so callers must pass plain text without quotes or
// backslashes.
HttpResponse json(int status, int result, const QByteArray &reason)
{
    HttpResponse response
        = HttpResponse::text(status, "{\"result\":" + QByteArray::number(result) + ",\"reason\":\"" + reason + "\"}\r\n");
    response.contentType = "application/json";
    return response;
}

// The request's network settings, checked as the camera checks them; an
// empty text when they are usable.
QString networkProblem(const HttpRequest &request, quint32 *ip, quint32 *netmask, quint32 *gateway)
{
    if (!ByteFields::parseIpv4(request.queryValue(QStringLiteral("netip")), ip) || *ip == 0 || *ip == 0xffffffffu)
        return QStringLiteral("netip \"%1\" is not usable").arg(request.queryValue(QStringLiteral("netip")));
    if (!ByteFields::parseIpv4(request.queryValue(QStringLiteral("netmask")), netmask) || *netmask == 0
        || !ByteFields::isNetmask(*netmask))
        return QStringLiteral("netmask \"%1\" is not a netmask").arg(request.queryValue(QStringLiteral("netmask")));
    // Unlike the address and netmask, a gateway of zero is not turned down here.
    if (!ByteFields::parseIpv4(request.queryValue(QStringLiteral("gateway")), gateway))
        return QStringLiteral("gateway \"%1\" is not an address").arg(request.queryValue(QStringLiteral("gateway")));
    return QString();
}

} // namespace

// Looks at the type alone. A "system" request with an unknown object is still taken and gets its
// refusal in answer().
bool handles(const HttpRequest &request)
{
    const QString type = request.queryValue(QStringLiteral("type"));
    return type == QLatin1String("set") || type == QLatin1String("system");
}

HttpResponse answer(const HttpRequest &request, Device &device, SimContext &context, QJsonObject *event)
{
    const QString type = request.queryValue(QStringLiteral("type"));
    const QString object = request.queryValue(QStringLiteral("object"));
    // Requires both keys to be present, so a missing one is not mistaken for an empty name or
    // password.
    const bool accountOk = request.hasQueryKey(QStringLiteral("username"))
                           && request.hasQueryKey(QStringLiteral("password"))
                           && request.queryValue(QStringLiteral("username")) == device.text(QStringLiteral("account.user"))
                           && request.queryValue(QStringLiteral("password"))
                                  == device.text(QStringLiteral("account.password"));
    event->insert(QStringLiteral("object"), object);
    event->insert(QStringLiteral("type"), type);
    event->insert(QStringLiteral("user"), request.queryValue(QStringLiteral("username")));
    event->insert(QStringLiteral("accountOk"), accountOk);
    // How many parameters the query held: a password that split into
    // several would show here.
    event->insert(QStringLiteral("parameters"), int(request.query.size()));
    int passwordParams = 0;
    for (const auto &pair : request.query)
        passwordParams += pair.first == QLatin1String("password") ? 1 : 0;
    event->insert(QStringLiteral("passwordParams"), passwordParams);
    // Recorded before any check, so the log shows what was asked for even when the request is
    // refused.
    if (type == QLatin1String("set") && object == QLatin1String("network")) {
        for (const char *key : { "dhcp", "netip", "netmask", "gateway" })
            event->insert(QLatin1String(key), request.queryValue(QLatin1String(key)));
    }

    if (!accountOk) {
        event->insert(QStringLiteral("result"), -1);
        // As the device's web server refuses it: a Basic challenge, which a
        // client without an account to offer sees as "an account is required".
        HttpResponse response = json(401, -1, "Invalid username or password");
        response.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"TONMIND\"")));
        return response;
    }

    // Applies after the account check and to every command, a reboot included. A text other than
    // the three tested below behaves like "accept".
    const QString scripted = device.text(QStringLiteral("tonmindCommand"), QStringLiteral("accept"));
    if (scripted == QLatin1String("silent")) {
        // The event holds a word instead of a number here, because no result is sent.
        event->insert(QStringLiteral("result"), QStringLiteral("silent"));
        HttpResponse response;
        response.withholdAnswer = true;
        return response;
    }
    if (scripted == QLatin1String("fail")) {
        event->insert(QStringLiteral("result"), -3);
        return json(200, -3, "Set failed");
    }
    if (scripted == QLatin1String("busy")) {
        event->insert(QStringLiteral("result"), 0);
        return json(200, 0, "Busy");
    }

    if (type == QLatin1String("set") && object == QLatin1String("network")) {
        const QString dhcp = request.queryValue(QStringLiteral("dhcp"));
        // Collects only the values that differ from the current ones. A request that repeats the
        // present settings is still logged and answered OK, with this object empty.
        QJsonObject changed;
        // Switching to DHCP sets only the flag; address parameters in the same request are ignored
        // and the camera keeps its address.
        if (dhcp == QLatin1String("1")) {
            if (!device.flag(QStringLiteral("dhcp"))) {
                device.setValue(QStringLiteral("dhcp"), true);
                changed.insert(QStringLiteral("dhcp"), true);
            }
        } else if (dhcp == QLatin1String("0")) {
            quint32 ip = 0, netmask = 0, gateway = 0;
            // All three values are checked before the first one is stored, so a refused request
            // leaves the device as it was.
            const QString problem = networkProblem(request, &ip, &netmask, &gateway);
            if (!problem.isEmpty()) {
                context.logRejected(device, QStringLiteral("set-network"), problem);
                event->insert(QStringLiteral("result"), -3);
                return json(200, -3, "Invalid parameter");
            }
            if (device.flag(QStringLiteral("dhcp"))) {
                device.setValue(QStringLiteral("dhcp"), false);
                changed.insert(QStringLiteral("dhcp"), false);
            }
            const QHostAddress newIp(ip);
            if (newIp != device.ip) {
                // The move goes through the site instead of a plain key write, and only when the
                // address really changes.
                context.site.changeAddress(device, newIp);
                changed.insert(QStringLiteral("ip"), newIp.toString());
            }
            for (const auto &pair : { qMakePair(QStringLiteral("netmask"), netmask),
                                      qMakePair(QStringLiteral("gateway"), gateway) }) {
                // The stored form is the text made from the number, so the comparison does not
                // depend on how the request spelled it.
                const QString text = ByteFields::ipv4Text(pair.second);
                if (device.text(pair.first) != text) {
                    device.setValue(pair.first, text);
                    changed.insert(pair.first, text);
                }
            }
        } else {
            // Reached when "dhcp" is missing or is neither 0 nor 1; nothing has been changed yet.
            event->insert(QStringLiteral("result"), -3);
            return json(200, -3, "Invalid parameter");
        }
        context.logState(device, QStringLiteral("set-network"), changed);
        event->insert(QStringLiteral("result"), 0);
        return json(200, 0, "OK");
    }

    if (type == QLatin1String("system")
        && (object == QLatin1String("reboot") || object == QLatin1String("restore"))) {
        const bool restore = object == QLatin1String("restore");
        HttpResponse response = json(200, 0, "OK");
        SimContext *ctx = &context;
        Device *target = &device;
        // Runs once the answer is out, because a rebooting device falls silent and the client
        // would never see its OK. The site entry is restored before the reboot starts. The device
        // and context are held by pointer and must still exist by then.
        response.afterSent = [ctx, target, restore] {
            if (restore) {
                ctx->site.restoreFactoryState(*target);
                ctx->logState(*target, QStringLiteral("factory-default"), QJsonObject{ { QStringLiteral("all"), true } });
            }
            ctx->reboot(*target);
        };
        // Logged as a success when the request is accepted, before the reboot or restore has taken
        // place.
        event->insert(QStringLiteral("result"), 0);
        return response;
    }

    // What is left is an unknown object, or a set and system object used with the wrong type.
    event->insert(QStringLiteral("result"), -2);
    return json(200, -2, "Invalid parameter");
}

} // namespace TonmindCommands
