/*
 * Plays cameras and recorders that speak one packet format on one UDP port. prepareDevice
 * completes a site entry and refuses what a packet could not carry, so answerPayload can later
 * copy the values without checking them. Each packet enters through handleDatagram, which logs it,
 * drops a malformed one and passes the rest on by command. A search is answered by the reachable
 * devices, each after its own delay; a network change or a reboot concerns the one device whose
 * MAC the packet names. The Device objects hold the state, so what applySetNetwork writes shows in
 * the answers sent afterwards.
 */
#include "QzFamily.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../ReplyScheduler.h"
#include "../SimContext.h"
#include "../Site.h"

#include <QJsonObject>
#include <QRandomGenerator>

#include <cmath>

using namespace MakerPacket;

namespace {

const QString kQz = QStringLiteral("QZ");
const QString kGlint = QStringLiteral("GLINT");

// Ties a site key under "ports." to its payload field and its default. Defaults, checks, logging,
// answering and applying a change all loop over kPorts, so a further port needs only another row
// there.
struct PortKey
{
    const char *key;
    quint16 NetworkPayload::*field;
    quint16 fallback;
};

const PortKey kPorts[] = {
    {"http", &NetworkPayload::httpPort, 80},          {"command", &NetworkPayload::commandPort, 7000},
    {"live", &NetworkPayload::livePort, 7001},        {"audio", &NetworkPayload::audioPort, 7002},
    {"download", &NetworkPayload::downloadPort, 7003}, {"recording", &NetworkPayload::recordingPort, 7004},
};

// The width is counted in UTF-8 bytes, not characters, because that is what the packet field
// holds.
struct TextKey
{
    const char *key;
    int width;
};

// Site-file texts and the payload fields they must fit into.
const TextKey kTexts[] = {
    {"model", Width::model},         {"modelName", Width::modelName},   {"addressMode", Width::addressMode},
    {"netmask", Width::netmask},     {"gateway", Width::gateway},       {"dns1", Width::dns},
    {"dns2", Width::dns},            {"pppoeUser", Width::pppoeUser},   {"pppoePassword", Width::pppoePassword},
    {"ddns.provider", Width::ddnsProvider}, {"ddns.user", Width::ddnsUser},
    {"ddns.password", Width::ddnsPassword}, {"ddns.server", Width::ddnsServerName},
    {"firmware", 15}, {"kernel", 15}, {"account.user", 64}, {"account.password", 64},
};

// *out is written only on success, and both limits are allowed values. A number written as text,
// such as "80", passes as well because QVariant converts it.
bool isWholeNumber(const QVariant &v, qint64 low, qint64 high, qint64 *out)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || std::floor(d) != d || d < low || d > high || v.type() == QVariant::Bool)
        return false;
    *out = qint64(d);
    return true;
}

QString secretOrText(const QString &key, const QVariant &value)
{
    // The missing first letter makes the test fit both "ddns.password" and "pppoePassword".
    return key.endsWith(QLatin1String("assword")) ? EventLog::secret(value.toString()) : value.toString();
}

// Coded fields are logged twice, decoded and as hex, so the exact bytes stay visible beside their
// meaning. Both passwords go through EventLog::secret.
QJsonObject payloadForLog(const NetworkPayload &p)
{
    QJsonObject ports;
    for (const PortKey &port : kPorts)
        ports.insert(QLatin1String(port.key), p.*(port.field));
    return {
        {QStringLiteral("currentIp"), p.currentIp},
        {QStringLiteral("model"), p.model},
        {QStringLiteral("addressMode"), p.addressMode},
        {QStringLiteral("pppoeUser"), p.pppoeUser},
        {QStringLiteral("pppoePassword"), EventLog::secret(p.pppoePassword)},
        {QStringLiteral("ip"), p.ipAddress},
        {QStringLiteral("netmask"), p.netmask},
        {QStringLiteral("macText"), p.macText},
        {QStringLiteral("gateway"), p.gateway},
        {QStringLiteral("dns1"), p.dns1},
        {QStringLiteral("dns2"), p.dns2},
        {QStringLiteral("ddns"),
         QJsonObject{{QStringLiteral("enabled"), ddnsEnabledValue(p.ddnsEnabled)},
                     {QStringLiteral("enabledHex"), hexText(p.ddnsEnabled)},
                     {QStringLiteral("provider"), ddnsProviderValue(p.ddnsProvider)},
                     {QStringLiteral("providerHex"), hexText(p.ddnsProvider)},
                     {QStringLiteral("user"), p.ddnsUser},
                     {QStringLiteral("password"), EventLog::secret(p.ddnsPassword)},
                     {QStringLiteral("server"), p.ddnsServerName}}},
        {QStringLiteral("ports"), ports},
        {QStringLiteral("kernel"), versionFromBytes(p.kernelVersion)},
        {QStringLiteral("firmware"), versionFromBytes(p.serverVersion)},
        {QStringLiteral("kernelHex"), hexText(p.kernelVersion)},
        {QStringLiteral("firmwareHex"), hexText(p.serverVersion)},
    };
}

} // namespace

QString QzFamily::name() const
{
    return kQz;
}

QStringList QzFamily::deviceKinds() const
{
    // This list is also the filter for packets: answerSearch takes its devices from it, and
    // handleDatagram refuses a targetMac that belongs to another family.
    return {kQz, kGlint};
}

QList<quint16> QzFamily::udpPorts() const
{
    return {kPort};
}

// One marker anywhere in the name is enough, and case counts: "GLINT-PLQ0800" is a recorder by
// "PLQ", "NR-08-RX2" by "-RX2", while "QZ-N4200" has none of them.
bool QzFamily::isRecorderModel(const QString &modelName)
{
    for (const char *marker : {"PLQ", "TZR", "-RJ9X2", "-RX2"}) {
        if (modelName.contains(QLatin1String(marker), Qt::CaseSensitive))
            return true;
    }
    return false;
}

QString QzFamily::listedModelName(const Device &device)
{
    // With legacyAddressFields the model name counts as empty, because answerPayload leaves that
    // field empty in the packet too.
    const QString modelName = device.flag(QStringLiteral("legacyAddressFields")) ? QString()
                                                                                  : device.text(QStringLiteral("modelName"));
    if (!modelName.isEmpty())
        return modelName;
    // Without a current address or model name, PCs fall back to the first
    // 32 bytes of the model field.
    return QString::fromUtf8(device.text(QStringLiteral("model")).toUtf8().left(32));
}

// The order matters: groups must be objects before defaults are put inside them, defaults must be
// in place before the type checks, which accept no missing value, and the check of the listed name
// comes last because it needs valid texts. The device may already hold defaults when a check
// fails.
bool QzFamily::prepareDevice(Device &device, QString *error) const
{
    const bool recorder = device.family == kGlint;
    for (const char *group : {"ddns", "ports", "account"}) {
        const QVariant v = device.value(QLatin1String(group));
        // An absent group passes, since the defaults below fill in its members.
        if (!v.isNull() && v.type() != QVariant::Map) {
            *error = QStringLiteral("\"%1\" must be an object").arg(QLatin1String(group));
            return false;
        }
    }
    device.setDefault(QStringLiteral("model"), recorder ? QStringLiteral("GLINT-PLQ0800") : QStringLiteral("QZ-N4200"));
    // This has to follow the line that sets the model, whose value it copies. A GLINT entry that
    // gives neither ends up with "GLINT-PLQ0800" in both and so passes the recorder check at the
    // end.
    device.setDefault(QStringLiteral("modelName"), device.text(QStringLiteral("model")));
    device.setDefault(QStringLiteral("firmware"), QStringLiteral("4.1.2.200"));
    device.setDefault(QStringLiteral("kernel"), QStringLiteral("3.10.0.1"));
    device.setDefault(QStringLiteral("addressMode"), QStringLiteral("S"));
    device.setDefault(QStringLiteral("netmask"), QStringLiteral("255.255.0.0"));
    for (const char *key : {"gateway", "dns1", "dns2", "pppoeUser", "pppoePassword", "ddns.user", "ddns.password",
                            "ddns.server"})
        device.setDefault(QLatin1String(key), QString());
    device.setDefault(QStringLiteral("ddns.enabled"), false);
    device.setDefault(QStringLiteral("ddns.provider"), QStringLiteral("0"));
    device.setDefault(QStringLiteral("ddns.form"), QStringLiteral("binary"));
    device.setDefault(QStringLiteral("account.user"), QStringLiteral("admin"));
    device.setDefault(QStringLiteral("account.password"), QStringLiteral("1234"));
    device.setDefault(QStringLiteral("legacyAddressFields"), false);
    for (const PortKey &port : kPorts)
        device.setDefault(QStringLiteral("ports.") + QLatin1String(port.key), port.fallback);

    // A provider index may be written as a number.
    device.setValue(QStringLiteral("ddns.provider"), device.value(QStringLiteral("ddns.provider")).toString());

    const auto fail = [error](const QString &problem) {
        *error = problem;
        return false;
    };
    for (const TextKey &t : kTexts) {
        const QVariant v = device.value(QLatin1String(t.key));
        if (v.type() != QVariant::String)
            return fail(QStringLiteral("\"%1\" must be a text").arg(QLatin1String(t.key)));
        // Measured after the conversion to UTF-8, so a letter like "é" takes two bytes of the
        // field.
        if (v.toString().toUtf8().size() > t.width)
            return fail(QStringLiteral("\"%1\" is longer than its %2-byte field").arg(QLatin1String(t.key)).arg(t.width));
    }
    for (const PortKey &port : kPorts) {
        qint64 n = 0;
        const QString key = QStringLiteral("ports.") + QLatin1String(port.key);
        if (!isWholeNumber(device.value(key), 0, 65535, &n))
            return fail(QStringLiteral("\"%1\" must be a port number from 0 to 65535").arg(key));
        // Stored back as an int, so "80" and 80.0 both become 80. The range check above is what
        // lets answerPayload cast the number to quint16 without loss.
        device.setValue(key, int(n));
    }
    for (const char *key : {"firmware", "kernel"}) {
        QByteArray bytes;
        // The bytes are thrown away; the conversion serves only as a test. answerPayload converts
        // the same texts again and ignores the result, so it depends on this check.
        if (!versionToBytes(device.text(QLatin1String(key)), &bytes))
            return fail(QStringLiteral("\"%1\" must be four dot-separated numbers from 0 to 255").arg(QLatin1String(key)));
    }
    const QString mode = device.text(QStringLiteral("addressMode"));
    if (mode != QLatin1String("S") && mode != QLatin1String("D") && mode != QLatin1String("P"))
        return fail(QStringLiteral("\"addressMode\" must be \"S\", \"D\" or \"P\""));
    const QString form = device.text(QStringLiteral("ddns.form"));
    if (form != QLatin1String("binary") && form != QLatin1String("text"))
        return fail(QStringLiteral("\"ddns.form\" must be \"binary\" or \"text\""));
    for (const char *key : {"ddns.enabled", "legacyAddressFields"}) {
        if (device.value(QLatin1String(key)).type() != QVariant::Bool)
            return fail(QStringLiteral("\"%1\" must be true or false").arg(QLatin1String(key)));
    }
    // PCs tell recorders from cameras by the model name; a site whose family
    // disagrees with it would make every expectation built on it wrong.
    const QString listed = listedModelName(device);
    // The comparison uses the name a PC would show, not the "modelName" key alone. A legacy
    // recorder whose model is "GLINT-PLQ0800" passes by its model, but a marker that stands after
    // the first 32 bytes of a legacy model does not count.
    if (recorder != isRecorderModel(listed))
        return fail(recorder ? QStringLiteral("family GLINT needs a model name containing PLQ, TZR, -RJ9X2 or -RX2, "
                                              "but PCs will list \"%1\"").arg(listed)
                             : QStringLiteral("family QZ must not use a recorder model name, but PCs will list \"%1\"")
                                   .arg(listed));
    return true;
}

// All choices draw from the one generator passed in, so adding, removing or moving a draw changes
// the devices that the same seed produces from there on.
QJsonObject QzFamily::generateDevice(const QString &kind, int ordinal, QRandomGenerator &random) const
{
    static const char *const cameras[] = {"QZ-N4200", "QZ-B2100", "QZ-D3300", "QZ-T5200", "QZ-F1200W"};
    // Each of these names holds a marker known to isRecorderModel and none of the camera names
    // does, so generated entries pass the last check of prepareDevice. New names must keep to
    // that.
    static const char *const recorders[] = {"GLINT-PLQ0800", "NR-TZR1600", "NR-16-RJ9X2", "NR-08-RX2"};
    const bool recorder = kind == kGlint;
    // The bounds 4 and 5 are the lengths of the two arrays and have to change with them.
    const QString model = recorder ? QLatin1String(recorders[random.bounded(4)]) : QLatin1String(cameras[random.bounded(5)]);
    // The upper bound of bounded is exclusive, so the version numbers run from 0 to 9, 0 to 255
    // and, for the kernel, 1 to 9, all within one byte. DDNS is on for the ordinals 3, 10, 17 and
    // so on, which gives a regular share of such devices and needs no draw.
    QJsonObject device{
        {QStringLiteral("model"), model},
        {QStringLiteral("modelName"), model},
        {QStringLiteral("firmware"), QStringLiteral("4.1.%1.%2").arg(random.bounded(10)).arg(random.bounded(256))},
        {QStringLiteral("kernel"), QStringLiteral("3.10.0.%1").arg(random.bounded(1, 10))},
        {QStringLiteral("addressMode"), QStringLiteral("S")},
        {QStringLiteral("dns1"), QStringLiteral("8.8.8.8")},
        {QStringLiteral("ddns"), QJsonObject{{QStringLiteral("enabled"), ordinal % 7 == 3},
                                             {QStringLiteral("provider"), QString::number(random.bounded(10))},
                                             {QStringLiteral("form"), random.bounded(5) == 0 ? QStringLiteral("text")
                                                                                             : QStringLiteral("binary")}}},
    };
    // One device in ten on average takes the legacy form; the others omit the key and get false
    // from prepareDevice.
    if (random.bounded(10) == 0)
        device.insert(QStringLiteral("legacyAddressFields"), true);
    return device;
}

// Builds the payload afresh from the device at each call, so it shows the state of that moment. A
// legacy device leaves currentIp and modelName empty but still gives its address in ipAddress.
NetworkPayload QzFamily::answerPayload(const Device &d)
{
    const bool legacy = d.flag(QStringLiteral("legacyAddressFields"));
    NetworkPayload p;
    p.currentIp = legacy ? QString() : d.ip.toString();
    p.model = d.text(QStringLiteral("model"));
    p.addressMode = d.text(QStringLiteral("addressMode"));
    p.pppoeUser = d.text(QStringLiteral("pppoeUser"));
    p.pppoePassword = d.text(QStringLiteral("pppoePassword"));
    p.ipAddress = d.ip.toString();
    p.netmask = d.text(QStringLiteral("netmask"));
    p.macText = d.macText;
    p.gateway = d.text(QStringLiteral("gateway"));
    p.dns1 = d.text(QStringLiteral("dns1"));
    p.dns2 = d.text(QStringLiteral("dns2"));
    const bool ddnsOn = d.flag(QStringLiteral("ddns.enabled"));
    // The site decides which of two encodings of the same flag goes out, so both forms a PC may
    // meet can be played.
    p.ddnsEnabled = d.text(QStringLiteral("ddns.form")) == QLatin1String("text") ? ddnsEnabledText(ddnsOn)
                                                                                 : ddnsEnabledBinary(ddnsOn);
    p.ddnsProvider = ddnsProviderText(d.text(QStringLiteral("ddns.provider")));
    p.ddnsUser = d.text(QStringLiteral("ddns.user"));
    p.ddnsPassword = d.text(QStringLiteral("ddns.password"));
    p.ddnsServerName = d.text(QStringLiteral("ddns.server"));
    for (const PortKey &port : kPorts)
        p.*(port.field) = quint16(d.number(QStringLiteral("ports.") + QLatin1String(port.key)));
    versionToBytes(d.text(QStringLiteral("kernel")), &p.kernelVersion);
    versionToBytes(d.text(QStringLiteral("firmware")), &p.serverVersion);
    p.modelName = legacy ? QString() : d.text(QStringLiteral("modelName"));
    return p;
}

// Works in stages: read and judge the packet, log it, stop if it is malformed, then act on the
// command. Each early return writes its own log entry first, so a packet that has no effect still
// leaves its reason in the log.
void QzFamily::handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context)
{
    const QByteArray data = datagram.data();
    QJsonObject rx = context.rxEvent(name(), localPort, datagram);
    // These two run on whatever arrived, even a short datagram. Their results are used only behind
    // the size tests further down.
    const Header header = readHeader(data);
    const quint8 sum = computeChecksum(data);
    // The header carries the checksum twice, and both copies must equal the computed sum.
    const bool checksumOk = header.checksum == sum && header.checksumCopy == sum;

    QString problem;
    // Only the first failing test is reported, and the size comes first because the later tests
    // read bytes that a short packet does not have. The payload length is checked for set-network
    // alone.
    if (data.size() != kPacketSize)
        problem = QStringLiteral("size %1, expected %2").arg(data.size()).arg(kPacketSize);
    else if (!header.magicOk)
        problem = QStringLiteral("bad magic %1").arg(hexText(data.left(4)));
    else if (!checksumOk)
        problem = QStringLiteral("bad checksum: bytes 46/47 hold %1/%2, the sum is %3")
                      .arg(header.checksum).arg(header.checksumCopy).arg(sum);
    else if (header.command == SetNetwork && header.payloadLength != kSetNetworkPayloadLength)
        problem = QStringLiteral("set-network payloadLength %1, expected %2")
                      .arg(header.payloadLength).arg(kSetNetworkPayloadLength);

    rx.insert(QStringLiteral("command"), data.size() >= kHeaderSize ? commandName(header.command) : QStringLiteral("unknown"));
    // A packet that is malformed in some other way still has its header fields logged, as long as
    // the header is complete.
    if (data.size() >= kHeaderSize) {
        rx.insert(QStringLiteral("commandValue"), qint64(header.command));
        rx.insert(QStringLiteral("magicOk"), header.magicOk);
        rx.insert(QStringLiteral("checksumOk"), checksumOk);
        rx.insert(QStringLiteral("checksum"), header.checksum);
        rx.insert(QStringLiteral("sequenceHex"), hexText(header.sequence));
        rx.insert(QStringLiteral("sourceMac"), macText(header.sourceMac));
        rx.insert(QStringLiteral("targetMac"), macText(header.targetMac));
        rx.insert(QStringLiteral("payloadLength"), qint64(header.payloadLength));
        rx.insert(QStringLiteral("requestClass"), header.requestClass);
        rx.insert(QStringLiteral("headerWordsOk"), header.headerWord1 == 1 && header.headerWord2 == 1);
        rx.insert(QStringLiteral("reservedZero"), header.reservedZero);
    }
    NetworkPayload payload;
    // The payload is read only from a well-formed set-network. In other cases it keeps its initial
    // values and is not used.
    if (problem.isEmpty() && header.command == SetNetwork) {
        payload = readPayload(data);
        QJsonObject logged = payloadForLog(payload);
        logged.insert(QStringLiteral("tailZero"), setNetworkTailIsZero(data));
        rx.insert(QStringLiteral("payload"), logged);
    }
    // Written before the packet is acted on, so in the log the request stands ahead of the events
    // it causes.
    context.log.write(rx);
    if (!problem.isEmpty()) {
        context.logMalformed(name(), datagram, problem);
        return;
    }

    if (header.command == Search) {
        answerSearch(header, datagram, context);
        return;
    }
    if (header.command != SetNetwork && header.command != Reboot) {
        context.log.write({{QStringLiteral("event"), QStringLiteral("ignored")},
                           {QStringLiteral("family"), name()},
                           {QStringLiteral("reason"), QStringLiteral("unknown command 0x%1").arg(header.command, 0, 16)}});
        return;
    }
    Device *device = context.site.findByMac(header.targetMac);
    // Three cases share this one log message: no device has the MAC, the device belongs to another
    // family, or the packet's destination address does not reach it. The MAC may therefore well
    // exist in the site.
    if (!device || !deviceKinds().contains(device->family)
        || !context.site.reaches(*device, datagram.destinationAddress())) {
        context.log.write({{QStringLiteral("event"), QStringLiteral("ignored")},
                           {QStringLiteral("family"), name()},
                           {QStringLiteral("reason"), QStringLiteral("no device of this family with targetMac %1")
                                                          .arg(macText(header.targetMac))}});
        return;
    }
    // A device that is rebooting drops the command; it is not kept for later.
    if (device->isSilent(context.nowMs())) {
        context.logSkipped(*device, QStringLiteral("rebooting"));
        return;
    }
    // Only SetNetwork and Reboot get past the tests above, so the else branch can mean nothing but
    // a reboot.
    if (header.command == SetNetwork)
        applySetNetwork(*device, payload, context);
    else
        context.reboot(*device);
}

void QzFamily::answerSearch(const Header &request, const QNetworkDatagram &datagram, SimContext &context)
{
    const qint64 now = context.nowMs();
    for (Device *device : context.site.devicesOfKinds(deviceKinds())) {
        if (!context.site.reaches(*device, datagram.destinationAddress()))
            continue;
        if (device->isSilent(now)) {
            context.logSkipped(*device, QStringLiteral("rebooting"));
            continue;
        }
        // The route is worked out now, while the datagram is at hand; the delayed answer holds
        // only the copied route and header.
        const SimContext::Route route = context.replyRoute(*device, datagram, kPort);
        SimContext *ctx = &context;
        // Device and context are captured as pointers, so both must still exist when the delay is
        // over. Header and route are copies, because the caller's objects are gone by then.
        context.scheduler.after(device->delayMs, [device, request, route, ctx] {
            // The state at sending time counts: a set-network or reboot that
            // came in during the delay shows in (or silences) this answer.
            if (device->isSilent(ctx->nowMs())) {
                ctx->logSkipped(*device, QStringLiteral("rebooting"));
                return;
            }
            ctx->send(*device, kPort, route, buildAnswer(request, device->mac, answerPayload(*device)),
                      {{QStringLiteral("command"), QStringLiteral("search")}});
        });
    }
}

// Validates first and changes afterwards, so a rejected request leaves the device untouched. Only
// the address mode and the IP address can cause a rejection; the other fields are taken as they
// came. A request that changes nothing still writes a "state" event, with an empty "changed".
void QzFamily::applySetNetwork(Device &device, const NetworkPayload &p, SimContext &context)
{
    QHostAddress newIp;
    QString problem;
    // The dots are counted as well because QHostAddress also parses shorter IPv4 forms with fewer
    // than four parts.
    if (p.addressMode != QLatin1String("S") && p.addressMode != QLatin1String("D") && p.addressMode != QLatin1String("P"))
        problem = QStringLiteral("addressMode \"%1\" is not S, D or P").arg(p.addressMode);
    else if (!newIp.setAddress(p.ipAddress) || newIp.protocol() != QAbstractSocket::IPv4Protocol
             || p.ipAddress.count(QLatin1Char('.')) != 3)
        problem = QStringLiteral("ipAddress \"%1\" is not an IPv4 address").arg(p.ipAddress);
    if (!problem.isEmpty()) {
        context.log.write({{QStringLiteral("event"), QStringLiteral("rejected")},
                           {QStringLiteral("device"), device.macText},
                           {QStringLiteral("family"), device.family},
                           {QStringLiteral("command"), QStringLiteral("set-network")},
                           {QStringLiteral("reason"), problem}});
        return;
    }

    QJsonObject changed;
    // Writes a value only when it differs, so "changed" lists just the real differences. Passwords
    // are masked for the log, while the device gets the plain value.
    const auto update = [&](const QString &key, const QVariant &value) {
        if (device.value(key) == value)
            return;
        device.setValue(key, value);
        changed.insert(key, key.endsWith(QLatin1String("assword")) ? QJsonValue(secretOrText(key, value))
                                                                    : QJsonValue::fromVariant(value));
    };
    // The address is not an ordinary key, so it goes through the site and not through update.
    if (newIp != device.ip) {
        context.site.changeAddress(device, newIp);
        changed.insert(QStringLiteral("ip"), newIp.toString());
    }
    // The model, the model name, the MAC text and currentIp in the payload are not applied.
    update(QStringLiteral("addressMode"), p.addressMode);
    update(QStringLiteral("netmask"), p.netmask);
    update(QStringLiteral("gateway"), p.gateway);
    update(QStringLiteral("dns1"), p.dns1);
    update(QStringLiteral("dns2"), p.dns2);
    update(QStringLiteral("pppoeUser"), p.pppoeUser);
    update(QStringLiteral("pppoePassword"), p.pppoePassword);
    // Decoded before it is stored, since the device keeps the meaning and not the packet bytes.
    // The encoding of later answers still follows "ddns.form", which a set-network leaves alone.
    update(QStringLiteral("ddns.enabled"), ddnsEnabledValue(p.ddnsEnabled));
    update(QStringLiteral("ddns.provider"), ddnsProviderValue(p.ddnsProvider));
    update(QStringLiteral("ddns.user"), p.ddnsUser);
    update(QStringLiteral("ddns.password"), p.ddnsPassword);
    update(QStringLiteral("ddns.server"), p.ddnsServerName);
    for (const PortKey &port : kPorts)
        update(QStringLiteral("ports.") + QLatin1String(port.key), int(p.*(port.field)));

    // The versions only travel back; a PC that garbles them shows here.
    const NetworkPayload current = answerPayload(device);
    // None of the updates above touches the versions, so the fresh payload still carries the
    // device's own. A mismatch is only reported in the event; the new settings stand.
    const bool versionsEchoed = p.kernelVersion == current.kernelVersion && p.serverVersion == current.serverVersion;
    context.log.write({{QStringLiteral("event"), QStringLiteral("state")},
                       {QStringLiteral("device"), device.macText},
                       {QStringLiteral("family"), device.family},
                       {QStringLiteral("cause"), QStringLiteral("set-network")},
                       {QStringLiteral("changed"), changed},
                       {QStringLiteral("versionsEchoed"), versionsEchoed}});
}
