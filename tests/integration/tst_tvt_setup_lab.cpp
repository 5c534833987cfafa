#include "DialogFields.h"
#include "LabWindow.h"
#include "SecondNetwork.h"
#include "TestSettings.h"
#include "TvtStandin.h"

#include "base/ProcessState.h"
#include "protocol/TruenPacket.h"
#include "protocol/TvtIpsetMessage.h"

#include <QDialog>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

// Devices of the TVT family's dialog moved to new addresses from their rows,
// against the simulator: a TVT camera by the multicast settings message (a
// stray datagram ahead of its answer), a TONMIND camera by its api.cgi (its
// password reads like further parameters), a TRUEN camera by its settings
// packet. A rescan finds each where it was sent.
namespace {

const QString TvtMac = QStringLiteral("00:18:AE:10:20:01");
const QString TonmindMac = QStringLiteral("00:1D:50:60:20:01");
const QString TruenMac = QStringLiteral("00:1C:A8:71:20:01");

using DialogScript = std::function<void(QDialog *)>;

DialogScript moveTo(const QString &ip, const QString &gateway, const QString &password)
{
    return [=](QDialog *dialog) {
        field<QRadioButton>(dialog, "RadioStaticIp_TVT")->click();
        field<QLineEdit>(dialog, "IP_TVT")->setText(ip);
        field<QLineEdit>(dialog, "Gateway_TVT")->setText(gateway);
        field<QLineEdit>(dialog, "Username_TVT")->setText("admin");
        field<QLineEdit>(dialog, "Password_TVT")->setText(password);
        field<QPushButton>(dialog, "applyChanges_TVT")->click();
    };
}

} // namespace

class TestTvtSetupLab : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    LabWindow m_lab;
    SecondNetwork m_second;

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        QVERIFY(m_dir.isValid());
        testsupport::useTestSettings(QStringLiteral("tst_tvt_setup_lab"), m_dir.path());
        Q_INIT_RESOURCE(images);
        QVERIFY(QFile::exists(lab::tvtSdkScript()));
        QVERIFY(useTvtStandin(QStringLiteral(VEXTRA_STANDIN_TVT_FILE), lab::tvtSdkScript(),
                              m_dir.filePath(QStringLiteral("tvt-sdk.jsonl"))));
        QVERIFY(m_lab.open());
        commonUsername = QStringLiteral("admin");
        commonPassword = QStringLiteral("tvt-pass");
        QVERIFY(m_lab.scan(ClassAll));
        QCOMPARE(m_lab.found(TvtMac).ip, QStringLiteral("10.81.6.21"));
        QCOMPARE(m_lab.found(TvtMac).type, QStringLiteral("TVT"));
        QCOMPARE(m_lab.found(TonmindMac).type, QStringLiteral("TONMIND"));
        QCOMPARE(m_lab.found(TonmindMac).ip, QStringLiteral("10.81.6.22"));
        QCOMPARE(m_lab.found(TruenMac).ip, QStringLiteral("10.81.7.21"));
    }

    void cleanupTestCase()
    {
        m_lab.close();
        m_second.remove();
    }

    // A wrong password is the device's answer 1; the device stays put.
    void tvtWrongPasswordIsRefused()
    {
        QString dialog;
        const QStringList boxes = m_lab.openSetup(TvtMac, moveTo("10.81.9.21", "10.81.0.1", "wrong"), &dialog);
        QCOMPARE(dialog, QStringLiteral("tvtNetworkSetup"));
        QCOMPARE(boxes, QStringList{ "Error | Login Failed" });
        QVERIFY(eventsOf(lab::readSimLog(), "state", TvtMac).isEmpty());
    }

    void tvtCameraMovesToANewAddress()
    {
        QString dialog;
        const QStringList boxes = m_lab.openSetup(TvtMac, moveTo("10.81.9.21", "10.81.0.1", "tvt-pass"), &dialog);
        QCOMPARE(boxes, QStringList());
        const QList<QJsonObject> states = eventsOf(lab::readSimLog(), "state", TvtMac);
        QVERIFY(!states.isEmpty());
        QCOMPARE(states.first().value("changed").toObject().value("ip").toString(), QStringLiteral("10.81.9.21"));
        QVERIFY(m_lab.scan(ClassAll));
        QCOMPARE(m_lab.found(TvtMac).ip, QStringLiteral("10.81.9.21"));
        QCOMPARE(m_lab.found(TvtMac).gateway, QStringLiteral("10.81.0.1"));
    }

    // The factory reset needs no account: the message goes to the group, the
    // camera takes back its first address and restarts.
    void tvtFactoryResetBringsTheCameraBack()
    {
        QString dialog;
        const QStringList boxes = m_lab.openSetup(TvtMac, [](QDialog *d) {
            field<QLineEdit>(d, "Username_TVT")->clear();
            field<QPushButton>(d, "reset_TVT")->click();
        }, &dialog);
        QCOMPARE(boxes, QStringList{ "Factory reset | Reboot the device to restore the default \nconfiguration within 30 seconds" });
        QVERIFY(!eventsOf(lab::readSimLog(), "reboot", TvtMac).isEmpty());
        QVERIFY(m_lab.scan(ClassAll));
        QCOMPARE(m_lab.found(TvtMac).ip, QStringLiteral("10.81.6.21"));
        QCOMPARE(m_lab.found(TvtMac).gateway, QStringLiteral("10.81.0.254"));
    }

    void tonmindCameraMovesToANewAddress()
    {
        QString dialog;
        const QStringList boxes = m_lab.openSetup(
            TonmindMac, moveTo("10.81.9.22", "10.81.0.2", "Lab&type=system&object=restore"), &dialog);
        QCOMPARE(dialog, QStringLiteral("tvtNetworkSetup"));
        QCOMPARE(boxes, QStringList());
        // One request, its password one value: the camera read eight
        // parameters and took it as a network change.
        QList<QJsonObject> requests;
        for (const QJsonObject &entry : eventsOf(lab::readSimLog(), "tonmind-cgi", TonmindMac)) {
            if (entry.value("type").toString() == "set")
                requests << entry;
        }
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests.first().value("accountOk").toBool());
        QCOMPARE(requests.first().value("object").toString(), QStringLiteral("network"));
        QCOMPARE(requests.first().value("parameters").toInt(), 8);
        QVERIFY(eventsOf(lab::readSimLog(), "reboot", TonmindMac).isEmpty());
        QVERIFY(m_lab.scan(ClassAll));
        QCOMPARE(m_lab.found(TonmindMac).type, QStringLiteral("TONMIND"));
        QCOMPARE(m_lab.found(TonmindMac).ip, QStringLiteral("10.81.9.22"));
    }

    // The TRUEN camera reboots through its parameter interface: the Digest
    // retry with the dialog's account.
    void truenCameraReboots()
    {
        QString dialog;
        const QStringList boxes = m_lab.openSetup(TruenMac, [](QDialog *d) {
            field<QLineEdit>(d, "Password_TVT")->setText("truen-pass");
            field<QPushButton>(d, "reboot_TVT")->click();
        }, &dialog);
        QCOMPARE(boxes, QStringList{ "Reboot | Success" });
        QVERIFY(!eventsOf(lab::readSimLog(), "reboot", TruenMac).isEmpty());
        // Back before the next test sends it anything.
        QVERIFY(QTest::qWaitFor([] { return !eventsOf(lab::readSimLog(), "online", TruenMac).isEmpty(); }, 10000));
    }

    void truenCameraMovesToANewAddress()
    {
        QString dialog;
        const QStringList boxes = m_lab.openSetup(TruenMac, moveTo("10.81.9.23", "10.81.0.3", "truen-pass"), &dialog);
        QCOMPARE(dialog, QStringLiteral("tvtNetworkSetup"));
        QCOMPARE(boxes, QStringList());
        QVERIFY(m_lab.scan(ClassAll));
        QCOMPARE(m_lab.found(TruenMac).ip, QStringLiteral("10.81.9.23"));
        QCOMPARE(m_lab.found(TruenMac).gateway, QStringLiteral("10.81.0.3"));
    }

    // With a second network on the PC, the TVT settings message (the
    // password as Base64) and the TRUEN settings packet (the account in
    // clear) still leave only from the interface the devices were found
    // on. The PC hears its own broadcasts and multicasts, so a socket on
    // each port shows every address they left from.
    void accountPacketsLeaveOnlyFromTheSelectedInterface()
    {
        QVERIFY(m_second.add());
        QVERIFY(localIpv4Addresses().contains(QHostAddress(SecondNetwork::address())));

        HeardSenders heard;
        for (const quint16 port : { Truen::Port, TvtIpset::Port })
            QVERIFY(heard.listen(port));
        QVERIFY(heard.joinGroup(TvtIpset::Port, TvtIpset::requestGroup(),
                                { lab::interfaceName(), SecondNetwork::interfaceName() }));

        // A wrong password: the TVT camera refuses and stays where it is.
        QString dialog;
        QCOMPARE(m_lab.openSetup(TvtMac, moveTo("10.81.9.31", "10.81.0.1", "wrong"), &dialog),
                 QStringList{ "Error | Login Failed" });
        // The TRUEN camera is sent the address it has.
        QCOMPARE(m_lab.openSetup(TruenMac, moveTo(m_lab.found(TruenMac).ip, m_lab.found(TruenMac).gateway, "truen-pass"),
                                 &dialog),
                 QStringList());
        QTest::qWait(300);

        const QString pc = lab::pcAddresses().value(0);
        for (const quint16 port : { Truen::Port, TvtIpset::Port }) {
            QVERIFY2(heard.contains(qMakePair(port, pc)), qPrintable(QString::number(port)));
            QVERIFY2(!heard.contains(qMakePair(port, SecondNetwork::address())), qPrintable(QString::number(port)));
        }
    }
};

QTEST_MAIN(TestTvtSetupLab)
#include "tst_tvt_setup_lab.moc"
