/*
 * Plays cameras that are spoken to in single datagrams of key=value pairs joined by "&".
 * handleDatagram splits the text into pairs, logs them with secrets masked, and then answers a
 * discovery or hands an address change to applySet, which works on the one device named by its
 * MAC. Both rely on the fields that prepareDevice fills in and checks, so it has to run on a
 * device first. A set command shows its result only in the device's state and in the log; nothing
 * is sent back.
 */
#include "OmvFamily.h"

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
#include <QStringList>

namespace {

const QString kSeparators = QStringLiteral("&=");

QString freshNonce()
{
    // Padding keeps the length at 16 digits when the random number is small: 0x1f becomes fourteen
    // zeros and "1f".
    return QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
}

} // namespace

QString OmvFamily::name() const
{
    return QStringLiteral("OMV");
}

QStringList OmvFamily::deviceKinds() const
{
    return {QStringLiteral("OMV")};
}

QList<quint16> OmvFamily::udpPorts() const
{
    return {kPort};
}

bool OmvFamily::prepareDevice(Device &device, QString *error) const
{
    // Comes before the defaults because two of them are written inside the account object.
    if (!SiteKeys::object(device, QStringLiteral("account"), error))
        return false;
    device.setDefault(QStringLiteral("name"), QStringLiteral("OMV Camera"));
    device.setDefault(QStringLiteral("model"), QStringLiteral("OMV-D2010"));
    device.setDefault(QStringLiteral("firmware"), QStringLiteral("2.6.0901"));
    device.setDefault(QStringLiteral("dhcp"), false);
    device.setDefault(QStringLiteral("netmask"), QStringLiteral("255.255.0.0"));
    device.setDefault(QStringLiteral("gateway"), QString());
    device.setDefault(QStringLiteral("httpPort"), SiteKeys::defaultWebPort(device));
    device.setDefault(QStringLiteral("uptime"), 3600);
    device.setDefault(QStringLiteral("authRequired"), false);
    device.setDefault(QStringLiteral("authToken"), QString());
    device.setDefault(QStringLiteral("account.user"), QStringLiteral("admin"));
    device.setDefault(QStringLiteral("account.password"), QStringLiteral("1234"));
    // A value holding "&" or "=" would read as further keys.
    for (const char *key : {"name", "model", "firmware", "authToken", "account.user", "account.password"}) {
        // Latin-1 is required because discoveryAnswer sends its text in that encoding and
        // handleDatagram reads requests the same way.
        if (!SiteKeys::text(device, QLatin1String(key), 256, error, SiteKeys::Encoding::Latin1, kSeparators))
            return false;
    }
    // The checks follow the defaults, so a field left out is checked with its default value. The
    // chain stops at the first failure, and the uptime limit is the largest number that fits in 32
    // unsigned bits.
    return SiteKeys::boolean(device, QStringLiteral("dhcp"), error)
           && SiteKeys::netmask(device, QStringLiteral("netmask"), error)
           && SiteKeys::ipv4(device, QStringLiteral("gateway"), true, error)
           && SiteKeys::port(device, QStringLiteral("httpPort"), error)
           && SiteKeys::wholeNumber(device, QStringLiteral("uptime"), 0, 0xffffffffLL, error)
           && SiteKeys::boolean(device, QStringLiteral("authRequired"), error)
           && AddressCommand::prepare(device, error);
}

QJsonObject OmvFamily::generateDevice(const QString &, int ordinal, QRandomGenerator &random) const
{
    // The ordinal spreads the settings so that every six devices cover all four combinations: 1
    // needs an account, 3 has DHCP as well, 4 has neither and 6 has only DHCP. The random draws
    // happen in list order, so moving model or uptime changes what a given seed produces.
    return {{QStringLiteral("name"), QStringLiteral("OMV-%1").arg(ordinal)},
            {QStringLiteral("model"), random.bounded(2) ? QStringLiteral("OMV-D2010") : QStringLiteral("OMV-B4020")},
            {QStringLiteral("dhcp"), ordinal % 3 == 0},
            {QStringLiteral("authRequired"), ordinal % 2 == 1},
            {QStringLiteral("uptime"), int(random.bounded(1000000))}};
}

// Splits each piece at its first "=" only and keeps order and duplicates. "a=1&&b=x=y&c" gives a
// with "1", b with "x=y" and c with an empty value; the empty piece is dropped. Nothing is
// unescaped.
OmvFamily::Pairs OmvFamily::parse(const QString &text)
{
    Pairs pairs;
    for (const QString &piece : text.split(QLatin1Char('&'))) {
        if (piece.isEmpty())
            continue;
        const int eq = piece.indexOf(QLatin1Char('='));
        pairs.append(eq < 0 ? qMakePair(piece, QString()) : qMakePair(piece.left(eq), piece.mid(eq + 1)));
    }
    return pairs;
}

// The first of several equal keys wins. A missing key returns an empty text, so callers cannot
// tell it from a key without a value.
QString OmvFamily::value(const Pairs &pairs, const QString &key)
{
    for (const auto &pair : pairs) {
        if (pair.first == key)
            return pair.second;
    }
    return QString();
}

// Rebuilds the request from its pairs for the log, so it can differ from what was received: empty
// pieces are gone and a key without "=" gets one.
QString OmvFamily::maskedText(const Pairs &pairs)
{
    QStringList pieces;
    for (const auto &pair : pairs)
        pieces << pair.first + QLatin1Char('=')
                      + (EventLog::isSecretName(pair.first) ? EventLog::secret(pair.second) : pair.second);
    return pieces.join(QLatin1Char('&'));
}

QByteArray OmvFamily::discoveryAnswer(const Device &d, const QString &nonce)
{
    QString text = QStringLiteral("name=%1&mac=%2&ipaddress=%3&netmask=%4&gateway=%5&version=%6&model=%7"
                                  "&dhcp=%8&http_port=%9")
                       .arg(d.text(QStringLiteral("name")), d.macText, d.ip.toString(), d.text(QStringLiteral("netmask")),
                            d.text(QStringLiteral("gateway")), d.text(QStringLiteral("firmware")),
                            d.text(QStringLiteral("model")),
                            d.flag(QStringLiteral("dhcp")) ? QStringLiteral("enabled") : QStringLiteral("disabled"))
                       .arg(d.number(QStringLiteral("httpPort")));
    text += QStringLiteral("&uptime=%1").arg(d.number(QStringLiteral("uptime")));
    // Tied to the same flag that makes applySet ask for an account, so a device that shows a nonce
    // is one that checks its set commands.
    if (d.flag(QStringLiteral("authRequired")))
        text += QStringLiteral("&nonce=") + nonce;
    return text.toLatin1();
}

void OmvFamily::handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context)
{
    const QByteArray data = datagram.data();
    const QString text = QString::fromLatin1(ByteFields::getText(data, 0, data.size()));
    const Pairs pairs = parse(text);
    const QString action = value(pairs, QStringLiteral("action"));
    QJsonObject rx = context.rxEvent(name(), localPort, datagram);
    rx.insert(QStringLiteral("action"), action);
    rx.insert(QStringLiteral("text"), maskedText(pairs));
    rx.insert(QStringLiteral("terminatingZero"), data.contains('\0'));
    // The raw bytes would show the very values that maskedText hides, so one pair with a secret
    // name is enough to keep them out of the log entry.
    bool secret = false;
    for (const auto &pair : pairs)
        secret = secret || EventLog::isSecretName(pair.first);
    if (!secret)
        SimContext::addBytes(rx, data);
    // Written before the action is looked at, so requests that are later ignored or rejected are
    // in the log too.
    context.log.write(rx);

    if (action == QLatin1String("discovery")) {
        // The nonce is made inside the callback, so each answer gets its own. The datagram is
        // captured as a copy, but the context by reference, so the context must outlive the
        // callback.
        context.answerReached(context.site.devicesPlayedBy(this), datagram, [&context, datagram](Device &device) {
            context.send(device, kPort, context.replyRouteTo(device, datagram, kPort),
                         discoveryAnswer(device, freshNonce()), {{QStringLiteral("command"), QStringLiteral("discovery")}});
        });
        return;
    }
    if (action == QLatin1String("setdhcpip") || action == QLatin1String("setstaticip")) {
        applySet(pairs, datagram, context);
        return;
    }
    // Also reached when the request has no action at all; the sender gets no reply.
    context.logIgnored(name(), QStringLiteral("action \"%1\"").arg(action));
}

// All reasons to refuse are tested before the first change, so a rejected command leaves the
// device as it was.
void OmvFamily::applySet(const Pairs &pairs, const QNetworkDatagram &datagram, SimContext &context)
{
    const QString action = value(pairs, QStringLiteral("action"));
    const QString dest = value(pairs, QStringLiteral("dest"));
    QByteArray mac;
    Device *device = Device::parseMac(dest, &mac) ? context.site.findByMac(mac) : nullptr;
    // The order matters: the device is used only after the null test. A MAC that belongs to
    // another family's device counts as not found, and so does a device that the datagram's
    // destination does not reach.
    if (!device || device->protocol != this || !context.site.reaches(*device, datagram.destinationAddress())) {
        context.logIgnored(name(), QStringLiteral("no device of this family with dest \"%1\"").arg(dest));
        return;
    }
    if (device->isSilent(context.nowMs())) {
        context.logSkipped(*device, QStringLiteral("rebooting"));
        return;
    }
    if (const AddressCommand::Mode scripted = AddressCommand::of(*device); scripted != AddressCommand::Mode::Accept) {
        context.logRejected(*device, action, QStringLiteral("scripted: %1").arg(AddressCommand::name(scripted)));
        return; // the family never answers a set command, refused or not
    }
    // Without this flag, user, pass and auth in the request are not looked at.
    if (device->flag(QStringLiteral("authRequired"))) {
        const QString token = device->text(QStringLiteral("authToken"));
        if (value(pairs, QStringLiteral("user")) != device->text(QStringLiteral("account.user"))
            || value(pairs, QStringLiteral("pass")) != device->text(QStringLiteral("account.password"))) {
            context.logRejected(*device, action, QStringLiteral("wrong account"));
            return;
        }
        // The token is an extra condition on top of the account, and only for devices that have
        // one set.
        if (!token.isEmpty() && value(pairs, QStringLiteral("auth")) != token) {
            context.logRejected(*device, action, QStringLiteral("wrong auth token"));
            return;
        }
    }
    QJsonObject changed;
    const auto update = [&](const QString &key, const QVariant &v) {
        // Only real differences are stored and noted, so repeating a command does not list the
        // same fields as changed again.
        if (device->value(key) == v)
            return;
        device->setValue(key, v);
        changed.insert(key, QJsonValue::fromVariant(v));
    };
    const QString newName = value(pairs, QStringLiteral("name"));
    if (action == QLatin1String("setstaticip")) {
        quint32 ip = 0, mask = 0, gateway = 0;
        const QString ipText = value(pairs, QStringLiteral("ipaddress"));
        const QString maskText = value(pairs, QStringLiteral("netmask"));
        const QString gatewayText = value(pairs, QStringLiteral("gateway"));
        // Evaluation stops at the first failure, so isNetmask sees only a mask that was parsed. A
        // bad gateway also refuses the whole command, including a valid new address.
        if (!ByteFields::parseIpv4(ipText, &ip) || !ByteFields::parseIpv4(maskText, &mask)
            || !ByteFields::isNetmask(mask) || !ByteFields::parseIpv4(gatewayText, &gateway)) {
            context.logRejected(*device, action,
                                QStringLiteral("ipaddress \"%1\", netmask \"%2\" or gateway \"%3\" is not valid")
                                    .arg(ipText, maskText, gatewayText));
            return;
        }
        // A command that repeats the current address skips the move and the web server step, but
        // can still change the other fields.
        if (QHostAddress(ip) != device->ip) {
            context.site.changeAddress(*device, QHostAddress(ip));
            changed.insert(QStringLiteral("ip"), QHostAddress(ip).toString());
            // A PC reboots the camera at its new address.
            if (HttpServer *server = context.http ? context.http->serverFor(*device) : nullptr) {
                // Failing to listen there is only logged: the device keeps its new address and the
                // command goes on.
                if (!server->alsoListenOn(QHostAddress(ip)))
                    context.log.write({{QStringLiteral("event"), QStringLiteral("http-unbound")},
                                       {QStringLiteral("device"), device->macText},
                                       {QStringLiteral("address"), QHostAddress(ip).toString()}});
            }
        }
        update(QStringLiteral("dhcp"), false);
        update(QStringLiteral("netmask"), maskText);
        update(QStringLiteral("gateway"), gatewayText);
    } else {
        // Only the mode changes here; address, netmask and gateway keep their values.
        update(QStringLiteral("dhcp"), true);
    }
    // Applies to both actions. An empty name counts as not given, so a command cannot clear the
    // stored one.
    if (!newName.isEmpty())
        update(QStringLiteral("name"), newName);
    // Reached by each accepted command, even when nothing differed and the set of changes is
    // empty.
    context.logState(*device, action, changed);
}
