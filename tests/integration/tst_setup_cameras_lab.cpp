/*
 * Drives the setup dialogs of several camera families and judges each change from the message
 * boxes shown, the events in the simulator's log and, for a move, the address a rescan finds. The
 * tests share one LabWindow, opened and scanned in initTestCase, and each test or data row works
 * on a camera of its own, because a changed camera stays changed. openSetup runs a script on the
 * dialog and returns the boxes as "title | text". The account in commonUsername and commonPassword
 * carries over from test to test, and the last test replaces the password.
 */
#include "DialogFields.h"
#include "LabWindow.h"
#include "TestSettings.h"

#include "base/ProcessState.h"

#include <QDialog>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// OMV, ETRO and HITRON cameras moved to new addresses from their rows,
// against the simulator, and found there by a rescan; a HITRON camera reset
// to its factory configuration and one switched to DHCP over HTTP.
namespace {

// The same constant picks the row in the window and filters the simulator's log. The OMV addresses
// are in lower case, the others in upper case.
const QString OmvMac = QStringLiteral("02:5a:00:12:00:01");
const QString OldOmvMac = QStringLiteral("02:5a:00:12:00:02");
const QString EtroMac = QStringLiteral("00:1C:A8:91:00:11");
const QString HitronMac = QStringLiteral("00:1C:A8:51:00:11");
const QString HitronResetMac = QStringLiteral("00:1C:A8:51:00:12");
const QString HitronDhcpMac = QStringLiteral("00:1C:A8:51:00:13");

// Replaces a box's text by key presses. Unlike setText(), this goes through the widget's key
// handling and emits textEdited, as a user's typing does.
void retype(QDialog *dialog, const char *name, const QString &text)
{
    QLineEdit *edit = field<QLineEdit>(dialog, name);
    // Without the selection the keys would be added to the old text: "root" typed after "admin"
    // would give "adminroot".
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace

// QtTest runs the slots in the order they are declared, which matters for the last one: it changes
// the shared password.
class TestSetupCamerasLab : public QObject
{
    Q_OBJECT

private:
    // Declared before the window, so the directory is removed only after the window is destroyed.
    QTemporaryDir m_settings;
    // found() answers from the latest scan, so a test has to scan again before it checks a moved
    // camera.
    LabWindow m_lab;

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        // The settings are redirected before the token is stored and the window opens, so the run
        // does not touch the user's own settings.
        testsupport::useTestSettings(QStringLiteral("tst_setup_cameras_lab"), m_settings.path());
        QSettings().setValue(QStringLiteral("omv/authToken"), QStringLiteral("Lab0mvT0ken"));
        // Resources in a static library can be dropped by the linker unless they are registered by
        // name like this.
        Q_INIT_RESOURCE(images);
        QVERIFY(m_lab.open());
        commonUsername = QStringLiteral("admin");
        commonPassword = QStringLiteral("omv-pass");
        QVERIFY(m_lab.scan(ClassQzCamera));
        // Pins the starting addresses, so that a different address after a rescan proves a move.
        QCOMPARE(m_lab.found(OmvMac).ip, QStringLiteral("10.81.1.21"));
        QCOMPARE(m_lab.found(EtroMac).ip, QStringLiteral("10.81.1.22"));
        QCOMPARE(m_lab.found(HitronMac).ip, QStringLiteral("10.81.1.23"));
        QCOMPARE(m_lab.found(HitronResetMac).ip, QStringLiteral("10.81.1.24"));
    }

    void cleanupTestCase() { m_lab.close(); }

    void omvCameraMovesToANewAddress()
    {
        QString dialog;
        // The last argument receives the name of the dialog that opened, which shows that the row
        // led to the right family's setup.
        const QStringList boxes = m_lab.openSetup(OmvMac, [](QDialog *d) {
            field<QLineEdit>(d, "ipAddress")->setText("10.81.9.11");
            field<QLineEdit>(d, "Gateway")->setText("10.81.0.1");
            field<QLineEdit>(d, "cameraName")->setText("Lobby 2");
            field<QPushButton>(d, "applyButton")->click();
        }, &dialog);
        QCOMPARE(dialog, QStringLiteral("NetworkSetup"));
        QCOMPARE(boxes, QStringList{ "Changes Made | Changes made. The camera will restart and should appear in the "
                                     "application momentarily." });
        // The account and the token were taken: the camera changed.
        const QList<QJsonObject> states = eventsOf(lab::readSimLog(), "state", OmvMac);
        // Exactly one change of state: none would mean the camera refused, two that the change was
        // carried out twice.
        QCOMPARE(states.size(), 1);

        QVERIFY(m_lab.scan(ClassQzCamera));
        const camInfo camera = m_lab.found(OmvMac);
        QCOMPARE(camera.ip, QStringLiteral("10.81.9.11"));
        QCOMPARE(camera.gateway, QStringLiteral("10.81.0.1"));
        QCOMPARE(camera.name, QStringLiteral("Lobby 2"));
    }

    // Old firmware, DHCP to a static address: the user confirms the
    // reboot, and the camera is rebooted at its new address.
    void oldOmvCameraIsRebootedAtItsNewAddress()
    {
        QString dialog;
        const QStringList boxes = m_lab.openSetup(OldOmvMac, [](QDialog *d) {
            // This camera starts on DHCP, so the script has to choose a static address before it
            // applies; the rescan checks that DHCP is off.
            field<QRadioButton>(d, "staticRadio")->click();
            field<QLineEdit>(d, "ipAddress")->setText("10.81.9.14");
            field<QPushButton>(d, "applyButton")->click();
        }, &dialog);
        // The boxes are compared in order, the question before the notice. The extra parentheses
        // keep the macro from splitting the list at its comma.
        QCOMPARE(boxes, (QStringList{ "Reboot Required | This camera requires a reboot in order for any changes to "
                                      "take effect and to display in the application. Continue?",
                                      "Changes Made | Changes made. The camera will restart and should appear in "
                                      "the application momentarily." }));
        // The request runs on after the dialog has closed.
        QTRY_COMPARE_WITH_TIMEOUT(eventsOf(lab::readSimLog(), "reboot", OldOmvMac).size(), 1, 15000);
        // The event above says that the camera rebooted; these entries show that it was asked to
        // over HTTP, at the reboot path. Their number is left open.
        QList<QJsonObject> requests;
        for (const QJsonObject &entry : eventsOf(lab::readSimLog(), "fw-request", OldOmvMac)) {
            if (entry.value("path").toString() == "/cgi-bin/reboot.cgi")
                requests << entry;
        }
        QVERIFY(!requests.isEmpty());

        QVERIFY(m_lab.scan(ClassQzCamera));
        const camInfo camera = m_lab.found(OldOmvMac);
        QCOMPARE(camera.ip, QStringLiteral("10.81.9.14"));
        QCOMPARE(camera.dhcp, QStringLiteral("false"));
    }

    // The settings, then the reboot, each answered with the account pair
    // typed into the boxes.
    void etroCameraMovesToANewAddress()
    {
        QString dialog;
        const QStringList boxes = m_lab.openSetup(EtroMac, [](QDialog *d) {
            // The account is typed over whatever the boxes hold, so it differs from the common one
            // set in initTestCase.
            retype(d, "Username", "root");
            retype(d, "Password", "etro-pass");
            field<QLineEdit>(d, "IP")->setText("10.81.9.12");
            field<QLineEdit>(d, "Gateway")->setText("10.81.0.1");
            field<QPushButton>(d, "applyChanges")->click();
        }, &dialog);
        QCOMPARE(dialog, QStringLiteral("EtroNetworkSetup"));
        // Success shows no box in this family, so the log and the rescan have to prove the change.
        QCOMPARE(boxes, QStringList());
        // The password typed in the dialog is kept on the page afterwards.
        QCOMPARE(m_lab.page()->etroDefaultPassword, QStringLiteral("etro-pass"));

        // In the order of arrival: the settings (kept until the reboot),
        // then the reboot that applies them.
        QList<QJsonObject> cgi;
        // Walks the whole log in one pass because the order between two kinds of event matters,
        // and eventsOf() picks out a single kind.
        for (const QJsonObject &entry : lab::readSimLog()) {
            const QString event = entry.value("event").toString();
            if ((event == "etro-network" || event == "etro-reboot") && entry.value("device").toString() == EtroMac)
                cgi << entry;
        }
        // A failed QCOMPARE returns from the test, so the at(0) and at(1) below are only reached
        // when both entries exist.
        QCOMPARE(cgi.size(), 2);
        QCOMPARE(cgi.at(0).value("event").toString(), QStringLiteral("etro-network"));
        QCOMPARE(cgi.at(0).value("dhcp").toString(), QStringLiteral("off"));
        QCOMPARE(cgi.at(0).value("ip").toString(), QStringLiteral("10.81.9.12"));
        QCOMPARE(cgi.at(0).value("gateway").toString(), QStringLiteral("10.81.0.1"));
        QCOMPARE(cgi.at(0).value("answer").toString(), QStringLiteral("kept"));
        QCOMPARE(cgi.at(0).value("authUser").toString(), QStringLiteral("root"));
        QCOMPARE(cgi.at(1).value("event").toString(), QStringLiteral("etro-reboot"));
        // The settings were still waiting when the reboot came in. A reboot sent first would have
        // had nothing to apply.
        QVERIFY(cgi.at(1).value("pending").toBool());
        QCOMPARE(cgi.at(1).value("authUser").toString(), QStringLiteral("root"));

        QVERIFY(m_lab.scan(ClassQzCamera));
        const camInfo camera = m_lab.found(EtroMac);
        QCOMPARE(camera.ip, QStringLiteral("10.81.9.12"));
        QCOMPARE(camera.gateway, QStringLiteral("10.81.0.1"));
    }

    void hitronCameraMovesToANewAddress()
    {
        QString dialog;
        const QStringList boxes = m_lab.openSetup(HitronMac, [](QDialog *d) {
            field<QRadioButton>(d, "RadioStaticIp")->click();
            field<QLineEdit>(d, "IP")->setText("10.81.9.13");
            field<QLineEdit>(d, "Gateway")->setText("10.81.0.1");
            field<QPushButton>(d, "applyChanges")->click();
        }, &dialog);
        QCOMPARE(dialog, QStringLiteral("HitronNetworkSetup"));
        // This family's boxes have an empty title, so the text begins with the separator.
        QCOMPARE(boxes, QStringList{ " | Successful Static IP settings." });

        QVERIFY(m_lab.scan(ClassQzCamera));
        const camInfo camera = m_lab.found(HitronMac);
        QCOMPARE(camera.ip, QStringLiteral("10.81.9.13"));
        QCOMPARE(camera.dhcp, QStringLiteral("false"));
    }

    // Answered by unicast to the address and port the request came from:
    // the sender's own socket gets it.
    void hitronFactoryResetIsAnswered()
    {
        QString dialog;
        const QStringList boxes = m_lab.openSetup(HitronResetMac, [](QDialog *d) {
            field<QPushButton>(d, "factoryDefault")->click();
        }, &dialog);
        QCOMPARE(boxes, QStringList{ " | Successful factory default reset." });
        const QList<QJsonObject> states = eventsOf(lab::readSimLog(), "state", HitronResetMac);
        QCOMPARE(states.size(), 1);
        // The cause tells a factory reset from an ordinary change of settings, which is logged as
        // a "state" event too.
        QCOMPARE(states.first().value("cause").toString(), QStringLiteral("factory-default"));
    }

    // The camera carries out the reboot every time, but only its own answer
    // counts: none at all, or one naming another device, is a failure.
    void hitronRebootNeedsTheCamerasOwnAnswer_data()
    {
        // One camera per row, each scripted to answer the reboot in its own way; the second column
        // is the box the user should see.
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("box");
        QTest::newRow("answered") << "00:1C:A8:51:00:16" << " | Successful reboot.";
        QTest::newRow("no answer") << "00:1C:A8:51:00:14" << " | Failed reboot.";
        QTest::newRow("answer names another device") << "00:1C:A8:51:00:15" << " | Failed reboot.";
        // Answered after the ten seconds: too late to count.
        QTest::newRow("late answer") << "00:1C:A8:51:00:17" << " | Failed reboot.";
    }
    // The box shows what the program concluded and the log what the camera did. In the three
    // failing rows the two differ: "Failed reboot." is shown, yet one reboot is logged.
    void hitronRebootNeedsTheCamerasOwnAnswer()
    {
        QFETCH(QString, mac);
        QFETCH(QString, box);
        QString dialog;
        const QStringList boxes = m_lab.openSetup(mac, [](QDialog *d) {
            field<QPushButton>(d, "Reboot")->click();
        }, &dialog);
        QCOMPARE(boxes, QStringList{ box });
        // The log is read again until the event turns up or five seconds have passed, since the
        // box may appear before the reboot is logged.
        QTRY_COMPARE_WITH_TIMEOUT(eventsOf(lab::readSimLog(), "reboot", mac).size(), 1, 5000);
    }

    void hitronDhcpOverHttp()
    {
        // Replaces the password for the rest of the process, so a test added after this one would
        // start with it.
        commonPassword = QStringLiteral("ht-pass");
        QString dialog;
        // The script has to last until the dialog has closed by itself. A QVERIFY inside the
        // lambda returns only from the lambda, so the checks below still run after a timeout.
        const QStringList boxes = m_lab.openSetup(HitronDhcpMac, [](QDialog *d) {
            field<QRadioButton>(d, "RadioDHCP")->click();
            field<QPushButton>(d, "applyChanges")->click();
            // The request runs on after the click; its result box closes
            // the dialog.
            QVERIFY(QTest::qWaitFor([d] { return !d->isVisible(); }, 15000));
        }, &dialog);
        QCOMPARE(boxes, QStringList{ " | Successful DHCP settings." });
        const QList<QJsonObject> cgi = eventsOf(lab::readSimLog(), "hitron-cgi", HitronDhcpMac);
        // One logged request, which also makes the first() calls below valid.
        QCOMPARE(cgi.size(), 1);
        QCOMPARE(cgi.first().value("answer").toString(), QStringLiteral("res=200"));
        QCOMPARE(cgi.first().value("authUser").toString(), QStringLiteral("admin"));
    }
};

// The dialogs are widgets, so this main creates a full QApplication.
QTEST_MAIN(TestSetupCamerasLab)
#include "tst_setup_cameras_lab.moc"
