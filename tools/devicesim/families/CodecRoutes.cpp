#include "CodecRoutes.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../SimContext.h"
#include "../Site.h"
#include "../http/HttpHub.h"
#include "../http/HttpServer.h"

#include <QRandomGenerator>

namespace {

bool servesCodec(const Device &device)
{
    return device.family == QLatin1String("RN") && device.value(QStringLiteral("http")).type() == QVariant::Map;
}

bool knownProfile(const QString &profile)
{
    return profile == QLatin1String("0") || profile == QLatin1String("1");
}

bool knownCodec(const QString &codec)
{
    return codec == QLatin1String("1") || codec == QLatin1String("2") || codec == QLatin1String("3");
}

} // namespace

QString CodecRoutes::name() const
{
    return QStringLiteral("CODEC");
}

QStringList CodecRoutes::deviceKinds() const
{
    return {}; // a service on the RN cameras' web servers
}

QList<quint16> CodecRoutes::udpPorts() const
{
    return {};
}

bool CodecRoutes::activeFor(const Site &site) const
{
    for (const auto &device : site.devices()) {
        if (servesCodec(*device))
            return true;
    }
    return false;
}

bool CodecRoutes::prepareDevice(Device &, QString *) const
{
    return true;
}

QJsonObject CodecRoutes::generateDevice(const QString &, int, QRandomGenerator &) const
{
    return {};
}

void CodecRoutes::handleDatagram(quint16, const QNetworkDatagram &, SimContext &)
{
}

HttpResponse CodecRoutes::answer(const HttpRequest &request, Device &device, QJsonObject *event)
{
    const QString action = request.queryValue(QStringLiteral("action"));
    const QString profile = request.queryValue(QStringLiteral("profile_no"));
    const QString codec = request.queryValue(QStringLiteral("codec"));
    event->insert(QStringLiteral("action"), action);
    event->insert(QStringLiteral("profile"), profile);
    if (!codec.isNull())
        event->insert(QStringLiteral("codec"), codec);

    if (device.flag(QStringLiteral("codecSilent"))) {
        event->insert(QStringLiteral("answer"), QStringLiteral("silent"));
        HttpResponse response;
        response.withholdAnswer = true;
        return response;
    }
    if (device.flag(QStringLiteral("codecLoginRefused"))) {
        event->insert(QStringLiteral("answer"), QStringLiteral("refused-login"));
        HttpResponse response = HttpResponse::text(401, "401 Unauthorized");
        response.headers.append({ "WWW-Authenticate",
                                  "Digest realm=\"IP Camera\", nonce=\"" + QByteArray::number(QRandomGenerator::global()->generate()) + "\", qop=\"auth\"" });
        return response;
    }
    if (request.queryValue(QStringLiteral("msubmenu")) != QLatin1String("video") || !knownProfile(profile)) {
        event->insert(QStringLiteral("answer"), QStringLiteral("bad-request"));
        return HttpResponse::text(200, "NG\r\nresult : 0\r\n");
    }
    if (action == QLatin1String("view")) {
        event->insert(QStringLiteral("answer"), QStringLiteral("view"));
        const QString value = device.text(QStringLiteral("codec.") + profile, QStringLiteral("1"));
        return HttpResponse::text(200, "profile_no=" + profile.toLatin1() + "\r\ncodec=" + value.toLatin1()
                                           + "\r\nresolution=1920x1080\r\nframerate=30\r\n");
    }
    if (action == QLatin1String("apply") && knownCodec(codec)) {
        if (device.contains(QStringLiteral("codecApplyAnswer"))) {
            event->insert(QStringLiteral("answer"), QStringLiteral("scripted"));
            return HttpResponse::text(200, device.text(QStringLiteral("codecApplyAnswer")).toUtf8());
        }
        device.setValue(QStringLiteral("codec.") + profile, codec);
        event->insert(QStringLiteral("answer"), QStringLiteral("stored"));
        return HttpResponse::text(200, "OK\r\nresult : 1\r\n");
    }
    event->insert(QStringLiteral("answer"), QStringLiteral("bad-request"));
    return HttpResponse::text(200, "NG\r\nresult : 0\r\n");
}

bool CodecRoutes::start(SimContext &context, QString *error)
{
    for (const auto &entry : context.site.devices()) {
        Device &device = *entry;
        if (!servesCodec(device))
            continue;
        const QVariant codecs = device.value(QStringLiteral("codec"));
        if (!codecs.isNull() && codecs.type() != QVariant::Map) {
            *error = device.label() + QStringLiteral(": \"codec\" must be an object of profile numbers");
            return false;
        }
        HttpServer *server = context.http->serverFor(device);
        if (!server)
            continue;
        server->addRoute("GET", QStringLiteral("/cgi-bin/admin/basic.cgi"),
                         [&context](const HttpRequest &request, Device &d) {
                             QJsonObject event{ { QStringLiteral("event"), QStringLiteral("codec-cgi") },
                                                { QStringLiteral("device"), d.macText },
                                                { QStringLiteral("from"), request.peer.toString() },
                                                { QStringLiteral("authUser"), request.authUser } };
                             HttpResponse response = answer(request, d, &event);
                             context.log.write(event);
                             return response;
                         });
    }
    return true;
}
