/*
 * Plays cameras and storage devices that exchange binary records over UDP. prepareDevice fills in
 * defaults and checks the site entry, so the later code reads its keys without checking them
 * again. handleDatagram decodes and logs a request, answers a search for the devices it reaches,
 * and hands the other known commands to handleCommand. That finds one device by its MAC, checks
 * the account and applies changes at once through applySetNetwork or applyRegistration. The answer
 * leaves later from the scheduler, built by stateRecord from the device's state at that moment,
 * and a restart follows it.
 */
#include "RecordFamily.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../ReplyScheduler.h"
#include "../SimContext.h"
#include "../Site.h"
#include "ByteFields.h"
#include "SiteKeys.h"

#include <QJsonObject>
#include <QRandomGenerator>

using namespace RecordPacket;

namespace {

const QString kRn = QStringLiteral("RN");
const QString kMolt = QStringLiteral("MOLT");
const QString kMini = QStringLiteral("MINI");
const QString kIscsi = QStringLiteral("iSCSI");

// Ties a site key to the Record member that carries it, so loops over kPorts can default, check,
// send and update the ports without naming them.
struct PortKey
{
    const char *key;
    // A pointer to member: r.*(port.field) reads or writes this port in the record r.
    quint16 Record::*field;
    int fallback;
};

// A new port also has to be added to requestForLog and to the zero check in applySetNetwork, which
// name the fields themselves.
const PortKey kPorts[] = {
    {"ports.web", &Record::webPort, 80},
    {"ports.control", &Record::controlPort, 30001},
    {"ports.video", &Record::videoPort, 30002},
    {"ports.audioRx", &Record::audioReceivePort, 30003},
    {"ports.audioTx", &Record::audioTransmitPort, 30004},
};

// applyRegistration compares these texts exactly, including case. The default "End User" and the
// generated "Installer" must stay among them.
const char *const kRegistrantTypes[] = {"Dealer/Distributor", "Installer", "End User"};

bool isStorage(const QString &kind)
{
    return kind == kMolt || kind == kMini || kind == kIscsi;
}

// Leaves the password digest itself out of the log and records only whether its second half is
// zero; handleCommand compares just the first 16 bytes.
QJsonObject requestForLog(const Record &r, int size)
{
    QJsonObject ports{{QStringLiteral("web"), r.webPort},
                      {QStringLiteral("control"), r.controlPort},
                      {QStringLiteral("video"), r.videoPort},
                      {QStringLiteral("audioRx"), r.audioReceivePort},
                      {QStringLiteral("audioTx"), r.audioTransmitPort}};
    // The 32-bit unsigned words are widened to qint64 because QJsonValue has no constructor for
    // them and an int could not hold their upper half.
    QJsonObject out{{QStringLiteral("macText"), r.macText},
                    {QStringLiteral("user"), r.userName},
                    {QStringLiteral("passwordDigestTailZero"), ByteFields::allZero(r.passwordDigest, 16, 32)},
                    {QStringLiteral("status"), qint64(r.status)},
                    {QStringLiteral("dhcp"), qint64(r.dhcp)},
                    {QStringLiteral("ip"), r.ip},
                    {QStringLiteral("netmask"), r.netmask},
                    {QStringLiteral("gateway"), r.gateway},
                    {QStringLiteral("dns"), r.dns},
                    {QStringLiteral("ports"), ports},
                    {QStringLiteral("model"), r.model},
                    {QStringLiteral("product"), r.product},
                    {QStringLiteral("firmware"), r.firmware},
                    {QStringLiteral("linkState"), qint64(r.linkState)},
                    {QStringLiteral("reserved"), r.reserved}};
    // Logging comes before handleDatagram's size check, so a record of any size above kRecordSize
    // gets this part, even one that is then refused as malformed.
    if (size > kRecordSize) {
        out.insert(QStringLiteral("registration"),
                   QJsonObject{{QStringLiteral("registrantType"), r.registration.registrantType},
                               {QStringLiteral("company"), r.registration.company},
                               {QStringLiteral("fullName"), r.registration.fullName},
                               {QStringLiteral("email"), r.registration.email},
                               {QStringLiteral("phone"), r.registration.phone}});
    }
    return out;
}

} // namespace

QString RecordFamily::name() const
{
    return QStringLiteral("RECORD");
}

QStringList RecordFamily::deviceKinds() const
{
    return {kRn, kMolt, kMini, kIscsi};
}

bool RecordFamily::isEncoderMac(const QByteArray &mac)
{
    return mac.startsWith(QByteArray::fromHex("000a61"));
}

// An RN device with the encoder prefix is left out here, while the storage kinds are played
// whatever their MAC.
bool RecordFamily::playsDevice(const QString &kind, const QByteArray &mac) const
{
    return deviceKinds().contains(kind) && !(kind == kRn && isEncoderMac(mac));
}

QList<quint16> RecordFamily::udpPorts() const
{
    return {kRequestPort};
}

// The first match wins and case counts: a product holding both "HDD" and "MINI" is MOLT. A text
// with none of the three words, such as "IP Camera", is RN.
QString RecordFamily::familyForProduct(const QString &product)
{
    if (product.contains(QLatin1String("HDD")))
        return kMolt;
    if (product.contains(QLatin1String("MINI")))
        return kMini;
    if (product.contains(QLatin1String("iSCSI")))
        return kIscsi;
    return kRn;
}

// Works in three steps: check the nested groups, fill in missing keys, then validate all values,
// defaults included. The first failure returns false with its message in *error.
bool RecordFamily::prepareDevice(Device &device, QString *error) const
{
    const QString kind = device.family;
    // The groups come first because the dotted keys below, such as "ports.web", reach into them.
    for (const char *group : {"ports", "account", "registration", "answerStatus"}) {
        if (!SiteKeys::object(device, QLatin1String(group), error))
            return false;
    }
    // A scripted status per command: the device answers it instead of the
    // status its own checks would give (after the account check) and changes
    // nothing unless it is 0.
    const QVariantMap scripted = device.value(QStringLiteral("answerStatus")).toMap();
    // The names must equal what commandName returns, since handleCommand builds its lookup key
    // from that. "search" is not accepted: searches are answered without reading a scripted
    // status.
    for (auto it = scripted.cbegin(); it != scripted.cend(); ++it) {
        const QStringList commands = {QStringLiteral("set-network"), QStringLiteral("reboot"),
                                      QStringLiteral("factory-default"), QStringLiteral("register")};
        if (!commands.contains(it.key())) {
            *error = QStringLiteral("\"answerStatus\" names \"%1\", not one of %2")
                         .arg(it.key(), commands.join(QStringLiteral(", ")));
            return false;
        }
        // The range is that of the record's 32-bit status word, so the cast in handleCommand loses
        // nothing.
        if (!SiteKeys::wholeNumber(device, QStringLiteral("answerStatus.") + it.key(), 0, 0xffffffffLL, error))
            return false;
    }
    const QString macCase = device.text(QStringLiteral("answerMacCase"));
    if (!macCase.isEmpty() && macCase != QLatin1String("lower") && macCase != QLatin1String("upper")) {
        *error = QStringLiteral("\"answerMacCase\" must be \"lower\" or \"upper\", not \"%1\"").arg(macCase);
        return false;
    }
    const bool storage = isStorage(kind);
    struct Defaults { const char *model; const char *product; const char *firmware; };
    // Each default product must map back to its own kind in familyForProduct, or the check at the
    // end refuses a device that relies on the defaults. "MINI NAS", for example, reads as MINI.
    const Defaults d = kind == kMolt   ? Defaults{"HN-4200", "HDD NAS 4-Bay", "2.3.1"}
                       : kind == kMini ? Defaults{"HM-200", "MINI NAS", "2.1.8"}
                       : kind == kIscsi ? Defaults{"HR-8000", "iSCSI Rack Storage", "3.0.2"}
                                        : Defaults{"QZC-B2200", "IP Camera", "A2.1.0.7"};
    device.setDefault(QStringLiteral("model"), QLatin1String(d.model));
    device.setDefault(QStringLiteral("product"), QLatin1String(d.product));
    device.setDefault(QStringLiteral("firmware"), QLatin1String(d.firmware));
    device.setDefault(QStringLiteral("linkState"), storage ? 0 : 1);
    device.setDefault(QStringLiteral("dhcp"), false);
    device.setDefault(QStringLiteral("netmask"), QStringLiteral("255.255.0.0"));
    device.setDefault(QStringLiteral("gateway"), QString());
    device.setDefault(QStringLiteral("dns"), QString());
    device.setDefault(QStringLiteral("reserved"), 0);
    device.setDefault(QStringLiteral("account.user"), QStringLiteral("admin"));
    device.setDefault(QStringLiteral("account.password"), QStringLiteral("1234"));
    device.setDefault(QStringLiteral("registered"), false);
    device.setDefault(QStringLiteral("registration.registrantType"), QStringLiteral("End User"));
    for (const char *key : {"registration.company", "registration.fullName", "registration.email",
                            "registration.phone"})
        device.setDefault(QLatin1String(key), QString());
    // The web port's default comes from SiteKeys::defaultWebPort, which looks at the device,
    // instead of from the table.
    for (const PortKey &port : kPorts)
        device.setDefault(QLatin1String(port.key),
                          QLatin1String(port.key) == QLatin1String("ports.web") ? SiteKeys::defaultWebPort(device)
                                                                                : port.fallback);

    using SiteKeys::text;
    // The chain stops at the first bad key, so *error describes that one. The Width limits are
    // those of the record's text fields, which stateRecord later fills from these values.
    if (!text(device, QStringLiteral("model"), Width::model, error)
        || !text(device, QStringLiteral("product"), Width::product, error)
        || !text(device, QStringLiteral("firmware"), Width::firmware, error)
        || !SiteKeys::wholeNumber(device, QStringLiteral("linkState"), 0, 0xffffffffLL, error)
        || !SiteKeys::boolean(device, QStringLiteral("dhcp"), error)
        || !SiteKeys::netmask(device, QStringLiteral("netmask"), error)
        || !SiteKeys::ipv4(device, QStringLiteral("gateway"), true, error)
        || !SiteKeys::ipv4(device, QStringLiteral("dns"), true, error)
        || !SiteKeys::wholeNumber(device, QStringLiteral("reserved"), 0, 255, error)
        || !text(device, QStringLiteral("account.user"), Width::userName, error)
        || !text(device, QStringLiteral("account.password"), 64, error)
        || !SiteKeys::boolean(device, QStringLiteral("registered"), error)
        || !text(device, QStringLiteral("registration.registrantType"), Width::registrantType, error)
        || !text(device, QStringLiteral("registration.company"), Width::registrationText, error)
        || !text(device, QStringLiteral("registration.fullName"), Width::registrationText, error)
        || !text(device, QStringLiteral("registration.email"), Width::registrationText, error)
        || !text(device, QStringLiteral("registration.phone"), Width::registrationText, error))
        return false;
    for (const PortKey &port : kPorts) {
        if (!SiteKeys::port(device, QLatin1String(port.key), error))
            return false;
    }
    // PCs pick the family from the product text; a site whose family
    // disagrees with it would make every expectation built on it wrong.
    const QString listed = familyForProduct(device.text(QStringLiteral("product")));
    // Also catches a site entry that overrides the product: a MOLT device with product "MINI NAS"
    // reads as MINI and is refused.
    if (listed != kind) {
        *error = QStringLiteral("family %1 needs a product text that PCs list as %1, but \"%2\" reads as %3")
                     .arg(kind, device.text(QStringLiteral("product")), listed);
        return false;
    }
    return true;
}

// Returns only the keys that should vary; prepareDevice supplies the others. The draws come from
// the caller's generator, so adding, removing or reordering one changes what the same seed
// produces afterwards.
QJsonObject RecordFamily::generateDevice(const QString &kind, int ordinal, QRandomGenerator &random) const
{
    static const char *const cameras[] = {"QZC-B2200", "QZC-D4400", "QZC-E2D1", "QZC-E1V1", "QZC-S3600"};
    static const char *const firmwares[] = {"A1.3.2", "A2.0.3", "A4.1.0", "S2.0.1", "P1.9.9", "3.1.0"};
    QJsonObject device;
    if (kind == kRn) {
        // bounded(5) gives 0 to 4, so the bounds here and below must follow the lengths of the
        // arrays.
        device.insert(QStringLiteral("model"), QLatin1String(cameras[random.bounded(5)]));
        device.insert(QStringLiteral("firmware"), QLatin1String(firmwares[random.bounded(6)]));
    }
    // One device in five uses DHCP: ordinals 4, 9, 14 and so on.
    device.insert(QStringLiteral("dhcp"), ordinal % 5 == 4);
    device.insert(QStringLiteral("dns"), QStringLiteral("8.8.8.8"));
    // About a quarter of the storage devices start out registered. The kind is tested first, so a
    // camera uses up no draw here.
    if (isStorage(kind) && random.bounded(4) == 0) {
        device.insert(QStringLiteral("registered"), true);
        // These values also meet applyRegistration's rules: a listed registrant type and a phone
        // of digits only. Ordinal 12 gives the phone "555012".
        device.insert(QStringLiteral("registration"),
                      QJsonObject{{QStringLiteral("registrantType"), QStringLiteral("Installer")},
                                  {QStringLiteral("company"), QStringLiteral("Generated Co")},
                                  {QStringLiteral("fullName"), QStringLiteral("Site %1").arg(ordinal)},
                                  {QStringLiteral("email"), QStringLiteral("site%1@example.com").arg(ordinal)},
                                  {QStringLiteral("phone"), QStringLiteral("5550%1").arg(ordinal)}});
    }
    return device;
}

// Builds the record for search and command answers alike from the device's current values. The
// user name and password digest are not filled in, so no account data is taken from the device.
// The casts rely on the ranges prepareDevice has checked.
Record RecordFamily::stateRecord(const Device &d, quint32 command, quint32 status)
{
    Record r;
    r.command = command;
    r.status = status;
    r.macText = d.macText;
    r.model = d.text(QStringLiteral("model"));
    r.product = d.text(QStringLiteral("product"));
    r.firmware = d.text(QStringLiteral("firmware"));
    r.linkState = quint32(d.number(QStringLiteral("linkState")));
    r.dhcp = d.flag(QStringLiteral("dhcp")) ? 1 : 0;
    r.ip = d.ip.toString();
    r.netmask = d.text(QStringLiteral("netmask"));
    r.gateway = d.text(QStringLiteral("gateway"));
    r.dns = d.text(QStringLiteral("dns"));
    for (const PortKey &port : kPorts)
        r.*(port.field) = quint16(d.number(QLatin1String(port.key)));
    r.reserved = quint8(d.number(QStringLiteral("reserved")));
    r.registered = d.flag(QStringLiteral("registered"));
    r.registration.registrantType = d.text(QStringLiteral("registration.registrantType"));
    r.registration.company = d.text(QStringLiteral("registration.company"));
    r.registration.fullName = d.text(QStringLiteral("registration.fullName"));
    r.registration.email = d.text(QStringLiteral("registration.email"));
    r.registration.phone = d.text(QStringLiteral("registration.phone"));
    return r;
}

// Logs each datagram before judging it, so refused ones appear too. The checks then run from the
// command word to the record size, because the size allowed depends on the command.
void RecordFamily::handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context)
{
    const QByteArray data = datagram.data();
    const Record request = decode(data);
    QJsonObject rx = context.rxEvent(name(), localPort, datagram);
    rx.insert(QStringLiteral("command"), commandName(request.command));
    rx.insert(QStringLiteral("commandValue"), qint64(request.command));
    // Decides what may be logged: a record with an account goes through requestForLog, which omits
    // the digest, and only the others are logged as raw bytes.
    const bool carriesAccount = request.command != Search && commandName(request.command) != QLatin1String("unknown");
    if (carriesAccount)
        rx.insert(QStringLiteral("request"), requestForLog(request, data.size()));
    else
        SimContext::addBytes(rx, data); // the probe, or something unknown: no account in it
    context.log.write(rx);

    // The command is a 4-byte word, so anything shorter cannot name one.
    if (data.size() < 4) {
        context.logMalformed(name(), datagram, QStringLiteral("size %1, too short for a command").arg(data.size()));
        return;
    }
    if (request.command == Search) {
        // A search must have exactly the base size; the longer registered form is accepted only
        // for the other commands.
        if (data.size() != kRecordSize) {
            context.logMalformed(name(), datagram,
                                 QStringLiteral("search of %1 bytes, expected %2").arg(data.size()).arg(kRecordSize));
            return;
        }
        const QList<Device *> devices = context.site.devicesPlayedBy(this);
        // The callback has its own copy of the datagram for working out the reply route, but
        // refers to the context, which must outlive it.
        context.answerReached(devices, datagram, [&context, datagram](Device &device) {
            const QByteArray answer = encode(stateRecord(device, Search, Ok));
            context.send(device, kRequestPort, context.replyRouteTo(device, datagram, kReplyPort), answer,
                         {{QStringLiteral("command"), QStringLiteral("search")}});
        });
        return;
    }
    if (!carriesAccount) {
        context.logIgnored(name(), QStringLiteral("unknown command %1").arg(request.command));
        return;
    }
    // Both sizes pass for every account command. Only applyRegistration insists on the longer one.
    if (data.size() != kRecordSize && data.size() != kRegisteredSize) {
        context.logMalformed(name(), datagram,
                             QStringLiteral("%1 of %2 bytes, expected %3 or %4")
                                 .arg(commandName(request.command)).arg(data.size()).arg(kRecordSize).arg(kRegisteredSize));
        return;
    }
    handleCommand(request, data.size(), datagram, context);
}

// Changes are applied here at once, while the answer, reboot and factory reset wait for the
// scheduler. Requests for an unknown or unreachable device, or for one that is rebooting, get no
// answer; a wrong account does get one, with InvalidPassword.
void RecordFamily::handleCommand(const Record &request, int size, const QNetworkDatagram &datagram,
                                 SimContext &context)
{
    QByteArray mac;
    // Text that does not parse as a MAC is treated like an unknown device. The protocol test keeps
    // this family from acting on a device played by another one, even when the MAC matches.
    Device *device = Device::parseMac(request.macText, &mac) ? context.site.findByMac(mac) : nullptr;
    if (!device || device->protocol != this || !context.site.reaches(*device, datagram.destinationAddress())) {
        context.logIgnored(name(), QStringLiteral("no device of this family with macText \"%1\"").arg(request.macText));
        return;
    }
    if (device->isSilent(context.nowMs())) {
        context.logSkipped(*device, QStringLiteral("rebooting"));
        return;
    }

    const QString command = commandName(request.command);
    quint32 status = Ok;
    QString reason;
    // Compares the digest in the request with the one passwordField makes from the stored
    // password, over the first 16 bytes only.
    const bool accountOk = request.userName == device->text(QStringLiteral("account.user"))
                           && request.passwordDigest.left(16)
                                  == passwordField(device->text(QStringLiteral("account.password"))).left(16);
    const QString scriptedKey = QStringLiteral("answerStatus.") + command;
    if (!accountOk) {
        status = InvalidPassword;
        reason = QStringLiteral("wrong user name or password digest");
    } else if (device->contains(scriptedKey)) {
        // A nonzero script ends the matter without touching the device. With 0, set-network and
        // register still run their own checks, and the result of those becomes the status.
        status = quint32(device->number(scriptedKey));
        reason = QStringLiteral("scripted status");
        if (status == Ok && request.command == SetNetwork)
            status = applySetNetwork(*device, request, context, &reason);
        else if (status == Ok && request.command == Register)
            status = applyRegistration(*device, request, size, context, &reason);
    } else if (request.command == SetNetwork) {
        status = applySetNetwork(*device, request, context, &reason);
    } else if (request.command == Register) {
        status = applyRegistration(*device, request, size, context, &reason);
    }
    if (status != Ok)
        context.logRejected(*device, command, reason, {{QStringLiteral("status"), qint64(status)}});

    // The answer leaves after the device's delay; a reboot or factory reset
    // starts once it is out.
    Device *target = device;
    // The callback runs after this method has returned, so it takes pointers and copies. The
    // device and the context must still exist when the delay is over.
    SimContext *ctx = &context;
    const quint32 commandValue = request.command;
    // Reboot and factory-default have no apply step above; their whole effect happens after the
    // answer, and only with status Ok.
    const bool restart = status == Ok && (commandValue == Reboot || commandValue == FactoryDefault);
    context.scheduler.after(device->delayMs, [ctx, target, datagram, commandValue, status, restart, command] {
        // Read at sending time, so after a successful set-network the answer already carries the
        // new address and ports. After a refusal it shows the settings still in force.
        Record answerRecord = stateRecord(*target, commandValue, status);
        // A device whose firmware writes its MAC text in another letter case
        // in command answers than in search answers.
        const QString macCase = target->text(QStringLiteral("answerMacCase"));
        if (macCase == QLatin1String("lower"))
            answerRecord.macText = answerRecord.macText.toLower();
        else if (macCase == QLatin1String("upper"))
            answerRecord.macText = answerRecord.macText.toUpper();
        const QByteArray answer = encode(answerRecord);
        ctx->send(*target, kRequestPort, ctx->replyRouteTo(*target, datagram, kReplyPort), answer,
                  {{QStringLiteral("command"), command}, {QStringLiteral("status"), qint64(status)}});
        if (!restart)
            return;
        // The factory state is restored after the answer has been encoded and sent, so that answer
        // still shows the old settings. The reboot comes last.
        if (commandValue == FactoryDefault) {
            ctx->site.restoreFactoryState(*target);
            ctx->logState(*target, QStringLiteral("factory-default"), QJsonObject{{QStringLiteral("all"), true}});
        }
        ctx->reboot(*target);
    });
}

// Validates the whole request before changing anything, so a refusal leaves the device as it was,
// with the cause in *reason. The order of the checks decides which status is returned when several
// fields are bad.
quint32 RecordFamily::applySetNetwork(Device &device, const Record &r, SimContext &context, QString *reason)
{
    using namespace ByteFields;
    quint32 ip = 0, mask = 0, gateway = 0, dns = 0;
    if (r.dhcp > 1) {
        *reason = QStringLiteral("dhcp word %1 is neither 0 nor 1").arg(r.dhcp);
        return InvalidConfiguration;
    }
    // With DHCP on, the address, netmask and gateway are neither checked here nor stored below, so
    // the device keeps its old ones. The DNS and the ports count in both modes.
    if (r.dhcp == 0) {
        if (!parseIpv4(r.ip, &ip) || ip == 0) {
            *reason = QStringLiteral("ipAddress \"%1\" is not a usable IPv4 address").arg(r.ip);
            return InvalidAddress;
        }
        if (!parseIpv4(r.netmask, &mask) || !isNetmask(mask) || mask == 0) {
            *reason = QStringLiteral("netmask \"%1\" is not a netmask").arg(r.netmask);
            return InvalidAddress;
        }
        // An empty gateway is allowed and means none; the address and the netmask must be present
        // and nonzero.
        if (!r.gateway.isEmpty() && !parseIpv4(r.gateway, &gateway)) {
            *reason = QStringLiteral("gateway \"%1\" is not an IPv4 address").arg(r.gateway);
            return InvalidAddress;
        }
    }
    // PCs send the text of an empty masked address field, "...", for no DNS.
    const QString newDns = r.dns == QLatin1String("...") ? QString() : r.dns;
    if (!newDns.isEmpty() && !parseIpv4(newDns, &dns)) {
        *reason = QStringLiteral("dns \"%1\" is not an IPv4 address").arg(r.dns);
        return InvalidAddress;
    }
    // One zero port refuses the whole request, whichever port it is.
    for (quint16 port : {r.webPort, r.controlPort, r.videoPort, r.audioReceivePort, r.audioTransmitPort}) {
        if (port == 0) {
            *reason = QStringLiteral("a port is 0");
            return InvalidPort;
        }
    }

    QJsonObject changed;
    // Stores a value only if it differs and collects it for the log. With "ports.web" at 80, a
    // request for 80 adds nothing, while 8080 adds "ports.web": 8080.
    const auto update = [&](const QString &key, const QVariant &value) {
        if (device.value(key) == value)
            return;
        device.setValue(key, value);
        changed.insert(key, QJsonValue::fromVariant(value));
    };
    update(QStringLiteral("dhcp"), r.dhcp == 1);
    if (r.dhcp == 0) {
        const QHostAddress newIp(ip);
        // The address is a member of Device and not a keyed value, so update cannot set it; the
        // change goes through the site, whose lookups deal with devices by address and reach.
        if (newIp != device.ip) {
            context.site.changeAddress(device, newIp);
            changed.insert(QStringLiteral("ip"), newIp.toString());
        }
        update(QStringLiteral("netmask"), r.netmask);
        update(QStringLiteral("gateway"), r.gateway);
    }
    update(QStringLiteral("dns"), newDns);
    for (const PortKey &port : kPorts)
        update(QLatin1String(port.key), qint64(r.*(port.field)));
    // Identity fields only travel back; a PC that garbles them shows here.
    const Record own = stateRecord(device, SetNetwork, Ok);
    // A mismatch is only reported in the log and does not refuse the request. The updates above
    // leave these five fields alone, so comparing after them is sound.
    const bool identityEchoed = r.model == own.model && r.product == own.product && r.firmware == own.firmware
                                && r.linkState == own.linkState && r.reserved == own.reserved;
    context.logState(device, QStringLiteral("set-network"), changed,
                     {{QStringLiteral("identityEchoed"), identityEchoed}});
    return Ok;
}

// Like applySetNetwork, checks everything first and stores afterwards. Registering again is
// allowed and overwrites the earlier details.
quint32 RecordFamily::applyRegistration(Device &device, const Record &r, int size, SimContext &context,
                                        QString *reason)
{
    if (!isStorage(device.family)) {
        *reason = QStringLiteral("cameras keep no registration");
        return Failed;
    }
    // The base record is accepted by handleDatagram but has no room for the registration fields,
    // so it is refused here.
    if (size != kRegisteredSize) {
        *reason = QStringLiteral("registration needs the %1-byte record").arg(kRegisteredSize);
        return InvalidConfiguration;
    }
    bool knownType = false;
    for (const char *type : kRegistrantTypes)
        knownType = knownType || r.registration.registrantType == QLatin1String(type);
    if (!knownType) {
        *reason = QStringLiteral("registrant type \"%1\" is not one of the three").arg(r.registration.registrantType);
        return InvalidConfiguration;
    }
    // An empty phone passes, as the loop then has nothing to test. A phone such as "555-0112" is
    // refused at the dash. Company, name and email are taken as sent.
    for (QChar c : r.registration.phone) {
        if (!c.isDigit()) {
            *reason = QStringLiteral("phone \"%1\" holds more than digits").arg(r.registration.phone);
            return InvalidConfiguration;
        }
    }
    QJsonObject changed;
    const auto update = [&](const QString &key, const QVariant &value) {
        if (device.value(key) == value)
            return;
        device.setValue(key, value);
        changed.insert(key, QJsonValue::fromVariant(value));
    };
    // On a second, identical registration nothing differs, so the state event is logged with no
    // changes and the answer is still Ok.
    update(QStringLiteral("registered"), true);
    update(QStringLiteral("registration.registrantType"), r.registration.registrantType);
    update(QStringLiteral("registration.company"), r.registration.company);
    update(QStringLiteral("registration.fullName"), r.registration.fullName);
    update(QStringLiteral("registration.email"), r.registration.email);
    update(QStringLiteral("registration.phone"), r.registration.phone);
    context.logState(device, QStringLiteral("register"), changed);
    return Ok;
}
