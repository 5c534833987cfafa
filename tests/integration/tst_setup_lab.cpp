#include "DialogFields.h"
#include "LabWindow.h"
#include "TestSettings.h"

#include "base/ProcessState.h"

#include <QDialog>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

// Cameras moved to new addresses from their rows, against the simulator:
// the page's "Settings" opens the family's dialog, the user types a new
// static address and applies, and a rescan finds the camera there with its
// new settings. A refused change leaves the camera where it was.
namespace {

const QString QzMac = QStringLiteral("02:5A:00:11:00:01");
const QString RnMac = QStringLiteral("02:5A:00:11:00:02");
const QString ScriptedRnMac = QStringLiteral("02:5A:00:11:00:03");

using DialogScript = std::function<void(QDialog *)>;

// Fills in a static address and applies; a dialog that stays open after the
// run (a refusal) is then closed by the dialog closer, as the user would.
DialogScript moveTo(const QString &ip, const QString &gateway, const QString &password = QString())
{
    return [=](QDialog *dialog) {
        field<QRadioButton>(dialog, "RadioStaticIp")->click();
        field<QLineEdit>(dialog, "IP")->setText(ip);
        field<QLineEdit>(dialog, "Gateway")->setText(gateway);
        if (!password.isNull())
            field<QLineEdit>(dialog, "Password")->setText(password);
        field<QPushButton>(dialog, "applyChanges")->click();
    };
}


} // namespace

class TestSetupLab : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_settings;
    LabWindow m_lab;

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        testsupport::useTestSettings(QStringLiteral("tst_setup_lab"), m_settings.path());
        Q_INIT_RESOURCE(images);
        QVERIFY(m_lab.open());
        commonUsername = QStringLiteral("admin");
        commonPassword = QStringLiteral("rn-pass");
        QVERIFY(m_lab.scan(ClassQzCamera));
        QCOMPARE(m_lab.found(QzMac).ip, QStringLiteral("10.81.1.11"));
        QCOMPARE(m_lab.found(RnMac).ip, QStringLiteral("10.81.1.12"));
        QCOMPARE(m_lab.found(ScriptedRnMac).ip, QStringLiteral("10.81.1.13"));
    }

    void cleanupTestCase() { m_lab.close(); }

    void qzCameraMovesToANewAddress()
    {
        QString dialog;
        const QStringList boxes = m_lab.openSetup(QzMac, moveTo("10.81.9.1", "10.81.0.1"), &dialog);
        QCOMPARE(dialog, QStringLiteral("qzNetworkSetup"));
        QCOMPARE(boxes, QStringList());

        // What the camera got: the packet from our interface, whole and
        // addressed to it, then the reboot.
        const QList<QJsonObject> log = lab::readSimLog();
        QList<QJsonObject> commands;
        for (const QJsonObject &rx : log) {
            if (rx.value("event").toString() == "rx" && rx.value("family").toString() == "QZ"
                && rx.value("targetMac").toString() == QzMac)
                commands << rx;
        }
        QCOMPARE(commands.size(), 2);
        QCOMPARE(commands.at(0).value("command").toString(), QStringLiteral("set-network"));
        QCOMPARE(commands.at(1).value("command").toString(), QStringLiteral("reboot"));
        for (const QJsonObject &rx : commands) {
            QCOMPARE(rx.value("sourceMac").toString(), QStringLiteral("02:56:58:00:00:01"));
            QVERIFY(rx.value("checksumOk").toBool());
            QCOMPARE(rx.value("sequenceHex").toString(), commands.at(0).value("sequenceHex").toString());
        }
        const QJsonObject payload = commands.at(0).value("payload").toObject();
        QCOMPARE(payload.value("addressMode").toString(), QStringLiteral("S"));
        QVERIFY(payload.value("tailZero").toBool());
        const QList<QJsonObject> states = eventsOf(log, "state", QzMac);
        QCOMPARE(states.size(), 1);
        QVERIFY(states.first().value("versionsEchoed").toBool());

        QVERIFY(m_lab.scan(ClassQzCamera));
        const camInfo camera = m_lab.found(QzMac);
        QCOMPARE(camera.ip, QStringLiteral("10.81.9.1"));
        QCOMPARE(camera.gateway, QStringLiteral("10.81.0.1"));
        QCOMPARE(camera.netmask, QStringLiteral("255.255.0.0"));
        QCOMPARE(camera.dhcp, QStringLiteral("false"));
        // Its dynamic DNS survived an Apply that did not touch it.
        QVERIFY(camera.ddnsEnabled);
        QCOMPARE(camera.ddnsServerIndex, QStringLiteral("3"));
        QCOMPARE(camera.ddnsUser, QStringLiteral("cam-ddns"));
        QCOMPARE(camera.ddnsPassword, QStringLiteral("ddns-secret"));
        QCOMPARE(camera.ddnsVideoServer, QStringLiteral("cam1.example"));
        // And it answered from there.
        const QList<QJsonObject> answers = eventsOf(lab::readSimLog(), "tx", QzMac);
        QVERIFY(!answers.isEmpty());
        QCOMPARE(answers.last().value("from").toString(), QStringLiteral("10.81.9.1:1000"));
    }

    void rnCameraMovesToANewAddress()
    {
        QString dialog;
        const QStringList boxes = m_lab.openSetup(RnMac, moveTo("10.81.9.2", "10.81.0.2"), &dialog);
        QCOMPARE(dialog, QStringLiteral("rnNetworkSetup"));
        QCOMPARE(boxes, QStringList());
        const QList<QJsonObject> log = lab::readSimLog();
        QList<QJsonObject> requests;
        for (const QJsonObject &rx : log) {
            if (rx.value("event").toString() == "rx" && rx.value("command").toString() == "set-network"
                && rx.value("request").toObject().value("macText").toString() == RnMac)
                requests << rx;
        }
        // Three sends of the same record, the account in it.
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.first().value("request").toObject().value("user").toString(), QStringLiteral("admin"));
        // The first of them moves the camera; the other two find it moved.
        const QList<QJsonObject> states = eventsOf(log, "state", RnMac);
        QVERIFY(!states.isEmpty());
        QCOMPARE(states.first().value("changed").toObject().value("ip").toString(), QStringLiteral("10.81.9.2"));

        QVERIFY(m_lab.scan(ClassQzCamera));
        const camInfo camera = m_lab.found(RnMac);
        QCOMPARE(camera.ip, QStringLiteral("10.81.9.2"));
        QCOMPARE(camera.gateway, QStringLiteral("10.81.0.2"));
        QCOMPARE(camera.dns, QStringLiteral("8.8.4.4"));
        QCOMPARE(camera.dhcp, QStringLiteral("false"));
        const QList<QJsonObject> answers = eventsOf(lab::readSimLog(), "tx", RnMac);
        QCOMPARE(answers.last().value("from").toString(), QStringLiteral("10.81.9.2:40013"));
    }

    // A refusal is shown, the dialog stays open for another try, and the
    // camera stays where it was.
    void refusedChangesChangeNothing_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("shown");
        QTest::newRow("wrong password") << "wrong" << "Setting status: | Error: Invalid Password";
        QTest::newRow("camera refuses the configuration") << "rn-pass"
                                                          << "Setting status: | Error: invalid configuration";
    }
    void refusedChangesChangeNothing()
    {
        QFETCH(QString, password);
        QFETCH(QString, shown);
        const QStringList boxes = m_lab.openSetup(ScriptedRnMac, moveTo("10.81.9.3", "10.81.0.3", password));
        QCOMPARE(boxes, QStringList{ shown });
        QVERIFY(eventsOf(lab::readSimLog(), "state", ScriptedRnMac).isEmpty());
        QVERIFY(m_lab.scan(ClassQzCamera));
        QCOMPARE(m_lab.found(ScriptedRnMac).ip, QStringLiteral("10.81.1.13"));
        QCOMPARE(m_lab.found(ScriptedRnMac).gateway, QStringLiteral("10.81.0.254"));
    }
};

QTEST_MAIN(TestSetupLab)
#include "tst_setup_lab.moc"
