// Stand-in for the encoder-client library: plays the encoder-protocol devices
// of a script instead of searching the network.
//
//   VEXTRA_STANDIN_ENCP_SITE  JSON script (devices and version)
//   VEXTRA_STANDIN_ENCP_LOG   JSON-lines log of every call, passwords left out
//
// Script (every key optional; see examples/encp-site.json):
//   { "version": [a, b, c, d],
//     "devices": [ { "mac": "00:0A:61:12:34:56", "ip", "netmask", "gateway",
//                    "dns", "dns2": dotted texts,
//                    "mode": "dhcp" | "static" | "pppoe" | a number,
//                    "name": text, "flags": number (0x80 = guest access),
//                    "deviceByte": 0..255, "dnsManual": 0 | 1, "mtu": number,
//                    "httpPort": number (0 = none reported),
//                    "pppoeUser", "pppoePassword", "pppoeService": texts,
//                    "account": { "user", "password" } (omitted: any account),
//                    "setNetworkResult": number (forces the result) } ],
//     "initResult": number (what ENCPCLIENT_Init returns; 0 by default, the
//                   table is filled whatever it says),
//     "initLeavesOut": [ "close" | "search" | "count" | "setNetwork" ]
//                   (entries ENCPCLIENT_Init leaves empty in the table) }
// A search reports the first device and counts all of them.
//
// setNetwork changes the scripted device in memory, so a later search in the
// same process reports the new settings. Result codes of setNetwork: 0 done,
// 1 no device with that MAC, 2 wrong device account, 3 invalid mode or
// address, 4 device byte differs from the device's, 5 bytes that must stay
// zero are set, or the script's forced "setNetworkResult".
//
// The context and the request are read and written through the byte layouts
// of StandinRecords.h, never through the application's declarations.

#include "StandinRecords.h"
#include "StandinSupport.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>

#include <cstring>
#include <mutex>

namespace {

const char *const scriptVar = "VEXTRA_STANDIN_ENCP_SITE";
const char *const logVar = "VEXTRA_STANDIN_ENCP_LOG";

enum Mode : uint8_t {
    ModeDhcp = 0,
    ModeStatic = 1,
    ModePppoe = 2,
};

using Context = void;
using CloseFn = void (*)(Context *);
using SearchFn = int (*)(Context *, int, int);
using CountFn = int (*)(Context *);
using SetNetworkFn = int (*)(Context *, const void *);

struct Device
{
    uint8_t mac[6] = {};
    uint8_t ip[4] = {};
    uint8_t netmask[4] = {};
    uint8_t gateway[4] = {};
    uint8_t dns[4] = {};
    uint8_t dns2[4] = {};
    uint8_t mode = ModeDhcp;
    uint8_t deviceByte = 0;
    uint8_t dnsMode = 0;
    uint32_t flags = 0;
    uint32_t mtu = 0;
    uint16_t httpPort = 0;
    QByteArray name;
    QByteArray pppoeUser;
    QByteArray pppoePassword;
    QByteArray pppoeService;
    bool hasAccount = false;
    QByteArray accountUser;
    QByteArray accountPassword;
    bool forceResult = false;
    int forcedResult = 0;
};

struct State
{
    QList<Device> devices;
    int version[4] = { 1, 0, 0, 0 };
    int initResult = 0;
    QSet<QString> initLeavesOut;
    // Per context, between Init and close: how many devices its last search
    // found. Kept here rather than in the caller's context, which holds only
    // what the library's layout gives it.
    QHash<const Context *, int> contexts;
};

std::mutex &lock()
{
    static std::mutex mutex;
    return mutex;
}

State &state()
{
    static State value;
    return value;
}

uint8_t modeFromJson(const QJsonValue &value)
{
    if (value.isDouble())
        return static_cast<uint8_t>(value.toInt());
    const QString text = value.toString().toLower();
    if (text == QLatin1String("static"))
        return ModeStatic;
    if (text == QLatin1String("pppoe"))
        return ModePppoe;
    return ModeDhcp;
}

Device deviceFromJson(const QJsonObject &o)
{
    Device d;
    Standin::parseMac(o.value(QStringLiteral("mac")).toString(), d.mac);
    Standin::parseDotted(o.value(QStringLiteral("ip")).toString(), d.ip);
    Standin::parseDotted(o.value(QStringLiteral("netmask")).toString(), d.netmask);
    Standin::parseDotted(o.value(QStringLiteral("gateway")).toString(), d.gateway);
    Standin::parseDotted(o.value(QStringLiteral("dns")).toString(), d.dns);
    Standin::parseDotted(o.value(QStringLiteral("dns2")).toString(), d.dns2);
    d.mode = modeFromJson(o.value(QStringLiteral("mode")));
    d.deviceByte = static_cast<uint8_t>(o.value(QStringLiteral("deviceByte")).toInt());
    d.dnsMode = static_cast<uint8_t>(o.value(QStringLiteral("dnsManual")).toInt());
    d.flags = static_cast<uint32_t>(o.value(QStringLiteral("flags")).toDouble());
    d.mtu = static_cast<uint32_t>(o.value(QStringLiteral("mtu")).toInt());
    d.httpPort = static_cast<uint16_t>(o.value(QStringLiteral("httpPort")).toInt());
    d.name = o.value(QStringLiteral("name")).toString().toUtf8();
    d.pppoeUser = o.value(QStringLiteral("pppoeUser")).toString().toUtf8();
    d.pppoePassword = o.value(QStringLiteral("pppoePassword")).toString().toUtf8();
    d.pppoeService = o.value(QStringLiteral("pppoeService")).toString().toUtf8();
    const QJsonObject account = o.value(QStringLiteral("account")).toObject();
    d.hasAccount = !account.isEmpty();
    d.accountUser = account.value(QStringLiteral("user")).toString().toUtf8();
    d.accountPassword = account.value(QStringLiteral("password")).toString().toUtf8();
    d.forceResult = o.contains(QStringLiteral("setNetworkResult"));
    d.forcedResult = o.value(QStringLiteral("setNetworkResult")).toInt();
    return d;
}

// Rebuilds the devices when the script file changed; edits made by
// setNetwork survive until then.
void refresh()
{
    bool changed = false;
    const QJsonObject script = Standin::script(scriptVar, &changed);
    if (!changed)
        return;
    State fresh;
    // Contexts stay open across a change of script.
    fresh.contexts = state().contexts;
    fresh.initResult = script.value(QStringLiteral("initResult")).toInt();
    for (const QJsonValue &entry : script.value(QStringLiteral("initLeavesOut")).toArray())
        fresh.initLeavesOut.insert(entry.toString());
    const QJsonArray version = script.value(QStringLiteral("version")).toArray();
    for (int i = 0; i < 4 && i < version.size(); ++i)
        fresh.version[i] = version[i].toInt();
    const QJsonArray devices = script.value(QStringLiteral("devices")).toArray();
    for (const QJsonValue &value : devices)
        fresh.devices.append(deviceFromJson(value.toObject()));
    state() = fresh;
}

void fillResult(Context *context, const Device &d)
{
    using namespace Standin::EncpResult;
    Standin::RawRecord r(context, size);
    // Bytes the application must not read carry a pattern, so a reader that
    // runs past a field picks up visible garbage rather than zeros.
    r.fill(0xA5);
    r.putBytes(mac, d.mac);
    r.putBytes(ipAddress, d.ip);
    r.putU8(deviceByte, d.deviceByte);
    r.putU8(addressingMode, d.mode);
    r.putText(deviceName, d.name);
    r.putLe32(flags, d.flags);
    r.putBytes(netmask, d.netmask);
    r.putBytes(gateway, d.gateway);
    r.putBytes(dns, d.dns);
    r.putText(pppoeUser, d.pppoeUser);
    r.putText(pppoePassword, d.pppoePassword);
    r.putText(pppoeService, d.pppoeService);
    r.putLe32(mtu, d.mtu);
    r.putU8(dnsMode, d.dnsMode);
    r.putBytes(dns2, d.dns2);
    r.putLe16(httpPort, d.httpPort);
}

// The context's entry, or null (logged) when Init did not see it.
int *contextState(Context *context, const char *call)
{
    auto it = state().contexts.find(context);
    if (!context || it == state().contexts.end()) {
        Standin::log(logVar, call, { { QStringLiteral("error"), QStringLiteral("context not initialised") } });
        return nullptr;
    }
    return &it.value();
}

void closeClient(Context *context)
{
    std::lock_guard<std::mutex> guard(lock());
    if (!contextState(context, "close"))
        return;
    state().contexts.remove(context);
    Standin::log(logVar, "close", {});
}

int searchClient(Context *context, int scope, int option)
{
    std::lock_guard<std::mutex> guard(lock());
    refresh();
    int *found = contextState(context, "search");
    if (!found)
        return -1;
    const QList<Device> &devices = state().devices;
    Standin::RawRecord(context, Standin::EncpResult::size).fill(0);
    if (!devices.isEmpty())
        fillResult(context, devices.first());
    *found = devices.size();
    Standin::log(logVar, "search",
                 { { QStringLiteral("scope"), scope }, { QStringLiteral("option"), option },
                   { QStringLiteral("result"), *found } });
    return *found;
}

int countClient(Context *context)
{
    std::lock_guard<std::mutex> guard(lock());
    const int *found = contextState(context, "count");
    if (!found)
        return -1;
    Standin::log(logVar, "count", { { QStringLiteral("result"), *found } });
    return *found;
}

bool allOnes(const uint8_t *octets)
{
    return octets[0] == 0xFF && octets[1] == 0xFF && octets[2] == 0xFF && octets[3] == 0xFF;
}

int applyRequest(const Standin::RawRecordView &request, QJsonObject &entry)
{
    using namespace Standin::EncpRequest;
    // A sender starts from an all-zero request; set padding means the
    // sender's fields are not where this library reads them.
    if (!request.allZero(zero6) || !request.allZero(zero46) || !request.allZero(zero197)) {
        entry.insert(QStringLiteral("error"), QStringLiteral("bytes that must stay zero are set"));
        return 5;
    }
    QList<Device> &devices = state().devices;
    Device *device = nullptr;
    for (Device &d : devices) {
        if (std::memcmp(d.mac, request.bytes(mac), 6) == 0)
            device = &d;
    }
    if (!device) {
        entry.insert(QStringLiteral("error"), QStringLiteral("no device with this MAC"));
        return 1;
    }
    if (device->forceResult)
        return device->forcedResult;
    if (device->hasAccount
        && (request.text(user) != device->accountUser || request.text(password) != device->accountPassword)) {
        entry.insert(QStringLiteral("error"), QStringLiteral("wrong device account"));
        return 2;
    }
    if (request.le32(deviceByte) != device->deviceByte) {
        entry.insert(QStringLiteral("error"), QStringLiteral("device byte differs"));
        return 4;
    }
    const uint32_t mode = request.le32(addressingMode);
    if (mode > ModePppoe
        || (mode == ModeStatic && (allOnes(request.bytes(ipAddress)) || allOnes(request.bytes(netmask))))) {
        entry.insert(QStringLiteral("error"), QStringLiteral("invalid mode or address"));
        return 3;
    }
    device->mode = static_cast<uint8_t>(mode);
    if (mode == ModeStatic) {
        std::memcpy(device->ip, request.bytes(ipAddress), 4);
        std::memcpy(device->netmask, request.bytes(netmask), 4);
        std::memcpy(device->gateway, request.bytes(gateway), 4);
        std::memcpy(device->dns, request.bytes(dns), 4);
    } else if (mode == ModePppoe) {
        device->pppoeUser = request.text(pppoeUser);
        device->pppoePassword = request.text(pppoePassword);
        device->pppoeService = request.text(pppoeService);
    }
    return 0;
}

int setNetworkClient(Context *context, const void *requestBytes)
{
    std::lock_guard<std::mutex> guard(lock());
    refresh();
    if (!contextState(context, "setNetwork"))
        return -1;
    if (!requestBytes) {
        Standin::log(logVar, "setNetwork", { { QStringLiteral("error"), QStringLiteral("no request") } });
        return 3;
    }
    using namespace Standin::EncpRequest;
    const Standin::RawRecordView request(requestBytes, size);
    // Everything but the two passwords.
    QJsonObject entry{
        { QStringLiteral("mac"), Standin::macText(request.bytes(mac)) },
        { QStringLiteral("deviceByte"), static_cast<double>(request.le32(deviceByte)) },
        { QStringLiteral("mode"), static_cast<double>(request.le32(addressingMode)) },
        { QStringLiteral("user"), QString::fromUtf8(request.text(user)) },
        { QStringLiteral("ip"), Standin::dottedText(request.bytes(ipAddress)) },
        { QStringLiteral("netmask"), Standin::dottedText(request.bytes(netmask)) },
        { QStringLiteral("gateway"), Standin::dottedText(request.bytes(gateway)) },
        { QStringLiteral("dns"), Standin::dottedText(request.bytes(dns)) },
        { QStringLiteral("pppoeUser"), QString::fromUtf8(request.text(pppoeUser)) },
        { QStringLiteral("pppoeService"), QString::fromUtf8(request.text(pppoeService)) },
        { QStringLiteral("mtu"), static_cast<double>(request.le32(mtu)) },
        { QStringLiteral("dnsAuto"), static_cast<int>(request.u8(dnsAuto)) },
        { QStringLiteral("dns2"), Standin::dottedText(request.bytes(dns2)) },
    };
    const int result = applyRequest(request, entry);
    entry.insert(QStringLiteral("result"), result);
    Standin::log(logVar, "setNetwork", entry);
    return result;
}

template <typename Fn>
void putSlot(Context *context, Standin::EncpContext::Slot slot, Fn function)
{
    static_assert(sizeof(Fn) == Standin::EncpContext::slotSize, "a table slot holds one function address");
    std::memcpy(static_cast<uint8_t *>(context) + Standin::EncpContext::slotOffset(slot), &function, sizeof(Fn));
}

} // namespace

STANDIN_EXPORT int ENCPCLIENT_Init(void *context)
{
    std::lock_guard<std::mutex> guard(lock());
    if (!context) {
        Standin::log(logVar, "ENCPCLIENT_Init", { { QStringLiteral("error"), QStringLiteral("no context") } });
        return -1;
    }
    refresh();
    using namespace Standin::EncpContext;
    const QSet<QString> &leftOut = state().initLeavesOut;
    auto entry = [&leftOut](const char *name, auto function) {
        return leftOut.contains(QLatin1String(name)) ? nullptr : function;
    };
    putSlot<CloseFn>(context, CloseSlot, entry("close", &closeClient));
    putSlot<SearchFn>(context, SearchSlot, entry("search", &searchClient));
    putSlot<CountFn>(context, CountSlot, entry("count", &countClient));
    putSlot<void *>(context, UnusedSlot3, nullptr);
    putSlot<SetNetworkFn>(context, SetNetworkSlot, entry("setNetwork", &setNetworkClient));
    putSlot<void *>(context, UnusedSlot5, nullptr);
    putSlot<void *>(context, SetAccountSlot, nullptr);
    state().contexts.insert(context, 0);
    const int result = state().initResult;
    Standin::log(logVar, "ENCPCLIENT_Init", { { QStringLiteral("result"), result } });
    return result;
}

STANDIN_EXPORT int ENCPCLIENT_GetVersion(int version[4])
{
    std::lock_guard<std::mutex> guard(lock());
    refresh();
    const State &s = state();
    if (version)
        std::memcpy(version, s.version, sizeof(s.version));
    Standin::log(logVar, "ENCPCLIENT_GetVersion",
                 { { QStringLiteral("version"), QJsonArray{ s.version[0], s.version[1], s.version[2], s.version[3] } } });
    return 0;
}
