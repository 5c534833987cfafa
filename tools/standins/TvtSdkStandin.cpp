// Stand-in for the TVT network SDK: plays the TVT devices of a script
// instead of talking to the network.
//
//   VEXTRA_STANDIN_TVT_SITE  JSON script (discovery entries and their behaviour)
//   VEXTRA_STANDIN_TVT_LOG   JSON-lines log of every call, passwords left out
//
// Script (every key optional; see examples/tvt-site.json):
//   { "discoverCount": number (the count DiscoverDevice claims, whatever it
//                      filled; for testing the caller's bounds),
//     "initFails": bool (NET_SDK_Init refuses to start, error 1: a library
//                      that loads but will not run),
//     "devices": [ { "kind": SDK device kind, "name": discovery name,
//                    "loginName": name reported at login (default: name),
//                    "ip", "netmask", "gateway": dotted texts, "mac": text,
//                    "sdkPort" (default 6036), "httpPort" (default 80),
//                    "firmware": text, "dhcp": bool,
//                    "account": { "user", "password" } (omitted: any account),
//                    "loginFails": bool, "transparentFails": bool,
//                    "integrateUserFails": bool (ModifyIntegrateUser refused,
//                               error 10), "userManageFails": bool
//                               (UserManage refused, error 10),
//                    "streams": [ codec of item 1, codec of item 2 ]
//                               ("h264", "h265" or "mjpeg"; default h264),
//                    "dateTime": { "timeFormatMode" ("24h"), "timeZone" (POSIX
//                               TZ text, "GMT0BST,M3.5.0/1,M10.5.0"),
//                               "daylightSwitch" ("0"), "synchronizeType"
//                               ("manually"), "ntpServer" ("pool.ntp.org"),
//                               "currentTime" ("2024-01-01 00:00:00") }:
//                               what GetDateAndTime reports and
//                               SetDateAndTime replaces,
//                    "replies": { command: reply text } (default: a success
//                               reply for Reboot, Get... and Set...),
//                    "upgrade": { "step": percent per progress poll (25),
//                                 "progress": [ percent of each progress
//                                             poll; the last one repeats ]
//                                             (instead of "step"),
//                                 "error": code reported by the progress (0),
//                                 "errorAfterPolls": progress polls that
//                                             report no error first (0),
//                                 "startError": UpgradeIPC fails with this
//                                             last error (0: it starts),
//                                 "writingPolls": polls in state 2 after
//                                 100 % before the device restarts (3) } } ] }
// A login matches a device by IP text and SDK port.
//
// Error codes reported by NET_SDK_GetLastError (0 after a call that worked):
//   1 SDK not initialised      2 no device at that address and port
//   3 login refused            4 unknown login or upgrade handle
//   5 unsupported configuration number
//   6 buffer too small         7 exchange refused by the script
//   8 firmware file not found  9 unknown user
//  10 user change refused by the script
// Firmware upgrades report the script's "upgrade.error" (for example 104 for
// a mismatched file) through NET_SDK_GetUpgradeProgress. UpgradeIPC logs the
// size and SHA-256 of the file it was given, as the device would receive it.
//
// The records are read and written through the byte layouts of
// StandinRecords.h, never through the application's declarations.

#include "StandinRecords.h"
#include "StandinSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QXmlStreamReader>

#include <cstring>
#include <mutex>

namespace {

const char *const scriptVar = "VEXTRA_STANDIN_TVT_SITE";
const char *const logVar = "VEXTRA_STANDIN_TVT_LOG";

enum ErrorCode : uint32_t {
    NoError = 0,
    NotInitialised = 1,
    NoSuchDevice = 2,
    LoginRefused = 3,
    UnknownHandle = 4,
    UnsupportedConfig = 5,
    BufferTooSmall = 6,
    ExchangeRefused = 7,
    FileNotFound = 8,
    UnknownUser = 9,
    UserChangeRefused = 10,
};

struct Device
{
    uint32_t kind = 0;
    QByteArray name;
    QByteArray loginName;
    QByteArray ip;
    QByteArray netmask;
    QByteArray gateway;
    uint8_t mac[6] = {};
    uint16_t sdkPort = 0;
    uint16_t httpPort = 0;
    QByteArray firmware;
    bool dhcp = false;
    bool hasAccount = false;
    QByteArray user;
    QByteArray password;
    QByteArray onvifPassword;
    bool loginFails = false;
    bool transparentFails = false;
    bool integrateUserFails = false;
    bool userManageFails = false;
    QJsonObject replies;
    // The stream codecs GetVideoStreamConfig reports and
    // SetVideoStreamConfig replaces: items 1 and 2.
    QByteArray streamCodecs[2] = { "h264", "h264" };
    // The date and time settings GetDateAndTime reports and
    // SetDateAndTime replaces, by element name.
    QHash<QString, QString> dateTime;
    int upgradeStep = 25;
    QList<int> upgradeProgress;
    uint32_t upgradeError = 0;
    int upgradeErrorAfterPolls = 0;
    uint32_t upgradeStartError = 0;
    int upgradeWritingPolls = 3;
};

struct Upgrade
{
    int device = -1;
    int progress = 0;
    int progressPolls = 0;
    int writingPollsLeft = 0;
};

struct State
{
    QList<Device> devices;
    bool forceCount = false;
    int forcedCount = 0;
    bool initFails = false;
    int initCount = 0;
    QHash<int32_t, int> logins;        // login handle -> device index
    QHash<int32_t, Upgrade> upgrades;  // upgrade handle -> progress
    int32_t nextHandle = 1;
    uint32_t lastError = NoError;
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

Device deviceFromJson(const QJsonObject &o)
{
    Device d;
    d.kind = static_cast<uint32_t>(o.value(QStringLiteral("kind")).toDouble());
    d.name = o.value(QStringLiteral("name")).toString().toUtf8();
    d.loginName = o.contains(QStringLiteral("loginName")) ? o.value(QStringLiteral("loginName")).toString().toUtf8()
                                                         : d.name;
    d.ip = o.value(QStringLiteral("ip")).toString().toUtf8();
    d.netmask = o.value(QStringLiteral("netmask")).toString().toUtf8();
    d.gateway = o.value(QStringLiteral("gateway")).toString().toUtf8();
    Standin::parseMac(o.value(QStringLiteral("mac")).toString(), d.mac);
    d.sdkPort = static_cast<uint16_t>(o.value(QStringLiteral("sdkPort")).toInt(6036));
    d.httpPort = static_cast<uint16_t>(o.value(QStringLiteral("httpPort")).toInt(80));
    d.firmware = o.value(QStringLiteral("firmware")).toString().toUtf8();
    d.dhcp = o.value(QStringLiteral("dhcp")).toBool();
    const QJsonObject account = o.value(QStringLiteral("account")).toObject();
    d.hasAccount = !account.isEmpty();
    d.user = account.value(QStringLiteral("user")).toString().toUtf8();
    d.password = account.value(QStringLiteral("password")).toString().toUtf8();
    d.onvifPassword = d.password;
    d.loginFails = o.value(QStringLiteral("loginFails")).toBool();
    d.transparentFails = o.value(QStringLiteral("transparentFails")).toBool();
    d.integrateUserFails = o.value(QStringLiteral("integrateUserFails")).toBool();
    d.userManageFails = o.value(QStringLiteral("userManageFails")).toBool();
    d.replies = o.value(QStringLiteral("replies")).toObject();
    const QJsonArray streams = o.value(QStringLiteral("streams")).toArray();
    for (int i = 0; i < 2 && i < streams.size(); ++i)
        d.streamCodecs[i] = streams.at(i).toString().toUtf8();
    d.dateTime = { { QStringLiteral("timeFormatMode"), QStringLiteral("24h") },
                   { QStringLiteral("timeZone"), QStringLiteral("GMT0BST,M3.5.0/1,M10.5.0") },
                   { QStringLiteral("daylightSwitch"), QStringLiteral("0") },
                   { QStringLiteral("synchronizeType"), QStringLiteral("manually") },
                   { QStringLiteral("ntpServer"), QStringLiteral("pool.ntp.org") },
                   { QStringLiteral("currentTime"), QStringLiteral("2024-01-01 00:00:00") } };
    const QJsonObject dateTime = o.value(QStringLiteral("dateTime")).toObject();
    for (auto it = dateTime.begin(); it != dateTime.end(); ++it)
        d.dateTime.insert(it.key(), it.value().toString());
    const QJsonObject upgrade = o.value(QStringLiteral("upgrade")).toObject();
    d.upgradeStep = qMax(1, upgrade.value(QStringLiteral("step")).toInt(25));
    d.upgradeError = static_cast<uint32_t>(upgrade.value(QStringLiteral("error")).toInt(0));
    for (const QJsonValue &percent : upgrade.value(QStringLiteral("progress")).toArray())
        d.upgradeProgress.append(percent.toInt());
    d.upgradeErrorAfterPolls = upgrade.value(QStringLiteral("errorAfterPolls")).toInt(0);
    d.upgradeStartError = static_cast<uint32_t>(upgrade.value(QStringLiteral("startError")).toInt(0));
    d.upgradeWritingPolls = upgrade.value(QStringLiteral("writingPolls")).toInt(3);
    return d;
}

// Rebuilds the devices when the script file changed; password changes made
// through the SDK survive until then. Logins and upgrades stay valid only
// while the devices do.
void refresh()
{
    bool changed = false;
    const QJsonObject script = Standin::script(scriptVar, &changed);
    if (!changed)
        return;
    State &s = state();
    s.devices.clear();
    s.logins.clear();
    s.upgrades.clear();
    s.forceCount = script.contains(QStringLiteral("discoverCount"));
    s.forcedCount = script.value(QStringLiteral("discoverCount")).toInt();
    s.initFails = script.value(QStringLiteral("initFails")).toBool();
    const QJsonArray devices = script.value(QStringLiteral("devices")).toArray();
    for (const QJsonValue &value : devices)
        s.devices.append(deviceFromJson(value.toObject()));
}

bool fail(uint32_t code)
{
    state().lastError = code;
    return false;
}

bool succeed()
{
    state().lastError = NoError;
    return true;
}

// The device of a login handle, or null (lastError set).
Device *loggedIn(int32_t handle)
{
    State &s = state();
    if (s.initCount <= 0) {
        fail(NotInitialised);
        return nullptr;
    }
    const auto it = s.logins.constFind(handle);
    if (it == s.logins.constEnd() || it.value() < 0 || it.value() >= s.devices.size()) {
        fail(UnknownHandle);
        return nullptr;
    }
    return &s.devices[it.value()];
}

QJsonObject withError(QJsonObject entry)
{
    if (state().lastError != NoError)
        entry.insert(QStringLiteral("error"), static_cast<double>(state().lastError));
    return entry;
}

void fillEntry(void *entry, const Device &d)
{
    using namespace Standin::TvtEntry;
    Standin::RawRecord e(entry, size);
    // Bytes the application must not read carry a pattern, so a reader that
    // runs past a field picks up visible garbage rather than zeros.
    e.fill(0xA5);
    e.putLe32(deviceKind, d.kind);
    e.putText(deviceName, d.name);
    e.putText(ipAddress, d.ip);
    e.putText(netmask, d.netmask);
    e.putText(gateway, d.gateway);
    e.putBytes(mac, d.mac);
    e.putLe16(sdkPort, d.sdkPort);
    e.putLe16(httpPort, d.httpPort);
}

QByteArray defaultReply(const QByteArray &command)
{
    const bool known = command == "Reboot" || command.startsWith("Get") || command.startsWith("Set");
    if (!known)
        return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                 "<config version=\"1.7\" status=\"fail\" errorCode=\"400\"/>");
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                             "<config version=\"1.7\" status=\"success\" errorCode=\"200\"/>");
}

// The device's stream configuration. The codec names the device supports
// come first, in a list of their own, as the devices write them.
QByteArray videoStreamConfig(const Device &d)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                             "<config version=\"1.7\" status=\"success\" errorCode=\"200\">"
                             "<types><encodeType><enum>h264</enum><enum>h265</enum><enum>mjpeg</enum></encodeType>"
                             "</types><streams type=\"list\" count=\"2\">"
                             "<item id=\"1\"><encodeType>")
        + d.streamCodecs[0] + QByteArrayLiteral("</encodeType><resolution>1920x1080</resolution></item>"
                                                "<item id=\"2\"><encodeType>")
        + d.streamCodecs[1] + QByteArrayLiteral("</encodeType><resolution>640x360</resolution></item>"
                                                "</streams></config>");
}

// Takes the stream codecs of a SetVideoStreamConfig request: the XML
// must parse, and every item it names must be 1 or 2 with a known codec.
bool storeVideoStreamConfig(Device &d, const QByteArray &request)
{
    QXmlStreamReader xml(request);
    QByteArray codecs[2] = { d.streamCodecs[0], d.streamCodecs[1] };
    int item = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("item")) {
            const QString id = xml.attributes().value(QStringLiteral("id")).toString();
            item = id == QLatin1String("1") ? 0 : id == QLatin1String("2") ? 1 : -2;
            if (item == -2)
                return false;
        } else if (xml.isStartElement() && xml.name() == QLatin1String("encodeType") && item >= 0) {
            const QByteArray codec = xml.readElementText().toUtf8();
            if (codec != "h264" && codec != "h265" && codec != "mjpeg")
                return false;
            codecs[item] = codec;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("item")) {
            item = -1;
        }
    }
    if (xml.hasError())
        return false;
    d.streamCodecs[0] = codecs[0];
    d.streamCodecs[1] = codecs[1];
    return true;
}

// The device's date and time, in the order and form the devices write them.
QByteArray dateAndTime(const Device &d)
{
    const auto v = [&d](const char *name) { return d.dateTime.value(QLatin1String(name)).toUtf8(); };
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                             "<config version=\"1.7\" status=\"success\" errorCode=\"200\"><time>"
                             "<timeFormatMode type=\"timeFormatModeType\">")
        + v("timeFormatMode")
        + QByteArrayLiteral("</timeFormatMode><timezoneInfo><timeZone type=\"string\" maxLen=\"127\"><![CDATA[")
        + v("timeZone")
        + QByteArrayLiteral("]]></timeZone><daylightSwitch type=\"uint32\">") + v("daylightSwitch")
        + QByteArrayLiteral("</daylightSwitch></timezoneInfo><synchronizeInfo><type type=\"synchronizeType\">")
        + v("synchronizeType")
        + QByteArrayLiteral("</type><ntpServer type=\"string\" maxLen=\"127\"><![CDATA[") + v("ntpServer")
        + QByteArrayLiteral("]]></ntpServer><currentTime type=\"string\"><![CDATA[") + v("currentTime")
        + QByteArrayLiteral("]]></currentTime></synchronizeInfo></time></config>");
}

// Takes the settings of a SetDateAndTime request: the XML must parse, and
// only the elements the devices know are kept (a request without any is
// accepted and changes nothing). A synchronisation type other than the
// three the devices know is refused.
bool storeDateAndTime(Device &d, const QByteArray &request)
{
    static const QStringList known = { QStringLiteral("timeFormatMode"), QStringLiteral("timeZone"),
                                       QStringLiteral("daylightSwitch"), QStringLiteral("ntpServer"),
                                       QStringLiteral("currentTime") };
    QXmlStreamReader xml(request);
    QHash<QString, QString> given;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QString name = xml.name().toString();
        if (name == QLatin1String("type")
            && xml.attributes().value(QStringLiteral("type")) == QLatin1String("synchronizeType")) {
            const QString type = xml.readElementText();
            if (type != QLatin1String("PC") && type != QLatin1String("NTP") && type != QLatin1String("manually"))
                return false;
            given.insert(QStringLiteral("synchronizeType"), type);
        } else if (known.contains(name)) {
            given.insert(name, xml.readElementText());
        }
    }
    if (xml.hasError())
        return false;
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        d.dateTime.insert(it.key(), it.value());
    return true;
}

} // namespace

STANDIN_EXPORT bool NET_SDK_Init(void)
{
    std::lock_guard<std::mutex> guard(lock());
    refresh();
    if (state().initFails) {
        fail(NotInitialised);
        Standin::log(logVar, "NET_SDK_Init", withError({ { QStringLiteral("result"), false } }));
        return false;
    }
    ++state().initCount;
    succeed();
    Standin::log(logVar, "NET_SDK_Init", { { QStringLiteral("result"), true } });
    return true;
}

STANDIN_EXPORT bool NET_SDK_Cleanup(void)
{
    std::lock_guard<std::mutex> guard(lock());
    State &s = state();
    const bool wasInitialised = s.initCount > 0;
    if (wasInitialised && --s.initCount == 0) {
        s.logins.clear();
        s.upgrades.clear();
    }
    if (wasInitialised)
        succeed();
    else
        fail(NotInitialised);
    Standin::log(logVar, "NET_SDK_Cleanup", withError({ { QStringLiteral("result"), wasInitialised } }));
    return wasInitialised;
}

STANDIN_EXPORT int32_t NET_SDK_DiscoverDevice(void *entries, int32_t capacity, int32_t waitSeconds)
{
    std::lock_guard<std::mutex> guard(lock());
    refresh();
    State &s = state();
    int32_t result = 0;
    if (s.initCount <= 0) {
        fail(NotInitialised);
    } else {
        const int filled = entries && capacity > 0 ? qMin<int>(capacity, s.devices.size()) : 0;
        for (int i = 0; i < filled; ++i)
            fillEntry(static_cast<uint8_t *>(entries) + std::size_t(i) * Standin::TvtEntry::size, s.devices[i]);
        result = s.forceCount ? s.forcedCount : filled;
        succeed();
    }
    Standin::log(logVar, "NET_SDK_DiscoverDevice",
                 withError({ { QStringLiteral("capacity"), capacity },
                             { QStringLiteral("wait"), waitSeconds },
                             { QStringLiteral("result"), result } }));
    return result;
}

STANDIN_EXPORT int32_t NET_SDK_Login(const char *ip, uint16_t port, const char *user, const char *password,
                                     void *record)
{
    std::lock_guard<std::mutex> guard(lock());
    refresh();
    State &s = state();
    const QByteArray ipText = Standin::cText(ip);
    const QByteArray userText = Standin::cText(user);
    const QByteArray passwordText = Standin::cText(password);
    int32_t handle = -1;
    int index = -1;
    for (int i = 0; i < s.devices.size(); ++i) {
        if (s.devices[i].ip == ipText && s.devices[i].sdkPort == port)
            index = i;
    }
    if (s.initCount <= 0) {
        fail(NotInitialised);
    } else if (index < 0) {
        fail(NoSuchDevice);
    } else {
        const Device &d = s.devices[index];
        if (d.loginFails || (d.hasAccount && (userText != d.user || passwordText != d.password))) {
            fail(LoginRefused);
        } else {
            handle = s.nextHandle++;
            s.logins.insert(handle, index);
            if (record) {
                Standin::RawRecord r(record, Standin::TvtLogin::size);
                r.fill(0xA5);
                r.putText(Standin::TvtLogin::longName, d.loginName);
                r.putText(Standin::TvtLogin::shortName, d.loginName);
            }
            succeed();
        }
    }
    Standin::log(logVar, "NET_SDK_Login",
                 withError({ { QStringLiteral("ip"), QString::fromUtf8(ipText) },
                             { QStringLiteral("port"), port },
                             { QStringLiteral("user"), QString::fromUtf8(userText) },
                             { QStringLiteral("result"), handle } }));
    return handle;
}

STANDIN_EXPORT bool NET_SDK_Logout(int32_t loginHandle)
{
    std::lock_guard<std::mutex> guard(lock());
    const bool ok = loggedIn(loginHandle) != nullptr;
    if (ok) {
        state().logins.remove(loginHandle);
        succeed();
    }
    Standin::log(logVar, "NET_SDK_Logout",
                 withError({ { QStringLiteral("handle"), loginHandle }, { QStringLiteral("result"), ok } }));
    return ok;
}

STANDIN_EXPORT uint32_t NET_SDK_GetLastError(void)
{
    std::lock_guard<std::mutex> guard(lock());
    const uint32_t code = state().lastError;
    Standin::log(logVar, "NET_SDK_GetLastError", { { QStringLiteral("result"), static_cast<double>(code) } });
    return code;
}

STANDIN_EXPORT bool NET_SDK_GetDVRConfig(int32_t loginHandle, uint32_t configNumber, int32_t channel, void *buffer,
                                         uint32_t bufferSize, uint32_t *returnedSize, int32_t option)
{
    std::lock_guard<std::mutex> guard(lock());
    bool ok = false;
    if (Device *d = loggedIn(loginHandle)) {
        using namespace Standin::TvtNetworkConfig;
        if (configNumber != number) {
            fail(UnsupportedConfig);
        } else if (!buffer || bufferSize < size) {
            fail(BufferTooSmall);
        } else {
            Standin::RawRecord config(buffer, size);
            config.fill(0xA5);
            config.putLe32(dhcpEnabled, d->dhcp ? 1 : 0);
            if (returnedSize)
                *returnedSize = size;
            ok = succeed();
        }
    }
    Standin::log(logVar, "NET_SDK_GetDVRConfig",
                 withError({ { QStringLiteral("handle"), loginHandle },
                             { QStringLiteral("config"), static_cast<double>(configNumber) },
                             { QStringLiteral("channel"), channel },
                             { QStringLiteral("size"), static_cast<double>(bufferSize) },
                             { QStringLiteral("option"), option },
                             { QStringLiteral("result"), ok } }));
    return ok;
}

STANDIN_EXPORT bool NET_SDK_GetDeviceInfo(int32_t loginHandle, void *info)
{
    std::lock_guard<std::mutex> guard(lock());
    bool ok = false;
    if (Device *d = loggedIn(loginHandle)) {
        if (!info) {
            fail(BufferTooSmall);
        } else {
            Standin::RawRecord record(info, Standin::TvtDeviceInfo::size);
            record.fill(0xA5);
            record.putText(Standin::TvtDeviceInfo::firmwareVersion, d->firmware);
            ok = succeed();
        }
    }
    Standin::log(logVar, "NET_SDK_GetDeviceInfo",
                 withError({ { QStringLiteral("handle"), loginHandle }, { QStringLiteral("result"), ok } }));
    return ok;
}

STANDIN_EXPORT bool NET_SDK_TransparentConfig(int32_t loginHandle, const char *request, const char *command,
                                              char *reply, uint32_t replySize, uint32_t *replyLength)
{
    std::lock_guard<std::mutex> guard(lock());
    const QByteArray requestText = Standin::cText(request);
    const QByteArray commandText = Standin::cText(command);
    bool ok = false;
    uint32_t length = 0;
    if (Device *d = loggedIn(loginHandle)) {
        if (d->transparentFails) {
            fail(ExchangeRefused);
        } else if (!reply || replySize == 0) {
            fail(BufferTooSmall);
        } else {
            const QString key = QString::fromUtf8(commandText);
            QByteArray answer;
            if (d->replies.contains(key))
                answer = d->replies.value(key).toString().toUtf8();
            else if (commandText == "GetVideoStreamConfig")
                answer = videoStreamConfig(*d);
            else if (commandText == "GetDateAndTime")
                answer = dateAndTime(*d);
            else if (commandText == "SetDateAndTime" && !storeDateAndTime(*d, requestText))
                answer = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                           "<config version=\"1.7\" status=\"fail\" errorCode=\"400\"/>");
            else if (commandText == "SetVideoStreamConfig" && !storeVideoStreamConfig(*d, requestText))
                answer = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                           "<config version=\"1.7\" status=\"fail\" errorCode=\"400\"/>");
            else
                answer = defaultReply(commandText);
            // A reply that does not fit is cut to the buffer, with no room
            // left for a terminating zero: the caller must respect the length.
            length = static_cast<uint32_t>(qMin<qint64>(answer.size(), replySize));
            std::memcpy(reply, answer.constData(), length);
            ok = succeed();
        }
    }
    if (replyLength)
        *replyLength = length;
    QJsonObject entry{ { QStringLiteral("handle"), loginHandle },
                       { QStringLiteral("command"), QString::fromUtf8(commandText) },
                       { QStringLiteral("replySize"), static_cast<double>(replySize) },
                       { QStringLiteral("replyLength"), static_cast<double>(length) },
                       { QStringLiteral("result"), ok } };
    // Requests may carry account settings; such a request is left out whole.
    if (requestText.toLower().contains("password"))
        entry.insert(QStringLiteral("requestOmitted"), true);
    else
        entry.insert(QStringLiteral("request"), QString::fromUtf8(requestText));
    Standin::log(logVar, "NET_SDK_TransparentConfig", withError(entry));
    return ok;
}

STANDIN_EXPORT bool NET_SDK_ModifyIntegrateUser(int32_t loginHandle, const char *user, const char *newPassword)
{
    std::lock_guard<std::mutex> guard(lock());
    const QByteArray userText = Standin::cText(user);
    bool ok = false;
    if (Device *d = loggedIn(loginHandle)) {
        if (d->integrateUserFails) {
            fail(UserChangeRefused);
        } else {
            d->onvifPassword = Standin::cText(newPassword);
            ok = succeed();
        }
    }
    Standin::log(logVar, "NET_SDK_ModifyIntegrateUser",
                 withError({ { QStringLiteral("handle"), loginHandle },
                             { QStringLiteral("user"), QString::fromUtf8(userText) },
                             { QStringLiteral("result"), ok } }));
    return ok;
}

STANDIN_EXPORT bool NET_SDK_UserManage(int32_t loginHandle, int32_t operation, const char *user, int32_t userLevel,
                                       const char *newPassword, const char *note, int32_t option1, int32_t option2,
                                       int32_t option3)
{
    std::lock_guard<std::mutex> guard(lock());
    const QByteArray userText = Standin::cText(user);
    bool ok = false;
    if (Device *d = loggedIn(loginHandle)) {
        if (d->userManageFails) {
            fail(UserChangeRefused);
        } else if (operation == Standin::TvtChangePassword && (!d->hasAccount || userText == d->user)) {
            d->password = Standin::cText(newPassword);
            ok = succeed();
        } else {
            fail(UnknownUser);
        }
    }
    Standin::log(logVar, "NET_SDK_UserManage",
                 withError({ { QStringLiteral("handle"), loginHandle },
                             { QStringLiteral("operation"), operation },
                             { QStringLiteral("user"), QString::fromUtf8(userText) },
                             { QStringLiteral("level"), userLevel },
                             { QStringLiteral("noteLength"), Standin::cText(note).size() },
                             { QStringLiteral("options"), QJsonArray{ option1, option2, option3 } },
                             { QStringLiteral("result"), ok } }));
    return ok;
}

STANDIN_EXPORT int32_t NET_SDK_UpgradeIPC(int32_t loginHandle, const char *filePath, int32_t fileKind)
{
    std::lock_guard<std::mutex> guard(lock());
    const QString path = QString::fromLocal8Bit(Standin::cText(filePath));
    int32_t handle = -1;
    qint64 size = -1;
    QByteArray sha256;
    if (const Device *d = loggedIn(loginHandle)) {
        State &s = state();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(FileNotFound);
        } else if (d->upgradeStartError != 0) {
            fail(d->upgradeStartError);
        } else {
            // What the device receives: read in pieces, never held whole.
            QCryptographicHash hash(QCryptographicHash::Sha256);
            hash.addData(&file);
            size = file.size();
            sha256 = hash.result().toHex();
            const int index = s.logins.value(loginHandle);
            Upgrade upgrade;
            upgrade.device = index;
            upgrade.writingPollsLeft = s.devices[index].upgradeWritingPolls;
            handle = s.nextHandle++;
            s.upgrades.insert(handle, upgrade);
            succeed();
        }
    }
    Standin::log(logVar, "NET_SDK_UpgradeIPC",
                 withError({ { QStringLiteral("handle"), loginHandle },
                             { QStringLiteral("file"), path },
                             { QStringLiteral("kind"), fileKind },
                             { QStringLiteral("size"), static_cast<double>(size) },
                             { QStringLiteral("sha256"), QString::fromLatin1(sha256) },
                             { QStringLiteral("result"), handle } }));
    return handle;
}

STANDIN_EXPORT int32_t NET_SDK_GetUpgradeState(int32_t upgradeHandle)
{
    std::lock_guard<std::mutex> guard(lock());
    State &s = state();
    int32_t upgradeState = 0;
    auto it = s.upgrades.find(upgradeHandle);
    if (it == s.upgrades.end()) {
        fail(UnknownHandle);
    } else {
        // Transferring until 100 %, then writing for a few polls, then the
        // device restarts and the SDK no longer reports a running upgrade.
        if (it->progress < 100)
            upgradeState = Standin::TvtUpgradeTransferring;
        else if (it->writingPollsLeft-- > 0)
            upgradeState = Standin::TvtUpgradeWriting;
        succeed();
    }
    Standin::log(logVar, "NET_SDK_GetUpgradeState",
                 withError({ { QStringLiteral("handle"), upgradeHandle }, { QStringLiteral("result"), upgradeState } }));
    return upgradeState;
}

STANDIN_EXPORT int32_t NET_SDK_GetUpgradeProgress(int32_t upgradeHandle, uint32_t *error)
{
    std::lock_guard<std::mutex> guard(lock());
    State &s = state();
    int32_t progress = 0;
    uint32_t upgradeError = 0;
    auto it = s.upgrades.find(upgradeHandle);
    if (it == s.upgrades.end()) {
        fail(UnknownHandle);
        upgradeError = UnknownHandle;
    } else {
        const Device &d = s.devices[it->device];
        const int poll = it->progressPolls++;
        if (d.upgradeError != 0 && poll >= d.upgradeErrorAfterPolls) {
            upgradeError = d.upgradeError;
        } else if (!d.upgradeProgress.isEmpty()) {
            it->progress = d.upgradeProgress.value(poll, d.upgradeProgress.last());
        } else {
            it->progress = qMin(100, it->progress + d.upgradeStep);
        }
        progress = it->progress;
        succeed();
    }
    if (error)
        *error = upgradeError;
    Standin::log(logVar, "NET_SDK_GetUpgradeProgress",
                 withError({ { QStringLiteral("handle"), upgradeHandle },
                             { QStringLiteral("upgradeError"), static_cast<double>(upgradeError) },
                             { QStringLiteral("result"), progress } }));
    return progress;
}

STANDIN_EXPORT bool NET_SDK_CloseUpgradeHandle(int32_t upgradeHandle)
{
    std::lock_guard<std::mutex> guard(lock());
    const bool ok = state().upgrades.remove(upgradeHandle) > 0;
    if (ok)
        succeed();
    else
        fail(UnknownHandle);
    Standin::log(logVar, "NET_SDK_CloseUpgradeHandle",
                 withError({ { QStringLiteral("handle"), upgradeHandle }, { QStringLiteral("result"), ok } }));
    return ok;
}
