/*
 * Checks the camera's setup dialog over its two routes: 740-byte datagrams for a static address,
 * reboot and factory default, and an HTTP request for DHCP. Datagram tests call click(), which
 * arranges when the answers arrive and lets the shared bench run a fresh dialog; the test then
 * compares the logged steps, the sent bytes and the message boxes. HTTP tests build the dialog
 * themselves and start a small server on loopback that asks for a login. The bench is started once
 * and reset before each test, after which the machine's addresses are set again.
 */
#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "SetupDialogBench.h"

#include "base/ProcessState.h"
#include "setup/camera/HitronNetworkSetup.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

// The HITRON camera dialog, driven through its widgets. A recording wire
// stands in for the network (two machine addresses besides loopback) and
// plays the camera's answers; the packets are compared with packets laid out
// here at literal offsets. DHCP goes to a web server on a loopback address.
namespace {

// A 740-byte block of zeros into which fields are written at fixed offsets. The setters return the
// object itself, so calls can be chained, and fields that are not written stay zero.
struct Packet
{
    QByteArray bytes = QByteArray(740, '\0');

    // Two digits make one byte. As many bytes are replaced as are written, so the size stays 740
    // provided the field ends within the block.
    Packet &hex(int offset, const char *digits)
    {
        const QByteArray raw = QByteArray::fromHex(digits);
        bytes.replace(offset, raw.size(), raw);
        return *this;
    }
    // Writes the characters without an ending zero; the zeros already in the block terminate the
    // text.
    Packet &text(int offset, const QByteArray &value)
    {
        bytes.replace(offset, value.size(), value);
        return *this;
    }
};

// An answer as a camera sends it: the command word and its MAC and address.
QByteArray answer(const char *commandLe, const QByteArray &mac = "00:1B:D3:00:00:21")
{
    // The command word is given low byte first: "ed030000" is 0x03ed, or 1005. The default MAC is
    // the test camera's in capitals, while its record has it in lower case, so a matching answer
    // also shows that case is ignored.
    return Packet().hex(0, commandLe).text(132, mac).text(152, "10.81.6.6").text(480, "Hitron cam").bytes;
}

// The MAC's lower case matters: the form shows it in capitals, but requests carry it exactly as
// written here.
camInfo hitronCamera()
{
    camInfo c;
    c.type = "HITRON";
    c.name = "Yard";
    c.model = "QZC-HT2100";
    c.mac = "00:1b:d3:00:00:21";
    c.ip = "10.81.6.6";
    c.netmask = "255.255.0.0";
    c.gateway = "10.81.0.1";
    c.dhcp = "false";
    c.webPort = "80";
    return c;
}

using Edit = std::function<void(QWidget &)>;

// The listener is opened first, so an answer cannot arrive before someone listens. Then whatever
// is already waiting is taken, and only after that does the request go out, once from each machine
// address that is not loopback.
const QStringList SendFromEach = { "listen 20001", "take", "open 10.81.0.5:20001 shared", "send 20000",
                                   "open 192.168.7.2:20001 shared", "send 20000" };

} // namespace

// Needed for the Edit columns of the test tables; it must stand at global scope.
Q_DECLARE_METATYPE(Edit)

class TestHitronSetup : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_settings;
    SetupDialogBench m_bench;
    std::shared_ptr<WireLog> m_wire;

    // Clicks button on a fresh dialog; the camera's datagrams arrive during
    // the first pause of the wait, stale ones are waiting before the send.
    SetupRun click(const char *button, const QList<QByteArray> &duringWait, const Edit &edit = nullptr,
                   const QList<QByteArray> &stale = {}, camInfo camera = hitronCamera())
    {
        // Without this flag the answers would be handed over again at each pause instead of once.
        bool delivered = false;
        // The answers and the flag are captured by copy, so the handler does not depend on this
        // function's locals. The lambda is mutable so that its own copy of the flag can change
        // between pauses.
        m_wire->onPause = [this, duringWait, delivered](int) mutable {
            if (!delivered)
                m_wire->answers = duringWait;
            delivered = true;
        };
        return m_bench.run<HitronNetworkSetup>([&camera](HitronNetworkSetup &d) { d.fillData(camera); }, button,
                                               edit, stale);
    }

    // Counts the steps of the wait. Each is 250 ms, so 40 of them make 10 seconds.
    int pauses() const { return m_wire->steps.count("pause 250"); }

private slots:
    void initTestCase()
    {
        m_bench.start(QStringLiteral("tst_hitron_setup"), m_settings.path());
        m_wire = m_bench.wire;
    }

    void cleanupTestCase() { m_bench.stop(); }

    void init()
    {
        m_bench.reset();
        // Set again for each test, since one of them replaces the list with loopback alone.
        m_wire->machineAddresses = machineWithTwoAddresses();
    }

    void formShowsTheCamera()
    {
        camInfo camera = hitronCamera();
        camera.dhcp = "true";
        HitronNetworkSetup dialog;
        dialog.fillData(camera);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Camera Settings"));
        QCOMPARE(field<QLineEdit>(dialog, "MAC")->text(), QStringLiteral("00:1B:D3:00:00:21"));
        QVERIFY(field<QRadioButton>(dialog, "RadioDHCP")->isChecked());
        // Editable until a mode is clicked.
        QVERIFY(field<QWidget>(dialog, "grBoxIp")->isEnabled());
        // The DHCP radio was already checked by fillData; it is the click that disables the
        // address group.
        field<QRadioButton>(dialog, "RadioDHCP")->click();
        QVERIFY(!field<QWidget>(dialog, "grBoxIp")->isEnabled());
        // fillData is given no account here, so this password is one the form supplies itself.
        QCOMPARE(field<QLineEdit>(dialog, "Password")->text(), QStringLiteral("1234"));
    }

    // The 740-byte commands, one from each machine address but loopback,
    // and the success box of each answer.
    void packetOperations_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("box");
        // The part all requests share: the camera's MAC and its present address, by which it is
        // identified even when a new address is being set.
        const Packet current = Packet().text(132, "00:1b:d3:00:00:21").text(152, "10.81.6.6");
        // The present address stays at 152 while the new one goes to 368. The request's command
        // 0x03ec is answered with 0x03ed, one higher.
        QTest::newRow("static address")
            << "applyChanges" << Edit([](QWidget &d) {
                   field<QLineEdit>(d, "IP")->setText("10.81.9.3");
                   field<QLineEdit>(d, "Gateway")->setText("10.81.0.254");
               })
            << Packet(current)
                   .hex(0, "ec030000")
                   .text(368, "10.81.9.3")
                   .text(660, "0")
                   .text(676, "255.255.0.0")
                   .text(708, "10.81.0.254")
                   .bytes
            << answer("ed030000") << "Successful Static IP settings.";
        QTest::newRow("static address, no gateway")
            << "applyChanges" << Edit([](QWidget &d) { field<QLineEdit>(d, "Gateway")->clear(); })
            << Packet(current).hex(0, "ec030000").text(368, "10.81.6.6").text(660, "0").text(676, "255.255.0.0").bytes
            << answer("ed030000") << "Successful Static IP settings.";
        // Nothing but the command word and the shared part is sent; the fields from 368 onwards
        // stay zero.
        QTest::newRow("reboot") << "Reboot" << Edit() << Packet(current).hex(0, "ee030000").bytes
                                << answer("ef030000") << "Successful reboot.";
        // The camera writes its MAC in its own letter case.
        QTest::newRow("factory default") << "factoryDefault" << Edit() << Packet(current).hex(0, "f4030000").bytes
                                         << answer("f5030000", "00:1B:D3:00:00:21")
                                         << "Successful factory default reset.";
    }
    void packetOperations()
    {
        QFETCH(QString, button);
        QFETCH(Edit, edit);
        QFETCH(QByteArray, expected);
        QFETCH(QByteArray, reply);
        QFETCH(QString, box);
        const SetupRun out = click(qPrintable(button), { reply }, edit);
        // Only the opening steps are compared here, because what follows depends on the wait.
        QCOMPARE(m_wire->steps.mid(0, SendFromEach.size()), SendFromEach);
        QCOMPARE(m_wire->sent.size(), 2);
        // Compared in slices of 20 bytes, 37 in all, so that a failure shows the few bytes that
        // differ instead of the whole packet.
        for (int i = 0; i < 740; i += 20)
            QCOMPARE(m_wire->sent.at(0).mid(i, 20).toHex(), expected.mid(i, 20).toHex());
        QCOMPARE(m_wire->sent.at(1), m_wire->sent.at(0));
        QCOMPARE(out.texts(), QStringList{ box });
        QCOMPARE(out.boxes.first().icon, QMessageBox::Information);
        QCOMPARE(out.boxes.first().styleSheet, QStringLiteral("p {text-align: center;}"));
        QVERIFY(!out.open);
        // The answer arrives in the first pause and ends the wait there; the remaining pauses are
        // not used up.
        QCOMPARE(pauses(), 1);
        // The cursor set for the wait must be taken back before the operation ends.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // Only the request's command + 1 with the camera's own MAC counts; the
    // wait runs its full length otherwise, and the dialog is usable again.
    void failureBoxes_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<QByteArray>>("duringWait");
        QTest::addColumn<QList<QByteArray>>("stale");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("waitedPauses");
        using List = QList<QByteArray>;
        // With no answer the wait lasts 40 pauses of 250 ms, which is 10 seconds.
        QTest::newRow("static: no answer") << "applyChanges" << List() << List() << "Failed Static IP settings." << 40;
        QTest::newRow("reboot: no answer") << "Reboot" << List() << List() << "Failed reboot." << 40;
        // Factory default is given twice as long as the others: 80 pauses, or 20 seconds.
        QTest::newRow("default: no answer") << "factoryDefault" << List() << List()
                                            << "Failed factory default reset." << 80;
        // The command is the right one, but the MAC ends in 99 instead of 21, so the wait goes on
        // to its end.
        QTest::newRow("static: another device's answer")
            << "applyChanges" << List{ answer("ed030000", "00:1B:D3:00:00:99") } << List()
            << "Failed Static IP settings." << 40;
        QTest::newRow("static: the request's own command (a refusal)")
            << "applyChanges" << List{ answer("ec030000") } << List() << "Failed Static IP settings." << 40;
        QTest::newRow("reboot: a search answer") << "Reboot" << List{ answer("e9030000") } << List()
                                                 << "Failed reboot." << 40;
        // 0x03f5 would be the answer to a factory default; a reboot accepts 0x03ef only.
        QTest::newRow("reboot: an answer to another command")
            << "Reboot" << List{ answer("f5030000") } << List() << "Failed reboot." << 40;
        // Command and MAC are both right and only the time is wrong. It is the take step before
        // the send that keeps this answer from passing as a success.
        QTest::newRow("reboot: a stale answer waiting before the send")
            << "Reboot" << List() << List{ answer("ef030000") } << "Failed reboot." << 40;
        // Four bytes hold the right command word but end long before the MAC at 132, so the
        // datagram cannot count as an answer.
        QTest::newRow("reboot: a short datagram") << "Reboot" << List{ QByteArray::fromHex("ef030000") } << List()
                                                  << "Failed reboot." << 40;
    }
    void failureBoxes()
    {
        QFETCH(QString, button);
        QFETCH(QList<QByteArray>, duringWait);
        QFETCH(QList<QByteArray>, stale);
        QFETCH(QString, box);
        QFETCH(int, waitedPauses);
        const SetupRun out = click(qPrintable(button), duringWait, nullptr, stale);
        QCOMPARE(out.texts(), QStringList{ box });
        QCOMPARE(out.boxes.first().icon, QMessageBox::Warning);
        QVERIFY(out.open);
        // The dialog stays open and enabled, so the user can try again.
        QVERIFY(out.enabled);
        QCOMPARE(pauses(), waitedPauses);
        // The last two steps after a failure: both sockets are closed, the sender before the
        // listener.
        QCOMPARE(m_wire->steps.mid(m_wire->steps.size() - 2),
                 (QStringList{ "close sender", "close listener" }));
    }

    void noLocalAddressFailsAtOnce()
    {
        // Loopback is never used for sending, so this leaves no address to send from.
        m_wire->machineAddresses = { QHostAddress("127.0.0.1") };
        const SetupRun out = click("Reboot", {});
        QCOMPARE(out.texts(), QStringList{ "Failed reboot." });
        QVERIFY(m_wire->sent.isEmpty());
        // With nothing sent there is no answer to wait for, so the failure box appears without a
        // single pause.
        QCOMPARE(pauses(), 0);
    }

    void emptyUserStopsEveryAction_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("apply") << "applyChanges";
        QTest::newRow("reboot") << "Reboot";
        QTest::newRow("factory default") << "factoryDefault";
    }
    void emptyUserStopsEveryAction()
    {
        QFETCH(QString, button);
        const SetupRun out = click(qPrintable(button), {}, [](QWidget &d) {
            field<QLineEdit>(d, "Username")->clear();
        });
        QCOMPARE(out.texts(), QStringList{ "Fill in the camera account." });
        QCOMPARE(out.boxes.first().icon, QMessageBox::Information);
        // The account is checked before the listener is opened, for each of the three buttons.
        QVERIFY(m_wire->steps.isEmpty());
        QVERIFY(out.open);
    }

    // Only the user name is required; with an empty password the reboot is sent and its answer
    // accepted as usual.
    void emptyPasswordIsAccepted()
    {
        const SetupRun out = click("Reboot", { answer("ef030000") },
                                  [](QWidget &d) { field<QLineEdit>(d, "Password")->clear(); });
        QCOMPARE(out.texts(), QStringList{ "Successful reboot." });
    }

    void staticAddressIsCheckedBeforeSending()
    {
        const SetupRun out = click("applyChanges", {}, [](QWidget &d) {
            // Three numbers instead of four are refused, and so is the netmask for its trailing
            // space: this form does not trim addresses. Both are listed in one box, the space
            // included, and the valid gateway is left out.
            field<QLineEdit>(d, "IP")->setText("10.81.9");
            field<QLineEdit>(d, "NetMask")->setText("255.255.0.0 ");
        });
        QCOMPARE(out.texts(), QStringList{ "<p>Improper configurations for the following settings: \n\n</p>"
                                         "<p>Configured IP: 10.81.9\n</p><p>Netmask: 255.255.0.0 \n</p>" });
        QVERIFY(m_wire->steps.isEmpty());
        QVERIFY(out.open);
        QVERIFY(out.enabled);
    }

    // Closed while waiting: the wait ends, no box, the cursor is restored.
    void closingWhileWaitingStopsCleanly()
    {
        m_wire->onPause = nullptr;
        MessageBoxWatcher boxes;
        HitronNetworkSetup dialog;
        dialog.fillData(hitronCamera());
        dialog.show();
        // Closes the dialog from inside the wait, at its first pause, with no answer delivered.
        m_wire->onPause = [&dialog](int) { dialog.reject(); };
        field<QPushButton>(dialog, "Reboot")->click();
        QVERIFY(boxes.texts().isEmpty());
        QVERIFY(!dialog.isVisible());
        // One pause instead of 40: the wait notices that the dialog is gone and does not run on.
        QCOMPARE(pauses(), 1);
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // DHCP through the web interface, the account answering the challenge
    // once; a second challenge is a failed login, and the next Apply tries
    // again with the account once more.
    void dhcpOverHttp_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("closes");
        // Only this exact body, in either letter case, counts as success and closes the dialog.
        QTest::newRow("res=200") << QByteArray("res=200") << "1234" << "Successful DHCP settings." << true;
        QTest::newRow("in capitals") << QByteArray("RES=200") << "1234" << "Successful DHCP settings." << true;
        // The body is compared whole, so even a single line break after it makes the operation a
        // failure.
        QTest::newRow("with a line break") << QByteArray("res=200\n") << "1234" << "Failed DHCP settings." << false;
        QTest::newRow("another answer") << QByteArray("res=500") << "1234" << "Failed DHCP settings." << false;
        // The body would mean success, but the server sends it only to the right account, so the
        // dialog never receives it.
        QTest::newRow("wrong password") << QByteArray("res=200") << "wrong" << "Failed login." << false;
    }
    void dhcpOverHttp()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, password);
        QFETCH(QString, box);
        QFETCH(bool, closes);
        // Declared before the server, whose handler writes to it by reference, so it outlives the
        // server.
        QStringList log;
        loopback::Server camera([&log, body](const loopback::Request &request) {
            const QByteArray authorization = request.header("Authorization");
            // Skips the six characters of "Basic " and decodes the rest to "user:password".
            // Without the header the result is empty, which fails the comparison below and brings
            // the challenge.
            const QString account = QString::fromUtf8(QByteArray::fromBase64(authorization.mid(6)));
            log << QString::fromLatin1(request.target) + " " + (authorization.isEmpty() ? "-" : account);
            if (account != QLatin1String("admin:1234")) {
                loopback::Response challenge;
                challenge.status = 401;
                challenge.reason = "Unauthorized";
                challenge.headers = { { "WWW-Authenticate", "Basic realm=\"Hitron\"" } };
                return challenge;
            }
            return loopback::Response::ok(body);
        });
        QVERIFY(camera.listen(QHostAddress("127.0.0.85")));
        camInfo record = hitronCamera();
        record.ip = "127.0.0.85";
        // The port is known only once the server listens, so it is read after listen().
        record.webPort = camera.port();

        MessageBoxWatcher boxes;
        HitronNetworkSetup dialog;
        dialog.fillData(record);
        dialog.show();
        // Chooses DHCP mode, which makes Apply use the web interface instead of datagrams.
        field<QRadioButton>(dialog, "RadioDHCP")->click();
        field<QLineEdit>(dialog, "Password")->setText(password);
        field<QPushButton>(dialog, "applyChanges")->click();
        // The replies come through the event loop, so the box appears some time after the click.
        // Comparing the whole list also rules out any further box.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList{ box }, 10000);
        QCOMPARE(boxes.last().icon, closes ? QMessageBox::Information : QMessageBox::Warning);
        QCOMPARE(dialog.isVisible(), !closes);
        QCOMPARE(dialog.isEnabled(), true);
        const QString path = "/system/network.php?app=set&net_dhcp=1";
        if (password == "wrong") {
            // One request without an account and one with the wrong one. After the second
            // challenge the dialog gives up instead of asking a third time.
            QCOMPARE(log, (QStringList{ path + " -", path + " admin:wrong" }));
            // The next Apply answers the challenge again.
            field<QLineEdit>(dialog, "Password")->setText("1234");
            field<QPushButton>(dialog, "applyChanges")->click();
            // The watcher keeps the earlier box, so the list now holds the failed login followed
            // by the success.
            QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), (QStringList{ box, "Successful DHCP settings." }), 10000);
        } else {
            QCOMPARE(log, (QStringList{ path + " -", path + " admin:1234" }));
        }
        // The DHCP route leaves the datagram wire untouched: no listener and no sender is opened.
        QVERIFY(m_wire->steps.isEmpty());
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // The camera chooses the body of its answer; one that echoes the request
    // reaches the log only as the short excerpt, the password masked.
    void replyBodyIsLoggedAsAnExcerpt()
    {
        loopback::Server camera([](const loopback::Request &request) {
            // Challenges until the request carries user admin with the password from echolog, the
            // same one that is typed into the form below.
            if (QByteArray::fromBase64(request.header("Authorization").mid(6)) != "admin:" + echolog::password().toUtf8()) {
                loopback::Response challenge;
                challenge.status = 401;
                challenge.reason = "Unauthorized";
                challenge.headers = { { "WWW-Authenticate", "Basic realm=\"Hitron\"" } };
                return challenge;
            }
            return loopback::Response::ok(echolog::body());
        });
        QVERIFY(camera.listen(QHostAddress("127.0.0.85")));
        camInfo record = hitronCamera();
        record.ip = "127.0.0.85";
        record.webPort = camera.port();

        // Created before the dialog so that lines logged from its construction onwards are
        // captured.
        LogCapture log;
        MessageBoxWatcher boxes;
        HitronNetworkSetup dialog;
        dialog.fillData(record);
        dialog.show();
        field<QRadioButton>(dialog, "RadioDHCP")->click();
        field<QLineEdit>(dialog, "Password")->setText(echolog::password());
        field<QPushButton>(dialog, "applyChanges")->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList{ "Failed DHCP settings." }, 10000);
        // The first request was challenged and the second carried the account, so the echoed body
        // really reached the dialog.
        QCOMPARE(camera.requests().size(), 2);
        QVERIFY2(echolog::offendingLine(log.lines()).isEmpty(), qPrintable(echolog::offendingLine(log.lines())));
        // Guards the check above against passing for the wrong reason: with no excerpt logged at
        // all there would be no offending line either.
        QVERIFY(echolog::showsExcerpt(log.lines()));
    }

    void websiteUrl_data()
    {
        QTest::addColumn<bool>("https");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("url");
        // The port is written out even when it is the usual one for the scheme, for http and https
        // alike.
        QTest::newRow("http on 80 keeps the port") << false << "80" << "http://10.81.6.6:80";
        QTest::newRow("https port") << true << "443" << "https://10.81.6.6:443";
    }
    void websiteUrl()
    {
        QFETCH(bool, https);
        QFETCH(QString, port);
        QFETCH(QString, url);
        camInfo camera = hitronCamera();
        camera.httpsEnabled = https;
        camera.webPort = port;
        HitronNetworkSetup dialog;
        dialog.fillData(camera);
        dialog.show();
        field<QPushButton>(dialog, "gotoSite")->click();
        QCOMPARE(m_bench.browser.urls.size(), 1);
        QCOMPARE(m_bench.browser.urls.first().toString(), url);
        // Opening the website leaves this dialog open.
        QVERIFY(dialog.isVisible());
    }
};

QTEST_MAIN(TestHitronSetup)
#include "tst_hitron_setup.moc"
