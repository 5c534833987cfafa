/*
 * Runs scripts on the dialogs of one shared LabWindow, then compares the boxes shown, the
 * simulator's log and, where settings change, the rows of a new scan. The log grows through the
 * whole run, so a test that expects a total count relies on no earlier test having sent the same
 * kind of request. The tests also build on each other: the recorder and the MOLT appliance are
 * each moved first and then used again where they ended up. The MINI and rack appliances are used
 * by one test each.
 */
#include "DialogFields.h"
#include "LabWindow.h"
#include "TestSettings.h"

#include "base/ProcessState.h"

#include <QComboBox>
#include <QDialog>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <memory>
#include <vector>

// The recorder and storage appliances set up from their rows, against the
// simulator: a GLINT recorder and a MOLT appliance moved to new addresses and
// found there by a rescan, a MINI appliance's registration stored, and the
// rack appliance's reserve-space request answered; the recorder's account
// sent only from a socket bound to the pc's address.
namespace {

const QString GlintMac = QStringLiteral("00:1C:A8:30:00:01");
const QString MoltMac = QStringLiteral("02:5A:00:12:00:01");
const QString MiniMac = QStringLiteral("02:5A:00:12:00:02");
// The constant is in upper case like the rest; it is the appliance's answer that carries the
// address in lower case.
const QString LowerCaseMoltMac = QStringLiteral("02:5A:00:12:00:03");
const QString RackMac = QStringLiteral("02:5A:00:12:00:04");
// This appliance takes the request and then reports that the nimbra server refused it, while
// RackMac reports success.
const QString RefusingRackMac = QStringLiteral("02:5A:00:12:00:05");

using DialogScript = std::function<void(QDialog *)>;

} // namespace

// The order of the slots counts, as QtTest runs them as declared: glintRecorderMovesToANewAddress
// expects two recorder datagrams in the whole log, so it has to come before any other test that
// could send one.
class TestStorageSetupLab : public QObject
{
    Q_OBJECT

private:
    // Declared first and so destroyed last: the directory outlives the window that uses the
    // settings in it.
    QTemporaryDir m_settings;
    LabWindow m_lab;

    // Asks for the reserve space and waits for the appliance's answer box
    // before the dialog is closed.
    DialogScript adjustReserveSpace(const QString &serverPassword)
    {
        // The password is captured by value because the script runs after this function has
        // returned, when a reference to the parameter could dangle.
        return [this, serverPassword](QDialog *dialog) {
            field<QLineEdit>(dialog, "Password_iSCSI")->setText("rack-pass");
            field<QLineEdit>(dialog, "nimbraPW")->setText(serverPassword);
            field<QPushButton>(dialog, "storageSpaceLimitSend")->click();
            // qWaitFor keeps the event loop running, so the reply can arrive meanwhile. The
            // pointer is tested before its count is read. After 20 seconds the script simply ends,
            // and the comparison of the boxes in the test reports the missing one.
            QTest::qWaitFor([this] { return m_lab.setupBoxes() && m_lab.setupBoxes()->count() > 0; }, 20000);
        };
    }

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        // Comes before the window is opened, so nothing is read from or written to the user's own
        // settings.
        testsupport::useTestSettings(QStringLiteral("tst_storage_setup_lab"), m_settings.path());
        Q_INIT_RESOURCE(images);
        QVERIFY(m_lab.open());
        // The recorder and rack tests expect this user name in the simulator's log without typing
        // it in their dialogs.
        commonUsername = QStringLiteral("admin");
        commonPassword = QStringLiteral("nas-pass");
        // The rescans in the tests below use ClassAll as well, so their tables are comparable with
        // this one.
        QVERIFY(m_lab.scan(ClassAll));
        QCOMPARE(m_lab.found(GlintMac).ip, QStringLiteral("10.81.1.21"));
        // MOLT and MINI are different types but open the same dialog, MoltNetworkSetup; the rack
        // appliance has one of its own.
        QCOMPARE(m_lab.found(MoltMac).type, QStringLiteral("MOLT"));
        QCOMPARE(m_lab.found(MiniMac).type, QStringLiteral("MINI"));
        QCOMPARE(m_lab.found(RackMac).type, QStringLiteral("iSCSI"));
    }

    void cleanupTestCase() { m_lab.close(); }

    // Follows one change from the dialog through the datagram's fields to the recorder's new row.
    void glintRecorderMovesToANewAddress()
    {
        QString dialog;
        const QStringList boxes = m_lab.openSetup(GlintMac, [](QDialog *d) {
            field<QRadioButton>(d, "rbStaticIP")->click();
            field<QLineEdit>(d, "leIP")->setText("10.81.9.21");
            field<QLineEdit>(d, "leGateway")->setText("10.81.0.1");
            field<QLineEdit>(d, "lePassword")->setText("glint-pass");
            field<QPushButton>(d, "pnApply")->click();
        }, &dialog);
        QCOMPARE(dialog, QStringLiteral("GlintNetwork"));
        QCOMPARE(boxes, QStringList());

        // Two datagrams from the pc's one address, the account and ports in them.
        QList<QJsonObject> requests;
        // Filters by family and not by MAC, so the count covers every recorder request logged so
        // far.
        for (const QJsonObject &rx : lab::readSimLog()) {
            if (rx.value("event").toString() == "rx" && rx.value("family").toString() == "GLINT-SETIP")
                requests << rx;
        }
        QCOMPARE(requests.size(), 2);
        const QJsonObject request = requests.first().value("request").toObject();
        QCOMPARE(request.value("user").toString(), QStringLiteral("admin"));
        QCOMPARE(request.value("macText").toString(), GlintMac);
        // The choice of a static address travels as mode 1.
        QCOMPARE(request.value("mode").toInt(), 1);
        QCOMPARE(request.value("ip").toString(), QStringLiteral("10.81.9.21"));
        QVERIFY(request.value("reservedZero").toBool());
        const QList<QJsonObject> states = eventsOf(lab::readSimLog(), "state", GlintMac);
        // Two datagrams went out, so the number of state events is left open and only the first is
        // examined.
        QVERIFY(!states.isEmpty());
        QVERIFY(states.first().value("portsEchoed").toBool());

        QVERIFY(m_lab.scan(ClassAll));
        QCOMPARE(m_lab.found(GlintMac).ip, QStringLiteral("10.81.9.21"));
        QCOMPARE(m_lab.found(GlintMac).gateway, QStringLiteral("10.81.0.1"));
    }

    // The recorder's datagram carries the account: with port 9010 taken on
    // the pc's addresses the sender cannot be bound there, and nothing goes
    // out from an address the system would pick instead.
    void glintAccountWaitsForTheBind()
    {
        // The sockets have to live until the test ends, since destroying one frees its port. They
        // are held by pointer because a QObject cannot be copied or moved into the vector.
        std::vector<std::unique_ptr<QUdpSocket>> holders;
        for (const QString &pc : lab::pcAddresses()) {
            auto holder = std::make_unique<QUdpSocket>();
            // DontShareAddress keeps another socket from binding the same address and port. It is
            // done for each of the pc's addresses, so that none is left for the sender.
            QVERIFY2(holder->bind(QHostAddress(pc), 9010, QUdpSocket::DontShareAddress), qPrintable(pc));
            holders.push_back(std::move(holder));
        }
        // The previous test has already logged recorder requests. With 40 entries now, for
        // example, the loop below looks only from index 40 on.
        const int before = lab::readSimLog().size();
        const QStringList boxes = m_lab.openSetup(GlintMac, [](QDialog *d) {
            field<QRadioButton>(d, "rbStaticIP")->click();
            // moltApplianceMovesToANewAddress takes this same address next, which works because
            // the recorder never receives it here.
            field<QLineEdit>(d, "leIP")->setText("10.81.9.22");
            field<QLineEdit>(d, "lePassword")->setText("glint-pass");
            field<QPushButton>(d, "pnApply")->click();
        });
        // The user is shown no box when the sender cannot be bound.
        QCOMPARE(boxes, QStringList());
        // There is no event to wait for when nothing should happen, so a stray datagram gets half
        // a second to reach the log.
        QTest::qWait(500);
        const QList<QJsonObject> log = lab::readSimLog();
        for (int i = before; i < log.size(); ++i)
            QVERIFY(!(log.at(i).value("event").toString() == "rx" && log.at(i).value("family").toString() == "GLINT-SETIP"));
    }

    void moltApplianceMovesToANewAddress()
    {
        QString dialog;
        const QStringList boxes = m_lab.openSetup(MoltMac, [](QDialog *d) {
            // Only the address is edited; the other boxes are sent as the dialog filled them in.
            field<QLineEdit>(d, "IP_MOLT")->setText("10.81.9.22");
            field<QPushButton>(d, "applyChanges_MOLT")->click();
        }, &dialog);
        QCOMPARE(dialog, QStringLiteral("MoltNetworkSetup"));
        QCOMPARE(boxes, QStringList());
        QList<QJsonObject> requests;
        // Other families log "set-network" too, so the MAC text inside the request decides whose
        // it is. The comparison is exact, letter case included.
        for (const QJsonObject &rx : lab::readSimLog()) {
            if (rx.value("event").toString() == "rx" && rx.value("command").toString() == "set-network"
                && rx.value("request").toObject().value("macText").toString() == MoltMac)
                requests << rx;
        }
        // Once from the pc's one address; the identity fields went back as read.
        QCOMPARE(requests.size(), 1);
        const QList<QJsonObject> states = eventsOf(lab::readSimLog(), "state", MoltMac);
        QCOMPARE(states.size(), 1);
        QVERIFY(states.first().value("identityEchoed").toBool());

        QVERIFY(m_lab.scan(ClassAll));
        QCOMPARE(m_lab.found(MoltMac).ip, QStringLiteral("10.81.9.22"));
        // The product name still reads the same after the move, so writing the identity fields
        // back did not alter it.
        QCOMPARE(m_lab.found(MoltMac).product, QStringLiteral("HDD-20 NAS"));
    }

    // Uses the same dialog and Apply button as the MOLT move, but here the appliance has to record
    // a registration and keep its address.
    void miniRegistrationIsStored()
    {
        QString dialog;
        const QStringList boxes = m_lab.openSetup(MiniMac, [](QDialog *d) {
            // The third entry of the list; the rescan reads it back as "End User".
            field<QComboBox>(d, "comboBox_Registrant")->setCurrentIndex(2);
            field<QLineEdit>(d, "company")->setText("New Co");
            field<QLineEdit>(d, "user_Name")->setText("Ann Park");
            field<QLineEdit>(d, "email")->setText("ann@example.com");
            // Entered with dashes but stored as bare digits: 555-123-4567 comes back as
            // 5551234567.
            field<QLineEdit>(d, "phone")->setText("555-123-4567");
            field<QPushButton>(d, "applyChanges_MOLT")->click();
        }, &dialog);
        QCOMPARE(dialog, QStringLiteral("MoltNetworkSetup"));
        QCOMPARE(boxes, QStringList());
        const QList<QJsonObject> states = eventsOf(lab::readSimLog(), "state", MiniMac);
        QCOMPARE(states.size(), 1);
        // The cause shows that Apply led to a registration and not to a network change.
        QCOMPARE(states.first().value("cause").toString(), QStringLiteral("register"));

        QVERIFY(m_lab.scan(ClassAll));
        const camInfo mini = m_lab.found(MiniMac);
        QCOMPARE(mini.ip, QStringLiteral("10.81.1.23"));
        QCOMPARE(mini.registrantType, QStringLiteral("End User"));
        QCOMPARE(mini.company, QStringLiteral("New Co"));
        QCOMPARE(mini.registrantName, QStringLiteral("Ann Park"));
        QCOMPARE(mini.email, QStringLiteral("ann@example.com"));
        QCOMPARE(mini.phone, QStringLiteral("5551234567"));
    }

    // A refusal keeps the dialog open and shows the appliance's reason; an
    // answer whose MAC text is in another letter case is not this
    // appliance's, so the dialog closes as after silence.
    void refusalsAndForeignAnswers_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("password");
        // The boxes expected, in order; an empty list means that the user sees none.
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("wrong password") << MoltMac << "wrong" << QStringList{ "Error | Invalid account" };
        QTest::newRow("answer MAC in lower case") << LowerCaseMoltMac << "wrong" << QStringList();
    }
    // Both rows send a wrong password and both appliances refuse it. The rows differ only in
    // whether the program accepts the answer as that appliance's own and shows it.
    void refusalsAndForeignAnswers()
    {
        QFETCH(QString, mac);
        QFETCH(QString, password);
        QFETCH(QStringList, shown);
        const QStringList boxes = m_lab.openSetup(mac, [password](QDialog *d) {
            field<QLineEdit>(d, "Password_MOLT")->setText(password);
            field<QPushButton>(d, "applyChanges_MOLT")->click();
        });
        QCOMPARE(boxes, shown);
        // The appliance did answer, with its refusal.
        const QList<QJsonObject> rejected = eventsOf(lab::readSimLog(), "rejected", mac);
        // Needed above all for the row without a box: it tells an answer that was ignored from one
        // that was never sent.
        QVERIFY(!rejected.isEmpty());
    }

    void reserveSpaceIsAnswered_data()
    {
        // The rows also cover the two HTTP login schemes, Basic for the appliance that accepts and
        // Digest for the one that reports a refusal.
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("accepted, behind Basic") << RackMac << QStringList{ " | Adjust complete" };
        QTest::newRow("server refuses, behind Digest")
            << RefusingRackMac << QStringList{ "Adjust fail | Authentication failed on the nimbra server" };
    }
    // Checks the box the user sees, then the single request behind it as the appliance received
    // it.
    void reserveSpaceIsAnswered()
    {
        QFETCH(QString, mac);
        QFETCH(QStringList, shown);
        QString dialog;
        // The server password holds a double quote and a backslash, which JSON requires to be
        // escaped. A slip in the escaping would change the body that exactBody checks below.
        const QStringList boxes = m_lab.openSetup(mac, adjustReserveSpace(QStringLiteral("srv\"pass\\1")), &dialog);
        QCOMPARE(dialog, QStringLiteral("iSCSINetworkSetup"));
        QCOMPARE(boxes, shown);
        const QList<QJsonObject> calls = eventsOf(lab::readSimLog(), "rpc", mac);
        // Either login scheme has to end in exactly one "rpc" event, so the adjustment is not
        // asked for twice.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().value("authUser").toString(), QStringLiteral("admin"));
        QVERIFY(calls.first().value("exactBody").toBool());
        QCOMPARE(calls.first().value("contentType").toString(), QStringLiteral("application/json"));
        // The value that browser scripts commonly send in this header, expected here beside the
        // JSON content type.
        QCOMPARE(calls.first().value("requestedWith").toString(), QStringLiteral("XMLHttpRequest"));
    }
};

// The dialogs and the window need a QApplication, which this main creates.
QTEST_MAIN(TestStorageSetupLab)
#include "tst_storage_setup_lab.moc"
