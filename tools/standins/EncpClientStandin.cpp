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
//                    "setNetworkResult": number (forces the result) } ] }
// A search reports the first device and counts all of them.
//
// setNetwork changes the scripted device in memory, so a later search in the
// same process reports the new settings. Result codes of setNetwork: 0 done,
// 1 no device with that MAC, 2 wrong device account, 3 invalid mode or
// address, 4 device byte differs from the device's, or the script's forced
// "setNetworkResult".

// The exported functions take their visibility from this declaration; the
// rest of the library stays hidden so that the two stand-ins, loaded into
// one process, never bind to each other's helpers.
#pragma GCC visibility push(default)
#include "platform/vendor/EncpClientApi.h"
#pragma GCC visibility pop

#include "StandinSupport.h"
#include "platform/vendor/VendorText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <cstring>
#include <mutex>

namespace {

const char *const scriptVar = "VEXTRA_STANDIN_ENCP_SITE";
const char *const logVar = "VEXTRA_STANDIN_ENCP_LOG";

struct Device
{
    uint8_t mac[6] = {};
    uint8_t ip[4] = {};
    uint8_t netmask[4] = {};
    uint8_t gateway[4] = {};
    uint8_t dns[4] = {};
    uint8_t dns2[4] = {};
    uint8_t mode = ENCP_MODE_DHCP;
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
};

// Per context, between Init and close.
struct ContextState
{
    int found = 0;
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
        return ENCP_MODE_STATIC;
    if (text == QLatin1String("pppoe"))
        return ENCP_MODE_PPPOE;
    return ENCP_MODE_DHCP;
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
    const QJsonArray version = script.value(QStringLiteral("version")).toArray();
    for (int i = 0; i < 4 && i < version.size(); ++i)
        fresh.version[i] = version[i].toInt();
    const QJsonArray devices = script.value(QStringLiteral("devices")).toArray();
    for (const QJsonValue &value : devices)
        fresh.devices.append(deviceFromJson(value.toObject()));
    state() = fresh;
}

void fillResult(EncpSearchResult &r, const Device &d)
{
    // Bytes the application must not read carry a pattern, so a reader that
    // runs past a field picks up visible garbage rather than zeros.
    std::memset(&r, 0xA5, sizeof(r));
    std::memcpy(r.mac, d.mac, 6);
    std::memcpy(r.ipAddress, d.ip, 4);
    r.deviceByte = d.deviceByte;
    r.addressingMode = d.mode;
    VendorText::setField(r.deviceName, d.name);
    r.flags = d.flags;
    std::memcpy(r.netmask, d.netmask, 4);
    std::memcpy(r.gateway, d.gateway, 4);
    std::memcpy(r.dns, d.dns, 4);
    VendorText::setField(r.pppoeUser, d.pppoeUser);
    VendorText::setField(r.pppoePassword, d.pppoePassword);
    VendorText::setField(r.pppoeService, d.pppoeService);
    r.mtu = d.mtu;
    r.dnsMode = d.dnsMode;
    std::memcpy(r.dns2, d.dns2, 4);
    r.httpPort = d.httpPort;
}

ContextState *contextState(encpClient *client, const char *call)
{
    ContextState *context = client ? static_cast<ContextState *>(client->libraryState) : nullptr;
    if (!context)
        Standin::log(logVar, call, { { QStringLiteral("error"), QStringLiteral("context not initialised") } });
    return context;
}

void closeClient(encpClient *client)
{
    std::lock_guard<std::mutex> guard(lock());
    ContextState *context = contextState(client, "close");
    if (!context)
        return;
    delete context;
    client->libraryState = nullptr;
    Standin::log(logVar, "close", {});
}

int searchClient(encpClient *client, int scope, int option)
{
    std::lock_guard<std::mutex> guard(lock());
    ContextState *context = contextState(client, "search");
    if (!context)
        return -1;
    refresh();
    const QList<Device> &devices = state().devices;
    std::memset(&client->result, 0, sizeof(client->result));
    if (!devices.isEmpty())
        fillResult(client->result, devices.first());
    context->found = devices.size();
    Standin::log(logVar, "search",
                 { { QStringLiteral("scope"), scope }, { QStringLiteral("option"), option },
                   { QStringLiteral("result"), context->found } });
    return context->found;
}

int countClient(encpClient *client)
{
    std::lock_guard<std::mutex> guard(lock());
    ContextState *context = contextState(client, "count");
    if (!context)
        return -1;
    Standin::log(logVar, "count", { { QStringLiteral("result"), context->found } });
    return context->found;
}

bool allOnes(const uint8_t (&octets)[4])
{
    return octets[0] == 0xFF && octets[1] == 0xFF && octets[2] == 0xFF && octets[3] == 0xFF;
}

int applyRequest(const EncpNetworkRequest &request, QJsonObject &entry)
{
    const QByteArray user = VendorText::fieldBytes(request.user);
    const QByteArray password = VendorText::fieldBytes(request.password);
    QList<Device> &devices = state().devices;
    Device *device = nullptr;
    for (Device &d : devices) {
        if (std::memcmp(d.mac, request.mac, 6) == 0)
            device = &d;
    }
    if (!device) {
        entry.insert(QStringLiteral("error"), QStringLiteral("no device with this MAC"));
        return 1;
    }
    if (device->forceResult)
        return device->forcedResult;
    if (device->hasAccount && (user != device->accountUser || password != device->accountPassword)) {
        entry.insert(QStringLiteral("error"), QStringLiteral("wrong device account"));
        return 2;
    }
    const uint32_t deviceByte = request.deviceByte;
    if (deviceByte != device->deviceByte) {
        entry.insert(QStringLiteral("error"), QStringLiteral("device byte differs"));
        return 4;
    }
    const uint32_t mode = request.addressingMode;
    if (mode > ENCP_MODE_PPPOE
        || (mode == ENCP_MODE_STATIC && (allOnes(request.ipAddress) || allOnes(request.netmask)))) {
        entry.insert(QStringLiteral("error"), QStringLiteral("invalid mode or address"));
        return 3;
    }
    device->mode = static_cast<uint8_t>(mode);
    if (mode == ENCP_MODE_STATIC) {
        std::memcpy(device->ip, request.ipAddress, 4);
        std::memcpy(device->netmask, request.netmask, 4);
        std::memcpy(device->gateway, request.gateway, 4);
        std::memcpy(device->dns, request.dns, 4);
    } else if (mode == ENCP_MODE_PPPOE) {
        device->pppoeUser = VendorText::fieldBytes(request.pppoeUser);
        device->pppoePassword = VendorText::fieldBytes(request.pppoePassword);
        device->pppoeService = VendorText::fieldBytes(request.pppoeService);
    }
    return 0;
}

int setNetworkClient(encpClient *client, const EncpNetworkRequest *request)
{
    std::lock_guard<std::mutex> guard(lock());
    if (!contextState(client, "setNetwork"))
        return -1;
    refresh();
    if (!request) {
        Standin::log(logVar, "setNetwork", { { QStringLiteral("error"), QStringLiteral("no request") } });
        return 3;
    }
    // Everything but the two passwords.
    QJsonObject entry{
        { QStringLiteral("mac"), Standin::macText(request->mac) },
        { QStringLiteral("deviceByte"), static_cast<double>(request->deviceByte) },
        { QStringLiteral("mode"), static_cast<double>(request->addressingMode) },
        { QStringLiteral("user"), QString::fromUtf8(VendorText::fieldBytes(request->user)) },
        { QStringLiteral("ip"), Standin::dottedText(request->ipAddress) },
        { QStringLiteral("netmask"), Standin::dottedText(request->netmask) },
        { QStringLiteral("gateway"), Standin::dottedText(request->gateway) },
        { QStringLiteral("dns"), Standin::dottedText(request->dns) },
        { QStringLiteral("pppoeUser"), QString::fromUtf8(VendorText::fieldBytes(request->pppoeUser)) },
        { QStringLiteral("pppoeService"), QString::fromUtf8(VendorText::fieldBytes(request->pppoeService)) },
        { QStringLiteral("mtu"), static_cast<double>(request->mtu) },
        { QStringLiteral("dnsAuto"), static_cast<int>(request->dnsAuto) },
        { QStringLiteral("dns2"), Standin::dottedText(request->dns2) },
    };
    const int result = applyRequest(*request, entry);
    entry.insert(QStringLiteral("result"), result);
    Standin::log(logVar, "setNetwork", entry);
    return result;
}

} // namespace

extern "C" int ENCPCLIENT_Init(encpClient *client)
{
    std::lock_guard<std::mutex> guard(lock());
    if (!client) {
        Standin::log(logVar, "ENCPCLIENT_Init", { { QStringLiteral("error"), QStringLiteral("no context") } });
        return -1;
    }
    refresh();
    client->close = closeClient;
    client->search = searchClient;
    client->count = countClient;
    client->unused1 = nullptr;
    client->setNetwork = setNetworkClient;
    client->unused2 = nullptr;
    client->setAccount = nullptr;
    client->libraryState = new ContextState;
    Standin::log(logVar, "ENCPCLIENT_Init", { { QStringLiteral("result"), 0 } });
    return 0;
}

extern "C" int ENCPCLIENT_GetVersion(int version[4])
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
