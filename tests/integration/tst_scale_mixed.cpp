// A mixed site of 300 devices (tests/sites/mixed300.json, made by
// "devicesim --generate" over every UDP family and ONVIF, then given the web
// servers of a real site: RN cameras behind Digest, GLINT recorders, MERIDOX
// cameras with their TONMIND interface): every device answers after a random
// delay below one second, half of them by broadcast, to a pc side with two
// addresses. One scan through the main window must list all 300, each under
// its own address and family, with the serial numbers and the TONMIND details
// that each device itself served: replies of a crowd must not get lost or
// cross over. No time is asserted; the figures are printed.

#include "LabEnvironment.h"
#include "ScanTestSupport.h"
#include "TestSettings.h"

#include "app/MainWindow.h"
#include "devicelist/CDiscoverFilterModel.h"
#include "devicelist/UDiscoverForm.h"
#include "base/AppSettings.h"
#include "base/ProcessState.h"
#include "platform/PlatformServices.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString text(const QJsonObject &device, const char *key)
{
    return device.value(QLatin1String(key)).toString();
}

// How the scan lists each kind (the generated MACs are upper-case already).
QString listedType(const QJsonObject &device)
{
    return text(device, "family") == QLatin1String("ONVIF") ? QStringLiteral("TONMIND") : text(device, "family");
}

QString servedSerial(const QJsonObject &device)
{
    const QString prefix = text(device, "family") == QLatin1String("GLINT") ? QStringLiteral("GL") : QStringLiteral("RN");
    return prefix + text(device, "mac").remove(QLatin1Char(':')).toUpper();
}

} // namespace

class TestScaleMixed : public QObject
{
    Q_OBJECT

private:
    QuietPlatform m_platform;
    QTemporaryDir m_settingsDir;
    QTemporaryDir m_workDir;
    QString m_previousDir;
    QList<QJsonObject> m_site;

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        Q_INIT_RESOURCE(images);
        QVERIFY(m_settingsDir.isValid());
        testsupport::useTestSettings(QStringLiteral("tst_scale_mixed"), m_settingsDir.path());
        m_site = siteDevices(lab::siteFile());
        QCOMPARE(m_site.size(), 300);
        // The site's RN and MERIDOX cameras take one account; the scan asks
        // them with the default camera account.
        QString user, password;
        for (const QJsonObject &device : qAsConst(m_site)) {
            const QJsonObject account = device.value(QStringLiteral("account")).toObject();
            if (!account.isEmpty()) {
                user = account.value(QStringLiteral("user")).toString();
                password = account.value(QStringLiteral("password")).toString();
            }
        }
        QVERIFY(!user.isEmpty());
        {
            QSettings settings;
            settings.clear();
            settings.setValue(QStringLiteral("accounts/camera/user"), user);
            settings.setValue(QStringLiteral("accounts/camera/password"), password);
        }
        QVERIFY(m_workDir.isValid());
        m_previousDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_workDir.path()));
        PlatformServices::setInstance(&m_platform);
        QVERIFY(lab::selectLabInterface(lab::interfaceName()));
        QVERIFY2(lab::pcAddresses().size() >= 2, "this test needs two pc addresses");
    }

    void cleanupTestCase()
    {
        PlatformServices::setInstance(nullptr);
        QDir::setCurrent(m_previousDir);
    }

    void everyDeviceOfTheCrowdIsListed()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(lab::selectLabInterface(lab::interfaceName()));
        window.discoveryEngine().setVendorSearch({}); // no vendor libraries in the lab
        UDiscoverForm *page = window.discoverPage();
        page->ucomboBoxDevices->setCurrentIndex(ClassAll);

        QElapsedTimer clock;
        clock.start();
        page->upushBtnSearch->click();
        const qint64 scanMs = clock.elapsed();

        const QHash<QString, camInfo> &table = window.devices();
        qInfo().noquote() << QStringLiteral("listed %1 of %2 devices in %3 ms; serial-number pass %4 ms; "
                                            "replies dropped by a full queue: %5")
                                 .arg(table.size()).arg(m_site.size()).arg(scanMs)
                                 .arg(window.discoveryEngine().serialPassMs())
                                 .arg(window.discoveryEngine().droppedReplies());

        QStringList missing;
        for (const QJsonObject &device : qAsConst(m_site)) {
            if (!table.contains(text(device, "mac")))
                missing << text(device, "family") + QLatin1Char(' ') + text(device, "mac");
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not listed: ") + missing.join(QStringLiteral(", "))));
        QCOMPARE(table.size(), m_site.size());
        QCOMPARE(page->proxyModel->rowCount(), m_site.size());
        QCOMPARE(page->ulabelTotalCameraCount->text(), QString::number(m_site.size()));

        for (const QJsonObject &device : qAsConst(m_site)) {
            const camInfo &info = table[text(device, "mac")];
            QCOMPARE(info.type, listedType(device));
            QCOMPARE(info.ip, text(device, "ip"));
            const QString family = text(device, "family");
            if (family == QLatin1String("RN") || family == QLatin1String("GLINT"))
                QCOMPARE(info.serialNumber, servedSerial(device));
            if (family == QLatin1String("ONVIF")) {
                QCOMPARE(info.dhcp, device.value(QStringLiteral("dhcp")).toBool() ? QStringLiteral("true")
                                                                                   : QStringLiteral("false"));
                QCOMPARE(info.version, QStringLiteral("2.4.1"));
            }
        }
    }
};

QTEST_MAIN(TestScaleMixed)
#include "tst_scale_mixed.moc"
