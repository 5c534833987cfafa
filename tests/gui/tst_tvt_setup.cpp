#include "LogCapture.h"
#include "MessageBoxWatcher.h"
#include "SetupDialogBench.h"
#include "TestSettings.h"
#include "TvtFamilyTestWire.h"
#include "TvtStandin.h"

#include "base/ProcessState.h"
#include "setup/camera/tvtNetworkSetup.h"

#include <QGroupBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

// The TVT way of the TVT family's dialog, driven through its widgets: the
// 140-byte settings message it hands the wire, what it makes of the
// device's answer, the factory reset, the form for devices of another kind,
// and the reboot through the SDK stand-in.
namespace {

// The same six bytes are written out again in header() at offset 32, so the two have to change
// together.
const QString TvtMac = QStringLiteral("00:18:AE:10:00:71");

// A 140-byte message written at literal offsets.
struct Message
{
    // Starts as all zeros, so each byte a row does not write is also an expectation: the dialog
    // must send zero there.
    QByteArray bytes = QByteArray(140, '\0');

    // Decodes the digits and overwrites as many bytes from the offset on. Adjacent literals join
    // before the call, so "c0a80114" "ffffff00" "c0a80101" at 40 fills bytes 40 to 51. The length
    // stays 140 only while offset plus data stays within it.
    Message &hex(int offset, const char *digits)
    {
        const QByteArray raw = QByteArray::fromHex(digits);
        bytes.replace(offset, raw.size(), raw);
        return *this;
    }
    // Writes the characters without a terminator; whatever follows them keeps its earlier value,
    // normally the zero fill.
    Message &text(int offset, const QByteArray &value)
    {
        bytes.replace(offset, value.size(), value);
        return *this;
    }
};

// Magic "MHED", version 0x00010008, the command, the MAC 00:18:AE:10:00:71.
Message header(const char *command)
{
    // Numbers are little-endian: version 0x00010008 is written 08000100, and the command
    // "03000000" is 3. The command takes bytes 8 to 11 and the MAC 32 to 37; bytes 12 to 31 stay
    // zero. The chain yields a reference to a temporary, so the result must be returned by value,
    // as it is here.
    return Message().hex(0, "4d484544" "08000100").hex(8, command).hex(32, "0018ae100071");
}

camInfo tvtDevice(int kind = 1)
{
    camInfo c;
    c.type = "TVT";
    c.name = "IPC-Front";
    c.mac = TvtMac;
    c.ip = "127.0.0.1";
    c.netmask = "255.255.0.0";
    c.gateway = "10.81.0.254";
    c.dhcp = "false";
    c.webPort = "8080";
    c.dataPort = "6036";
    c.tvtKind = kind;
    return c;
}

using Edit = TvtSetupDialogBench::Edit;

} // namespace

// QTest::addColumn and QFETCH need these types registered, and the macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(TvtIpsetExchange::Outcome)

class TestTvtSetup : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    TvtSetupDialogBench m_bench;
    // Tests set its results before a click and read its calls and sent messages afterwards. The
    // pointer is fetched once in initTestCase, so it relies on the bench keeping the same log
    // object across resets.
    std::shared_ptr<TvtWireLog> m_wire; // the bench's
    TvtStandinSites m_tvt;
    QString m_sdkLog;

    // What one click left behind: the boxes in the order they were shown, and whether the dialog
    // was still open.
    struct Run
    {
        QList<MessageBoxWatcher::Seen> boxes;
        bool open = false;
    };

    // The device is taken by value and lives until the bench has finished, so the pointer handed
    // to fillData stays valid for the run. The edit must take effect before the button is pressed,
    // since its changes are expected in the message; a null edit leaves the form as filled.
    Run click(const char *button, const Edit &edit = nullptr, camInfo device = tvtDevice())
    {
        const auto fill = [&device](tvtNetworkSetup &d) { d.fillData(&device); };
        const SetupRun run = m_bench.run<tvtNetworkSetup>(fill, button, edit);
        return { run.boxes, run.open };
    }

    // Joins title and text as "title | text". A box without a title therefore starts with " | ",
    // as in " | Failed login.".
    static QStringList texts(const Run &run)
    {
        QStringList out;
        for (const auto &box : run.boxes)
            out << box.title + QStringLiteral(" | ") + box.text;
        return out;
    }

    void useSdkSite(const QJsonObject &device) { QVERIFY(m_tvt.use(QJsonArray{ device })); }

    // The SDK calls the stand-in saw, as "function" or "function command".
    QStringList sdkCalls()
    {
        // The list is compared whole, order included, so the log must hold the calls of the
        // current run alone.
        QStringList calls;
        for (const QJsonObject &entry : standinCalls(m_sdkLog)) {
            if (entry.isEmpty())
                continue;
            // An entry is named by its "call", or by its "event" if it has no call. A command is
            // appended after a space: call NET_SDK_TransparentConfig with command Reboot becomes
            // "NET_SDK_TransparentConfig Reboot".
            QString call = entry.value("call").toString();
            if (call.isEmpty())
                call = entry.value("event").toString();
            if (entry.contains("command"))
                call += QLatin1Char(' ') + entry.value("command").toString();
            calls << call;
        }
        return calls;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_bench.start(QStringLiteral("tst_tvt_setup"), m_dir.path());
        m_wire = m_bench.wire;
        // The single empty device is a placeholder; the tests that press reboot put their own
        // device in place through useSdkSite first.
        QVERIFY(m_tvt.load(QStringLiteral(VEXTRA_STANDIN_TVT_FILE), m_dir.path(), QJsonArray{ QJsonObject{} }));
        m_sdkLog = m_tvt.logPath();
    }

    void cleanupTestCase() { m_bench.stop(); }

    // QtTest runs this before each data row, not just before each function. Tests that compare the
    // whole call list, or use sent.first(), rely on it.
    void init() { m_bench.reset(); }

    // Only the text "false" selects the static mode. An empty value counts as DHCP, just as "true"
    // does.
    void formFollowsTheRecord_data()
    {
        QTest::addColumn<QString>("dhcp");
        QTest::addColumn<bool>("staticChosen");
        QTest::newRow("false") << "false" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("true") << "true" << false;
    }
    void formFollowsTheRecord()
    {
        QFETCH(QString, dhcp);
        QFETCH(bool, staticChosen);
        camInfo device = tvtDevice();
        device.dhcp = dhcp;
        tvtNetworkSetup dialog;
        dialog.fillData(&device);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Camera Settings"));
        QCOMPARE(field<QLineEdit>(dialog, "MAC_TVT")->text(), TvtMac);
        // The record built here carries no account, so the user name must come from elsewhere than
        // the device.
        QCOMPARE(field<QLineEdit>(dialog, "Username_TVT")->text(), QStringLiteral("admin"));
        QCOMPARE(field<QRadioButton>(dialog, "RadioStaticIp_TVT")->isChecked(), staticChosen);
        // The address fields can be edited exactly when the static mode is chosen.
        for (const char *name : { "IP_TVT", "NetMask_TVT", "Gateway_TVT" })
            QCOMPARE(field<QLineEdit>(dialog, name)->isEnabled(), staticChosen);
    }

    // Only kind 1 takes changes: the others get the device and the web page.
    void otherKindsOfferOnlyTheWebPage_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("kind 0") << 0;
        QTest::newRow("kind 2") << 2;
        QTest::newRow("kind 3") << 3;
    }
    void otherKindsOfferOnlyTheWebPage()
    {
        QFETCH(int, kind);
        camInfo device = tvtDevice(kind);
        tvtNetworkSetup dialog;
        dialog.fillData(&device);
        // isVisible() is false for all children of a window that is not shown, so without this
        // call the checks for hidden widgets would pass whatever the kind.
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Vextra"));
        QCOMPARE(dialog.height(), 320);
        // The network group is disabled rather than hidden, while the account group and the three
        // action buttons must disappear.
        QVERIFY(!field<QGroupBox>(dialog, "gBoxNetwork")->isEnabled());
        for (const char *name : { "gBoxAccount", "applyChanges_TVT", "reboot_TVT", "reset_TVT" })
            QVERIFY2(!field<QWidget>(dialog, name)->isVisible(), name);
        for (const char *name : { "gotoSite_TVT", "Cancel_TVT" })
            QVERIFY2(field<QWidget>(dialog, name)->isVisible(), name);
    }

    // The counterpart of the kinds above: the same four widgets must be visible here, which shows
    // that it is the kind that hides them.
    void kindOneOffersEverything()
    {
        camInfo device = tvtDevice(1);
        tvtNetworkSetup dialog;
        dialog.fillData(&device);
        dialog.show();
        QVERIFY(field<QGroupBox>(dialog, "gBoxNetwork")->isEnabled());
        for (const char *name : { "gBoxAccount", "applyChanges_TVT", "reboot_TVT", "reset_TVT" })
            QVERIFY2(field<QWidget>(dialog, name)->isVisible(), name);
    }

    // Offsets the rows rely on: address at 40, netmask at 44, gateway at 48, the Base64 password
    // in the 28 bytes from 84, the gateway again at 112, four bytes of 08 at 116, and the DHCP
    // flag at 138. "MTIzNA==" is Base64 for 1234.
    void applySendsTheSettingsMessage_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QByteArray>("expected");
        const auto setStatic = [](const char *ip, const char *mask, const char *gw) {
            // The pointers are captured by value and used only when the row runs, after this
            // function has returned. That works because the arguments are string literals, which
            // live as long as the program.
            return [=](QWidget &d) {
                field<QRadioButton>(d, "RadioStaticIp_TVT")->click();
                field<QLineEdit>(d, "IP_TVT")->setText(ip);
                field<QLineEdit>(d, "NetMask_TVT")->setText(mask);
                field<QLineEdit>(d, "Gateway_TVT")->setText(gw);
            };
        };
        QTest::newRow("static, octets in text order") << Edit(setStatic("192.168.1.20", "255.255.255.0", "192.168.1.1"))
                                                      << header("03000000")
                                                             .hex(40, "c0a80114" "ffffff00" "c0a80101")
                                                             .text(84, "MTIzNA==")
                                                             .hex(112, "c0a80101" "08080808")
                                                             .bytes;
        // Octets with leading zeros are decimal, not octal: "010" must become 0a (10), not 08, and
        // "081" becomes 51.
        QTest::newRow("leading zeros") << Edit(setStatic("010.081.009.007", "255.255.000.000", "010.081.000.001"))
                                       << header("03000000")
                                              .hex(40, "0a510907" "ffff0000" "0a510001")
                                              .text(84, "MTIzNA==")
                                              .hex(112, "0a510001" "08080808")
                                              .bytes;
        // With DHCP, the address block at 40 and the one at 112 stay zero, though the form still
        // holds addresses. The flag is the character '1' (hex 31), not the number 1, and the
        // password is still sent.
        QTest::newRow("DHCP: the flag, no address") << Edit([](QWidget &d) {
            field<QRadioButton>(d, "RadioDHCP_TVT")->click();
        }) << header("03000000").text(84, "MTIzNA==").hex(138, "31").bytes;
        // Base64 of nothing is nothing, so the field at 84 stays zero and the apply still goes
        // out. The addresses are those of the record.
        QTest::newRow("empty password") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "Password_TVT")->clear();
        }) << header("03000000").hex(40, "7f000001" "ffff0000" "0a5100fe").hex(112, "0a5100fe" "08080808").bytes;
        // 21 bytes give 28 Base64 characters: the field is full, no zero.
        QTest::newRow("21-byte password fills the field") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "Password_TVT")->setText(QStringLiteral("abcdefghijklmnopqrstu"));
        }) << header("03000000")
                  .hex(40, "7f000001" "ffff0000" "0a5100fe")
                  .text(84, "YWJjZGVmZ2hpamtsbW5vcHFyc3R1")
                  .hex(112, "0a5100fe" "08080808")
                  .bytes;
        // As Latin-1 the password is the three bytes e9 74 e9, which encode to "6XTp". In UTF-8 it
        // would be five bytes and give "w6l0w6k=".
        QTest::newRow("Latin-1 password") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "Password_TVT")->setText(QStringLiteral("\u00e9t\u00e9"));
        }) << header("03000000")
                  .hex(40, "7f000001" "ffff0000" "0a5100fe")
                  .text(84, "6XTp")
                  .hex(112, "0a5100fe" "08080808")
                  .bytes;
    }
    void applySendsTheSettingsMessage()
    {
        QFETCH(Edit, edit);
        QFETCH(QByteArray, expected);
        // The result is not set here: the row relies on the reset having left it at 0, the value
        // that closes the dialog in answerRules.
        m_wire->ipsetResult.outcome = TvtIpsetExchange::Outcome::Answered;
        const Run run = click("applyChanges_TVT", edit);
        QCOMPARE(texts(run), QStringList());
        QVERIFY(!run.open);
        QCOMPARE(m_wire->calls, QStringList{ "ipset 127.0.0.1" });
        QCOMPARE(m_wire->sent.first().size(), 140);
        // Compared as hex so that a mismatch can be read in the test output.
        QCOMPARE(m_wire->sent.first().toHex(), expected.toHex());
    }

    // What the device's answer makes of the apply.
    void answerRules_data()
    {
        // The result byte counts only when the outcome is Answered. The last two rows also carry
        // 0, yet must show "No Response" and stay open. Of the answered values, 1 has a text of
        // its own, while 2 and 255 share the general one.
        QTest::addColumn<TvtIpsetExchange::Outcome>("outcome");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("open");
        QTest::newRow("0 closes") << TvtIpsetExchange::Outcome::Answered << 0 << QString() << false;
        QTest::newRow("1 login failed") << TvtIpsetExchange::Outcome::Answered << 1 << "Error | Login Failed" << true;
        QTest::newRow("2 failed") << TvtIpsetExchange::Outcome::Answered << 2 << "Error | Failed" << true;
        QTest::newRow("255 failed") << TvtIpsetExchange::Outcome::Answered << 255 << "Error | Failed" << true;
        QTest::newRow("no answer") << TvtIpsetExchange::Outcome::NoAnswer << 0 << "Error | No Response" << true;
        QTest::newRow("answer socket not bound") << TvtIpsetExchange::Outcome::BindFailed << 0
                                                 << "Error | No Response" << true;
    }
    void answerRules()
    {
        QFETCH(TvtIpsetExchange::Outcome, outcome);
        QFETCH(int, result);
        QFETCH(QString, shown);
        QFETCH(bool, open);
        m_wire->ipsetResult.outcome = outcome;
        // The column is an int for easy reading in the table; 255 is the largest value that fits
        // the byte.
        m_wire->ipsetResult.result = quint8(result);
        const Run run = click("applyChanges_TVT");
        QCOMPARE(texts(run), shown.isEmpty() ? QStringList() : QStringList{ shown });
        QCOMPARE(run.open, open);
        // first() must not be called on an empty list, so the icon is checked only in rows that
        // expect a box.
        if (!shown.isEmpty())
            QCOMPARE(run.boxes.first().icon, QMessageBox::Critical);
    }

    // Every apply builds its message anew: a failed DHCP apply leaves nothing
    // behind in the static one that follows.
    void secondApplyStartsFromZero()
    {
        // click() presses one button per run, so this test keeps a dialog of its own to press
        // apply twice.
        MessageBoxWatcher watcher;
        camInfo device = tvtDevice();
        tvtNetworkSetup dialog;
        dialog.fillData(&device);
        dialog.show();
        // An unanswered apply leaves the dialog open, which is what makes the second one possible.
        m_wire->ipsetResult.outcome = TvtIpsetExchange::Outcome::NoAnswer;
        field<QRadioButton>(dialog, "RadioDHCP_TVT")->click();
        field<QPushButton>(dialog, "applyChanges_TVT")->click();
        field<QRadioButton>(dialog, "RadioStaticIp_TVT")->click();
        // With the password cleared, anything left of the first message would show: its "MTIzNA=="
        // at 84 or its flag byte at 138. Both places are expected to be zero.
        field<QLineEdit>(dialog, "Password_TVT")->clear();
        field<QPushButton>(dialog, "applyChanges_TVT")->click();
        QCOMPARE(watcher.texts(), (QStringList{ "No Response", "No Response" }));
        QCOMPARE(m_wire->sent.size(), 2);
        QCOMPARE(m_wire->sent.at(1).toHex(),
                 header("03000000").hex(40, "7f000001" "ffff0000" "0a5100fe").hex(112, "0a5100fe" "08080808").bytes.toHex());
    }

    // All three address fields are checked whichever mode is chosen, and an
    // empty user name stops the apply; nothing is sent in either case.
    void checksStopTheApply_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("shown");
        // The gateway is not needed for DHCP, yet it stops the apply. An empty address is shown as
        // "...", the dots between four empty octets.
        QTest::newRow("DHCP with an empty gateway") << Edit([](QWidget &d) {
            field<QRadioButton>(d, "RadioDHCP_TVT")->click();
            field<QLineEdit>(d, "Gateway_TVT")->clear();
        }) << " | <p>Improper configurations for the following settings: \n\n</p><p>Gateway: ...\n</p>";
        // 256 is one above the largest octet; the box repeats the address as typed.
        QTest::newRow("netmask out of range") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "NetMask_TVT")->setText("255.256.0.0");
        }) << " | <p>Improper configurations for the following settings: \n\n</p><p>Netmask: 255.256.0.0\n</p>";
        QTest::newRow("no user name") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "Username_TVT")->clear();
        }) << " | Fill in the camera account.";
    }
    void checksStopTheApply()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, shown);
        const Run run = click("applyChanges_TVT", edit);
        QCOMPARE(texts(run), QStringList{ shown });
        QVERIFY(run.open);
        // The checks must run before the wire is touched, so not even an attempt is recorded.
        QVERIFY(m_wire->calls.isEmpty());
    }

    // The reset needs no account and carries nothing but the header and MAC.
    void factoryResetSendsTheResetMessage()
    {
        // The same edit stops an apply in checksStopTheApply; the reset must go through
        // regardless.
        const Run run = click("reset_TVT", [](QWidget &d) {
            field<QLineEdit>(d, "Username_TVT")->clear();
        });
        QCOMPARE(texts(run),
                 QStringList{ "Factory reset | Reboot the device to restore the default \nconfiguration within 30 seconds" });
        QCOMPARE(run.boxes.first().icon, QMessageBox::Information);
        QVERIFY(run.boxes.first().windowIconSet);
        QVERIFY(!run.open);
        QCOMPARE(m_wire->calls, QStringList{ "reset 127.0.0.1" });
        // The command is 17000000 and all bytes after the MAC are expected to be zero, so neither
        // addresses nor password travel with a reset.
        QCOMPARE(m_wire->sent.first().toHex(), header("17000000").bytes.toHex());
    }

    // The device was found on the selected interface. What carries the
    // account (the TVT settings message, the password as Base64; the TRUEN
    // settings packet, the account in clear) leaves only from that
    // interface's addresses; the factory reset carries none and still goes
    // out from every interface. Loopback listed twice stands for two
    // interfaces, the first selected.
    void accountPacketsLeaveOnlyFromTheSelectedInterface_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("call");
        QTest::newRow("TVT settings message") << "TVT" << "applyChanges_TVT" << "ipset 127.0.0.1";
        QTest::newRow("TRUEN settings packet") << "TRUEN" << "applyChanges_TVT" << "truen 127.0.0.1";
        // The wire log joins the local addresses with commas, so two entries mean both interfaces
        // were used, against one in the rows above.
        QTest::newRow("TVT factory reset") << "TVT" << "reset_TVT" << "reset 127.0.0.1,127.0.0.1";
    }
    void accountPacketsLeaveOnlyFromTheSelectedInterface()
    {
        QFETCH(QString, family);
        QFETCH(QString, button);
        QFETCH(QString, call);
        // The interface list is shared by the whole process. It is put back before the comparison,
        // because a failing QCOMPARE returns at once and would leave the doubled list to later
        // tests.
        const QList<QNetworkInterface> saved = nicList;
        nicList = { QNetworkInterface::interfaceFromName(QStringLiteral("lo")),
                    QNetworkInterface::interfaceFromName(QStringLiteral("lo")) };
        selectedNicIndex = 0;
        m_wire->ipsetResult.outcome = TvtIpsetExchange::Outcome::Answered;
        camInfo device = tvtDevice();
        device.type = family;
        device.httpPort = QStringLiteral("80");
        device.livePort = QStringLiteral("9008");
        // The temporary behind qPrintable lives until the end of this statement, long enough for
        // the whole run.
        click(qPrintable(button), nullptr, device);
        nicList = saved;
        QCOMPARE(m_wire->calls, QStringList{ call });
    }

    // The notice promises a reset only when a message went out.
    void factoryResetWithNothingSent_data()
    {
        // Nothing can leave in two ways: without an interface the wire is not called at all, or it
        // is called once and reports zero messages sent. Both must end in the same warning.
        QTest::addColumn<bool>("noAddress");
        QTest::newRow("no local address") << true;
        QTest::newRow("no datagram taken") << false;
    }
    void factoryResetWithNothingSent()
    {
        QFETCH(bool, noAddress);
        const QList<QNetworkInterface> saved = nicList;
        if (noAddress)
            nicList.clear();
        m_wire->resetSent = 0;
        const Run run = click("reset_TVT");
        // Restored before the first check, since a failing check leaves the function early.
        nicList = saved;
        QCOMPARE(run.boxes.size(), 1);
        QCOMPARE(run.boxes.first().icon, QMessageBox::Warning);
        QVERIFY(run.boxes.first().text.startsWith("The factory reset could not be sent"));
        // The dialog stays open, unlike after a reset that was sent.
        QVERIFY(run.open);
        QCOMPARE(m_wire->calls.size(), noAddress ? 0 : 1);
    }

    // The port in the address is the record's webPort, 8080, not its dataPort. The bench records
    // the URL in place of a real browser.
    void websiteOpensTheDevicePort()
    {
        const Run run = click("gotoSite_TVT");
        QVERIFY(!run.open);
        QCOMPARE(m_bench.browser.urls, QList<QUrl>{ QUrl("http://127.0.0.1:8080/") });
    }

    // The reboot through the SDK: login with the form's account, the
    // "Reboot" exchange, then logout, all inside one init and cleanup.
    void sdkReboot_data()
    {
        QTest::addColumn<QJsonObject>("script");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("calls");
        const QJsonObject device{ { "kind", 1 }, { "ip", "127.0.0.1" }, { "sdkPort", 6036 },
                                  { "account", QJsonObject{ { "user", "admin" }, { "password", "1234" } } } };
        const QStringList fullRun{ "NET_SDK_Init", "NET_SDK_Login", "NET_SDK_TransparentConfig Reboot",
                                   "NET_SDK_Logout", "NET_SDK_Cleanup" };
        QTest::newRow("success closes") << device << "1234" << QString() << fullRun;
        // A failed login opens no session, so there is no logout, but the init must still be
        // paired with a cleanup.
        QTest::newRow("wrong password") << device << "wrong" << " | Failed login."
                                        << QStringList{ "NET_SDK_Init", "NET_SDK_Login", "NET_SDK_Cleanup" };
        // Copying the object first keeps the shared device unchanged for the other rows. The error
        // code is fetched right after the refused exchange and before the logout, and appears in
        // the box as (7).
        QJsonObject refusing = device;
        refusing.insert("transparentFails", true);
        QTest::newRow("exchange refused") << refusing << "1234" << "Error | Failed network setting(7)."
                                          << QStringList{ "NET_SDK_Init", "NET_SDK_Login",
                                                          "NET_SDK_TransparentConfig Reboot", "NET_SDK_GetLastError",
                                                          "NET_SDK_Logout", "NET_SDK_Cleanup" };
        QJsonObject failing = device;
        // Here the exchange itself succeeds and only the reply reports a failure. No error code is
        // fetched, the calls are those of a full run, and the box has a different text.
        failing.insert("replies", QJsonObject{ { "Reboot", "<config status=\"fail\" errorCode=\"500\"/>" } });
        QTest::newRow("reply without success") << failing << "1234" << "Error | Failed reboot." << fullRun;
    }
    void sdkReboot()
    {
        QFETCH(QJsonObject, script);
        QFETCH(QString, password);
        QFETCH(QString, shown);
        QFETCH(QStringList, calls);
        useSdkSite(script);
        const Run run = click("reboot_TVT", [&](QWidget &d) {
            field<QLineEdit>(d, "Password_TVT")->setText(password);
        });
        QCOMPARE(texts(run), shown.isEmpty() ? QStringList() : QStringList{ shown });
        // The dialog closes only on success; each row that shows a box keeps it open.
        QCOMPARE(run.open, !shown.isEmpty());
        QCOMPARE(sdkCalls(), calls);
        // The reboot goes through the SDK alone, with nothing on the settings wire.
        QVERIFY(m_wire->calls.isEmpty());
    }

    // The device chooses the reboot exchange's answer; one that echoes the
    // request reaches the log only as the short excerpt, the password masked.
    void sdkRebootAnswerIsLoggedAsAnExcerpt()
    {
        // The account matches what the form will send, so the login succeeds and the run gets as
        // far as the reply under test.
        useSdkSite(QJsonObject{ { "kind", 1 }, { "ip", "127.0.0.1" }, { "sdkPort", 6036 },
                                { "account", QJsonObject{ { "user", "admin" }, { "password", echolog::password() } } },
                                { "replies", QJsonObject{ { "Reboot", QString::fromUtf8(echolog::body()) } } } });
        // Created before the click so that it captures the lines the reboot writes.
        LogCapture log;
        const Run run = click("reboot_TVT", [](QWidget &d) {
            field<QLineEdit>(d, "Password_TVT")->setText(echolog::password());
        });
        QCOMPARE(texts(run), QStringList{ "Error | Failed reboot." });
        // Proves the exchange took place; without it the log checks below could pass on a run that
        // stopped earlier.
        QVERIFY(sdkCalls().contains("NET_SDK_TransparentConfig Reboot"));
        QVERIFY2(echolog::offendingLine(log.lines()).isEmpty(), qPrintable(echolog::offendingLine(log.lines())));
        // The check above would also pass if nothing were logged, so the excerpt itself must be
        // found as well.
        QVERIFY(echolog::showsExcerpt(log.lines()));
    }

    // The user name is checked before the SDK is started: the call list must be empty, without
    // even NET_SDK_Init. The device needs no account because no login is reached.
    void rebootNeedsTheAccount()
    {
        useSdkSite(QJsonObject{ { "kind", 1 }, { "ip", "127.0.0.1" } });
        const Run run = click("reboot_TVT", [](QWidget &d) {
            field<QLineEdit>(d, "Username_TVT")->clear();
        });
        QCOMPARE(texts(run), QStringList{ " | Fill in the camera account." });
        QVERIFY(run.open);
        QCOMPARE(sdkCalls(), QStringList());
    }
};

// Supplies main() with the application object the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTvtSetup)
#include "tst_tvt_setup.moc"
