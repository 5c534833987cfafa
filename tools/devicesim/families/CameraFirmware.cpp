/*
 * Plays the firmware upload of RN and TRUEN cameras: it sets up the upload routes, words the
 * answer to a stored image and, for RN, plays scripted upgrade progress. For RN, stored puts a
 * small map of image kind and poll count into the device's values, and the status routes from
 * addRoutes read it, choose an answer by the count and write it back one higher. That map is the
 * only progress state; no timer moves it, only polls do. checkDevice has to accept the device
 * before addRoutes runs, because addRoutes drops the script's error text. TRUEN has no progress
 * here, and truenRefusal judges its uploads instead.
 */
#include "CameraFirmware.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../SimContext.h"
#include "../http/HttpAuth.h"

#include <QJsonObject>
#include <QVariantMap>

namespace {

// Holds a map with "kind" ("en" or "plain") and "polls", written by stored and advanced by the
// status routes.
const QString kProgress = QStringLiteral("fwProgressState");

enum class Outcome { Complete, Stall, Fail };

struct ProgressScript
{
    // These defaults are what a device without "fwProgress" plays: a full run in steps of 25
    // percent.
    Outcome outcome = Outcome::Complete;
    int step = 25;
};

// Fills *script from the device's "fwProgress" key. An absent key counts as success with the
// defaults; on false, *error names the device and the bad key, and *script may be partly filled.
bool readScript(const Device &device, ProgressScript *script, QString *error)
{
    *script = ProgressScript();
    const QVariant entry = device.value(QStringLiteral("fwProgress"));
    if (entry.isNull())
        return true;
    if (entry.type() != QVariant::Map) {
        *error = device.label() + QStringLiteral(": \"fwProgress\" must be an object");
        return false;
    }
    const QVariantMap map = entry.toMap();
    // A map without "outcome" plays the complete run, so a site can set "step" alone.
    const QString outcome = map.value(QStringLiteral("outcome"), QStringLiteral("complete")).toString();
    if (outcome == QLatin1String("complete"))
        script->outcome = Outcome::Complete;
    else if (outcome == QLatin1String("stall"))
        script->outcome = Outcome::Stall;
    else if (outcome == QLatin1String("fail"))
        script->outcome = Outcome::Fail;
    else {
        *error = device.label() + QStringLiteral(": \"fwProgress.outcome\" must be complete, stall or fail");
        return false;
    }
    bool ok = true;
    script->step = map.value(QStringLiteral("step"), 25).toInt(&ok);
    // The lower bound also protects enAnswer, which divides 100 by the step.
    if (!ok || script->step < 1 || script->step > 100) {
        *error = device.label() + QStringLiteral(": \"fwProgress.step\" must be a percent from 1 to 100");
        return false;
    }
    return true;
}

// The answer of poll number `poll` (from 0) after an EN image.
HttpResponse enAnswer(const ProgressScript &script, int poll)
{
    if (script.outcome == Outcome::Stall)
        return HttpResponse::text(200, "1/40");
    // Poll 0 still gets the normal "1/0", so a client sees the upgrade begin before it breaks.
    if (script.outcome == Outcome::Fail && poll >= 1)
        return HttpResponse::text(500, "upgrade error\r\n");
    // Polls spent in each stage, with the one at 0 percent included. Step 25 gives 100 / 25 + 1 =
    // 5: polls 0 to 4 answer "1/0" to "1/100", polls 5 to 9 answer "2/0" to "2/100", and poll 10
    // onwards answers "0/0".
    const int perStage = 100 / script.step + 1;
    if (poll < perStage)
        return HttpResponse::text(200, "1/" + QByteArray::number(qMin(100, poll * script.step)));
    if (poll < 2 * perStage)
        return HttpResponse::text(200, "2/" + QByteArray::number(qMin(100, (poll - perStage) * script.step)));
    return HttpResponse::text(200, "0/0");
}

QByteArray plainBody(int stage, int percent)
{
    return "upgrade_stage=" + QByteArray::number(stage) + "\npercent=" + QByteArray::number(percent) + "\n";
}

// The plain image's counterpart of enAnswer. Both stall and fail hold from the first poll here,
// whereas an EN failure shows only from the second.
HttpResponse plainAnswer(const ProgressScript &script, int poll)
{
    if (script.outcome == Outcome::Stall)
        return HttpResponse::text(200, plainBody(0, 0));
    if (script.outcome == Outcome::Fail)
        return HttpResponse::text(200, plainBody(-1, 0));
    // Polls 0 and 1 report stages 1 and 2, both at 0 percent.
    if (poll < 2)
        return HttpResponse::text(200, plainBody(poll + 1, 0));
    // Poll 2 is the first to show a percent. With step 25, polls 2, 3 and 4 give 25, 50 and 75,
    // and poll 5 reaches 100 and falls through to the final answer.
    const int percent = (poll - 1) * script.step;
    // The stage repeats the percent but is held at 3 or more, since 1 and 2 are already taken:
    // step 1 gives stage 3 with percent 1 at poll 2.
    if (percent <= 99)
        return HttpResponse::text(200, plainBody(qMax(3, percent), percent));
    return HttpResponse::text(200, plainBody(100, 100));
}

} // namespace

namespace CameraFirmware {

HttpResponse stored(Device &device, const QString &path)
{
    if (device.family == QLatin1String("TRUEN"))
        return HttpResponse::text(200, "<html><body>upload ok</body></html>\r\n");
    const bool en = path == QLatin1String("/admin/appupdate.cgi");
    // Replaces the whole map, so a new upload restarts the count at 0 and ends the progress of an
    // earlier image of either kind.
    device.setValue(kProgress, QVariantMap{{QStringLiteral("kind"), en ? QStringLiteral("en") : QStringLiteral("plain")},
                                           {QStringLiteral("polls"), 0}});
    return HttpResponse::text(200, en ? "Upload success\r\n" : "Upgrade starting: success\r\n");
}

// Checks run from the header's form to its digest and then the file name, and the first mismatch
// gives the reason. An empty result means the upload is taken.
QString truenRefusal(const HttpRequest &head, const Device &device, const MultipartStream::Part &image)
{
    const QByteArray header = head.header("Authorization");
    if (!header.startsWith("Digest "))
        return QStringLiteral("no Digest header");
    const QMap<QString, QString> p = HttpAuth::parseParams(header);
    const QString user = device.text(QStringLiteral("account.user"));
    const QString password = device.text(QStringLiteral("account.password"));
    const QString realm = device.text(QStringLiteral("http.realm"), QStringLiteral("IP Camera"));
    if (p.value(QStringLiteral("username")) != user)
        return QStringLiteral("another user");
    if (p.value(QStringLiteral("realm")) != realm)
        return QStringLiteral("another realm");
    const QString uri = p.value(QStringLiteral("uri"));
    if (!uri.contains(QLatin1String("/httpapi/WriteParam")))
        return QStringLiteral("not the parameter request's header");
    const QByteArray ha1 = HttpAuth::md5Hex((user + ':' + realm + ':' + password).toUtf8());
    // The method is GET although the upload is a POST, because the header was computed for the
    // earlier WriteParam request. Hashing "POST:" here would turn every correct client down.
    const QByteArray ha2 = HttpAuth::md5Hex(("GET:" + uri).toUtf8());
    const QByteArray expected = HttpAuth::md5Hex(ha1 + ':' + p.value(QStringLiteral("nonce")).toUtf8() + ':'
                                                 + p.value(QStringLiteral("nc")).toUtf8() + ':'
                                                 + p.value(QStringLiteral("cnonce")).toUtf8() + ':'
                                                 + p.value(QStringLiteral("qop")).toUtf8() + ':' + ha2);
    if (p.value(QStringLiteral("response")).toUtf8() != expected)
        return QStringLiteral("wrong response");
    // The name set through the parameter must equal the multipart part's file name exactly, case
    // included.
    const QString named = device.value(QStringLiteral("params.SYS_REMOTEUPGRADEUSERINFO")).toString();
    if (named != image.fileName)
        return QStringLiteral("SYS_REMOTEUPGRADEUSERINFO names another file");
    return QString();
}

bool checkDevice(const Device &device, QString *error)
{
    if (device.family == QLatin1String("TRUEN"))
        return true;
    // Only the verdict and the error text matter here; addRoutes reads the script again for its
    // own use.
    ProgressScript script;
    return readScript(device, &script, error);
}

void addRoutes(SimContext &context, HttpServer &server, Device &device, const HttpServer::SinkFactory &sinks,
               qint64 maxBytes)
{
    if (device.family == QLatin1String("TRUEN")) {
        // The camera checks the header itself: it is the one of the earlier
        // parameter request, not one made for this request.
        server.addStreamRoute("POST", QStringLiteral("/progress.html"), sinks, maxBytes, HttpServer::Access::Open);
        return;
    }
    ProgressScript script;
    QString unused;
    readScript(device, &script, &unused); // checked by checkDevice
    server.addStreamRoute("POST", QStringLiteral("/admin/appupdate.cgi"), sinks, maxBytes);
    server.addStreamRoute("POST", QStringLiteral("/cgi-bin/admin/code_update"), sinks, maxBytes);
    // Makes the handler for one image kind. The script is captured by value because the local ends
    // with addRoutes, while context is captured by reference and must outlive the routes.
    const auto poll = [&context, script](bool en) {
        return [&context, script, en](const HttpRequest &request, Device &d) {
            QVariantMap state = d.value(kProgress).toMap();
            // The kind must match the route, so after an EN upload the plain status route still
            // answers as if nothing had been stored.
            const bool started = state.value(QStringLiteral("kind")).toString() == (en ? "en" : "plain");
            const int polls = state.value(QStringLiteral("polls")).toInt();
            HttpResponse answer = !started ? HttpResponse::text(200, en ? QByteArray("0/0") : plainBody(0, 0))
                                  : en     ? enAnswer(script, polls)
                                           : plainAnswer(script, polls);
            // The count goes up after the answer is chosen, so the first poll is number 0. Polls
            // before an upload are not counted.
            if (started) {
                state.insert(QStringLiteral("polls"), polls + 1);
                d.setValue(kProgress, state);
            }
            // The logged count includes this poll: the first one after an upload logs 1, and one
            // before an upload logs 0.
            context.log.write({{QStringLiteral("event"), QStringLiteral("fw-poll")},
                               {QStringLiteral("device"), d.macText},
                               {QStringLiteral("path"), request.path},
                               {QStringLiteral("query"), QString::fromLatin1(request.rawQuery)},
                               {QStringLiteral("referer"), QString::fromLatin1(request.header("Referer"))},
                               {QStringLiteral("polls"), started ? polls + 1 : 0},
                               {QStringLiteral("status"), answer.status},
                               {QStringLiteral("body"), QString::fromLatin1(answer.body)}});
            return answer;
        };
    };
    server.addRoute("GET", QStringLiteral("/cgi-bin/getUploadStatus.cgi"), poll(true));
    server.addRoute("GET", QStringLiteral("/cgi-bin/admin/system_up.cgi"), poll(false));
}

} // namespace CameraFirmware
