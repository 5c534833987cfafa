// The simulator's firmware side: the streamed multipart reader against
// bodies cut at every position, the site key that scripts each device, and
// the QZ and OMV routes served on 127.0.0.x to hand-written requests:
// stored images with their size and SHA-256, refusals, a stall, a dropped
// connection, "model changed", a refused account, an oversized upload, an
// answer that comes late and the reboots; the RN cameras' progress after an upload of each kind,
// the TRUEN camera's check of the header its upload reuses, and images taken
// slowly, at a set rate, on every upload route. No UDP port is bound: only the devices' web servers run.

#include "Device.h"
#include "EventLog.h"
#include "Family.h"
#include "ReplyScheduler.h"
#include "SimContext.h"
#include "Site.h"
#include "Transport.h"
#include "families/FirmwareRoutes.h"
#include "http/HttpHub.h"
#include "http/MultipartStream.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Thirty bytes with two traps for the reader. "\r\n--XyY" matches the delimiter of boundary XyZ up
// to its last byte, and "--XyZ" inside the line is complete but has no line break before it. Both
// have to come out as image data. The digests below and the sizes of 30 in the tests depend on
// these exact bytes, so a change here means changing them too.
const QByteArray kImage = QByteArray("kernel-image\r\n--XyY x--XyZ end");
const QByteArray kImageSha256 = "3db2a56bbfb2faabf32c4360c08e220b020707903419242b86edbecd8ea7539a";
// SHA-256 of the text "server", the value formBody gives its first part.
const QByteArray kServerSha256 = "b3eacd33433b31b5252351032c9b3e7a2e7aa7738d5decdf0dd6c62680853c06";

// Two parts: a plain field without a file name, then the image with one. With boundary XyZ the
// framing adds 201 bytes around the image, so kImage makes a body of 231 bytes. The slowTaker
// times and the tooLarge case count on the image being nearly the whole body. The line break
// before each later delimiter belongs to the delimiter, not to the part's data.
QByteArray formBody(const QByteArray &boundary, const QByteArray &image)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"Q_UPLOAD_ID\"\r\n\r\nserver\r\n--" + boundary
           + "\r\nContent-Disposition: form-data; name=\"server_file\"; filename=\"a b.rom\"\r\n"
             "Content-Type: application/octet-stream\r\n\r\n"
           + image + "\r\n--" + boundary + "--\r\n";
}

QByteArray basic(const QByteArray &user, const QByteArray &password)
{
    return "Basic " + (user + ':' + password).toBase64();
}

// Listening without a port number lets the system choose a free one. It is read while the probe
// still listens, and the probe's destructor releases it on return. One number is enough for the
// whole site, because each device listens on its own 127.0.0.x address.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Both fields keep their defaults when the connection was never made. A test that expects a
// dropped connection therefore has to see closed set, as an empty answer alone would also fit a
// failed connect.
struct Exchange
{
    QByteArray answer;
    bool closed = false; // the device ended the connection
};

// Writes the request as fast as the device takes it and collects whatever
// comes back, until the device closes or waitMs passes. The device's server
// runs in this thread: the waits serve its events.
Exchange exchange(const QString &ip, quint16 port, const QByteArray &request, int waitMs)
{
    Exchange out;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(ip), port);
    QElapsedTimer clock;
    clock.start();
    // Polled with qWait rather than a blocking wait, so the event loop keeps running for the
    // device's server in this thread. The limit of 3000 ms is separate from waitMs, which starts
    // counting after the request is queued.
    while (clock.elapsed() < 3000 && socket.state() != QAbstractSocket::ConnectedState)
        QTest::qWait(10);
    if (socket.state() != QAbstractSocket::ConnectedState)
        return out;
    socket.write(request);
    clock.restart();
    // The loop ends on the close or on the time limit, not on a complete answer. A device that
    // answers and keeps the connection open therefore costs the caller the full waitMs.
    while (clock.elapsed() < waitMs && socket.state() == QAbstractSocket::ConnectedState) {
        QTest::qWait(20);
        out.answer += socket.readAll();
    }
    // The last bytes can arrive in the same round of events as the close, which ends the loop.
    // Data already buffered stays readable after the disconnect, so this picks up the rest.
    out.answer += socket.readAll();
    out.closed = socket.state() != QAbstractSocket::ConnectedState;
    return out;
}

// The boundary given here must be the one the body was built with; both sides use XyZ in these
// tests. Authorization has to stay the second header, after Host, because imageStored looks it up
// in the logged headers at index 1. Content-Length is the size of the body as passed, framing
// included.
QByteArray upload(const QString &path, const QByteArray &authorization, const QByteArray &body,
                  const QByteArray &boundary = "XyZ")
{
    return "POST " + path.toLatin1() + " HTTP/1.1\r\nHost: device\r\nAuthorization: " + authorization
           + "\r\nContent-Type: multipart/form-data; boundary=" + boundary
           + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The Digest header of a TRUEN camera's parameter request to target, which
// its upload carries again.
QByteArray writeParamDigest(const QByteArray &target, const QByteArray &password)
{
    // Digest arithmetic with qop=auth: the first hash covers user, realm and password, the second
    // covers method and target, and the response joins them with nonce, count, client nonce and
    // qop. The method is GET because the header belongs to the parameter request, although the
    // upload that carries it is a POST.
    const QByteArray ha1 = QCryptographicHash::hash("admin:IP Camera:" + password, QCryptographicHash::Md5).toHex();
    const QByteArray ha2 = QCryptographicHash::hash("GET:" + target, QCryptographicHash::Md5).toHex();
    const QByteArray response =
        QCryptographicHash::hash(ha1 + ":abc:00000001:c0ffee:auth:" + ha2, QCryptographicHash::Md5).toHex();
    // Realm, nonce, cnonce, count and qop are written out a second time here and must match the
    // texts hashed above, or the response no longer fits its own header. The nonce is a fixed
    // text, so the header can be built without asking the device first.
    return "Digest username=\"admin\",realm=\"IP Camera\",nonce=\"abc\",uri=\"" + target
           + "\",cnonce=\"c0ffee\",nc=00000001,response=\"" + response
           + "\",qop=\"auth\",charset=utf-8,algorithm=\"MD5\"";
}

// Content-Length is sent even when the body is empty, so a GET carries "Content-Length: 0" and the
// end of the request is always stated.
QByteArray plain(const QByteArray &method, const QString &path, const QByteArray &authorization,
                 const QByteArray &body = QByteArray())
{
    return method + ' ' + path.toLatin1() + " HTTP/1.1\r\nHost: device\r\nAuthorization: " + authorization
           + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// Every slot shares one running site, one server hub and one event log, and QtTest runs the slots
// in the order they are declared. State therefore carries over: a test that expects an exact
// number of events needs a device no earlier slot has uploaded to, and tests that reuse a device
// compare with a count taken beforehand. A new case is easiest to add with its own device in the
// site.
class TestDeviceSimFirmware : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the routes and the hub go before the context they
    // were started with, the context before the site and log it was built from, and the directory
    // last, after the log that has its file there. Keep that order when adding members.
    QTemporaryDir m_dir;
    FamilyRegistry m_registry;
    Site m_site;
    EventLog m_log;
    Transport m_transport;
    ReplyScheduler m_scheduler;
    std::unique_ptr<SimContext> m_context;
    HttpHub m_hub;
    FirmwareRoutes m_routes;
    quint16 m_port = 0;

    // Reads the whole log again on each call, so a caller can poll it while the device works.
    // Matches come back in file order: first() is the oldest and last() the newest. The empty
    // piece after the final line break, or a line that does not parse, becomes an empty object and
    // matches no name. If the log cannot be opened the list is empty.
    QList<QJsonObject> events(const QString &name, const QString &device)
    {
        QFile file(m_dir.filePath(QStringLiteral("log.jsonl")));
        file.open(QIODevice::ReadOnly);
        QList<QJsonObject> out;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            if (event.value("event").toString() == name && event.value("device").toString() == device)
                out << event;
        }
        return out;
    }

    // The pointer belongs to m_site. The comparison is exact, case included, and an unknown
    // address gives nullptr. The tests use the result without checking it, so each address they
    // pass must be written in the site as it is there.
    Device *device(const QString &mac)
    {
        for (const auto &entry : m_site.devices()) {
            if (entry->macText == mac)
                return entry.get();
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Chosen before the site text is written, because the port goes into each device's "http"
        // object.
        m_port = freePort();
        registerBuiltInFamilies(m_registry);
        const QString sitePath = m_dir.filePath(QStringLiteral("site.json"));
        QFile site(sitePath);
        QVERIFY(site.open(QIODevice::WriteOnly));
        // Its own port is filled in here, before the text goes into the site. A %1 left inside it
        // would be taken by the second arg() below, which is meant for %2.
        const QString http = QStringLiteral(R"("http":{"port":%1,"auth":"basic"},"account":{"user":"admin","password":"pw"})").arg(m_port);
        // The first arg() replaces every %1 with the shared port, login and account; the second
        // replaces the one %2 of the last device, which spells out its own "http" object to lower
        // the idle limit to 500 ms. Devices that share a script still have separate entries, since
        // upload counts and progress are kept per device and would mix between test rows.
        site.write(QStringLiteral(R"({"devices":[
            {"family":"QZ","mac":"00:1C:A8:30:00:21","ip":"127.0.0.21",%1},
            {"family":"QZ","mac":"00:1C:A8:30:00:22","ip":"127.0.0.22",%1,"fwUpload":{"outcome":"refuse"}},
            {"family":"QZ","mac":"00:1C:A8:30:00:23","ip":"127.0.0.23",%1,"fwUpload":{"outcome":"stall","afterBytes":65536}},
            {"family":"QZ","mac":"00:1C:A8:30:00:24","ip":"127.0.0.24",%1,"fwUpload":{"outcome":"drop","afterBytes":65536}},
            {"family":"QZ","mac":"00:1C:A8:30:00:25","ip":"127.0.0.25",%1,"fwUpload":{"maxBytes":1000}},
            {"family":"OMV","mac":"00:1C:A8:61:00:26","ip":"127.0.0.26",%1},
            {"family":"OMV","mac":"00:1C:A8:61:00:27","ip":"127.0.0.27",%1,"fwUpload":{"outcome":"modelChanged"}},
            {"family":"OMV","mac":"00:1C:A8:61:00:28","ip":"127.0.0.28",%1,"fwUpload":{"outcome":"refuse"}},
            {"family":"QZ","mac":"00:1C:A8:30:00:29","ip":"127.0.0.29",%1,"fwUpload":{"answerDelayMs":5000}},
            {"family":"RN","mac":"00:1C:A8:40:00:31","ip":"127.0.0.31",%1,"fwProgress":{"step":50}},
            {"family":"RN","mac":"00:1C:A8:40:00:32","ip":"127.0.0.32",%1,"fwProgress":{"step":50}},
            {"family":"RN","mac":"00:1C:A8:40:00:33","ip":"127.0.0.33",%1,"fwProgress":{"outcome":"stall"}},
            {"family":"RN","mac":"00:1C:A8:40:00:34","ip":"127.0.0.34",%1,"fwProgress":{"outcome":"fail"}},
            {"family":"RN","mac":"00:1C:A8:40:00:35","ip":"127.0.0.35",%1,"fwProgress":{"outcome":"fail"}},
            {"family":"RN","mac":"00:1C:A8:40:00:36","ip":"127.0.0.36",%1},
            {"family":"TRUEN","mac":"00:1C:A8:70:00:37","ip":"127.0.0.37",%1},
            {"family":"QZ","mac":"00:1C:A8:30:00:41","ip":"127.0.0.41",%1,"fwUpload":{"takeBytesPerSecond":150000}},
            {"family":"OMV","mac":"00:1C:A8:61:00:42","ip":"127.0.0.42",%1,"fwUpload":{"takeBytesPerSecond":150000}},
            {"family":"RN","mac":"00:1C:A8:40:00:43","ip":"127.0.0.43",%1,"fwUpload":{"takeBytesPerSecond":150000}},
            {"family":"RN","mac":"00:1C:A8:40:00:44","ip":"127.0.0.44",%1,"fwUpload":{"takeBytesPerSecond":150000}},
            {"family":"TRUEN","mac":"00:1C:A8:70:00:45","ip":"127.0.0.45",%1,"fwUpload":{"takeBytesPerSecond":150000},
             "params":{"SYS_REMOTEUPGRADEUSERINFO":"a b.rom"}},
            {"family":"QZ","mac":"00:1C:A8:30:00:46","ip":"127.0.0.46","account":{"user":"admin","password":"pw"},
             "http":{"port":%2,"auth":"basic","idleMs":500},"fwUpload":{"takeBytesPerSecond":2000}}
        ]})").arg(http).arg(m_port).toUtf8());
        // Closing writes out the buffered text, which load() then reads through the path.
        site.close();
        QString error;
        QVERIFY2(m_site.load(sitePath, m_registry, &error), qPrintable(error));
        QVERIFY(m_log.open(m_dir.filePath(QStringLiteral("log.jsonl")), &error));
        m_context = std::make_unique<SimContext>(m_site, m_transport, m_scheduler, m_log);
        // Set before both start() calls below. The routes are handed just the context, so this
        // pointer is how the hub is passed along to them.
        m_context->http = &m_hub;
        QVERIFY2(m_hub.start(m_site, *m_context, &error), qPrintable(error));
        QVERIFY(m_routes.activeFor(m_site));
        QVERIFY2(m_routes.start(*m_context, &error), qPrintable(error));
    }

    // ---- the reader ------------------------------------------------------------

    void boundaryOf_data()
    {
        // The rows fix four rules: an unquoted value runs to the next semicolon, so "BOUNDARY=a;b"
        // gives "a"; the parameter name matches in either case; quotes are removed; and a type
        // without the parameter gives an empty result.
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("boundary");
        QTest::newRow("bare") << QByteArray("multipart/form-data; boundary=----WebKitFormBoundary2UgXiY19wHjHLp9u")
                              << QByteArray("----WebKitFormBoundary2UgXiY19wHjHLp9u");
        QTest::newRow("quoted") << QByteArray("multipart/form-data; boundary=\"boundary_.oOo._MjQ1NTU=\"")
                                << QByteArray("boundary_.oOo._MjQ1NTU=");
        QTest::newRow("other parameters first") << QByteArray("multipart/form-data; charset=utf-8; BOUNDARY=a;b")
                                                << QByteArray("a");
        QTest::newRow("none") << QByteArray("multipart/form-data") << QByteArray();
    }
    void boundaryOf()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, boundary);
        QCOMPARE(MultipartStream::boundaryOf(contentType), boundary);
    }

    // The same body in two pieces cut at every position, byte by byte, and
    // in pieces about the delimiter's length:
    // the parts come out the same each time, near-delimiters in the image
    // included.
    void readerTakesAnySplit()
    {
        const QByteArray body = formBody("XyZ", kImage);
        QList<QList<QByteArray>> feeds;
        // The limit is inclusive, so the first cut has an empty left piece and the last an empty
        // right one: feed() must accept empty input. The 231-byte body gives 232 pairs.
        for (int cut = 0; cut <= body.size(); ++cut)
            feeds << QList<QByteArray>{ body.left(cut), body.mid(cut) };
        QList<QByteArray> bytes;
        for (char c : body)
            bytes << QByteArray(1, c);
        feeds << bytes;
        // Pieces about as long as the delimiter, at every offset.
        for (int size = 5; size <= 12; ++size) {
            for (int offset = 0; offset < size; ++offset) {
                QList<QByteArray> pieces{ body.left(offset) };
                for (int at = offset; at < body.size(); at += size)
                    pieces << body.mid(at, size);
                feeds << pieces;
            }
        }
        // A new reader for each way of cutting, so nothing held back from one feed can help the
        // next. qAsConst keeps the range loop from detaching the list.
        for (const QList<QByteArray> &pieces : qAsConst(feeds)) {
            MultipartStream reader("XyZ");
            for (const QByteArray &piece : pieces)
                reader.feed(piece);
            QVERIFY(reader.complete());
            QCOMPARE(reader.problem(), QString());
            QCOMPARE(reader.parts().size(), 2);
            const MultipartStream::Part &id = reader.parts().at(0);
            QCOMPARE(id.name, QStringLiteral("Q_UPLOAD_ID"));
            // The missing file name is what sets a form field apart from the image, so the reader
            // has to report it as missing and not merely as an empty name.
            QVERIFY(!id.hasFileName);
            QCOMPARE(id.firstBytes, QByteArray("server"));
            QCOMPARE(id.sha256Hex, kServerSha256);
            const MultipartStream::Part &file = reader.parts().at(1);
            QCOMPARE(file.name, QStringLiteral("server_file"));
            QCOMPARE(file.fileName, QStringLiteral("a b.rom"));
            QCOMPARE(file.contentType, QByteArray("application/octet-stream"));
            // Size and digest cover the part's data alone. If a held-back line break or a false
            // delimiter were lost or counted twice at some cut, the size would differ from 30 or
            // the digest would change.
            QCOMPARE(file.size, qint64(30));
            QCOMPARE(file.sha256Hex, kImageSha256);
            // Counts what was fed, framing included: 231 bytes here against 30 of image, with the
            // line break after the closing delimiter among them.
            QCOMPARE(reader.bytesFed(), qint64(body.size()));
        }
    }

    void readerRefusesBrokenBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("broken");
        // Not an error: the rest of the body could still arrive, so the reader is merely
        // incomplete. In the other rows no further bytes could help. After a delimiter comes a
        // line break or "--", a part head has a length limit somewhere below 20000 bytes, and a
        // header line needs a colon.
        QTest::newRow("no closing delimiter") << QByteArray("--XyZ\r\nA: b\r\n\r\nabc") << false;
        QTest::newRow("delimiter then garbage") << QByteArray("--XyZxx") << true;
        QTest::newRow("endless part head") << "--XyZ\r\n" + QByteArray(20000, 'h') << true;
        QTest::newRow("header line without colon") << QByteArray("--XyZ\r\nno colon here\r\n\r\nx\r\n--XyZ--") << true;
    }
    void readerRefusesBrokenBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, broken);
        MultipartStream reader("XyZ");
        reader.feed(body);
        // Incomplete holds for both kinds of row; whether problem() has a text is what separates a
        // body that is broken from one that is cut short.
        QVERIFY(!reader.complete());
        QCOMPARE(!reader.problem().isEmpty(), broken);
    }

    void scriptKeyChecked_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        // Each value is a piece of JSON placed under the fwUpload key, so a row can give the wrong
        // type for the whole key as well as a bad entry within it. The error column holds the end
        // of the message.
        QTest::newRow("not an object") << "\"stall\"" << "\"fwUpload\" must be an object";
        QTest::newRow("unknown outcome") << R"({"outcome":"explode"})"
                                         << "\"fwUpload.outcome\" must be success, refuse, stall, drop or modelChanged";
        QTest::newRow("negative bytes") << R"({"afterBytes":-1})" << "\"fwUpload.afterBytes\" must be a whole number of bytes";
        QTest::newRow("unknown page") << R"({"page":"maybe"})" << "\"fwUpload.page\" must be page, silent or drop";
        QTest::newRow("bad status") << R"({"refuseStatus":99})" << "\"fwUpload.refuseStatus\" must be an HTTP status";
        QTest::newRow("negative delay") << R"({"answerDelayMs":-5})"
                                        << "\"fwUpload.answerDelayMs\" must be milliseconds from 0 to 600000";
        // Zero is accepted and means no limit. The four rows that share this message show that a
        // rate must be a JSON number, whole and not negative; text and true are not converted.
        const QString rate = "\"fwUpload.takeBytesPerSecond\" must be a whole number of bytes per second (0: as fast as it comes)";
        QTest::newRow("negative rate") << R"({"takeBytesPerSecond":-1})" << rate;
        QTest::newRow("fractional rate") << R"({"takeBytesPerSecond":1.5})" << rate;
        QTest::newRow("rate as text") << R"({"takeBytesPerSecond":"200000"})" << rate;
        QTest::newRow("rate as a flag") << R"({"takeBytesPerSecond":true})" << rate;
    }
    void scriptKeyChecked()
    {
        QFETCH(QString, value);
        QFETCH(QString, error);
        // A device made by hand, outside m_site. The key goes straight into its fields, so
        // readScript is tested without loading a site.
        Device device;
        device.family = QStringLiteral("QZ");
        device.macText = QStringLiteral("00:1C:A8:30:00:99");
        // Wrapped in an array and taken out again, because the Qt 5 parser accepts only an object
        // or an array at the top level, and the row "not an object" is a bare string.
        device.fields.insert(QStringLiteral("fwUpload"), QJsonDocument::fromJson("[" + value.toUtf8() + "]")
                                                             .array()
                                                             .first()
                                                             .toVariant());
        FirmwareRoutes::Script script;
        QString why;
        QVERIFY(!FirmwareRoutes::readScript(device, &script, &why));
        // Compared at the end, as the message may begin with text of its own before the part the
        // rows state.
        QVERIFY2(why.endsWith(error), qPrintable(why));
    }

    // ---- served ------------------------------------------------------------------

    // RN progress after an upload of either kind, poll by poll.
    void rnProgress_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("uploadPath"); // empty: no upload first
        QTest::addColumn<QString>("pollPath");
        QTest::addColumn<QList<QByteArray>>("answers"); // status line's code and the body
        const QString en = QStringLiteral("/admin/appupdate.cgi");
        const QString plainPath = QStringLiteral("/cgi-bin/admin/code_update");
        const QString enPoll = QStringLiteral("/cgi-bin/getUploadStatus.cgi?cmd=progress");
        const QString plainPoll = QStringLiteral("/cgi-bin/admin/system_up.cgi?submenu=upgrade&action=status");
        // With a step of 50 each stage takes three polls: 1/0, 1/50, 1/100, then the same for
        // stage 2. After that it reads 0/0 and stays there, which the repeated last entry checks.
        QTest::newRow("EN to completion")
            << "127.0.0.31" << en << enPoll
            << QList<QByteArray>{ "200 1/0", "200 1/50", "200 1/100", "200 2/0", "200 2/50", "200 2/100", "200 0/0",
                                  "200 0/0" };
        // The plain route reports differently: stage 1, then stage 2, both at 0 percent, after
        // which the stage field repeats the percentage, 50 and then 100. The last state is
        // repeated for later polls.
        QTest::newRow("plain to completion")
            << "127.0.0.32" << plainPath << plainPoll
            << QList<QByteArray>{ "200 upgrade_stage=1\npercent=0\n", "200 upgrade_stage=2\npercent=0\n",
                                  "200 upgrade_stage=50\npercent=50\n", "200 upgrade_stage=100\npercent=100\n",
                                  "200 upgrade_stage=100\npercent=100\n" };
        QTest::newRow("EN stalls") << "127.0.0.33" << en << enPoll
                                   << QList<QByteArray>{ "200 1/40", "200 1/40", "200 1/40" };
        // The same script shows at different moments: the plain route reports -1 on the first
        // poll, still with status 200, while the EN route below gives one normal 1/0 and then a
        // 500.
        QTest::newRow("plain fails") << "127.0.0.34" << plainPath << plainPoll
                                     << QList<QByteArray>{ "200 upgrade_stage=-1\npercent=0\n" };
        QTest::newRow("EN fails") << "127.0.0.35" << en << enPoll
                                  << QList<QByteArray>{ "200 1/0", "500 upgrade error\r\n" };
        QTest::newRow("nothing uploaded") << "127.0.0.36" << QString() << plainPoll
                                          << QList<QByteArray>{ "200 upgrade_stage=0\npercent=0\n",
                                                                "200 upgrade_stage=0\npercent=0\n" };
    }
    void rnProgress()
    {
        QFETCH(QString, ip);
        QFETCH(QString, uploadPath);
        QFETCH(QString, pollPath);
        QFETCH(QList<QByteArray>, answers);
        // A row without an upload path polls a device that has received nothing and expects it to
        // stay at stage 0.
        if (!uploadPath.isEmpty()) {
            const Exchange done = exchange(ip, m_port, upload(uploadPath, basic("admin", "pw"), formBody("XyZ", kImage)), 5000);
            QVERIFY2(done.answer.startsWith("HTTP/1.1 200 OK\r\n"), done.answer.constData());
            QVERIFY(done.answer.contains("success"));
        }
        QList<QByteArray> seen;
        // Each poll moves the device on by one step, so a poll must not be repeated or left out.
        // The answers are collected first and compared as a list.
        for (int poll = 0; poll < answers.size(); ++poll) {
            const Exchange done = exchange(ip, m_port, plain("GET", pollPath, basic("admin", "pw")), 5000);
            const int end = done.answer.indexOf("\r\n\r\n");
            // "HTTP/1.1 " is nine characters, so mid(9, 3) is the status code, and the body begins
            // four bytes after the position of the blank line. A 500 with its text becomes "500
            // upgrade error\r\n". With no answer at all the entry is a single space, which matches
            // no row.
            seen << done.answer.mid(9, 3) + ' ' + done.answer.mid(end + 4);
        }
        QCOMPARE(seen, answers);
    }

    // The TRUEN camera takes its image only with the Digest header of the
    // parameter request that named it.
    void truenUpload_data()
    {
        QTest::addColumn<QString>("named");    // SYS_REMOTEUPGRADEUSERINFO
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome");
        // The %1 takes the port and %20 is an escaped space. arg() fills the lowest-numbered
        // marker, so one call replaces %1 and leaves %20 alone; a second arg() on the same text
        // would overwrite the space.
        const QString writeParam = QStringLiteral("http://127.0.0.37:%1/httpapi/WriteParam?action=writeparam&"
                                                  "SYS_REMOTEUPGRADEUSERINFO=a%20b.rom");
        QTest::newRow("taken") << "a b.rom" << QByteArray("pw") << writeParam << 200 << "stored";
        QTest::newRow("another password") << "a b.rom" << QByteArray("px") << writeParam << 401
                                          << "unauthorized: wrong response";
        QTest::newRow("a header made for the upload")
            << "a b.rom" << QByteArray("pw") << "/progress.html" << 401
            << "unauthorized: not the parameter request's header";
        QTest::newRow("another file named") << "b.rom" << QByteArray("pw") << writeParam << 401
                                            << "unauthorized: SYS_REMOTEUPGRADEUSERINFO names another file";
    }
    void truenUpload()
    {
        QFETCH(QString, named);
        QFETCH(QByteArray, password);
        QFETCH(QString, uri);
        QFETCH(int, status);
        QFETCH(QString, outcome);
        const QString mac = QStringLiteral("00:1C:A8:70:00:37");
        // Set directly on the device in place of a real parameter request. The rows run on one
        // device, so each sets the name again instead of relying on the row before.
        device(mac)->setValue(QStringLiteral("params.SYS_REMOTEUPGRADEUSERINFO"), named);
        // The row whose target is "/progress.html" has no marker, so arg() returns it unchanged.
        const QByteArray header = writeParamDigest(uri.arg(m_port).toLatin1(), password);
        const int before = events("fw-upload", mac).size();
        const Exchange done = exchange("127.0.0.37", m_port, upload("/progress.html", header, formBody("XyZ", kImage)), 5000);
        QVERIFY2(done.answer.startsWith("HTTP/1.1 " + QByteArray::number(status)), done.answer.constData());
        const QList<QJsonObject> uploads = events("fw-upload", mac);
        // A refusal is logged too: each row adds exactly one event, whether the image was stored
        // or turned away with 401. The count starts from before because the rows share the device.
        QCOMPARE(uploads.size(), before + 1);
        QCOMPARE(uploads.last().value("outcome").toString(), outcome);
        // Checked for the stored row alone. The device is shared, so a digest left by that row
        // would say nothing about the refused ones.
        if (status == 200)
            QCOMPARE(device(mac)->text(QStringLiteral("fwReceived.sha256")), QString::fromLatin1(kImageSha256));
    }

    void imageStored()
    {
        const QString mac = QStringLiteral("00:1C:A8:30:00:21");
        const Exchange done = exchange("127.0.0.21", m_port,
                                       upload("/cgi-bin/serverupgrade.cgi", basic("admin", "pw"), formBody("XyZ", kImage)),
                                       5000);
        QVERIFY2(done.answer.startsWith("HTTP/1.1 200 OK\r\n"), done.answer.constData());
        QVERIFY(done.answer.contains("Upgrade Complete"));
        const QList<QJsonObject> uploads = events("fw-upload", mac);
        // An exact count, so no slot before this one may upload to device 21.
        QCOMPARE(uploads.size(), 1);
        const QJsonObject event = uploads.first();
        QCOMPARE(event.value("outcome").toString(), QStringLiteral("stored"));
        QCOMPARE(event.value("path").toString(), QStringLiteral("/cgi-bin/serverupgrade.cgi"));
        QCOMPARE(event.value("boundary").toString(), QStringLiteral("XyZ"));
        QCOMPARE(event.value("complete").toBool(), true);
        QCOMPARE(event.value("status").toInt(), 200);
        const QJsonArray headers = event.value("headers").toArray();
        // Headers are logged as name and value pairs in the order sent: Host is 0 and
        // Authorization 1. The login itself stays out of the log, which notes just that one was
        // set.
        QCOMPARE(headers.at(1).toArray().at(0).toString(), QStringLiteral("Authorization"));
        QCOMPARE(headers.at(1).toArray().at(1).toString(), QStringLiteral("<set>"));
        const QJsonArray parts = event.value("parts").toArray();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts.at(0).toObject().value("name").toString(), QStringLiteral("Q_UPLOAD_ID"));
        QCOMPARE(parts.at(0).toObject().value("text").toString(), QStringLiteral("server"));
        QCOMPARE(parts.at(1).toObject().value("filename").toString(), QStringLiteral("a b.rom"));
        QCOMPARE(parts.at(1).toObject().value("size").toInt(), 30);
        QCOMPARE(parts.at(1).toObject().value("sha256").toString(), QString::fromLatin1(kImageSha256));
        QCOMPARE(device(mac)->text(QStringLiteral("fwReceived.sha256")), QString::fromLatin1(kImageSha256));
        QCOMPARE(device(mac)->number(QStringLiteral("fwReceived.size")), 30);
        // Names the form field that carried the image. Of the two parts, the one with a file name
        // was stored, not the plain "server" field.
        QCOMPARE(device(mac)->text(QStringLiteral("fwReceived.field")), QStringLiteral("server_file"));
    }

    // A camera that writes its flash before it answers: the image is read
    // at once, the connection stays open without a word for longer than the
    // server's idle limit, then the answer comes.
    void lateAnswer()
    {
        const QString mac = QStringLiteral("00:1C:A8:30:00:29");
        QTcpSocket socket;
        socket.connectToHost(QHostAddress("127.0.0.29"), m_port);
        // A blocking wait works here although the server lives in this thread: the system
        // completes the connection for a listening port before the server accepts it. Reading the
        // request does need events, which the QTRY macros and qWait below provide.
        QVERIFY(socket.waitForConnected(3000));
        socket.write(upload("/cgi-bin/kernelupgrade.cgi", basic("admin", "pw"), formBody("XyZ", kImage)));
        // The event is written once the image is read, before the answer goes out. That gives the
        // wait below a starting point close to the start of the device's 5000 ms delay.
        QTRY_COMPARE_WITH_TIMEOUT(events("fw-upload", mac).size(), 1, 5000);
        QCOMPARE(events("fw-upload", mac).first().value("outcome").toString(), QStringLiteral("stored"));
        // Ends about 500 ms before the answer is due. The gap absorbs the time the polling above
        // took to notice the event, so a longer wait here could meet the answer and fail the
        // silence check.
        QTest::qWait(4500);
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
        QVERIFY(socket.readAll().isEmpty());
        // A close also ends the wait, so a lost connection fails at once on the empty answer
        // instead of running into the limit.
        QTRY_VERIFY_WITH_TIMEOUT(socket.bytesAvailable() > 0 || socket.state() != QAbstractSocket::ConnectedState, 3000);
        const QByteArray answer = socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.constData());
        QVERIFY(answer.contains("Upgrade Complete"));
    }

    // A camera that writes its flash as the image arrives: it reads the body
    // no faster than its rate, on every upload route, and still stores the
    // image byte for byte. The last row's image comes whole with the head,
    // then the client says nothing while the device takes it for longer
    // than its server's idle limit: the device is the slow one, so the
    // connection stays.
    void slowTaker_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QByteArray>("sha256");
        QTest::addColumn<int>("leastMs"); // the body's size over the rate, rounded down
        const QByteArray image(300000, 'r');
        // The bound is the body over the rate in whole seconds: 300201 / 150000 is just over 2, so
        // 2000 ms. Each row has its own device because the test expects exactly one upload event.
        const QByteArray sha = "b4cc02aefe04e0690642acf0d8f05cc90e92b74d1ee3dd0d3a04256404af6690";
        // 300000 bytes of image and some 200 of form at 150000 bytes a second.
        QTest::newRow("QZ kernel") << "127.0.0.41" << "00:1C:A8:30:00:41" << "/cgi-bin/kernelupgrade.cgi"
                                   << basic("admin", "pw") << image << sha << 2000;
        QTest::newRow("OMV") << "127.0.0.42" << "00:1C:A8:61:00:42" << "/cgi-bin/code_update.cgi"
                             << basic("admin", "pw") << image << sha << 2000;
        QTest::newRow("RN EN image") << "127.0.0.43" << "00:1C:A8:40:00:43" << "/admin/appupdate.cgi"
                                     << basic("admin", "pw") << image << sha << 2000;
        QTest::newRow("RN plain image") << "127.0.0.44" << "00:1C:A8:40:00:44" << "/cgi-bin/admin/code_update"
                                        << basic("admin", "pw") << image << sha << 2000;
        // The header must be in place before the upload, and no parameter request is made here:
        // the site gives this device the file name "a b.rom" from the start. m_port is already
        // known, since initTestCase runs before any data function.
        QTest::newRow("TRUEN")
            << "127.0.0.45" << "00:1C:A8:70:00:45" << "/progress.html"
            << writeParamDigest(QStringLiteral("http://127.0.0.45:%1/httpapi/WriteParam?action=writeparam&"
                                               "SYS_REMOTEUPGRADEUSERINFO=a%20b.rom")
                                    .arg(m_port)
                                    .toLatin1(),
                                "pw")
            << image << sha << 2000;
        // 6000 bytes and the form at 2000 bytes a second, idle limit 500 ms.
        QTest::newRow("slower than the idle limit")
            << "127.0.0.46" << "00:1C:A8:30:00:46" << "/cgi-bin/kernelupgrade.cgi" << basic("admin", "pw")
            << QByteArray(6000, 'q') << QByteArray("ed6b02e941b99232eaca1fca42c0fa47bf8e2b2d05194b9fd1b0626ad47f4864")
            << 3000;
    }
    void slowTaker()
    {
        QFETCH(QString, ip);
        QFETCH(QString, mac);
        QFETCH(QString, path);
        QFETCH(QByteArray, authorization);
        QFETCH(QByteArray, image);
        QFETCH(QByteArray, sha256);
        QFETCH(int, leastMs);
        QElapsedTimer clock;
        clock.start();
        const Exchange done = exchange(ip, m_port, upload(path, authorization, formBody("XyZ", image)), 60000);
        // Runs from before the connect until the exchange ends, so it is good as a lower bound on
        // the taking time and not as a measure of the rate.
        const qint64 elapsedMs = clock.elapsed();
        QVERIFY2(done.answer.startsWith("HTTP/1.1 200 OK\r\n"), done.answer.constData());
        QVERIFY2(elapsedMs >= leastMs, qPrintable(QStringLiteral("answered after %1 ms").arg(elapsedMs)));
        const QList<QJsonObject> uploads = events("fw-upload", mac);
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().value("outcome").toString(), QStringLiteral("stored"));
        // A connection cut by the server is logged under this name, so the zero shows the slow
        // reading was not mistaken for an idle client.
        QCOMPARE(events("http-dropped", mac).size(), 0);
        QCOMPARE(device(mac)->number(QStringLiteral("fwReceived.size")), qint64(image.size()));
        QCOMPARE(device(mac)->text(QStringLiteral("fwReceived.sha256")), QString::fromLatin1(sha256));
    }

    // The 401 has to reach a client that is sending a body of 200201 bytes. A wrong password
    // leaves no upload event, unlike the TRUEN refusals, and the count is compared with before
    // because imageStored has already uploaded to this device.
    void refusedAccountReadsTheBodyThenChallenges()
    {
        const QString mac = QStringLiteral("00:1C:A8:30:00:21");
        const int before = events("fw-upload", mac).size();
        const Exchange done = exchange("127.0.0.21", m_port,
                                       upload("/cgi-bin/kernelupgrade.cgi", basic("admin", "wrong"),
                                              formBody("XyZ", QByteArray(200000, 'i'))),
                                       5000);
        QVERIFY2(done.answer.startsWith("HTTP/1.1 401"), done.answer.constData());
        QVERIFY(done.answer.contains("WWW-Authenticate: Basic"));
        QCOMPARE(events("fw-upload", mac).size(), before);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<QByteArray>("bodyText");
        QTest::addColumn<QString>("outcome");
        // A refusal is not always an error status: the QZ answers 200 and says so just in the page
        // text, as does the OMV with a changed model, while a refusing OMV sends 403. The rows
        // check the status line and the text together for that reason.
        QTest::newRow("QZ refuses") << "127.0.0.22" << "00:1C:A8:30:00:22" << "/cgi-bin/kernelupgrade.cgi"
                                    << QByteArray("HTTP/1.1 200 OK") << QByteArray("Upgrade failed") << "refused";
        QTest::newRow("OMV refuses") << "127.0.0.28" << "00:1C:A8:61:00:28" << "/cgi-bin/code_update.cgi"
                                     << QByteArray("HTTP/1.1 403 Forbidden") << QByteArray("Forbidden") << "refused";
        QTest::newRow("OMV model changed") << "127.0.0.27" << "00:1C:A8:61:00:27" << "/cgi-bin/code_update.cgi"
                                           << QByteArray("HTTP/1.1 200 OK") << QByteArray("Model changed")
                                           << "model-changed";
    }
    void refusals()
    {
        QFETCH(QString, ip);
        QFETCH(QString, mac);
        QFETCH(QString, path);
        QFETCH(QByteArray, statusLine);
        QFETCH(QByteArray, bodyText);
        QFETCH(QString, outcome);
        const Exchange done = exchange(ip, m_port, upload(path, basic("admin", "pw"), formBody("XyZ", kImage)), 5000);
        QVERIFY2(done.answer.startsWith(statusLine + "\r\n"), done.answer.constData());
        QVERIFY(done.answer.contains(bodyText));
        QCOMPARE(events("fw-upload", mac).last().value("outcome").toString(), outcome);
        // No slot stores an image on these devices, so the key must be missing altogether, not
        // just unchanged.
        QVERIFY(!device(mac)->contains(QStringLiteral("fwReceived")));
    }

    // The device stops reading after 64 KiB: the client's sending stands
    // still and no answer comes, while the connection stays open.
    void stall()
    {
        const QString mac = QStringLiteral("00:1C:A8:30:00:23");
        // Far more than the 65536 bytes the device reads and than the socket buffers on both sides
        // are expected to hold, so that a good part stays queued in the client and can be
        // measured.
        const QByteArray body = formBody("XyZ", QByteArray(48 * 1024 * 1024, 's'));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress("127.0.0.23"), m_port);
        QVERIFY(socket.waitForConnected(3000));
        socket.write(upload("/cgi-bin/kernelupgrade.cgi", basic("admin", "pw"), body));
        // The stall is logged when it begins, while the connection is still open; there is no
        // later end to wait for.
        QTRY_COMPARE_WITH_TIMEOUT(events("fw-upload", mac).size(), 1, 10000);
        // Whatever the buffers between hold, most of the body never leaves.
        qint64 left = socket.bytesToWrite();
        // The macro runs the lambda again on each try, and left is kept between tries. A try
        // passes when bytes are still queued and their number did not change over 500 ms, so the
        // first tries may fail while the system's buffers are filling.
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            const qint64 before = left;
            QTest::qWait(500);
            left = socket.bytesToWrite();
            return left > 0 && left == before;
        }(), 10000);
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
        QVERIFY(socket.readAll().isEmpty());
        const QJsonObject event = events("fw-upload", mac).first();
        QCOMPARE(event.value("outcome").toString(), QStringLiteral("stalled"));
        // Data arrives in chunks, so the device may have read somewhat more than 65536 bytes when
        // it stops; the test asks for at least that many and fewer than the whole body.
        QVERIFY(event.value("bodyBytes").toDouble() >= 65536);
        QVERIFY(event.value("bodyBytes").toDouble() < body.size());
        QVERIFY(!event.contains("status"));
    }

    void drop()
    {
        const QString mac = QStringLiteral("00:1C:A8:30:00:24");
        const Exchange done = exchange("127.0.0.24", m_port,
                                       upload("/cgi-bin/kernelupgrade.cgi", basic("admin", "pw"),
                                              formBody("XyZ", QByteArray(4 * 1024 * 1024, 'd'))),
                                       5000);
        // True only after a connection was made, so together with the empty answer this shows a
        // device that hung up without a word, not one that could not be reached.
        QVERIFY(done.closed);
        QVERIFY(done.answer.isEmpty());
        QCOMPARE(events("fw-upload", mac).last().value("outcome").toString(), QStringLiteral("dropped"));
    }

    void tooLarge()
    {
        const QString mac = QStringLiteral("00:1C:A8:30:00:25");
        const Exchange done = exchange("127.0.0.25", m_port,
                                       upload("/cgi-bin/kernelupgrade.cgi", basic("admin", "pw"),
                                              formBody("XyZ", QByteArray(5000, 'l'))),
                                       5000);
        QVERIFY2(done.answer.startsWith("HTTP/1.1 413"), done.answer.constData());
        // A body of 5201 bytes against a limit of 1000 is turned away before it counts as an
        // upload: the log has one http-dropped event and no fw-upload.
        QCOMPARE(events("fw-upload", mac).size(), 0);
        QCOMPARE(events("http-dropped", mac).size(), 1);
    }

    void reboots_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answerText");
        QTest::addColumn<bool>("reboots");
        QTest::newRow("QZ system.cgi") << "127.0.0.21" << "00:1C:A8:30:00:21"
                                       << plain("POST", "/cgi-bin/system.cgi", basic("admin", "pw"), "reboot=true")
                                       << QByteArray("Rebooting") << true;
        // The same path without "reboot=true" in the body answers OK and does not reboot, so the
        // body decides and not the path alone.
        QTest::newRow("QZ system.cgi without the reboot") << "127.0.0.22" << "00:1C:A8:30:00:22"
                                                          << plain("POST", "/cgi-bin/system.cgi", basic("admin", "pw"), "x=1")
                                                          << QByteArray("OK") << false;
        QTest::newRow("OMV reboot_to_vers.cgi") << "127.0.0.26" << "00:1C:A8:61:00:26"
                                                << plain("POST", "/cgi-bin/reboot_to_vers.cgi", basic("admin", "pw"),
                                                         "reboot")
                                                << QByteArray("Rebooting") << true;
        QTest::newRow("OMV that says model changed") << "127.0.0.27" << "00:1C:A8:61:00:27"
                                                     << plain("GET", "/cgi-bin/reboot.cgi", basic("admin", "pw"))
                                                     << QByteArray("Model changed") << false;
    }
    void reboots()
    {
        QFETCH(QString, ip);
        QFETCH(QString, mac);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answerText);
        QFETCH(bool, reboots);
        // Counted before the request, so a row checks just its own effect on a log that other
        // slots have written to.
        const int rebootsBefore = events("reboot", mac).size();
        const Exchange done = exchange(ip, m_port, request, 5000);
        QVERIFY2(done.answer.startsWith("HTTP/1.1 200 OK"), done.answer.constData());
        QVERIFY(done.answer.contains(answerText));
        QCOMPARE(events("reboot", mac).size() - rebootsBefore, reboots ? 1 : 0);
        const QJsonObject logged = events("fw-request", mac).last();
        // Takes the request line apart: "POST /cgi-bin/system.cgi HTTP/1.1" gives the path from
        // the second word and the method from the first, joined as "/cgi-bin/system.cgi POST" to
        // match the logged pair.
        QCOMPARE(logged.value("path").toString() + ' ' + logged.value("method").toString(),
                 QString::fromLatin1(request.left(request.indexOf(" HTTP")).split(' ').value(1) + ' '
                                     + request.left(request.indexOf(' '))));
        if (reboots)
            device(mac)->silentUntilMs = 0; // awake again for the next case
    }
};

// Runs the tests under a QCoreApplication, which provides the event loop for the sockets without
// needing a display. The include after it is required because the class with Q_OBJECT is defined
// in a source file, so its generated code has to be compiled here.
QTEST_GUILESS_MAIN(TestDeviceSimFirmware)
#include "tst_devicesim_firmware.moc"
