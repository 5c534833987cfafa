#include "HitronFamily.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../ReplyScheduler.h"
#include "../SimContext.h"
#include "../Site.h"
#include "ByteFields.h"
#include "SiteKeys.h"
#include "AddressCommand.h"

#include <QJsonObject>
#include <QRandomGenerator>

using namespace HitronPacket;

QString HitronFamily::name() const
{
    return QStringLiteral("HITRON");
}

QStringList HitronFamily::deviceKinds() const
{
    return {QStringLiteral("HITRON")};
}

QList<quint16> HitronFamily::udpPorts() const
{
    return {kRequestPort};
}

bool HitronFamily::prepareDevice(Device &device, QString *error) const
{
    device.setDefault(QStringLiteral("model"), QStringLiteral("QZC-HT2100"));
    device.setDefault(QStringLiteral("firmware"), QStringLiteral("V5.6.2 build 210301"));
    device.setDefault(QStringLiteral("httpPort"), SiteKeys::defaultWebPort(device));
    device.setDefault(QStringLiteral("https"), false);
    device.setDefault(QStringLiteral("httpsPort"), 443);
    device.setDefault(QStringLiteral("dhcp"), false);
    device.setDefault(QStringLiteral("netmask"), QStringLiteral("255.255.0.0"));
    device.setDefault(QStringLiteral("gateway"), QString());
    device.setDefault(QStringLiteral("commandAnswer"), QStringLiteral("own"));
    const QString answer = device.text(QStringLiteral("commandAnswer"));
    if (answer != QLatin1String("own") && answer != QLatin1String("none") && answer != QLatin1String("otherMac")) {
        *error = device.label() + QStringLiteral(": \"commandAnswer\" must be \"own\", \"none\" or \"otherMac\"");
        return false;
    }
    return SiteKeys::text(device, QStringLiteral("model"), Room::model - 1, error)
           && SiteKeys::text(device, QStringLiteral("firmware"), Room::firmware - 1, error)
           && SiteKeys::port(device, QStringLiteral("httpPort"), error)
           && SiteKeys::boolean(device, QStringLiteral("https"), error)
           && SiteKeys::port(device, QStringLiteral("httpsPort"), error)
           && SiteKeys::boolean(device, QStringLiteral("dhcp"), error)
           && SiteKeys::netmask(device, QStringLiteral("netmask"), error)
           && SiteKeys::ipv4(device, QStringLiteral("gateway"), true, error)
           && AddressCommand::prepare(device, error);
}

QJsonObject HitronFamily::generateDevice(const QString &, int ordinal, QRandomGenerator &random) const
{
    static const char *const models[] = {"QZC-HT2100", "QZ-TRK16E-N", "HT-7000", "QZC-HT4200"};
    return {{QStringLiteral("model"), QLatin1String(models[random.bounded(4)])},
            {QStringLiteral("https"), ordinal % 3 == 0},
            {QStringLiteral("httpsPort"), 8443},
            {QStringLiteral("dhcp"), ordinal % 4 == 1}};
}

Packet HitronFamily::statePacket(const Device &d, quint32 command)
{
    Packet p;
    p.command = command;
    p.macText = d.macText;
    p.ipAddress = d.ip.toString();
    p.httpPort = QString::number(d.number(QStringLiteral("httpPort")));
    p.firmware = d.text(QStringLiteral("firmware"));
    p.httpsEnabled = d.flag(QStringLiteral("https")) ? QStringLiteral("1") : QStringLiteral("0");
    p.httpsPort = QString::number(d.number(QStringLiteral("httpsPort")));
    p.model = d.text(QStringLiteral("model"));
    p.dhcp = d.flag(QStringLiteral("dhcp")) ? QStringLiteral("1") : QStringLiteral("0");
    p.netmask = d.text(QStringLiteral("netmask"));
    p.gateway = d.text(QStringLiteral("gateway"));
    return p;
}

void HitronFamily::handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context)
{
    const QByteArray data = datagram.data();
    const Packet request = decode(data);
    QJsonObject rx = context.rxEvent(name(), localPort, datagram);
    rx.insert(QStringLiteral("command"), commandName(request.command));
    rx.insert(QStringLiteral("commandValue"), qint64(request.command));
    SimContext::addBytes(rx, data); // the family's packets carry no account
    if (request.command != Search) {
        rx.insert(QStringLiteral("macText"), request.macText);
        rx.insert(QStringLiteral("ipAddress"), request.ipAddress);
    }
    if (request.command == SetIp) {
        rx.insert(QStringLiteral("newIpAddress"), request.newIpAddress);
        rx.insert(QStringLiteral("dhcp"), request.dhcp);
        rx.insert(QStringLiteral("netmask"), request.netmask);
        rx.insert(QStringLiteral("gateway"), request.gateway);
    }
    context.log.write(rx);

    if (data.size() != kSize) {
        context.logMalformed(name(), datagram, QStringLiteral("size %1, expected %2").arg(data.size()).arg(kSize));
        return;
    }
    if (request.command == Search) {
        context.answerReached(context.site.devicesPlayedBy(this), datagram, [&context, datagram](Device &device) {
            context.send(device, kRequestPort, context.replyRouteTo(device, datagram, kReplyPort),
                         encode(statePacket(device, Search + 1)), {{QStringLiteral("command"), QStringLiteral("search")}});
        });
        return;
    }
    if (request.command != SetIp && request.command != Reboot && request.command != Default) {
        context.logIgnored(name(), QStringLiteral("unknown command %1").arg(request.command));
        return;
    }
    QByteArray mac;
    Device *device = Device::parseMac(request.macText, &mac) ? context.site.findByMac(mac) : nullptr;
    if (!device || device->protocol != this || !context.site.reaches(*device, datagram.destinationAddress())) {
        context.logIgnored(name(), QStringLiteral("no device of this family with macText \"%1\"").arg(request.macText));
        return;
    }
    if (device->isSilent(context.nowMs())) {
        context.logSkipped(*device, QStringLiteral("rebooting"));
        return;
    }
    quint32 answerCommand = request.command + 1;
    if (request.command == SetIp) {
        const AddressCommand::Mode scripted = AddressCommand::of(*device);
        if (scripted == AddressCommand::Mode::Silent) {
            context.logRejected(*device, QStringLiteral("set-ip"), QStringLiteral("scripted: silent"));
            return;
        }
        if (scripted == AddressCommand::Mode::Refuse) {
            // Answered with the request's own command: a refusal, not the
            // command + 1 of a change made.
            context.logRejected(*device, QStringLiteral("set-ip"), QStringLiteral("scripted: refuse"));
            answerCommand = request.command;
        } else if (!applySetIp(*device, request, context)) {
            return; // a refused change gets no answer
        }
    }

    const quint32 command = request.command;
    SimContext *ctx = &context;
    context.scheduler.after(device->delayMs, [ctx, device, datagram, command, answerCommand] {
        // Scripted answers: none at all, or one that names another device
        // (as a second camera answering the same broadcast would).
        const QString answer = device->text(QStringLiteral("commandAnswer"));
        Packet packet = statePacket(*device, answerCommand);
        if (answer == QLatin1String("otherMac"))
            packet.macText = QStringLiteral("02:00:00:00:00:01");
        if (answer == QLatin1String("none"))
            ctx->logSkipped(*device, QStringLiteral("scripted: no answer to ") + commandName(command));
        else
            ctx->send(*device, kRequestPort, ctx->replyRouteTo(*device, datagram, kReplyPort), encode(packet),
                      {{QStringLiteral("command"), commandName(command)}});
        if (command == Default) {
            ctx->site.restoreFactoryState(*device);
            ctx->logState(*device, QStringLiteral("factory-default"), QJsonObject{{QStringLiteral("all"), true}});
        }
        if (command == Reboot || command == Default)
            ctx->reboot(*device);
    });
}

bool HitronFamily::applySetIp(Device &device, const Packet &r, SimContext &context)
{
    using namespace ByteFields;
    quint32 ip = 0, mask = 0, gateway = 0;
    QString problem;
    if (r.dhcp != QLatin1String("0"))
        problem = QStringLiteral("dhcp \"%1\" is not \"0\" (SET_IP sets a static address)").arg(r.dhcp);
    else if (!parseIpv4(r.newIpAddress, &ip) || ip == 0)
        problem = QStringLiteral("newIpAddress \"%1\" is not an IPv4 address").arg(r.newIpAddress);
    else if (!parseIpv4(r.netmask, &mask) || !isNetmask(mask) || mask == 0)
        problem = QStringLiteral("netmask \"%1\" is not a netmask").arg(r.netmask);
    else if (!r.gateway.isEmpty() && !parseIpv4(r.gateway, &gateway))
        problem = QStringLiteral("gateway \"%1\" is not an IPv4 address").arg(r.gateway);
    if (!problem.isEmpty()) {
        context.logRejected(device, QStringLiteral("set-ip"), problem);
        return false;
    }
    // The request names the address it was sent to; a PC that names another
    // shows here.
    const bool currentIpMatched = r.ipAddress == device.ip.toString();
    QJsonObject changed;
    const QHostAddress newIp(ip);
    if (newIp != device.ip) {
        context.site.changeAddress(device, newIp);
        changed.insert(QStringLiteral("ip"), newIp.toString());
    }
    for (const auto &kv : {qMakePair(QStringLiteral("dhcp"), QVariant(false)),
                           qMakePair(QStringLiteral("netmask"), QVariant(r.netmask)),
                           qMakePair(QStringLiteral("gateway"), QVariant(r.gateway))}) {
        if (device.value(kv.first) != kv.second) {
            device.setValue(kv.first, kv.second);
            changed.insert(kv.first, QJsonValue::fromVariant(kv.second));
        }
    }
    context.logState(device, QStringLiteral("set-ip"), changed,
                     {{QStringLiteral("currentIpMatched"), currentIpMatched}});
    return true;
}
