/*
 * Answers the RN cameras' video CGI, which views or changes the codec of profiles 0 and 1. Each
 * request goes through the logged wrapper to answer, which fills the log event as it decides. The
 * codec lives in the device's values under "codec." plus the profile number, so an apply shows up
 * in the next view.
 */
#include "CodecRoutes.h"

#include "../Device.h"

#include <QRandomGenerator>

namespace {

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

// Needs an "http" object in the device's entry; an RN device without one gets no codec routes.
bool CodecRoutes::serves(const Device &device) const
{
    return device.family == QLatin1String("RN") && device.value(QStringLiteral("http")).type() == QVariant::Map;
}

bool CodecRoutes::checkDevice(const Device &device, QString *error) const
{
    return objectOrAbsent(device, QStringLiteral("codec"), QStringLiteral("an object of profile numbers"), error);
}

void CodecRoutes::addRoutes(SimContext &context, Device &, HttpServer &server)
{
    server.addRoute("GET", QStringLiteral("/cgi-bin/admin/basic.cgi"),
                    logged(context, QStringLiteral("codec-cgi"), &CodecRoutes::answer));
}

HttpResponse CodecRoutes::answer(const HttpRequest &request, Device &device, QJsonObject *event)
{
    const QString action = request.queryValue(QStringLiteral("action"));
    const QString profile = request.queryValue(QStringLiteral("profile_no"));
    const QString codec = request.queryValue(QStringLiteral("codec"));
    event->insert(QStringLiteral("action"), action);
    event->insert(QStringLiteral("profile"), profile);
    // Keeps the field out of the log when the request carries no codec, as a view normally does.
    if (!codec.isNull())
        event->insert(QStringLiteral("codec"), codec);

    // The two scripted faults come before any parameter check, so they hit malformed requests too.
    // Silence wins if both are set.
    if (device.flag(QStringLiteral("codecSilent")))
        return silence(event);
    if (device.flag(QStringLiteral("codecLoginRefused"))) {
        event->insert(QStringLiteral("answer"), QStringLiteral("refused-login"));
        HttpResponse response = HttpResponse::text(401, "401 Unauthorized");
        // Each refusal draws a new random nonce, so a repeated challenge does not look like the
        // same one sent twice.
        response.headers.append({ "WWW-Authenticate",
                                  "Digest realm=\"IP Camera\", nonce=\"" + QByteArray::number(QRandomGenerator::global()->generate()) + "\", qop=\"auth\"" });
        return response;
    }
    // Both actions need the "video" submenu and a known profile, so the "codec." keys below can
    // only end in 0 or 1.
    if (request.queryValue(QStringLiteral("msubmenu")) != QLatin1String("video") || !knownProfile(profile))
        return badRequest("NG\r\nresult : 0\r\n", event);
    if (action == QLatin1String("view")) {
        event->insert(QStringLiteral("answer"), QStringLiteral("view"));
        const QString value = device.text(QStringLiteral("codec.") + profile, QStringLiteral("1"));
        return HttpResponse::text(200, "profile_no=" + profile.toLatin1() + "\r\ncodec=" + value.toLatin1()
                                           + "\r\nresolution=1920x1080\r\nframerate=30\r\n");
    }
    // An apply with an unknown codec number falls through to the same "NG" as an unknown action.
    if (action == QLatin1String("apply") && knownCodec(codec)) {
        // Returns before setValue, so a scripted answer leaves the stored codec as it was, even if
        // its text reads like a success.
        if (device.contains(QStringLiteral("codecApplyAnswer")))
            return scripted(200, device.text(QStringLiteral("codecApplyAnswer")).toUtf8(), event);
        device.setValue(QStringLiteral("codec.") + profile, codec);
        event->insert(QStringLiteral("answer"), QStringLiteral("stored"));
        return HttpResponse::text(200, "OK\r\nresult : 1\r\n");
    }
    return badRequest("NG\r\nresult : 0\r\n", event);
}
