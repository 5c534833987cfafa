/*
 * Checks what an RN camera's setup dialog sends, shows and opens when Apply, Reboot or the web
 * page button is pressed. The wire tests go through run(), which has the bench fill a fresh dialog
 * from a camInfo, apply an optional edit and press the named button; the box texts come back from
 * it, while the bytes and the order of steps are read from the shared WireLog. cameraReply() is
 * the common base: request() turns it into the record expected from the dialog, answer() into what
 * a camera sends back. The bench is started once and reset before each row, so a log holds one
 * row's traffic.
 */
#include "SetupDialogBench.h"

#include "base/ProcessState.h"
#include "setup/camera/rnNetworkSetup.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The RN camera dialog, driven through its widgets. A recording wire stands
// in for the network and plays the camera's answers; the records the dialog
// sends are compared with records laid out here from the record's byte table.
namespace {

// A 371-byte record written at literal offsets.
struct Record
{
    QByteArray bytes = QByteArray(371, '\0');

    // Takes the digits as raw bytes, so numbers are written in wire order. In cameraReply() "5000"
    // at offset 360 is the byte pair 50 00, low byte first, which makes 0x0050 = 80, and "3175"
    // makes 0x7531 = 30001.
    Record &hex(int offset, const char *digits)
    {
        const QByteArray raw = QByteArray::fromHex(digits);
        bytes.replace(offset, raw.size(), raw);
        return *this;
    }
    // Zero-fills the whole field first: what was there must not show through.
    Record &text(int offset, int width, const QByteArray &value)
    {
        // The value is not cut to the width: a longer one would run on into the next field. One
        // that fills the width, such as 32 letters at offset 8, leaves no zero byte behind it, and
        // an empty one just blanks the field.
        bytes.replace(offset, width, QByteArray(width, '\0'));
        bytes.replace(offset, value.size(), value);
        return *this;
    }
};

// The camera's discovery reply.
Record cameraReply()
{
    // The values agree with rnCamera(). The last byte, at offset 370, is not zero, so a sender
    // that dropped or cleared the tail would fail the comparison.
    Record r;
    r.hex(0, "03000000")
        .text(72, 24, "02:5A:00:00:00:07")
        .text(96, 32, "QZC-B2200")
        .text(128, 64, "IP Camera")
        .text(192, 32, "A2.1.0.7")
        .hex(224, "01000000")   // link word: IPv4
        .hex(228, "00000000")   // static
        .text(232, 32, "10.81.2.20")
        .text(264, 32, "255.255.0.0")
        .text(296, 32, "10.81.0.254")
        .text(328, 32, "8.8.4.4")
        .hex(360, "5000" "3175" "3275" "3375" "3475") // 80, 30001 .. 30004
        .hex(370, "5a");
    return r;
}

// A request built from the reply: command, status 0, user "admin" and the
// MD5 of "1234" followed by 16 zero bytes.
Record request(const char *command)
{
    Record r = cameraReply();
    r.hex(0, command).hex(4, "00000000").text(8, 32, "admin");
    // The digest takes bytes 40 to 55 and the zeros 56 to 71, so the 32 bytes end just before the
    // MAC text at offset 72.
    r.hex(40, "81dc9bdb52d04dc20036dbd8313ed055" "00000000000000000000000000000000");
    return r;
}

// Command and status are written as one byte each and must fit in it. The three bytes above each
// are already zero in the reply, so answer(5, 3) starts with 05 00 00 00 03 00 00 00.
QByteArray answer(quint32 command, quint32 status, const QByteArray &mac = "02:5A:00:00:00:07")
{
    Record r = cameraReply();
    r.bytes[0] = char(command);
    r.bytes[4] = char(status);
    r.text(72, 24, mac);
    return r.bytes;
}

camInfo rnCamera()
{
    camInfo c;
    c.type = "RN";
    c.name = "QZC-B2200";
    c.model = "QZC-B2200";
    c.mac = "02:5A:00:00:00:07";
    c.ip = "10.81.2.20";
    c.netmask = "255.255.0.0";
    c.gateway = "10.81.0.254";
    c.dns = "8.8.4.4";
    c.dhcp = "false";
    c.webPort = "80";
    c.httpPort = "80";
    c.controlPort = "30001";
    c.videoPort = "30002";
    c.audioRxPort = "30003";
    c.audioTxPort = "30004";
    c.rawReply = cameraReply().bytes;
    return c;
}

using Edit = SetupDialogBench::Edit;

} // namespace

// Lets a QTest data table carry callables as a column. The macro specialises a Qt template and
// therefore has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Edit)

class TestRnSetup : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_settings;
    SetupDialogBench m_bench;
    std::shared_ptr<WireLog> m_wire; // the bench's

    // Shared by Apply and Reboot: one sender is opened on the loopback address, the record goes
    // out three times with a pause after each, and the sender is closed before the wait for
    // answers begins.
    const QStringList threeSends = { "open 127.0.0.1:40013", "send 40013", "pause 200", "send 40013", "pause 200",
                                     "send 40013", "pause 200", "close sender" };

    // Runs Apply (or Reboot) on a fresh dialog of the test camera and
    // returns the texts of the boxes it showed; *open tells whether the
    // dialog stayed open.
    QStringList run(const char *button, const QList<QByteArray> &answers, bool *open,
                    const Edit &edit = nullptr, camInfo camera = rnCamera())
    {
        const SetupRun result = m_bench.run<rnNetworkSetup>([&](rnNetworkSetup &d) { d.fillData(camera); }, button,
                                                            edit, answers);
        *open = result.open;
        m_lastBoxes = result.boxes;
        return result.texts();
    }
    // Holds the boxes of the latest run() and is overwritten by the next. first() needs a box to
    // be there, so tests look at it where one was expected and its text has already been compared.
    QList<MessageBoxWatcher::Seen> m_lastBoxes;

private slots:
    void initTestCase()
    {
        // Loopback stands in for the selected interface; the wire records.
        m_bench.start(QStringLiteral("tst_rn_setup"), m_settings.path());
        m_wire = m_bench.wire;
    }

    void cleanupTestCase() { m_bench.stop(); }

    void init() { m_bench.reset(); }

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
        camInfo camera = rnCamera();
        camera.dhcp = dhcp;
        rnNetworkSetup dialog;
        dialog.fillData(camera);
        // The dialog has to be shown first: a child of a hidden window reports isVisible() as
        // false anyway, and the check on groupBoxPorts would then prove nothing.
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Camera Settings"));
        QVERIFY(!dialog.windowIcon().isNull());
        QVERIFY(!field<QWidget>(dialog, "groupBoxPorts")->isVisible());
        QCOMPARE(field<QLineEdit>(dialog, "MAC")->text(), QStringLiteral("02:5A:00:00:00:07"));
        QCOMPARE(field<QLineEdit>(dialog, "IP")->text(), QStringLiteral("10.81.2.20"));
        QCOMPARE(field<QLineEdit>(dialog, "AudioTxPort")->text(), QStringLiteral("30004"));
        QCOMPARE(field<QLineEdit>(dialog, "Password")->text(), QStringLiteral("1234"));
        QCOMPARE(field<QRadioButton>(dialog, "RadioDHCP")->isChecked(), !addressEditable);
        for (const char *name : { "IP", "NetMask", "Gateway", "PrimaryDNS" })
            QCOMPARE(field<QLineEdit>(dialog, name)->isEnabled(), addressEditable);
    }

    // The 371 bytes start from the camera's own reply; the command, the
    // account and the changed fields are written over it, every other byte
    // goes back as the camera sent it.
    void applyBuildsTheRecordFromTheReply_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("new static address") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "IP")->setText("10.81.9.2");
        }) << request("05000000").text(232, 32, "10.81.9.2").bytes;
        QTest::newRow("DHCP") << Edit([](QWidget &d) {
            field<QRadioButton>(d, "RadioDHCP")->click();
        }) << request("05000000").hex(228, "01000000").bytes;
        // An empty DNS edit passes the check and travels as its text.
        QTest::newRow("DNS emptied") << Edit([](QWidget &d) {
            // A cleared address edit still returns its three separators as text, hence the "..."
            // in the record.
            field<QLineEdit>(d, "PrimaryDNS")->clear();
        }) << request("05000000").text(328, 32, "...").bytes;
        // Two limits in one row: an empty password is hashed instead of leaving the field zero,
        // and a user name of 32 letters is accepted, filling bytes 8 to 39 without a terminating
        // zero.
        QTest::newRow("empty password, long user") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "Password")->clear();
            field<QLineEdit>(d, "Username")->setText(QString(32, 'u'));
        }) << request("05000000")
                  .text(8, 32, QByteArray(32, 'u'))
                  .hex(40, "d41d8cd98f00b204e9800998ecf8427e")
                  .bytes;
    }
    void applyBuildsTheRecordFromTheReply()
    {
        QFETCH(Edit, edit);
        QFETCH(QByteArray, expected);
        bool open = true;
        QCOMPARE(run("applyChanges", {}, &open, edit), QStringList());
        QCOMPARE(m_wire->sent.size(), 3);
        // Pieces of 16 bytes keep the values in a failure message short; the last one, from offset
        // 368, holds three bytes. mid() stops at the end of the data, so a record with extra bytes
        // would pass this loop, and the size check after it is what catches that.
        for (int i = 0; i < 371; i += 16)
            QCOMPARE(m_wire->sent.at(0).mid(i, 16).toHex(), expected.mid(i, 16).toHex());
        QCOMPARE(m_wire->sent.at(0).size(), 371);
        QCOMPARE(m_wire->sent.at(1), m_wire->sent.at(0));
        QCOMPARE(m_wire->sent.at(2), m_wire->sent.at(0));
        QVERIFY(!open);
    }

    // Listening from before the first send; three sends with 200 ms after
    // each; one second for the answers; then the judgement.
    void applyWireSteps()
    {
        bool open = true;
        run("applyChanges", {}, &open);
        QCOMPARE(m_wire->steps, (QStringList{ "listen 40014" } + threeSends
                                 + QStringList{ "pause 1000", "take", "close listener" }));
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // Without an IPv4 address on the selected interface nothing is sent, but
    // the answers are still waited for and read.
    void noLocalAddressStillWaits_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("wait");
        QTest::newRow("apply") << "applyChanges" << "pause 1000";
        QTest::newRow("reboot") << "Reboot" << "pause 2000";
    }
    void noLocalAddressStillWaits()
    {
        QFETCH(QString, button);
        QFETCH(QString, wait);
        // The global list is emptied for this run and put back right after it. The restore stands
        // before the comparisons because a failing QCOMPARE returns from the function at once and
        // would skip it.
        const QList<QNetworkInterface> saved = nicList;
        nicList.clear();
        bool open = true;
        run(button.toLatin1().constData(), {}, &open);
        nicList = saved;
        QCOMPARE(m_wire->steps, (QStringList{ "listen 40014", wait, "take", "close listener" }));
        QVERIFY(!open);
    }

    void applyShowsTheStatus_data()
    {
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<QString>("shown"); // empty: the dialog closed
        QTest::newRow("no answer") << QList<QByteArray>{} << "";
        QTest::newRow("accepted") << QList<QByteArray>{ answer(5, 0) } << "";
        QTest::newRow("failed") << QList<QByteArray>{ answer(5, 1) } << "Error: failed";
        QTest::newRow("invalid address") << QList<QByteArray>{ answer(5, 2) } << "Error: invalid address";
        // Apply does not stop at the first answer. Here status 0 is followed by 3 and the 3 is
        // shown, whereas Reboot, given 0 and then 1, closes quietly.
        QTest::newRow("accepted, then invalid port")
            << QList<QByteArray>{ answer(5, 0), answer(5, 3) } << "Error: invalid port";
        QTest::newRow("invalid configuration") << QList<QByteArray>{ answer(5, 4) } << "Error: invalid configuration";
        QTest::newRow("invalid password") << QList<QByteArray>{ answer(5, 5) } << "Error: Invalid Password";
        QTest::newRow("a code beyond the table") << QList<QByteArray>{ answer(5, 9) } << "Error: status 9";
        // Answers are matched by command and MAC text before their status counts. Status 1 would
        // show "Error: failed", but with command 6, or with a MAC that differs in one digit or
        // just in letter case, it is passed over.
        QTest::newRow("a reboot answer is not Apply's") << QList<QByteArray>{ answer(6, 1) } << "";
        QTest::newRow("another camera") << QList<QByteArray>{ answer(5, 1, "02:5A:00:00:00:08") } << "";
        QTest::newRow("MAC in other letter case") << QList<QByteArray>{ answer(5, 1, "02:5a:00:00:00:07") } << "";
    }
    void applyShowsTheStatus()
    {
        QFETCH(QList<QByteArray>, answers);
        QFETCH(QString, shown);
        bool open = false;
        const QStringList texts = run("applyChanges", answers, &open);
        QCOMPARE(texts, shown.isEmpty() ? QStringList() : QStringList{ shown });
        QCOMPARE(open, !shown.isEmpty());
        if (!shown.isEmpty()) {
            QCOMPARE(m_lastBoxes.first().title, QStringLiteral("Setting status:"));
            QCOMPARE(m_lastBoxes.first().icon, QMessageBox::NoIcon);
            QVERIFY(!m_lastBoxes.first().hadParent);
        }
    }

    // Reboot: the record carries command 6 and the account, nothing else
    // changes, whatever the form shows. Its answer socket is bound before
    // the first send, so an early answer is not lost.
    void rebootListensBeforeItSends()
    {
        bool open = true;
        run("Reboot", {}, &open, [](QWidget &d) { field<QLineEdit>(d, "IP")->setText("10.81.9.9"); });
        QCOMPARE(m_wire->steps, (QStringList{ "listen 40014" } + threeSends
                                 + QStringList{ "pause 2000", "take", "close listener" }));
        QCOMPARE(m_wire->sent.size(), 3);
        QCOMPARE(m_wire->sent.at(0).toHex(), request("06000000").bytes.toHex());
        QVERIFY(!open);
    }

    void rebootShowsTheStatus_data()
    {
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no answer") << QList<QByteArray>{} << "";
        QTest::newRow("accepted") << QList<QByteArray>{ answer(6, 0) } << "";
        QTest::newRow("failed") << QList<QByteArray>{ answer(6, 1) } << "Error: Failed";
        QTest::newRow("invalid address") << QList<QByteArray>{ answer(6, 2) } << "Error: Invalid address";
        // Reboot is looser about the command than Apply: an answer to command 5 is judged by its
        // status too. The MAC must still match, as the row with another camera shows.
        QTest::newRow("a set-network answer counts") << QList<QByteArray>{ answer(5, 3) } << "Error: Invalid port";
        QTest::newRow("invalid configuration") << QList<QByteArray>{ answer(6, 4) } << "Error: Invalid configuration";
        QTest::newRow("invalid password") << QList<QByteArray>{ answer(6, 5) } << "Error: Invalid Password";
        QTest::newRow("a code beyond the table") << QList<QByteArray>{ answer(6, 12) } << "Error: status 12";
        QTest::newRow("the first answer decides") << QList<QByteArray>{ answer(6, 0), answer(6, 1) } << "";
        QTest::newRow("another camera") << QList<QByteArray>{ answer(6, 1, "02:5A:00:00:00:08") } << "";
    }
    void rebootShowsTheStatus()
    {
        QFETCH(QList<QByteArray>, answers);
        QFETCH(QString, shown);
        bool open = false;
        const QStringList texts = run("Reboot", answers, &open);
        QCOMPARE(texts, shown.isEmpty() ? QStringList() : QStringList{ shown });
        QCOMPARE(open, !shown.isEmpty());
        if (!shown.isEmpty())
            QCOMPARE(m_lastBoxes.first().title, QStringLiteral("Reboot Status"));
    }

    // Nothing reaches the wire when the input or the record is not fit to
    // send; the user is told why.
    void refusesBeforeSending_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<camInfo>("camera");
        QTest::addColumn<QString>("shown");
        const QString heading = "<p>Improper configurations for the following settings: \n\n</p>";
        // Both records keep mac filled in and spoil the reply alone. They are refused all the
        // same, so a command needs the text at offset 72 of the reply, not just the parsed mac
        // string.
        camInfo noReply = rnCamera();
        noReply.rawReply.clear();
        camInfo noMacInReply = rnCamera();
        noMacInReply.rawReply = Record(cameraReply()).text(72, 24, "").bytes;
        const QString noMac = "The camera's record holds no MAC address or discovery reply, so no command can be "
                              "addressed to it.\nScan again, then retry.";
        // The mask is checked even though choosing DHCP disables its edit: 256 is beyond the 0 to
        // 255 of an address part, so Apply is refused.
        QTest::newRow("address in a disabled field") << "applyChanges" << Edit([](QWidget &d) {
            field<QLineEdit>(d, "NetMask")->setText("255.255.256.0");
            field<QRadioButton>(d, "RadioDHCP")->click();
        }) << rnCamera() << heading + "<p>Netmask: 255.255.256.0\n</p>";
        QTest::newRow("every address wrong") << "applyChanges" << Edit([](QWidget &d) {
            for (const char *name : { "IP", "NetMask", "Gateway" })
                field<QLineEdit>(d, name)->clear();
            // An empty DNS edit is accepted, a partly filled one is not. The notice quotes the
            // edit's text, where the missing fourth part leaves "1.2.3." with a dot at its end.
            field<QLineEdit>(d, "PrimaryDNS")->setText("1.2.3");
        }) << rnCamera()
           << heading + "<p>Configured IP: ...\n</p><p>Netmask: ...\n</p><p>Gateway: ...\n</p>"
                        "<p>Primary DNS: 1.2.3.\n</p>";
        QTest::newRow("user name of blanks") << "applyChanges" << Edit([](QWidget &d) {
            field<QLineEdit>(d, "Username")->setText("  ");
        }) << rnCamera() << "Fill in the camera account.";
        QTest::newRow("reboot without a user name") << "Reboot" << Edit([](QWidget &d) {
            field<QLineEdit>(d, "Username")->clear();
        }) << rnCamera() << "Fill in the camera account.";
        QTest::newRow("user name longer than its field") << "Reboot" << Edit([](QWidget &d) {
            field<QLineEdit>(d, "Username")->setText(QString(33, 'u'));
        }) << rnCamera() << heading + "<p>Username: longer than 32 bytes\n</p>";
        QTest::newRow("no discovery reply") << "applyChanges" << Edit() << noReply << noMac;
        QTest::newRow("reply without MAC text") << "Reboot" << Edit() << noMacInReply << noMac;
    }
    void refusesBeforeSending()
    {
        QFETCH(QString, button);
        QFETCH(Edit, edit);
        QFETCH(camInfo, camera);
        QFETCH(QString, shown);
        bool open = false;
        QCOMPARE(run(button.toLatin1().constData(), {}, &open, edit, camera), QStringList{ shown });
        // No step at all means that the checks run before the answer socket is bound, not merely
        // before the first send.
        QVERIFY(m_wire->steps.isEmpty());
        QVERIFY(open);
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // Closed during a pause between the sends: nothing more is sent, and
    // both sockets are closed at once.
    void closedMidRunStopsCleanly()
    {
        rnNetworkSetup dialog;
        dialog.fillData(rnCamera());
        dialog.show();
        // This closes the dialog while its own click is still being handled, at the first 200 ms
        // pause. The callback refers to the local dialog and must not be called after this test
        // returns.
        m_wire->onPause = [&dialog](int) { dialog.close(); };
        field<QPushButton>(dialog, "applyChanges")->click();
        // After the close, neither the two remaining sends nor the long pause and the reading of
        // answers follow; what is left is closing the sender, then the listener.
        QCOMPARE(m_wire->steps, (QStringList{ "listen 40014", "open 127.0.0.1:40013", "send 40013", "pause 200",
                                              "close sender", "close listener" }));
        QVERIFY(!dialog.isVisible());
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // The web page: the address as typed, the port the camera reported; the
    // browser program of the settings when there is one.
    void websiteUsesTheTypedAddress_data()
    {
        QTest::addColumn<QString>("httpPort");
        QTest::addColumn<QString>("url");
        QTest::newRow("port 80") << "80" << "http://10.81.9.2";
        QTest::newRow("port 8080") << "8080" << "http://10.81.9.2:8080";
    }
    void websiteUsesTheTypedAddress()
    {
        QFETCH(QString, httpPort);
        QFETCH(QString, url);
        camInfo camera = rnCamera();
        camera.httpPort = httpPort;
        rnNetworkSetup dialog;
        dialog.fillData(camera);
        dialog.show();
        field<QLineEdit>(dialog, "IP")->setText("10.81.9.2");
        field<QPushButton>(dialog, "gotoSite")->click();
        QCOMPARE(m_bench.browser.urls, QList<QUrl>{ QUrl(url) });
        QVERIFY(!dialog.isVisible());
    }

    void websiteStartsTheConfiguredBrowser()
    {
        QTemporaryDir dir;
        const QString script = QDir(dir.path()).filePath("browser");
        const QString written = QDir(dir.path()).filePath("arguments");
        {
            // The script stands in for a browser and writes each argument on a line of its own. It
            // writes to a .tmp file and renames it, so once the awaited name exists its content is
            // complete. The file has to be closed before it is run: Linux refuses to execute a
            // file still open for writing.
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                           .arg(written)
                           .toUtf8());
            file.close();
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        QSettings().setValue("browser/program", script);
        rnNetworkSetup dialog;
        dialog.fillData(rnCamera());
        dialog.show();
        field<QPushButton>(dialog, "gotoSite")->click();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(written), 10000);
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("http://10.81.2.20\n"));
        QVERIFY(m_bench.browser.urls.isEmpty());

        // A program that cannot be started leaves the page to the default browser.
        QSettings().setValue("browser/program", QDir(dir.path()).filePath("missing"));
        rnNetworkSetup second;
        second.fillData(rnCamera());
        second.show();
        field<QPushButton>(second, "gotoSite")->click();
        // The setting is taken out before the comparison, because a failing QCOMPARE returns at
        // once and would leave the missing program configured for a later test.
        QSettings().remove("browser/program");
        QCOMPARE(m_bench.browser.urls, QList<QUrl>{ QUrl("http://10.81.2.20") });
    }
};

QTEST_MAIN(TestRnSetup)
#include "tst_rn_setup.moc"
