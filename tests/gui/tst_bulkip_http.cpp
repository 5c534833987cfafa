// The bulk address dialog's HTTP senders and factory resets, driven through
// the dialog's widgets against loopback servers that play the cameras. The
// interface list stays empty, so nothing is broadcast; the encoder-client
// library is pointed at a file that does not exist.

#include "BulkDialogFixture.h"
#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "MessageBoxWatcher.h"
#include "TestSettings.h"

#include "base/ProcessState.h"
#include "bulk/BulkHttpSenders.h"
#include "bulk/BulkIpStatus.h"
#include "bulk/MultiIpSetting.h"
#include "devicelist/DeviceTableRoles.h"
#include "platform/PlatformServices.h"
#include "platform/vendor/EncpClientLibrary.h"

#include "ui_MultiIpSetting.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

using loopback::Request;
using loopback::Response;

namespace {

// The literal is repeated in the expected queries, in the digest checks and as the ETRO camera's
// account name, so a change here has to be made there too.
const QString user = QStringLiteral("installer");
// "@" and "/" would end a hand-built user-info part early; "&type=..."
// would add query parameters to a hand-built query.
const QString password = QStringLiteral("S3c@/pw&type=system&object=restore");

// The address the ETRO cameras are played on: their requests carry no port,
// so the server listens on port 80 of a loopback address of its own.
const QString etroCameraAddress = QStringLiteral("127.83.16.1");

camInfo device(const QString &type, const QString &mac, const QString &ip, const QString &port)
{
    camInfo info;
    info.type = type;
    info.name = type + QStringLiteral(" camera");
    info.model = info.name;
    info.mac = mac;
    info.ip = ip;
    info.netmask = QStringLiteral("255.255.0.0");
    info.gateway = QStringLiteral("10.81.0.254");
    info.webPort = port;
    info.httpPort = port;
    info.dns = QStringLiteral("8.8.8.8");
    info.dhcp = QStringLiteral("false");
    return info;
}

// Compares the path without its query and keeps the order of arrival, so first() is the earliest
// try and last() the latest. With no match the list is empty, so callers check its size before
// they take first() or last().
QList<Request> requestsTo(const loopback::Server &server, const QByteArray &path)
{
    QList<Request> found;
    for (const Request &request : server.requests()) {
        if (request.path() == path)
            found << request;
    }
    return found;
}

// Reads the text the user would see in the status column. The row must exist, since the item is
// used without a null check. The tests count on rows standing in the order of the device list
// given to Dialog.
QString statusOf(MultiIpSetting &dialog, int row = 0)
{
    return dialog.tableModel()->item(row, MultiIpSetting::ColStatus)->text();
}

// A dialog with these devices, the account typed in and the range starting
// at 10.81.50.10.
struct Dialog
{
    // The dialog is handed a pointer to this table. Members are destroyed in reverse order, so the
    // table has to be declared before the dialog to outlive it.
    DeviceTable table;
    MultiIpSetting dialog;

    // Fills the form the way a user would, but leaves the mode as the dialog starts with it;
    // reset() picks the factory mode later.
    explicit Dialog(const QList<camInfo> &devices)
    {
        QStringList macs;
        for (const camInfo &info : devices) {
            // The MAC is the key that ties a table entry to its row, so devices in one test need
            // different MACs even where they share an IP address.
            table.insert(info.mac, info);
            macs << info.mac;
        }
        dialog.updateTable(&table, macs);
        dialog.form()->IP_Multi_Start->setText(QStringLiteral("10.81.50.10"));
        dialog.form()->IP_Multi_End->setText(QStringLiteral("10.81.50.%1").arg(9 + devices.size()));
        dialog.form()->Netmask_Multi->setText(QStringLiteral("255.255.0.0"));
        dialog.form()->Gateway_Multi->setText(QStringLiteral("10.81.0.254"));
        dialog.form()->Username->setText(user);
        dialog.form()->Password->setText(password);
    }

    // click() returns once the connected slots have run. For TONMIND the row holds its outcome by
    // then; ETRO rows are still open and must be waited for. A disabled button ignores click(), so
    // a second call during a run would do nothing.
    void assign() { dialog.form()->applyChanges_Multi->click(); }
    // The radio button has to be clicked before Apply, because Apply acts on the mode chosen at
    // that moment. Nothing here switches the mode back, so a later assign() on the same object
    // would not be an address change.
    void reset()
    {
        dialog.form()->RadioFactory_Multi->click();
        dialog.form()->applyChanges_Multi->click();
    }
};

// Plays the TONMIND camera by key. A key that matches none of the branches gets the success
// answer, which is how "done" works; a misspelt key would therefore look like a camera that took
// the change.
Response tonmindAnswer(const QString &kind)
{
    if (kind == QLatin1String("refused")) {
        Response r;
        r.status = 401;
        r.reason = "Unauthorized";
        // The account already travels in the query, and the tests expect this challenge to end the
        // matter: they count one request even when it is refused.
        r.headers = { { "WWW-Authenticate", "Basic realm=\"TONMIND\"" } };
        return r;
    }
    // The request is read and left open, so only the sender's own time-out can end the wait. That
    // is what sets "No Response" apart from "Failed".
    if (kind == QLatin1String("silent"))
        return Response::hang();
    if (kind == QLatin1String("busy"))
        return Response::ok("{\"result\":0,\"reason\":\"Busy\"}\r\n");
    if (kind == QLatin1String("failed"))
        return Response::ok("{\"result\":-3,\"reason\":\"OK\"}\r\n");
    return Response::ok("{\"result\":0,\"reason\":\"OK\"}\r\n");
}

} // namespace

class TestBulkIpHttp : public QObject
{
    Q_OBJECT

private:
    // Holds the test settings and the encoder scripts and logs, and is removed together with the
    // test object.
    QTemporaryDir m_dir;
    // PlatformServices is given the address of this member, so cleanupTestCase has to take it back
    // before the test object goes.
    QuietNeighbours m_platform;
    LogTap m_log; // every line the senders wrote

private slots:
    void initTestCase()
    {
        // A Qt resource that is linked in from a static library is not registered by itself; this
        // call does it by hand, and must come before a dialog asks for an image.
        Q_INIT_RESOURCE(images);
        QVERIFY(m_dir.isValid());
        testsupport::useTestSettings(QStringLiteral("tst_bulkip_http"), m_dir.path());
        PlatformServices::setInstance(&m_platform);
        // Nothing creates this path, so loading fails even on a machine that has the real library
        // installed. encoderWithoutTheLibraryFailsWithItsReason depends on it, and encoderRequests
        // puts the same path back after its own use.
        EncpClientLibrary::setLibraryFileForTesting(m_dir.filePath(QStringLiteral("absent/libencpclient.so")));
        m_log.install();
        // The lines are needed at the very end, when cleanupTestCase searches them for the
        // password.
        m_log.keeping = true;
        nicList.clear();
    }

    // Qt Test calls this before every data row, so a test that sets other time-outs does not pass
    // them on to the next one. The first value bounds ordinary HTTP reads, the second the commands
    // that change a device.
    void init()
    {
        // Silent cameras are given up on after this long.
        testsupport::useTimeouts(1500, 1500);
    }

    void cleanupTestCase()
    {
        // The tap comes off before its list is walked, so the list cannot grow meanwhile. Both
        // teardown steps stand ahead of the checks because a failed QVERIFY returns from the
        // function at once.
        m_log.uninstall();
        PlatformServices::setInstance(nullptr);
        // Whatever the senders wrote: never the password, plain or encoded.
        QVERIFY(!m_log.lines.isEmpty());
        for (const QString &line : qAsConst(m_log.lines)) {
            QVERIFY2(!line.contains(password), qPrintable(line));
            QVERIFY2(!line.contains(QString::fromLatin1(QUrl::toPercentEncoding(password))), qPrintable(line));
            // Catches an encoding that is only partial. "S3c%40/pw&type=system" holds neither the
            // plain password nor its full encoding, which goes on with %2F, yet it gives the
            // password away.
            QVERIFY2(!line.contains(QStringLiteral("S3c%40")), qPrintable(line));
            // Catches a password cut short at one of its separators, such as "S3c@/pw" from a
            // query split at the first "&".
            QVERIFY2(!line.contains(QStringLiteral("S3c@")), qPrintable(line));
        }
    }

    // ---- TONMIND -------------------------------------------------------------------

    void tonmindAddress_data()
    {
        // The first column is a key for tonmindAnswer(), the second the text expected in the row.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("status");
        QTest::newRow("done") << "done" << "Completed";
        // Together with the next row this shows that success takes both fields: result 0 with
        // reason "Busy" fails, and so does result -3 with reason "OK".
        QTest::newRow("result 0, another reason") << "busy" << "Failed";
        QTest::newRow("another result, reason OK") << "failed" << "Failed";
        QTest::newRow("account refused") << "refused" << "Login failed";
        QTest::newRow("silent") << "silent" << "No Response";
    }
    void tonmindAddress()
    {
        QFETCH(QString, answer);
        QFETCH(QString, status);
        loopback::Server server([answer](const Request &) { return tonmindAnswer(answer); });
        QVERIFY(server.listen());
        // The dialog is built after listen(), because the server's port is not known before.
        Dialog d({ device("TONMIND", "00:1C:A8:81:00:01", "127.0.0.1", server.port()) });
        d.assign();
        // Compared without waiting: the TONMIND sender does not return until it has an answer or
        // has run out of time, so the row is final when the click returns.
        QCOMPARE(statusOf(d.dialog), status);

        // One request whatever the outcome: neither a refusal nor silence leads to a second try.
        QCOMPARE(server.requests().size(), 1);
        const Request request = server.requests().first();
        QCOMPARE(request.path(), QByteArray("/cgi-bin/api.cgi"));
        // The password arrives as one value, however many "&" it holds.
        const QList<QPair<QString, QString>> expected = {
            { "username", "installer" }, { "password", "S3c@/pw&type=system&object=restore" },
            { "type", "set" },           { "object", "network" },
            { "dhcp", "0" },             { "netip", "10.81.50.10" },
            { "netmask", "255.255.0.0" }, { "gateway", "10.81.0.254" },
        };
        // The pairs are compared as a list, so their order counts as well as their values. An
        // additional "type" or "object" taken from the password would make the list longer and
        // fail here.
        QCOMPARE(request.queryPairs(), expected);
    }

    void tonmindReset_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("status");
        QTest::newRow("done") << "done" << "Completed";
        QTest::newRow("result 0, another reason") << "busy" << "Failed";
        QTest::newRow("account refused") << "refused" << "Login failed";
        QTest::newRow("silent") << "silent" << "No Response";
    }
    void tonmindReset()
    {
        QFETCH(QString, answer);
        QFETCH(QString, status);
        loopback::Server server([answer](const Request &) { return tonmindAnswer(answer); });
        QVERIFY(server.listen());
        Dialog d({ device("TONMIND", "00:1C:A8:81:00:01", "127.0.0.1", server.port()) });
        d.reset();
        QCOMPARE(statusOf(d.dialog), status);
        QCOMPARE(server.requests().size(), 1);
        // The password imitates this very command. Pasted unencoded into the query it would end at
        // "S3c@/pw" and yield six pairs, with type=system and object=restore twice; encoded it
        // stays one value and there are four.
        const QList<QPair<QString, QString>> expected = {
            { "username", "installer" },
            { "password", "S3c@/pw&type=system&object=restore" },
            { "type", "system" },
            { "object", "restore" },
        };
        QCOMPARE(server.requests().first().queryPairs(), expected);
    }

    // ---- ETRO ----------------------------------------------------------------------------

    void etroAddress_data()
    {
        // The name the camera knows, not the one typed in. The dialog sends "installer" in every
        // row, so "someone-else" makes the camera turn down a correctly formed answer to its
        // challenge.
        QTest::addColumn<QString>("cameraUser");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("status");
        // Two throughout: the first request goes out without an account and is challenged, the
        // second answers the challenge. Silence and errors come only after that.
        QTest::addColumn<int>("settingsRequests");
        QTest::newRow("taken") << "installer" << 200 << QByteArray("OK\r\n") << false
                               << "Completed - Camera will be rebooted" << 2;
        // Whatever the body says: only a failed request fails.
        QTest::newRow("error text, no error") << "installer" << 200 << QByteArray("ERROR: not accepted\r\n") << false
                                              << "Completed - Camera will be rebooted" << 2;
        // The status is applied to the reboot's answer too, so here both commands fail.
        QTest::newRow("server error") << "installer" << 500 << QByteArray("fault") << false << "Failed" << 2;
        // The account is sent once more after the challenge; the camera's second refusal is final.
        QTest::newRow("account refused") << "someone-else" << 200 << QByteArray("OK\r\n") << false << "Failed" << 2;
        QTest::newRow("silent") << "installer" << 200 << QByteArray() << true << "No Response" << 2;
        // The camera answered, with more than any answer holds: the cap cuts
        // it off, and the row must not read as if it had kept silent.
        QTest::newRow("answer past the cap") << "installer" << 200 << QByteArray(100 * 1024, 'x') << false << "Failed"
                                             << 2;
        // The camera echoes the request at length, the account in it, with
        // terminal control sequences: the log gets the short masked excerpt.
        QTest::newRow("echo of the account")
            << "installer" << 200
            << ("ERROR: GET /config/network.cgi?user=installer&pass=" + QUrl::toPercentEncoding(password) + " ("
                + password.toUtf8() + ") \x1b[2J\x07\r\n" + QByteArray(5000, 'A') + "\r\n")
            << false << "Completed - Camera will be rebooted" << 2;
    }
    void etroAddress()
    {
        QFETCH(QString, cameraUser);
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, body);
        QFETCH(bool, silent);
        QFETCH(QString, status);
        QFETCH(int, settingsRequests);

        // Declared before the server, whose handler refers to it, so that it is destroyed after
        // the server.
        loopback::DigestDoor door{ cameraUser.toUtf8(), password.toUtf8() };
        loopback::Server server([&](const Request &request) {
            // A missing account and a wrong one get the same challenge. With "someone-else" the
            // digest never matches, so the second settings request is challenged as well and the
            // row ends as "Failed".
            if (!request.hasHeader("Authorization") || !door.accepts(request))
                return door.challenge();
            // Only the settings request is left hanging. The reboot is still answered, which lets
            // the test see that it is sent after a time-out too.
            if (silent && request.path() == "/config/network.cgi")
                return Response::hang();
            // The row's body belongs to the settings request alone; the reboot gets a plain OK
            // text, so an oversized or echoing body cannot affect it.
            Response r = Response::ok(request.path() == "/config/network.cgi" ? body : QByteArray("OK\r\n"));
            r.status = httpStatus;
            return r;
        });
        QVERIFY2(server.listen(QHostAddress(etroCameraAddress), 80), "port 80 of a loopback address of its own");
        // A capture for this data row alone, so the checks at the end judge only the lines written
        // from here on.
        LogCapture log;
        const camInfo etro = device("ETRO", "00:1C:A8:91:00:01", etroCameraAddress, QStringLiteral("80"));
        // A camera whose address begins with the first one's, and where
        // nothing listens: each row shows its own camera's outcome.
        const camInfo other = device("ETRO", "00:1C:A8:91:00:02", QStringLiteral("127.83.16.10"), QStringLiteral("80"));
        Dialog d({ etro, other });
        d.assign();
        // Both requests are out when the sender returns; the rows wait for the answers.
        QTRY_VERIFY_WITH_TIMEOUT(statusOf(d.dialog, 0) != QLatin1String("In progress"), 10000);
        QCOMPARE(statusOf(d.dialog, 0), status);
        // A refused connection is an outcome of its own: it reads "Failed" in every data row, even
        // where the first camera's row reads "Completed" or "No Response".
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(d.dialog, 1), QStringLiteral("Failed"), 10000);
        // The rows can be settled while the reboot requests are still out, so the end of the run
        // is waited for separately.
        QTRY_VERIFY_WITH_TIMEOUT(!d.dialog.isBusy(), 10000);

        const QList<Request> settings = requestsTo(server, "/config/network.cgi");
        QCOMPARE(settings.size(), settingsRequests);
        // The whole target is compared for both tries, which also shows that the account is not
        // put into the query.
        for (const Request &request : settings)
            QCOMPARE(request.target, QByteArray("/config/network.cgi?dhcp=off&ip=10.81.50.10&netmask=255.255.0.0"
                                                "&gateway=10.81.0.254&dns1=8.8.8.8"));
        QVERIFY(!settings.first().hasHeader("Authorization"));
        QVERIFY(settings.last().header("Authorization").startsWith("Digest "));
        // The reboot follows the settings request, whatever became of it.
        QTRY_VERIFY_WITH_TIMEOUT(!requestsTo(server, "/config/system_reboot.cgi").isEmpty(), 5000);
        // Minus one means not found. That value would make the comparison below pass wrongly for a
        // missing settings request, but the size check above has already made sure that there are
        // two, and the wait above that there is a reboot.
        int firstSettings = -1, firstReboot = -1;
        for (int i = 0; i < server.requests().size(); ++i) {
            const QByteArray path = server.requests().at(i).path();
            if (path == "/config/network.cgi" && firstSettings < 0)
                firstSettings = i;
            if (path == "/config/system_reboot.cgi" && firstReboot < 0)
                firstReboot = i;
        }
        QVERIFY(firstSettings < firstReboot);

        QVERIFY2(echolog::offendingLine(log.lines()).isEmpty(), qPrintable(echolog::offendingLine(log.lines())));
        for (const QString &line : log.lines()) {
            QVERIFY2(!line.contains(password), qPrintable(line));
            QVERIFY2(!line.contains(QString::fromLatin1(QUrl::toPercentEncoding(password))), qPrintable(line));
        }
        // Only the echo row begins like this; "ERROR: not accepted" does not match.
        if (body.startsWith("ERROR: GET")) {
            const QStringList answers = log.lines().filter(QStringLiteral("Etrovision response:"));
            QCOMPARE(answers.size(), 1);
            // Both spellings of the password, encoded in the query and plain in the brackets, have
            // become ***. The escape, bell and line-break characters are gone, so the harmless
            // "[2J" is followed directly by the first of the 5000 letters. startsWith leaves the
            // length of the excerpt open.
            QVERIFY2(answers.first().startsWith(
                         QStringLiteral("Etrovision response: ERROR: GET /config/network.cgi?user=installer&pass=*** "
                                        "(***) [2JAAA")),
                     qPrintable(answers.first()));
        }
    }

    // The camera answers its settings at once; the reboot sent after them
    // is held, then answered or left to its bound. The run lasts until
    // then: Apply and the account stay off meanwhile, so a late challenge
    // to the reboot is answered with the account the run was started with
    // and no new run can have it refused.
    void etroRebootKeepsTheRunUntilItEnds_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("reboot answered late") << true;
        QTest::newRow("reboot never answered") << false;
    }
    void etroRebootKeepsTheRunUntilItEnds()
    {
        QFETCH(bool, answered);
        // For the late answer the command time-out is set far beyond the test's length, so that
        // only the answer can end the run. For no answer, 5000 ms is longer than the 2500 ms pause
        // below, so the run is still on when it is checked, and shorter than the 10000 ms allowed
        // for its end.
        testsupport::useTimeouts(1500, answered ? 60000 : 5000);
        loopback::DigestDoor door{ user.toUtf8(), password.toUtf8() };
        loopback::Server server([&](const Request &request) {
            if (!request.hasHeader("Authorization") || !door.accepts(request))
                return door.challenge();
            // Reached only by a reboot request that carries a valid account, as others are
            // challenged above. later() keeps the answer back until answerDeferred() is called;
            // hang() gives none.
            if (request.path() == "/config/system_reboot.cgi")
                return answered ? Response::later(Response::ok("OK\r\n")) : Response::hang();
            return Response::ok("OK\r\n");
        });
        QVERIFY2(server.listen(QHostAddress(etroCameraAddress), 80), "port 80 of a loopback address of its own");
        Dialog d({ device("ETRO", "00:1C:A8:91:00:01", etroCameraAddress, QStringLiteral("80")) });
        d.assign();
        // The text comes from the answer to the settings alone; the reboot has not been answered
        // at this point.
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(d.dialog), QStringLiteral("Completed - Camera will be rebooted"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!requestsTo(server, "/config/system_reboot.cgi").isEmpty(), 5000);
        // A status check has come round since the row got its answer.
        QTest::qWait(2500);
        // The row is finished but the run is not. The button and both account fields must follow
        // the run, not the row.
        QVERIFY(d.dialog.isBusy());
        QVERIFY(!d.dialog.form()->applyChanges_Multi->isEnabled());
        QVERIFY(!d.dialog.form()->Username->isEnabled() && !d.dialog.form()->Password->isEnabled());

        if (answered) {
            // The one answer held back is that of the reboot with the account; releasing it is
            // what ends the run.
            QCOMPARE(server.deferredCount(), 1);
            server.answerDeferred();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!d.dialog.isBusy(), 10000);
        QVERIFY(d.dialog.form()->applyChanges_Multi->isEnabled());
        QVERIFY(d.dialog.form()->Username->isEnabled());
        // The reboot's fate does not touch the row: the text is the same after an answer and after
        // a time-out.
        QCOMPARE(statusOf(d.dialog), QStringLiteral("Completed - Camera will be rebooted"));
        // Counts only requests with a valid account, leaving out the first try that was
        // challenged. One means that the reboot is not sent again when its time runs out.
        int reboots = 0;
        for (const Request &request : requestsTo(server, "/config/system_reboot.cgi"))
            reboots += door.accepts(request) ? 1 : 0;
        QCOMPARE(reboots, 1);
    }

    // ---- encoder-client library ---------------------------------------------------------

    void encoderWithoutTheLibraryFailsWithItsReason()
    {
        // An RN device with this 00:0A:61 MAC ends up at the encoder-client library, and has no
        // reset in familiesWithoutAResetSayNotSupported. The RN devices with 00:1C:A8 MACs in
        // rnReset are reset over HTTP. Keep the MAC when you copy this test.
        Dialog d({ device("RN", "00:0A:61:12:34:56", "10.81.2.60", QStringLiteral("80")) });
        d.assign();
        QStandardItem *status = d.dialog.tableModel()->item(0, MultiIpSetting::ColStatus);
        QCOMPARE(status->text(), QStringLiteral("Failed"));
        // The row itself says only "Failed"; the reason is found in the tool tip.
        QCOMPARE(status->toolTip(), QStringLiteral("Encoder-client library: library not found"));
    }

    // The sender itself against the library's stand-in, which checks the
    // request's bytes by its own layout and logs what it read.
    void encoderRequests_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("loggedUser");
        QTest::addColumn<int>("setNetworkCalls");
        // A template whose %1 takes further members of the JSON object. It is filled first, with
        // an empty string or with a member led by a comma, and the result is then put into the
        // outer script. The local name hides the helper function device() within this method.
        const QString device = QStringLiteral(
            "{\"mac\":\"00:0A:61:12:34:56\",\"ip\":\"10.81.2.60\",\"mode\":\"static\",\"deviceByte\":3%1}");
        // The expected name is "installe" because the library's user field holds 8 bytes and
        // "installer" has 9, so the last letter is dropped.
        QTest::newRow("taken") << QStringLiteral("{\"devices\":[%1]}").arg(device.arg(""))
                               << "installer" << int(BulkIp::Completed) << "" << "installe" << 1;
        // Four two-byte characters fill the 8-byte field exactly.
        QTest::newRow("two-byte name") << QStringLiteral("{\"devices\":[%1]}").arg(device.arg(""))
                                       << QStringLiteral("\u00c4\u00d6\u00dc\u00df") << int(BulkIp::Completed) << ""
                                       << QStringLiteral("\u00c4\u00d6\u00dc\u00df") << 1;
        QTest::newRow("refused")
            << QStringLiteral("{\"devices\":[%1]}").arg(device.arg(",\"setNetworkResult\":2")) << "installer"
            << int(BulkIp::Failed) << "Encoder-client library: the device refused the settings (2)" << "installe" << 1;
        QTest::newRow("table without setNetwork")
            << QStringLiteral("{\"devices\":[%1],\"initLeavesOut\":[\"setNetwork\"]}").arg(device.arg(""))
            << "installer" << int(BulkIp::Failed) << "Encoder-client library: its function table is incomplete" << ""
            << 0;
    }
    void encoderRequests()
    {
        QFETCH(QString, script);
        QFETCH(QString, userName);
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(QString, loggedUser);
        QFETCH(int, setNetworkCalls);

        // Script and log are named after the data row. The log starts out empty for each row,
        // which the exact call counts below rely on.
        const QString scriptPath = m_dir.filePath(QStringLiteral("encp-%1.json").arg(QTest::currentDataTag()));
        const QString logPath = m_dir.filePath(QStringLiteral("encp-%1.jsonl").arg(QTest::currentDataTag()));
        QFile file(scriptPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(script.toUtf8());
        file.close();
        qputenv("VEXTRA_STANDIN_ENCP_SITE", scriptPath.toLocal8Bit());
        qputenv("VEXTRA_STANDIN_ENCP_LOG", logPath.toLocal8Bit());
        EncpClientLibrary::setLibraryFileForTesting(QStringLiteral(VEXTRA_STANDIN_ENCP_FILE));
        EncpClientLibrary library;
        EncpClientLibrary::setLibraryFileForTesting(m_dir.filePath(QStringLiteral("absent/libencpclient.so")));
        QVERIFY(library.isAvailable());

        camInfo encoder = device("RN", "00:0A:61:12:34:56", "10.81.2.60", QStringLiteral("80"));
        // device() does not fill these two. They must agree with the MAC and the device byte in
        // the script, and are looked for again in the logged call.
        encoder.macBytes = { 0x00, 0x0A, 0x61, 0x12, 0x34, 0x56 };
        encoder.encpDeviceByte = 3;
        QString why;
        // Called directly, without a dialog: the status is the return value and the reason comes
        // back through the pointer, empty on success.
        QCOMPARE(BulkHttpSenders::sendEncpSetNetwork(library, encoder,
                                                     { QStringLiteral("10.81.50.10"), QStringLiteral("255.255.0.0"),
                                                       QStringLiteral("10.81.0.254") },
                                                     { userName, QStringLiteral("pw") }, &why),
                 status);
        QCOMPARE(why, reason);

        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QStringList calls;
        QJsonObject setNetwork;
        for (const QByteArray &line : log.readAll().split('\n')) {
            const QJsonObject call = QJsonDocument::fromJson(line).object();
            // Splitting at line breaks leaves an empty piece after the last one; it parses to an
            // empty object and is passed over.
            if (call.isEmpty())
                continue;
            calls << call.value("call").toString();
            if (call.value("call").toString() == QLatin1String("setNetwork"))
                setNetwork = call;
        }
        QCOMPARE(calls.count(QStringLiteral("ENCPCLIENT_Init")), 1);
        QCOMPARE(calls.count(QStringLiteral("setNetwork")), setNetworkCalls);
        // A context is closed after its use; one whose table is incomplete is never called.
        QCOMPARE(calls.count(QStringLiteral("close")), setNetworkCalls);
        // Without a call there is no logged object, and its fields would all read as empty.
        if (setNetworkCalls == 1) {
            QCOMPARE(setNetwork.value("mac").toString().toUpper(), QStringLiteral("00:0A:61:12:34:56"));
            QCOMPARE(setNetwork.value("deviceByte").toInt(), 3);
            QCOMPARE(setNetwork.value("mode").toInt(), 1);
            QCOMPARE(setNetwork.value("user").toString(), loggedUser);
            QCOMPARE(setNetwork.value("ip").toString(), QStringLiteral("10.81.50.10"));
            QCOMPARE(setNetwork.value("netmask").toString(), QStringLiteral("255.255.0.0"));
            QCOMPARE(setNetwork.value("gateway").toString(), QStringLiteral("10.81.0.254"));
            QCOMPARE(setNetwork.value("dns").toString(), QStringLiteral("0.0.0.0"));
        }
    }

    // ---- RN reset ------------------------------------------------------------------------------

    void rnReset_data()
    {
        // A status of 0 is no HTTP status but the test's sign for a camera that stays silent once
        // the account has been accepted.
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("status");
        QTest::newRow("OK") << 200 << QByteArray("OK\r\n") << "Completed";
        // The word counts when it is a line of its own, in either case: "Ok" on the second line is
        // enough, whereas the "OK" inside "TOKEN" further down is not.
        QTest::newRow("ok among lines") << 200 << QByteArray("result\r\nOk\r\n") << "Completed";
        QTest::newRow("another 2xx") << 202 << QByteArray("OK\r\n") << "Completed";
        QTest::newRow("NG") << 200 << QByteArray("NG\r\n") << "Failed";
        // An answer that says neither ends the request all the same: the
        // row must not wait for ever.
        QTest::newRow("neither") << 200 << QByteArray("result : busy\r\n") << "Failed";
        QTest::newRow("only the letters") << 200 << QByteArray("TOKEN expired\r\n") << "Failed";
        // The HTTP status goes first: a 500 fails whatever the body says.
        QTest::newRow("server error saying OK") << 500 << QByteArray("OK\r\n") << "Failed";
        QTest::newRow("invalid session token") << 500 << QByteArray("invalid session TOKEN\r\n") << "Failed";
        QTest::newRow("server error") << 500 << QByteArray("error\r\n") << "Failed";
        QTest::newRow("silent") << 0 << QByteArray() << "No Response";
    }
    void rnReset()
    {
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, body);
        QFETCH(QString, status);
        loopback::DigestDoor door{ user.toUtf8(), password.toUtf8() };
        loopback::Server server([&](const Request &request) {
            if (!request.hasHeader("Authorization") || !door.accepts(request))
                return door.challenge();
            if (httpStatus == 0)
                return Response::hang();
            Response r = Response::ok(body);
            r.status = httpStatus;
            return r;
        });
        QVERIFY(server.listen());
        Dialog d({ device("RN", "00:1C:A8:31:00:01", "127.0.0.1", server.port()) });
        d.reset();
        // The row waits for its reply, and the run with it: "Assign" stays
        // off until the camera has answered or its time is up.
        QCOMPARE(statusOf(d.dialog), QStringLiteral("In progress"));
        QVERIFY(d.dialog.isBusy());
        QVERIFY(!d.dialog.form()->applyChanges_Multi->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(d.dialog), status, 10000);
        // Lets events that are still queued run and then looks again, so that a second, later
        // result cannot replace the first one unnoticed.
        QCoreApplication::processEvents();
        QCOMPARE(statusOf(d.dialog), status);
        QTRY_VERIFY_WITH_TIMEOUT(!d.dialog.isBusy(), 10000);
        QVERIFY(d.dialog.form()->applyChanges_Multi->isEnabled());

        const QList<Request> requests = server.requests();
        // The challenged try and the one with the account, for the silent camera as well, since it
        // falls silent only after the second.
        QCOMPARE(requests.size(), 2);
        for (const Request &request : requests) {
            QCOMPARE(request.target, QByteArray("/cgi-bin/admin/system.cgi?msubmenu=reset&action=defaultset&option=0"));
            // The Referer names the camera without its port, although the server listens on
            // another port than 80. Both tries must carry it.
            QCOMPARE(request.header("Referer"), QByteArray("http://127.0.0.1/cgi-bin/admin/setup_main.cgi"));
        }
        // The account rides in the URL's user-info part and answers the challenge.
        QVERIFY(!requests.first().hasHeader("Authorization"));
        QCOMPARE(loopback::digestParams(requests.last().header("Authorization")).value("username"),
                 QByteArray("installer"));
        QVERIFY(door.accepts(requests.last()));
    }

    // Cameras at factory defaults share one address, which is exactly when
    // a reset is used: each outcome belongs to the row whose camera was
    // asked, told apart by MAC, not to the first row with that address.
    void rnResetsOfCamerasAtOneAddressPaintTheirOwnRows()
    {
        loopback::DigestDoor door{ user.toUtf8(), password.toUtf8() };
        // Makes one handler per camera. The body is copied into the handler, but the door is
        // shared by reference, so it has to be declared before both servers.
        const auto camera = [&door](const QByteArray &body) {
            return [&door, body](const Request &request) {
                if (!request.hasHeader("Authorization") || !door.accepts(request))
                    return door.challenge();
                return Response::ok(body);
            };
        };
        loopback::Server taken(camera("OK\r\n"));
        loopback::Server refused(camera("NG\r\n"));
        QVERIFY(taken.listen());
        QVERIFY(refused.listen());
        Dialog d({ device("RN", "00:1C:A8:31:00:01", "127.0.0.1", taken.port()),
                   device("RN", "00:1C:A8:31:00:02", "127.0.0.1", refused.port()) });
        d.reset();
        QTRY_VERIFY_WITH_TIMEOUT(statusOf(d.dialog, 0) != QLatin1String("In progress")
                                     && statusOf(d.dialog, 1) != QLatin1String("In progress"),
                                 10000);
        QCOMPARE(statusOf(d.dialog, 0), QStringLiteral("Completed"));
        QCOMPARE(statusOf(d.dialog, 1), QStringLiteral("Failed"));
        // Two requests at each server, a challenge and its answer, show that both cameras were
        // asked and neither was asked in the other's place.
        QCOMPARE(taken.requests().size(), 2);
        QCOMPARE(refused.requests().size(), 2);
    }

    void rnResetDroppedConnectionFails()
    {
        // The camera reads the request and closes the connection unanswered.
        QTcpServer camera;
        int connections = 0;
        connect(&camera, &QTcpServer::newConnection, &camera, [&] {
            while (QTcpSocket *socket = camera.nextPendingConnection()) {
                ++connections;
                // The connection is dropped only once request data has arrived, so the client sees
                // a close after sending and not a refused connection. The socket is deleted later
                // because this code runs inside its own signal.
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->abort();
                    socket->deleteLater();
                });
            }
        });
        QVERIFY(camera.listen(QHostAddress::LocalHost));
        Dialog d({ device("RN", "00:1C:A8:31:00:01", "127.0.0.1", QString::number(camera.serverPort())) });
        d.reset();
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(d.dialog), QStringLiteral("Failed"), 10000);
        // The number is left open, since the network layer may itself repeat a request whose
        // connection was closed.
        QVERIFY(connections >= 1);
    }

    // ---- answers past the cap -------------------------------------------------------------

    // A device that answers with more than any answer holds is cut off at
    // the cap; it did answer, so its row reads "Failed", never "No Response".
    void answerPastTheCapFails_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("announceLength");
        QTest::newRow("RN reset, length announced") << "RN" << true << true;
        // With no length announced the excess shows only as the data comes in, so the cap has to
        // work on the bytes received and not just on the header.
        QTest::newRow("RN reset, body until the connection closes") << "RN" << true << false;
        QTest::newRow("TONMIND address") << "TONMIND" << false << true;
        QTest::newRow("TONMIND reset") << "TONMIND" << true << false;
        QTest::newRow("TRUEN reset") << "TRUEN" << true << true;
    }
    void answerPastTheCapFails()
    {
        QFETCH(QString, family);
        QFETCH(bool, reset);
        QFETCH(bool, announceLength);
        loopback::StreamingServer::Body body;
        // 4 MiB, or 4194304 bytes, is meant to be far more than socket buffers take up. A small
        // body could be sent completely even to a client that had stopped reading, and the last
        // check would then prove nothing.
        body.totalBytes = 4 * 1024 * 1024;
        body.announceLength = announceLength;
        loopback::StreamingServer server(body);
        QVERIFY(server.listen());
        const QString port = QString::number(QUrl(server.baseUrl()).port());
        Dialog d({ device(family, "00:1C:A8:31:00:01", "127.0.0.1", port) });
        if (reset)
            d.reset();
        else
            d.assign();
        // TONMIND and TRUEN rows are already settled here and pass at once; the RN reset is the
        // one that needs the wait.
        QTRY_VERIFY_WITH_TIMEOUT(statusOf(d.dialog) != QLatin1String("In progress"), 10000);
        QCOMPARE(statusOf(d.dialog), QStringLiteral("Failed"));
        // Cut off at the cap, not read to its end.
        QVERIFY(server.bodyBytesSent() < body.totalBytes);
    }

    // ---- TRUEN reset ------------------------------------------------------------------------

    void truenReset_data()
    {
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("requests");
        QTest::newRow("reset") << "digest" << "Completed" << 2;
        QTest::newRow("no ok line") << "no-ok" << "Failed" << 2;
        QTest::newRow("another password") << "other-password" << "Login failed" << 2;
        // Taken without a challenge: not the camera it claims to be.
        QTest::newRow("no challenge") << "open" << "Failed" << 1;
        // Without a challenge there is nothing to answer, so a single request is made.
        QTest::newRow("silent") << "silent" << "No Response" << 1;
        // After the challenge: only a second refusal is a refused login.
        QTest::newRow("silent after the challenge") << "silent-after-challenge" << "No Response" << 2;
        QTest::newRow("server error after the challenge") << "error-after-challenge" << "Failed" << 2;
        QTest::newRow("answer past the cap after the challenge") << "flood-after-challenge" << "Failed" << 2;
    }
    void truenReset()
    {
        QFETCH(QString, camera);
        QFETCH(QString, status);
        QFETCH(int, requests);
        // The camera's real password differs only for "other-password"; the dialog types in the
        // same one every time.
        loopback::DigestDoor door{ user.toUtf8(),
                                   camera == QLatin1String("other-password") ? QByteArray("other-pw") : password.toUtf8() };
        loopback::Server server([&](const Request &request) {
            if (camera == QLatin1String("silent"))
                return Response::hang();
            if (camera == QLatin1String("open"))
                return Response::ok("OK\r\n");
            // Applies only to the second request. The first carries no account and falls through
            // to door.handle(), which issues the challenge. The account is not checked in this
            // branch, as these rows are about what follows it.
            if (camera.endsWith(QLatin1String("-after-challenge")) && request.hasHeader("Authorization")) {
                if (camera.startsWith(QLatin1String("silent")))
                    return Response::hang();
                // 102400 bytes. For this row to end as "Failed" the number must stay above the
                // senders' cap.
                if (camera.startsWith(QLatin1String("flood")))
                    return Response::ok(QByteArray(100 * 1024, 'x'));
                Response fault = Response::ok("fault\r\n");
                fault.status = 500;
                fault.reason = "Internal Server Error";
                return fault;
            }
            return door.handle(request, camera == QLatin1String("no-ok") ? QByteArray("ERROR\r\n") : QByteArray("OK\r\n"));
        });
        QVERIFY(server.listen());
        Dialog d({ device("TRUEN", "00:1C:A8:71:00:01", "127.0.0.1", server.port()) });
        d.reset();
        // No waiting here: like the TONMIND senders, this one returns with the row settled, both
        // requests included.
        QCOMPARE(statusOf(d.dialog), status);
        QCOMPARE(server.requests().size(), requests);
        const QByteArray target("/httpapi/WriteParam?action=writeparam&SYS_RESET_V2=7");
        QCOMPARE(server.requests().first().target, target);
        QVERIFY(!server.requests().first().hasHeader("Authorization"));
        if (requests == 2) {
            const auto digest = loopback::digestParams(server.requests().last().header("Authorization"));
            QCOMPARE(server.requests().last().target, target);
            // The camera checks the uri as the whole URL.
            QCOMPARE(digest.value("uri"), "http://127.0.0.1:" + server.port().toLatin1() + target);
            QCOMPARE(digest.value("username"), QByteArray("installer"));
            QCOMPARE(digest.value("realm"), QByteArray("Loopback Camera"));
            QCOMPARE(digest.value("qop"), QByteArray("auth"));
            // The count starts at 1 because this is the first use of the nonce just received.
            QCOMPARE(digest.value("nc"), QByteArray("00000001"));
        }
    }

    // ---- changes answered late ------------------------------------------------------------------

    // A device takes a new address or a reset before it answers, long after
    // a read would have come back: its row waits for the answer up to the
    // command time-out, whatever the HTTP time-out.
    void changesAnsweredAfterTheHttpTimeOut_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("status");
        QTest::newRow("TONMIND address") << "TONMIND" << false << "Completed";
        QTest::newRow("TONMIND reset") << "TONMIND" << true << "Completed";
        QTest::newRow("ETRO address") << "ETRO" << false << "Completed - Camera will be rebooted";
        QTest::newRow("RN reset") << "RN" << true << "Completed";
        QTest::newRow("TRUEN reset") << "TRUEN" << true << "Completed";
    }
    void changesAnsweredAfterTheHttpTimeOut()
    {
        QFETCH(QString, family);
        QFETCH(bool, reset);
        QFETCH(QString, status);
        // The answer's delay of 1200 ms lies between the two values. A sender bound by the HTTP
        // time-out would give up after 300 ms, while the command time-out of 4000 ms leaves room
        // for it.
        testsupport::useTimeouts(300, 4000);

        loopback::DigestDoor door{ user.toUtf8(), password.toUtf8() };
        const bool tonmind = family == QLatin1String("TONMIND");
        loopback::Server server([&](const Request &request) {
            // The challenge is sent without delay; only the answer to a request with a valid
            // account is held back. TONMIND has no challenge, as its account is in the query.
            if (!tonmind && (!request.hasHeader("Authorization") || !door.accepts(request)))
                return door.challenge();
            Response taken = Response::ok(tonmind ? QByteArray("{\"result\":0,\"reason\":\"OK\"}\r\n")
                                                  : QByteArray("OK\r\n"));
            // The ETRO reboot is answered at once, so the delay tests the settings request alone.
            if (request.path() != "/config/system_reboot.cgi")
                taken.delayMs = 1200;
            return taken;
        });
        const bool etro = family == QLatin1String("ETRO");
        QVERIFY(etro ? server.listen(QHostAddress(etroCameraAddress), 80) : server.listen());
        const camInfo camera = etro ? device("ETRO", "00:1C:A8:91:00:01", etroCameraAddress, QStringLiteral("80"))
                                    : device(family, "00:1C:A8:31:00:01", "127.0.0.1", server.port());
        Dialog d({ camera });
        if (reset)
            d.reset();
        else
            d.assign();
        // Waits for the whole run and not just for the row, so the ETRO reboot is over before the
        // requests are counted.
        QTRY_VERIFY_WITH_TIMEOUT(!d.dialog.isBusy(), 10000);
        QCOMPARE(statusOf(d.dialog), status);
        int taken = 0;
        // The conditions bind tighter than the "?", so a request counts as 1 only if it is not the
        // reboot and was accepted. A total of one shows that a slow device is not sent the same
        // change twice.
        for (const Request &request : server.requests())
            taken += request.path() != "/config/system_reboot.cgi" && (tonmind || door.accepts(request)) ? 1 : 0;
        QCOMPARE(taken, 1);
    }

    // ---- reset of families without a command --------------------------------------------------

    void familiesWithoutAResetSayNotSupported()
    {
        loopback::Server server([](const Request &) { return tonmindAnswer(QStringLiteral("done")); });
        QVERIFY(server.listen());
        // Created before the reset so that it is already watching when a box could open.
        MessageBoxWatcher boxes;
        Dialog d({ device("QZ", "00:1C:A8:30:00:01", "10.81.2.1", QStringLiteral("80")),
                   device("RN", "00:0A:61:12:34:56", "10.81.2.60", QStringLiteral("80")),
                   device("TVT", "00:18:AE:10:00:01", "10.81.6.1", QStringLiteral("80")),
                   device("TONMIND", "00:1C:A8:81:00:01", "127.0.0.1", server.port()) });
        // device() leaves this field alone, so it is set in the table afterwards. The dialog is
        // then given the table again, with the MACs in the same order, so the row numbers below
        // still hold.
        d.table["00:18:AE:10:00:01"].tvtKind = 1;
        d.dialog.updateTable(&d.table, { "00:1C:A8:30:00:01", "00:0A:61:12:34:56", "00:18:AE:10:00:01",
                                         "00:1C:A8:81:00:01" });
        d.reset();
        QCOMPARE(statusOf(d.dialog, 0), QStringLiteral("Not supported"));
        QCOMPARE(statusOf(d.dialog, 1), QStringLiteral("Not supported"));
        // TVT: nothing to judge, and here nothing could be sent either.
        QCOMPARE(statusOf(d.dialog, 2), QString());
        // The last row has a working reset, which shows that the run goes on past the families
        // that have none.
        QCOMPARE(statusOf(d.dialog, 3), QStringLiteral("Completed"));
        // No reset message went out, so no advice to reboot the device.
        QCOMPARE(boxes.count(), 0);
        QVERIFY(!d.dialog.isBusy());
    }
};

// Widgets need a QApplication, which this macro creates. The moc output is included below because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestBulkIpHttp)
#include "tst_bulkip_http.moc"
