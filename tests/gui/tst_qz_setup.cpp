#include "SetupDialogBench.h"

#include "base/ProcessState.h"
#include "setup/camera/qzNetworkSetup.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

// A change made to the dialog's widgets before Apply, one per data row.
using DialogEdit = std::function<void(QWidget &)>;
// addColumn and QFETCH keep values through Qt's meta-type system, which needs this declaration for
// a std::function. The macro specialises a Qt template, so it has to stand outside the anonymous
// namespace.
Q_DECLARE_METATYPE(DialogEdit)

// The maker's camera dialog, driven through its widgets. A recording wire
// stands in for the network: what the dialog would broadcast is compared
// byte by byte with packets laid out here from the packet's byte table.
namespace {

// A 1024-byte packet written at literal offsets.
struct Packet
{
    QByteArray bytes = QByteArray(1024, '\0');

    Packet &hex(int offset, const char *digits)
    {
        // Two digits make one byte, so "9a010000" covers four. As many bytes are replaced as are
        // put in: the packet stays 1024 long and the fields behind keep their offsets.
        const QByteArray raw = QByteArray::fromHex(digits);
        bytes.replace(offset, raw.size(), raw);
        return *this;
    }
    // Payload fields are given by their offset from the payload's start.
    Packet &text(int payloadOffset, const QByteArray &value)
    {
        // The payload starts at byte 48, so offset 0x092 lands at byte 194. Only the value's own
        // bytes are written: there is no added terminator, and a shorter value leaves the tail of
        // an earlier, longer one in place.
        bytes.replace(48 + payloadOffset, value.size(), value);
        return *this;
    }
    Packet &payloadHex(int payloadOffset, const char *digits) { return hex(48 + payloadOffset, digits); }
};

// The header of a set-network packet for the test camera, sequence 0x1ab,
// from an interface whose hardware address is all zero (loopback).
Packet setNetwork(const char *checksum)
{
    Packet p;
    // The length lies low byte first: 410 is 0x19a and becomes 9a 01 00 00. The sequence does not
    // follow that order: 0x1ab is expected as 01 ab 00 00, while 5, in the reboot test, is 05 00
    // 00 00.
    p.hex(0, "b6af4e46"      // magic
             "9a010000"      // payload length 410
             "01ab0000"      // sequence 0x1ab
             "0100" "0100"   // header words
             "000000000000"  // source MAC
             "001a2b3c4d5e"  // target MAC
             "43000000"      // set network
             "46");          // request class
    // Both checksum bytes hold the low byte of the sum of all the other bytes. For the reboot
    // packet with sequence 01 ab the sum is 0x46b, giving 6b 6b; with sequence 05 it is 0x3c4,
    // giving c4 c4. Whoever changes a byte in an expected packet has to work out the checksum
    // again.
    p.hex(46, checksum);
    return p;
}

// The payload as the test camera reported it, in static mode.
Packet &cameraAsReported(Packet &p)
{
    // The same packet is returned by reference, so a row can chain its own changes onto it and
    // still read them from p.bytes. Ports take two bytes, low byte first: 7000 is 0x1b58 and
    // becomes 58 1b.
    p.text(0x010, "QZ-N4200")
        .text(0x050, "S")
        .text(0x092, "10.81.1.10")
        .text(0x0a2, "255.255.0.0")
        .text(0x0b2, "00:1a:2b:3c:4d:5e")
        .text(0x0c6, "10.81.0.254")
        .text(0x0d6, "8.8.8.8")
        // ports 7000, 7001, 7002, 7003, http 80, recording 7004
        .payloadHex(0x17e, "581b" "591b" "5a1b" "5b1b" "5000" "5c1b")
        // kernel 3.10.0.1 and server 4.1.2.200, last component first
        .payloadHex(0x18a, "01000a03" "c8020104");
    return p;
}

QByteArray rebootPacket(const char *sequence, const char *checksum)
{
    Packet p;
    // A reboot has no payload: its length is 0 and the bytes from 48 on stay zero, yet the packet
    // keeps its full 1024 bytes.
    p.hex(0, "b6af4e46" "00000000").hex(8, sequence).hex(12, "0100" "0100" "000000000000" "001a2b3c4d5e" "52000000" "46");
    p.hex(46, checksum);
    return p.bytes;
}

camInfo qzCamera()
{
    // Numbers and switches are text in this record. The MAC is in capitals here, while the form
    // and the packet's payload are expected to show it in small letters.
    camInfo c;
    c.type = "QZ";
    c.name = "QZ-N4200";
    c.model = "QZ-N4200";
    c.mac = "00:1A:2B:3C:4D:5E";
    c.ip = "10.81.1.10";
    c.netmask = "255.255.0.0";
    c.gateway = "10.81.0.254";
    c.dhcp = "false";
    c.dns = "8.8.8.8";
    c.commandPort = "7000";
    c.livePort = "7001";
    c.audioPort = "7002";
    c.downloadPort = "7003";
    c.recordingPort = "7004";
    c.webPort = "80";
    c.httpPort = "80";
    c.kernelVersion = "3.10.0.1";
    c.serverVersion = "4.1.2.200";
    c.ddnsServerIndex = "0";
    return c;
}

} // namespace

// Each test or data row works on a dialog of its own. What they share is the bench, which init
// resets, and nicList and the browser setting, which the tests that change them put back
// themselves.
class TestQzSetup : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_settings;
    SetupDialogBench m_bench;
    std::shared_ptr<WireLog> m_wire; // the bench's

    // One complete Apply: the settings packet and its pause, then the reboot packet and its pause.
    // Each packet gets its own sender, closed before the wait begins. The 1000 in a send step is
    // not the length, as the packets have 1024 bytes.
    const QStringList applySteps = { "open 127.0.0.1:1000", "send 1000", "close sender", "pause 1300",
                                     "open 127.0.0.1:1000", "send 1000", "close sender", "pause 2300" };

private slots:
    void initTestCase()
    {
        // Loopback stands in for the selected interface: 127.0.0.1 and an
        // all-zero hardware address. Nothing is sent: the wire records.
        m_bench.start(QStringLiteral("tst_qz_setup"), m_settings.path());
        m_wire = m_bench.wire;
        // value(0) gives a null address for an empty list, so a missing loopback address fails
        // here instead of reading past the end.
        QCOMPARE(selectedNicIPv4Addresses().value(0), QHostAddress(QHostAddress::LocalHost));
    }

    void cleanupTestCase() { m_bench.stop(); }

    void init() { m_bench.reset(); }

    void formShowsTheCamera()
    {
        camInfo camera = qzCamera();
        camera.pppoeUser = "isp-user";
        // The tab must come out as a blank and the bell character at the end must leave nothing
        // behind.
        camera.name = QStringLiteral("Front\tdoor\x07");
        qzNetworkSetup dialog(nullptr, 0);
        dialog.fillData(camera);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Network Settings"));
        // The name as the table shows it, without the device's control characters.
        QCOMPARE(field<QLineEdit>(dialog, "CamName")->text(), QStringLiteral("Front door"));
        QVERIFY(!dialog.windowIcon().isNull());
        QCOMPARE(field<QLineEdit>(dialog, "MAC")->text(), QStringLiteral("00:1a:2b:3c:4d:5e"));
        QVERIFY(field<QLineEdit>(dialog, "MAC")->isReadOnly());
        QCOMPARE(field<QLineEdit>(dialog, "IP")->text(), QStringLiteral("10.81.1.10"));
        QCOMPARE(field<QLineEdit>(dialog, "PPP_ID")->text(), QStringLiteral("isp-user"));
        QCOMPARE(field<QLineEdit>(dialog, "Username")->text(), QStringLiteral("admin"));
        QCOMPARE(field<QLineEdit>(dialog, "Password")->echoMode(), QLineEdit::Password);
        auto *providers = field<QComboBox>(dialog, "DDNSdropdown");
        QCOMPARE(providers->count(), 10);
        QCOMPARE(providers->itemText(1), QStringLiteral("changeip"));
        QCOMPARE(providers->itemText(9), QStringLiteral("tzo"));
        QVERIFY(!field<QLineEdit>(dialog, "AudioPort")->isEnabled());
        QVERIFY(field<QLineEdit>(dialog, "DownloadPort")->isReadOnly());
    }

    // Which edits the addressing mode enables.
    void modeEnablesItsEdits_data()
    {
        QTest::addColumn<QString>("dhcp");
        QTest::addColumn<QString>("click");
        QTest::addColumn<QString>("enabled");
        QTest::newRow("DHCP camera") << "true" << "" << "";
        QTest::newRow("static camera") << "false" << "" << "IP NetMask Gateway PrimaryDNS AltDNS";
        // Only the exact text "true" selects DHCP; this spelling falls back to static.
        QTest::newRow("odd value opens static") << "TRUE" << "" << "IP NetMask Gateway PrimaryDNS AltDNS";
        QTest::newRow("PPPoE clicked") << "false" << "RadioPPPoE" << "PPP_ID PPP_Password PPP_Confirm";
        QTest::newRow("DHCP clicked") << "false" << "RadioDHCP" << "";
    }
    void modeEnablesItsEdits()
    {
        QFETCH(QString, dhcp);
        QFETCH(QString, click);
        QFETCH(QString, enabled);
        camInfo camera = qzCamera();
        camera.dhcp = dhcp;
        qzNetworkSetup dialog(nullptr, 0);
        dialog.fillData(camera);
        // Rows without a click check the mode that fillData picked from the record.
        if (!click.isEmpty())
            field<QRadioButton>(dialog, click.toLatin1().constData())->click();
        QStringList on;
        // The order of these names must match the enabled column, because the joined texts are
        // compared whole. isEnabled can be asked although the dialog is never shown.
        for (const char *name : { "PPP_ID", "PPP_Password", "PPP_Confirm", "IP", "NetMask", "Gateway",
                                  "PrimaryDNS", "AltDNS" }) {
            if (field<QLineEdit>(dialog, name)->isEnabled())
                on << QLatin1String(name);
        }
        QCOMPARE(on.join(' '), enabled);
        // The DDNS rows and the ports do not follow the mode.
        QVERIFY(field<QLineEdit>(dialog, "CommandPort")->isEnabled());
    }

    // The exact bytes of the set-network packet, then the reboot packet
    // 1300 ms later, both with the counter value the dialog was given.
    void applySendsTheFormThenReboots_data()
    {
        QTest::addColumn<camInfo>("camera");
        QTest::addColumn<DialogEdit>("edit");
        QTest::addColumn<QByteArray>("expected");

        {
            Packet p = setNetwork("1b1b");
            // The new address is one character shorter than 10.81.1.10. Without the zeros behind
            // it the old last 0 would stay and the packet would read 10.81.9.10. The sixteen zeros
            // wipe out the reported 8.8.8.8.
            cameraAsReported(p).text(0x092, QByteArray("10.81.9.1\0\0", 11)).text(0x0d6, QByteArray(16, '\0'));
            // The lambda is wrapped explicitly because the << operator deduces the type it is
            // handed, and that type must be the column's DialogEdit.
            QTest::newRow("static, new address, DNS emptied") << qzCamera() << DialogEdit(
                [](QWidget &d) {
                    field<QLineEdit>(d, "IP")->setText("10.81.9.1");
                    field<QLineEdit>(d, "PrimaryDNS")->clear();
                }) << p.bytes;
        }
        {
            Packet p = setNetwork("9e9e");
            // Only the mode letter differs from the static packet: the address, mask, gateway and
            // DNS are still sent although their edits are disabled.
            cameraAsReported(p).text(0x050, "D");
            QTest::newRow("DHCP") << qzCamera() << DialogEdit([](QWidget &d) {
                field<QRadioButton>(d, "RadioDHCP")->click();
            }) << p.bytes;
        }
        {
            Packet p = setNetwork("7979");
            // The ID is expected without the blanks typed around it. The HTTP port is the fifth in
            // the row that starts at 0x17e, hence 0x186, and 8080 is 0x1f90, so 90 1f.
            cameraAsReported(p).text(0x050, "P").text(0x052, "ppp-user").text(0x072, "ppp-pass");
            p.payloadHex(0x186, "901f"); // 8080
            QTest::newRow("PPPoE, HTTP port 8080") << qzCamera() << DialogEdit([](QWidget &d) {
                field<QRadioButton>(d, "RadioPPPoE")->click();
                field<QLineEdit>(d, "PPP_ID")->setText(" ppp-user ");
                field<QLineEdit>(d, "PPP_Password")->setText("ppp-pass");
                field<QLineEdit>(d, "httpPort")->setText("8080");
            }) << p.bytes;
        }
        {
            // The camera's DDNS travels back unchanged when the user does not
            // touch it: on, provider 5, its account and server name.
            camInfo camera = qzCamera();
            camera.ddnsEnabled = true;
            camera.ddnsServerIndex = "5";
            camera.ddnsUser = "ddns-user";
            camera.ddnsPassword = "ddns-pass";
            camera.ddnsVideoServer = "cam.example";
            // The DDNS switch lies at 0x0f6 and the provider number at 0x0fa, four bytes each with
            // the low byte first.
            Packet p = setNetwork("2020");
            cameraAsReported(p)
                .payloadHex(0x0f6, "01000000" "05000000")
                .text(0x0fe, "ddns-user")
                .text(0x11e, "ddns-pass")
                .text(0x13e, "cam.example");
            QTest::newRow("DDNS kept") << camera << DialogEdit([](QWidget &) {}) << p.bytes;
        }
        {
            // 32 bytes fill the field with no terminating zero; the next
            // field (the PPPoE password) stays empty.
            Packet p = setNetwork("4a4a");
            // 0x052 plus 32 is 0x072, where the password starts, so a 33rd byte would run into it.
            // That length is refused in applyRefusesImproperInput.
            cameraAsReported(p).text(0x050, "P").text(0x052, QByteArray(32, 'u'));
            QTest::newRow("PPPoE ID fills its field") << qzCamera() << DialogEdit(
                [](QWidget &d) {
                    field<QRadioButton>(d, "RadioPPPoE")->click();
                    field<QLineEdit>(d, "PPP_ID")->setText(QString(32, 'u'));
                }) << p.bytes;
        }
    }
    void applySendsTheFormThenReboots()
    {
        QFETCH(camInfo, camera);
        QFETCH(DialogEdit, edit);
        QFETCH(QByteArray, expected);
        MessageBoxWatcher boxes;
        qzNetworkSetup dialog(nullptr, 0x1ab);
        // The dialog reports each step by this signal but keeps the number from its constructor:
        // two signals arrive, yet both packets carry 0x1ab.
        QSignalSpy increments(&dialog, &qzNetworkSetup::incrementsequence);
        dialog.fillData(camera);
        dialog.show();
        edit(dialog);
        field<QPushButton>(dialog, "applyChanges")->click();

        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(m_wire->steps, applySteps);
        QCOMPARE(m_wire->sent.size(), 2);
        QCOMPARE(m_wire->sent.at(0).size(), 1024);
        for (int i = 0; i < 1024; i += 16) // a mismatch names its offset
            QCOMPARE(m_wire->sent.at(0).mid(i, 16).toHex(), expected.mid(i, 16).toHex());
        QCOMPARE(m_wire->sent.at(1), rebootPacket("01ab0000", "6b6b"));
        QCOMPARE(increments.count(), 2);
        QVERIFY(!dialog.isVisible());
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void rebootSendsOnePacketAndCloses()
    {
        qzNetworkSetup dialog(nullptr, 5);
        QSignalSpy increments(&dialog, &qzNetworkSetup::incrementsequence);
        dialog.fillData(qzCamera());
        dialog.show();
        // No account is needed to reboot.
        field<QLineEdit>(dialog, "Username")->clear();
        field<QPushButton>(dialog, "Reboot")->click();
        // Unlike Apply, a plain reboot has no pause after its packet.
        QCOMPARE(m_wire->steps, (QStringList{ "open 127.0.0.1:1000", "send 1000", "close sender" }));
        QCOMPARE(m_wire->sent, QList<QByteArray>{ rebootPacket("05000000", "c4c4") });
        QCOMPARE(increments.count(), 1);
        QVERIFY(!dialog.isVisible());
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // Without an IPv4 address on the selected interface, or when the bind
    // fails, nothing goes out, but the counter and the pauses are the same.
    void noLocalAddressSendsNothingButKeepsTheRhythm()
    {
        const QList<QNetworkInterface> saved = nicList;
        // With the global list empty the dialog finds no local address, so no sender is opened at
        // all.
        nicList.clear();
        qzNetworkSetup dialog(nullptr, 1);
        QSignalSpy increments(&dialog, &qzNetworkSetup::incrementsequence);
        dialog.fillData(qzCamera());
        dialog.show();
        field<QPushButton>(dialog, "applyChanges")->click();
        // Put back before the checks: a failing QCOMPARE returns at once and would leave later
        // tests without an interface.
        nicList = saved;
        QCOMPARE(m_wire->steps, (QStringList{ "pause 1300", "pause 2300" }));
        QCOMPARE(increments.count(), 2);
        QVERIFY(!dialog.isVisible());

        m_wire->clear();
        m_wire->senderBinds = false;
        // The first dialog closed itself at the end of its run, so the second case gets a new one.
        qzNetworkSetup second(nullptr, 1);
        QSignalSpy secondIncrements(&second, &qzNetworkSetup::incrementsequence);
        second.fillData(qzCamera());
        second.show();
        field<QPushButton>(second, "applyChanges")->click();
        // No close step follows a failed bind, and the reboot is still tried after the first
        // failure.
        QCOMPARE(m_wire->steps, (QStringList{ "open 127.0.0.1:1000", "bind failed", "pause 1300",
                                              "open 127.0.0.1:1000", "bind failed", "pause 2300" }));
        QVERIFY(m_wire->sent.isEmpty());
        QCOMPARE(secondIncrements.count(), 2);
    }

    // Refusals: the warning lists what is wrong, nothing is sent, the form
    // keeps the input and the dialog stays open.
    void applyRefusesImproperInput_data()
    {
        QTest::addColumn<DialogEdit>("edit");
        QTest::addColumn<QString>("warning");
        const QString heading = "<p>Improper configurations for the following settings: \n\n</p>";
        // The DHCP click comes last, so both edits are disabled when Apply looks at them, and they
        // are checked all the same. A cleared Gateway reads as three dots because of its input
        // mask. It is refused, while an emptied primary DNS passes in
        // applySendsTheFormThenReboots.
        QTest::newRow("address left in a disabled field") << DialogEdit([](QWidget &d) {
            field<QLineEdit>(d, "IP")->setText("10.81.300.1");
            field<QLineEdit>(d, "Gateway")->clear();
            field<QRadioButton>(d, "RadioDHCP")->click();
        }) << heading + "<p>Configured IP: 10.81.300.1\n</p><p>Gateway: ...\n</p>";
        QTest::newRow("wrong alternate DNS") << DialogEdit([](QWidget &d) {
            field<QLineEdit>(d, "AltDNS")->setText("8.8.8");
        }) << heading + "<p>Alternate DNS: 8.8.8.\n</p>"; // the mask keeps its dots
        // The camera is in static mode here: the ID's length is checked even when PPPoE is not
        // selected.
        QTest::newRow("PPPoE ID one byte too long") << DialogEdit([](QWidget &d) {
            field<QLineEdit>(d, "PPP_ID")->setText(QString(33, 'u'));
        }) << heading + "<p>PPPoE ID: longer than 32 bytes\n</p>";
        QTest::newRow("DDNS password too long in UTF-8") << DialogEdit([](QWidget &d) {
            // 17 characters, 34 bytes.
            field<QLineEdit>(d, "DDNS_Password")->setText(QString(17, QChar(0xe9)));
        }) << heading + "<p>DDNS Password: longer than 32 bytes\n</p>";
        // The name has the 64 bytes from 0x13e to 0x17e, and the ports follow directly.
        QTest::newRow("video server name too long") << DialogEdit([](QWidget &d) {
            field<QLineEdit>(d, "DDNS_VidServer")->setText(QString(65, 'v'));
        }) << heading + "<p>VideoServer Name: longer than 64 bytes\n</p>";
        // A port has two bytes in the packet, where 70000 would wrap round to 4464. The edit is
        // read-only, which stops typing but not setText.
        QTest::newRow("port above 65535") << DialogEdit([](QWidget &d) {
            field<QLineEdit>(d, "DownloadPort")->setText("70000");
        }) << heading + "<p>Download Port: 70000\n</p>";
        // Blanks alone count as no account. This refusal has its own text and icon instead of the
        // list of settings.
        QTest::newRow("account of blanks") << DialogEdit([](QWidget &d) {
            field<QLineEdit>(d, "Username")->setText("   ");
        }) << "Fill in the camera account.";
    }
    void applyRefusesImproperInput()
    {
        QFETCH(DialogEdit, edit);
        QFETCH(QString, warning);
        MessageBoxWatcher boxes;
        qzNetworkSetup dialog(nullptr, 0);
        QSignalSpy increments(&dialog, &qzNetworkSetup::incrementsequence);
        dialog.fillData(qzCamera());
        dialog.show();
        edit(dialog);
        field<QPushButton>(dialog, "applyChanges")->click();
        QCOMPARE(boxes.texts(), QStringList{ warning });
        // first() needs a box to be there; the comparison above has already returned unless there
        // was exactly one.
        const MessageBoxWatcher::Seen box = boxes.seen().first();
        QCOMPARE(box.icon, warning.startsWith("Fill") ? QMessageBox::Information : QMessageBox::Warning);
        QCOMPARE(box.styleSheet, QStringLiteral("p {text-align: center;}"));
        QVERIFY(!box.hadParent);
        QVERIFY(m_wire->steps.isEmpty());
        QCOMPARE(increments.count(), 0);
        QVERIFY(dialog.isVisible());
        // The one refusal that alters the form: the blanks are removed and the edit gets the
        // focus. QWidget::focusWidget also answers when the window is not the active one, so the
        // check does not depend on the desktop.
        if (warning.startsWith("Fill")) {
            QCOMPARE(field<QLineEdit>(dialog, "Username")->text(), QString());
            QCOMPARE(dialog.focusWidget(), field<QLineEdit>(dialog, "Username"));
        }
    }

    // Closed during the pause after the settings: the reboot is not sent.
    void closedMidRunSendsNothingMore()
    {
        qzNetworkSetup dialog(nullptr, 0x1ab);
        QSignalSpy increments(&dialog, &qzNetworkSetup::incrementsequence);
        dialog.fillData(qzCamera());
        dialog.show();
        // This runs inside Apply, while click() has not returned yet. The run has to notice the
        // closed window once the pause ends, before it opens a second sender.
        m_wire->onPause = [&dialog](int) { dialog.close(); };
        field<QPushButton>(dialog, "applyChanges")->click();
        QCOMPARE(m_wire->steps, (QStringList{ "open 127.0.0.1:1000", "send 1000", "close sender", "pause 1300" }));
        QCOMPARE(m_wire->sent.size(), 1);
        QCOMPARE(increments.count(), 1);
        QVERIFY(!dialog.isVisible());
    }

    // While a run waits, the window is live: another Apply or Reboot must not
    // start a second run inside it.
    void buttonsRestDuringARun()
    {
        qzNetworkSetup dialog(nullptr, 0);
        dialog.fillData(qzCamera());
        dialog.show();
        QStringList enabledDuringPause;
        // Called in both of Apply's pauses, which is why Cancel is expected twice. The other three
        // buttons must be disabled each time.
        m_wire->onPause = [&](int) {
            for (const char *name : { "applyChanges", "Reboot", "gotoSite", "Cancel" })
                if (field<QPushButton>(dialog, name)->isEnabled())
                    enabledDuringPause << QLatin1String(name);
        };
        field<QPushButton>(dialog, "applyChanges")->click();
        QCOMPARE(enabledDuringPause, (QStringList{ "Cancel", "Cancel" }));
    }

    void websiteOpensTheTypedAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("httpPort");
        QTest::addColumn<QString>("url");
        // 80 is the default port of http and is left out of the URL; 0 and an empty text are
        // treated the same way.
        QTest::newRow("port 80") << "10.81.9.1" << "80" << "http://10.81.9.1";
        QTest::newRow("port 0") << "10.81.9.1" << "0" << "http://10.81.9.1";
        QTest::newRow("no port") << "10.81.9.1" << "" << "http://10.81.9.1";
        QTest::newRow("port 8080") << "10.81.9.1" << "8080" << "http://10.81.9.1:8080";
    }
    void websiteOpensTheTypedAddress()
    {
        QFETCH(QString, typed);
        QFETCH(QString, httpPort);
        QFETCH(QString, url);
        // This dialog always uses the default browser, whatever the setting.
        QSettings().setValue("browser/program", "/nonexistent/browser");
        camInfo camera = qzCamera();
        camera.httpPort = httpPort;
        camera.webPort = "81"; // the HTTP port edit is not what the page uses
        qzNetworkSetup dialog(nullptr, 0);
        dialog.fillData(camera);
        dialog.show();
        field<QLineEdit>(dialog, "IP")->setText(typed);
        field<QPushButton>(dialog, "gotoSite")->click();
        // Removed before the checks, which may return early, so that the setting does not reach
        // other tests.
        QSettings().remove("browser/program");
        QCOMPARE(m_bench.browser.urls, QList<QUrl>{ QUrl(url) });
        QVERIFY(!dialog.isVisible());
        QVERIFY(m_wire->steps.isEmpty());
    }

    void websiteRefusesAnUnusablePort()
    {
        MessageBoxWatcher boxes;
        camInfo camera = qzCamera();
        // In a URL, what stands before an @ is read as user name and password. Put behind the
        // address unchecked, this text would turn evil.example into the host, so the port must be
        // a plain number before a URL is made from it.
        camera.httpPort = "80@evil.example";
        qzNetworkSetup dialog(nullptr, 0);
        dialog.fillData(camera);
        dialog.show();
        field<QPushButton>(dialog, "gotoSite")->click();
        QVERIFY(m_bench.browser.urls.isEmpty());
        QCOMPARE(boxes.texts(), QStringList{ "The camera reported the web port \"80@evil.example\", which is not a "
                                             "port number." });
        QVERIFY(dialog.isVisible());
    }

    void recordWithoutAMacAddressIsNotSent()
    {
        MessageBoxWatcher boxes;
        camInfo camera = qzCamera();
        // Both packet types name their target by its MAC address, in bytes 22 to 27, so neither
        // button can send without one. Each click shows a box of its own, which makes two.
        camera.mac = "not a mac";
        qzNetworkSetup dialog(nullptr, 0);
        dialog.fillData(camera);
        dialog.show();
        field<QPushButton>(dialog, "applyChanges")->click();
        field<QPushButton>(dialog, "Reboot")->click();
        QCOMPARE(boxes.seen().size(), 2);
        QVERIFY(boxes.seen().first().text.startsWith("The camera's record holds no MAC address"));
        QVERIFY(m_wire->steps.isEmpty());
    }
};


// Builds main() with the application object that widgets need. The class has Q_OBJECT in a source
// file, so its moc output is included after it.
QTEST_MAIN(TestQzSetup)
#include "tst_qz_setup.moc"
