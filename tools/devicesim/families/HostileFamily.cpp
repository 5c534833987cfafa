#include "HostileFamily.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../ReplyScheduler.h"
#include "../SimContext.h"
#include "../Site.h"
#include "../Transport.h"
#include "HostileFlood.h"
#include "HostileWeb.h"
#include "MakerPacket.h"
#include "OmvFamily.h"
#include "OnvifFamily.h"
#include "QzFamily.h"
#include "RecordFamily.h"
#include "RecordPacket.h"
#include "SiteKeys.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUuid>

#include <optional>

namespace {

constexpr quint16 kMakerPort = MakerPacket::kPort;
constexpr quint16 kRecordRequestPort = RecordPacket::kRequestPort;
constexpr quint16 kRecordReplyPort = RecordPacket::kReplyPort;
constexpr quint16 kOmvPort = OmvFamily::kPort;
constexpr quint16 kWsDiscoveryPort = OnvifFamily::kPort;
// Every port a PC probes on; any datagram there counts as a probe.
const QList<quint16> kProbePorts = { kMakerPort, kRecordRequestPort, 20000, 32154, kOmvPort, 64988, 1089, 3702 };

const QString kKind = QStringLiteral("HOSTILE");

bool number(Device &device, const QString &key, qint64 fallback, qint64 low, qint64 high, QString *error)
{
    device.setDefault(key, fallback);
    return SiteKeys::wholeNumber(device, key, low, high, error);
}

// A device of another family built from the hostile device's address and
// the given MAC text, with that family's defaults, for borrowing its replies.
std::optional<Device> lookalike(const Device &hostile, const QString &kind, const QString &macText,
                                const QVariantMap &fields, quint16 webPort, QString *error)
{
    Device d;
    d.family = kind;
    d.macText = macText;
    if (!Device::parseMac(macText, &d.mac)) {
        *error = QStringLiteral("%1: \"%2\" is not a MAC").arg(hostile.label(), macText);
        return std::nullopt;
    }
    d.siteIp = hostile.siteIp;
    d.ip = hostile.ip;
    d.delayMs = hostile.delayMs;
    d.reply = hostile.reply;
    d.fields = fields;
    bool ok = false;
    if (kind == QLatin1String("RN")) {
        d.setDefault(QStringLiteral("ports.web"), webPort);
        ok = RecordFamily().prepareDevice(d, error);
    } else if (kind == QLatin1String("GLINT") || kind == QLatin1String("QZ")) {
        d.setDefault(QStringLiteral("ports.http"), webPort);
        ok = QzFamily().prepareDevice(d, error);
    } else if (kind == QLatin1String("TONMIND")) {
        // Only a WS-Discovery answer is borrowed; the model must carry the
        // MERIDOX tag for a PC to ask its TONMIND interface.
        d.setDefault(QStringLiteral("model"), QStringLiteral("HX-6100-mrdx"));
        d.setDefault(QStringLiteral("name"), QStringLiteral("Hostile"));
        d.setValue(QStringLiteral("onvifHttpPort"), webPort);
        ok = true;
    } else if (kind == QLatin1String("OMV")) {
        d.setDefault(QStringLiteral("httpPort"), webPort);
        ok = OmvFamily().prepareDevice(d, error);
    } else {
        *error = QStringLiteral("%1: \"looksLike\" must be RN, GLINT, QZ or TONMIND, not \"%2\"").arg(hostile.label(), kind);
    }
    if (!ok) {
        *error = QStringLiteral("%1 (as %2): %3").arg(hostile.label(), kind, *error);
        return std::nullopt;
    }
    return d;
}

} // namespace

struct HostileFamily::Runtime
{
    std::optional<Device> persona;
    // Each echoed MAC in upper and in lower case, as each family's reply.
    QList<Device> echoRecords;
    QList<Device> echoMakers;
    QList<Device> echoOmv;
    std::unique_ptr<HostileFlood> flood;
    std::unique_ptr<HostileWeb> web;
};

HostileFamily::HostileFamily() = default;
HostileFamily::~HostileFamily() = default;

QString HostileFamily::name() const
{
    return kKind;
}

QStringList HostileFamily::deviceKinds() const
{
    return { kKind };
}

QList<quint16> HostileFamily::udpPorts() const
{
    return kProbePorts;
}

QList<quint16> HostileFamily::floodPorts()
{
    return { 1000, 40014, 20001, 42221, 64988, 1088, 32153, 3702 };
}

bool HostileFamily::prepareDevice(Device &device, QString *error) const
{
    for (const char *group : { "flood", "web", "persona" }) {
        if (!SiteKeys::object(device, QLatin1String(group), error))
            return false;
    }
    if (device.contains(QStringLiteral("flood"))) {
        if (!number(device, QStringLiteral("flood.perSecond"), 300, 0, 5000, error)
            || !number(device, QStringLiteral("flood.maxBytes"), HostileDatagrams::kMaxUdpPayload, 1,
                       HostileDatagrams::kMaxUdpPayload, error)
            || !number(device, QStringLiteral("flood.quietStopMs"), 10000, 100, 60000, error)
            || !number(device, QStringLiteral("flood.maxRunMs"), 60000, 100, 600000, error))
            return false;
    }
    if (device.contains(QStringLiteral("web"))) {
        HostileWeb::Mode mode;
        device.setDefault(QStringLiteral("web.mode"), QStringLiteral("silent"));
        if (!HostileWeb::parseMode(device.text(QStringLiteral("web.mode")), &mode)) {
            *error = QStringLiteral("\"web.mode\" must be \"endless\", \"stall\", \"silent\" or \"echo\"");
            return false;
        }
        device.setDefault(QStringLiteral("web.challengeFirst"), false);
        device.setDefault(QStringLiteral("web.port"), 80);
        if (!SiteKeys::port(device, QStringLiteral("web.port"), error)
            || !SiteKeys::boolean(device, QStringLiteral("web.challengeFirst"), error)
            || !number(device, QStringLiteral("web.connectionMaxMs"), 30000, 100, 600000, error))
            return false;
    }
    const QVariant echo = device.value(QStringLiteral("echoMacs"));
    if (!echo.isNull()) {
        if (echo.type() != QVariant::List) {
            *error = QStringLiteral("\"echoMacs\" must be a list of MAC texts");
            return false;
        }
        for (const QVariant &mac : echo.toList()) {
            QByteArray bytes;
            if (!Device::parseMac(mac.toString(), &bytes)) {
                *error = QStringLiteral("\"echoMacs\": \"%1\" is not a MAC").arg(mac.toString());
                return false;
            }
        }
    }
    const QString looksLike = device.text(QStringLiteral("looksLike"));
    if (!looksLike.isEmpty() && looksLike != QLatin1String("RN") && looksLike != QLatin1String("GLINT")
        && looksLike != QLatin1String("QZ") && looksLike != QLatin1String("TONMIND")) {
        *error = QStringLiteral("\"looksLike\" must be \"RN\", \"GLINT\", \"QZ\" or \"TONMIND\"");
        return false;
    }
    if (!looksLike.isEmpty() && !device.contains(QStringLiteral("web"))) {
        *error = QStringLiteral("a device with \"looksLike\" needs \"web\": it is listed to be asked over HTTP");
        return false;
    }
    return true;
}

QJsonObject HostileFamily::generateDevice(const QString &, int, QRandomGenerator &) const
{
    return { { QStringLiteral("flood"), QJsonObject{ { QStringLiteral("perSecond"), 300 } } } };
}

bool HostileFamily::start(SimContext &context, QString *error)
{
    for (Device *device : context.site.devicesPlayedBy(this)) {
        auto runtime = std::make_shared<Runtime>();
        const quint16 webPort = quint16(device->number(QStringLiteral("web.port"), 80));

        const QString looksLike = device->text(QStringLiteral("looksLike"));
        if (!looksLike.isEmpty()) {
            runtime->persona = lookalike(*device, looksLike, device->macText,
                                         device->value(QStringLiteral("persona")).toMap(), webPort, error);
            if (!runtime->persona)
                return false;
        }
        for (const QVariant &mac : device->value(QStringLiteral("echoMacs")).toList()) {
            for (const QString &text : { mac.toString().toUpper(), mac.toString().toLower() }) {
                auto record = lookalike(*device, QStringLiteral("RN"), text, {}, webPort, error);
                auto maker = lookalike(*device, QStringLiteral("QZ"), text, {}, webPort, error);
                auto omv = lookalike(*device, QStringLiteral("OMV"), text, {}, webPort, error);
                if (!record || !maker || !omv)
                    return false;
                runtime->echoRecords << *record;
                runtime->echoMakers << *maker;
                runtime->echoOmv << *omv;
            }
        }
        if (device->contains(QStringLiteral("flood"))) {
            HostileFlood::Settings settings;
            settings.perSecond = int(device->number(QStringLiteral("flood.perSecond")));
            settings.maxBytes = int(device->number(QStringLiteral("flood.maxBytes")));
            settings.quietStopMs = int(device->number(QStringLiteral("flood.quietStopMs")));
            settings.maxRunMs = int(device->number(QStringLiteral("flood.maxRunMs")));
            runtime->flood = std::make_unique<HostileFlood>(*device, context, settings);
        }
        if (device->contains(QStringLiteral("web"))) {
            HostileWeb::Settings settings;
            settings.port = webPort;
            HostileWeb::parseMode(device->text(QStringLiteral("web.mode")), &settings.mode);
            settings.challengeFirst = device->flag(QStringLiteral("web.challengeFirst"));
            settings.connectionMaxMs = int(device->number(QStringLiteral("web.connectionMaxMs")));
            runtime->web = std::make_unique<HostileWeb>(*device, context, settings);
            if (!runtime->web->listen(error))
                return false;
        }
        m_runtime.insert(device, runtime);
    }
    return true;
}

void HostileFamily::handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context)
{
    QJsonObject rx = context.rxEvent(name(), localPort, datagram);
    // Only what a PC sent to discover devices; never bytes that may hold an account.
    if (datagram.data().size() <= 128 && localPort != kOmvPort && localPort != 64988)
        SimContext::addBytes(rx, datagram.data());
    context.log.write(rx);

    for (Device *device : context.site.devicesPlayedBy(this)) {
        if (!context.site.reaches(*device, datagram.destinationAddress()))
            continue;
        const std::shared_ptr<Runtime> runtime = m_runtime.value(device);
        if (!runtime)
            continue;
        if (runtime->flood)
            runtime->flood->probeSeen(datagram.senderAddress());
        answerAsPersona(*device, *runtime, localPort, datagram, context);
        if (!runtime->echoRecords.isEmpty())
            echoMacs(*device, localPort, datagram, context);
    }
}

void HostileFamily::answerAsPersona(Device &device, Runtime &runtime, quint16 localPort,
                                    const QNetworkDatagram &datagram, SimContext &context)
{
    if (!runtime.persona)
        return;
    const QByteArray data = datagram.data();
    const Device &persona = *runtime.persona;
    QByteArray answer;
    SimContext::Route route;
    if (persona.family == QLatin1String("RN") && localPort == kRecordRequestPort) {
        if (data.size() != RecordPacket::kRecordSize || RecordPacket::decode(data).command != RecordPacket::Search)
            return;
        answer = RecordPacket::encode(RecordFamily::stateRecord(persona, RecordPacket::Search, RecordPacket::Ok));
        route = context.replyRouteTo(device, datagram, kRecordReplyPort);
    } else if (persona.family == QLatin1String("TONMIND") && localPort == kWsDiscoveryPort) {
        const WsDiscovery::Probe probe = WsDiscovery::parseProbe(data);
        if (!probe.isProbe)
            return;
        OnvifFamily::Options options;
        options.hardware = persona.text(QStringLiteral("model"));
        options.name = persona.text(QStringLiteral("name"));
        options.httpPort = int(persona.number(QStringLiteral("onvifHttpPort"), 80));
        answer = WsDiscovery::probeMatches(probe, OnvifFamily::target(persona, options),
                                           QStringLiteral("urn:uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        route.to = datagram.senderAddress();
        route.port = quint16(datagram.senderPort());
        route.mode = ReplyMode::Unicast;
    } else if (persona.family != QLatin1String("RN") && persona.family != QLatin1String("TONMIND")
               && localPort == kMakerPort) {
        const MakerPacket::Header header = MakerPacket::readHeader(data);
        if (data.size() != MakerPacket::kPacketSize || !header.magicOk || header.command != MakerPacket::Search)
            return;
        answer = MakerPacket::buildAnswer(header, persona.mac, QzFamily::answerPayload(persona));
        route = context.replyRoute(device, datagram, kMakerPort);
    } else {
        return;
    }
    const quint16 fromPort = localPort;
    SimContext *ctx = &context;
    Device *target = &device;
    context.scheduler.after(device.delayMs, [ctx, target, fromPort, route, answer] {
        ctx->send(*target, fromPort, route, answer, { { QStringLiteral("command"), QStringLiteral("search") },
                                                      { QStringLiteral("as"), QStringLiteral("persona") } });
    });
}

void HostileFamily::echoMacs(Device &device, quint16 localPort, const QNetworkDatagram &datagram, SimContext &context)
{
    const std::shared_ptr<Runtime> runtime = m_runtime.value(&device);
    const QByteArray data = datagram.data();
    QList<QByteArray> answers;
    SimContext::Route route;
    quint16 fromPort = localPort;
    if (localPort == kRecordRequestPort && data.size() == RecordPacket::kRecordSize
        && RecordPacket::decode(data).command == RecordPacket::Search) {
        for (const Device &forged : runtime->echoRecords)
            answers << RecordPacket::encode(RecordFamily::stateRecord(forged, RecordPacket::Search, RecordPacket::Ok));
        route = context.replyRouteTo(device, datagram, kRecordReplyPort);
    } else if (localPort == kMakerPort) {
        const MakerPacket::Header header = MakerPacket::readHeader(data);
        if (data.size() != MakerPacket::kPacketSize || !header.magicOk || header.command != MakerPacket::Search)
            return;
        for (const Device &forged : runtime->echoMakers)
            answers << MakerPacket::buildAnswer(header, forged.mac, QzFamily::answerPayload(forged));
        route = context.replyRoute(device, datagram, kMakerPort);
    } else if (localPort == kOmvPort && data.contains("action=discovery")) {
        for (const Device &forged : runtime->echoOmv)
            answers << OmvFamily::discoveryAnswer(forged, QString());
        route = context.replyRouteTo(device, datagram, kOmvPort);
    } else {
        return;
    }
    SimContext *ctx = &context;
    Device *target = &device;
    context.scheduler.after(device.delayMs, [ctx, target, fromPort, route, answers] {
        for (const QByteArray &answer : answers) {
            QString error;
            ctx->transport.sendUdp(ctx->site.sourceAddressOf(*target), fromPort, route.to, route.port, answer, &error);
        }
        ctx->log.write({ { QStringLiteral("event"), QStringLiteral("hostile-echo") },
                         { QStringLiteral("device"), target->macText },
                         { QStringLiteral("port"), route.port },
                         { QStringLiteral("replies"), int(answers.size()) } });
    });
}
