/*
 * Simulates TRUEN cameras, which are found and readdressed over UDP and have their parameters read
 * and written over HTTP. Preparation fills in and checks a device's keys, so that the later code
 * can build packets from them directly. A datagram is decoded and logged before it is judged, then
 * either answered by the devices it reaches or applied to the one whose MAC it names. Both replies
 * come from one packet builder that reads the device's state when the reply is made. The HTTP
 * handlers work on a separate map of parameters and delay a reboot or reset until their answer is
 * sent.
 */
#include "TruenFamily.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../ReplyScheduler.h"
#include "../SimContext.h"
#include "../Site.h"
#include "../http/HttpHub.h"
#include "../http/HttpServer.h"
#include "ByteFields.h"
#include "SiteKeys.h"
#include "AddressCommand.h"

#include <QJsonObject>
#include <QRandomGenerator>

using namespace TruenPacket;

namespace {

const QString kParams = QStringLiteral("params");

// Parameters every camera has, so that a site needs to name only the ones a
// test cares about.
const char *const kDefaultParams[][2] = {
    {"SYS_TIMEZONE", "GMT+00:00"},   {"SYS_DLSENABLE", "0"},
    {"SYS_TIMEFORMAT", "0"},         {"SYS_NTPENABLE", "0"},
    {"SYS_NTPDOMAIN", "pool.ntp.org"}, {"SYS_CURRENTTIME", "2024-01-01 00:00:00"},
};

// The value starts at zero because a gateway may be an empty text, which goes into the packet as
// no address.
quint32 addressValue(const QString &text)
{
    quint32 value = 0;
    ByteFields::parseIpv4(text, &value);
    return value;
}

// Masks a value by its key's name. This affects the log only; the device stores the real value.
QString loggedValue(const QString &key, const QString &value)
{
    return EventLog::isSecretName(key) ? EventLog::secret(value) : value;
}

} // namespace

QString TruenFamily::name() const
{
    return QStringLiteral("TRUEN");
}

QStringList TruenFamily::deviceKinds() const
{
    return {QStringLiteral("TRUEN")};
}

// The same port serves as the source of the replies.
QList<quint16> TruenFamily::udpPorts() const
{
    return {kPort};
}

// The order matters: the two containers are checked first, because defaults are then written
// inside "account"; the defaults follow, because the checks at the end refuse absent keys. *error
// names the first key that fails.
bool TruenFamily::prepareDevice(Device &device, QString *error) const
{
    if (!SiteKeys::object(device, QStringLiteral("account"), error) || !SiteKeys::object(device, kParams, error))
        return false;
    device.setDefault(QStringLiteral("name"), QStringLiteral("TRUEN-IPC"));
    device.setDefault(QStringLiteral("firmware"), QStringLiteral("V2.4.1"));
    device.setDefault(QStringLiteral("dhcp"), false);
    device.setDefault(QStringLiteral("netmask"), QStringLiteral("255.255.0.0"));
    device.setDefault(QStringLiteral("gateway"), QStringLiteral("0.0.0.0"));
    device.setDefault(QStringLiteral("dataPort"), 9008);
    // Follows the device's own HTTP server when it has one, so the announced port matches it
    // unless the site names another.
    device.setDefault(QStringLiteral("httpPort"), SiteKeys::defaultWebPort(device));
    device.setDefault(QStringLiteral("account.user"), QStringLiteral("admin"));
    device.setDefault(QStringLiteral("account.password"), QStringLiteral("1234"));
    // The magic is sent in both kinds of reply, while the reply command is used for search answers
    // only. A site that overrides them gets a device that answers with those numbers.
    device.setDefault(QStringLiteral("replyMagic"), qint64(kMagic));
    device.setDefault(QStringLiteral("replyCommand"), qint64(Search));

    // Works on a copy in which the site's own entries win and only missing ones are filled in.
    QVariantMap params = device.value(kParams).toMap();
    for (const auto &kv : kDefaultParams) {
        if (!params.contains(QLatin1String(kv[0])))
            params.insert(QLatin1String(kv[0]), QLatin1String(kv[1]));
    }
    for (auto it = params.begin(); it != params.end(); ++it) {
        const QVariant v = it.value();
        if (v.type() == QVariant::Double) {
            // Site files may give numbers, but the HTTP side deals in text. Fifteen digits keep
            // 20240101 as it is; the default of six would turn it into 2.02401e+07.
            it.value() = QString::number(v.toDouble(), 'g', 15);
        } else if (v.type() != QVariant::String) {
            *error = QStringLiteral("\"params.%1\" must be a text or a number").arg(it.key());
            return false;
        }
    }
    // Stored only after every entry has passed, so from here on the map holds nothing but texts.
    device.setValue(kParams, params);

    // The texts are limited to the packet's field width and to Latin-1, the encoding used when
    // packets are built and accounts compared. The gateway alone may be empty.
    return SiteKeys::text(device, QStringLiteral("name"), kTextWidth, error)
           && SiteKeys::text(device, QStringLiteral("firmware"), kTextWidth, error)
           && SiteKeys::boolean(device, QStringLiteral("dhcp"), error)
           && SiteKeys::netmask(device, QStringLiteral("netmask"), error)
           && SiteKeys::ipv4(device, QStringLiteral("gateway"), true, error)
           && SiteKeys::port(device, QStringLiteral("dataPort"), error)
           && SiteKeys::port(device, QStringLiteral("httpPort"), error)
           && SiteKeys::text(device, QStringLiteral("account.user"), kTextWidth, error)
           && SiteKeys::text(device, QStringLiteral("account.password"), kTextWidth, error)
           && SiteKeys::wholeNumber(device, QStringLiteral("replyMagic"), 0, 0xffffffffLL, error)
           && SiteKeys::wholeNumber(device, QStringLiteral("replyCommand"), 0, 0xffffffffLL, error)
           && AddressCommand::prepare(device, error);
}

// Every fourth device uses DHCP, so ordinals 4 and 8 do and 5 does not. Both firmware numbers run
// from 0 to 9, and the random generator is the caller's, which makes the draw depend on its state.
QJsonObject TruenFamily::generateDevice(const QString &, int ordinal, QRandomGenerator &random) const
{
    return {{QStringLiteral("name"), QStringLiteral("TRUEN-%1").arg(ordinal)},
            {QStringLiteral("firmware"), QStringLiteral("V2.%1.%2").arg(random.bounded(10)).arg(random.bounded(10))},
            {QStringLiteral("dhcp"), ordinal % 4 == 0}};
}

bool TruenFamily::start(SimContext &context, QString *)
{
    // Without an HTTP hub the family still works over UDP, so this is a success and not an error.
    if (!context.http)
        return true;
    SimContext *ctx = &context;
    for (Device *device : context.site.devicesPlayedBy(this)) {
        HttpServer *server = context.http->serverFor(*device);
        // A device without a server of its own is passed over and the rest still get their routes.
        if (!server)
            continue;
        server->addRoute("GET", QStringLiteral("/httpapi/ReadParam"), &TruenFamily::readParams);
        // Writing needs the context for the log, the restore and the reboot, so it is captured
        // here; reading needs only the device.
        server->addRoute("GET", QStringLiteral("/httpapi/WriteParam"),
                         [ctx](const HttpRequest &request, Device &d) { return writeParams(request, d, *ctx); });
    }
    return true;
}

// Builds the reply to both a search and a settings packet. The command is a parameter because a
// search may answer with a scripted one, while a settings reply does not.
Packet TruenFamily::statePacket(const Device &d, quint32 command)
{
    Packet p;
    p.magic = quint32(d.number(QStringLiteral("replyMagic")));
    p.command = command;
    p.payloadLength = kPayloadSize;
    p.mac = d.mac;
    p.dhcp = d.flag(QStringLiteral("dhcp")) ? 1 : 0;
    p.ip = d.ip.toIPv4Address();
    p.gateway = addressValue(d.text(QStringLiteral("gateway")));
    p.netmask = addressValue(d.text(QStringLiteral("netmask")));
    p.dataPort = quint32(d.number(QStringLiteral("dataPort")));
    p.httpPort = quint32(d.number(QStringLiteral("httpPort")));
    // In a reply the two account fields carry the device's name and firmware, so the real user and
    // password are not sent.
    p.userName = d.text(QStringLiteral("name")).toLatin1();
    p.password = d.text(QStringLiteral("firmware")).toLatin1();
    return p;
}

// The receive event is written before the packet is checked, so malformed and unknown datagrams
// also leave a record. After that come the header and magic checks, then the command.
void TruenFamily::handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context)
{
    const QByteArray data = datagram.data();
    const Packet request = decode(data);
    QJsonObject rx = context.rxEvent(name(), localPort, datagram);
    rx.insert(QStringLiteral("magicOk"), request.magic == kMagic);
    rx.insert(QStringLiteral("commandValue"), qint64(request.command));
    rx.insert(QStringLiteral("command"), request.command == Search  ? QStringLiteral("search")
                                         : request.command == IpSet ? QStringLiteral("ip-set")
                                                                    : QStringLiteral("unknown"));
    rx.insert(QStringLiteral("payloadLength"), qint64(request.payloadLength));
    // Decided by the command alone, even if the magic turns out wrong, so the raw bytes of such a
    // packet stay out of the log.
    if (request.command == IpSet) {
        // Carries the account: fields only, the password never.
        rx.insert(QStringLiteral("mac"), Device::macToText(request.mac));
        rx.insert(QStringLiteral("dhcp"), qint64(request.dhcp));
        rx.insert(QStringLiteral("ip"), ByteFields::ipv4Text(request.ip));
        rx.insert(QStringLiteral("gateway"), ByteFields::ipv4Text(request.gateway));
        rx.insert(QStringLiteral("netmask"), ByteFields::ipv4Text(request.netmask));
        rx.insert(QStringLiteral("dataPort"), qint64(request.dataPort));
        rx.insert(QStringLiteral("httpPort"), qint64(request.httpPort));
        rx.insert(QStringLiteral("user"), QString::fromLatin1(request.userName));
        rx.insert(QStringLiteral("reservedZero"), request.reservedZero);
    } else {
        SimContext::addBytes(rx, data);
    }
    context.log.write(rx);

    // The length comes first when the message is chosen: the magic of a datagram shorter than the
    // header says nothing useful.
    if (data.size() < kHeaderSize || request.magic != kMagic) {
        context.logMalformed(name(), datagram, data.size() < kHeaderSize
                                                   ? QStringLiteral("size %1, shorter than the header").arg(data.size())
                                                   : QStringLiteral("magic 0x%1").arg(request.magic, 8, 16, QLatin1Char('0')));
        return;
    }
    if (request.command == Search) {
        // Run for the devices the datagram reaches, each answering with its own state. The
        // datagram is captured by value, so the callback does not depend on the handler's
        // argument.
        context.answerReached(context.site.devicesPlayedBy(this), datagram, [&context, datagram](Device &device) {
            const quint32 command = quint32(device.number(QStringLiteral("replyCommand")));
            context.send(device, kPort, context.replyRouteTo(device, datagram, kPort), encode(statePacket(device, command)),
                         {{QStringLiteral("command"), QStringLiteral("search")}});
        });
        return;
    }
    if (request.command == IpSet) {
        // A search needs only the header, but settings need the full packet; a shorter one would
        // leave some of its fields without data.
        if (data.size() < kSize) {
            context.logMalformed(name(), datagram, QStringLiteral("settings of %1 bytes, expected %2").arg(data.size()).arg(kSize));
            return;
        }
        applyIpSet(request, datagram, context);
        return;
    }
    context.logIgnored(name(), QStringLiteral("unknown command 0x%1").arg(request.command, 0, 16));
}

// Applies a settings packet to the device with the given MAC. The checks run from finding the
// device through its reboot and scripted states to the account and the values, and a failure at
// any of them ends without a reply. Nothing is stored until all have passed.
void TruenFamily::applyIpSet(const Packet &r, const QNetworkDatagram &datagram, SimContext &context)
{
    Device *device = context.site.findByMac(r.mac);
    // The null test must stay first, as the others use the device. A known MAC is still ignored
    // when it belongs to another family or the datagram's destination does not reach it.
    if (!device || device->protocol != this || !context.site.reaches(*device, datagram.destinationAddress())) {
        context.logIgnored(name(), QStringLiteral("no device of this family with MAC %1").arg(Device::macToText(r.mac)));
        return;
    }
    if (device->isSilent(context.nowMs())) {
        context.logSkipped(*device, QStringLiteral("rebooting"));
        return;
    }
    // Comes before the account check, so a scripted device refuses even the right account and the
    // log names the script as the reason.
    if (const AddressCommand::Mode scripted = AddressCommand::of(*device); scripted != AddressCommand::Mode::Accept) {
        context.logRejected(*device, QStringLiteral("ip-set"), QStringLiteral("scripted: %1").arg(AddressCommand::name(scripted)));
        return; // a refused settings packet gets no answer
    }
    // Compares the Latin-1 bytes of both fields, so upper and lower case matter.
    if (r.userName != device->text(QStringLiteral("account.user")).toLatin1()
        || r.password != device->text(QStringLiteral("account.password")).toLatin1()) {
        context.logRejected(*device, QStringLiteral("ip-set"), QStringLiteral("wrong account"));
        return;
    }
    QString problem;
    // Any value other than 1 means a static address. With DHCP the address fields are not checked,
    // so they may be zero.
    if (r.dhcp != 1) {
        if (r.ip == 0 || r.ip == 0xffffffffu)
            problem = QStringLiteral("address %1 is not usable").arg(ByteFields::ipv4Text(r.ip));
        else if (!ByteFields::isNetmask(r.netmask) || r.netmask == 0)
            problem = QStringLiteral("netmask %1 is not a netmask").arg(ByteFields::ipv4Text(r.netmask));
    }
    // Ports are checked in both modes, but only if the address was fine, so the first problem is
    // the one logged. Zero is refused here although a site file may set it.
    if (problem.isEmpty() && (r.dataPort == 0 || r.dataPort > 65535 || r.httpPort == 0 || r.httpPort > 65535))
        problem = QStringLiteral("ports %1/%2 are not usable").arg(r.dataPort).arg(r.httpPort);
    if (!problem.isEmpty()) {
        context.logRejected(*device, QStringLiteral("ip-set"), problem);
        return;
    }
    QJsonObject changed;
    // Writes and records a value only if it differs, which keeps unchanged settings out of the log
    // entry.
    const auto update = [&](const QString &key, const QVariant &v) {
        if (device->value(key) == v)
            return;
        device->setValue(key, v);
        changed.insert(key, QJsonValue::fromVariant(v));
    };
    update(QStringLiteral("dhcp"), r.dhcp == 1);
    // With DHCP the device keeps its present address, gateway and netmask; only the flag and the
    // ports can change.
    if (r.dhcp != 1) {
        const QHostAddress newIp(r.ip);
        if (newIp != device->ip) {
            context.site.changeAddress(*device, newIp);
            changed.insert(QStringLiteral("ip"), newIp.toString());
        }
        update(QStringLiteral("gateway"), ByteFields::ipv4Text(r.gateway));
        update(QStringLiteral("netmask"), ByteFields::ipv4Text(r.netmask));
    }
    // Given as qint64, the type in which the preparation stored the ports.
    update(QStringLiteral("dataPort"), qint64(r.dataPort));
    update(QStringLiteral("httpPort"), qint64(r.httpPort));
    context.logState(*device, QStringLiteral("ip-set"), changed);

    SimContext *ctx = &context;
    // The packet and its route are worked out when the delay ends, not now, so the reply carries
    // the new address and any later change. The device is held by pointer and must live until
    // then.
    context.scheduler.after(device->delayMs, [ctx, device, datagram] {
        ctx->send(*device, kPort, ctx->replyRouteTo(*device, datagram, kPort), encode(statePacket(*device, IpSet)),
                  {{QStringLiteral("command"), QStringLiteral("ip-set")}});
    });
}

// Goes through the query rather than the map, so the lines come back in the order asked, and a
// name given twice is answered twice. Asking for SYS_NTPENABLE on a default device gives
// SYS_NTPENABLE=0.
HttpResponse TruenFamily::readParams(const HttpRequest &request, Device &device)
{
    if (request.queryValue(QStringLiteral("action")) != QLatin1String("readparam"))
        return HttpResponse::text(400, "ERROR\r\n");
    const QVariantMap params = device.value(kParams).toMap();
    QByteArray body;
    for (const auto &item : request.query) {
        // Unknown names are left out without an error; if none is known, the answer is an empty
        // body with status 200.
        if (item.first == QLatin1String("action") || !params.contains(item.first))
            continue;
        body += item.first.toUtf8() + '=' + params.value(item.first).toString().toUtf8() + "\r\n";
    }
    return HttpResponse::text(200, body);
}

// Collects the whole query in a copy of the map first and stores it at the end. Names the device
// did not have are added as new parameters.
HttpResponse TruenFamily::writeParams(const HttpRequest &request, Device &device, SimContext &context)
{
    if (request.queryValue(QStringLiteral("action")) != QLatin1String("writeparam"))
        return HttpResponse::text(400, "ERROR\r\n");
    QVariantMap params = device.value(kParams).toMap();
    QJsonObject changed;
    bool reboot = false;
    bool reset = false;
    for (const auto &item : request.query) {
        if (item.first == QLatin1String("action"))
            continue;
        // The key alone asks for a reboot, whatever its value. Like the reset key, it is a command
        // and is not stored as a parameter.
        if (item.first == QLatin1String("SYS_REBOOT")) {
            reboot = true;
            continue;
        }
        if (item.first == QLatin1String("SYS_RESET_V2")) {
            // Any other value ends the request here, before the map is stored, so parameters
            // earlier in the same query are dropped too.
            if (item.second != QLatin1String("7"))
                return HttpResponse::text(400, "ERROR\r\n");
            reset = true;
            continue;
        }
        // A name given twice keeps its last value. Unlike the settings packet, a write is logged
        // even when the value stays the same.
        params.insert(item.first, item.second);
        changed.insert(item.first, loggedValue(item.first, item.second));
    }
    // Stored before the answer, while a reset in the same request runs after it and so comes later
    // than these writes.
    device.setValue(kParams, params);
    if (!changed.isEmpty())
        context.logState(device, QStringLiteral("param-write"), changed);

    HttpResponse response = HttpResponse::text(200, "OK\r\n");
    if (reboot || reset) {
        SimContext *ctx = &context;
        Device *target = &device;
        // Waits for the answer to go out, since the device stops responding once it reboots. A
        // reset also leads to a reboot, after the factory state is back; when both keys are given
        // there is still only one reboot.
        response.afterSent = [ctx, target, reset] {
            if (reset) {
                ctx->site.restoreFactoryState(*target);
                ctx->logState(*target, QStringLiteral("factory-default"), QJsonObject{{QStringLiteral("all"), true}});
            }
            ctx->reboot(*target);
        };
    }
    return response;
}
