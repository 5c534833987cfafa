/*
 * Tests build a camInfo, open a real dialog, press one of its buttons and compare what reached the
 * recorded wire, the loopback server or the recording platform, along with the message boxes and
 * whether the dialog stayed open. Expected records start from the same applianceReply() bytes the
 * device carries, so a row spells out just the bytes the dialog should change. Tests that need no
 * more than one click go through run(), which leaves its boxes in m_boxes; the others hold the
 * dialog themselves. The wire log, the platform and the settings are shared between tests, and
 * init() resets them before each row.
 */
#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "SetupDialogBench.h"

#include "base/ProcessState.h"
#include "platform/PlatformServices.h"
#include "setup/storage/MoltNetworkSetup.h"
#include "setup/storage/iSCSINetworkSetup.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

// The two storage appliance dialogs, driven through their widgets: the
// records they send (laid out here from the record's byte table), how they
// judge the appliance's answer, the volume and registration groups, the
// reserve-space request against a web server on a loopback address, and the
// iSCSI auto-connect through a recording platform.
namespace {

// A zero-filled buffer whose setters overwrite bytes in place and return the record, so a layout
// reads as one chain. The size stays as constructed as long as each field lies inside it.
struct Record
{
    QByteArray bytes;
    explicit Record(int size = 371)
        : bytes(size, '\0')
    {
    }
    Record &hex(int offset, const char *digits)
    {
        // Digits go in as written, so numbers wider than a byte are spelled low byte first:
        // "05000000" is 5.
        const QByteArray raw = QByteArray::fromHex(digits);
        bytes.replace(offset, raw.size(), raw);
        return *this;
    }
    Record &text(int offset, int width, const QByteArray &value)
    {
        // The whole field is zeroed before the value goes in, so a shorter text leaves no tail of
        // the previous one: text(8, 32, "") wipes an earlier "admin". The value has to fit the
        // width, because the second replace() goes by the value's own length and would run into
        // the next field.
        bytes.replace(offset, width, QByteArray(width, '\0'));
        bytes.replace(offset, value.size(), value);
        return *this;
    }
};

// The dialogs match an answer to their appliance by this text, letter case included, as the
// refusal rows show.
const QByteArray ApplianceMac = "02:5A:00:00:0A:01";

// The appliance's discovery reply; registered appliances send 659 bytes.
Record applianceReply(int size = 371)
{
    Record r(size);
    r.hex(0, "03000000")
        .text(72, 24, ApplianceMac)
        .text(96, 32, "HN-4200")
        .text(128, 64, "HDD-20 NAS")
        .text(192, 32, "2.3.1")
        .hex(224, "00000000")   // link state
        .hex(228, "00000000")   // static
        .text(232, 32, "10.81.6.6")
        .text(264, 32, "255.255.0.0")
        .text(296, 32, "10.81.0.254")
        .text(328, 32, "8.8.8.8")
        .hex(360, "5000" "3175" "3275" "3375" "3475")
        .hex(370, "07");
    // The five registration fields add 32 + 4 * 64 = 288 bytes, which takes the record from 371 to
    // 659.
    if (size > 371) {
        r.text(371, 32, "Installer")
            .text(403, 64, "Own Co")
            .text(467, 64, "Kim Lee")
            .text(531, 64, "kim@example.com")
            .text(595, 64, "5550001111");
    }
    return r;
}

// A request made from the reply: command, status 0, user "admin" and the
// MD5 of "1234" followed by 16 zero bytes.
Record request(const char *command, int size = 371, int replySize = 371)
{
    // The two sizes are separate because the dialog may send a record longer or shorter than the
    // reply it received.
    Record r = applianceReply(replySize);
    // left() cuts a longer reply and leftJustified() pads a shorter one with zeros. A 371-byte
    // reply sent as 659 bytes therefore ends in 288 zero bytes, before a row writes any
    // registration text over them.
    r.bytes = r.bytes.left(size).leftJustified(size, '\0');
    // The fields adjoin: the user fills bytes 8 to 39 and the digest bytes 40 to 71, right up to
    // the MAC at 72. From there on the reply's bytes stand unless a row changes them. appliance()
    // sets no account, so "admin" and "1234" are what an untouched form sends.
    r.hex(0, command).hex(4, "00000000").text(8, 32, "admin");
    r.hex(40, "81dc9bdb52d04dc20036dbd8313ed055" "00000000000000000000000000000000");
    return r;
}

// An answer is the discovery reply with the command, status and MAC replaced. Two bytes of the
// command and one of the status are written, low byte first: 2000 is 0x07D0 and gives D0 07.
// Commands above 65535 or statuses above 255 would be cut.
QByteArray answer(quint32 command, quint32 status, const QByteArray &mac = ApplianceMac)
{
    Record r = applianceReply();
    r.bytes[0] = char(command & 0xff);
    r.bytes[1] = char(command >> 8);
    r.bytes[4] = char(status);
    r.text(72, 24, mac);
    return r.bytes;
}

camInfo appliance(const QString &family, const QString &model, const QString &product)
{
    camInfo c;
    c.type = family;
    c.model = model;
    c.product = product;
    c.mac = QString::fromLatin1(ApplianceMac);
    c.ip = "10.81.6.6";
    c.netmask = "255.255.0.0";
    c.gateway = "10.81.0.254";
    c.dhcp = "false";
    c.httpPort = "80";
    // The raw reply says HN-4200 and HDD-20 NAS whatever model and product the caller passes. Rows
    // that pass other names thus show that the dialog picks its group and record from the struct's
    // fields, while the names in the bytes go back untouched.
    c.rawReply = applianceReply().bytes;
    return c;
}

// Records the auto-connect requests instead of starting the script.
class RecordingPlatform : public PlatformServices
{
public:
    QStringList started;
    AutoConnect result = AutoConnect::Started;
    AutoConnect startIscsiAutoConnect(const QString &address) override
    {
        // The address is noted before the result is returned, so a row that plays a failure still
        // sees which address was asked for.
        started << address;
        return result;
    }
};

void dumpDiff(const QByteArray &actual, const QByteArray &expected)
{
    // Comparing 16 bytes at a time makes a mismatch print its offset. The loop runs to the longer
    // length: for 371 against 659 bytes the row at 368 has 3 bytes against 16, and later rows are
    // empty against 16, so a wrong size shows up too. QCOMPARE returns from this helper alone, so
    // the calling test runs on after a mismatch.
    for (int i = 0; i < qMax(actual.size(), expected.size()); i += 16)
        QCOMPARE(actual.mid(i, 16).toHex() + " @" + QByteArray::number(i),
                 expected.mid(i, 16).toHex() + " @" + QByteArray::number(i));
}

using Edit = SetupDialogBench::Edit;

// The steps shared by each successful send. The listener opens before the record goes out, so a
// quick answer finds its port ready. Tests append the pause, which differs between the two
// dialogs.
const QStringList oneSend = { "listen 40014", "open 127.0.0.1:40013", "send 40013", "close sender" };

// The address the reserve-space tests' web server plays the appliance on.
const QString RackAddress = QStringLiteral("127.0.14.1");

} // namespace

// Edit is used as a test data column, and addColumn() and QFETCH need its metatype. The macro
// specialises a Qt template, so it stands outside the unnamed namespace and ahead of the first
// use.
Q_DECLARE_METATYPE(Edit)

class TestStorageSetup : public QObject
{
    Q_OBJECT

private:
    // Declared before the bench and so destroyed after it: the settings directory is still there
    // while the bench goes away.
    QTemporaryDir m_settings;
    SetupDialogBench m_bench;
    std::shared_ptr<WireLog> m_wire; // the bench's
    RecordingPlatform m_platform;
    // The boxes of the latest run(). Tests that drive a dialog themselves use their own
    // MessageBoxWatcher and leave this list as it was.
    QList<MessageBoxWatcher::Seen> m_boxes;

    template<typename Dialog>
    bool run(const camInfo &device, const char *button, const QList<QByteArray> &answers, const Edit &edit = nullptr)
    {
        // The bench makes the dialog itself, so the device is handed over as a function to call on
        // it. The reference to device is good because run() does not return before the bench has
        // finished.
        const auto fill = [&device](Dialog &d) { d.fillData(device); };
        const SetupRun result = m_bench.run<Dialog>(fill, button, edit, answers);
        // Replaced on every run, so the checks on m_boxes must follow the run they belong to. The
        // return value tells whether the dialog was still open, which for these dialogs means the
        // action was refused or needs no closing.
        m_boxes = result.boxes;
        return result.open;
    }
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const auto &box : m_boxes)
            texts << box.text;
        return texts;
    }

private slots:
    void initTestCase()
    {
        m_bench.start(QStringLiteral("tst_storage_setup"), m_settings.path());
        // Tests queue answers and read steps through this pointer, which stays null until the
        // bench has been started here.
        m_wire = m_bench.wire;
        // The instance is a member of this object, so cleanupTestCase() puts null back while the
        // member still exists.
        PlatformServices::setInstance(&m_platform);
    }

    void cleanupTestCase()
    {
        PlatformServices::setInstance(nullptr);
        m_bench.stop();
    }

    // Qt Test calls this before every data row, not just once per test function, so a row cannot
    // inherit the steps, the platform result or the timeout of the one before it.
    void init()
    {
        m_bench.reset();
        m_platform.started.clear();
        m_platform.result = PlatformServices::AutoConnect::Started;
        // reserveSpaceWithoutAnAppliance() sets this to 300 ms. Left in place, it could end the
        // hanging request in closingAbandonsTheReserveSpaceRequest() before the dialog is
        // cancelled.
        QSettings().remove(QStringLiteral("http/commandTimeoutMs"));
    }

    // ---- MoltNetworkSetup ----------------------------------------------

    void moltShowsVolumesOrRegistration_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("count");      // empty: the volume group is hidden
        QTest::addColumn<bool>("vol1");
        QTest::addColumn<bool>("vol2");
        QTest::newRow("HDD-1") << "HDD-1 NAS" << "1" << true << false;
        // The marker is searched for inside the product name, so "HDD-10" matches through its
        // "HDD-1" part and counts as one volume.
        QTest::newRow("HDD-10 holds HDD-1") << "HDD-10" << "1" << true << false;
        QTest::newRow("HDD-20") << "HDD-20" << "2" << true << true;
        QTest::newRow("HDD-21") << "HDD-21" << "1" << true << false;
        // A count of "0" is not the same as an empty one: the marker is there, so the volume group
        // shows, with both volume labels hidden.
        QTest::newRow("HDD-0") << "HDD-0" << "0" << false << false;
        // The search heeds letter case. A lower case marker is no marker, and the dialog falls
        // back to the registration group.
        QTest::newRow("lower case marker") << "hdd-1" << "" << false << false;
        QTest::newRow("no marker") << "MINI NAS" << "" << false << false;
    }
    void moltShowsVolumesOrRegistration()
    {
        QFETCH(QString, product);
        QFETCH(QString, count);
        QFETCH(bool, vol1);
        QFETCH(bool, vol2);
        MoltNetworkSetup dialog;
        camInfo c = appliance("MOLT", "HN-4200", product);
        c.registrantType = "Installer";
        c.company = "Own Co";
        c.registrantName = "Kim Lee";
        c.email = "kim@example.com";
        c.phone = "5550001111";
        dialog.fillData(c);
        // isVisible() is true only when the parents are shown as well, so without this the group
        // checks below would fail for both groups.
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Device Settings"));
        QCOMPARE(field<QLineEdit>(dialog, "CamName_MOLT")->text(), QStringLiteral("HN-4200"));
        QVERIFY(field<QLineEdit>(dialog, "MAC_MOLT")->isReadOnly());
        QCOMPARE(field<QGroupBox>(dialog, "groupBox")->isVisible(), !count.isEmpty());
        QCOMPARE(field<QGroupBox>(dialog, "groupBox_Registration")->isVisible(), count.isEmpty());
        if (!count.isEmpty()) {
            QCOMPARE(field<QLabel>(dialog, "numberOfVol")->text(), count);
            QCOMPARE(field<QLabel>(dialog, "vol1")->isVisible(), vol1);
            QCOMPARE(field<QLabel>(dialog, "vol2")->isVisible(), vol2);
            QCOMPARE(field<QLabel>(dialog, "vol1")->text(), QStringLiteral("-Volume 1 : \\\\10.81.6.6\\Recording1"));
            if (vol2)
                QCOMPARE(field<QLabel>(dialog, "vol2")->text(),
                         QStringLiteral("-Volume 2 : \\\\10.81.6.6\\Recording2"));
            QVERIFY(field<QLabel>(dialog, "vol1")->textInteractionFlags() & Qt::TextSelectableByMouse);
        } else {
            QCOMPARE(field<QComboBox>(dialog, "comboBox_Registrant")->currentText(), QStringLiteral("Installer"));
            QCOMPARE(field<QLineEdit>(dialog, "company")->text(), QStringLiteral("Own Co"));
            QCOMPARE(field<QLineEdit>(dialog, "user_Name")->text(), QStringLiteral("Kim Lee"));
            QCOMPARE(field<QLineEdit>(dialog, "email")->text(), QStringLiteral("kim@example.com"));
            // Ten plain digits are shown with dashes, 5550001111 as 555-000-1111. The way back
            // drops them: the MINI row below types 555-123-4567 and expects 5551234567 in the
            // record.
            QCOMPARE(field<QLineEdit>(dialog, "phone")->text(), QStringLiteral("555-000-1111"));
        }
    }

    // The 371-byte record for a MOLT appliance, the 659-byte registration
    // record for one named MINI; every byte the dialog does not set goes back
    // as the appliance sent it.
    void moltSendsItsRecord_data()
    {
        // The model decides which record is sent and the product decides which group is visible,
        // so the rows combine the two independently.
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QByteArray>("rawReply");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray reply371 = applianceReply().bytes;
        const QByteArray reply659 = applianceReply(659).bytes;
        QTest::newRow("MOLT, new address")
            << "HN-4200" << "HDD-20" << reply371 << Edit([](QWidget &d) {
                   field<QLineEdit>(d, "IP_MOLT")->setText("10.81.9.6");
               }) << request("05000000").text(232, 32, "10.81.9.6").bytes;
        // Choosing DHCP turns the flag at byte 228 to 1 and nothing else: the address, netmask,
        // gateway and DNS texts from byte 232 on still go out.
        QTest::newRow("MOLT, DHCP: addresses still written")
            << "HN-4200" << "HDD-20" << reply371 << Edit([](QWidget &d) {
                   field<QRadioButton>(d, "RadioDHCP_MOLT")->click();
               }) << request("05000000").hex(228, "01000000").bytes;
        // The expected record is built from the short reply, because both replies agree in their
        // first 371 bytes.
        QTest::newRow("MOLT, registered reply is cut to 371 bytes")
            << "HN-4200" << "HDD-20" << reply659 << Edit() << request("05000000").bytes;
        // A model with MINI in its name sends command 2000, D0 07 on the wire, in 659 bytes. The
        // reply had 371, so the registration part is filled entirely from the form.
        QTest::newRow("MINI with the registration group")
            << "HM-MINI-200" << "MINI NAS" << reply371 << Edit([](QWidget &d) {
                   // The record carries the text of the chosen entry, "End User", not its index.
                   field<QComboBox>(d, "comboBox_Registrant")->setCurrentIndex(2);
                   field<QLineEdit>(d, "company")->setText("New Co");
                   field<QLineEdit>(d, "user_Name")->setText("Ann Park");
                   field<QLineEdit>(d, "email")->setText("ann@example.com");
                   field<QLineEdit>(d, "phone")->setText("555-123-4567");
               })
            << request("d0070000", 659)
                   .text(371, 32, "End User")
                   .text(403, 64, "New Co")
                   .text(467, 64, "Ann Park")
                   .text(531, 64, "ann@example.com")
                   .text(595, 64, "5551234567")
                   .bytes;
        // With its registration group hidden the user saw no registration
        // data: the appliance's own goes back, not the form's "null"s.
        QTest::newRow("MINI with volumes keeps its registration")
            << "HM-MINI-200" << "HDD-20" << reply659 << Edit() << request("d0070000", 659, 659).bytes;
        // The short reply holds no registration to hand back, so the last 288 bytes go out as
        // zeros.
        QTest::newRow("MINI with volumes, unregistered")
            << "HM-MINI-200" << "HDD-20" << reply371 << Edit() << request("d0070000", 659).bytes;
        // The group is visible because the product has no volume marker, but the model calls for
        // the 371-byte record, which has no place for the company typed here.
        QTest::newRow("registration group without MINI in the name")
            << "HN-4200" << "NAS" << reply371 << Edit([](QWidget &d) {
                   field<QLineEdit>(d, "company")->setText("New Co");
               }) << request("05000000").bytes;
    }
    void moltSendsItsRecord()
    {
        QFETCH(QString, model);
        QFETCH(QString, product);
        QFETCH(QByteArray, rawReply);
        QFETCH(Edit, edit);
        QFETCH(QByteArray, expected);
        camInfo c = appliance("MOLT", model, product);
        c.rawReply = rawReply;
        // No answer is queued, and the dialog still closes: silence counts as success.
        QVERIFY(!run<MoltNetworkSetup>(c, "applyChanges_MOLT", {}, edit));
        QCOMPARE(boxTexts(), QStringList());
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments. The order matters too: the dialog pauses first and then takes whatever
        // answers have come.
        QCOMPARE(m_wire->steps, (oneSend + QStringList{ "pause 1500", "take", "close listener" }));
        // This guards first() below, since QCOMPARE leaves the test when the count is wrong.
        QCOMPARE(m_wire->sent.size(), 1);
        dumpDiff(m_wire->sent.first(), expected);
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void moltShowsTheAppliancesRefusal_data()
    {
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<QString>("shown"); // empty: the dialog closed
        QTest::newRow("silence") << QList<QByteArray>{} << "";
        QTest::newRow("accepted") << QList<QByteArray>{ answer(5, 0) } << "";
        QTest::newRow("failed") << QList<QByteArray>{ answer(5, 1) } << "Failed";
        QTest::newRow("invalid address") << QList<QByteArray>{ answer(5, 2) } << "Invalid address";
        QTest::newRow("invalid port") << QList<QByteArray>{ answer(5, 3) } << "Invalid port";
        QTest::newRow("invalid configuration") << QList<QByteArray>{ answer(5, 4) } << "Invalid configuration";
        QTest::newRow("invalid account") << QList<QByteArray>{ answer(5, 5) } << "Invalid account";
        QTest::newRow("unknown status") << QList<QByteArray>{ answer(5, 9) } << "Unknown error";
        // An acceptance does not end the reading: a refusal that follows it is still shown and
        // keeps the dialog open.
        QTest::newRow("accepted, then failed") << QList<QByteArray>{ answer(5, 0), answer(5, 1) } << "Failed";
        // The MAC is compared exactly. An answer that differs in letter case is taken as another
        // appliance's and ignored, so its failure status is lost and the dialog closes as after
        // silence.
        QTest::newRow("MAC in other letter case")
            << QList<QByteArray>{ answer(5, 1, "02:5a:00:00:0a:01") } << "";
        QTest::newRow("another appliance") << QList<QByteArray>{ answer(5, 1, "02:5A:00:00:0A:02") } << "";
        // The MAC fits, but 2000 is not the command that was sent, so the answer is ignored.
        QTest::newRow("a registration answer") << QList<QByteArray>{ answer(2000, 1) } << "";
    }
    void moltShowsTheAppliancesRefusal()
    {
        QFETCH(QList<QByteArray>, answers);
        QFETCH(QString, shown);
        const bool open = run<MoltNetworkSetup>(appliance("MOLT", "HN-4200", "HDD-20"), "applyChanges_MOLT", answers);
        QCOMPARE(boxTexts(), shown.isEmpty() ? QStringList() : QStringList{ shown });
        QCOMPARE(open, !shown.isEmpty());
        if (!shown.isEmpty()) {
            // An appliance's refusal comes in a box with no icon and no parent, unlike the warning
            // icon of the input checks in moltRefusesBadInput().
            QCOMPARE(m_boxes.first().title, QStringLiteral("Error"));
            QCOMPARE(m_boxes.first().icon, QMessageBox::NoIcon);
            QVERIFY(!m_boxes.first().hadParent);
        }
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void moltRefusesBadInput_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("text");
        // A cleared address edit is reported as "...", the dots that remain between its empty
        // parts.
        QTest::newRow("netmask cleared") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "NetMask_MOLT")->clear();
        }) << "<p>Improper configurations for the following settings: \n\n</p><p>Netmask: ...\n</p>";
        QTest::newRow("empty user and bad IP") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "Username_MOLT")->clear();
            field<QLineEdit>(d, "IP_MOLT")->setText("300.1.1.1");
        }) << "<p>Enter account\n</p>";
        // One byte more than the user field holds. From offset 8, a 33rd byte would land at 40,
        // where the password digest starts.
        QTest::newRow("user of 33 bytes") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "Username_MOLT")->setText(QString(33, 'u'));
        }) << "<p>Improper configurations for the following settings: \n\n</p>"
              "<p>Username: longer than 32 bytes\n</p>";
    }
    void moltRefusesBadInput()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, text);
        QVERIFY(run<MoltNetworkSetup>(appliance("MOLT", "HN-4200", "HDD-20"), "applyChanges_MOLT", {}, edit));
        QCOMPARE(boxTexts(), QStringList{ text });
        QCOMPARE(m_boxes.first().title, QStringLiteral("Error"));
        QCOMPARE(m_boxes.first().icon, QMessageBox::Warning);
        // No listener was opened either, so the checks run before any network step.
        QVERIFY(m_wire->steps.isEmpty());
    }

    // With no address to send from, or no bind that succeeds, nothing goes
    // out: the dialog says so and stays open instead of closing as after a
    // success, and waits for no answer.
    void nothingSentKeepsTheDialogOpen_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("binds");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("title");
        // The failed bind takes the place of the send, and the listener is closed at once, with no
        // pause and no take.
        const QStringList bindFailed{ "listen 40014", "open 127.0.0.1:40013", "bind failed", "close listener" };
        // With no address to use, no sender is opened at all.
        const QStringList noAddress{ "listen 40014", "close listener" };
        QTest::newRow("MOLT, bind fails") << "MOLT" << false << bindFailed << "Error";
        QTest::newRow("MOLT, no address") << "MOLT" << true << noAddress << "Error";
        QTest::newRow("iSCSI, bind fails") << "iSCSI" << false << bindFailed << "Setting status:";
        QTest::newRow("iSCSI, no address") << "iSCSI" << true << noAddress << "Setting status:";
    }
    void nothingSentKeepsTheDialogOpen()
    {
        QFETCH(QString, family);
        QFETCH(bool, binds);
        QFETCH(QStringList, steps);
        QFETCH(QString, title);
        // This column picks the kind of failure: false makes the bind fail, while true leaves the
        // bind working and takes the address away below.
        m_wire->senderBinds = binds;
        if (binds)
            selectedNicIndex = 1; // no such interface: no address to send from
        const bool open = family == "MOLT"
            ? run<MoltNetworkSetup>(appliance("MOLT", "HN-4200", "HDD-20"), "applyChanges_MOLT", {})
            : run<iSCSINetworkSetup>(appliance("iSCSI", "HR-8000", "iSCSI Rack Storage"), "applyChanges_iSCSI", {});
        // Restored before the first check, because a failing QVERIFY returns at once and would
        // leave the global index on a missing interface for the tests that follow.
        selectedNicIndex = 0;
        QVERIFY(open);
        QCOMPARE(boxTexts(), QStringList{ "The settings could not be sent: this PC has no usable IPv4 address on "
                                          "the selected network interface." });
        QCOMPARE(m_boxes.first().icon, QMessageBox::Warning);
        QCOMPARE(m_boxes.first().title, title);
        QCOMPARE(m_wire->steps, steps);
        QVERIFY(m_wire->sent.isEmpty());
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void moltClosedWhileWaiting()
    {
        MessageBoxWatcher boxes;
        MoltNetworkSetup dialog;
        dialog.fillData(appliance("MOLT", "HN-4200", "HDD-20"));
        dialog.show();
        // A refusal is ready to be read, so a missing box proves that the dialog stopped waiting,
        // not that there was nothing to report.
        m_wire->answers = { answer(5, 1) };
        // The pause falls between sending and taking the answer, which is when a user could close
        // the window. The callback refers to the local dialog and must not be called once this
        // test has ended.
        m_wire->onPause = [&dialog](int) { dialog.close(); };
        field<QPushButton>(dialog, "applyChanges_MOLT")->click();
        QVERIFY(boxes.seen().isEmpty());
        QVERIFY(!m_wire->steps.contains("take"));
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void moltWebsite_data()
    {
        QTest::addColumn<QString>("httpPort");
        QTest::addColumn<QString>("url");
        // 80 is the default port of HTTP and is left out of the address; any other, such as 8080,
        // is written after the host.
        QTest::newRow("80") << "80" << "http://10.81.9.6";
        QTest::newRow("8080") << "8080" << "http://10.81.9.6:8080";
    }
    void moltWebsite()
    {
        QFETCH(QString, httpPort);
        QFETCH(QString, url);
        camInfo c = appliance("MOLT", "HN-4200", "HDD-20");
        c.httpPort = httpPort;
        const bool open = run<MoltNetworkSetup>(c, "gotoSite_MOLT", {}, [](QWidget &d) {
            field<QLineEdit>(d, "IP_MOLT")->setText("10.81.9.6");
        });
        QVERIFY(!open);
        QCOMPARE(m_bench.browser.urls, QList<QUrl>{ QUrl(url) });
    }

    // ---- iSCSINetworkSetup ---------------------------------------------

    void iscsiForm()
    {
        iSCSINetworkSetup dialog;
        dialog.fillData(appliance("iSCSI", "HR-8000", "iSCSI Rack Storage"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
        // The account name for the nimbra server is fixed to "admin" and cannot be edited, whereas
        // the appliance's own user name is a separate field.
        QVERIFY(!field<QLineEdit>(dialog, "nimbraID")->isEnabled());
        QCOMPARE(field<QLineEdit>(dialog, "nimbraID")->text(), QStringLiteral("admin"));
        QCOMPARE(field<QLineEdit>(dialog, "nimbraPW")->echoMode(), QLineEdit::Password);
        QCOMPARE(field<QLineEdit>(dialog, "Username_iSCSI")->text(), QStringLiteral("admin"));
        QCOMPARE(field<QLineEdit>(dialog, "IP_iSCSI")->text(), QStringLiteral("10.81.6.6"));
        QVERIFY(field<QRadioButton>(dialog, "RadioStaticIp_iSCSI")->isChecked());
        QVERIFY(field<QLineEdit>(dialog, "Gateway_iSCSI")->isEnabled());
        // click() is used rather than setChecked() to go the way a user would, through the
        // button's clicked signal as well.
        field<QRadioButton>(dialog, "RadioDHCP_iSCSI")->click();
        QVERIFY(!field<QLineEdit>(dialog, "Gateway_iSCSI")->isEnabled());
    }

    void iscsiSendsItsRecordAndJudgesTheAnswer_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("shown");
        QTest::newRow("accepted") << Edit() << QList<QByteArray>{ answer(5, 0) } << request("05000000").bytes << "";
        // Unlike the MOLT dialog, this one accepts an empty user and sends the 32-byte field as
        // zeros.
        QTest::newRow("empty user is sent empty") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "Username_iSCSI")->clear();
        }) << QList<QByteArray>{} << request("05000000").text(8, 32, "").bytes << "";
        // Status 5 is worded as a wrong password here, where the MOLT dialog speaks of an invalid
        // account for the same number.
        QTest::newRow("invalid password") << Edit() << QList<QByteArray>{ answer(5, 5) }
                                          << request("05000000").bytes << "Error: Invalid Password";
        QTest::newRow("failed") << Edit() << QList<QByteArray>{ answer(5, 1) } << request("05000000").bytes
                                << "Error: failed";
        QTest::newRow("invalid address") << Edit() << QList<QByteArray>{ answer(5, 2) }
                                         << request("05000000").bytes << "Error: invalid address";
        QTest::newRow("invalid port") << Edit() << QList<QByteArray>{ answer(5, 3) } << request("05000000").bytes
                                      << "Error: invalid port";
        QTest::newRow("invalid configuration") << Edit() << QList<QByteArray>{ answer(5, 4) }
                                               << request("05000000").bytes << "Error: invalid configuration";
        // A status outside the known ones is shown by its number.
        QTest::newRow("unknown status") << Edit() << QList<QByteArray>{ answer(5, 7) } << request("05000000").bytes
                                        << "Error: status 7";
    }
    void iscsiSendsItsRecordAndJudgesTheAnswer()
    {
        QFETCH(Edit, edit);
        QFETCH(QList<QByteArray>, answers);
        QFETCH(QByteArray, expected);
        QFETCH(QString, shown);
        const bool open = run<iSCSINetworkSetup>(appliance("iSCSI", "HR-8000", "iSCSI Rack Storage"),
                                                 "applyChanges_iSCSI", answers, edit);
        // This dialog waits 250 before taking the answer, against 1500 in the MOLT dialog.
        QCOMPARE(m_wire->steps, (oneSend + QStringList{ "pause 250", "take", "close listener" }));
        // value(0) gives an empty array when nothing was sent, so dumpDiff() reports a mismatch
        // where first() would fail on an empty list.
        dumpDiff(m_wire->sent.value(0), expected);
        QCOMPARE(boxTexts(), shown.isEmpty() ? QStringList() : QStringList{ shown });
        QCOMPARE(open, !shown.isEmpty());
        if (!shown.isEmpty())
            QCOMPARE(m_boxes.first().title, QStringLiteral("Setting status:"));
    }

    void iscsiRefusesBadInput_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("text");
        // 256 is one above the largest value a part of an IPv4 address can have.
        QTest::newRow("bad IP") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "IP_iSCSI")->setText("10.81.6.256");
        }) << "<p>Improper configurations for the following settings: \n\n</p><p>Configured IP: 10.81.6.256\n</p>";
        // Cut at 32 bytes the user would be another one, refused by the
        // appliance as a wrong password.
        QTest::newRow("user of 33 bytes") << Edit([](QWidget &d) {
            field<QLineEdit>(d, "Username_iSCSI")->setText(QString(33, 'u'));
        }) << "<p>Improper configurations for the following settings: \n\n</p>"
              "<p>Username: longer than 32 bytes\n</p>";
    }
    void iscsiRefusesBadInput()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, text);
        const bool open = run<iSCSINetworkSetup>(appliance("iSCSI", "HR-8000", "iSCSI Rack Storage"),
                                                 "applyChanges_iSCSI", {}, edit);
        QVERIFY(open);
        QCOMPARE(boxTexts(), QStringList{ text });
        // The input warning has no title in this dialog; the MOLT dialog titles its own "Error".
        QCOMPARE(m_boxes.first().title, QString());
        QCOMPARE(m_boxes.first().icon, QMessageBox::Warning);
        QVERIFY(m_wire->steps.isEmpty());
    }

    // The reserve-space request as the appliance receives it, and the box
    // each of its answers gives.
    void reserveSpaceAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("success") << 200 << QByteArray("{\"result\": {}}") << "" << "Adjust complete";
        // An error member that is null counts as no error.
        QTest::newRow("error null") << 200 << QByteArray("{\"error\": null}") << "" << "Adjust complete";
        // The numbered errors arrive with HTTP status 200, so success is decided by the body and
        // not by the status alone.
        QTest::newRow("5001") << 200 << QByteArray("{\"error\": {\"code\": 5001}}") << "Adjust fail" << "No Target";
        QTest::newRow("5002") << 200 << QByteArray("{\"error\": {\"code\": 5002}}") << "Adjust fail"
                              << "Target is not connected to the nimbra server";
        QTest::newRow("5003") << 200 << QByteArray("{\"error\": {\"code\": 5003}}") << "Adjust fail"
                              << "Authentication failed on the nimbra server";
        QTest::newRow("5004") << 200 << QByteArray("{\"error\": {\"code\": 5004}}") << "Adjust fail"
                              << "Failed to set the reserve space for NAS";
        QTest::newRow("5005") << 200 << QByteArray("{\"error\": {\"code\": 5005}}") << "Adjust fail"
                              << "No NAS to set the reserve space";
        QTest::newRow("unknown code") << 200 << QByteArray("{\"error\": {\"code\": 42}}") << "Adjust fail"
                                      << "The NAS reported error 42.";
        // A failing HTTP status is reported by itself; the body, which is not JSON here, is not
        // complained about.
        QTest::newRow("HTTP 500") << 500 << QByteArray("oops") << "Adjust fail"
                                  << "The NAS answered with HTTP status 500.";
        // A body without an error member is not enough for success: an empty one cannot be parsed
        // and is a failure.
        QTest::newRow("empty body") << 200 << QByteArray() << "Adjust fail"
                                    << "The NAS gave an answer that could not be read.";
        // Cut off at the 64 KiB cap: an answer all the same, never a silence.
        QTest::newRow("answer past the cap") << 200 << QByteArray(100 * 1024, ' ') << "Adjust fail"
                                             << "The NAS gave an answer that could not be read.";
    }
    void reserveSpaceAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, title);
        QFETCH(QString, text);
        loopback::Server server([&](const loopback::Request &request) {
            // The appliance asks for the account first.
            if (!request.hasHeader("Authorization")) {
                // The first request carries no account, and this challenge makes the client repeat
                // it with one. The exchange therefore takes two requests.
                loopback::Response challenge;
                challenge.status = 401;
                challenge.reason = "Unauthorized";
                challenge.headers << qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"nas\""));
                return challenge;
            }
            loopback::Response response = loopback::Response::ok(body);
            response.status = status;
            response.reason = "X";
            return response;
        });
        QVERIFY2(server.listen(QHostAddress(RackAddress), 80), "port 80 on 127.0.14.1 is taken");

        MessageBoxWatcher boxes;
        iSCSINetworkSetup dialog;
        camInfo c = appliance("iSCSI", "HR-8000", "iSCSI Rack Storage");
        c.ip = RackAddress;
        dialog.fillData(c);
        dialog.show();
        // The colon and the quote are there on purpose: Basic authentication separates user and
        // password at the first colon, so a later one must come through as part of the password.
        field<QLineEdit>(dialog, "Password_iSCSI")->setText("p@ss:w\"d");
        // The typed text is srv"pw\, whose quote and backslash both need escaping to keep the JSON
        // body valid.
        field<QLineEdit>(dialog, "nimbraPW")->setText("srv\"pw\\");
        // Held in an optional so that the capture can be ended by reset() as soon as the box is
        // up, before its lines are examined.
        std::optional<LogCapture> log;
        log.emplace();
        field<QPushButton>(dialog, "storageSpaceLimitSend")->click();
        // The click returns while the request is still under way; the busy cursor is the sign of
        // that.
        QVERIFY(QApplication::overrideCursor() != nullptr);
        // The result is not looked at here, since the count is compared below and fails there if
        // the 20 seconds ran out.
        QTest::qWaitFor([&boxes] { return boxes.count() > 0; }, 20000);
        log.reset();
        QCOMPARE(boxes.count(), 1);
        // The request was logged, without either password in any form.
        QVERIFY(LogCapture::lines().join('\n').contains(QStringLiteral("http://127.0.14.1/rpc")));
        for (const QString &line : qAsConst(LogCapture::lines())) {
            // The pieces stop short of the colon and the quote, so they match however the rest is
            // escaped; the second is the first with @ percent-encoded.
            for (const char *secret : { "p@ss", "p%40ss", "srv" })
                QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
        }

        // The dialog stays open after a success too, unlike after applying changes.
        QVERIFY(dialog.isVisible());
        QCOMPARE(boxes.last().title, title);
        QCOMPARE(boxes.last().text, text);
        QCOMPARE(boxes.last().icon, title.isEmpty() ? QMessageBox::NoIcon : QMessageBox::Warning);
        QVERIFY(QApplication::overrideCursor() == nullptr);

        // The last request is the one repeated with the account after the 401.
        const loopback::Request &sent = server.requests().last();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.target, QByteArray("/rpc"));
        QCOMPARE(sent.header("Authorization"), "Basic " + QByteArray("admin:p@ss:w\"d").toBase64());
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent.header("X-Requested-With"), QByteArray("XMLHttpRequest"));
        QCOMPARE(sent.body, QByteArray("{\"service\": \"Nimbra\",\"method\": \"setAdminPassword\","
                                       "\"params\":[{\"password\": \"srv\\\"pw\\\\\",\"encryption\": false}]}"));
        // The comparison heeds letter case, so the "Admin" inside the method name setAdminPassword
        // does not match.
        QVERIFY(!sent.body.contains("admin"));   // the server account name is not sent
    }

    void reserveSpaceWithoutAnAppliance_data()
    {
        QTest::addColumn<bool>("hang");
        QTest::addColumn<QString>("text");
        QTest::newRow("no web server") << false << "The NAS refused the connection.";
        QTest::newRow("silent web server") << true << "The NAS did not answer in time.";
    }
    void reserveSpaceWithoutAnAppliance()
    {
        QFETCH(bool, hang);
        QFETCH(QString, text);
        // A short limit lets the silent server row finish quickly instead of waiting for the usual
        // timeout. init() removes it before the next row.
        QSettings().setValue(QStringLiteral("http/commandTimeoutMs"), 300);
        loopback::Server server([](const loopback::Request &) { return loopback::Response::hang(); });
        // In the other row the server exists but does not listen, so nothing holds the port and
        // the connection is refused.
        if (hang)
            QVERIFY(server.listen(QHostAddress(RackAddress), 80));
        MessageBoxWatcher boxes;
        iSCSINetworkSetup dialog;
        camInfo c = appliance("iSCSI", "HR-8000", "iSCSI Rack Storage");
        c.ip = RackAddress;
        dialog.fillData(c);
        dialog.show();
        field<QPushButton>(dialog, "storageSpaceLimitSend")->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, 20000);
        QCOMPARE(boxes.last().title, QStringLiteral("Adjust fail"));
        QCOMPARE(boxes.last().text, text);
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // Closing the dialog abandons the request: no box, no busy cursor left.
    void closingAbandonsTheReserveSpaceRequest()
    {
        loopback::Server server([](const loopback::Request &) { return loopback::Response::hang(); });
        QVERIFY(server.listen(QHostAddress(RackAddress), 80));
        // Created outside the dialog's block so that it is still watching after the dialog is
        // destroyed.
        MessageBoxWatcher boxes;
        {
            iSCSINetworkSetup dialog;
            camInfo c = appliance("iSCSI", "HR-8000", "iSCSI Rack Storage");
            c.ip = RackAddress;
            dialog.fillData(c);
            dialog.show();
            field<QPushButton>(dialog, "storageSpaceLimitSend")->click();
            // Waiting for the request to arrive makes sure it is really in progress when Cancel is
            // pressed, with a server that will not answer it.
            QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 20000);
            QVERIFY(QApplication::overrideCursor() != nullptr);
            field<QPushButton>(dialog, "Cancel_iSCSI")->click();
            QVERIFY(!dialog.isVisible());
            QVERIFY(QApplication::overrideCursor() == nullptr);
        }
        // The event loop runs on for a moment after the dialog is gone, so a late reply or timeout
        // would have its chance to raise a box.
        QTest::qWait(50);
        QVERIFY(boxes.seen().isEmpty());
    }

    void reserveSpaceNeedsAnAddress()
    {
        const bool open = run<iSCSINetworkSetup>(appliance("iSCSI", "HR-8000", "iSCSI Rack Storage"),
                                                 "storageSpaceLimitSend", {}, [](QWidget &d) {
                                                     field<QLineEdit>(d, "IP_iSCSI")->clear();
                                                 });
        QVERIFY(open);
        QCOMPARE(boxTexts(), QStringList{ "<p>Improper configurations for the following settings: \n\n</p>"
                                          "<p>Configured IP: ...\n</p>" });
        // The address check fails before the busy cursor is set or a request is made.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void autoConnect_data()
    {
        QTest::addColumn<QString>("ip");
        // The enum travels as an int, a type Qt Test can store without registration, and
        // autoConnect() casts it back.
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("started");
        QTest::addColumn<QStringList>("shown");
        // The script's place: beside the program (here, the test).
        const QString script = QCoreApplication::applicationDirPath() + "/iscsi_auto_connect.sh";
        const QString missing = "The iSCSI auto-connect script is missing:\n" + script;
        const QString unstartable = "The iSCSI auto-connect script could not be started:\n" + script;
        const int started = int(PlatformServices::AutoConnect::Started);
        QTest::newRow("started") << "10.81.6.6" << started << QStringList{ "10.81.6.6" } << QStringList();
        // Each part is passed on as a plain number: 010 becomes 10 and 081 becomes 81. A tool that
        // takes a leading zero as octal would read 010 as 8.
        QTest::newRow("leading zeros dropped") << "010.081.006.006" << started << QStringList{ "10.81.6.6" }
                                               << QStringList();
        // A cleared address stops at the input check, so the platform is not asked at all.
        QTest::newRow("edit cleared") << "" << started << QStringList()
                                      << QStringList{ "<p>Improper configurations for the following settings: "
                                                      "\n\n</p><p>Configured IP: ...\n</p>" };
        // The platform was asked for the address and reported the failure itself, so started has
        // an entry although no script ran.
        QTest::newRow("script missing") << "10.81.6.6" << int(PlatformServices::AutoConnect::ScriptMissing)
                                        << QStringList{ "10.81.6.6" } << QStringList{ missing };
        QTest::newRow("script unstartable") << "10.81.6.6" << int(PlatformServices::AutoConnect::StartFailed)
                                            << QStringList{ "10.81.6.6" } << QStringList{ unstartable };
    }
    void autoConnect()
    {
        QFETCH(QString, ip);
        QFETCH(int, result);
        QFETCH(QStringList, started);
        QFETCH(QStringList, shown);
        m_platform.result = PlatformServices::AutoConnect(result);
        const bool open = run<iSCSINetworkSetup>(appliance("iSCSI", "HR-8000", "iSCSI Rack Storage"),
                                                 "autoConnectISCSI", {}, [ip](QWidget &d) {
                                                     field<QLineEdit>(d, "IP_iSCSI")->setText(ip);
                                                 });
        QVERIFY(open);
        QCOMPARE(m_platform.started, started);
        QCOMPARE(boxTexts(), shown);
        // Auto-connect leaves the appliance's settings alone: no record is sent and no listener
        // opened.
        QVERIFY(m_wire->steps.isEmpty());
    }
};

// The macro supplies main() with a QApplication, which the widgets need. The moc file is included
// after it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestStorageSetup)
#include "tst_storage_setup.moc"
