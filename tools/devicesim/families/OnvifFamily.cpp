/*
 * Simulates the answering side of WS-Discovery and adds a TONMIND CGI route to the web servers of
 * some devices. prepareDevice() completes and checks a device's entry; start() collects the site's
 * ONVIF speakers as responders, each a device pointer with its parsed options, joins the multicast
 * group and adds the routes. handleDatagram() logs a probe, picks the responders it concerns and
 * hands them to answer(), which builds and sends the reply later through the scheduler. The
 * responder list, the instance id and the message counters are shared between these steps, so
 * probes get no answer until start() has filled the list.
 */
#include "OnvifFamily.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../ReplyScheduler.h"
#include "../SimContext.h"
#include "../Site.h"
#include "../Transport.h"
#include "../http/HttpHub.h"
#include "../http/HttpServer.h"
#include "DeviceWeb.h"
#include "SiteKeys.h"
#include "TonmindCgi.h"
#include "TonmindCommands.h"

#include <QDateTime>
#include <QJsonArray>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUdpSocket>
#include <QUuid>

#include <cmath>

namespace {

const QString kKind = QStringLiteral("ONVIF");
const QString kOnvif = QStringLiteral("onvif");

// Lets a failed check store its message and leave in one return statement. The error pointer is
// written without a test, so it must not be null.
bool refuse(QString *error, const QString &message)
{
    *error = message;
    return false;
}

// A whole number from low to high at onvif.<key>, or the fallback when absent.
bool optionNumber(const Device &device, const char *key, int low, int high, int fallback, int *out, QString *error)
{
    // The same text, such as "onvif.httpPort", finds the value and names the key in the message.
    const QString path = kOnvif + QLatin1Char('.') + QLatin1String(key);
    const QVariant v = device.value(path);
    // The fallback is not held against the range. delayMs depends on this: its range starts at 0,
    // so its fallback of -1 can only mean that the key is absent.
    if (v.isNull()) {
        *out = fallback;
        return true;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Booleans and texts are refused by type because QVariant would convert them: true would pass
    // as 1 and "80" as 80. The floor test stops fractions such as 2.5, and the range test comes
    // before the cast to int.
    if (v.type() == QVariant::Bool || v.type() == QVariant::String || !ok || std::floor(d) != d || d < low
        || d > high)
        return refuse(error, QStringLiteral("\"%1\" must be a whole number from %2 to %3").arg(path).arg(low).arg(high));
    *out = int(d);
    return true;
}

// A text at onvif.<key>, or the fallback when absent.
bool optionText(const Device &device, const char *key, bool allowBlanks, const QString &fallback, QString *out,
                QString *error)
{
    const QString path = kOnvif + QLatin1Char('.') + QLatin1String(key);
    const QVariant v = device.value(path);
    if (v.isNull()) {
        *out = fallback;
        return true;
    }
    const QString text = v.toString();
    // Only an absent key gives the fallback; a key that is present with an empty text is an error.
    if (v.type() != QVariant::String || text.isEmpty())
        return refuse(error, QStringLiteral("\"%1\" must be a non-empty text").arg(path));
    // Used for xaddrHost: WS-Discovery separates transport addresses by white space, so a blank
    // inside the host would split one address into two.
    if (!allowBlanks && text.contains(QRegularExpression(QStringLiteral("\\s"))))
        return refuse(error, QStringLiteral("\"%1\" must not contain white space").arg(path));
    *out = text;
    return true;
}

QJsonArray names(const QList<WsDiscovery::QualifiedName> &list)
{
    QJsonArray out;
    for (const WsDiscovery::QualifiedName &name : list)
        out.append(name.text());
    return out;
}

} // namespace

QString OnvifFamily::name() const
{
    return kKind;
}

QStringList OnvifFamily::deviceKinds() const
{
    return {kKind};
}

QList<quint16> OnvifFamily::udpPorts() const
{
    return {kPort};
}

bool OnvifFamily::speaksOnvif(const Device &device)
{
    // The kind is enough by itself, whatever the entry says. For other kinds true or an object
    // counts, even an empty object; false or no entry does not.
    if (device.family == kKind)
        return true;
    const QVariant v = device.value(kOnvif);
    return v.type() == QVariant::Map || (v.type() == QVariant::Bool && v.toBool());
}

bool OnvifFamily::activeFor(const Site &site) const
{
    // Goes through the devices of all families, because a device of another kind with an "onvif"
    // entry needs this family running too.
    for (const auto &device : site.devices()) {
        if (speaksOnvif(*device))
            return true;
    }
    return false;
}

bool OnvifFamily::isTonmind(const Device &device)
{
    return device.family == kKind && device.text(QStringLiteral("model")).contains(QLatin1String("-mrdx"), Qt::CaseInsensitive);
}

// Fills a local Options and copies it out at the end, so a failure leaves *options as it was.
bool OnvifFamily::readOptions(const Device &device, Options *options, QString *error)
{
    const QVariant entry = device.value(kOnvif);
    // An absent entry and a plain true both pass and lead to the defaults; a number or a text such
    // as "yes" is refused.
    if (!entry.isNull() && entry.type() != QVariant::Map && entry.type() != QVariant::Bool)
        return refuse(error, QStringLiteral("\"onvif\" must be true, false or an object"));
    // speaksOnvif() returns true for this kind without looking at the entry, so a false here would
    // be ignored silently if it were accepted.
    if (device.family == kKind && entry.type() == QVariant::Bool && !entry.toBool())
        return refuse(error, QStringLiteral("\"onvif\" cannot be false on an ONVIF device"));

    QString hardware = device.text(QStringLiteral("model"));
    if (hardware.isEmpty())
        hardware = device.text(QStringLiteral("name"), device.family);
    // The order counts: the default for the name uses o.hardware, which the check before it has
    // just filled. The first failing check ends the chain, so the message is about that key.
    Options o;
    if (!optionText(device, "hardware", true, hardware, &o.hardware, error)
        || !optionText(device, "name", true, device.text(QStringLiteral("name"), o.hardware), &o.name, error)
        || !optionNumber(device, "httpPort", 1, 65535, DeviceWeb::advertisedPort(device), &o.httpPort, error)
        || !optionText(device, "xaddrHost", false, QString(), &o.xaddrHost, error)
        || !optionNumber(device, "answers", 1, 5, 1, &o.answers, error)
        || !optionNumber(device, "delayMs", 0, 10000, -1, &o.delayMs, error)
        || !optionNumber(device, "maxDelayMs", 0, 10000, 500, &o.maxDelayMs, error))
        return false;
    // optionText() hands back its fallback unchecked, so an empty device name can arrive here; the
    // hardware text then stands in for it.
    if (o.name.isEmpty())
        o.name = o.hardware;
    *options = o;
    return true;
}

bool OnvifFamily::prepareDevice(Device &device, QString *error) const
{
    // Checked before the defaults, since two of them are written inside "account".
    if (!SiteKeys::object(device, QStringLiteral("account"), error))
        return false;
    device.setDefault(QStringLiteral("model"), QStringLiteral("VX-IPC3100"));
    // Needs the model default from the line above: an entry with neither key gets "VX-IPC3100" for
    // both.
    device.setDefault(QStringLiteral("name"), device.text(QStringLiteral("model")));
    device.setDefault(QStringLiteral("firmware"), QStringLiteral("IPC_V2.4.1-20230115"));
    device.setDefault(QStringLiteral("dhcp"), false);
    device.setDefault(QStringLiteral("netmask"), QStringLiteral("255.255.0.0"));
    device.setDefault(QStringLiteral("gateway"), QString());
    device.setDefault(QStringLiteral("account.user"), QStringLiteral("admin"));
    device.setDefault(QStringLiteral("account.password"), QStringLiteral("1234"));
    if (!SiteKeys::text(device, QStringLiteral("model"), 128, error, SiteKeys::Encoding::Utf8)
        || !SiteKeys::text(device, QStringLiteral("name"), 128, error, SiteKeys::Encoding::Utf8)
        || !SiteKeys::text(device, QStringLiteral("firmware"), 64, error, SiteKeys::Encoding::Utf8)
        || !SiteKeys::boolean(device, QStringLiteral("dhcp"), error)
        || !SiteKeys::netmask(device, QStringLiteral("netmask"), error)
        || !SiteKeys::ipv4(device, QStringLiteral("gateway"), true, error)
        || !SiteKeys::text(device, QStringLiteral("account.user"), 64, error, SiteKeys::Encoding::Utf8)
        || !SiteKeys::text(device, QStringLiteral("account.password"), 64, error, SiteKeys::Encoding::Utf8))
        return false;
    if (device.text(QStringLiteral("model")).isEmpty())
        return refuse(error, QStringLiteral("\"model\" must not be empty"));
    // The options are read only to report a wrong entry early; the result is dropped, and start()
    // reads them again.
    Options options;
    return readOptions(device, &options, error);
}

// Ordinals 4 and 8 get the first form, 5 to 7 the second. Keys left out here get their defaults in
// prepareDevice(). The model with "-mrdx" and the "http" entry belong together: start() adds the
// CGI route only where both the model matches and a server exists.
QJsonObject OnvifFamily::generateDevice(const QString &, int ordinal, QRandomGenerator &random) const
{
    // One in four is a MERIDOX camera with the TONMIND web interface.
    if (ordinal % 4 == 0)
        return {{QStringLiteral("model"), QStringLiteral("TM-2100-mrdx")},
                {QStringLiteral("name"), QStringLiteral("Meridox %1").arg(ordinal)},
                {QStringLiteral("dhcp"), random.bounded(2) == 1},
                {QStringLiteral("http"), QJsonObject{{QStringLiteral("port"), 80}}}};
    return {{QStringLiteral("model"), QStringLiteral("VX-IPC3100")},
            {QStringLiteral("name"), QStringLiteral("ONVIF Camera %1").arg(ordinal)}};
}

// Works from the device's state at the time of the call. The instance id and message number are
// left for answer() to set, as handleDatagram() calls this only for the scopes.
WsDiscovery::Target OnvifFamily::target(const Device &device, const Options &options)
{
    WsDiscovery::Target t;
    t.endpointAddress = WsDiscovery::endpointAddressFor(device.mac);
    // The hardware scope is never the last one: readers take it up to the
    // next blank.
    t.scopes = QStringList{QStringLiteral("onvif://www.onvif.org/type/video_encoder"),
                           QStringLiteral("onvif://www.onvif.org/type/Network_Video_Transmitter"),
                           QStringLiteral("onvif://www.onvif.org/Profile/Streaming"),
                           WsDiscovery::onvifScope(QStringLiteral("hardware"), options.hardware),
                           WsDiscovery::onvifScope(QStringLiteral("name"), options.name),
                           QStringLiteral("onvif://www.onvif.org/location/country/lab")};
    const QString host = options.xaddrHost.isEmpty() ? device.ip.toString() : options.xaddrHost;
    // Port 80 is the HTTP default and is left out; 8080 adds ":8080" after the host.
    const QString port = options.httpPort == 80 ? QString() : QStringLiteral(":%1").arg(options.httpPort);
    // arg() with two texts replaces both markers in one pass, so a "%2" inside a configured host
    // stays as it is.
    t.xaddrs = QStringList{QStringLiteral("http://%1%2/onvif/device_service").arg(host, port)};
    return t;
}

bool OnvifFamily::start(SimContext &context, QString *error)
{
    // WS-Discovery wants an instance id that grows with each restart. Message numbers begin at 1
    // again in a new run, and the greater id tells clients that they are not old messages.
    m_instanceId = quint32(QDateTime::currentSecsSinceEpoch());
    // Keeps a repeated start() from listing a device twice, which would double its answers.
    m_responders.clear();
    for (const auto &device : context.site.devices()) {
        if (!speaksOnvif(*device))
            continue;
        Responder responder;
        // The pointer does not own the device: the site has to keep it alive as long as the list
        // or a scheduled answer uses it.
        responder.device = device.get();
        // readOptions() names only the key, so the device's label is put in front of its message.
        if (!readOptions(*device, &responder.options, error)) {
            *error = device->label() + QStringLiteral(": ") + *error;
            return false;
        }
        m_responders.append(responder);
    }

    // Probes come by broadcast (this program) or to the WS-Discovery group
    // (most clients): the wildcard socket takes both once it is a member.
    QUdpSocket *socket = context.transport.socketFor(kPort);
    // The socket is looked up, not opened: the port must already be bound when start() runs.
    if (!socket)
        return refuse(error, QStringLiteral("WS-Discovery: UDP %1 is not bound").arg(kPort));
    const QHostAddress group(WsDiscovery::multicastGroup());
    QJsonArray joined;
    for (const QNetworkInterface &nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        // Group membership is per interface, so each one that is up, can multicast and is not
        // loopback is joined by itself.
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::CanMulticast)
            || (flags & QNetworkInterface::IsLoopBack))
            continue;
        if (socket->joinMulticastGroup(group, nic))
            joined.append(nic.name());
    }
    // A failed join on one interface is tolerated as long as another succeeds; only when none is
    // joined does the start fail.
    if (joined.isEmpty())
        return refuse(error, QStringLiteral("WS-Discovery: cannot join %1 on any interface: %2")
                                 .arg(group.toString(), socket->errorString()));
    context.log.write({{QStringLiteral("event"), QStringLiteral("multicast-join")},
                       {QStringLiteral("family"), name()},
                       {QStringLiteral("group"), group.toString()},
                       {QStringLiteral("port"), kPort},
                       {QStringLiteral("interfaces"), joined},
                       {QStringLiteral("responders"), int(m_responders.size())}});

    for (const Responder &responder : qAsConst(m_responders)) {
        if (!isTonmind(*responder.device))
            continue;
        // A device without a server gets no route. The handler holds a reference to context, which
        // must therefore outlive the server's routes.
        if (HttpServer *server = context.http->serverFor(*responder.device))
            server->addRoute("GET", TonmindCgi::path(), [&context](const HttpRequest &request, Device &device) {
                QJsonObject event;
                // Requests that TonmindCommands claims go there, all others to TonmindCgi;
                // whichever answers also fills the event.
                HttpResponse response = TonmindCommands::handles(request)
                                            ? TonmindCommands::answer(request, device, context, &event)
                                            : TonmindCgi::answer(request, device, &event);
                // Inserted after the answer, so these common keys replace any of the same name
                // that the answer put into the event.
                event.insert(QStringLiteral("event"), QStringLiteral("tonmind-cgi"));
                event.insert(QStringLiteral("device"), device.macText);
                event.insert(QStringLiteral("family"), device.family);
                event.insert(QStringLiteral("from"), request.peer.toString());
                context.log.write(event);
                return response;
            }, HttpServer::Access::Open);
    }
    return true;
}

void OnvifFamily::handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context)
{
    const WsDiscovery::Probe probe = WsDiscovery::parseProbe(datagram.data());
    QJsonObject rx = context.rxEvent(name(), localPort, datagram);
    rx.insert(QStringLiteral("command"), probe.isProbe ? QStringLiteral("probe") : QStringLiteral("unknown"));
    rx.insert(QStringLiteral("messageId"), probe.messageId);
    rx.insert(QStringLiteral("xmlDeclaration"), probe.xmlDeclaration);
    rx.insert(QStringLiteral("singleQuotes"), probe.singleQuotes);
    rx.insert(QStringLiteral("envelope"), probe.envelopeNamespace);
    rx.insert(QStringLiteral("types"), QJsonArray::fromStringList(probe.typesAsWritten));
    rx.insert(QStringLiteral("typesResolved"), names(probe.types));
    if (!probe.unresolvedTypes.isEmpty())
        rx.insert(QStringLiteral("typesUnresolved"), QJsonArray::fromStringList(probe.unresolvedTypes));
    if (!probe.scopes.isEmpty())
        rx.insert(QStringLiteral("scopes"), QJsonArray::fromStringList(probe.scopes));
    if (!probe.scopeMatchBy.isEmpty())
        rx.insert(QStringLiteral("matchBy"), probe.scopeMatchBy);
    if (!probe.replyTo.isEmpty())
        rx.insert(QStringLiteral("replyTo"), probe.replyTo);
    // Added before the probe is judged, so the entry for a malformed datagram carries the bytes
    // too.
    SimContext::addBytes(rx, datagram.data());
    if (!probe.isProbe) {
        rx.insert(QStringLiteral("problem"), probe.problem);
        context.log.write(rx);
        context.logMalformed(name(), datagram, probe.problem);
        return;
    }

    QList<const Responder *> answering;
    int declined = 0;
    QString declineReason;
    const qint64 now = context.nowMs();
    for (const Responder &responder : qAsConst(m_responders)) {
        const Device &device = *responder.device;
        // Tested first, so a device the datagram does not reach is counted neither as declined nor
        // as skipped.
        if (!context.site.reaches(device, datagram.destinationAddress()))
            continue;
        QString why;
        if (!WsDiscovery::matches(probe, WsDiscovery::transmitterTypes(), target(device, responder.options).scopes,
                                  &why)) {
            // Only the first reason is kept: three refusals give "declined" 3 with the reason of
            // the first device.
            if (declined++ == 0)
                declineReason = why;
            continue;
        }
        // Comes after the match, so a rebooting device is logged as skipped only if it would
        // otherwise have answered.
        if (device.isSilent(now)) {
            context.logSkipped(device, QStringLiteral("rebooting"));
            continue;
        }
        // Points into m_responders, which must not change before the answering loop below has
        // finished.
        answering.append(&responder);
    }
    rx.insert(QStringLiteral("answering"), int(answering.size()));
    if (declined > 0) {
        rx.insert(QStringLiteral("declined"), declined);
        rx.insert(QStringLiteral("declineReason"), declineReason);
    }
    // Written late so that it holds the counts, yet before any answer is scheduled, so the probe
    // precedes its replies in the log.
    context.log.write(rx);

    for (const Responder *responder : answering)
        answer(*responder, probe, datagram, context);
}

void OnvifFamily::answer(const Responder &responder, const WsDiscovery::Probe &probe,
                         const QNetworkDatagram &request, SimContext &context)
{
    // The callback runs after this call has returned, so it captures the options, probe and route
    // by value. The device stays a pointer, so that its state at sending time is used.
    const Options options = responder.options;
    // bounded() excludes its upper limit, hence the + 1: 500 gives 0 to 500, and 0 gives no delay.
    // A delayMs of 0 counts as fixed.
    const int delay = options.delayMs >= 0 ? options.delayMs
                                           : int(QRandomGenerator::global()->bounded(options.maxDelayMs + 1));
    Device *device = responder.device;
    SimContext::Route route;
    route.to = request.senderAddress();
    route.port = quint16(request.senderPort());
    route.mode = ReplyMode::Unicast;

    context.scheduler.after(delay, [this, &context, device, options, probe, route] {
        // Asked again because the delay can last up to 10000 ms, time enough for a reboot to begin
        // after the probe was accepted.
        if (device->isSilent(context.nowMs())) {
            context.logSkipped(*device, QStringLiteral("rebooting"));
            return;
        }
        // Built now, not when the probe came, so an address changed during the delay appears in
        // the answer.
        WsDiscovery::Target t = target(*device, options);
        t.instanceId = m_instanceId;
        // A device not yet in the hash starts from 0, so its first number is 1. The count rises
        // once per answer, not per copy.
        t.messageNumber = ++m_messageNumbers[device];
        const QString messageId = QStringLiteral("urn:uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QByteArray message = WsDiscovery::probeMatches(probe, t, messageId);
        // Repeats of a unicast message are the same message, MessageID and all.
        for (int copy = 1; copy <= options.answers; ++copy) {
            const QJsonObject extra{{QStringLiteral("command"), QStringLiteral("probe-match")},
                                    {QStringLiteral("relatesTo"), probe.messageId},
                                    {QStringLiteral("messageId"), messageId},
                                    {QStringLiteral("xaddrs"), t.xaddrs.join(QLatin1Char(' '))},
                                    {QStringLiteral("copy"), copy}};
            // With three answers the copies leave 0, 50 and 100 ms from now. The bytes are
            // identical; only "copy" in the extra fields differs.
            context.scheduler.after((copy - 1) * kRepeatGapMs, [&context, device, route, message, extra] {
                context.send(*device, kPort, route, message, extra);
            });
        }
    });
}
