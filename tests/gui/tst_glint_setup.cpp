/*
 * Checks what a recorder's setup dialog shows, which bytes it sends, which input it refuses and
 * which page it opens. Most tests call run(), which has the shared bench fill a fresh dialog,
 * apply an edit and click a button, then keeps the message boxes and reports whether the dialog
 * stayed open. The bench's wire logs each socket step and each sent packet, and the tests compare
 * both logs afterwards. The bench is started once, reset before each test and stopped at the end.
 * Tests that must act on the dialog while it is open build it themselves.
 */
#include "SetupDialogBench.h"

#include "base/ProcessState.h"
#include "setup/storage/GlintNetwork.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

// The GLINT recorder dialog, driven through its widgets. A recording wire
// stands in for the network; the packets it sent are compared with the
// packet's byte table, written out here.
namespace {

// The MAC is in lower case on purpose: the form and the packet must both show it in capitals. Of
// the three ports, webPort and commandPort end up in the packet, while httpPort is used for the
// website address.
camInfo recorder()
{
    camInfo c;
    c.type = "GLINT";
    c.model = "KR-1600";
    c.mac = "00:1c:2d:3e:4f:5a";
    c.ip = "10.81.5.5";
    c.netmask = "255.255.0.0";
    c.gateway = "10.81.0.254";
    c.dhcp = "false";
    c.webPort = "80";
    c.httpPort = "8080";
    c.commandPort = "9000";
    return c;
}

// Made from a count and a character, because a QByteArray built from a string literal would end at
// the first zero byte.
QByteArray zeros(int n)
{
    return QByteArray(n, '\0');
}

// The packet for user "admin", password "1234" and the recorder above.
QByteArray packet(char mode, const char *addresses)
{
    // Text fields are padded with zeros to 32 bytes: the user at 12, the password at 44 and the
    // MAC at 77, with the mode byte at 76. The addresses argument must be 24 hex digits, filling
    // the 12 bytes from 109 with address, netmask and gateway. The ports follow at 121, high byte
    // first: 0x50 is 80 and 0x2328 is 9000. The total is 129 bytes.
    return QByteArray::fromHex("00001002") + zeros(8) + QByteArray("admin") + zeros(27) + QByteArray("1234")
        + zeros(28) + QByteArray(1, mode) + QByteArray("00:1C:2D:3E:4F:5A") + zeros(15)
        + QByteArray::fromHex(addresses) + QByteArray::fromHex("00000050" "00002328");
}

using Edit = SetupDialogBench::Edit;

// Each send opens a sender of its own and closes it only after the pause, so the four steps appear
// twice in full.
const QStringList twoSends = { "open shared 127.0.0.1:9010", "send 9010", "pause 250", "close sender",
                               "open shared 127.0.0.1:9010", "send 9010", "pause 250", "close sender" };

} // namespace

// Lets a test table hold an Edit in a column. The macro has to stand at global scope.
Q_DECLARE_METATYPE(Edit)

class TestGlintSetup : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_settings;
    SetupDialogBench m_bench;
    std::shared_ptr<WireLog> m_wire; // the bench's
    // Boxes of the latest run() only; each call replaces them.
    QList<MessageBoxWatcher::Seen> m_boxes;

    // Runs a button of a fresh dialog after edit; returns whether the
    // dialog stayed open.
    bool run(const char *button, const Edit &edit = nullptr)
    {
        // The account typed into the form is the common one, which the packet tests expect to come
        // out as user admin with password 1234.
        const SetupRun result = m_bench.run<GlintNetwork>(
            [](GlintNetwork &d) { d.fillData(recorder(), commonUsername, commonPassword); }, button, edit);
        m_boxes = result.boxes;
        return result.open;
    }

private slots:
    void initTestCase()
    {
        m_bench.start(QStringLiteral("tst_glint_setup"), m_settings.path());
        m_wire = m_bench.wire;
    }

    void cleanupTestCase() { m_bench.stop(); }

    // Qt Test calls this before each row of a table too, so the steps and packets a test counts
    // come from its own click.
    void init() { m_bench.reset(); }

    // The DHCP setting is a text, and only the exact lower-case "true" selects DHCP; anything else
    // tried here leaves the static radio checked.
    void formShowsTheRecorder_data()
    {
        QTest::addColumn<QString>("dhcp");
        QTest::addColumn<bool>("dhcpChecked");
        QTest::newRow("static") << "false" << false;
        QTest::newRow("DHCP") << "true" << true;
        QTest::newRow("DHCP in capitals is not DHCP") << "TRUE" << false;
    }
    void formShowsTheRecorder()
    {
        QFETCH(QString, dhcp);
        QFETCH(bool, dhcpChecked);
        camInfo c = recorder();
        c.dhcp = dhcp;
        GlintNetwork dialog;
        // A user other than the common one and an empty password show that both fields are taken
        // from the arguments.
        dialog.fillData(c, QStringLiteral("viewer"), QString());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Kestra IP Setup"));
        QVERIFY(!dialog.testAttribute(Qt::WA_SetWindowIcon));
        QCOMPARE(field<QLineEdit>(dialog, "leModel")->text(), QStringLiteral("KR-1600"));
        QCOMPARE(field<QLineEdit>(dialog, "leMac")->text(), QStringLiteral("00:1C:2D:3E:4F:5A"));
        QCOMPARE(field<QLineEdit>(dialog, "leIP")->text(), QStringLiteral("10.81.5.5"));
        QCOMPARE(field<QLineEdit>(dialog, "leNetmask")->text(), QStringLiteral("255.255.0.0"));
        QCOMPARE(field<QLineEdit>(dialog, "leGateway")->text(), QStringLiteral("10.81.0.254"));
        QCOMPARE(field<QLineEdit>(dialog, "leUsername")->text(), QStringLiteral("viewer"));
        QCOMPARE(field<QLineEdit>(dialog, "lePassword")->text(), QString());
        QCOMPARE(field<QLineEdit>(dialog, "lePassword")->echoMode(), QLineEdit::Password);
        QCOMPARE(field<QRadioButton>(dialog, "rbDHCP")->isChecked(), dhcpChecked);
        QCOMPARE(field<QRadioButton>(dialog, "rbStaticIP")->isChecked(), !dhcpChecked);
        // The address group follows the radios only once one is clicked.
        QVERIFY(field<QGroupBox>(dialog, "gbStaticIP")->isEnabled());
        // In the DHCP row this radio is already checked, and the click must still disable the
        // group.
        field<QRadioButton>(dialog, "rbDHCP")->click();
        QVERIFY(!field<QGroupBox>(dialog, "gbStaticIP")->isEnabled());
        field<QRadioButton>(dialog, "rbStaticIP")->click();
        QVERIFY(field<QGroupBox>(dialog, "gbStaticIP")->isEnabled());
    }

    // Two sends from the interface's address 250 ms apart, then two
    // seconds for the recorder before the dialog closes; the pauses are
    // the wire's, served by an event loop.
    void applySendsThePacket_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("static") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "leIP")->setText("192.168.1.20");
            field<QLineEdit>(d, "leNetmask")->setText("255.255.255.0");
            field<QLineEdit>(d, "leGateway")->setText("192.168.1.1");
        }) << packet(1, "c0a80114" "ffffff00" "c0a80101");
        QTest::newRow("DHCP leaves the addresses zero") << Edit([](QWidget &d) {
            field<QRadioButton>(d, "rbDHCP")->click();
        }) << packet(2, "000000000000000000000000");
        QTest::newRow("account trimmed") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "leUsername")->setText("  admin\t");
            field<QLineEdit>(d, "lePassword")->setText(" 1234 ");
        }) << packet(1, "0a510505" "ffff0000" "0a5100fe");
    }
    void applySendsThePacket()
    {
        QFETCH(Edit, edit);
        QFETCH(QByteArray, expected);
        // run() returns false when the dialog has closed, which is the outcome of a completed
        // Apply.
        QVERIFY(!run("pnApply", edit));
        QCOMPARE(m_boxes.size(), 0);
        QCOMPARE(m_wire->steps, (twoSends + QStringList{ "pause 2000" }));
        QCOMPARE(m_wire->sent.size(), 2);
        // Checks the expectation itself, so that a slip in the padding of packet() is not taken
        // for an error of the dialog.
        QCOMPARE(expected.size(), 129);
        // Compared as hex so that a failure prints readable bytes instead of text cut at a zero.
        QCOMPARE(m_wire->sent.at(0).toHex(), expected.toHex());
        QCOMPARE(m_wire->sent.at(1), m_wire->sent.at(0));
    }

    void refusedInputSendsNothing_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        // A user of spaces alone is empty after trimming. It gets an information box of its own,
        // not the warning that lists bad settings.
        QTest::newRow("blank user") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "leUsername")->setText("   ");
        }) << "Fill in the camera account." << int(QMessageBox::Information);
        // Both bad values are reported in one box, and the valid netmask is not mentioned.
        QTest::newRow("bad IP and gateway")
            << Edit([](QWidget &d) {
                   field<QLineEdit>(d, "leIP")->setText("192.168.1.300");
                   field<QLineEdit>(d, "leGateway")->setText("abc");
               })
            << "<p>Improper configurations for the following settings: \n\n</p>"
               "<p>Configured IP: 192.168.1.300\n</p><p>Gateway: abc\n</p>"
            << int(QMessageBox::Warning);
        // The addresses are checked even though a DHCP packet would carry zeros in their place.
        QTest::newRow("checked in DHCP mode too") << Edit([](QWidget &d) {
            field<QRadioButton>(d, "rbDHCP")->click();
            field<QLineEdit>(d, "leNetmask")->setText("255.255.0");
        }) << "<p>Improper configurations for the following settings: \n\n</p><p>Netmask: 255.255.0\n</p>"
           << int(QMessageBox::Warning);
        // Cut at 32 bytes the account would be another one, which the
        // recorder refuses without a word.
        QTest::newRow("user of 33 bytes") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "leUsername")->setText(QString(33, 'u'));
        }) << "<p>Improper configurations for the following settings: \n\n</p>"
              "<p>Username: longer than 32 bytes\n</p>"
           << int(QMessageBox::Warning);
        QTest::newRow("password of 33 bytes") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "lePassword")->setText(QString(33, 'p'));
        }) << "<p>Improper configurations for the following settings: \n\n</p>"
              "<p>Password: longer than 32 bytes\n</p>"
           << int(QMessageBox::Warning);
    }
    void refusedInputSendsNothing()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, text);
        QFETCH(int, icon);
        QVERIFY(run("pnApply", edit));
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().text, text);
        QCOMPARE(int(m_boxes.first().icon), icon);
        QVERIFY(!m_boxes.first().hadParent);
        // Input is checked before the network is touched: not even a sender was opened.
        QVERIFY(m_wire->steps.isEmpty());
    }

    // The longest account that is accepted. Each text fills its 32-byte field completely, leaving
    // no zero at the end, and the mode byte right behind the password at 76 must still be intact.
    void thirtyTwoByteAccountIsSentWhole()
    {
        const Edit edit = [](QWidget &d) {
            field<QLineEdit>(d, "leUsername")->setText(QString(32, 'u'));
            field<QLineEdit>(d, "lePassword")->setText(QString(32, 'p'));
        };
        QVERIFY(!run("pnApply", edit));
        QCOMPARE(m_wire->sent.size(), 2);
        QCOMPARE(m_wire->sent.at(0).mid(12, 64), QByteArray(32, 'u') + QByteArray(32, 'p'));
        QCOMPARE(m_wire->sent.at(0).at(76), char(1));
    }

    // Closing the dialog during the sends stops them.
    void closingStopsTheSends()
    {
        MessageBoxWatcher boxes;
        GlintNetwork dialog;
        dialog.fillData(recorder(), commonUsername, commonPassword);
        dialog.show();
        // The first pause comes after the first send and before the second, so the dialog closes
        // halfway through.
        m_wire->onPause = [&dialog](int) { dialog.close(); };
        field<QPushButton>(dialog, "pnApply")->click();
        QCOMPARE(m_wire->sent.size(), 1);
        // The open sender is still closed, but neither the second send nor the final pause of 2000
        // follows.
        QCOMPARE(m_wire->steps, QStringList({ "open shared 127.0.0.1:9010", "send 9010", "pause 250", "close sender" }));
        QVERIFY(!dialog.isVisible());
    }

    // Port 80 and a missing port are both left out of the address; any other port is appended.
    void websiteOpensTheRecordersPage_data()
    {
        QTest::addColumn<QString>("httpPort");
        QTest::addColumn<QString>("url");
        QTest::newRow("8080") << "8080" << "http://10.81.5.5:8080";
        QTest::newRow("80") << "80" << "http://10.81.5.5";
        QTest::newRow("none") << "" << "http://10.81.5.5";
    }
    void websiteOpensTheRecordersPage()
    {
        QFETCH(QString, httpPort);
        QFETCH(QString, url);
        camInfo c = recorder();
        c.httpPort = httpPort;
        GlintNetwork dialog;
        dialog.fillData(c, commonUsername, commonPassword);
        dialog.show();
        // The page is the recorder's, not the edited address's.
        field<QLineEdit>(dialog, "leIP")->setText("10.81.9.9");
        field<QPushButton>(dialog, "pnWeb")->click();
        QCOMPARE(m_bench.browser.urls, QList<QUrl>{ QUrl(url) });
        // Opening the website also closes this dialog.
        QVERIFY(!dialog.isVisible());
        QVERIFY(m_wire->sent.isEmpty());
    }

    void cancelSendsNothing()
    {
        QVERIFY(!run("pnCancel"));
        QVERIFY(m_wire->steps.isEmpty());
    }
};

QTEST_MAIN(TestGlintSetup)
#include "tst_glint_setup.moc"
