/*
 * Plays the receiving end of a fixed-size UDP command that gives a recorder new address settings.
 * Each datagram is decoded and logged, then passes a row of checks from size to field values; the
 * first that fails logs its reason and ends the handling, and the device is changed after the last
 * one. No reply is sent from here, so the result shows in the log and in the device's state. The
 * family has no device kinds of its own and works on the site's GLINT devices, which start readies
 * for address commands.
 */
#include "GlintSetIpFamily.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../SimContext.h"
#include "../Site.h"
#include "AddressCommand.h"
#include "ByteFields.h"

#include <QJsonObject>

using namespace ByteFields;

namespace {

const QString kGlint = QStringLiteral("GLINT");

// For example, the bytes C0 A8 01 14 give 0xC0A80114, which is 192.168.1.20.
quint32 octets(const QByteArray &data, int offset)
{
    return getBe32(data, offset); // first octet first: the same bytes as a big-endian number
}

} // namespace

GlintSetIpFamily::Request GlintSetIpFamily::decode(const QByteArray &datagram)
{
    // handleDatagram decodes before it checks the size, so a datagram of any length can arrive
    // here. The reads below go up to byte 128 (125 + 4 - 1) and therefore use the fitted copy.
    const QByteArray d = fitted(datagram, kSize);
    Request r;
    r.command = getBe32(d, 0);
    r.user = getText(d, 12, 32);
    r.password = getText(d, 44, 32);
    r.mode = getByte(d, 76);
    r.macText = QString::fromLatin1(getText(d, 77, 17));
    r.ip = octets(d, 109);
    r.netmask = octets(d, 113);
    r.gateway = octets(d, 117);
    r.httpPort = getBe32(d, 121);
    r.commandPort = getBe32(d, 125);
    // The two gaps between fields: from 4 to the user name at 12, and from the end of the MAC text
    // (77 + 17 = 94) to the address at 109. The result is logged but rejects nothing.
    r.reservedZero = allZero(d, 4, 12) && allZero(d, 94, 109);
    return r;
}

QString GlintSetIpFamily::name() const
{
    return QStringLiteral("GLINT-SETIP");
}

QStringList GlintSetIpFamily::deviceKinds() const
{
    return {};
}

QList<quint16> GlintSetIpFamily::udpPorts() const
{
    return {kPort};
}

bool GlintSetIpFamily::activeFor(const Site &site) const
{
    return !site.devicesOfKinds({kGlint}).isEmpty();
}

bool GlintSetIpFamily::prepareDevice(Device &, QString *) const
{
    return true; // the recorders are prepared by the family that plays them
}

QJsonObject GlintSetIpFamily::generateDevice(const QString &, int, QRandomGenerator &) const
{
    return {};
}

bool GlintSetIpFamily::start(SimContext &context, QString *error)
{
    // The first recorder that cannot be prepared stops the start; its label is put before the
    // error to show which entry is at fault.
    for (Device *device : context.site.devicesOfKinds({kGlint})) {
        if (!AddressCommand::prepare(*device, error)) {
            *error = device->label() + QStringLiteral(": ") + *error;
            return false;
        }
    }
    return true;
}

void GlintSetIpFamily::handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context)
{
    const QByteArray data = datagram.data();
    // Decoded and logged ahead of every check, so even a datagram of the wrong size leaves its
    // fields in the log.
    const Request r = decode(data);
    QJsonObject rx = context.rxEvent(name(), localPort, datagram);
    rx.insert(QStringLiteral("command"), r.command == kSetIp ? QStringLiteral("set-ip") : QStringLiteral("unknown"));
    // QJsonValue has no unsigned type; qint64 holds every 32-bit value, where int would turn
    // 0x80000000 and above negative.
    rx.insert(QStringLiteral("commandValue"), qint64(r.command));
    // The request carries the account: its fields are logged, the password
    // only as set or empty.
    rx.insert(QStringLiteral("request"),
              QJsonObject{{QStringLiteral("user"), QString::fromLatin1(r.user)},
                          {QStringLiteral("password"), r.password.isEmpty() ? QString() : QStringLiteral("<set>")},
                          {QStringLiteral("mode"), int(r.mode)},
                          {QStringLiteral("macText"), r.macText},
                          {QStringLiteral("ip"), ipv4Text(r.ip)},
                          {QStringLiteral("netmask"), ipv4Text(r.netmask)},
                          {QStringLiteral("gateway"), ipv4Text(r.gateway)},
                          {QStringLiteral("httpPort"), qint64(r.httpPort)},
                          {QStringLiteral("commandPort"), qint64(r.commandPort)},
                          {QStringLiteral("reservedZero"), r.reservedZero}});
    context.log.write(rx);

    if (data.size() != kSize) {
        context.logMalformed(name(), datagram, QStringLiteral("size %1, expected %2").arg(data.size()).arg(kSize));
        return;
    }
    if (r.command != kSetIp) {
        context.logIgnored(name(), QStringLiteral("unknown command 0x%1").arg(r.command, 0, 16));
        return;
    }
    QByteArray mac;
    Device *device = nullptr;
    // Unreadable MAC text, an unknown MAC and a device of another family all leave the pointer
    // null and end in the same log entry.
    if (Device::parseMac(r.macText, &mac)) {
        device = context.site.findByMac(mac);
        if (device && device->family != kGlint)
            device = nullptr;
    }
    if (!device || !context.site.reaches(*device, datagram.destinationAddress())) {
        context.logIgnored(name(), QStringLiteral("no recorder with MAC text \"%1\"").arg(r.macText));
        return;
    }
    if (device->isSilent(context.nowMs())) {
        context.logSkipped(*device, QStringLiteral("rebooting"));
        return;
    }
    // Comes before the account check, so a scripted refusal also meets a request with the right
    // account.
    const AddressCommand::Mode scripted = AddressCommand::of(*device);
    if (scripted != AddressCommand::Mode::Accept) {
        context.logRejected(*device, QStringLiteral("set-ip"),
                            QStringLiteral("scripted: %1").arg(AddressCommand::name(scripted)));
        return;
    }
    if (r.user != device->text(QStringLiteral("account.user")).toLatin1()
        || r.password != device->text(QStringLiteral("account.password")).toLatin1()) {
        context.logRejected(*device, QStringLiteral("set-ip"), QStringLiteral("wrong account"));
        return;
    }
    QString problem;
    if (r.mode != 1 && r.mode != 2)
        problem = QStringLiteral("mode %1 is neither 1 (static) nor 2 (DHCP)").arg(r.mode);
    else if (r.mode == 1 && (r.ip == 0 || r.ip == 0xffffffffu))
        problem = QStringLiteral("address %1 is not usable").arg(ipv4Text(r.ip));
    else if (r.mode == 1 && (!isNetmask(r.netmask) || r.netmask == 0))
        problem = QStringLiteral("netmask %1 is not a netmask").arg(ipv4Text(r.netmask));
    if (!problem.isEmpty()) {
        context.logRejected(*device, QStringLiteral("set-ip"), problem);
        return;
    }

    QJsonObject changed;
    // Skips values that stay the same, so "changed" lists real changes; sending the same request
    // twice logs an empty list the second time.
    const auto update = [&](const QString &key, const QVariant &v) {
        if (device->value(key) == v)
            return;
        device->setValue(key, v);
        changed.insert(key, QJsonValue::fromVariant(v));
    };
    if (r.mode == 2) {
        // The address, netmask and gateway stay as they were under DHCP.
        update(QStringLiteral("addressMode"), QStringLiteral("D"));
    } else {
        update(QStringLiteral("addressMode"), QStringLiteral("S"));
        const QHostAddress newIp(r.ip);
        if (newIp != device->ip) {
            // The address is moved through the site, not set like the other values, and so gets
            // its own entry in the list.
            context.site.changeAddress(*device, newIp);
            changed.insert(QStringLiteral("ip"), newIp.toString());
        }
        update(QStringLiteral("netmask"), ipv4Text(r.netmask));
        update(QStringLiteral("gateway"), r.gateway == 0 ? QString() : ipv4Text(r.gateway));
    }
    // The ports are compared but not set: "portsEchoed" is true when both equal the device's own,
    // and a mismatch does not stop the change.
    context.logState(*device, QStringLiteral("set-ip"), changed,
                     {{QStringLiteral("portsEchoed"),
                       qint64(r.httpPort) == device->number(QStringLiteral("ports.http"))
                           && qint64(r.commandPort) == device->number(QStringLiteral("ports.command"))}});
}
