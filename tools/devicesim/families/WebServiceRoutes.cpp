/*
 * Hooks a service's handlers into the web servers of the devices it serves, and gives neutral
 * overrides for what a family would otherwise do with devices or UDP. start() walks the site's
 * devices, filters them with serves(), lets checkDevice() refuse one, and passes its server to
 * addRoutes(). A handler built with logged() runs the service's answer first and writes the event
 * afterwards, which is why silence(), scripted() and badRequest() take that event and mark it.
 */
#include "WebServiceRoutes.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../SimContext.h"
#include "../Site.h"
#include "../http/HttpHub.h"

QStringList WebServiceRoutes::deviceKinds() const
{
    return {}; // a service on other families' web servers
}

QList<quint16> WebServiceRoutes::udpPorts() const
{
    return {};
}

bool WebServiceRoutes::activeFor(const Site &site) const
{
    for (const auto &device : site.devices()) {
        if (serves(*device))
            return true;
    }
    return false;
}

bool WebServiceRoutes::prepareDevice(Device &, QString *) const
{
    return true;
}

QJsonObject WebServiceRoutes::generateDevice(const QString &, int, QRandomGenerator &) const
{
    return {};
}

void WebServiceRoutes::handleDatagram(quint16, const QNetworkDatagram &, SimContext &)
{
}

bool WebServiceRoutes::checkDevice(const Device &, QString *) const
{
    return true;
}

bool WebServiceRoutes::start(SimContext &context, QString *error)
{
    if (!context.http)
        return true; // no device has a server to add routes to
    for (const auto &entry : context.site.devices()) {
        Device &device = *entry;
        if (!serves(device))
            continue;
        // A refusal ends the whole start, not just this device; served devices earlier in the list
        // may have their routes by then.
        if (!checkDevice(device, error))
            return false;
        HttpServer *server = context.http->serverFor(device);
        if (server)
            addRoutes(context, device, *server);
    }
    return true;
}

HttpServer::Handler WebServiceRoutes::logged(SimContext &context, const QString &event, const Answer &answer,
                                             const QJsonObject &fields)
{
    // The context is held by reference and must outlive the handler; event, answer and fields are
    // copies.
    return [&context, event, answer, fields](const HttpRequest &request, Device &device) {
        QJsonObject entry = fields;
        entry.insert(QStringLiteral("event"), event);
        entry.insert(QStringLiteral("device"), device.macText);
        entry.insert(QStringLiteral("from"), request.peer.toString());
        entry.insert(QStringLiteral("authUser"), request.authUser);
        // The common fields are in place before the answer runs, so an answer that inserts the
        // same key replaces them.
        HttpResponse response = answer(request, device, &entry);
        context.log.write(entry);
        return response;
    };
}

bool WebServiceRoutes::objectOrAbsent(const Device &device, const QString &key, const QString &what, QString *error)
{
    const QVariant value = device.value(key);
    // A null value passes like an absent one.
    if (value.isNull() || value.type() == QVariant::Map)
        return true;
    *error = device.label() + QStringLiteral(": \"") + key + QStringLiteral("\" must be ") + what;
    return false;
}

HttpResponse WebServiceRoutes::silence(QJsonObject *event)
{
    event->insert(QStringLiteral("answer"), QStringLiteral("silent"));
    HttpResponse response;
    response.withholdAnswer = true;
    return response;
}

HttpResponse WebServiceRoutes::scripted(int status, const QByteArray &body, QJsonObject *event)
{
    event->insert(QStringLiteral("answer"), QStringLiteral("scripted"));
    return HttpResponse::text(status, body);
}

HttpResponse WebServiceRoutes::badRequest(const QByteArray &body, QJsonObject *event)
{
    // The refusal shows in the body alone, as the status stays 200.
    event->insert(QStringLiteral("answer"), QStringLiteral("bad-request"));
    return HttpResponse::text(200, body);
}
