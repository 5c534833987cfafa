/*
 * Presses Apply in the camera network dialog and checks the datagrams it sends, the message boxes
 * it raises and whether it stays open. Most tests go through apply(), which fills a fresh dialog
 * from a camInfo, runs an Edit on its widgets and returns a SetupRun; the recording wire then
 * holds the steps and the bytes sent. Bench and wire live for the whole run, so initTestCase()
 * starts them and init() resets them before each row. The reboot request is checked as real HTTP
 * against a small server on a loopback address.
 */
#include "LoopbackHttpServer.h"
#include "SetupDialogBench.h"

#include "base/ProcessState.h"
#include "setup/camera/NetworkSetup.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The OMV camera dialog, driven through its widgets. A recording wire stands
// in for the network and reports two machine addresses besides loopback; the
// command texts are compared with literal texts.
namespace {

// The base record: a static address and a version new enough to need no reboot question. Tests
// change just the fields they are about. The dhcp field is text, "true" or "false", not a bool.
camInfo omvCamera()
{
    camInfo c;
    c.type = "OMV";
    c.name = "Lobby";
    c.model = "OMV-D2";
    c.mac = "00:1F:54:00:00:09";
    c.ip = "10.81.4.9";
    c.netmask = "255.255.0.0";
    c.gateway = "10.81.0.254";
    c.dhcp = "false";
    c.httpPort = "80";
    c.version = "3.0";
    return c;
}

using Edit = std::function<void(QWidget &)>;

// These texts are repeated here on purpose as literals, so a reworded message in the dialog shows
// up as a failed comparison.
const QString ChangesMade
    = "Changes made. The camera will restart and should appear in the application momentarily.";
const QString ManualReboot = "Changes successfully made. The application, however, could not connect to the "
                             "camera to reboot it. A manual reboot is required.";
const QString RebootQuestion = "This camera requires a reboot in order for any changes to take effect and to "
                               "display in the application. Continue?";
const QString NoChanges = "No changes were applied to the camera.";

} // namespace

// Lets QTest::addColumn and QFETCH carry an Edit. The macro specializes a Qt template and so has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Edit)

class TestOmvSetup : public QObject
{
    Q_OBJECT

private:
    // Declared before m_bench, so it is destroyed after it and the settings folder outlasts the
    // bench.
    QTemporaryDir m_settings;
    SetupDialogBench m_bench;
    // The bench's own wire, shared and not copied; it is null until initTestCase() has started the
    // bench.
    std::shared_ptr<WireLog> m_wire;

    // Runs Apply on a fresh dialog; answerYes picks the reboot question's
    // answer.
    SetupRun apply(const camInfo &camera, const Edit &edit, bool answerYes = true)
    {
        // Captures answerYes by value because the lambda stays in the bench after apply() returns.
        // Boxes other than the question keep their buttons; for the question the unwanted answer
        // is removed, so with answerYes true "No" goes and "Yes" is what can be clicked.
        m_bench.inspector = [answerYes](QMessageBox *box) {
            if (box->icon() != QMessageBox::Question)
                return;
            // The watcher clicks the first button left.
            box->removeButton(box->button(answerYes ? QMessageBox::No : QMessageBox::Yes));
        };
        return m_bench.run<NetworkSetup>([&camera](NetworkSetup &d) { d.fillData(camera, camera.version); },
                                         "applyButton", edit);
    }

private slots:
    void initTestCase()
    {
        m_bench.start(QStringLiteral("tst_omv_setup"), m_settings.path());
        // Stored once for the whole run, after start() has been given the settings folder. It
        // comes back as the auth value in the commands for a camera that asks for the account, so
        // it has to survive the reset before each row.
        QSettings().setValue(QStringLiteral("omv/authToken"), QStringLiteral("T0ken4Omv99"));
        m_wire = m_bench.wire;
    }

    void cleanupTestCase() { m_bench.stop(); }

    void init()
    {
        m_bench.reset();
        // Set after reset(), so that each row starts with the same addresses. The two besides
        // loopback are why the tests expect two datagrams.
        m_wire->machineAddresses = machineWithTwoAddresses();
    }

    void formShowsTheCamera_data()
    {
        QTest::addColumn<QString>("dhcp");
        QTest::addColumn<bool>("addressEditable");
        QTest::newRow("static") << "false" << true;
        QTest::newRow("DHCP") << "true" << false;
    }
    void formShowsTheCamera()
    {
        QFETCH(QString, dhcp);
        QFETCH(bool, addressEditable);
        camInfo camera = omvCamera();
        camera.dhcp = dhcp;
        NetworkSetup dialog;
        dialog.fillData(camera, camera.version);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Camera Settings"));
        QVERIFY(!dialog.windowIcon().isNull());
        QCOMPARE(field<QLineEdit>(dialog, "cameraName")->text(), QStringLiteral("Lobby"));
        QCOMPARE(field<QLineEdit>(dialog, "macAddress")->text(), QStringLiteral("00:1F:54:00:00:09"));
        // The MAC address names the target in the command's dest value, so the user may see it but
        // not change it.
        QVERIFY(field<QLineEdit>(dialog, "macAddress")->isReadOnly());
        QCOMPARE(field<QLineEdit>(dialog, "username")->text(), QStringLiteral("admin"));
        QCOMPARE(field<QLineEdit>(dialog, "password")->echoMode(), QLineEdit::Password);
        QCOMPARE(field<QRadioButton>(dialog, "dhcpRadio")->isChecked(), !addressEditable);
        for (const char *name : { "ipAddress", "netMask", "Gateway" }) {
            // The three address fields are open with a static address and locked with DHCP.
            QCOMPARE(field<QLineEdit>(dialog, name)->isEnabled(), addressEditable);
            // With this mask an empty field does not read as "": text() still returns the dots,
            // "...". improperAddressesAreRefused() relies on that.
            QCOMPARE(field<QLineEdit>(dialog, name)->inputMask(), QStringLiteral("000.000.000.000"));
        }
    }

    // Switching to DHCP puts the record's address back: what was typed is
    // not what the camera keeps.
    void dhcpPutsTheRecordsAddressBack()
    {
        NetworkSetup dialog;
        dialog.fillData(omvCamera(), "3.0");
        // Differs from the record, so that the old address below can only come from the switch to
        // DHCP.
        field<QLineEdit>(dialog, "ipAddress")->setText("10.81.9.9");
        field<QRadioButton>(dialog, "dhcpRadio")->click();
        QCOMPARE(field<QLineEdit>(dialog, "ipAddress")->text(), QStringLiteral("10.81.4.9"));
        QVERIFY(!field<QLineEdit>(dialog, "ipAddress")->isEnabled());
    }

    // One datagram from each IPv4 address of the machine but 127.0.0.1,
    // each from a sender bound with sharing to that address and 42221.
    void commandTexts_data()
    {
        QTest::addColumn<bool>("authRequired");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QByteArray>("expected");
        // The record is static already, so changing the address alone gives setstaticip; name,
        // mask and gateway are taken from the form as filled.
        const Edit toStatic = [](QWidget &d) { field<QLineEdit>(d, "ipAddress")->setText("10.81.4.77"); };
        const Edit toDhcp = [](QWidget &d) { field<QRadioButton>(d, "dhcpRadio")->click(); };
        QTest::newRow("static") << false << toStatic
                                << QByteArray("source=127.0.0.1&dest=00:1F:54:00:00:09&action=setstaticip&name=Lobby"
                                              "&ipaddress=10.81.4.77&netmask=255.255.0.0&gateway=10.81.0.254");
        // A DHCP command ends after the name: the address fields are left out, not sent empty.
        QTest::newRow("DHCP") << false << toDhcp
                              << QByteArray("source=127.0.0.1&dest=00:1F:54:00:00:09&action=setdhcpip&name=Lobby");
        QTest::newRow("static, camera asks for the account")
            << true << toStatic
            << QByteArray("source=127.0.0.1&dest=00:1F:54:00:00:09&action=setstaticip&name=Lobby"
                          "&ipaddress=10.81.4.77&netmask=255.255.0.0&gateway=10.81.0.254"
                          "&user=admin&pass=1234&auth=T0ken4Omv99");
        // Whether the camera asks decides if user, pass and auth are there, not what the boxes
        // hold. Emptied boxes still send "user=&pass=".
        QTest::newRow("DHCP, camera asks for the account, empty account")
            << true << Edit([](QWidget &d) {
                   field<QRadioButton>(d, "dhcpRadio")->click();
                   field<QLineEdit>(d, "username")->clear();
                   field<QLineEdit>(d, "password")->clear();
               })
            << QByteArray("source=127.0.0.1&dest=00:1F:54:00:00:09&action=setdhcpip&name=Lobby&user=&pass=&auth="
                          "T0ken4Omv99");
        // A camera that does not ask gets no account, whatever the boxes hold.
        QTest::newRow("renamed, account filled but not asked for")
            << false << Edit([](QWidget &d) { field<QLineEdit>(d, "cameraName")->setText("Hall 2"); })
            << QByteArray("source=127.0.0.1&dest=00:1F:54:00:00:09&action=setstaticip&name=Hall 2"
                          "&ipaddress=10.81.4.9&netmask=255.255.0.0&gateway=10.81.0.254");
    }
    void commandTexts()
    {
        QFETCH(bool, authRequired);
        QFETCH(Edit, edit);
        QFETCH(QByteArray, expected);
        camInfo camera = omvCamera();
        camera.authRequired = authRequired;
        const SetupRun out = apply(camera, edit);
        // titledTexts() joins title and text of a box with the given separator, so one comparison
        // covers both, along with the number and order of the boxes.
        QCOMPARE(out.titledTexts(": "), QStringList{ "Changes Made: " + ChangesMade });
        QVERIFY(!out.open);
        // One address is finished before the next begins: open, send, close. Two addresses make
        // six steps, a number dhcpToStaticRebootsAtTheNewAddress() counts on.
        QCOMPARE(m_wire->steps, (QStringList{ "open 10.81.0.5:42221 shared", "send 42221", "close sender",
                                              "open 192.168.7.2:42221 shared", "send 42221", "close sender" }));
        // Both datagrams are the same bytes; the source value inside the text does not follow the
        // address that sends it.
        QCOMPARE(m_wire->sent, (QList<QByteArray>{ expected, expected }));
        QVERIFY(out.boxes.first().windowIconSet);
        QCOMPARE(out.boxes.first().icon, QMessageBox::Information);
    }

    void unchangedSettingsSendNothing_data()
    {
        QTest::addColumn<QString>("dhcp");
        QTest::addColumn<Edit>("edit");
        // An empty Edit means Apply is pressed on the form just as fillData() left it.
        QTest::newRow("static, as found") << "false" << Edit();
        QTest::newRow("DHCP, as found") << "true" << Edit();
        // What counts is the final value against the record, not whether a field was touched on
        // the way.
        QTest::newRow("typed and typed back") << "false" << Edit([](QWidget &d) {
            field<QLineEdit>(d, "ipAddress")->setText("10.81.4.10");
            field<QLineEdit>(d, "ipAddress")->setText("10.81.4.9");
        });
    }
    void unchangedSettingsSendNothing()
    {
        QFETCH(QString, dhcp);
        QFETCH(Edit, edit);
        camInfo camera = omvCamera();
        camera.dhcp = dhcp;
        camera.version = "2.6.0820"; // would ask before a real change
        const SetupRun out = apply(camera, edit);
        // The single box shows the order of the checks: with nothing changed, Apply ends before
        // the reboot question, although this version would raise it.
        QCOMPARE(out.titledTexts(": "), QStringList{ "No Changes Made: " + NoChanges });
        QVERIFY(!out.open);
        QVERIFY(m_wire->sent.isEmpty());
    }

    // The limit is 2.6.0821, compared part by part from the left. So 2.7.0001 is not older, as 7
    // beats 6 before the last part counts. In "2.x.9999" the x counts as 0, and 0 is below 6, so
    // it is older. A bare "2.6" is not older, while an empty version is.
    void firmwareVersions_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("older");
        QTest::newRow("2.6.0820") << "2.6.0820" << true;
        QTest::newRow("2.6.0821") << "2.6.0821" << false;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("3.0") << "3.0" << false;
        QTest::newRow("2.5") << "2.5" << true;
        QTest::newRow("2.6") << "2.6" << false;
        QTest::newRow("2.7.0001") << "2.7.0001" << false;
        QTest::newRow("letters count as 0") << "2.x.9999" << true;
    }
    void firmwareVersions()
    {
        QFETCH(QString, version);
        QFETCH(bool, older);
        QCOMPARE(NetworkSetup::isFirmwareOlder(version), older);
    }

    // The reboot rule and its boxes.
    void rebootRule_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("recordDhcp");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("datagrams");
        QTest::addColumn<bool>("staysOpen");
        // The mode is clicked first, because switching it can also change the address fields; the
        // new address has to be the last word.
        const Edit toStatic = [](QWidget &d) {
            field<QRadioButton>(d, "staticRadio")->click();
            field<QLineEdit>(d, "ipAddress")->setText("10.81.4.77");
        };
        const Edit toDhcp = [](QWidget &d) { field<QRadioButton>(d, "dhcpRadio")->click(); };
        const QString question = "Reboot Required: " + RebootQuestion;
        QTest::newRow("3.0: no question") << "3.0" << "false" << toStatic << true
                                          << QStringList{ "Changes Made: " + ChangesMade } << 2 << false;
        QTest::newRow("2.6.0821: no question") << "2.6.0821" << "false" << toStatic << true
                                               << QStringList{ "Changes Made: " + ChangesMade } << 2 << false;
        // Declining sends nothing and leaves the dialog open with the user's input.
        QTest::newRow("2.6.0820, declined")
            << "2.6.0820" << "false" << toStatic << false
            << QStringList{ question, "Change Canceled: " + NoChanges } << 0 << true;
        // An unknown version is treated as old firmware, so the question comes up. The datagrams
        // still go out, and the manual reboot box follows in place of "Changes Made".
        QTest::newRow("empty version, static to static")
            << "" << "false" << toStatic << true << QStringList{ question, "Manual Reboot Required: " + ManualReboot }
            << 2 << false;
        QTest::newRow("2.6.0820, static to DHCP")
            << "2.6.0820" << "false" << toDhcp << true
            << QStringList{ question, "Manual Reboot Required: " + ManualReboot } << 2 << false;
    }
    void rebootRule()
    {
        QFETCH(QString, version);
        QFETCH(QString, recordDhcp);
        QFETCH(Edit, edit);
        QFETCH(bool, answerYes);
        QFETCH(QStringList, boxes);
        QFETCH(int, datagrams);
        QFETCH(bool, staysOpen);
        camInfo camera = omvCamera();
        camera.version = version;
        camera.dhcp = recordDhcp;
        const SetupRun out = apply(camera, edit, answerYes);
        QCOMPARE(out.titledTexts(": "), boxes);
        // Counts one datagram per sending address: 2 when the change goes out, 0 when the question
        // is declined.
        QCOMPARE(m_wire->sent.size(), datagrams);
        QCOMPARE(out.open, staysOpen);
        // The wait before the reboot rule is a pause of the wire.
        QCOMPARE(m_wire->steps.contains("pause 3000"), boxes.first() == "Reboot Required: " + RebootQuestion
                                                           && datagrams > 0);
    }

    // DHCP to static on old firmware: after the wait, the reboot request
    // goes to the new address on port 80 with the account of the boxes.
    void dhcpToStaticRebootsAtTheNewAddress()
    {
        // Plays a camera with Basic authentication: a request without credentials gets a 401
        // challenge, one with credentials gets OK. The client therefore has to ask twice.
        loopback::Server camera([](const loopback::Request &request) {
            if (request.header("Authorization").isEmpty()) {
                loopback::Response challenge;
                challenge.status = 401;
                challenge.reason = "Unauthorized";
                challenge.headers = { { "WWW-Authenticate", "Basic realm=\"IP Camera\"" } };
                return challenge;
            }
            return loopback::Response::ok("OK");
        });
        // Listening on port 80 can fail when another program holds it or the system restricts low
        // ports, so the message names that cause instead of leaving a later timeout.
        QVERIFY2(camera.listen(QHostAddress("127.0.0.83"), 80), "port 80 of 127.0.0.83 is taken");
        camInfo record = omvCamera();
        record.dhcp = "true";
        record.version = "2.6.0820";
        const SetupRun out = apply(record, [](QWidget &d) {
            field<QRadioButton>(d, "staticRadio")->click();
            field<QLineEdit>(d, "ipAddress")->setText("127.0.0.83");
            // "&" and "=" are allowed here: this record does not ask for the account, so the
            // password stays out of the datagram and travels only in the HTTP header.
            field<QLineEdit>(d, "password")->setText("p&ss=1");
        });
        QCOMPARE(out.titledTexts(": "),
                 (QStringList{ "Reboot Required: " + RebootQuestion, "Changes Made: " + ChangesMade }));
        QCOMPARE(m_wire->sent.size(), 2);
        // Skips the six steps of the two senders. What remains is the pause alone, so the reboot
        // request itself does not pass through the wire.
        QCOMPARE(m_wire->steps.mid(6), QStringList{ "pause 3000" });
        // The requests arrive through the event loop, which this macro keeps running while it
        // waits, for up to ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(camera.requests().size(), 2, 10000);
        // Index 1 is the repeat after the challenge, the request that has to carry the
        // credentials.
        QCOMPARE(camera.requests().at(1).target, QByteArray("/cgi-bin/reboot.cgi"));
        QCOMPARE(camera.requests().at(1).header("Authorization"), QByteArray("Basic YWRtaW46cCZzcz0x"));
    }

    // What the user clicks during the wait belongs to no run: the reboot
    // follows the mode that was sent, DHCP to static, and goes to the new
    // address.
    void theWaitDoesNotReadTheFormAgain()
    {
        // Answers OK without a challenge, so a single request is expected below, not two.
        loopback::Server camera([](const loopback::Request &) { return loopback::Response::ok("OK"); });
        QVERIFY2(camera.listen(QHostAddress("127.0.0.83"), 80), "port 80 of 127.0.0.83 is taken");
        // Called where the dialog would otherwise wait. Clicking DHCP also puts the record's
        // address back into the form, so reading the form again would give both another mode and
        // another target.
        m_wire->onPause = [](int) {
            // The dialog is created inside the bench run and the test holds no pointer to it, so
            // it is searched for among the open windows.
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *d = qobject_cast<NetworkSetup *>(w))
                    field<QRadioButton>(*d, "dhcpRadio")->click();
            }
        };
        camInfo record = omvCamera();
        record.dhcp = "true";
        record.version = "2.6.0820";
        const SetupRun out = apply(record, [](QWidget &d) {
            field<QRadioButton>(d, "staticRadio")->click();
            field<QLineEdit>(d, "ipAddress")->setText("127.0.0.83");
        });
        QCOMPARE(out.titledTexts(": "),
                 (QStringList{ "Reboot Required: " + RebootQuestion, "Changes Made: " + ChangesMade }));
        // The request reaching this server is the proof: it listens on the address typed before
        // Apply, not on the record's.
        QTRY_COMPARE_WITH_TIMEOUT(camera.requests().size(), 1, 10000);
        QCOMPARE(camera.requests().first().target, QByteArray("/cgi-bin/reboot.cgi"));
    }

    // The text protocol cannot carry "&" or "=": such a value is refused,
    // not sent cut or escaped.
    void ampersandAndEqualsAreRefused_data()
    {
        // The last column is the field label the warning must name. The name is part of the
        // command in either case; user and password are so only when the camera asks, hence true
        // in those rows.
        QTest::addColumn<bool>("authRequired");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("named");
        QTest::newRow("name with &") << false
                                     << Edit([](QWidget &d) { field<QLineEdit>(d, "cameraName")->setText("A&B"); })
                                     << "Camera Name";
        QTest::newRow("user with =") << true
                                     << Edit([](QWidget &d) { field<QLineEdit>(d, "username")->setText("ad=min"); })
                                     << "Login Username";
        // Sent as it stands, this value would put a second action into the command text.
        QTest::newRow("password with &action=") << true << Edit([](QWidget &d) {
            field<QLineEdit>(d, "password")->setText("x&action=setdhcpip");
        }) << "Login Password";
    }
    void ampersandAndEqualsAreRefused()
    {
        QFETCH(bool, authRequired);
        QFETCH(Edit, edit);
        QFETCH(QString, named);
        camInfo camera = omvCamera();
        camera.authRequired = authRequired;
        const SetupRun out = apply(camera, edit);
        const QStringList boxes = out.titledTexts(": ");
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(out.boxes.first().icon, QMessageBox::Warning);
        // The paragraph tags belong to the comparison, so the label has to stand alone in its own
        // paragraph.
        QVERIFY2(boxes.first().contains("<p>" + named + "</p>"), qPrintable(boxes.first()));
        QVERIFY(out.open);
        // No step at all, not even an opened sender: the values are checked before the network is
        // touched.
        QVERIFY(m_wire->steps.isEmpty());
    }

    // An account that travels nowhere may hold anything.
    void accountOfACameraThatDoesNotAskIsNotChecked()
    {
        const SetupRun out = apply(omvCamera(), [](QWidget &d) {
            field<QLineEdit>(d, "password")->setText("a&b=c");
            // Gives Apply a change to send, so that the run gets as far as building the command.
            field<QLineEdit>(d, "ipAddress")->setText("10.81.4.77");
        });
        QCOMPARE(out.titledTexts(": "), QStringList{ "Changes Made: " + ChangesMade });
    }

    void improperAddressesAreRefused()
    {
        camInfo camera = omvCamera();
        camera.dhcp = "true";
        camera.gateway = "";   // a DHCP camera without a gateway: the locked field is still checked
        // Only the name is edited, so the refusal comes from the record's empty gateway.
        const SetupRun out = apply(camera, [](QWidget &d) { field<QLineEdit>(d, "cameraName")->setText("New"); });
        // The empty gateway is shown as "...", the dots of the input mask.
        QCOMPARE(out.titledTexts(": "), QStringList{ "Improper Network Configuration: <p>Improper configurations for the "
                                         "following settings: \n\n</p><p>Gateway: ...\n</p>" });
        QCOMPARE(out.boxes.first().styleSheet, QStringLiteral("p {text-align: center;}"));
        QVERIFY(out.boxes.first().windowIconSet);
        QVERIFY(out.open);
        QVERIFY(m_wire->steps.isEmpty());
    }

    // "Changes Made" only after a datagram went out.
    void nothingSentIsNotReportedAsMade_data()
    {
        // Two ways to send nothing: there is no address besides loopback, IPv6 loopback included,
        // or there is one but the sender cannot be bound to it.
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<bool>("binds");
        QTest::newRow("only loopback") << QStringList{ "127.0.0.1", "::1" } << true;
        QTest::newRow("no bind succeeds") << QStringList{ "10.81.0.5" } << false;
    }
    void nothingSentIsNotReportedAsMade()
    {
        QFETCH(QStringList, addresses);
        QFETCH(bool, binds);
        // Replaces the addresses that init() has just set; the next row gets them back from there.
        m_wire->machineAddresses.clear();
        for (const QString &address : addresses)
            m_wire->machineAddresses << QHostAddress(address);
        m_wire->senderBinds = binds;
        const SetupRun out = apply(omvCamera(), [](QWidget &d) { field<QLineEdit>(d, "cameraName")->setText("X"); });
        const QStringList boxes = out.titledTexts(": ");
        QCOMPARE(boxes.size(), 1);
        // The wording of the warning is left open. What counts is that the success text is
        // missing, the icon warns and the dialog stays open for another try.
        QVERIFY(!boxes.first().contains(ChangesMade));
        QCOMPARE(out.boxes.first().icon, QMessageBox::Warning);
        QVERIFY(out.open);
        QVERIFY(m_wire->sent.isEmpty());
    }

    // Closed during the wait before the reboot: no reboot, no box.
    void closingDuringTheWaitStopsThere()
    {
        // reject() closes the dialog while its Apply is still running, so the code after the pause
        // has to notice that before it goes on.
        m_wire->onPause = [](int) {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *d = qobject_cast<NetworkSetup *>(w))
                    d->reject();
            }
        };
        camInfo camera = omvCamera();
        camera.version = "2.6.0820";
        const SetupRun out = apply(camera, [](QWidget &d) { field<QLineEdit>(d, "ipAddress")->setText("10.81.4.77"); });
        // The question was answered before the wait, so its box is expected; neither "Changes
        // Made" nor the manual reboot box may follow.
        QCOMPARE(out.titledTexts(": "), QStringList{ "Reboot Required: " + RebootQuestion });
        QVERIFY(!out.open);
        // Override cursors are kept on a stack for the whole application. One left behind on this
        // early way out would stay after the dialog is gone.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void cancelSendsNothing()
    {
        NetworkSetup dialog;
        dialog.fillData(omvCamera(), "3.0");
        // Shown first, so that being invisible afterwards can be put down to the Cancel button.
        dialog.show();
        field<QPushButton>(dialog, "cancelButton")->click();
        QVERIFY(!dialog.isVisible());
        QVERIFY(m_wire->steps.isEmpty());
    }
};

// Runs the slots in the order they are declared, with initTestCase() before them and
// cleanupTestCase() after.
QTEST_MAIN(TestOmvSetup)
#include "tst_omv_setup.moc"
