#include "DialogCloser.h"
#include "LabEnvironment.h"
#include "MessageBoxWatcher.h"
#include "ScanTestSupport.h"
#include "TestSettings.h"

#include "app/MainWindow.h"
#include "base/ProcessState.h"
#include "devicelist/UDiscoverForm.h"
#include "platform/PlatformServices.h"
#include "platform/vendor/TvtSdkLibrary.h"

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

template<typename T>
T *field(QDialog *dialog, const char *name)
{
    T *widget = dialog->findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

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

QList<QJsonObject> eventsOf(const QString &event, const QString &device)
{
    QList<QJsonObject> out;
    for (const QJsonObject &entry : lab::readSimLog()) {
        if (entry.value("event").toString() == event && entry.value("device").toString() == device)
            out << entry;
    }
    return out;
}

} // namespace

class TestTvtSetupLab : public QObject
{
    Q_OBJECT

private:
    QuietPlatform m_platform;
    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;

    camInfo found(const QString &mac) { return m_window->devices().value(mac); }

    // A whole scan of class "All": the engine's rounds, the vendor
    // libraries' passes and the ONVIF pass.
    void scan()
    {
        QSignalSpy finished(&m_window->discoveryEngine(), &CDiscoverDevices::finished);
        UDiscoverForm *page = m_window->discoverPage();
        page->ucomboBoxDevices->setCurrentIndex(ClassAll);
        page->upushBtnSearch->click();
        QVERIFY(QTest::qWaitFor([&] { return finished.count() >= 2; }, 60000));
    }

    QStringList openSetup(const QString &mac, const DialogScript &script, QString *dialogClass)
    {
        MessageBoxWatcher watcher;
        DialogCloser closer;
        closer.onDialog = script;
        m_window->discoverPage()->networkSetup(mac);
        *dialogClass = closer.dialogs.value(0);
        QStringList seen;
        for (const MessageBoxWatcher::Seen &box : watcher.seen())
            seen << box.title + QStringLiteral(" | ") + box.text;
        return seen;
    }

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        QVERIFY(m_dir.isValid());
        testsupport::useTestSettings(QStringLiteral("tst_tvt_setup_lab"), m_dir.path());
        Q_INIT_RESOURCE(images);
        PlatformServices::setInstance(&m_platform);
        QVERIFY(QFile::exists(lab::tvtSdkScript()));
        qputenv("VEXTRA_STANDIN_TVT_SITE", lab::tvtSdkScript().toLocal8Bit());
        qputenv("VEXTRA_STANDIN_TVT_LOG", m_dir.filePath(QStringLiteral("tvt-sdk.jsonl")).toLocal8Bit());
        TvtSdkLibrary::setLibraryFileForTesting(QStringLiteral(VEXTRA_STANDIN_TVT_FILE));
        QVERIFY(TvtSdkLibrary::shared().isAvailable());
        m_window = std::make_unique<MainWindow>();
        QVERIFY(lab::selectLabInterface(lab::interfaceName()));
        m_window->discoverPage()->ucomboBoxNetwork->setCurrentIndex(selectedNicIndex);
        commonUsername = QStringLiteral("admin");
        commonPassword = QStringLiteral("tvt-pass");
        scan();
        QCOMPARE(found(TvtMac).ip, QStringLiteral("10.81.6.21"));
        QCOMPARE(found(TvtMac).type, QStringLiteral("TVT"));
        QCOMPARE(found(TonmindMac).type, QStringLiteral("TONMIND"));
        QCOMPARE(found(TonmindMac).ip, QStringLiteral("10.81.6.22"));
        QCOMPARE(found(TruenMac).ip, QStringLiteral("10.81.7.21"));
    }

    void cleanupTestCase()
    {
        m_window.reset();
        PlatformServices::setInstance(nullptr);
    }

    // A wrong password is the device's answer 1; the device stays put.
    void tvtWrongPasswordIsRefused()
    {
        QString dialog;
        const QStringList boxes = openSetup(TvtMac, moveTo("10.81.9.21", "10.81.0.1", "wrong"), &dialog);
        QCOMPARE(dialog, QStringLiteral("tvtNetworkSetup"));
        QCOMPARE(boxes, QStringList{ "Error | Login Failed" });
        QVERIFY(eventsOf("state", TvtMac).isEmpty());
    }

    void tvtCameraMovesToANewAddress()
    {
        QString dialog;
        const QStringList boxes = openSetup(TvtMac, moveTo("10.81.9.21", "10.81.0.1", "tvt-pass"), &dialog);
        QCOMPARE(boxes, QStringList());
        const QList<QJsonObject> states = eventsOf("state", TvtMac);
        QVERIFY(!states.isEmpty());
        QCOMPARE(states.first().value("changed").toObject().value("ip").toString(), QStringLiteral("10.81.9.21"));
        scan();
        QCOMPARE(found(TvtMac).ip, QStringLiteral("10.81.9.21"));
        QCOMPARE(found(TvtMac).gateway, QStringLiteral("10.81.0.1"));
    }

    // The factory reset needs no account: the message goes to the group, the
    // camera takes back its first address and restarts.
    void tvtFactoryResetBringsTheCameraBack()
    {
        QString dialog;
        const QStringList boxes = openSetup(TvtMac, [](QDialog *d) {
            field<QLineEdit>(d, "Username_TVT")->clear();
            field<QPushButton>(d, "reset_TVT")->click();
        }, &dialog);
        QCOMPARE(boxes, QStringList{ "Factory reset | Reboot the device to restore the default \nconfiguration within 30 seconds" });
        QVERIFY(!eventsOf("reboot", TvtMac).isEmpty());
        scan();
        QCOMPARE(found(TvtMac).ip, QStringLiteral("10.81.6.21"));
        QCOMPARE(found(TvtMac).gateway, QStringLiteral("10.81.0.254"));
    }

    void tonmindCameraMovesToANewAddress()
    {
        QString dialog;
        const QStringList boxes
            = openSetup(TonmindMac, moveTo("10.81.9.22", "10.81.0.2", "Lab&type=system&object=restore"), &dialog);
        QCOMPARE(dialog, QStringLiteral("tvtNetworkSetup"));
        QCOMPARE(boxes, QStringList());
        // One request, its password one value: the camera read eight
        // parameters and took it as a network change.
        QList<QJsonObject> requests;
        for (const QJsonObject &entry : eventsOf("tonmind-cgi", TonmindMac)) {
            if (entry.value("type").toString() == "set")
                requests << entry;
        }
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests.first().value("accountOk").toBool());
        QCOMPARE(requests.first().value("object").toString(), QStringLiteral("network"));
        QCOMPARE(requests.first().value("parameters").toInt(), 8);
        QVERIFY(eventsOf("reboot", TonmindMac).isEmpty());
        scan();
        QCOMPARE(found(TonmindMac).type, QStringLiteral("TONMIND"));
        QCOMPARE(found(TonmindMac).ip, QStringLiteral("10.81.9.22"));
    }

    // The TRUEN camera reboots through its parameter interface: the Digest
    // retry with the dialog's account.
    void truenCameraReboots()
    {
        QString dialog;
        const QStringList boxes = openSetup(TruenMac, [](QDialog *d) {
            field<QLineEdit>(d, "Password_TVT")->setText("truen-pass");
            field<QPushButton>(d, "reboot_TVT")->click();
        }, &dialog);
        QCOMPARE(boxes, QStringList{ "Reboot | Success" });
        QVERIFY(!eventsOf("reboot", TruenMac).isEmpty());
        // Back before the next test sends it anything.
        QVERIFY(QTest::qWaitFor([] { return !eventsOf("online", TruenMac).isEmpty(); }, 10000));
    }

    void truenCameraMovesToANewAddress()
    {
        QString dialog;
        const QStringList boxes = openSetup(TruenMac, moveTo("10.81.9.23", "10.81.0.3", "truen-pass"), &dialog);
        QCOMPARE(dialog, QStringLiteral("tvtNetworkSetup"));
        QCOMPARE(boxes, QStringList());
        scan();
        QCOMPARE(found(TruenMac).ip, QStringLiteral("10.81.9.23"));
        QCOMPARE(found(TruenMac).gateway, QStringLiteral("10.81.0.3"));
    }
};

QTEST_MAIN(TestTvtSetupLab)
#include "tst_tvt_setup_lab.moc"
