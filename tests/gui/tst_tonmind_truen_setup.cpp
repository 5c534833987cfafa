/*
 * Runs data-driven Qt tests that press one button of tvtNetworkSetup and compare both ends of the
 * result: what the user sees and what the camera receives. A test describes a camera with device()
 * and passes it to click(), which has the bench fill the dialog, apply the row's edits and press
 * the button, then returns the message boxes and whether the dialog stayed open. HTTP requests are
 * read back from the loopback server, packets from the wire log shared with the bench.
 * initTestCase() has to start the bench before click() or m_wire can be used, and init() resets it
 * before each data row, because the checks on recorded calls count from empty.
 */
#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "MessageBoxWatcher.h"
#include "SetupDialogBench.h"
#include "TestSettings.h"
#include "TvtFamilyTestWire.h"

#include "base/ProcessState.h"
#include "setup/camera/tvtNetworkSetup.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

// The TONMIND and TRUEN ways of the TVT family's dialog, driven through its
// widgets: the api.cgi requests against a device played on 127.0.0.1, the
// TRUEN settings packet on a recording wire, and the TRUEN parameter writes
// behind a Digest door.
namespace {

using QueryPairs = QList<QPair<QString, QString>>;

using Edit = std::function<void(QWidget &)>;

// Describes a camera as the dialog receives it, with a static address on 127.0.0.1. Only the HTTP
// port varies: tests with a server pass its port while webPort stays 80, so a request that reaches
// the server shows that httpPort was used. No account is set here; tests that leave the account
// fields alone expect admin / 1234.
camInfo device(const char *family, const QString &httpPort)
{
    camInfo c;
    c.type = family;
    c.name = "Lobby";
    c.mac = "00:11:22:33:44:55";
    c.ip = "127.0.0.1";
    c.netmask = "255.255.0.0";
    c.gateway = "10.81.0.254";
    c.dhcp = "false";
    c.httpPort = httpPort;
    c.webPort = "80";
    c.livePort = "9008";
    return c;
}

// A 96-byte TRUEN packet at literal offsets: magic 0x87345234, command
// 0x502, payload length 72, the MAC 00:11:22:33:44:55, data port 9008, HTTP
// port 80, the account admin / 1234.
struct Packet
{
    // The packet starts as zeros, so a range that no call writes is expected to be zero on the
    // wire as well, for example bytes 8 to 19 and the two bytes after the MAC.
    QByteArray bytes = QByteArray(96, '\0');

    Packet()
    {
        // Numbers are little-endian: 34 52 34 87 reads as 0x87345234, and 48 00 00 00 as 72, which
        // is the 96 bytes less the 24 before the MAC. Bytes 32 to 47 are left to the data rows,
        // since they hold the DHCP flag and the addresses.
        hex(0, "34523487" "02050000").hex(20, "48000000").hex(24, "001122334455");
        // 30 23 00 00 is 0x2330, or 9008, and 50 00 00 00 is 80. The account fields are 16 bytes
        // each, at 64 and 80, so the password field ends exactly at byte 96.
        hex(48, "30230000" "50000000").text(64, "admin").text(80, "1234");
    }
    // Overwrites as many bytes as the digits encode, so the packet keeps its length as long as
    // offset plus size stays within 96. Returning the packet lets a data row chain its differences
    // onto the defaults.
    Packet &hex(int offset, const char *digits)
    {
        const QByteArray raw = QByteArray::fromHex(digits);
        bytes.replace(offset, raw.size(), raw);
        return *this;
    }
    Packet &text(int offset, const QByteArray &value)
    {
        // The whole 16-byte field is cleared before the text goes in, so a shorter value leaves no
        // tail of the previous one. The value itself is not cut: more than 16 bytes would run into
        // the next field, or lengthen the packet at offset 80.
        bytes.replace(offset, 16, QByteArray(16, '\0'));
        bytes.replace(offset, value.size(), value);
        return *this;
    }
};

// Success needs both parts, result 0 and reason OK; the failure rows below break one at a time.
// The same body is also sent with status 500 and 503 to show that it does not outweigh the HTTP
// status.
const QByteArray TonmindOk = "{\"result\":0,\"reason\":\"OK\"}\r\n";

} // namespace

// QTest::addColumn and QFETCH need the column types known to the meta-type system, and the macro
// has to stand outside the anonymous namespace. The aliases matter too: the comma in
// QPair<QString, QString> would split the macro's argument.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(QueryPairs)

class TestTonmindTruenSetup : public QObject
{
    Q_OBJECT

private:
    // Declared before the bench, so it is destroyed after it and the directory outlives the object
    // that was given its path.
    QTemporaryDir m_settings;
    TvtSetupDialogBench m_bench;
    // Fetched once, after the bench has started, and used by the tests both to read calls and to
    // set the wire's answer. It is valid only while the bench goes on using this same log object
    // after a reset.
    std::shared_ptr<TvtWireLog> m_wire; // the bench's

    // What one click left behind, in a form QCOMPARE can print. boxes and icons run in parallel,
    // one entry per message box in the order the bench reports them.
    struct Run
    {
        QStringList boxes;             // "title | text"
        QList<QMessageBox::Icon> icons;
        // Starts true because click() combines it with each box by AND: one box without a window
        // icon turns it false, and a run without boxes leaves it true. It therefore says something
        // only next to a check on boxes.
        bool windowIcons = true;
        bool open = false;
    };

    // Shows the dialog for the target, applies the optional edit and presses the button with the
    // given object name. The target is taken by value, so the pointer handed to fillData() stays
    // valid for the whole run and the caller's camInfo is left alone.
    Run click(camInfo target, const char *button, const Edit &edit = nullptr)
    {
        const auto fill = [&target](tvtNetworkSetup &d) { d.fillData(&target); };
        const SetupRun result = m_bench.run<tvtNetworkSetup>(fill, button, edit);
        Run run;
        for (const auto &box : result.boxes) {
            run.boxes << box.title + QStringLiteral(" | ") + box.text;
            run.icons << box.icon;
            run.windowIcons = run.windowIcons && box.windowIconSet;
        }
        run.open = result.open;
        return run;
    }

private slots:
    void initTestCase()
    {
        // The wire log is picked up after start(), once the bench has been set up; tests
        // dereference m_wire without a null check.
        m_bench.start(QStringLiteral("tst_tonmind_truen_setup"), m_settings.path());
        m_wire = m_bench.wire;
    }

    void cleanupTestCase() { m_bench.stop(); }

    // Qt Test calls this before every data row, not just once per test function, so rows of one
    // table do not see each other's wire calls.
    void init() { m_bench.reset(); }

    // ---- TONMIND ----

    void tonmindApplySendsTheSettings_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QueryPairs>("query");
        // With DHCP on, the query ends after dhcp=1: no address, netmask or gateway is sent,
        // although the form was filled with them.
        QTest::newRow("DHCP") << Edit([](QWidget &d) { field<QRadioButton>(d, "RadioDHCP_TVT")->click(); })
                              << QueryPairs{ { "username", "admin" }, { "password", "1234" }, { "type", "set" },
                                             { "object", "network" }, { "dhcp", "1" } };
        QTest::newRow("static") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "IP_TVT")->setText("10.81.9.4");
            field<QLineEdit>(d, "Gateway_TVT")->setText("10.81.0.1");
        }) << QueryPairs{ { "username", "admin" }, { "password", "1234" }, { "type", "set" }, { "object", "network" },
                          { "dhcp", "0" }, { "netip", "10.81.9.4" }, { "netmask", "255.255.0.0" },
                          { "gateway", "10.81.0.1" } };
        // A password that reads like further parameters stays one value: the
        // device must not take this Apply for a factory restore.
        QTest::newRow("password holding parameters") << Edit([](QWidget &d) {
            // Put into the URL unescaped, this password would be read as password=x followed by
            // type=system and object=restore. The expected list has it as a single value, with
            // type=set and object=network after it.
            field<QRadioButton>(d, "RadioDHCP_TVT")->click();
            field<QLineEdit>(d, "Password_TVT")->setText("x&type=system&object=restore");
        }) << QueryPairs{ { "username", "admin" }, { "password", "x&type=system&object=restore" }, { "type", "set" },
                          { "object", "network" }, { "dhcp", "1" } };
        // The percent sign has to be escaped itself. Sent as it stands, %41 would be decoded to
        // the letter A and the camera would see the user "ad minA".
        QTest::newRow("user name with blanks and percent") << Edit([](QWidget &d) {
            field<QRadioButton>(d, "RadioDHCP_TVT")->click();
            field<QLineEdit>(d, "Username_TVT")->setText("ad min%41");
        }) << QueryPairs{ { "username", "ad min%41" }, { "password", "1234" }, { "type", "set" },
                          { "object", "network" }, { "dhcp", "1" } };
    }
    void tonmindApplySendsTheSettings()
    {
        QFETCH(Edit, edit);
        QFETCH(QueryPairs, query);
        loopback::Server server([](const loopback::Request &) { return loopback::Response::ok(TonmindOk); });
        QVERIFY(server.listen());
        const Run run = click(device("TONMIND", server.port()), "applyChanges_TVT", edit);
        QCOMPARE(run.boxes, QStringList());
        QVERIFY(!run.open);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().path(), QByteArray("/cgi-bin/api.cgi"));
        // Lists compare element by element, so the order of the parameters is part of the
        // expectation, as is the absence of extra ones.
        QCOMPARE(server.requests().first().queryPairs(), query);
        // Apply for this family goes over HTTP alone; a call on the wire would mean the dialog
        // also took a path of another family.
        QVERIFY(m_wire->calls.isEmpty());
    }

    // Status 401 has its own message, and the other failures share one. In the two 200 rows either
    // the reason or the result is wrong, so checking just one of them would let a refusal pass as
    // success.
    void tonmindApplyFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("account refused") << 401 << QByteArray() << "Network | Failed Authentication.";
        QTest::newRow("result without OK") << 200 << QByteArray("{\"result\":0,\"reason\":\"Busy\"}")
                                           << "Network | Failed to set configuration.";
        QTest::newRow("refused by result") << 200 << QByteArray("{\"result\":-1,\"reason\":\"OK\"}")
                                           << "Network | Failed to set configuration.";
        QTest::newRow("server error") << 500 << TonmindOk << "Network | Failed to set configuration.";
    }
    void tonmindApplyFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        // The handler captures the fetched values by reference. That works because they are
        // declared before the server and so outlive it.
        loopback::Server server([&](const loopback::Request &) {
            loopback::Response r = loopback::Response::ok(body);
            r.status = status;
            return r;
        });
        QVERIFY(server.listen());
        const Run run = click(device("TONMIND", server.port()), "applyChanges_TVT");
        QCOMPARE(run.boxes, QStringList{ shown });
        QCOMPARE(run.icons, QList<QMessageBox::Icon>{ QMessageBox::Warning });
        QVERIFY(run.windowIcons);
        // A failed Apply leaves the dialog open, with the user's entries still there for another
        // try.
        QVERIFY(run.open);
    }

    // The reset_TVT button sends object=restore, so button and object are separate columns. A
    // refused account is again reported apart from other failures, and the dialog closes only on
    // success.
    void tonmindRebootAndRestore_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("object");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("open");
        QTest::newRow("reboot") << QByteArray("reboot_TVT") << "reboot" << 200 << TonmindOk << "Reboot | Success" << false;
        QTest::newRow("restore") << QByteArray("reset_TVT") << "restore" << 200 << TonmindOk << "Restore | Success"
                                 << false;
        QTest::newRow("reboot, account refused") << QByteArray("reboot_TVT") << "reboot" << 401 << QByteArray()
                                                 << "Reboot | Failed Authentication." << true;
        QTest::newRow("restore without OK") << QByteArray("reset_TVT") << "restore" << 200
                                            << QByteArray("{\"result\":0}") << "Restore | Failed" << true;
        QTest::newRow("restore, server error") << QByteArray("reset_TVT") << "restore" << 503 << TonmindOk
                                               << "Restore | Failed" << true;
    }
    void tonmindRebootAndRestore()
    {
        QFETCH(QByteArray, button);
        QFETCH(QString, object);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        QFETCH(bool, open);
        loopback::Server server([&](const loopback::Request &) {
            loopback::Response r = loopback::Response::ok(body);
            r.status = status;
            return r;
        });
        QVERIFY(server.listen());
        const Run run = click(device("TONMIND", server.port()), button.constData());
        QCOMPARE(run.boxes, QStringList{ shown });
        // Here the icon is Information for failures as well, unlike Apply, and unlike the TRUEN
        // reboot and reset, which warn when they fail.
        QCOMPARE(run.icons, QList<QMessageBox::Icon>{ QMessageBox::Information });
        QVERIFY(run.windowIcons);
        QCOMPARE(run.open, open);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().queryPairs(),
                 (QueryPairs{ { "username", "admin" }, { "password", "1234" }, { "type", "system" }, { "object", object } }));
    }

    // The URL carries the account; no line of the diagnostic output may,
    // neither from a refusal nor from a device that echoes the request.
    void tonmindLogsNoPassword_data()
    {
        QTest::addColumn<bool>("echo");
        QTest::newRow("refused") << false;
        QTest::newRow("request echoed") << true;
    }
    void tonmindLogsNoPassword()
    {
        QFETCH(bool, echo);
        // In the echo case the answer repeats the request target, which holds the query with the
        // password, and result -2 makes it a failure. In the other case the 401 comes without a
        // body, so a leak could come only from the dialog's own logging of the URL.
        loopback::Server server([&](const loopback::Request &request) {
            loopback::Response r;
            if (echo)
                r.body = "{\"result\":-2,\"reason\":\"" + request.target + "\"}";
            else
                r.status = 401;
            return r;
        });
        QVERIFY(server.listen());
        std::optional<LogCapture> log;
        log.emplace();
        for (const char *button : { "applyChanges_TVT", "reboot_TVT", "reset_TVT" })
            click(device("TONMIND", server.port()), button, [](QWidget &d) {
                // The password holds characters that a URL escapes: & becomes %26 and / becomes
                // %2F. Code that masks only the plain text, or stops at the first &, would leave
                // part of it readable.
                field<QLineEdit>(d, "Password_TVT")->setText("S3cr&t/pw");
            });
        // Ends the capture before the checks begin. lines() is called on the class, so the
        // captured lines can still be read once the object is gone.
        log.reset();
        const QStringList lines = LogCapture::lines();
        QCOMPARE(server.requests().size(), 3);
        // An empty log would pass the loop below without testing anything, so some output is
        // required first.
        QVERIFY(!lines.isEmpty());
        for (const QString &line : lines) {
            // "S3cr" comes before the first escaped character and so finds both the plain and the
            // escaped form. "t%2Fpw" finds the escaped tail that remains when only the part up to
            // the & was masked.
            QVERIFY2(!line.contains("S3cr"), qPrintable(line));
            QVERIFY2(!line.contains("t%2Fpw"), qPrintable(line));
        }
    }

    void tonmindRebootNeedsTheAccount()
    {
        // The server listens although no request is expected, so that one sent in spite of the
        // missing user name would be recorded. The check stops the action before any network
        // traffic, with a box that has no title.
        loopback::Server server;
        QVERIFY(server.listen());
        const Run run = click(device("TONMIND", server.port()), "reset_TVT", [](QWidget &d) {
            field<QLineEdit>(d, "Username_TVT")->clear();
        });
        QCOMPARE(run.boxes, QStringList{ " | Fill in the camera account." });
        QVERIFY(server.requests().isEmpty());
    }

    // ---- TRUEN ----

    void truenApplySendsThePacket_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QByteArray>("expected");
        // DHCP keeps the device's present addresses, not the form's.
        QTest::newRow("DHCP") << Edit([](QWidget &d) {
            field<QRadioButton>(d, "RadioDHCP_TVT")->click();
            field<QLineEdit>(d, "IP_TVT")->setText("10.81.9.9");
        }) << "00:11:22:33:44:55" << Packet().hex(32, "01000000" "0100007f" "fe00510a" "0000ffff").bytes;
        QTest::newRow("static, octets reversed") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "IP_TVT")->setText("192.168.1.20");
            field<QLineEdit>(d, "NetMask_TVT")->setText("255.255.255.0");
            field<QLineEdit>(d, "Gateway_TVT")->setText("192.168.1.1");
        }) << "00:11:22:33:44:55" << Packet().hex(32, "00000000" "1401a8c0" "0101a8c0" "00ffffff").bytes;
        // A MAC without six parts is not copied as far as it goes: all six bytes are zero, and the
        // packet is still sent.
        QTest::newRow("MAC of five parts") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "IP_TVT")->setText("192.168.1.20");
            field<QLineEdit>(d, "NetMask_TVT")->setText("255.255.255.0");
            field<QLineEdit>(d, "Gateway_TVT")->setText("192.168.1.1");
        }) << "00:11:22:33:44" << Packet().hex(24, "000000000000").hex(32, "00000000" "1401a8c0" "0101a8c0" "00ffffff").bytes;
        // Sixteen bytes is the longest account text accepted. It fills the field with no
        // terminating zero, so the password starts right after the last byte of the user name.
        QTest::newRow("16-byte account fills its fields") << Edit([](QWidget &d) {
            field<QRadioButton>(d, "RadioDHCP_TVT")->click();
            field<QLineEdit>(d, "Username_TVT")->setText(QString(16, 'u'));
            field<QLineEdit>(d, "Password_TVT")->setText(QString(16, 'p'));
        }) << "00:11:22:33:44:55"
           << Packet().hex(32, "01000000" "0100007f" "fe00510a" "0000ffff").text(64, QByteArray(16, 'u')).text(80, QByteArray(16, 'p')).bytes;
    }
    void truenApplySendsThePacket()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, mac);
        QFETCH(QByteArray, expected);
        camInfo truen = device("TRUEN", "80");
        truen.mac = mac;
        const Run run = click(truen, "applyChanges_TVT", edit);
        QCOMPARE(run.boxes, QStringList());
        QVERIFY(!run.open);
        // One packet, addressed to the camera's present address even when the form holds a new one
        // such as 192.168.1.20.
        QCOMPARE(m_wire->calls, QStringList{ "truen 127.0.0.1" });
        // Compared as hex, so a mismatch prints readable digits that can be matched against the
        // offsets in Packet.
        QCOMPARE(m_wire->sent.first().toHex(), expected.toHex());
    }

    // A text cut at its 16-byte field would be another account.
    void truenApplyRefusesALongAccount_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("line");
        // Seventeen bytes is the first length refused, one more than the row above that is still
        // sent. Each row makes one field too long, so the message has to name that field alone.
        QTest::newRow("user of 17 bytes") << QString(17, 'u') << "1234" << "<p>Username: longer than 16 bytes\n</p>";
        QTest::newRow("password of 17 bytes") << "admin" << QString(17, 'p')
                                              << "<p>Password: longer than 16 bytes\n</p>";
    }
    void truenApplyRefusesALongAccount()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, line);
        const Run run = click(device("TRUEN", "80"), "applyChanges_TVT", [&](QWidget &d) {
            field<QLineEdit>(d, "Username_TVT")->setText(user);
            field<QLineEdit>(d, "Password_TVT")->setText(password);
        });
        QCOMPARE(run.boxes,
                 QStringList{ " | <p>Improper configurations for the following settings: \n\n</p>" + line });
        QVERIFY(run.open);
        // The refusal comes before sending, so the camera is not left with half of a change.
        QVERIFY(m_wire->calls.isEmpty());
    }

    void truenApplyWithNothingSent()
    {
        // Makes the wire report that nothing went out. The dialog has to tell the user and stay
        // open instead of closing as after a successful Apply.
        m_wire->truenSent = 0;
        const Run run = click(device("TRUEN", "80"), "applyChanges_TVT");
        QCOMPARE(run.boxes.size(), 1);
        QVERIFY(run.boxes.first().contains("could not be sent"));
        QVERIFY(run.open);
    }

    // Reboot and factory reset: the first GET goes without credentials, the
    // camera challenges it, the retry carries the Digest answer; only then
    // does the camera's "ok" line count.
    void truenRebootAndReset_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("challenge");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("requests");
        const QByteArray reboot = "/httpapi/WriteParam?action=writeparam&SYS_REBOOT=0";
        const QByteArray reset = "/httpapi/WriteParam?action=writeparam&SYS_RESET_V2=7";
        QTest::newRow("reboot") << QByteArray("reboot_TVT") << reboot << "1234" << true << QByteArray("OK\r\n")
                                << "Reboot | Success" << 2;
        QTest::newRow("factory reset") << QByteArray("reset_TVT") << reset << "1234" << true << QByteArray("ok\r\n")
                                       << "Factory Reset | Success" << 2;
        // The camera answers OK to the first GET without asking for an account. That still counts
        // as a failure, and no second request follows.
        QTest::newRow("no challenge") << QByteArray("reboot_TVT") << reboot << "1234" << false
                                      << QByteArray("OK\r\n") << "Reboot | Failed" << 1;
        // The challenge is answered once with the wrong password; the count of 2 shows that there
        // is no further attempt.
        QTest::newRow("wrong password") << QByteArray("reboot_TVT") << reboot << "wrong" << true
                                        << QByteArray("OK\r\n") << "Reboot | Failed" << 2;
        // The same letters without the line end are not an "ok" line, so this fails. The rows
        // above show that upper and lower case are both accepted.
        QTest::newRow("no ok line") << QByteArray("reset_TVT") << reset << "1234" << true << QByteArray("OK")
                                    << "Factory Reset | Failed" << 2;
    }
    void truenRebootAndReset()
    {
        QFETCH(QByteArray, button);
        QFETCH(QByteArray, target);
        QFETCH(QString, password);
        QFETCH(bool, challenge);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        QFETCH(int, requests);
        loopback::DigestDoor door;
        door.user = "admin";
        door.password = "1234";
        loopback::Server server([&](const loopback::Request &request) {
            // With the door, the body is meant for a request that passes the Digest check; without
            // it, the body is handed out at once.
            return challenge ? door.handle(request, body) : loopback::Response::ok(body);
        });
        QVERIFY(server.listen());
        const Run run = click(device("TRUEN", server.port()), button.constData(), [&](QWidget &d) {
            field<QLineEdit>(d, "Password_TVT")->setText(password);
        });
        // Icon and dialog state follow from the expected text, so a row needs no columns for them:
        // "Success" means Information and a closed dialog, otherwise Warning and an open one.
        const bool succeeded = shown.endsWith("Success");
        QCOMPARE(run.boxes, QStringList{ shown });
        QCOMPARE(run.icons, QList<QMessageBox::Icon>{ succeeded ? QMessageBox::Information : QMessageBox::Warning });
        QCOMPARE(run.open, !succeeded);
        QCOMPARE(server.requests().size(), requests);
        QCOMPARE(server.requests().first().target, target);
        QVERIFY(!server.requests().first().hasHeader("Authorization"));
        // The guard keeps at(1) within the list for the row that makes a single request.
        if (requests == 2) {
            QCOMPARE(server.requests().at(1).target, target);
            QVERIFY(server.requests().at(1).header("Authorization").startsWith("Digest "));
        }
    }

    // The first GET only draws the challenge, a read: a camera switched off
    // after the scan (it takes the connection and never answers) is given
    // up at the HTTP time-out, not the command time-out. The retry that
    // carries the change is waited for as long as a command: a camera that
    // answers it 10 s later, on the built-in time-outs, reads "Success".
    void truenRebootAndResetBounds_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<bool>("switchedOff");
        QTest::addColumn<int>("httpTimeoutMs");    // 0: the built-in one
        QTest::addColumn<int>("commandTimeoutMs"); // 0: the built-in one
        QTest::addColumn<QString>("shown");
        QTest::newRow("reboot, switched off") << QByteArray("reboot_TVT") << true << 500 << 20000 << "Reboot | Failed";
        QTest::newRow("factory reset, switched off")
            << QByteArray("reset_TVT") << true << 500 << 20000 << "Factory Reset | Failed";
        QTest::newRow("reboot answered 10 s later") << QByteArray("reboot_TVT") << false << 0 << 0 << "Reboot | Success";
    }
    void truenRebootAndResetBounds()
    {
        QFETCH(QByteArray, button);
        QFETCH(bool, switchedOff);
        QFETCH(int, httpTimeoutMs);
        QFETCH(int, commandTimeoutMs);
        QFETCH(QString, shown);
        // Set before click() builds the dialog, so the requests of this run are made under the
        // row's limits. The gap between 500 and 20000 ms makes it clear which of the two ended the
        // wait.
        testsupport::useTimeouts(httpTimeoutMs, commandTimeoutMs);
        loopback::DigestDoor door;
        door.user = "admin";
        door.password = "1234";
        loopback::Server server([&](const loopback::Request &request) {
            if (switchedOff)
                return loopback::Response::hang();
            loopback::Response response = door.handle(request, "OK\r\n");
            // Only the retry carries an Authorization header, so the challenge comes back at once
            // and the 10000 ms delay falls on the command alone. This row therefore takes at least
            // ten seconds.
            if (request.hasHeader("Authorization"))
                response.delayMs = 10000;
            return response;
        });
        QVERIFY(server.listen());
        LogCapture log;
        const Run run = click(device("TRUEN", server.port()), button.constData(), [](QWidget &d) {
            field<QLineEdit>(d, "Password_TVT")->setText(QStringLiteral("1234"));
        });
        // The built-in limits are put back before the results are compared, because a failed
        // QCOMPARE returns from the function and the short ones would then carry over into later
        // tests.
        testsupport::useTimeouts(0, 0);
        QCOMPARE(run.boxes, QStringList{ shown });
        QCOMPARE(server.requests().size(), switchedOff ? 1 : 2);
        if (switchedOff) {
            // The message box reads the same whichever limit ran out. The log line with 500 ms,
            // and the absence of one with 20000 ms, tells them apart.
            QVERIFY(!log.lines().filter(QStringLiteral("HTTP: no reply within 500 ms")).isEmpty());
            QVERIFY(log.lines().filter(QStringLiteral("no reply within 20000 ms")).isEmpty());
        }
    }

    // A failed reset logs what the camera answered only as the short
    // excerpt, the password masked, whether the camera took the account or
    // never asked for it.
    void truenResetFailureIsLoggedAsAnExcerpt_data()
    {
        QTest::addColumn<bool>("challenge");
        QTest::newRow("answer without the ok line") << true;
        QTest::newRow("no challenge") << false;
    }
    void truenResetFailureIsLoggedAsAnExcerpt()
    {
        QFETCH(bool, challenge);
        loopback::DigestDoor door;
        door.user = "admin";
        // The door expects the same password that is typed into the form below, so the challenged
        // case gets past the account and fails on the answer itself.
        door.password = echolog::password().toUtf8();
        loopback::Server server([&](const loopback::Request &request) {
            return challenge ? door.handle(request, echolog::body()) : loopback::Response::ok(echolog::body());
        });
        QVERIFY(server.listen());
        LogCapture log;
        const Run run = click(device("TRUEN", server.port()), "reset_TVT", [](QWidget &d) {
            field<QLineEdit>(d, "Password_TVT")->setText(echolog::password());
        });
        QCOMPARE(run.boxes, QStringList{ "Factory Reset | Failed" });
        QCOMPARE(server.requests().size(), challenge ? 2 : 1);
        // Both checks are needed: a log that leaves the answer out altogether would pass the first
        // one, and a full unmasked dump might still contain the excerpt. The offending line is
        // printed when the first check fails.
        QVERIFY2(echolog::offendingLine(log.lines()).isEmpty(), qPrintable(echolog::offendingLine(log.lines())));
        QVERIFY(echolog::showsExcerpt(log.lines()));
    }
};

// The test class is defined in a .cpp file, so the moc output for its Q_OBJECT has to be included
// at the end, where the class is already complete.
QTEST_MAIN(TestTonmindTruenSetup)
#include "tst_tonmind_truen_setup.moc"
