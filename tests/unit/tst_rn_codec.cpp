/*
 * Checks how RnCodec reads a camera's text answers and how RnCodecClient turns them into signals
 * over real HTTP on the loopback interface. The first tests feed literal bodies to the parsing
 * functions. The later ones start a loopback server, send a view or an apply, wait on a signal spy
 * and then compare the outcome and the requests the server recorded. Settings are redirected once
 * before the first test and cleared before each one, so a test stores its own time-outs. Apart
 * from the logging test, the network tests also check that pending() is back at 0, since a request
 * left open would otherwise go unnoticed.
 */
#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "TestSettings.h"

#include "bulk/RnCodecClient.h"
#include "protocol/RnCodec.h"

#include <QNetworkAccessManager>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The RN cameras' codec CGI: what the answers mean, and the exact requests
// the client sends to a camera on 127.0.0.1, its Digest retry included.
class TestRnCodec : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;

private slots:
    // Qt Test runs these slots in the order declared here and takes a test's rows from the slot of
    // the same name ending in _data, so the two must be renamed together.
    void initTestCase();
    void init();
    void parseCodecReply_data();
    void parseCodecReply();
    void viewAnswer_data();
    void viewAnswer();
    void applyJudgement_data();
    void applyJudgement();

    void requestsCarryTheExactQueries_data();
    void requestsCarryTheExactQueries();
    void digestRetryIsSentOnceAndJudged_data();
    void digestRetryIsSentOnceAndJudged();
    void silentCameraEndsAsNoAnswer();
    void answersAreBoundByWhatTheyAsk_data();
    void answersAreBoundByWhatTheyAsk();
    void answerIsLoggedAsAnExcerpt_data();
    void answerIsLoggedAsAnExcerpt();
    void refusedAddressSendsNothing();
    void answersGoToTheirRowAndRun();
};

void TestRnCodec::initTestCase()
{
    // A failed check in initTestCase() stops the run before the first test, so init() never clears
    // settings that have not been redirected. The directory is a member and lasts as long as the
    // test object.
    QVERIFY(m_settings.isValid());
    testsupport::useTestSettings(QStringLiteral("tst_rn_codec"), m_settings.path());
}

// Qt Test calls this before each data row as well as before each plain test, so time-outs stored
// by one row cannot leak into the next.
void TestRnCodec::init()
{
    // Every test starts on the built-in time-outs.
    QSettings().clear();
}

// The expected list is ordered by meaning, not by line: the profile value stands first, codec
// values follow, and a key such as resolution adds nothing. A missing profile line leaves no
// placeholder, so the codec then sits at index 0.
void TestRnCodec::parseCodecReply_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("normal") << "profile_no=1\r\ncodec=3\r\nresolution=1920x1080\r\n" << QStringList{ "1", "3" };
    QTest::newRow("codec line first") << "codec=2\r\nprofile_no=0\r\n" << QStringList{ "0", "2" };
    // The later codec value goes ahead of the earlier one: codec=1 followed by codec=2 gives 0, 2,
    // 1, so whoever takes index 1 gets the last line's value.
    QTest::newRow("last codec line wins") << "profile_no=0\r\ncodec=1\r\ncodec=2\r\n" << QStringList{ "0", "2", "1" };
    QTest::newRow("no profile line") << "codec=1\r\n" << QStringList{ "1" };
    // A value runs to the end of its line, so the ampersand and the second key become part of the
    // profile value, and the list has one entry instead of two.
    QTest::newRow("both keys on one line") << "profile_no=0&codec=1\r\n" << QStringList{ "0&codec=1" };
    QTest::newRow("upper-case key") << "PROFILE_NO=0\r\ncodec=1\r\n" << QStringList{ "1" };
}

void TestRnCodec::parseCodecReply()
{
    QFETCH(QString, body);
    QFETCH(QStringList, values);
    QCOMPARE(RnCodec::parseCodecReply(body), values);
}

void TestRnCodec::viewAnswer_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("profile");
    QTest::addColumn<QString>("text");
    QTest::newRow("H.264 on 0") << "profile_no=0\r\ncodec=1\r\n" << true << 0 << "H.264";
    QTest::newRow("MJPEG on 1") << "profile_no=1\r\ncodec=2\r\n" << true << 1 << "MJPEG";
    // Codec 1 reads as H.264 and 2 as MJPEG; the 7 in this row is neither and must still give a
    // valid answer, with H.265 as its text.
    QTest::newRow("anything else is H.265") << "profile_no=1\r\ncodec=7\r\n" << true << 1 << "H.265";
    // The answer's own profile line names the cell, whatever was asked.
    QTest::newRow("profile other than 0") << "profile_no=5\r\ncodec=1\r\n" << true << 1 << "H.264";
    QTest::newRow("no codec key") << "profile_no=0\r\nbitrate=4000\r\n" << false << 0 << "";
    QTest::newRow("no profile key") << "codec=1\r\n" << false << 0 << "";
    // Both keys present but not on lines of their own: nothing is read past
    // the end of the values.
    QTest::newRow("keys on one line") << "profile_no=0&codec=1\r\n" << false << 0 << "";
    QTest::newRow("upper-case profile key") << "PROFILE_NO=0\r\ncodec=1\r\n" << false << 0 << "";
}

void TestRnCodec::viewAnswer()
{
    QFETCH(QString, body);
    QFETCH(bool, valid);
    QFETCH(int, profile);
    QFETCH(QString, text);
    const RnCodec::ViewAnswer answer = RnCodec::readViewAnswer(body);
    QCOMPARE(answer.valid, valid);
    // For an invalid answer the row's profile and text are mere fillers: the test fixes nothing
    // about what those two fields hold then.
    if (valid) {
        QCOMPARE(answer.profile, profile);
        QCOMPARE(answer.codecText, text);
    }
}

void TestRnCodec::applyJudgement_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("good");
    QTest::newRow("ok with result") << "OK\r\nresult : 1\r\n" << true;
    QTest::newRow("ok alone") << "ok" << false;
    QTest::newRow("result alone") << "result : 1" << false;
    QTest::newRow("ng") << "NG\r\nresult : 0\r\n" << false;
    // This is PHP's message for a script stopped by its time limit. It counts as good without an
    // OK or a result line, while the next row shows that another fatal error does not.
    QTest::newRow("time-out message")
        << "<b>Fatal error</b>: Maximum execution time of 10 seconds exceeded in basic.cgi" << true;
    QTest::newRow("other fatal error") << "Fatal error: Allowed memory size exhausted" << false;
    QTest::newRow("empty") << "" << false;
}

void TestRnCodec::applyJudgement()
{
    QFETCH(QString, body);
    QFETCH(bool, good);
    QCOMPARE(RnCodec::applyAnswerIsGood(body), good);
}

// codecIndex is the client's own index, not the number on the wire: 0 goes out as codec=1 and 1 as
// codec=3. View rows carry a filler there, because requestView() takes no codec.
void TestRnCodec::requestsCarryTheExactQueries_data()
{
    QTest::addColumn<bool>("apply");
    QTest::addColumn<int>("profile");
    QTest::addColumn<int>("codecIndex");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("view 0") << false << 0 << 0
                            << QByteArray("/cgi-bin/admin/basic.cgi?msubmenu=video&action=view&profile_no=0");
    QTest::newRow("view 1") << false << 1 << 0
                            << QByteArray("/cgi-bin/admin/basic.cgi?msubmenu=video&action=view&profile_no=1");
    QTest::newRow("apply H.264 to 0")
        << true << 0 << 0 << QByteArray("/cgi-bin/admin/basic.cgi?msubmenu=video&action=apply&profile_no=0&codec=1");
    QTest::newRow("apply H.265 to 1")
        << true << 1 << 1 << QByteArray("/cgi-bin/admin/basic.cgi?msubmenu=video&action=apply&profile_no=1&codec=3");
}

void TestRnCodec::requestsCarryTheExactQueries()
{
    QFETCH(bool, apply);
    QFETCH(int, profile);
    QFETCH(int, codecIndex);
    QFETCH(QByteArray, target);

    // One body serves both kinds of request: the two keys satisfy a view, the OK with result : 1
    // an apply. Its profile is fixed at 1, so the row that asks for profile 0 can tell the
    // answered profile from the requested one.
    loopback::Server server([](const loopback::Request &) {
        return loopback::Response::ok("profile_no=1\r\ncodec=2\r\nOK\r\nresult : 1\r\n");
    });
    QVERIFY(server.listen());
    QNetworkAccessManager manager;
    RnCodecClient client(&manager);
    client.setAccount({ QStringLiteral("admin"), QStringLiteral("pw") });
    QSignalSpy views(&client, &RnCodecClient::viewAnswered);
    QSignalSpy applies(&client, &RnCodecClient::applyAnswered);

    if (apply)
        QVERIFY(client.requestApply(QStringLiteral("127.0.0.1"), server.port(), profile, codecIndex));
    else
        QVERIFY(client.requestView(QStringLiteral("127.0.0.1"), server.port(), profile));
    QSignalSpy &answered = apply ? applies : views;
    QVERIFY(answered.wait(10000));

    QCOMPARE(server.requests().size(), 1);
    const loopback::Request &sent = server.requests().first();
    QCOMPARE(sent.method, QByteArray("GET"));
    QCOMPARE(sent.target, target);
    // Nothing of the account rides on a request the camera has not asked for.
    QVERIFY(!sent.hasHeader("Authorization"));
    QCOMPARE(answered.first().at(0).toString(), QStringLiteral("127.0.0.1"));
    if (apply) {
        QCOMPARE(answered.first().at(1).value<RnCodecClient::ApplyOutcome>(), RnCodecClient::ApplyOutcome::Success);
    } else {
        // The answer's own profile line, not the one asked for, names the cell.
        QCOMPARE(answered.first().at(1).value<RnCodecClient::ViewOutcome>(), RnCodecClient::ViewOutcome::Loaded);
        QCOMPARE(answered.first().at(2).toInt(), 1);
        QCOMPARE(answered.first().at(3).toString(), QStringLiteral("MJPEG"));
    }
    QCOMPARE(client.pending(), 0);
}

// Both rows expect two requests, the plain one and the answer to the challenge. A client that kept
// trying after the second refusal would push the count to three or more. A refused login reports
// an empty text.
void TestRnCodec::digestRetryIsSentOnceAndJudged_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");
    // Colon, slash and at-sign separate the parts of a URL, so a password placed in the address
    // would upset the target compared in the test.
    QTest::newRow("right password") << "s3cret:/@" << 2 << int(RnCodecClient::ApplyOutcome::Success)
                                    << "OK\r\nresult : 1\r\n";
    QTest::newRow("wrong password: refused twice") << "wrong" << 2 << int(RnCodecClient::ApplyOutcome::LoginFailed)
                                                   << "";
}

void TestRnCodec::digestRetryIsSentOnceAndJudged()
{
    QFETCH(QString, password);
    QFETCH(int, requests);
    QFETCH(int, outcome);
    QFETCH(QString, text);

    loopback::DigestDoor door;
    door.user = "admin";
    door.password = "s3cret:/@";
    loopback::Server server(
        [&door](const loopback::Request &request) { return door.handle(request, "OK\r\nresult : 1\r\n"); });
    QVERIFY(server.listen());
    QNetworkAccessManager manager;
    RnCodecClient client(&manager);
    client.setAccount({ QStringLiteral("admin"), password });
    QSignalSpy applies(&client, &RnCodecClient::applyAnswered);

    QVERIFY(client.requestApply(QStringLiteral("127.0.0.1"), server.port(), 0, 1));
    QVERIFY(applies.wait(10000));
    QCOMPARE(applies.size(), 1);
    QCOMPARE(applies.first().at(1).value<RnCodecClient::ApplyOutcome>(), RnCodecClient::ApplyOutcome(outcome));
    QCOMPARE(applies.first().at(2).toString(), text);

    // A failed comparison leaves the test function, so this size check has to stay ahead of the
    // indexing below; both rows expect 2, which keeps at(1) in range.
    QCOMPARE(server.requests().size(), requests);
    const QByteArray target = "/cgi-bin/admin/basic.cgi?msubmenu=video&action=apply&profile_no=0&codec=3";
    QCOMPARE(server.requests().at(0).target, target);
    QVERIFY(!server.requests().at(0).hasHeader("Authorization"));
    // The repeat is the same GET with an answer to the challenge.
    const loopback::Request &retry = server.requests().at(1);
    QCOMPARE(retry.target, target);
    // Digest sends a hash in place of the password. The hash covers the uri, which therefore has
    // to be the full target with its query, and nc is 00000001 because the nonce is used for the
    // first time.
    const auto params = loopback::digestParams(retry.header("Authorization"));
    QCOMPARE(params.value("username"), QByteArray("admin"));
    QCOMPARE(params.value("realm"), QByteArray("Loopback Camera"));
    QCOMPARE(params.value("nonce"), QByteArray("bm9uY2U6MTIzNA=="));
    QCOMPARE(params.value("uri"), target);
    QCOMPARE(params.value("qop"), QByteArray("auth"));
    QCOMPARE(params.value("nc"), QByteArray("00000001"));
    QVERIFY(!retry.header("Authorization").contains(password.toUtf8()));
    QCOMPARE(client.pending(), 0);
}

// The two limits arrive by different ways: the apply's 600 ms from the setting, the view's 300 ms
// from setTimeoutMs(). Both requests are open at once on one client, and each must end in a
// NoAnswer signal of its own kind.
void TestRnCodec::silentCameraEndsAsNoAnswer()
{
    QSettings().setValue(QStringLiteral("http/commandTimeoutMs"), 600);
    loopback::Server server([](const loopback::Request &) { return loopback::Response::hang(); });
    QVERIFY(server.listen());
    QNetworkAccessManager manager;
    RnCodecClient client(&manager);
    client.setTimeoutMs(300);
    QSignalSpy applies(&client, &RnCodecClient::applyAnswered);
    QSignalSpy views(&client, &RnCodecClient::viewAnswered);

    QVERIFY(client.requestApply(QStringLiteral("127.0.0.1"), server.port(), 1, 0));
    QVERIFY(client.requestView(QStringLiteral("127.0.0.1"), server.port(), 0));
    // The apply waits out the command time-out, the view the HTTP time-out.
    QTRY_COMPARE_WITH_TIMEOUT(applies.size() + views.size(), 2, 30000);
    QCOMPARE(applies.first().at(1).value<RnCodecClient::ApplyOutcome>(), RnCodecClient::ApplyOutcome::NoAnswer);
    QCOMPARE(views.first().at(1).value<RnCodecClient::ViewOutcome>(), RnCodecClient::ViewOutcome::NoAnswer);
    QCOMPARE(client.pending(), 0);
}

// A camera that takes a new codec restarts its encoder before it answers:
// an apply is waited for up to the command time-out, a view up to the HTTP
// time-out, each whatever the other is.
void TestRnCodec::answersAreBoundByWhatTheyAsk_data()
{
    QTest::addColumn<bool>("apply");
    QTest::addColumn<int>("httpTimeoutMs");
    QTest::addColumn<int>("commandTimeoutMs");
    QTest::addColumn<bool>("answered"); // the camera answers 1.5 s after the request

    // The camera's 1500 ms lies between 300 and 5000, so in each row exactly one of the two limits
    // has passed when it answers. For an apply the command limit decides: 5000 lets the answer in,
    // 300 gives up before it.
    QTest::newRow("apply, past the HTTP time-out") << true << 300 << 5000 << true;
    QTest::newRow("apply, past the command time-out") << true << 5000 << 300 << false;
    // For a view the HTTP limit decides, so the same pair of numbers gives the opposite result:
    // 300 ends it as NoAnswer although the command limit is 5000.
    QTest::newRow("view, past the HTTP time-out") << false << 300 << 5000 << false;
    QTest::newRow("view, past the command time-out") << false << 5000 << 300 << true;
}

void TestRnCodec::answersAreBoundByWhatTheyAsk()
{
    QFETCH(bool, apply);
    QFETCH(int, httpTimeoutMs);
    QFETCH(int, commandTimeoutMs);
    QFETCH(bool, answered);

    QSettings settings;
    settings.setValue(QStringLiteral("http/timeoutMs"), httpTimeoutMs);
    settings.setValue(QStringLiteral("http/commandTimeoutMs"), commandTimeoutMs);
    loopback::Server server([](const loopback::Request &request) {
        loopback::Response response = loopback::Response::ok(
            request.query().value("action") == QLatin1String("apply") ? "OK\r\nresult : 1\r\n"
                                                                      : "profile_no=0\r\ncodec=1\r\n");
        response.delayMs = 1500;
        return response;
    });
    QVERIFY(server.listen());
    QNetworkAccessManager manager;
    RnCodecClient client(&manager);
    QSignalSpy applies(&client, &RnCodecClient::applyAnswered);
    QSignalSpy views(&client, &RnCodecClient::viewAnswered);

    QVERIFY(apply ? client.requestApply(QStringLiteral("127.0.0.1"), server.port(), 0, 1)
                  : client.requestView(QStringLiteral("127.0.0.1"), server.port(), 0));
    QTRY_COMPARE_WITH_TIMEOUT(applies.size() + views.size(), 1, 30000);
    if (apply) {
        QCOMPARE(applies.first().at(1).value<RnCodecClient::ApplyOutcome>(),
                 answered ? RnCodecClient::ApplyOutcome::Success : RnCodecClient::ApplyOutcome::NoAnswer);
    } else {
        QCOMPARE(views.first().at(1).value<RnCodecClient::ViewOutcome>(),
                 answered ? RnCodecClient::ViewOutcome::Loaded : RnCodecClient::ViewOutcome::NoAnswer);
    }
    // A request that ran out of time is not sent again: the count is 1 in the NoAnswer rows too.
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(client.pending(), 0);
}

// The camera chooses its answer, an error page included; one that echoes
// the request reaches the log only as the short excerpt, the password masked.
void TestRnCodec::answerIsLoggedAsAnExcerpt_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("outcome");
    QTest::newRow("answer") << 200 << int(RnCodecClient::ApplyOutcome::Refused);
    QTest::newRow("error page") << 500 << int(RnCodecClient::ApplyOutcome::NoAnswer);
}

void TestRnCodec::answerIsLoggedAsAnExcerpt()
{
    QFETCH(int, status);
    QFETCH(int, outcome);
    loopback::DigestDoor door;
    door.user = "admin";
    door.password = echolog::password().toUtf8();
    loopback::Server server([&](const loopback::Request &request) {
        loopback::Response response = door.handle(request, echolog::body());
        // Only the answer to an accepted login takes the row's status. The challenge has to pass
        // unchanged, or the client would not send the second request that leads to the echoed
        // body.
        if (response.status == 200) {
            response.status = status;
            response.reason = status == 200 ? "OK" : "Internal Server Error";
        }
        return response;
    });
    QVERIFY(server.listen());
    QNetworkAccessManager manager;
    RnCodecClient client(&manager);
    client.setAccount({ QStringLiteral("admin"), echolog::password() });
    QSignalSpy applies(&client, &RnCodecClient::applyAnswered);

    LogCapture log;
    QVERIFY(client.requestApply(QStringLiteral("127.0.0.1"), server.port(), 0, 1));
    QVERIFY(applies.wait(10000));
    QCOMPARE(applies.first().at(1).value<RnCodecClient::ApplyOutcome>(), RnCodecClient::ApplyOutcome(outcome));
    QCOMPARE(server.requests().size(), 2);
    // This check finds lines that show too much, the next one demands that the excerpt is there.
    // Both are needed, since a client that logged nothing at all would pass the first.
    QVERIFY2(echolog::offendingLine(log.lines()).isEmpty(), qPrintable(echolog::offendingLine(log.lines())));
    QVERIFY(echolog::showsExcerpt(log.lines()));
}

void TestRnCodec::refusedAddressSendsNothing()
{
    QNetworkAccessManager manager;
    RnCodecClient client(&manager);
    QVERIFY(!client.requestView(QStringLiteral("10.0.0.1/evil"), QStringLiteral("80"), 0));
    // In a URL an at-sign ends the user part, so this port text would turn the name behind it into
    // the host, and the request would go somewhere else.
    QVERIFY(!client.requestApply(QStringLiteral("10.0.0.1"), QStringLiteral("80@example.org"), 0, 0));
    QVERIFY(!client.requestView(QStringLiteral("10.0.0.1"), QStringLiteral("80"), 2));
    QCOMPARE(client.pending(), 0);
}

// Cameras at one address are told apart by the row each request names; a
// challenge that comes after its run has ended is neither answered with a
// retry nor reported.
void TestRnCodec::answersGoToTheirRowAndRun()
{
    loopback::DigestDoor door;
    door.user = "admin";
    door.password = "pw";
    // later() holds each answer back until answerDeferred() is called, which lets the test stop
    // between a request and its answer and change the run there.
    loopback::Server server([&door](const loopback::Request &request) {
        return loopback::Response::later(door.handle(request, "profile_no=0\r\ncodec=1\r\n"));
    });
    QVERIFY(server.listen());
    QNetworkAccessManager manager;
    RnCodecClient client(&manager);
    client.setAccount({ QStringLiteral("admin"), QStringLiteral("pw") });
    QSignalSpy views(&client, &RnCodecClient::viewAnswered);

    client.setRun(1);
    QVERIFY(client.requestView(QStringLiteral("127.0.0.1"), server.port(), 0, QStringLiteral("00:00:00:00:00:0B")));
    QTRY_COMPARE(server.deferredCount(), 1);
    server.answerDeferred();
    QTRY_COMPARE(server.deferredCount(), 1); // the retry with the account
    server.answerDeferred();
    QVERIFY(views.wait(10000));
    QCOMPARE(views.first().at(0).toString(), QStringLiteral("00:00:00:00:00:0B"));
    QCOMPARE(views.first().at(1).value<RnCodecClient::ViewOutcome>(), RnCodecClient::ViewOutcome::Loaded);

    views.clear();
    QVERIFY(client.requestView(QStringLiteral("127.0.0.1"), server.port(), 0, QStringLiteral("00:00:00:00:00:0B")));
    QTRY_COMPARE(server.deferredCount(), 1);
    // The open request now belongs to run 1 while the client is on run 2. Once the held challenge
    // is released, the request must leave pending() without a retry and without a signal.
    client.setRun(2);
    server.answerDeferred();
    QTRY_COMPARE(client.pending(), 0);
    // Two requests come from the completed exchange and one from the abandoned one; a retry on
    // behalf of the old run would make it four.
    QCOMPARE(server.requests().size(), 3);
    QCOMPARE(views.count(), 0);
}

QTEST_GUILESS_MAIN(TestRnCodec)
#include "tst_rn_codec.moc"
