// Writes the fuzz targets' seeds from what the lab's stand-ins really send:
// every device of the simulator sites answers through its family's own
// encoders and HTTP handlers (the same functions the simulator sends with),
// and the two vendor-library stand-ins fill their records from their example
// scripts. Two pictures in formats the simulator does not serve are encoded
// here, so that the picture target starts from more than one decoder.
//
//   fuzz_make_seeds --site FILE [--site FILE...] --encp-library SO --encp-script FILE
//                   --tvt-library SO --tvt-script FILE --out DIR
//
// Files are named "sim-..." so that hand-written seeds beside them survive a
// re-run; every "sim-*" file is rewritten, and stale ones removed.

#include "Device.h"
#include "Family.h"
#include "Site.h"
#include "families/EncpFamily.h"
#include "families/HitronFamily.h"
#include "families/MakerPacket.h"
#include "families/OmvFamily.h"
#include "families/OnvifFamily.h"
#include "families/OstrelFamily.h"
#include "families/PictureRoutes.h"
#include "families/QzFamily.h"
#include "families/RecordFamily.h"
#include "families/SerialRoutes.h"
#include "families/StillImage.h"
#include "families/TonmindCgi.h"
#include "families/TruenFamily.h"
#include "families/WsDiscovery.h"
#include "http/HttpAuth.h"
#include "http/HttpMessage.h"
#include "http/HttpSettings.h"
#include "platform/vendor/EncpClientApi.h"
#include "platform/vendor/TvtSdkApi.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace {

// Gathers seed bytes from the loaded sites, two libraries opened at run time and locally encoded
// pictures, and writes each seed as one file in a folder named after its fuzz target. main runs
// the site writers once per site under that site's tag, then clears the tag for the remaining
// writers. All of them share one SeedWriter, because its list of cleared targets must last for the
// whole run. The encp_reply and tvt_records seeds carry extra leading bytes that must match what
// their targets read. A failed write, site load or symbol lookup ends the process with status 1.
class SeedWriter
{
public:
    explicit SeedWriter(const QString &root) : m_root(root) {}

    // Names of the seeds that follow start with this (the site's name).
    void setTag(const QString &tag) { m_tag = tag; }

    // Clears the old generated seeds of a target once, on its first write.
    void write(const QString &target, const QString &name, const QByteArray &bytes)
    {
        QDir dir(m_root + QLatin1Char('/') + target);
        // Several sites write to the same target, so the clearing must happen at the first write
        // alone; doing it again would delete the seeds of the sites before.
        if (!m_cleared.contains(target)) {
            dir.mkpath(QStringLiteral("."));
            // entryList() returns a finished list, so removing files inside the loop does not
            // disturb it.
            for (const QString &old : dir.entryList({ QStringLiteral("sim-*") }, QDir::Files))
                dir.remove(old);
            m_cleared.append(target);
        }
        // With the tag lab and the name qz-02a0c9000001 the file is sim-lab-qz-02a0c9000001; with
        // an empty tag the dash behind it goes too, as in sim-still.jpg.
        QFile file(dir.filePath(QStringLiteral("sim-") + (m_tag.isEmpty() ? name : m_tag + QLatin1Char('-') + name)));
        // Fewer bytes taken than given counts as a failure just like a file that does not open.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "fuzz_make_seeds: cannot write %s\n", qPrintable(file.fileName()));
            std::exit(1);
        }
        // Counts writes, not distinct files: a repeated name within one target and tag replaces
        // the earlier file and still adds one.
        ++m_count;
    }

    int count() const { return m_count; }

private:
    QString m_root;
    QString m_tag;
    // Targets whose old seeds are already removed in this run.
    QStringList m_cleared;
    int m_count = 0;
};

// Does not return, so callers need no fallback value after it. std::exit does not unwind the stack
// either: destructors of the callers' local objects do not run.
[[noreturn]] void die(const QString &message)
{
    std::fprintf(stderr, "fuzz_make_seeds: %s\n", qPrintable(message));
    std::exit(1);
}

// Family QZ with MAC 02:A0:C9:00:00:01 gives qz-02a0c9000001. The MAC keeps devices of one family
// apart, since equal names would overwrite each other.
QString deviceName(const Device &device)
{
    return device.family.toLower() + QLatin1Char('-') + device.macText.toLower().remove(QLatin1Char(':'));
}

// Copies the raw bytes, padding included, so the result does not depend on the struct's lifetime.
// Callers zero their structs first; otherwise leftover memory would end up in the seed.
QByteArray fromStruct(const void *bytes, size_t size)
{
    return QByteArray(static_cast<const char *>(bytes), int(size));
}

// ---- the simulator's UDP families ---------------------------------------------

void writeDeviceReplies(const Site &site, SeedWriter &out)
{
    // The PC's search as the maker's devices receive it; their answer echoes
    // its sequence and source MAC.
    const QByteArray probe = MakerPacket::buildPacket(MakerPacket::Search, MakerPacket::kSearchRequestClass, 0,
                                                      MakerPacket::encodeSequence(1),
                                                      QByteArray::fromHex("02a0c9000001"), QByteArray(6, '\0'));
    // Read back from the built packet, so that buildAnswer gets the header as a receiver of the
    // search would see it.
    const MakerPacket::Header request = MakerPacket::readHeader(probe);

    for (const auto &owned : site.devices()) {
        const Device &device = *owned;
        // A device without a protocol gets an empty name here, matches none of the branches below
        // and so adds no discovery seed.
        const QString protocol = device.protocol ? device.protocol->name() : QString();
        const QString name = deviceName(device);
        if (protocol == QLatin1String("QZ")) {
            out.write(QStringLiteral("qz_reply"), name,
                      MakerPacket::buildAnswer(request, device.mac, QzFamily::answerPayload(device)));
        } else if (protocol == QLatin1String("RECORD")) {
            out.write(QStringLiteral("device_record"), name,
                      RecordPacket::encode(RecordFamily::stateRecord(device, RecordPacket::Search, RecordPacket::Ok)));
        } else if (protocol == QLatin1String("HITRON")) {
            out.write(QStringLiteral("hitron"), name,
                      HitronPacket::encode(HitronFamily::statePacket(device, HitronPacket::Search + 1)));
        } else if (protocol == QLatin1String("OMV")) {
            out.write(QStringLiteral("omv"), name, OmvFamily::discoveryAnswer(device, QStringLiteral("5f3a9c17")));
        } else if (protocol == QLatin1String("TRUEN")) {
            out.write(QStringLiteral("truen"), name,
                      TruenPacket::encode(TruenFamily::statePacket(device, TruenPacket::Search)));
        } else if (protocol == QLatin1String("OSTREL")) {
            out.write(QStringLiteral("ostrel"), name, OstrelFamily::reply(device));
        } else if (protocol == QLatin1String("ENCP")) {
            // The target's prefix: flags 0 (an IPv4 sender), then the
            // device's own address, as the PC's socket reports it.
            QByteArray prefix(17, '\0');
            const quint32 ip = device.ip.toIPv4Address();
            for (int i = 0; i < 4; ++i)
                prefix[1 + i] = char(ip >> (24 - 8 * i));
            out.write(QStringLiteral("encp_reply"), name, prefix + EncpFamily::reply(device));
        }
    }
}

// ---- WS-Discovery ----------------------------------------------------------------

void writeProbeMatches(const Site &site, SeedWriter &out)
{
    // The probe as the program sends it, as far as the answer depends on it.
    WsDiscovery::Probe probe;
    probe.isProbe = true;
    probe.envelopeNamespace = WsDiscovery::soap12Namespace();
    // The same UUID from which fuzz_onvif_probe builds the probe it hands to the parser. Change
    // both together, so that the seeds keep answering that probe.
    probe.messageId = QStringLiteral("uuid:3f2a6c1e-9b4d-4e2a-8c7f-1d5e9a0b2c4d");
    probe.action = WsDiscovery::probeAction();
    probe.to = WsDiscovery::discoveryUrn();
    probe.types = WsDiscovery::transmitterTypes();

    for (const auto &owned : site.devices()) {
        const Device &device = *owned;
        OnvifFamily::Options options;
        QString error;
        // Options are read only for a device that speaks ONVIF. One whose options cannot be read
        // is passed over and its error text dropped, so the site's other devices still give their
        // seeds.
        if (!OnvifFamily::speaksOnvif(device) || !OnvifFamily::readOptions(device, &options, &error))
            continue;
        // A fixed UUID for the answer, instead of a fresh one, keeps this part of the seed equal
        // from run to run.
        out.write(QStringLiteral("onvif_probe"), deviceName(device),
                  WsDiscovery::probeMatches(probe, OnvifFamily::target(device, options),
                                            QStringLiteral("uuid:5a1c2e3f-0000-4000-8000-000000000001")));
    }
}

// ---- the simulator's HTTP side -------------------------------------------------

HttpRequest getRequest(const QueryList &query)
{
    // The handlers are called directly with this object, with no socket and no HTTP parsing in
    // between, so just the fields set here differ from a default request.
    HttpRequest request;
    request.method = "GET";
    request.query = query;
    return request;
}

HttpRequest postRequest(const QueryList &query, const QByteArray &body)
{
    HttpRequest request;
    request.method = "POST";
    request.query = query;
    request.body = body;
    return request;
}

void writeTonmindAnswers(const Device &device, SeedWriter &out)
{
    const QString user = device.text(QStringLiteral("account.user"));
    const QString password = device.text(QStringLiteral("account.password"));
    // Four asks for different answers: two plain reads, one with a wrong password and one for
    // another object. Appending x makes the password wrong whatever the account holds, even when
    // it is empty.
    const struct
    {
        const char *suffix;
        QString object;
        QString password;
    } asks[] = {
        { "network", QStringLiteral("network"), password },
        { "status", QStringLiteral("status"), password },
        { "refused", QStringLiteral("network"), password + QStringLiteral("x") },
        { "unknown-object", QStringLiteral("storage"), password },
    };
    for (const auto &ask : asks) {
        // The handler wants a place for its event; the seed needs the response body alone, so the
        // event is dropped.
        QJsonObject event;
        const HttpResponse response = TonmindCgi::answer(
            getRequest({ { QStringLiteral("username"), user },
                         { QStringLiteral("password"), ask.password },
                         { QStringLiteral("type"), QStringLiteral("get") },
                         { QStringLiteral("object"), ask.object } }),
            device, &event);
        // The suffix keeps the four answers of one device from overwriting each other.
        out.write(QStringLiteral("tonmind"), deviceName(device) + QLatin1Char('-') + QLatin1String(ask.suffix),
                  response.body);
    }
}

// GLINT: the first command and its missing-parameter answer, then the second
// command carrying the session that answer handed out.
void writeGlintAnswers(const Device &device, SerialRoutes &routes, SeedWriter &out)
{
    QJsonObject event;
    const HttpResponse first = routes.glintCommand(postRequest({}, SerialRoutes::glintFirstBody()), device, &event);
    out.write(QStringLiteral("serial_numbers"), deviceName(device) + QStringLiteral("-first"), first.body);

    // Each step of this chain yields an empty object when the JSON is broken or reply is absent,
    // so the check for session below covers those cases too.
    const QJsonObject reply = QJsonDocument::fromJson(first.body).object().value(QStringLiteral("reply")).toObject();
    if (!reply.contains(QStringLiteral("session")))
        return;
    // Starts from the first command's own body and adds the session, so the two commands differ in
    // that one entry.
    QJsonObject command = QJsonDocument::fromJson(SerialRoutes::glintFirstBody()).object();
    command.insert(QStringLiteral("session"), reply.value(QStringLiteral("session")));
    // Has to go through the same routes object as the first call, which handed out the session
    // sent here.
    const HttpResponse second =
        routes.glintCommand(postRequest({}, QJsonDocument(command).toJson(QJsonDocument::Compact)), device, &event);
    out.write(QStringLiteral("serial_numbers"), deviceName(device) + QStringLiteral("-second"), second.body);
}

// The encoder-protocol devices' JSON parameter interface, one answer per
// value the device list asks for.
void writeJsonValues(Device &device, SeedWriter &out)
{
    // The account.user text is passed as the default, for a device that has no cgiAccount of its
    // own; the password below works the same way.
    const QString user = device.text(QStringLiteral("cgiAccount.user"), device.text(QStringLiteral("account.user")));
    const QString password =
        device.text(QStringLiteral("cgiAccount.password"), device.text(QStringLiteral("account.password")));
    const char *const names[] = {
        "All.General.FirmwareVersion.VALUE",
        "All.Network._1.CurrentSubnetMask.VALUE",
        "All.Network._1.CurrentDefaultGateway.VALUE",
        "All.Network._1.CurrentDefaultDns.VALUE",
    };
    // Numbers the files by position in names: value0 is the firmware version, value1 the subnet
    // mask, value2 the gateway and value3 the DNS server. Reordering names changes what each file
    // holds.
    int index = 0;
    for (const char *name : names) {
        const QJsonObject data{ { QStringLiteral("username"), user },
                                { QStringLiteral("password"), password },
                                { QStringLiteral("file"), QStringLiteral("param") },
                                { QStringLiteral("data"), QLatin1String(name) } };
        const QByteArray body = QJsonDocument(QJsonObject{ { QStringLiteral("jsonData"), data } }).toJson();
        QJsonObject event;
        const HttpResponse response = PictureRoutes::serveJsonValue(
            postRequest({ { QStringLiteral("TYPE"), QStringLiteral("json") } }, body), device, &event);
        out.write(QStringLiteral("encoder_details"), deviceName(device) + QStringLiteral("-value%1").arg(index++),
                  response.body);
    }
}

void writeHttpAnswers(const Site &site, SeedWriter &out)
{
    // One object for all devices of the site, because writeGlintAnswers makes two calls that
    // belong together through a session.
    SerialRoutes serialRoutes;
    for (const auto &owned : site.devices()) {
        // Not const, unlike in the other site writers, because writeJsonValues takes a Device it
        // may change.
        Device &device = *owned;
        const QString name = deviceName(device);
        // True when the site gives the device a map under http. The digest and truen_params seeds
        // further down do not depend on it: they go by the HTTP settings and by the protocol.
        const bool hasServer = device.value(QStringLiteral("http")).type() == QVariant::Map;

        // Separate tests instead of an else chain, since one device can match several of them and
        // then feeds several targets.
        if (hasServer && OnvifFamily::isTonmind(device))
            writeTonmindAnswers(device, out);
        if (hasServer && device.family == QLatin1String("GLINT"))
            writeGlintAnswers(device, serialRoutes, out);
        // An RN device that speaks the encoder protocol is left out here and gets the JSON value
        // seeds below instead.
        if (hasServer && device.family == QLatin1String("RN") && !PictureRoutes::isEncoderProtocolDevice(device))
            out.write(QStringLiteral("serial_numbers"), name + QStringLiteral("-brand"),
                      SerialRoutes::brandFile(device).body);
        if (hasServer && PictureRoutes::isEncoderProtocolDevice(device))
            writeJsonValues(device, out);

        HttpSettings settings;
        QString error;
        // The settings are looked at only after read() has succeeded. A device with its server
        // disabled or without authentication sends no challenge and so gives no digest seed.
        if (HttpSettings::read(device, &settings, &error) && settings.enabled
            && settings.auth != HttpSettings::Auth::None) {
            // A new book for each device, so that no challenge is made from a book another device
            // has used.
            NonceBook nonces;
            out.write(QStringLiteral("digest"), name, HttpAuth::challenge(settings, nonces, 0));
        }

        if (device.protocol && device.protocol->name() == QLatin1String("TRUEN")) {
            HttpRequest read;
            read.method = "GET";
            read.query.append({ QStringLiteral("action"), QStringLiteral("readparam") });
            const QVariantMap params = device.value(QStringLiteral("params")).toMap();
            // Asks for all parameters the site defines in one request, so one seed holds many
            // lines. QVariantMap iterates in key order, which keeps the query the same from run to
            // run.
            for (auto it = params.cbegin(); it != params.cend(); ++it)
                read.query.append({ it.key(), QStringLiteral("0") });
            out.write(QStringLiteral("truen_params"), name + QStringLiteral("-read"),
                      TruenFamily::readParams(read, device).body);
        }
    }
}

void writeChallengeForms(SeedWriter &out)
{
    // Every challenge form the simulator's servers can give, whatever the
    // site uses.
    const struct
    {
        const char *name;
        HttpSettings::Auth auth;
        HttpSettings::NonceStyle nonce;
    } forms[] = {
        { "form-digest-hex", HttpSettings::Auth::Digest, HttpSettings::NonceStyle::Hex },
        { "form-digest-base64", HttpSettings::Auth::Digest, HttpSettings::NonceStyle::Base64 },
        { "form-basic", HttpSettings::Auth::Basic, HttpSettings::NonceStyle::Hex },
    };
    // These settings are filled by hand and not read from a device. A Basic challenge carries no
    // nonce, so the style in that row merely fills the field.
    for (const auto &form : forms) {
        HttpSettings settings;
        settings.enabled = true;
        settings.auth = form.auth;
        settings.nonceStyle = form.nonce;
        NonceBook nonces;
        out.write(QStringLiteral("digest"), QString::fromLatin1(form.name), HttpAuth::challenge(settings, nonces, 0));
    }
}

// ---- the vendor-library stand-ins ----------------------------------------------

void *openLibrary(const QString &path)
{
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        die(QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(dlerror())));
    // No dlclose follows: the library stays loaded until the process ends, so function pointers
    // taken from it stay valid.
    return handle;
}

// Fn must be the function pointer type that belongs to name. The cast cannot check this, and a
// wrong type would show only when the function is called.
template <typename Fn>
Fn symbol(void *library, const char *name)
{
    void *address = dlsym(library, name);
    if (!address)
        die(QStringLiteral("the stand-in lacks %1").arg(QLatin1String(name)));
    return reinterpret_cast<Fn>(address);
}

void writeEncpClientRecords(const QString &libraryPath, const QString &script, SeedWriter &out)
{
    // Set before the library is opened, so the script is known whether the library reads the
    // variable while loading or in its Init.
    qputenv("VEXTRA_STANDIN_ENCP_SITE", QFile::encodeName(script));
    void *library = openLibrary(libraryPath);
    const auto init = symbol<ENCPCLIENT_Init_Fn>(library, "ENCPCLIENT_Init");

    // Zeroed first, so that a function Init does not set stays null and is found by the check
    // below, and untouched result bytes go into the seed as zeros.
    encpClient client;
    std::memset(&client, 0, sizeof(client));
    // The result of Init says nothing known; the table it fills is what counts.
    init(&client);
    if (!client.close || !client.search || !client.count)
        die(QStringLiteral("ENCPCLIENT_Init left the function table incomplete"));
    // The count is asked for only after a search that returned more than 0. The record lies inside
    // client, so it is copied out before close gets hold of it.
    if (client.search(&client, 1, 0) > 0 && client.count(&client) > 0)
        out.write(QStringLiteral("encp_client_record"), QStringLiteral("search-result"),
                  fromStruct(&client.result, sizeof(client.result)));
    else
        die(QStringLiteral("the encoder-client stand-in found no device in %1").arg(script));
    client.close(&client);
}

void writeTvtRecords(const QString &libraryPath, const QString &script, SeedWriter &out)
{
    qputenv("VEXTRA_STANDIN_TVT_SITE", QFile::encodeName(script));
    void *library = openLibrary(libraryPath);
    // All eight functions are looked up before the first call, so a library that lacks one ends
    // the run before the SDK has been started.
    const auto init = symbol<NET_SDK_Init_Fn>(library, "NET_SDK_Init");
    const auto cleanup = symbol<NET_SDK_Cleanup_Fn>(library, "NET_SDK_Cleanup");
    const auto discover = symbol<NET_SDK_DiscoverDevice_Fn>(library, "NET_SDK_DiscoverDevice");
    const auto login = symbol<NET_SDK_Login_Fn>(library, "NET_SDK_Login");
    const auto logout = symbol<NET_SDK_Logout_Fn>(library, "NET_SDK_Logout");
    const auto getConfig = symbol<NET_SDK_GetDVRConfig_Fn>(library, "NET_SDK_GetDVRConfig");
    const auto getInfo = symbol<NET_SDK_GetDeviceInfo_Fn>(library, "NET_SDK_GetDeviceInfo");
    const auto transparent = symbol<NET_SDK_TransparentConfig_Fn>(library, "NET_SDK_TransparentConfig");

    if (!init())
        die(QStringLiteral("NET_SDK_Init failed"));
    std::vector<TvtDiscoveryEntry> entries(TVT_DISCOVER_CAPACITY);
    // Covers padding as well, because whole entries are copied into the seeds byte for byte.
    std::memset(entries.data(), 0, entries.size() * sizeof(TvtDiscoveryEntry));
    const int32_t found = discover(entries.data(), TVT_DISCOVER_CAPACITY, TVT_DISCOVER_WAIT);
    if (found <= 0)
        die(QStringLiteral("the TVT stand-in found no device in %1").arg(script));

    // The scripts' devices share the lab's example account.
    const char *const user = "admin";
    const char *const password = "admin1234";
    // found is the library's own claim and can be larger than the array, so the loop stops at the
    // capacity. The seed still stores the claimed number, which the target passes through its
    // clamp.
    for (int i = 0; i < qMin<int>(found, TVT_DISCOVER_CAPACITY); ++i) {
        const TvtDiscoveryEntry &entry = entries[size_t(i)];
        TvtLoginRecord loginRecord;
        TvtNetworkConfig config;
        TvtDeviceInfo info;
        // A device that refuses the login still gives a seed, so the three records must hold
        // defined bytes even when no call has filled them.
        std::memset(&loginRecord, 0, sizeof(loginRecord));
        std::memset(&config, 0, sizeof(config));
        std::memset(&info, 0, sizeof(info));
        QByteArray reply;
        uint32_t replyLength = 0;

        // An address that fills its field has no terminating zero, but login takes a C string. The
        // array is one byte longer and starts out zeroed, so the text always ends.
        char ip[sizeof(entry.ipAddress) + 1] = {};
        std::memcpy(ip, entry.ipAddress, sizeof(entry.ipAddress));
        const int32_t handle = login(ip, entry.sdkPort, user, password, &loginRecord);
        if (handle >= 0) {
            uint32_t returned = 0;
            getConfig(handle, TVT_CONFIG_NETWORK, TVT_CONFIG_ALL_CHANNELS, &config, sizeof(config), &returned, 0);
            getInfo(handle, &info);
            QByteArray buffer(2048, '\0');
            // reply stays empty unless the exchange succeeds; the whole 2048-byte buffer is kept
            // for now and cut to length when the seed is put together.
            if (transparent(handle, "", "Reboot", buffer.data(), uint32_t(buffer.size()), &replyLength))
                reply = buffer;
            logout(handle);
        }

        // The target's layout: discovery count, reply length, the four
        // records, the reply buffer.
        QByteArray seed;
        // Order and sizes must match the recordFrom calls in fuzz_tvt_records, or each later
        // record shifts. The target casts the second number back to uint32_t, so the length
        // survives the signed type.
        const int32_t counts[2] = { found, int32_t(replyLength) };
        seed += fromStruct(counts, sizeof(counts));
        seed += fromStruct(&entry, sizeof(entry));
        seed += fromStruct(&loginRecord, sizeof(loginRecord));
        seed += fromStruct(&config, sizeof(config));
        seed += fromStruct(&info, sizeof(info));
        // Keeps at least 64 bytes of a filled buffer, so that a short reply is followed by bytes
        // beyond its claimed end: a length of 10 keeps 64 bytes, 300 keeps 300, and 5000 keeps the
        // 2048 there are. An empty reply adds nothing.
        seed += reply.left(int(qMax<uint32_t>(replyLength, 64)));
        out.write(QStringLiteral("tvt_records"), QStringLiteral("entry-%1").arg(i), seed);
    }
    // Comes after the loop, since the logins in it need the SDK running.
    cleanup();
}

// ---- pictures ---------------------------------------------------------------

void writePictures(SeedWriter &out)
{
    // The simulator's own still pictures, in its two formats.
    const QColor color = StillImage::colorFor(QByteArray::fromHex("001ca8300001"));
    out.write(QStringLiteral("picture"), QStringLiteral("still.jpg"),
              StillImage::encode(64, 48, color, StillImage::Format::Jpeg));
    out.write(QStringLiteral("picture"), QStringLiteral("still.bmp"),
              StillImage::encode(44, 36, color, StillImage::Format::Bmp));

    // At 48 by 32 it fits, like both stills, inside the 186 by 122 box the picture target asks
    // for.
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QPainter painter(&image);
    painter.fillRect(8, 8, 20, 12, Qt::yellow);
    // Ends the painting explicitly: the painter lives until the function returns, and the image
    // must be complete and released before it is saved.
    painter.end();

    // save() returns false for a format Qt cannot write here; that picture is then left out and
    // the run goes on.
    for (const char *format : { "png", "ppm" }) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        if (image.save(&buffer, format, 60))
            out.write(QStringLiteral("picture"), QStringLiteral("snapshot.") + QLatin1String(format), buffer.data());
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Images are encoded without a display; the plugins only need the
    // application object.
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption siteOption(QStringLiteral("site"), QStringLiteral("simulator site"), QStringLiteral("file"));
    const QCommandLineOption encpLibrary(QStringLiteral("encp-library"), QStringLiteral("stand-in"), QStringLiteral("so"));
    const QCommandLineOption encpScript(QStringLiteral("encp-script"), QStringLiteral("script"), QStringLiteral("file"));
    const QCommandLineOption tvtLibrary(QStringLiteral("tvt-library"), QStringLiteral("stand-in"), QStringLiteral("so"));
    const QCommandLineOption tvtScript(QStringLiteral("tvt-script"), QStringLiteral("script"), QStringLiteral("file"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("corpus folder"), QStringLiteral("dir"));
    parser.addOptions({ siteOption, encpLibrary, encpScript, tvtLibrary, tvtScript, outOption });
    parser.process(app);
    // QCommandLineParser rejects unknown options but has no notion of required ones, hence this
    // loop. It runs before the first write, so a forgotten option leaves the existing seeds
    // untouched.
    for (const QCommandLineOption &option : { siteOption, encpLibrary, encpScript, tvtLibrary, tvtScript, outOption }) {
        if (!parser.isSet(option))
            die(QStringLiteral("--%1 is required").arg(option.names().first()));
    }

    FamilyRegistry registry;
    // Must come before the first load(), which is handed the registry.
    registerBuiltInFamilies(registry);
    SeedWriter out(parser.value(outOption));
    // values() returns each --site given, in order; the other options go through value(), which
    // takes the last one when an option is repeated.
    for (const QString &path : parser.values(siteOption)) {
        Site site;
        QString error;
        // Stops the whole run at the first site that does not load; seeds written for earlier
        // sites stay on disk.
        if (!site.load(path, registry, &error))
            die(error);
        // Drops the folder and the last suffix, so sites/lab.small.json becomes lab.small. Site
        // files need distinct names, or a later site replaces seeds of the same device name.
        out.setTag(QFileInfo(path).completeBaseName());
        writeDeviceReplies(site, out);
        writeProbeMatches(site, out);
        writeHttpAnswers(site, out);
    }
    // The seeds from here on belong to no site; without this they would carry the last site's
    // name.
    out.setTag(QString());
    writeChallengeForms(out);
    writeEncpClientRecords(parser.value(encpLibrary), parser.value(encpScript), out);
    writeTvtRecords(parser.value(tvtLibrary), parser.value(tvtScript), out);
    writePictures(out);
    QTextStream(stdout) << "fuzz_make_seeds: " << out.count() << " seeds written to " << parser.value(outOption) << '\n';
    return 0;
}
