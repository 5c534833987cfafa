#include "net/BoundedReply.h"
#include "net/HttpExchange.h"
#include "protocol/TruenParams.h"

#include "LoopbackHttpServer.h"
#include "TestSettings.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using loopback::digestParams;
using loopback::md5Hex;

// The blank in the realm and the equals signs in the nonce make the client quote and return both
// unaltered; a changed character would fail the comparison in accepts().
const QByteArray kRealm = "Loopback Camera";
const QByteArray kNonce = "MTIzNDU2Nzg5=MA==";

// A camera that challenges every request without Authorization and accepts
// only a response computed with its own account.
struct DigestCamera
{
    // The tests fill this aggregate by position, as in { "admin", "truen" }, so user has to stay
    // ahead of password.
    QByteArray user;
    QByteArray password;

    loopback::Response challenge() const
    {
        loopback::Response r;
        r.status = 401;
        r.reason = "Unauthorized";
        // Two qop values are offered and no algorithm is named. The client has to pick auth, and
        // has to state MD5 itself, because accepts() refuses any other choice.
        r.headers = { { "WWW-Authenticate", "Digest realm=\"" + kRealm + "\", nonce=\"" + kNonce
                                                + "\", qop=\"auth,auth-int\", opaque=\"5ccc\"" } };
        r.body = "<html>Unauthorized</html>";
        return r;
    }

    // Recomputes the Digest response from the camera's own account and compares it with the one
    // sent. The client's nc and cnonce go into the hash as received; they are not checked for
    // freshness or count, so a fixed nonce serves every request.
    bool accepts(const loopback::Request &request) const
    {
        const auto p = digestParams(request.header("Authorization"));
        if (p.value("username") != user || p.value("realm") != kRealm || p.value("nonce") != kNonce
            || p.value("qop") != "auth" || p.value("algorithm") != "MD5")
            return false;
        // The uri names the resource requested: the path must be the request's own.
        const QByteArray uri = p.value("uri");
        if (QUrl(QString::fromUtf8(uri)).path() != QUrl(QString::fromUtf8(request.target)).path())
            return false;
        // The password "s3cr=t:pw" holds a colon itself. It is hashed as it stands,
        // "admin:Loopback Camera:s3cr=t:pw", so a client that split the account at colons would
        // get another hash.
        const QByteArray ha1 = md5Hex(user + ':' + kRealm + ':' + password);
        // Hashes the uri as the client wrote it rather than the request target, because the
        // client's own hash covers that text, whole URL or not.
        const QByteArray ha2 = md5Hex(request.method + ':' + uri);
        const QByteArray expected = md5Hex(ha1 + ':' + kNonce + ':' + p.value("nc") + ':' + p.value("cnonce") + ':'
                                           + p.value("qop") + ':' + ha2);
        return p.value("response") == expected;
    }

    loopback::Response handle(const loopback::Request &request, const QByteArray &okBody) const
    {
        // A wrong response gets the same 401 as a missing one, so a client that repeats on every
        // 401 would go on without end. The tests count requests to rule that out.
        if (!request.hasHeader("Authorization") || !accepts(request))
            return challenge();
        loopback::Response r;
        r.body = okBody;
        return r;
    }
};

// Describes the loopback server as a TRUEN camera. The tests call it after server.listen() has
// succeeded, since the port is read here and copied into the record.
camInfo loopbackCamera(const loopback::Server &server)
{
    camInfo cam;
    cam.type = QStringLiteral("TRUEN");
    cam.ip = QStringLiteral("127.0.0.1");
    cam.httpPort = server.port();
    return cam;
}

} // namespace

class TestHttpExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void digestRetry_data();
    void digestRetry();
    void plainExchanges();
    void silentServerTimesOut();
    void boundFollowsWhatIsAsked_data();
    void boundFollowsWhatIsAsked();
    void bodiesAreCapped_data();
    void bodiesAreCapped();
    void drippingBodyEndsByTheDeadline();
    void boundedReplyHoldsAnEndlessBodyBack_data();
    void boundedReplyHoldsAnEndlessBodyBack();

    void truenRead();
    void truenWriteVerdict_data();
    void truenWriteVerdict();
    void truenWriteValueStaysOneValue_data();
    void truenWriteValueStaysOneValue();
    void truenWithoutChallengeFails();
    void truenRefusedAccount();
    void truenTimeouts_data();
    void truenTimeouts();
    void truenReadLines_data();
    void truenReadLines();

private:
    // A member rather than a local of initTestCase, because QTemporaryDir deletes its directory
    // when destroyed and the settings are used until the last test.
    QTemporaryDir m_settingsDir;
};

void TestHttpExchange::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    // A default-constructed QSettings takes its place from process-wide state, so this has to run
    // before the time-outs are written below.
    testsupport::useTestSettings(QStringLiteral("tst_http_exchange"), m_settingsDir.path(),
                                 QStringLiteral("VextraTests"));
    // Short, so that the silent servers below end the waits quickly.
    QSettings().setValue(QStringLiteral("http/timeoutMs"), 400);
    // Both keys are shortened because a TRUEN write uses both: the request that draws the
    // challenge waits by the first, the one with the account by this one.
    QSettings().setValue(QStringLiteral("http/commandTimeoutMs"), 400);
}

void TestHttpExchange::digestRetry_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");

    // The equals sign and colon in the password, and the query in the path, are characters that
    // careless splitting or hashing would trip over.
    QTest::newRow("cgi-bin, right account") << "/cgi-bin/video.cgi?ch=1" << "admin" << "s3cr=t:pw" << true;
    QTest::newRow("whole-URL uri, right account") << "/brand.xml" << "admin" << "s3cr=t:pw" << true;
    QTest::newRow("wrong password") << "/brand.xml" << "admin" << "guess" << false;
    // The password is right here, so the refusal rests on the user name, which accepts() compares
    // before it hashes anything.
    QTest::newRow("wrong user") << "/cgi-bin/video.cgi" << "root" << "s3cr=t:pw" << false;
}

// The account must not travel unasked: the first request goes out bare, and the second carries the
// Digest answer. Both results are kept, so the caller can still see the 401 that led to the retry.
void TestHttpExchange::digestRetry()
{
    QFETCH(QString, path);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, accepted);

    const DigestCamera camera{ "admin", "s3cr=t:pw" };
    loopback::Server server([&](const loopback::Request &r) { return camera.handle(r, "picture"); });
    QVERIFY(server.listen());

    HttpExchange http;
    const DigestRetryResult result = http.getWithDigestRetry(QNetworkRequest(QUrl(server.baseUrl() + path)), user, password);

    QVERIFY(result.retried);
    QCOMPARE(result.first.error, QNetworkReply::AuthenticationRequiredError);
    // Holds for the refused rows too: a second 401 ends the exchange instead of starting a third
    // request.
    QCOMPARE(server.requests().size(), 2);
    QVERIFY(!server.requests()[0].hasHeader("Authorization"));
    QVERIFY(server.requests()[1].hasHeader("Authorization"));
    if (accepted) {
        QCOMPARE(result.second.error, QNetworkReply::NoError);
        QCOMPARE(result.second.statusCode, 200);
        QCOMPARE(result.second.body, QByteArray("picture"));
    } else {
        QCOMPARE(result.second.error, QNetworkReply::AuthenticationRequiredError);
        QCOMPARE(result.second.errorName(), QStringLiteral("AuthenticationRequiredError"));
    }
}

void TestHttpExchange::plainExchanges()
{
    // Echoes the method, body and Content-Type back, so the client's result also shows what it
    // sent. Only "/missing" takes the 404 branch.
    loopback::Server server([](const loopback::Request &r) {
        loopback::Response response;
        if (r.target == "/missing") {
            response.status = 404;
            response.reason = "Not Found";
            response.body = "no such page";
            return response;
        }
        // 201 instead of the usual 200 shows that the status is passed on as received and that
        // ok() does not insist on 200.
        response.status = 201;
        response.reason = "Created";
        response.headers = { { "X-Echo-Type", r.header("Content-Type") } };
        response.body = r.method + ' ' + r.body;
        return response;
    });
    QVERIFY(server.listen());
    HttpExchange http;

    const QByteArray json = R"({"jsonData": {"file": "param"}})";
    const HttpResult posted = http.post(QUrl(server.baseUrl() + "/cgi-bin/GetJsonValue.cgi?TYPE=json"), json,
                                        { { "Content-Type", "application/json" }, { "Accept", "application/json" } });
    QVERIFY(posted.ok());
    QCOMPARE(posted.statusCode, 201);
    QCOMPARE(posted.body, "POST " + json);
    // Asked for in lower case although the server sends "X-Echo-Type": header names are matched
    // without regard to case.
    QCOMPARE(posted.rawHeader("x-echo-type"), QByteArray("application/json"));
    QCOMPARE(server.requests().last().header("Accept"), QByteArray("application/json"));

    const HttpResult missing = http.get(QUrl(server.baseUrl() + "/missing"));
    QCOMPARE(missing.error, QNetworkReply::ContentNotFoundError);
    QCOMPARE(missing.statusCode, 404);
    // The body of an error answer is kept, so a caller can still show what the device said. That
    // differs from an answer over the cap, whose body is dropped.
    QCOMPARE(missing.body, QByteArray("no such page"));
    QVERIFY(!missing.timedOut);
}

void TestHttpExchange::silentServerTimesOut()
{
    loopback::Server server([](const loopback::Request &) {
        loopback::Response r;
        // The server takes the request in but does not answer it, so the wait can end only by the
        // client's own 400 ms bound.
        r.silent = true;
        return r;
    });
    QVERIFY(server.listen());

    HttpExchange http;
    const HttpResult result = http.get(QUrl(server.baseUrl() + "/cgi-bin/x.cgi"));
    QVERIFY(result.timedOut);
    QCOMPARE(result.error, QNetworkReply::TimeoutError);
    QVERIFY(!result.ok());
    // A time-out is final for the exchange; the request is not sent again.
    QCOMPARE(server.requests().size(), 1);
}

// A device answers a read from what it has, a change often only once it has
// made it: an exchange that reads waits up to the HTTP time-out, one that
// changes (a TRUEN parameter write among them) up to the command time-out,
// each whatever the other is.
void TestHttpExchange::boundFollowsWhatIsAsked_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("httpTimeoutMs");
    QTest::addColumn<int>("commandTimeoutMs");
    QTest::addColumn<bool>("answered"); // the device answers 1 s after each request

    // The 1000 ms delay lies between the two bounds, 300 and 4000, so the outcome shows which one
    // was applied: a read ends at 300 ms, unanswered, although the other setting would have let it
    // wait.
    QTest::newRow("read, past the HTTP time-out") << "read" << 300 << 4000 << false;
    QTest::newRow("read, past the command time-out") << "read" << 4000 << 300 << true;
    QTest::newRow("change, past the HTTP time-out") << "change" << 300 << 4000 << true;
    QTest::newRow("change, past the command time-out") << "change" << 4000 << 300 << false;
    QTest::newRow("TRUEN read, past the HTTP time-out") << "TRUEN read" << 300 << 4000 << false;
    QTest::newRow("TRUEN write, past the HTTP time-out") << "TRUEN write" << 300 << 4000 << true;
    QTest::newRow("TRUEN write, past the command time-out") << "TRUEN write" << 4000 << 300 << false;
    // The request that draws the challenge is a read, whatever follows it.
    QTest::newRow("TRUEN write, challenge past the HTTP time-out")
        << "TRUEN write, late challenge" << 300 << 4000 << false;
    // The challenge comes after 1000 ms, within the 4000 ms of a read. The request with the
    // account is then answered at once, so 300 ms is enough for the write itself.
    QTest::newRow("TRUEN write, challenge within the HTTP time-out")
        << "TRUEN write, late challenge" << 4000 << 300 << true;
}

void TestHttpExchange::boundFollowsWhatIsAsked()
{
    QFETCH(QString, call);
    QFETCH(int, httpTimeoutMs);
    QFETCH(int, commandTimeoutMs);
    QFETCH(bool, answered);

    QSettings settings;
    // Kept so that the tests after this one find the short values from initTestCase again.
    const QVariant httpBefore = settings.value(QStringLiteral("http/timeoutMs"));
    const QVariant commandBefore = settings.value(QStringLiteral("http/commandTimeoutMs"));
    settings.setValue(QStringLiteral("http/timeoutMs"), httpTimeoutMs);
    settings.setValue(QStringLiteral("http/commandTimeoutMs"), commandTimeoutMs);
    const DigestCamera camera{ "admin", "truen" };
    // A TRUEN camera challenges at once and takes its time over the request
    // that carries the account, unless it is the late challenger.
    const bool truen = call.startsWith("TRUEN");
    const bool lateChallenge = call.endsWith("late challenge");
    loopback::Server server([&](const loopback::Request &r) {
        // One body serves both TRUEN calls: the first line gives the read its key, and "OK" with
        // CR LF gives the write its verdict.
        loopback::Response response = truen ? camera.handle(r, "SYS_TIMEZONE=58\nOK\r\n")
                                            : loopback::Response::ok("OK\r\n");
        const bool challenge = truen && !r.hasHeader("Authorization");
        // Delays exactly one of the two TRUEN requests. Normally lateChallenge is false, so the
        // request with Authorization (challenge false) waits 1000 ms; for the late challenger the
        // bare one (challenge true) does. Without TRUEN there is a single request, and it is
        // delayed.
        response.delayMs = !truen || challenge == lateChallenge ? 1000 : 0;
        return response;
    });
    QVERIFY(server.listen());

    bool ok = false;
    bool timedOut = false;
    if (truen) {
        // The late-challenge call is not equal to "TRUEN read" and therefore goes to the write, as
        // its rows intend.
        const TruenParamResult result = call == QLatin1String("TRUEN read")
            ? truenReadParams(loopbackCamera(server), { "SYS_TIMEZONE" }, "admin", "truen")
            : truenWriteParams(loopbackCamera(server), { { "SYS_TIMEZONE", "58" } }, "admin", "truen");
        ok = result.succeeded();
        timedOut = result.timedOut;
    } else {
        // Both kinds send the same GET below, so the bound has to follow the RequestKind given
        // here, not the HTTP method.
        HttpExchange http(call == QLatin1String("change") ? RequestKind::Change : RequestKind::Read);
        const HttpResult result = http.get(QUrl(server.baseUrl() + "/cgi-bin/x.cgi"));
        ok = result.ok();
        timedOut = result.timedOut;
    }
    // Put back before the comparisons, because a failing QCOMPARE returns from the function at
    // once and would leave the changed time-outs to later tests.
    settings.setValue(QStringLiteral("http/timeoutMs"), httpBefore);
    settings.setValue(QStringLiteral("http/commandTimeoutMs"), commandBefore);
    QCOMPARE(ok, answered);
    // Checked besides ok, so that an exchange failing for another reason, such as a refused
    // account, does not pass as a time-out.
    QCOMPARE(timedOut, !answered);
}

// Every answer is cut off once it passes 64 KiB, and the exchange then
// fails: a body without end must not fill memory until the time-out, a flood
// that arrives in time must not reach a caller that would split it into
// lines, and the first 64 KiB of either is no answer.
void TestHttpExchange::bodiesAreCapped_data()
{
    QTest::addColumn<qint64>("totalBytes");
    QTest::addColumn<bool>("announceLength");
    QTest::addColumn<char>("fill");
    QTest::addColumn<bool>("answered");   // false: failed at the cap
    QTest::addColumn<bool>("cutShort");   // the client held the body back and hung up

    // 65536 is 64 * 1024, so the cap itself is still allowed and 65537 is the first size refused.
    // The qint64 casts are needed because Qt Test wants row data of exactly the column's type.
    QTest::newRow("exactly 64 KiB") << qint64(65536) << true << 'x' << true << false;
    QTest::newRow("one byte over") << qint64(65537) << true << 'x' << false << false;
    // Without an announced length the client cannot refuse by the header; it finds out when byte
    // 65537 arrives.
    QTest::newRow("one byte over, no length") << qint64(65537) << false << 'x' << false << false;
    // cutShort is false here and in the two rows above because a body of that size may be sent in
    // full before the client hangs up; the hang-up is then left unchecked.
    QTest::newRow("8 MiB of newlines in time") << qint64(8) * 1024 * 1024 << true << '\n' << false << false;
    // 256 MiB stands for a body without end: the client must hang up long
    // before it.
    QTest::newRow("body without end") << qint64(256) * 1024 * 1024 << false << 'x' << false << true;
}

void TestHttpExchange::bodiesAreCapped()
{
    QFETCH(qint64, totalBytes);
    QFETCH(bool, announceLength);
    QFETCH(char, fill);
    QFETCH(bool, answered);
    QFETCH(bool, cutShort);

    // The server sends totalBytes of the fill character, with or without announcing the length
    // beforehand.
    loopback::StreamingServer::Body body;
    body.totalBytes = totalBytes;
    body.announceLength = announceLength;
    body.fill = fill;
    loopback::StreamingServer server(body);
    QVERIFY(server.listen());

    HttpExchange http;
    // Long enough that only the cap can end the exchange early.
    http.setTimeoutMs(60000);
    const HttpResult result = http.get(QUrl(server.baseUrl() + "/httpapi/ReadParam"));

    // With 60 s to spare, a time-out here would mean that the cap did not end the exchange.
    QVERIFY(!result.timedOut);
    if (answered) {
        QVERIFY(result.ok());
        QVERIFY(!result.tooLarge);
        QCOMPARE(result.body, QByteArray(65536, 'x'));
    } else {
        QVERIFY(!result.ok());
        QVERIFY(result.tooLarge);
        // An oversized answer is reported as a protocol failure together with tooLarge, which sets
        // it apart from the time-out and from HTTP errors. No part of the body is handed out.
        QCOMPARE(result.error, QNetworkReply::ProtocolFailure);
        QCOMPARE(result.body, QByteArray());
    }
    if (cutShort) {
        // The client's result can be ready before the server has noticed the closed connection, so
        // the server's counts are read only after its side has ended.
        QVERIFY(server.waitForEnded(1));
        QVERIFY(server.clientHungUp());
        // The client held the device back and then hung up: what went out is
        // what the connection's buffers hold, never the flood.
        QVERIFY2(server.bodyBytesSent() < 32 * 1024 * 1024, qPrintable(QString::number(server.bodyBytesSent())));
    }
}

// A device that sends one byte now and then does not hold the exchange past
// its time-out (400 ms here), however long its body would take.
void TestHttpExchange::drippingBodyEndsByTheDeadline()
{
    loopback::StreamingServer::Body body;
    body.totalBytes = 1000000;
    // One byte every 20 ms means about 20 bytes by the 400 ms deadline, while the whole body would
    // take some 20000 s. A bound restarted by each arriving byte would not end this exchange.
    body.pieceBytes = 1;
    body.pauseMs = 20;
    loopback::StreamingServer server(body);
    QVERIFY(server.listen());

    HttpExchange http;
    const HttpResult result = http.get(QUrl(server.baseUrl() + "/httpapi/ReadParam"));
    QVERIFY(result.timedOut);
    QCOMPARE(result.error, QNetworkReply::TimeoutError);
    QVERIFY(!result.tooLarge);
    // The bytes that did arrive are dropped, as a partial body is no answer.
    QCOMPARE(result.body, QByteArray());
    QVERIFY(server.waitForEnded(1));
    QVERIFY(server.clientHungUp());
}

// The asynchronous clients' bound: a body past the cap ends the reply at
// once, and the device is held back and cut off rather than read on in the
// background after the abort, for as long as it sends.
void TestHttpExchange::boundedReplyHoldsAnEndlessBodyBack_data()
{
    QTest::addColumn<qint64>("totalBytes");
    QTest::addColumn<bool>("cutOff");
    QTest::addColumn<bool>("heldBack"); // the client hung up while the body still flowed
    QTest::newRow("exactly 64 KiB") << qint64(65536) << false << false;
    // One byte too many ends the reply, but by then the body has been sent, so there is nothing
    // left to hold back and heldBack is false.
    QTest::newRow("one byte over") << qint64(65537) << true << false;
    QTest::newRow("body without end") << qint64(256) * 1024 * 1024 << true << true;
}

void TestHttpExchange::boundedReplyHoldsAnEndlessBodyBack()
{
    QFETCH(qint64, totalBytes);
    QFETCH(bool, cutOff);
    QFETCH(bool, heldBack);

    loopback::StreamingServer::Body body;
    body.totalBytes = totalBytes;
    // With no length announced, the bound has to count the bytes that arrive.
    body.announceLength = false;
    loopback::StreamingServer server(body);
    QVERIFY(server.listen());

    // Declared before the reply so that it is destroyed after it. The manager is the reply's
    // parent and would otherwise delete it first, leaving the unique_ptr to delete it again.
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(server.baseUrl() + "/cgi-bin/x.cgi"))));
    // Long enough that only the cap can end the reply early.
    BoundedReply::bound(reply.get(), 60000, 65536);
    // The wait runs the event loop, which the reply needs in order to make progress.
    QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 60000));

    if (cutOff) {
        // This is the error QNetworkReply::abort() leaves. A BoundedReply caller sees a plain
        // cancellation, where HttpExchange reports ProtocolFailure and tooLarge.
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    } else {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // Within the cap the body is still unread when the reply finishes; the bound has not
        // consumed it.
        QCOMPARE(reply->readAll(), QByteArray(65536, 'x'));
    }
    if (heldBack) {
        QVERIFY(server.waitForEnded(1));
        QVERIFY(server.clientHungUp());
        // What went out is what the connection's buffers hold, never the flood.
        QVERIFY2(server.bodyBytesSent() < 32 * 1024 * 1024, qPrintable(QString::number(server.bodyBytesSent())));
    }
}

void TestHttpExchange::truenRead()
{
    const DigestCamera camera{ "admin", "truen" };
    loopback::Server server([&](const loopback::Request &r) {
        // There is no OK line here: a read succeeds by its key lines, unlike a write.
        return camera.handle(r, "SYS_TIMEZONE=9\nSYS_NTPDOMAIN=pool.ntp.org\n");
    });
    QVERIFY(server.listen());

    const TruenParamResult result =
        truenReadParams(loopbackCamera(server), { "SYS_TIMEZONE", "SYS_NTPDOMAIN" }, "admin", "truen");

    QVERIFY(result.succeeded());
    QCOMPARE(result.values.value("SYS_TIMEZONE"), QStringLiteral("9"));
    QCOMPARE(result.values.value("SYS_NTPDOMAIN"), QStringLiteral("pool.ntp.org"));
    QCOMPARE(server.requests().size(), 2);
    QVERIFY(!server.requests()[0].hasHeader("Authorization"));
    // The retry must repeat the bare request exactly. The keys appear in the order given, each
    // with the filler value 0, after the action.
    for (const loopback::Request &request : server.requests()) {
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target,
                 QByteArray("/httpapi/ReadParam?action=readparam&SYS_TIMEZONE=0&SYS_NTPDOMAIN=0"));
    }
}

void TestHttpExchange::truenWriteVerdict_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("succeeded");

    // Each row reaches the client as the answer to the accepted request, so the verdict comes from
    // the body alone: it has to hold "ok", in any case, directly followed by CR LF.
    QTest::newRow("capital OK line") << QByteArray("OK\r\n") << true;
    QTest::newRow("lower-case ok line") << QByteArray("ok\r\n") << true;
    // The ok need not fill its line or be the last one; "Ok" followed by CR LF is found between
    // other text.
    QTest::newRow("ok line inside a longer body") << QByteArray("SYS_REBOOT: Ok\r\nbye") << true;
    QTest::newRow("ok without line end") << QByteArray("OK") << false;
    QTest::newRow("ok with bare line feed") << QByteArray("OK\n") << false;
    QTest::newRow("error text") << QByteArray("ERROR\r\n") << false;
    QTest::newRow("empty body") << QByteArray() << false;
}

void TestHttpExchange::truenWriteVerdict()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, succeeded);

    const DigestCamera camera{ "admin", "truen" };
    loopback::Server server([&](const loopback::Request &r) { return camera.handle(r, body); });
    QVERIFY(server.listen());

    const TruenParamResult result = truenWriteParams(loopbackCamera(server), { { "SYS_REBOOT", "0" } }, "admin", "truen");
    QCOMPARE(result.succeeded(), succeeded);
    QCOMPARE(result.outcome, succeeded ? TruenParamResult::Succeeded : TruenParamResult::NotAccepted);
    // The body is kept whatever the verdict, so a caller can show the text of a refusal.
    QCOMPARE(result.body, body);
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(server.requests()[1].target, QByteArray("/httpapi/WriteParam?action=writeparam&SYS_REBOOT=0"));
}

void TestHttpExchange::truenWriteValueStaysOneValue_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // Sent unescaped, the ampersand would end the value at "x" and add a second parameter,
    // SYS_RESET_V2=7, a change nobody asked for.
    QTest::newRow("ampersand and a second key") << "SYS_NTPDOMAIN" << "x&SYS_RESET_V2=7";
    // The value holds a literal "%20", which has to arrive as those three characters. Its percent
    // sign must be escaped, or the camera would read a blank.
    QTest::newRow("blank, percent, equals") << "SYS_NTPDOMAIN" << "a b%20c=%";
    QTest::newRow("non-ASCII") << "SYS_NTPDOMAIN" << QString::fromUtf8("zeit.\xc3\xa9\xe6\x97\xa5.example");
    // Adds a hash sign, which unescaped would begin the fragment and cut the rest off, and a plus
    // sign, which many servers read as a blank.
    QTest::newRow("everything at once") << "SYS_REMOTEUPGRADEUSERINFO"
                                        << QString::fromUtf8("u=admin&p=p%41ss w\xc3\xb6rd#frag?x+y");
    // The key has to be sent with nothing after the equals sign, not left out.
    QTest::newRow("empty value") << "SYS_NTPDOMAIN" << "";
}

void TestHttpExchange::truenWriteValueStaysOneValue()
{
    QFETCH(QString, key);
    QFETCH(QString, value);

    const DigestCamera camera{ "admin", "truen" };
    loopback::Server server([&](const loopback::Request &r) { return camera.handle(r, "OK\r\n"); });
    QVERIFY(server.listen());

    const TruenParamResult result = truenWriteParams(loopbackCamera(server), { { key, value } }, "admin", "truen");
    QVERIFY(result.succeeded());

    const QList<QPair<QString, QString>> expected = { { "action", "writeparam" }, { key, value } };
    QCOMPARE(server.requests().size(), 2);
    // The bare first request already carries the complete write, so it has to be escaped as
    // carefully as the retry.
    QCOMPARE(server.requests()[0].queryPairs(), expected);
    QCOMPARE(server.requests()[1].queryPairs(), expected);
}

// An OK from a device that asked for no account does not count as success. The outcome is
// NoChallenge after a single request, although that request already carried the write.
void TestHttpExchange::truenWithoutChallengeFails()
{
    loopback::Server server([](const loopback::Request &) {
        loopback::Response r;
        r.body = "OK\r\n";
        return r;
    });
    QVERIFY(server.listen());

    const TruenParamResult result = truenWriteParams(loopbackCamera(server), { { "SYS_RESET_V2", "7" } }, "admin", "truen");
    QCOMPARE(result.outcome, TruenParamResult::NoChallenge);
    QVERIFY(!result.succeeded());
    QCOMPARE(server.requests().size(), 1);
}

void TestHttpExchange::truenRefusedAccount()
{
    const DigestCamera camera{ "admin", "truen" };
    loopback::Server server([&](const loopback::Request &r) { return camera.handle(r, "OK\r\n"); });
    QVERIFY(server.listen());

    // The user matches and the password does not, so the second 401 comes from the response hash.
    // AccountRefused tells the caller this apart from NotAccepted, where the account was right and
    // the body was not.
    const TruenParamResult result = truenWriteParams(loopbackCamera(server), { { "SYS_REBOOT", "0" } }, "admin", "wrong");
    QCOMPARE(result.outcome, TruenParamResult::AccountRefused);
    QCOMPARE(result.errorName(), QStringLiteral("AuthenticationRequiredError"));
    QCOMPARE(server.requests().size(), 2); // never a third attempt
}

void TestHttpExchange::truenTimeouts_data()
{
    QTest::addColumn<int>("answeredRequests");
    QTest::newRow("first request unanswered") << 0;
    QTest::newRow("Digest retry unanswered") << 1;
}

void TestHttpExchange::truenTimeouts()
{
    QFETCH(int, answeredRequests);

    const DigestCamera camera{ "admin", "truen" };
    // Declared before the server, whose handler counts in it by reference, so that it outlives the
    // server.
    int seen = 0;
    loopback::Server server([&](const loopback::Request &r) {
        // The old value is compared, so with answeredRequests at 1 the first request (0) gets its
        // challenge and the second (1) gets silence.
        if (seen++ >= answeredRequests) {
            loopback::Response silent;
            silent.silent = true;
            return silent;
        }
        return camera.handle(r, "OK\r\n");
    });
    QVERIFY(server.listen());

    const TruenParamResult result = truenWriteParams(loopbackCamera(server), { { "SYS_REBOOT", "0" } }, "admin", "truen");
    QCOMPARE(result.outcome, TruenParamResult::NetworkError);
    QVERIFY(result.timedOut);
    QCOMPARE(result.networkError, QNetworkReply::TimeoutError);
    // The unanswered request is the last one: one in all if the first is met with silence, two if
    // the Digest retry is.
    QCOMPARE(server.requests().size(), answeredRequests + 1);
}

void TestHttpExchange::truenReadLines_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("values");

    // Keys are listed in ascending order because QMap::keys() returns them sorted; values()
    // follows the same order, so the two lists pair up.
    QTest::newRow("one key per line") << QByteArray("A=1\nB=two\n") << QStringList{ "A", "B" } << QStringList{ "1", "two" };
    QTest::newRow("CR LF line ends") << QByteArray("A=1\r\nB=2\r\n") << QStringList{ "A", "B" } << QStringList{ "1", "2" };
    // The line is split at its first equals sign; later ones belong to the value.
    QTest::newRow("value holding equals signs") << QByteArray("SYS_CURRENTTIME=2024-01-02=x\n")
                                                << QStringList{ "SYS_CURRENTTIME" } << QStringList{ "2024-01-02=x" };
    QTest::newRow("last line without line end") << QByteArray("A=1\nB=2") << QStringList{ "A", "B" } << QStringList{ "1", "2" };
    // An empty value still makes an entry, so a caller can tell a blank setting from a key that
    // was not returned.
    QTest::newRow("empty value") << QByteArray("A=\n") << QStringList{ "A" } << QStringList{ "" };
    // A plain QMap insert would leave the last value, 2; the parser has to keep the one it met
    // first.
    QTest::newRow("first of a repeated key") << QByteArray("A=1\nA=2\n") << QStringList{ "A" } << QStringList{ "1" };
    // Three kinds of line are passed over without ending the parse: one without an equals sign,
    // one with nothing before it, and an empty one.
    QTest::newRow("junk lines skipped") << QByteArray("<html>\n=orphan\n\nA=1\n") << QStringList{ "A" } << QStringList{ "1" };
    QTest::newRow("empty body") << QByteArray() << QStringList{} << QStringList{};
}

void TestHttpExchange::truenReadLines()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, values);

    const QMap<QString, QString> parsed = parseTruenParamLines(body);
    QCOMPARE(parsed.keys(), keys);
    QCOMPARE(parsed.values(), values);
}

// Supplies a main() with a QCoreApplication, which gives the sockets and timers their event loop
// without needing a display.
QTEST_GUILESS_MAIN(TestHttpExchange)
#include "tst_http_exchange.moc"
