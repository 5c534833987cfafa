/*
 * Plays firmware uploads and the requests around them for four camera families, following a script
 * read from each device's entry. addRoutes reads that script and copies it into the handlers, and
 * every upload gets its own sink, which is fed the body piece by piece. An upload ends either in
 * finish, which chooses the answer and may record the image on the device, or in cutShort, which
 * just logs. Two families leave their routes to CameraFirmware but share the sink. checkDevice has
 * to accept a device before addRoutes runs, since addRoutes drops the script's error.
 */
#include "FirmwareRoutes.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../SimContext.h"
#include "../http/HttpServer.h"
#include "../http/MultipartStream.h"
#include "CameraFirmware.h"

#include <QJsonObject>
#include <QMap>
#include <QVariantMap>

#include <cmath>
#include <memory>

namespace {

const QString kQz = QStringLiteral("QZ");
const QString kOmv = QStringLiteral("OMV");
const QString kRn = QStringLiteral("RN");
const QString kTruen = QStringLiteral("TRUEN");

// The common start of both log events; the headers pass through loggedHeaders, so no caller has to
// mask them itself.
QJsonObject baseEvent(const QString &name, const Device &device, const HttpRequest &request)
{
    return {{QStringLiteral("event"), name},
            {QStringLiteral("device"), device.macText},
            {QStringLiteral("family"), device.family},
            {QStringLiteral("from"), request.peer.toString()},
            {QStringLiteral("method"), QString::fromLatin1(request.method)},
            {QStringLiteral("path"), request.path},
            {QStringLiteral("headers"), FirmwareRoutes::loggedHeaders(request.headers)}};
}

// One upload, from its head to its end, whichever comes.
class FirmwareSink : public BodySink
{
public:
    // Head and script are copied, while context and device are held by reference and must outlive
    // the upload.
    FirmwareSink(SimContext &context, Device &device, const HttpRequest &head, const FirmwareRoutes::Script &script)
        : m_context(context)
        , m_device(device)
        , m_head(head)
        , m_script(script)
        , m_contentType(head.header("Content-Type"))
        , m_multipart(MultipartStream::boundaryOf(m_contentType))
    {
    }

    // Stall and drop happen at the end of the first piece that brings the count to afterBytes.
    // With 1048576 and pieces of 65536 bytes that is the 16th, which makes exactly 1048576; uneven
    // pieces overshoot a little.
    Next take(const QByteArray &piece) override
    {
        // Fed before the count is tested, so the piece in hand is counted and shows up in the log
        // even when the upload ends here.
        m_multipart.feed(piece);
        if (m_multipart.bytesFed() < m_script.afterBytes)
            return Next::Continue;
        if (m_script.outcome == FirmwareRoutes::Script::Outcome::Stall)
            return Next::Stall;
        if (m_script.outcome == FirmwareRoutes::Script::Outcome::Drop)
            return Next::Drop;
        return Next::Continue;
    }

    // The order of the tests decides which answer wins: a broken body gets 400 even when the
    // script says refuse, and a TRUEN authorization failure comes before the scripted outcomes. A
    // stall or drop script gets here when the body was shorter than afterBytes, and the image is
    // then stored as for success.
    HttpResponse finish(const HttpRequest &, Device &device) override
    {
        using Outcome = FirmwareRoutes::Script::Outcome;
        const bool qz = device.family == kQz;
        const MultipartStream::Part *image = imagePart();
        HttpResponse answer;
        QString outcome;
        // Filled inside the condition below, so one call serves both the test and the logged
        // reason.
        QString refusal;
        if (!m_multipart.complete() || !image) {
            outcome = QStringLiteral("malformed");
            answer = HttpResponse::text(400, "malformed upload\r\n");
        } else if (device.family == kTruen && !(refusal = CameraFirmware::truenRefusal(m_head, device, *image)).isEmpty()) {
            outcome = QStringLiteral("unauthorized: ") + refusal;
            answer = HttpResponse::text(401, "unauthorized\r\n");
        } else if (m_script.outcome == Outcome::Refuse) {
            outcome = QStringLiteral("refused");
            answer = HttpResponse::text(m_script.refuseStatus, m_script.refuseBody);
        } else if (m_script.outcome == Outcome::ModelChanged) {
            // Answered with 200, yet nothing is recorded: "fwReceived" keeps whatever an earlier
            // upload left there.
            outcome = QStringLiteral("model-changed");
            answer = HttpResponse::text(200, "Model changed, the camera restarts with its own image\r\n");
        } else {
            outcome = QStringLiteral("stored");
            // Describes the latest stored image; a further upload replaces the whole map. The
            // image's bytes are not kept, just their size and hash.
            device.setValue(QStringLiteral("fwReceived"),
                            QVariantMap{{QStringLiteral("path"), m_head.path},
                                        {QStringLiteral("field"), image->name},
                                        {QStringLiteral("fileName"), image->fileName},
                                        {QStringLiteral("size"), image->size},
                                        {QStringLiteral("sha256"), QString::fromLatin1(image->sha256Hex)}});
            // For these two the answer depends on the path the upload went to, so CameraFirmware
            // makes it.
            if (device.family == kRn || device.family == kTruen) {
                answer = CameraFirmware::stored(device, m_head.path);
            } else {
                answer = qz ? HttpResponse::text(200, "<html><body>Upgrade Complete. The camera restarts.</body></html>\r\n")
                            : HttpResponse::text(200, "Upload OK\r\n");
                if (qz)
                    answer.contentType = "text/html";
            }
        }
        // Set after all branches, so refusals and malformed uploads are delayed as well.
        answer.answerDelayMs = m_script.answerDelayMs;
        log(outcome, answer.status);
        return answer;
    }

    // Status 0 means that no answer was given, and log then leaves the field out.
    void cutShort(const QString &reason) override { log(reason, 0); }

    qint64 bytesPerSecond() const override { return m_script.takeBytesPerSecond; }

private:
    // The part that carries a file.
    const MultipartStream::Part *imagePart() const
    {
        // The first part with a file name counts as the image; further files appear in the log but
        // are not stored. The null result makes finish treat the upload as malformed.
        for (const MultipartStream::Part &part : m_multipart.parts()) {
            if (part.hasFileName)
                return &part;
        }
        return nullptr;
    }

    // Called from finish or from cutShort, so the parts may be those of an unfinished body;
    // "complete" and "bodyBytes" tell how far it got.
    void log(const QString &outcome, int status)
    {
        QJsonObject event = baseEvent(QStringLiteral("fw-upload"), m_device, m_head);
        event.insert(QStringLiteral("contentLength"), QString::fromLatin1(m_head.header("Content-Length")));
        event.insert(QStringLiteral("contentType"), QString::fromLatin1(m_contentType));
        event.insert(QStringLiteral("boundary"), QString::fromLatin1(MultipartStream::boundaryOf(m_contentType)));
        QJsonArray parts;
        for (const MultipartStream::Part &part : m_multipart.parts()) {
            QJsonObject entry{{QStringLiteral("name"), part.name},
                              {QStringLiteral("contentType"), QString::fromLatin1(part.contentType)},
                              {QStringLiteral("headers"), FirmwareRoutes::loggedHeaders(part.headers)},
                              {QStringLiteral("size"), part.size},
                              {QStringLiteral("sha256"), QString::fromLatin1(part.sha256Hex)}};
            // A file is logged by name, size and hash. A plain field's text is added when the
            // whole of it fits into the bytes the parser keeps, so a value cut off in the middle
            // is not logged as if it were complete.
            if (part.hasFileName)
                entry.insert(QStringLiteral("filename"), part.fileName);
            else if (part.size <= MultipartStream::kKeptBodyBytes)
                entry.insert(QStringLiteral("text"), QString::fromLatin1(part.firstBytes));
            parts.append(entry);
        }
        event.insert(QStringLiteral("parts"), parts);
        event.insert(QStringLiteral("preambleBytes"), m_multipart.preambleBytes());
        event.insert(QStringLiteral("bodyBytes"), m_multipart.bytesFed());
        event.insert(QStringLiteral("complete"), m_multipart.complete());
        if (!m_multipart.problem().isEmpty())
            event.insert(QStringLiteral("problem"), m_multipart.problem());
        event.insert(QStringLiteral("outcome"), outcome);
        if (status > 0)
            event.insert(QStringLiteral("status"), status);
        m_context.log.write(event);
    }

    SimContext &m_context;
    Device &m_device;
    // A copy, because cutShort is given no request and the log still needs path, peer and headers.
    HttpRequest m_head;
    FirmwareRoutes::Script m_script;
    // Must stay declared before m_multipart: members are initialised in declaration order, and the
    // parser's boundary is taken from this one.
    QByteArray m_contentType;
    MultipartStream m_multipart;
};

// Bodies up to 256 bytes are logged as text; one of 257 bytes leaves just "bodySize": 257.
void logRequest(SimContext &context, const Device &device, const HttpRequest &request)
{
    QJsonObject event = baseEvent(QStringLiteral("fw-request"), device, request);
    if (request.body.size() <= 256)
        event.insert(QStringLiteral("body"), QString::fromLatin1(request.body));
    else
        event.insert(QStringLiteral("bodySize"), request.body.size());
    context.log.write(event);
}

// The reboot hangs on afterSent, so the client gets its answer before the device goes away. The
// device is held by pointer and must still exist then.
HttpResponse rebooting(SimContext &context, Device &device)
{
    HttpResponse answer = HttpResponse::text(200, "Rebooting\r\n");
    Device *target = &device;
    answer.afterSent = [&context, target] { context.reboot(*target); };
    return answer;
}

} // namespace

QString FirmwareRoutes::name() const
{
    return QStringLiteral("FIRMWARE");
}

bool FirmwareRoutes::serves(const Device &device) const
{
    return (device.family == kQz || device.family == kOmv || device.family == kRn || device.family == kTruen)
           && device.value(QStringLiteral("http")).type() == QVariant::Map;
}

// Each header becomes a [name, value] array rather than an object key, which keeps the order and
// any repeated names.
QJsonArray FirmwareRoutes::loggedHeaders(const HeaderList &headers)
{
    QJsonArray out;
    for (const auto &header : headers) {
        // HTTP header names are case-insensitive, so "authorization" has to be caught too. The
        // mask is made from a fixed text, so the real value does not even reach it.
        const bool secret = header.first.compare("Authorization", Qt::CaseInsensitive) == 0;
        out.append(QJsonArray{QString::fromLatin1(header.first),
                              secret ? EventLog::secret(QStringLiteral("x")) : QString::fromLatin1(header.second)});
    }
    return out;
}

// On failure *error is set and *script may be partly filled, so it must not be used. A device
// without the key passes with the defaults.
bool FirmwareRoutes::readScript(const Device &device, Script *script, QString *error)
{
    *script = Script();
    const bool qz = device.family == kQz;
    // Family defaults go in first and the keys below override them. A refusing OMV without
    // "refuseStatus" answers 403, a TRUEN 401; a QZ answers 200 and tells of the failure in the
    // page text.
    script->refuseStatus = qz ? 200 : device.family == kTruen ? 401 : 403;
    script->refuseBody = qz ? QByteArray("<html><body>Upgrade failed: the image was rejected.</body></html>\r\n")
                            : QByteArray("Forbidden\r\n");
    const QVariant entry = device.value(QStringLiteral("fwUpload"));
    if (entry.isNull())
        return true;
    // Returns false so that a check can report and leave in one statement, as in: "fwUpload.page"
    // must be page, silent or drop.
    const auto refuse = [&](const QString &key, const QString &what) {
        *error = device.label() + QStringLiteral(": \"fwUpload.%1\" %2").arg(key, what);
        return false;
    };
    if (entry.type() != QVariant::Map) {
        *error = device.label() + QStringLiteral(": \"fwUpload\" must be an object");
        return false;
    }
    const QVariantMap map = entry.toMap();
    // A missing outcome means success. The lookup is exact, so "Stall" with a capital is refused.
    const QString outcome = map.value(QStringLiteral("outcome"), QStringLiteral("success")).toString();
    static const QMap<QString, Script::Outcome> outcomes = {
        {QStringLiteral("success"), Script::Outcome::Success}, {QStringLiteral("refuse"), Script::Outcome::Refuse},
        {QStringLiteral("stall"), Script::Outcome::Stall},     {QStringLiteral("drop"), Script::Outcome::Drop},
        {QStringLiteral("modelChanged"), Script::Outcome::ModelChanged}};
    if (!outcomes.contains(outcome))
        return refuse(QStringLiteral("outcome"), QStringLiteral("must be success, refuse, stall, drop or modelChanged"));
    script->outcome = outcomes.value(outcome);
    const QString page = map.value(QStringLiteral("page"), QStringLiteral("page")).toString();
    static const QMap<QString, Script::Page> pages = {{QStringLiteral("page"), Script::Page::Page},
                                                      {QStringLiteral("silent"), Script::Page::Silent},
                                                      {QStringLiteral("drop"), Script::Page::Drop}};
    if (!pages.contains(page))
        return refuse(QStringLiteral("page"), QStringLiteral("must be page, silent or drop"));
    script->page = pages.value(page);
    // Both keys share one check. Zero is allowed: with afterBytes 0 the first piece already
    // triggers a stall or drop.
    for (const QString &key : {QStringLiteral("afterBytes"), QStringLiteral("maxBytes")}) {
        if (!map.contains(key))
            continue;
        bool ok = false;
        const qint64 value = map.value(key).toLongLong(&ok);
        if (!ok || value < 0)
            return refuse(key, QStringLiteral("must be a whole number of bytes"));
        (key == QLatin1String("afterBytes") ? script->afterBytes : script->maxBytes) = value;
    }
    if (map.contains(QStringLiteral("refuseStatus"))) {
        bool ok = false;
        const int status = map.value(QStringLiteral("refuseStatus")).toInt(&ok);
        // Both bounds are included. The 1xx statuses are left out because in HTTP they announce a
        // later answer and cannot be the final one.
        if (!ok || status < 200 || status > 599)
            return refuse(QStringLiteral("refuseStatus"), QStringLiteral("must be an HTTP status"));
        script->refuseStatus = status;
    }
    if (map.contains(QStringLiteral("answerDelayMs"))) {
        bool ok = false;
        const int delay = map.value(QStringLiteral("answerDelayMs")).toInt(&ok);
        if (!ok || delay < 0 || delay > 600000)
            return refuse(QStringLiteral("answerDelayMs"), QStringLiteral("must be milliseconds from 0 to 600000"));
        script->answerDelayMs = delay;
    }
    if (map.contains(QStringLiteral("takeBytesPerSecond"))) {
        const QVariant rate = map.value(QStringLiteral("takeBytesPerSecond"));
        bool ok = false;
        // Read as a double so that a fraction is noticed: 1.5 differs from its floor 1 and is
        // refused, while 2e6 passes as 2000000. toLongLong would round the fraction away.
        const double value = rate.toDouble(&ok);
        // Strings and booleans would convert; a rate is written as a number.
        // Beyond a terabyte a second the pacing's arithmetic would overflow,
        // and no camera is that fast anyway.
        if (!ok || rate.type() == QVariant::Bool || rate.type() == QVariant::String || std::floor(value) != value
            || value < 0 || value > 1e12)
            return refuse(QStringLiteral("takeBytesPerSecond"),
                          QStringLiteral("must be a whole number of bytes per second (0: as fast as it comes)"));
        // The conversion is exact: whole numbers up to 1e12 are far below 2^53, up to which a
        // double holds each of them.
        script->takeBytesPerSecond = qint64(value);
    }
    // Taken as written, an empty text included; no line end is added.
    if (map.contains(QStringLiteral("refuseBody")))
        script->refuseBody = map.value(QStringLiteral("refuseBody")).toString().toUtf8();
    return true;
}

bool FirmwareRoutes::checkDevice(const Device &device, QString *error) const
{
    Script script;
    if (!readScript(device, &script, error))
        return false;
    // QZ and OMV are done once the script is readable; RN and TRUEN must also satisfy
    // CameraFirmware.
    return !(device.family == kRn || device.family == kTruen) || CameraFirmware::checkDevice(device, error);
}

void FirmwareRoutes::addRoutes(SimContext &context, Device &device, HttpServer &server)
{
    Script script;
    QString unused;
    readScript(device, &script, &unused); // checked by checkDevice
    // The script is captured by value because the local one is gone when addRoutes returns, long
    // before an upload comes. Later changes to "fwUpload" therefore do not affect routes already
    // added.
    const auto sinks = [&context, script](const HttpRequest &head, Device &d) -> std::unique_ptr<BodySink> {
        return std::make_unique<FirmwareSink>(context, d, head, script);
    };
    if (device.family == kRn || device.family == kTruen) {
        CameraFirmware::addRoutes(context, server, device, sinks, script.maxBytes);
        return;
    }
    if (device.family == kQz) {
        // Both upgrade paths use the same sinks; which one was taken is told by the path in the
        // log and in "fwReceived".
        server.addStreamRoute("POST", QStringLiteral("/cgi-bin/kernelupgrade.cgi"), sinks, script.maxBytes);
        server.addStreamRoute("POST", QStringLiteral("/cgi-bin/serverupgrade.cgi"), sinks, script.maxBytes);
        server.addRoute("POST", QStringLiteral("/cgi-bin/system.cgi"), [&context](const HttpRequest &request, Device &d) {
            logRequest(context, d, request);
            // Looks for the text anywhere in the body: "a=1&reboot=true" reboots, while
            // "reboot=false" is just logged and answered.
            if (!request.body.contains("reboot=true"))
                return HttpResponse::text(200, "OK\r\n");
            return rebooting(context, d);
        });
        return;
    }
    // What remains is OMV, as serves lets no other family through.
    server.addRoute("GET", QStringLiteral("/priv/cam.html"), [&context, script](const HttpRequest &request, Device &d) {
        logRequest(context, d, request);
        HttpResponse page = HttpResponse::text(200, "<html><head><title>Camera</title></head><body>"
                                                    "<form action=\"/cgi-bin/code_update.cgi\"></form></body></html>\r\n");
        page.contentType = "text/html";
        // The page is built and the request logged in every case; these two flags then keep the
        // answer back or close the connection instead.
        page.withholdAnswer = script.page == Script::Page::Silent;
        page.closeWithoutAnswer = script.page == Script::Page::Drop;
        return page;
    });
    server.addStreamRoute("POST", QStringLiteral("/cgi-bin/code_update.cgi"), sinks, script.maxBytes);
    // The body is logged but not examined, so every POST here reboots, also under the modelChanged
    // script.
    server.addRoute("POST", QStringLiteral("/cgi-bin/reboot_to_vers.cgi"), [&context](const HttpRequest &request, Device &d) {
        logRequest(context, d, request);
        return rebooting(context, d);
    });
    server.addRoute("GET", QStringLiteral("/cgi-bin/reboot.cgi"), [&context, script](const HttpRequest &request, Device &d) {
        logRequest(context, d, request);
        // A camera that keeps saying so would have a PC reboot it forever.
        if (script.outcome == Script::Outcome::ModelChanged)
            return HttpResponse::text(200, "Model changed\r\n");
        return rebooting(context, d);
    });
}
