/*
 * Plays TVT cameras that are given network settings or a factory reset by multicast messages.
 * start joins the request group, handleDatagram decodes, logs and filters each message and finds
 * the device by MAC, and setNetwork decides the result and changes the device. Answers go out
 * through the context's scheduler to a second group on the same port. After a change or a reset
 * the device list for the SDK is written again from the site, so that file follows the devices'
 * current state.
 */
#include "TvtFamily.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../ReplyScheduler.h"
#include "../SimContext.h"
#include "../Site.h"
#include "../Transport.h"
#include "AddressCommand.h"
#include "ByteFields.h"
#include "SiteKeys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QSaveFile>
#include <QUdpSocket>

using namespace ByteFields;

namespace {

const QString kTvt = QStringLiteral("TVT");
// Written little-endian, so it appears on the wire as 08 00 01 00. handleDatagram accepts no other
// version.
constexpr quint32 kVersion = 0x00010008u;

// Addresses are big-endian while version and command are little-endian: bytes C0 A8 01 0A give
// 0xC0A8010A, which is 192.168.1.10. The value can go straight into a QHostAddress.
quint32 octets(const QByteArray &data, int offset)
{
    return getBe32(data, offset); // first octet first
}

void putOctets(QByteArray &data, int offset, quint32 value)
{
    putBe32(data, offset, value);
}

} // namespace

// Where requests arrive; start joins this group. Answers use the other one.
QHostAddress TvtFamily::requestGroup()
{
    return QHostAddress(QStringLiteral("234.55.55.55"));
}

QHostAddress TvtFamily::answerGroup()
{
    return QHostAddress(QStringLiteral("234.55.55.56"));
}

// Reads the fields without judging them. The caller has to check size, magic and version itself,
// because a datagram of any length yields a Message.
TvtFamily::Message TvtFamily::decode(const QByteArray &datagram)
{
    // After this the original length is gone, which is why handleDatagram compares the size of the
    // raw data.
    const QByteArray d = fitted(datagram, kSize);
    Message m;
    m.magic = d.mid(0, 4);
    m.version = getLe32(d, 4);
    m.command = getLe32(d, 8);
    m.requester = octets(d, 12);
    m.result = getByte(d, 18);
    m.mac = d.mid(32, 6);
    m.ip = octets(d, 40);
    m.netmask = octets(d, 44);
    m.gateway = octets(d, 48);
    m.passwordBase64 = getText(d, 84, 28);
    m.dns1 = octets(d, 112);
    m.dns2 = octets(d, 116);
    // The flag is the character '1' (0x31), not the number 1; any other byte counts as off.
    m.dhcp = getByte(d, 138) == '1';
    // Covers the gaps between the fields read above, with exclusive ends: 16, 18 means bytes 16
    // and 17, and byte 18 is left out because it holds the result. The outcome is only logged and
    // rejects nothing.
    m.reservedZero = allZero(d, 16, 18) && allZero(d, 19, 32) && allZero(d, 38, 40) && allZero(d, 52, 84)
                     && allZero(d, 120, 138) && getByte(d, 139) == 0;
    return m;
}

// Fills in only the header, the requester, the result and the MAC. The address, password and DNS
// fields stay zero, so an answer does not repeat the settings.
QByteArray TvtFamily::encodeAnswer(quint32 command, quint32 requester, quint8 result, const QByteArray &mac)
{
    QByteArray d(kSize, '\0');
    putText(d, 0, 4, QByteArrayLiteral("MHED"));
    putLe32(d, 4, kVersion);
    putLe32(d, 8, command);
    putOctets(d, 12, requester);
    d[18] = char(result);
    putText(d, 32, 6, mac);
    return d;
}

QString TvtFamily::name() const
{
    return QStringLiteral("TVT");
}

QStringList TvtFamily::deviceKinds() const
{
    return {kTvt};
}

QList<quint16> TvtFamily::udpPorts() const
{
    return {kPort};
}

// Fills in defaults first and checks afterwards, so the defaults pass through the same checks as
// values from the site file. The first failing check ends the work and leaves its message in
// error.
bool TvtFamily::prepareDevice(Device &device, QString *error) const
{
    if (device.value(QStringLiteral("http")).type() != QVariant::Map) {
        *error = QStringLiteral("a \"%1\" device is reached over HTTP and needs an \"http\" object").arg(device.family);
        return false;
    }
    if (!SiteKeys::object(device, QStringLiteral("account"), error))
        return false;
    device.setDefault(QStringLiteral("account.user"), QStringLiteral("admin"));
    device.setDefault(QStringLiteral("account.password"), QStringLiteral("1234"));
    device.setDefault(QStringLiteral("sdkKind"), 2);
    device.setDefault(QStringLiteral("name"), QStringLiteral("TVT-IPC"));
    // Has to come after the default for name, because it copies what name holds by then. The copy
    // must then meet the login name's limit of 27, which is tighter than the 31 for the name.
    device.setDefault(QStringLiteral("loginName"), device.text(QStringLiteral("name")));
    device.setDefault(QStringLiteral("netmask"), QStringLiteral("255.255.0.0"));
    device.setDefault(QStringLiteral("gateway"), QString());
    device.setDefault(QStringLiteral("sdkPort"), 6036);
    device.setDefault(QStringLiteral("firmware"), QStringLiteral("5.2.0.1"));
    device.setDefault(QStringLiteral("dhcp"), false);
    if (device.contains(QStringLiteral("ipsetResult"))
        && !SiteKeys::wholeNumber(device, QStringLiteral("ipsetResult"), 0, 255, error))
        return false;
    // A stray of exactly kSize bytes is refused because its length would no longer set it apart
    // from a real message.
    if (device.contains(QStringLiteral("strayBeforeAnswer"))
        && (!SiteKeys::wholeNumber(device, QStringLiteral("strayBeforeAnswer"), 1, 1400, error)
            || device.number(QStringLiteral("strayBeforeAnswer")) == kSize)) {
        // Empty means the range check passed and the size clash is the reason. This relies on the
        // caller handing in an empty error text.
        if (error->isEmpty())
            *error = QStringLiteral("\"strayBeforeAnswer\" must not be %1: that is a message").arg(kSize);
        return false;
    }
    // The limit of 21 for the password follows from the message: 21 bytes become 21 / 3 * 4 = 28
    // Base64 characters, just the width of the field that decode reads at byte 84.
    return SiteKeys::wholeNumber(device, QStringLiteral("sdkKind"), 0, 255, error)
           && SiteKeys::text(device, QStringLiteral("name"), 31, error, SiteKeys::Encoding::Utf8)
           && SiteKeys::text(device, QStringLiteral("loginName"), 27, error, SiteKeys::Encoding::Utf8)
           && SiteKeys::netmask(device, QStringLiteral("netmask"), error)
           && SiteKeys::ipv4(device, QStringLiteral("gateway"), true, error)
           && SiteKeys::port(device, QStringLiteral("sdkPort"), error)
           && SiteKeys::boolean(device, QStringLiteral("dhcp"), error)
           && SiteKeys::text(device, QStringLiteral("account.password"), 21, error)
           && AddressCommand::prepare(device, error);
}

// Gives the "http" object that prepareDevice insists on and a name made distinct by the ordinal.
// prepareDevice has defaults for the other keys it needs.
QJsonObject TvtFamily::generateDevice(const QString &, int ordinal, QRandomGenerator &) const
{
    return {{QStringLiteral("http"), QJsonObject{{QStringLiteral("port"), 80}, {QStringLiteral("auth"), QStringLiteral("digest")}}},
            {QStringLiteral("name"), QStringLiteral("TVT-IPC-%1").arg(ordinal)}};
}

// Returns true even when no group could be joined; the logged interface list is then empty, and
// that is the place to look when requests do not arrive.
bool TvtFamily::start(SimContext &context, QString *error)
{
    // Joined only where the site lives: a site played on the host's
    // loopback (the unit tests) must not announce itself on the host's
    // network.
    QUdpSocket *socket = context.transport.socketFor(kPort);
    QJsonArray joined;
    if (socket) {
        for (const QNetworkInterface &nic : QNetworkInterface::allInterfaces()) {
            const auto flags = nic.flags();
            if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::CanMulticast)
                || (flags & QNetworkInterface::IsLoopBack))
                continue;
            // One matching address is enough, whichever of the interface's addresses it is. The
            // join is made per interface, so a site spread over several is heard on each that
            // carries it.
            bool carriesSite = false;
            for (const QNetworkAddressEntry &entry : nic.addressEntries())
                carriesSite = carriesSite || context.site.siteAddresses().contains(entry.ip().toString());
            if (carriesSite && socket->joinMulticastGroup(requestGroup(), nic))
                joined.append(nic.name());
        }
    }
    context.log.write({{QStringLiteral("event"), QStringLiteral("multicast-join")},
                       {QStringLiteral("family"), name()},
                       {QStringLiteral("group"), requestGroup().toString()},
                       {QStringLiteral("port"), kPort},
                       {QStringLiteral("interfaces"), joined},
                       {QStringLiteral("responders"), int(context.site.devicesPlayedBy(this).size())}});
    Q_UNUSED(error)
    return true;
}

// Logs the message as received before any check, so malformed and ignored datagrams leave a trace
// too. The checks then run from the cheapest to the device lookup, and each one that fails logs
// its reason and returns without an answer.
void TvtFamily::handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context)
{
    const QByteArray data = datagram.data();
    const Message m = decode(data);
    QJsonObject rx = context.rxEvent(name(), localPort, datagram);
    const QString command = m.command == kSetNetwork ? QStringLiteral("set-network")
                            : m.command == kFactoryReset ? QStringLiteral("factory-reset")
                                                         : QStringLiteral("unknown");
    rx.insert(QStringLiteral("command"), command);
    // Widened because a u32 above 2147483647 does not fit an int.
    rx.insert(QStringLiteral("commandValue"), qint64(m.command));
    // The password's Base64 text is part of the message: never logged.
    rx.insert(QStringLiteral("headHex"), QString::fromLatin1(data.left(32).toHex()));
    rx.insert(QStringLiteral("request"),
              QJsonObject{{QStringLiteral("magicOk"), m.magic == "MHED"},
                          {QStringLiteral("version"), qint64(m.version)},
                          {QStringLiteral("mac"), Device::macToText(m.mac)},
                          {QStringLiteral("ip"), ipv4Text(m.ip)},
                          {QStringLiteral("netmask"), ipv4Text(m.netmask)},
                          {QStringLiteral("gateway"), ipv4Text(m.gateway)},
                          {QStringLiteral("dns1"), ipv4Text(m.dns1)},
                          {QStringLiteral("dns2"), ipv4Text(m.dns2)},
                          {QStringLiteral("dhcp"), m.dhcp},
                          {QStringLiteral("password"), m.passwordBase64.isEmpty() ? QString() : QStringLiteral("<set>")},
                          {QStringLiteral("reservedZero"), m.reservedZero}});
    context.log.write(rx);

    // Tests the raw data, not the Message, since decode has already evened out the length.
    if (data.size() != kSize) {
        context.logMalformed(name(), datagram, QStringLiteral("size %1, expected %2").arg(data.size()).arg(kSize));
        return;
    }
    if (m.magic != "MHED" || m.version != kVersion) {
        context.logMalformed(name(), datagram, QStringLiteral("magic or version wrong"));
        return;
    }
    // Answers of other devices, and PCs' requests seen twice, carry a
    // requester; requests never do.
    if (m.requester != 0) {
        context.logIgnored(name(), QStringLiteral("an answer, not a request"));
        return;
    }
    if (m.command != kSetNetwork && m.command != kFactoryReset) {
        context.logIgnored(name(), QStringLiteral("unknown command %1").arg(m.command));
        return;
    }
    // The search covers the whole site, so a MAC that belongs to another family's device has to be
    // turned away here.
    Device *device = context.site.findByMac(m.mac);
    if (!device || device->protocol != this) {
        context.logIgnored(name(), QStringLiteral("no device of this family with MAC %1").arg(Device::macToText(m.mac)));
        return;
    }
    if (device->isSilent(context.nowMs())) {
        context.logSkipped(*device, QStringLiteral("rebooting"));
        return;
    }
    // A reset uses nothing from the message but the MAC and sends no answer. The script is
    // refreshed after the restore so that it lists the restored values.
    if (m.command == kFactoryReset) {
        context.site.restoreFactoryState(*device);
        context.logState(*device, QStringLiteral("factory-default"), QJsonObject{{QStringLiteral("all"), true}});
        refreshSdkScript(context);
        context.reboot(*device);
        return;
    }
    setNetwork(*device, m, datagram, context);
}

// Decides in a fixed order: the scripted behaviour, the password, then the values. Nothing on the
// device changes until all three have passed. The result is 0 for done, 1 for a wrong password and
// 2 for unusable values, unless the site file scripts another number.
void TvtFamily::setNetwork(Device &device, const Message &m, const QNetworkDatagram &datagram, SimContext &context)
{
    const AddressCommand::Mode scripted = AddressCommand::of(device);
    if (scripted == AddressCommand::Mode::Silent) {
        context.logRejected(device, QStringLiteral("set-network"), QStringLiteral("scripted: silent"));
        return;
    }
    // An ipsetResult of 5 answers 5 and changes nothing. An ipsetResult of 0 without Refuse falls
    // through to normal handling, and Refuse without a number answers 2. prepareDevice has limited
    // the number to 0..255, so the cast loses nothing.
    if (scripted == AddressCommand::Mode::Refuse || device.contains(QStringLiteral("ipsetResult"))) {
        const quint8 result = device.contains(QStringLiteral("ipsetResult"))
            ? quint8(device.number(QStringLiteral("ipsetResult")))
            : quint8(2);
        if (scripted == AddressCommand::Mode::Refuse || result != 0) {
            context.logRejected(device, QStringLiteral("set-network"), QStringLiteral("scripted result %1").arg(result),
                                {{QStringLiteral("result"), int(result)}});
            answer(device, datagram, m.command, result, context);
            return;
        }
    }
    // Compared before the values are looked at, so a request with both a wrong password and a bad
    // address gets result 1, not 2.
    const QByteArray password = QByteArray::fromBase64(m.passwordBase64);
    if (password != device.text(QStringLiteral("account.password")).toLatin1()) {
        context.logRejected(device, QStringLiteral("set-network"), QStringLiteral("wrong password"),
                            {{QStringLiteral("result"), 1}});
        answer(device, datagram, m.command, 1, context);
        return;
    }
    QString problem;
    // With DHCP on, the address fields are neither checked here nor stored below, so the device
    // keeps its former address, netmask and gateway.
    if (!m.dhcp) {
        if (m.ip == 0 || m.ip == 0xffffffffu)
            problem = QStringLiteral("address %1 is not usable").arg(ipv4Text(m.ip));
        else if (!isNetmask(m.netmask) || m.netmask == 0)
            problem = QStringLiteral("netmask %1 is not a netmask").arg(ipv4Text(m.netmask));
    }
    if (!problem.isEmpty()) {
        context.logRejected(device, QStringLiteral("set-network"), problem, {{QStringLiteral("result"), 2}});
        answer(device, datagram, m.command, 2, context);
        return;
    }

    QJsonObject changed;
    // Records only real differences. A request that repeats the current settings logs an empty
    // change set and still gets result 0.
    const auto update = [&](const QString &key, const QVariant &v) {
        if (device.value(key) == v)
            return;
        device.setValue(key, v);
        changed.insert(key, QJsonValue::fromVariant(v));
    };
    update(QStringLiteral("dhcp"), m.dhcp);
    if (!m.dhcp) {
        const QHostAddress newIp(m.ip);
        // The address is a member of the device and not one of its keys, so it is changed through
        // the site instead of update.
        if (newIp != device.ip) {
            context.site.changeAddress(device, newIp);
            changed.insert(QStringLiteral("ip"), newIp.toString());
        }
        update(QStringLiteral("netmask"), ipv4Text(m.netmask));
        update(QStringLiteral("gateway"), ipv4Text(m.gateway));
    }
    // The DNS servers are not stored, only judged for the log: a static request is expected to
    // name the gateway first and 0x08080808, four octets of 8, second. With DHCP the flag is true
    // whatever they hold.
    context.logState(device, QStringLiteral("set-network"), changed,
                     {{QStringLiteral("dnsAsExpected"), m.dhcp || (m.dns1 == m.gateway && m.dns2 == 0x08080808u)}});
    // Written before the answer is scheduled, so whoever reads the script on seeing the answer
    // finds the new settings.
    refreshSdkScript(context);
    answer(device, datagram, m.command, 0, context);
}

// Builds the answer at once but sends it after the device's delay. It goes to the answer group and
// not to the sender, and the requester field tells which PC it is meant for.
void TvtFamily::answer(Device &device, const QNetworkDatagram &request, quint32 command, quint8 result,
                       SimContext &context)
{
    // This field also lets handleDatagram recognise an answer. toIPv4Address gives 0 for a sender
    // without an IPv4 form.
    const quint32 requester = request.senderAddress().toIPv4Address();
    const QByteArray bytes = encodeAnswer(command, requester, result, device.mac);
    // A datagram of another size ahead of the answer, as some devices send:
    // a PC that stops reading at it never sees the answer behind it.
    const int stray = int(device.number(QStringLiteral("strayBeforeAnswer"), 0));
    // The lambda runs later and holds plain pointers, so the context and the device must still
    // exist when the delay ends. The bytes are captured by value.
    SimContext *ctx = &context;
    Device *target = &device;
    context.scheduler.after(device.delayMs, [ctx, target, bytes, result, stray] {
        SimContext::Route route;
        route.to = answerGroup();
        route.port = kPort;
        route.mode = ReplyMode::Broadcast;
        if (stray > 0)
            ctx->send(*target, kPort, route, QByteArray(stray, char(0x5a)), {{QStringLiteral("command"), QStringLiteral("stray")}});
        ctx->send(*target, kPort, route, bytes,
                  {{QStringLiteral("command"), QStringLiteral("set-network")}, {QStringLiteral("result"), int(result)}});
    });
}

// An empty path means no script is wanted. A failed write is only a warning, and the device's
// change and its answer go ahead regardless.
void TvtFamily::refreshSdkScript(SimContext &context)
{
    QString error;
    if (!context.tvtSdkScriptPath.isEmpty() && !writeSdkScript(context.tvtSdkScriptPath, context.site, &error))
        qWarning("devicesim: %s", qPrintable(error));
}

// Builds the whole list anew from the devices' present values, so nothing has to be patched after
// a change. Devices of other families are left out, and a site without TVT devices gives an empty
// list.
QByteArray TvtFamily::sdkScript(const Site &site)
{
    QJsonArray devices;
    for (const auto &device : site.devices()) {
        if (device->family != kTvt)
            continue;
        QJsonObject entry{
            {QStringLiteral("kind"), device->number(QStringLiteral("sdkKind"))},
            {QStringLiteral("name"), device->text(QStringLiteral("name"))},
            {QStringLiteral("loginName"), device->text(QStringLiteral("loginName"))},
            {QStringLiteral("ip"), device->ip.toString()},
            {QStringLiteral("netmask"), device->text(QStringLiteral("netmask"))},
            {QStringLiteral("gateway"), device->text(QStringLiteral("gateway"))},
            {QStringLiteral("mac"), device->macText},
            {QStringLiteral("sdkPort"), device->number(QStringLiteral("sdkPort"))},
            {QStringLiteral("httpPort"), device->number(QStringLiteral("http.port"), 80)},
            {QStringLiteral("firmware"), device->text(QStringLiteral("firmware"))},
            {QStringLiteral("dhcp"), device->flag(QStringLiteral("dhcp"))},
            {QStringLiteral("account"), QJsonObject{{QStringLiteral("user"), device->text(QStringLiteral("account.user"))},
                                                    {QStringLiteral("password"), device->text(QStringLiteral("account.password"))}}}};
        // How the device takes a firmware upgrade through the SDK, handed on as it is.
        if (device->value(QStringLiteral("sdkUpgrade")).type() == QVariant::Map)
            entry.insert(QStringLiteral("upgrade"),
                         QJsonObject::fromVariantMap(device->value(QStringLiteral("sdkUpgrade")).toMap()));
        devices.append(entry);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("devices"), devices}}).toJson();
}

bool TvtFamily::writeSdkScript(const QString &path, const Site &site, QString *error)
{
    // QSaveFile collects the data in a temporary file and replaces the target only on commit. A
    // reader never meets a half-written script, and a failure before that leaves the former one in
    // place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(sdkScript(site)) < 0 || !file.commit()) {
        *error = QStringLiteral("cannot write the TVT SDK script %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
