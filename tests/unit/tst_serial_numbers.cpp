/*
 * Checks how serial numbers are fetched from two sorts of device, in three layers: parsing
 * functions fed with literal replies, single queries through CDiscoverDevices against one loopback
 * device, and whole passes over a table of devices. A GLINT record is asked with two POSTs, the
 * second built from the first reply; an RN record is asked for /brand.xml, then again with a
 * Digest login. A query that gets no usable serial returns a text in its place: N/A, EMPTY, Login
 * Failed or Login Required. The tests share the global common account and the captured log lines,
 * both cleared before each test.
 */
#include "LogCapture.h"
#include "LoopbackHttpServer.h"

#include "discovery/CDiscoverDevices.h"
#include "base/ProcessState.h"
#include "discovery/SerialNumberQueries.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// The object is left open: the second body continues it with members taken from the first reply
// and closes the brace itself.
const QByteArray kGlintHead = "{\"command\": \"setup/general/system\",\"method\": \"get\"";
const QByteArray kGlintFirstBody = R"({"command": "setup/general/system","method": "get"})";
// The phrase Missing Parameter is what sends the exchange on to its second POST. It stands under
// result in mixed case here, and under error in lower case in some of the rows below.
const QByteArray kGlintFirstReply =
    R"({"result": "Missing Parameter", "reply": {"token": "7f3a", "apiVersion": "20230115", "model": "TZR"}})";
// Globals of one source file are initialised in the order of their definitions, so this must stay
// below kGlintHead. It holds the first reply's details without blanks and without apiVersion:
// token 7f3a, then model TZR.
const QByteArray kGlintSecondBody = kGlintHead + R"(,"token":"7f3a","model":"TZR"})";

QByteArray glintSecondReply(const QByteArray &serialMember)
{
    return R"({"error": "0", "reply": {)" + serialMember + R"(, "model": "TZR-N1632"}})";
}

// A GLINT recorder's /api/publicCmd: the first POST gets firstReply, a POST
// of exactly the expected second body gets secondReply.
loopback::Response glintApi(const loopback::Request &r, const QByteArray &firstReply, const QByteArray &secondReply)
{
    if (r.method != "POST" || r.path() != "/api/publicCmd") {
        loopback::Response notFound;
        notFound.status = 404;
        notFound.reason = "Not Found";
        return notFound;
    }
    if (r.body == kGlintFirstBody)
        return loopback::Response::ok(firstReply);
    if (r.body == kGlintSecondBody)
        return loopback::Response::ok(secondReply);
    // A second body that differs by a single byte ends here. The error is not 0, so the query
    // gives N/A and the mismatch shows up in the test.
    return loopback::Response::ok(R"({"error": "-3", "reply": "bad request"})");
}

QByteArray brand(const QByteArray &serial)
{
    return "<?xml version=\"1.0\"?><brand><model>QZC-B2100</model><sn>" + serial + "</sn></brand>";
}

// Both ports get the same value, so a test that cares which one is used has to overwrite one of
// them. N/A is the starting serial, and the pass test relies on it to notice a record that has
// been written.
camInfo device(const QString &type, const QString &port, const QString &mac)
{
    camInfo record;
    record.type = type;
    record.ip = QStringLiteral("127.0.0.1");
    record.httpPort = port;
    record.webPort = port;
    record.mac = mac;
    record.serialNumber = QStringLiteral("N/A");
    return record;
}

LogTap g_diagnostics;

} // namespace

class TestSerialNumbers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void glintSecondBody_data();
    void glintSecondBody();
    void glintSerial_data();
    void glintSerial();
    void zepoSerial_data();
    void zepoSerial();

    void glintExchange_data();
    void glintExchange();
    void zepoExchange_data();
    void zepoExchange();

    void passWritesTheTableAtTheEnd();
    void passRunsDevicesSideBySide();

    void serialIsLoggedAsAnExcerpt_data();
    void serialIsLoggedAsAnExcerpt();

private:
    QTemporaryDir m_settingsDir;
};

void TestSerialNumbers::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // A default-constructed QSettings finds its storage by these two names, and setPath() does not
    // move objects that exist already, so all three calls come before the first QSettings below.
    QCoreApplication::setOrganizationName(QStringLiteral("VextraTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_serial_numbers"));
    QVERIFY(m_settingsDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
    QSettings settings;
    // Short, so that the hanging devices below end their waits quickly, yet
    // long enough for 40 loopback devices under a sanitizer on a busy machine.
    settings.setValue(QStringLiteral("http/timeoutMs"), 1500);
    // The queries fall back on this account when no complete common one is set; rows of
    // zepoExchange depend on both values.
    settings.setValue(QStringLiteral("accounts/camera/user"), QStringLiteral("factory"));
    settings.setValue(QStringLiteral("accounts/camera/password"), QStringLiteral("factory-pw"));
    g_diagnostics.keeping = true;
        g_diagnostics.install();
}

void TestSerialNumbers::init()
{
    // The common account is process-wide, so without this one test's login would carry over into
    // the next. Left empty, it makes the camera query use the default account from the settings.
    commonUsername.clear();
    commonPassword.clear();
    g_diagnostics.lines.clear();
}

void TestSerialNumbers::cleanupTestCase()
{
    g_diagnostics.uninstall();
}

void TestSerialNumbers::glintSecondBody_data()
{
    QTest::addColumn<QByteArray>("firstReply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("secondBody");

    QTest::newRow("details after a blank, version member dropped") << kGlintFirstReply << true << kGlintSecondBody;
    // The character after the colon is skipped: a blank in the other rows, the opening quote here,
    // which leaves x and its closing quote. The version cut matches 24 characters counted from the
    // comma before it. That is the whole member for the eight-character 20230115, but v1.02.003
    // has nine, so its closing quote remains in the expected text.
    QTest::newRow("no blank after the colon")
        << QByteArray(R"({"error":"missing parameter","reply":"x","apiVersion":"v1.02.003","session":"9"})") << true
        << kGlintHead + R"(,x"","session":"9"})";
    // Blanks inside values go as well, so ab cd becomes abcd, and the error member behind the
    // reply object is carried along into the second body.
    QTest::newRow("no version member")
        << QByteArray(R"({"reply": {"token": "ab cd"}, "error": "missing parameter"})") << true
        << kGlintHead + R"(,"token":"abcd","error":"missingparameter"})";
    QTest::newRow("no reply member") << QByteArray(R"({"error": "missing parameter"})") << false << QByteArray();
}

void TestSerialNumbers::glintSecondBody()
{
    QFETCH(QByteArray, firstReply);
    QFETCH(bool, ok);
    // Seeded with the opposite of the expected value, so a function that never writes its flag
    // fails the comparison below.
    bool built = !ok;
    QTEST(SerialNumbers::glintSecondBody(firstReply, &built), "secondBody");
    QCOMPARE(built, ok);
}

void TestSerialNumbers::glintSerial_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("serial");

    QTest::newRow("quoted after a blank") << glintSecondReply(R"("serialNo": "GL0A17733")") << true << "GL0A17733";
    QTest::newRow("no blank") << QByteArray(R"({"serialNo":"NR55","x":1})") << true << "NR55";
    // An empty value counts as found, and only a missing member returns false. glintExchange()
    // shows the difference to the user: EMPTY for the first, N/A for the second.
    QTest::newRow("empty value") << glintSecondReply(R"("serialNo": "")") << true << "";
    QTest::newRow("no serialNo member") << QByteArray(R"({"error": "0", "reply": {"model": "x"}})") << false << "";
}

void TestSerialNumbers::glintSerial()
{
    QFETCH(QByteArray, reply);
    QString serial;
    QTEST(SerialNumbers::glintSerialFromReply(reply, &serial), "found");
    QTEST(serial, "serial");
}

void TestSerialNumbers::zepoSerial_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text"); // what the column shows; "N/A": not found

    QTest::newRow("serial") << brand("ZP2107A00391") << "ZP2107A00391";
    QTest::newRow("case kept") << brand("zp-Mixed9") << "zp-Mixed9";
    QTest::newRow("empty") << brand("") << "EMPTY";
    // A device that itself writes N/A, in either case and even inside other text, is shown as
    // EMPTY, which sets it apart from a serial that was not found.
    QTest::newRow("says N/A") << brand("N/A") << "EMPTY";
    QTest::newRow("says n/a inside") << brand("SN n/a yet") << "EMPTY";
    // FFffFF is a run of six F in mixed case, enough to count as blank; the next row has a run of
    // five and stays a serial.
    QTest::newRow("blank flash") << brand("00FFffFF12") << "EMPTY";
    QTest::newRow("five F are a serial") << brand("FFFFF1") << "FFFFF1";
    QTest::newRow("no opening tag") << QByteArray("<brand><serial>1</serial></brand>") << "N/A";
    QTest::newRow("no closing tag") << QByteArray("<brand><sn>123") << "N/A";
    // The closing tag is looked for behind the opening one, so the one in front does not count and
    // the serial has no end.
    QTest::newRow("closing tag only before the opening one") << QByteArray("</sn><sn>123") << "N/A";
}

void TestSerialNumbers::zepoSerial()
{
    QFETCH(QByteArray, body);
    QString serial;
    const QString text = SerialNumbers::zepoSerialFromBrand(body, &serial) ? SerialNumbers::zepoSerialText(serial)
                                                                           : SerialNumbers::notAvailable();
    QTEST(text, "text");
}

void TestSerialNumbers::glintExchange_data()
{
    QTest::addColumn<QByteArray>("firstReply");
    QTest::addColumn<QByteArray>("secondReply");
    QTest::addColumn<int>("hangAt"); // request number that never gets an answer, 0 for none
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("requests");

    const QByteArray good = glintSecondReply(R"("serialNo": "GL0A17733")");
    QTest::newRow("two stages") << kGlintFirstReply << good << 0 << "GL0A17733" << 2;
    QTest::newRow("empty serial") << kGlintFirstReply << glintSecondReply(R"("serialNo": "")") << 0 << "EMPTY" << 2;
    // The reply member is there but the missing parameter phrase is not; in the next row it is the
    // other way round. Both are needed before a second request is sent.
    QTest::newRow("first reply without missing parameter")
        << QByteArray(R"({"error": "0", "reply": {"apiVersion": "20230115"}})") << good << 0 << "N/A" << 1;
    QTest::newRow("missing parameter without reply member")
        << QByteArray(R"({"error": "missing parameter"})") << good << 0 << "N/A" << 1;
    // The reply does hold a serial, yet an error other than 0 makes the query discard it.
    QTest::newRow("second reply with an error")
        << kGlintFirstReply << QByteArray(R"({"error": "5", "reply": {"serialNo": "GL1"}})") << 0 << "N/A" << 2;
    QTest::newRow("second reply without serialNo")
        << kGlintFirstReply << QByteArray(R"({"error": "0", "reply": {"model": "TZR"}})") << 0 << "N/A" << 2;
    QTest::newRow("first request hangs") << kGlintFirstReply << good << 1 << "N/A" << 1;
    QTest::newRow("second request hangs") << kGlintFirstReply << good << 2 << "N/A" << 2;
}

void TestSerialNumbers::glintExchange()
{
    QFETCH(QByteArray, firstReply);
    QFETCH(QByteArray, secondReply);
    QFETCH(int, hangAt);
    QFETCH(int, requests);

    int seen = 0;
    loopback::Server recorder([&](const loopback::Request &r) {
        // seen is 1 for the first request, so a hangAt of 0 matches none, 1 silences the first
        // POST, and 2 answers the first and silences the second.
        if (++seen == hangAt)
            return loopback::Response::hang();
        return glintApi(r, firstReply, secondReply);
    });
    QVERIFY(recorder.listen());

    CDiscoverDevices engine;
    camInfo record = device("GLINT", recorder.port(), "00:1C:A8:20:00:06");
    QTEST(engine.glintGetSN(&record), "expected");

    QCOMPARE(recorder.requests().size(), requests);
    QCOMPARE(recorder.requests()[0].body, kGlintFirstBody);
    if (requests == 2)
        QCOMPARE(recorder.requests()[1].body, kGlintSecondBody);
}

void TestSerialNumbers::zepoExchange_data()
{
    QTest::addColumn<QString>("commonUser");
    QTest::addColumn<QString>("commonPass");
    QTest::addColumn<QByteArray>("deviceUser");
    QTest::addColumn<QByteArray>("devicePass");
    QTest::addColumn<int>("behaviour"); // 0 Digest door, 1 no login asked, 2 404, 3 hang first, 4 hang retry
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("requests");

    QTest::newRow("common account accepted") << "installer" << "s3cr=t:pw" << QByteArray("installer")
                                             << QByteArray("s3cr=t:pw") << 0 << QByteArray("ZP21A0391") << "ZP21A0391"
                                             << 2;
    // The text for a refused login depends on the account that was sent: Login Failed for the
    // common one, Login Required for the default one.
    QTest::newRow("common account refused") << "installer" << "wrong" << QByteArray("installer")
                                            << QByteArray("s3cr=t:pw") << 0 << QByteArray("ZP21A0391")
                                            << "Login Failed" << 2;
    QTest::newRow("default account accepted") << "" << "" << QByteArray("factory") << QByteArray("factory-pw") << 0
                                              << QByteArray("ZP21A0391") << "ZP21A0391" << 2;
    QTest::newRow("default account refused") << "" << "" << QByteArray("installer") << QByteArray("s3cr=t:pw") << 0
                                             << QByteArray("ZP21A0391") << "Login Required" << 2;
    // A common account counts only with both halves set. The user alone is passed over, the
    // default login goes out, and this camera refuses it.
    QTest::newRow("user without password takes the default account")
        << "installer" << "" << QByteArray("installer") << QByteArray("s3cr=t:pw") << 0 << QByteArray("ZP21A0391")
        << "Login Required" << 2;
    QTest::newRow("blank flash") << "installer" << "s3cr=t:pw" << QByteArray("installer") << QByteArray("s3cr=t:pw")
                                 << 0 << QByteArray("FFFFFFFFFFFF") << "EMPTY" << 2;
    // The body does hold a serial, but the query works from a challenge: an answer that comes
    // without one gives N/A and no second request.
    QTest::newRow("brand file served without login") << "installer" << "s3cr=t:pw" << QByteArray("installer")
                                                     << QByteArray("s3cr=t:pw") << 1 << QByteArray("ZP21A0391")
                                                     << "N/A" << 1;
    QTest::newRow("no brand file") << "installer" << "s3cr=t:pw" << QByteArray("installer") << QByteArray("s3cr=t:pw")
                                   << 2 << QByteArray("ZP21A0391") << "N/A" << 1;
    QTest::newRow("dead camera") << "installer" << "s3cr=t:pw" << QByteArray("installer") << QByteArray("s3cr=t:pw")
                                 << 3 << QByteArray("ZP21A0391") << "N/A" << 1;
    QTest::newRow("retry unanswered") << "installer" << "s3cr=t:pw" << QByteArray("installer")
                                      << QByteArray("s3cr=t:pw") << 4 << QByteArray("ZP21A0391") << "N/A" << 2;
}

void TestSerialNumbers::zepoExchange()
{
    QFETCH(QString, commonUser);
    QFETCH(QString, commonPass);
    QFETCH(QByteArray, deviceUser);
    QFETCH(QByteArray, devicePass);
    QFETCH(int, behaviour);
    QFETCH(QByteArray, serial);
    QFETCH(int, requests);

    commonUsername = commonUser;
    commonPassword = commonPass;
    const loopback::DigestDoor door{ deviceUser, devicePass };
    int seen = 0;
    loopback::Server camera([&](const loopback::Request &r) {
        ++seen;
        switch (behaviour) {
        case 1:
            return loopback::Response::ok(brand(serial));
        case 2: {
            loopback::Response notFound;
            notFound.status = 404;
            notFound.reason = "Not Found";
            return notFound;
        }
        case 3:
            return loopback::Response::hang();
        case 4:
            // The first request falls through to the door and is challenged, the one with the
            // login hangs: the camera goes silent halfway through the exchange.
            if (seen == 2)
                return loopback::Response::hang();
            break;
        default:
            break;
        }
        return door.handle(r, brand(serial));
    });
    QVERIFY(camera.listen());

    CDiscoverDevices engine;
    // Port 1 is a dummy for the HTTP port: a query sent there instead of to webPort would miss the
    // camera and leave its request count short.
    camInfo record = device("RN", QStringLiteral("1"), "00:1C:A8:30:00:01");
    record.webPort = camera.port(); // the brand file is on the web port
    QTEST(engine.zepoGetSN(&record), "expected");

    QCOMPARE(camera.requests().size(), requests);
    QCOMPARE(camera.requests()[0].path(), QByteArray("/brand.xml"));
    QVERIFY(!camera.requests()[0].hasHeader("Authorization"));
    if (requests == 2)
        QVERIFY(camera.requests()[1].header("Authorization").startsWith("Digest "));
    for (const QString &line : qAsConst(g_diagnostics.lines)) {
        QVERIFY2(!line.contains(QLatin1String("s3cr=t:pw")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("factory-pw")), qPrintable(line));
    }
}

void TestSerialNumbers::passWritesTheTableAtTheEnd()
{
    commonUsername = QStringLiteral("installer");
    commonPassword = QStringLiteral("s3cr=t:pw");
    QHash<QString, camInfo> table;

    // Every request checks that no answer has reached the table yet.
    bool tableTouchedEarly = false;
    // The handlers run while getSN() is at work, so each request is a chance to look at the table.
    // Had a result been stored as soon as its device answered, requests arriving after that would
    // see a serial other than N/A.
    auto untouched = [&] {
        for (const camInfo &record : qAsConst(table)) {
            if (record.serialNumber != QLatin1String("N/A"))
                tableTouchedEarly = true;
        }
    };

    loopback::Server glint([&](const loopback::Request &r) {
        untouched();
        return glintApi(r, kGlintFirstReply, glintSecondReply(R"("serialNo": "GL0A17733")"));
    });
    loopback::Server glintMute([&](const loopback::Request &r) {
        untouched();
        return glintApi(r, R"({"error": "0"})", "");
    });
    const loopback::DigestDoor door{ "installer", "s3cr=t:pw" };
    loopback::Server rn([&](const loopback::Request &r) {
        untouched();
        return door.handle(r, brand("ZP21A0391"));
    });
    loopback::Server rnRefusing([&](const loopback::Request &r) {
        untouched();
        return loopback::DigestDoor{ "admin", "other" }.handle(r, brand("X"));
    });
    loopback::Server rnDead([&](const loopback::Request &) {
        untouched();
        return loopback::Response::hang();
    });
    // QZ records are not asked for a serial: this server is there to show that no request reaches
    // it, and the record keeps its N/A.
    loopback::Server qz([&](const loopback::Request &) { return loopback::Response::ok("should not be asked"); });
    for (loopback::Server *server : { &glint, &glintMute, &rn, &rnRefusing, &rnDead, &qz })
        QVERIFY(server->listen());

    for (const camInfo &record : { device("GLINT", glint.port(), "00:1C:A8:20:00:06"),
                                   device("GLINT", glintMute.port(), "00:1C:A8:20:00:07"),
                                   device("RN", rn.port(), "00:1C:A8:30:00:01"),
                                   device("RN", rnRefusing.port(), "00:1C:A8:30:00:02"),
                                   device("RN", rnDead.port(), "00:1C:A8:30:00:03"),
                                   device("QZ", qz.port(), "00:1C:A8:10:00:01") })
        table.insert(record.mac, record);
    // QHash shares its data until one side is written to, so this copy keeps the old values while
    // the pass changes table.
    const QHash<QString, camInfo> before = table;

    CDiscoverDevices engine;
    // The engine works on the caller's table through a plain pointer; table is declared earlier
    // and so outlives the engine.
    engine.targetDevices = &table;
    engine.getSN();

    QVERIFY(!tableTouchedEarly);
    QCOMPARE(table.size(), before.size());
    QCOMPARE(table.value("00:1C:A8:20:00:06").serialNumber, QStringLiteral("GL0A17733"));
    QCOMPARE(table.value("00:1C:A8:20:00:07").serialNumber, QStringLiteral("N/A"));
    QCOMPARE(table.value("00:1C:A8:30:00:01").serialNumber, QStringLiteral("ZP21A0391"));
    QCOMPARE(table.value("00:1C:A8:30:00:02").serialNumber, QStringLiteral("Login Failed"));
    QCOMPARE(table.value("00:1C:A8:30:00:03").serialNumber, QStringLiteral("N/A"));
    QCOMPARE(table.value("00:1C:A8:10:00:01").serialNumber, QStringLiteral("N/A"));
    QVERIFY(qz.requests().isEmpty());
    QCOMPARE(rnDead.requests().size(), 1);
    // Only the serial number changes.
    QCOMPARE(table.value("00:1C:A8:30:00:01").webPort, before.value("00:1C:A8:30:00:01").webPort);
    QCOMPARE(table.value("00:1C:A8:30:00:01").type, QStringLiteral("RN"));
}

void TestSerialNumbers::passRunsDevicesSideBySide()
{
    commonUsername = QStringLiteral("installer");
    commonPassword = QStringLiteral("s3cr=t:pw");
    const loopback::DigestDoor door{ "installer", "s3cr=t:pw" };

    // 40 devices, 20 RN cameras and 20 GLINT recorders; 10 of them dead, of both kinds.
    constexpr int kDevices = 40;
    // Holding the servers by pointer keeps each one at its address when the vector grows, while it
    // is already listening.
    std::vector<std::unique_ptr<loopback::Server>> servers;
    QHash<QString, camInfo> table;
    QHash<QString, QString> expected;
    for (int i = 0; i < kDevices; ++i) {
        // In each group of eight, 3 and 6 are dead: 3 is odd and so a recorder, 6 is even and so a
        // camera. Five groups make ten dead devices, five of each kind.
        const bool dead = i % 8 == 3 || i % 8 == 6;
        const bool rn = i % 2 == 0;
        const QByteArray serial = (rn ? "ZP" : "GL") + QByteArray::number(1000 + i);
        // dead, rn and serial end with the loop body while the server lives on, so they are
        // captured by copy. door is declared before the servers and outlives them, so a reference
        // will do.
        servers.push_back(std::make_unique<loopback::Server>([=, &door](const loopback::Request &r) {
            if (dead)
                return loopback::Response::hang();
            if (rn)
                return door.handle(r, brand(serial));
            return glintApi(r, kGlintFirstReply, glintSecondReply("\"serialNo\": \"" + serial + '"'));
        }));
        QVERIFY(servers.back()->listen());
        const QString mac = QStringLiteral("02:5A:00:00:00:%1").arg(i, 2, 16, QLatin1Char('0'));
        table.insert(mac, device(rn ? "RN" : "GLINT", servers.back()->port(), mac));
        expected.insert(mac, dead ? QStringLiteral("N/A") : QString::fromLatin1(serial));
    }

    // The peak is counted over all servers together, so what earlier tests reached has to be wiped
    // before this pass is measured.
    loopback::Server::resetPeak();
    QElapsedTimer clock;
    clock.start();
    SerialNumbers::runPass(table);
    // The time is printed but not checked, so a slow machine cannot fail the test on it. Asked one
    // after another, the ten dead devices alone would take about 10 x 1500 ms, or 15 s.
    qInfo("%d devices (10 dead, 1500 ms time-out) answered in %lld ms", kDevices, clock.elapsed());

    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(table.value(it.key()).serialNumber, it.value());
    for (int i = 0; i < kDevices; ++i) {
        const bool dead = i % 8 == 3 || i % 8 == 6;
        // A living device takes two requests whichever kind it is: two POSTs, or a challenge and a
        // login. A dead one gets one, since no answer leads to a second.
        QCOMPARE(servers[size_t(i)]->requests().size(), dead ? 1 : 2);
    }
    // Several devices were asked at once (a pass that asks one after another
    // shows at most 2 here, the second while the first's closed connection
    // is still being noticed), never more than the pass allows.
    qInfo("at most %d requests open at once", loopback::Server::peakInFlight());
    QVERIFY2(loopback::Server::peakInFlight() >= 4, "the devices were asked one after another");
    QVERIFY(loopback::Server::peakInFlight() <= SerialNumbers::PassConcurrency);
}

// A serial number of a device's choosing, long, with terminal control
// sequences and the login echoed in it: the diagnostic line shows the short
// masked excerpt.
void TestSerialNumbers::serialIsLoggedAsAnExcerpt_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("head"); // the serial's text before the control characters
    // The expected serial text is 200 characters followed by three dots, counted without the
    // control characters: SN1, a blank and [2J make 7, which leaves room for 193 of the 5000 A.
    QTest::addColumn<QString>("line");
    // The recorder is asked without an account: nothing of it to echo.
    QTest::newRow("GLINT") << "GLINT" << QByteArray("SN1")
                           << "GLINT IP: 127.0.0.1 SN: SN1 [2J" + QString(193, QLatin1Char('A')) + "...";
    // The stars that replace the password count towards the 200: SN1 pw=*** is 10 characters, the
    // blank and [2J add 4, and 186 A fill the rest.
    QTest::newRow("ZEPO") << "RN" << QByteArray("SN1 pw=S3cret-pw")
                          << "ZEPO IP: 127.0.0.1 SN: SN1 pw=*** [2J" + QString(186, QLatin1Char('A')) + "...";
}

void TestSerialNumbers::serialIsLoggedAsAnExcerpt()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, head);
    QFETCH(QString, line);
    commonUsername = QStringLiteral("installer");
    commonPassword = QStringLiteral("S3cret-pw");
    const QByteArray serial = head + " \x1b[2J\x07" + QByteArray(5000, 'A');
    const loopback::DigestDoor door{ "installer", "S3cret-pw" };
    loopback::Server peer([&](const loopback::Request &r) {
        if (type == QLatin1String("GLINT"))
            return glintApi(r, kGlintFirstReply, glintSecondReply(R"("serialNo": ")" + serial + '"'));
        return door.handle(r, brand(serial));
    });
    QVERIFY(peer.listen());

    CDiscoverDevices engine;
    camInfo record = device(type, peer.port(), QStringLiteral("00:1C:A8:30:00:09"));
    g_diagnostics.lines.clear();
    const QString shown = type == QLatin1String("GLINT") ? engine.glintGetSN(&record) : engine.zepoGetSN(&record);
    QVERIFY(shown.startsWith(QLatin1String("SN1")));

    const QStringList lines = g_diagnostics.lines.filter(QStringLiteral(" SN: "));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first(), line);
    for (const QString &logged : qAsConst(g_diagnostics.lines)) {
        QVERIFY2(!logged.contains(QLatin1String("S3cret-pw")), qPrintable(logged));
        // 201 is one more than the excerpt holds, so no captured line at all, not just the SN
        // line, may carry a longer run of the filler.
        QVERIFY2(!logged.contains(QString(201, QLatin1Char('A'))), qPrintable(logged));
        for (const QChar c : logged)
            QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7f, qPrintable(logged));
    }
}

QTEST_GUILESS_MAIN(TestSerialNumbers)
#include "tst_serial_numbers.moc"
