#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "SetupDialogBench.h"

#include "base/ProcessState.h"
#include "setup/camera/EtroNetworkSetup.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

// The ETRO camera dialog against a camera played on port 80 of a loopback
// address: the requests it sends, in order, and the account that answers
// the camera's challenges.
namespace {

const QHostAddress CameraAddress("127.0.0.84");

camInfo etroCamera()
{
    camInfo c;
    c.type = "ETRO";
    c.name = "Gate";
    c.model = "ET-500";
    c.mac = "00:1C:A8:91:00:01";
    c.ip = "127.0.0.84";
    c.netmask = "255.255.0.0";
    c.gateway = "10.81.0.254";
    c.dns = "8.8.8.8";
    c.dhcp = "false";
    c.httpPort = "8080";
    return c;
}

using Edit = std::function<void(QWidget &)>;

// A camera that challenges every request without an account (Basic) and
// records what it got. onAuthorized runs for each request that carried one.
struct Camera
{
    QStringList log;   // "target (user:password)" or "target (challenged)"
    std::function<void()> onAuthorized;
    QByteArray answer = "OK\r\n"; // to a request with an account
    loopback::Server server{ [this](const loopback::Request &request) {
        const QByteArray authorization = request.header("Authorization");
        if (authorization.isEmpty()) {
            log << QString::fromLatin1(request.target) + " (challenged)";
            loopback::Response challenge;
            challenge.status = 401;
            challenge.reason = "Unauthorized";
            challenge.headers = { { "WWW-Authenticate", "Basic realm=\"ETRO\"" } };
            return challenge;
        }
        log << QString::fromLatin1(request.target) + " ("
                + QString::fromUtf8(QByteArray::fromBase64(authorization.mid(6))) + ")";
        if (onAuthorized)
            onAuthorized();
        return loopback::Response::ok(answer);
    } };
};

} // namespace

Q_DECLARE_METATYPE(Edit)

class TestEtroSetup : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_settings;
    SetupDialogBench m_bench;
    QString m_pairUser;
    QString m_pairPassword;

    // Clicks button on a fresh dialog after edit; returns the box texts and
    // whether the dialog stayed open.
    QStringList run(const char *button, const Edit &edit, bool *open)
    {
        const SetupRun result = m_bench.run<EtroNetworkSetup>(
            [this](EtroNetworkSetup &d) { d.fillData(etroCamera(), &m_pairUser, &m_pairPassword); }, button, edit);
        *open = result.open;
        return result.texts();
    }

private slots:
    void initTestCase() { m_bench.start(QStringLiteral("tst_etro_setup"), m_settings.path()); }

    void cleanupTestCase() { m_bench.stop(); }

    void init()
    {
        m_bench.reset();
        m_pairUser = QStringLiteral("root");
        m_pairPassword = QStringLiteral("pass");
    }

    void formShowsTheCamera()
    {
        EtroNetworkSetup dialog;
        camInfo camera = etroCamera();
        camera.dhcp = "true";
        camera.dns2 = "8.8.4.4";
        dialog.fillData(camera, &m_pairUser, &m_pairPassword);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Camera Settings"));
        QVERIFY(!dialog.windowIcon().isNull());
        QCOMPARE(field<QLineEdit>(dialog, "MAC")->text(), QStringLiteral("00:1C:A8:91:00:01"));
        QVERIFY(field<QRadioButton>(dialog, "RadioDHCP")->isChecked());
        QVERIFY(!field<QWidget>(dialog, "grBoxIp")->isEnabled());
        QVERIFY(!field<QRadioButton>(dialog, "RadioPPPoE")->isVisible());
        QVERIFY(!field<QLineEdit>(dialog, "DNS_Server")->isVisible());
        // The boxes show the common account, not the pair.
        QCOMPARE(field<QLineEdit>(dialog, "Username")->text(), QStringLiteral("admin"));
        field<QRadioButton>(dialog, "RadioStaticIp")->click();
        QVERIFY(field<QWidget>(dialog, "grBoxIp")->isEnabled());
    }

    // The settings, then the reboot, each answered with the pair after its
    // challenge: the pauses serve the event loop, so the challenges are met
    // and the settings arrive before the reboot.
    void applySendsSettingsThenReboot_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("settings");
        QTest::newRow("static") << Edit([](QWidget &d) { field<QLineEdit>(d, "IP")->setText("10.81.5.5"); })
                                << "/config/network.cgi?dhcp=off&ip=10.81.5.5&netmask=255.255.0.0"
                                   "&gateway=10.81.0.254&dns1=8.8.8.8";
        // DHCP sends the address boxes as they stand.
        QTest::newRow("DHCP") << Edit([](QWidget &d) { field<QRadioButton>(d, "RadioDHCP")->click(); })
                              << "/config/network.cgi?dhcp=on&ip=127.0.0.84&netmask=255.255.0.0"
                                 "&gateway=10.81.0.254&dns1=8.8.8.8";
        // An empty DNS box passes and goes as its masked text.
        QTest::newRow("DNS emptied") << Edit([](QWidget &d) { field<QLineEdit>(d, "PrimaryDNS")->clear(); })
                                     << "/config/network.cgi?dhcp=off&ip=127.0.0.84&netmask=255.255.0.0"
                                        "&gateway=10.81.0.254&dns1=...";
    }
    void applySendsSettingsThenReboot()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, settings);
        Camera camera;
        QVERIFY2(camera.server.listen(CameraAddress, 80), "port 80 of 127.0.0.84 is taken");
        bool open = true;
        QCOMPARE(run("applyChanges", edit, &open), QStringList());
        QVERIFY(!open);
        QCOMPARE(camera.log, (QStringList{ settings + " (challenged)", settings + " (root:pass)",
                                           "/config/system_reboot.cgi (challenged)",
                                           "/config/system_reboot.cgi (root:pass)" }));
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // Editing either box copies both into the page's pair, which then
    // answers the challenges; without an edit the pair stays as it was.
    void accountPairFollowsTheBoxes_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("pairUser");
        QTest::addColumn<QString>("pairPassword");
        QTest::newRow("not edited") << Edit() << "root" << "pass";
        QTest::newRow("password edited") << Edit([](QWidget &d) {
            QTest::keyClicks(field<QLineEdit>(d, "Password"), "9");
        }) << "admin" << "12349";
        QTest::newRow("user edited") << Edit([](QWidget &d) {
            QLineEdit *user = field<QLineEdit>(d, "Username");
            user->selectAll();
            QTest::keyClicks(user, "viewer");
        }) << "viewer" << "1234";
    }
    void accountPairFollowsTheBoxes()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, pairUser);
        QFETCH(QString, pairPassword);
        Camera camera;
        QVERIFY(camera.server.listen(CameraAddress, 80));
        bool open = true;
        run("Reboot", edit, &open);
        QVERIFY(!open);
        QCOMPARE(m_pairUser, pairUser);
        QCOMPARE(m_pairPassword, pairPassword);
        QCOMPARE(camera.log, (QStringList{ "/config/system_reboot.cgi (challenged)",
                                           "/config/system_reboot.cgi (" + pairUser + ":" + pairPassword + ")" }));
    }

    void improperSettingsSendNothing()
    {
        Camera camera;
        QVERIFY(camera.server.listen(CameraAddress, 80));
        EtroNetworkSetup dialog;
        camInfo record = etroCamera();
        record.dns2 = "1.2.3";   // hidden, yet checked
        dialog.fillData(record, &m_pairUser, &m_pairPassword);
        dialog.show();
        field<QLineEdit>(dialog, "IP")->setText("300.1.1.1");
        field<QLineEdit>(dialog, "Gateway")->clear();
        field<QLineEdit>(dialog, "PrimaryDNS")->setText("8.8");
        MessageBoxWatcher boxes;
        field<QPushButton>(dialog, "applyChanges")->click();
        QCOMPARE(boxes.texts(),
                 QStringList{ "<p>Improper configurations for the following settings: \n\n</p>"
                              "<p>Configured IP: 300.1.1.1\n</p><p>Gateway: ...\n</p><p>Primary DNS: 8.8..\n</p>"
                              "<p>Alternate DNS: 1.2.3.\n</p>" });
        QCOMPARE(boxes.last().icon, QMessageBox::Warning);
        QVERIFY(dialog.isVisible());
        QTest::qWait(0);
        QVERIFY(camera.log.isEmpty());
    }

    // Closed while the settings are on their way: the reboot that was to
    // follow is never sent.
    void closingMidRunSendsNoReboot()
    {
        Camera camera;
        QVERIFY(camera.server.listen(CameraAddress, 80));
        MessageBoxWatcher boxes;
        EtroNetworkSetup dialog;
        dialog.fillData(etroCamera(), &m_pairUser, &m_pairPassword);
        dialog.show();
        QPointer<EtroNetworkSetup> guard(&dialog);
        camera.onAuthorized = [guard] {
            if (guard)
                guard->reject();
        };
        field<QPushButton>(dialog, "applyChanges")->click();
        QVERIFY(!dialog.isVisible());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QTest::qWait(200);
        QCOMPARE(camera.log.size(), 2);
        QVERIFY(camera.log.at(1).startsWith("/config/network.cgi?"));
        QVERIFY(boxes.texts().isEmpty());
    }

    // The camera chooses its answer; one that echoes the request reaches the
    // log only as the short excerpt, the account's password masked.
    void answerIsLoggedAsAnExcerpt()
    {
        Camera camera;
        camera.answer = echolog::body();
        QVERIFY(camera.server.listen(CameraAddress, 80));
        m_pairPassword = echolog::password();
        LogCapture log;
        bool open = true;
        run("Reboot", Edit(), &open);
        QCOMPARE(camera.log, (QStringList{ "/config/system_reboot.cgi (challenged)",
                                           "/config/system_reboot.cgi (root:" + echolog::password() + ")" }));
        QVERIFY2(echolog::offendingLine(log.lines()).isEmpty(), qPrintable(echolog::offendingLine(log.lines())));
        QVERIFY(echolog::showsExcerpt(log.lines()));
    }

    void websiteOpensTheWebPort()
    {
        EtroNetworkSetup dialog;
        dialog.fillData(etroCamera(), &m_pairUser, &m_pairPassword);
        dialog.show();
        field<QPushButton>(dialog, "gotoSite")->click();
        QCOMPARE(m_bench.browser.urls, QList<QUrl>{ QUrl("http://127.0.0.84:8080/") });
        QVERIFY(!dialog.isVisible());
    }
};

QTEST_MAIN(TestEtroSetup)
#include "tst_etro_setup.moc"
