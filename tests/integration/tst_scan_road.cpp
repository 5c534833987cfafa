#include "LabEnvironment.h"
#include "ScanTestSupport.h"

#include "app/MainWindow.h"
#include "devicelist/UDiscoverForm.h"
#include "platform/PlatformServices.h"

#include <QApplication>
#include <QProgressBar>
#include <QStatusBar>
#include <QtTest>

namespace {

class RecordingPlatform : public PlatformServices
{
public:
    void clearArpCache(const QString &interfaceName, int timeoutMs) override
    {
        arpClears << interfaceName;
        lastTimeout = timeoutMs;
    }
    QStringList arpClears;
    int lastTimeout = 0;
};

// What the window shows while a scan is under way, sampled from inside the
// scan's own waits.
struct DuringScan
{
    bool sampled = false;
    QString status;
    bool busyVisible = false;
    bool pageEnabled = true;
    bool busyCursor = false;
};

} // namespace

class TestScanRoad : public QObject
{
    Q_OBJECT

private:
    RecordingPlatform m_platform;

    DuringScan runScan(MainWindow &window, int deviceClass)
    {
        DuringScan during;
        UDiscoverForm *page = window.discoverPage();
        page->ucomboBoxDevices->setCurrentIndex(deviceClass);
        QTimer::singleShot(300, &window, [&] {
            during.sampled = true;
            during.status = window.statusBar()->currentMessage();
            during.busyVisible = window.busyIndicator()->isVisible();
            during.pageEnabled = page->isEnabled();
            during.busyCursor = QApplication::overrideCursor()
                && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        });
        page->upushBtnSearch->click();
        return during;
    }

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        Q_INIT_RESOURCE(images);
        QVERIFY(selectLabInterface(lab::interfaceName()));
        PlatformServices::setInstance(&m_platform);
    }

    void cleanupTestCase()
    {
        PlatformServices::setInstance(nullptr);
    }

    void scanFromThePage()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The page selects the first interface when it is built; pick the lab's.
        QVERIFY(selectLabInterface(lab::interfaceName()));
        m_platform.arpClears.clear();

        const DuringScan during = runScan(window, ClassAll);

        QVERIFY(during.sampled);
        QCOMPARE(during.status, QStringLiteral("Scanning..."));
        QVERIFY(during.busyVisible);
        QVERIFY(!during.pageEnabled);
        QVERIFY(during.busyCursor);

        QCOMPARE(m_platform.arpClears, QStringList{ lab::interfaceName() });
        QCOMPARE(m_platform.lastTimeout, 30000);
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Completed scan!"));
        QVERIFY(window.busyIndicator()->isHidden());
        QVERIFY(window.discoverPage()->isEnabled());
        QVERIFY(QApplication::overrideCursor() == nullptr);

        const int expected = siteDevices(lab::siteFile()).size();
        QCOMPARE(window.devices().size(), expected);
        QCOMPARE(window.discoverPage()->ulabelTotalCameraCount->text(), QString::number(expected));
    }

    void classesOfTheOnvifPassOnlyStillEnd()
    {
        MainWindow window;
        QVERIFY(selectLabInterface(lab::interfaceName()));
        for (int deviceClass : { int(ClassMeridox), int(ClassOnvif) }) {
            m_platform.arpClears.clear();
            runScan(window, deviceClass);
            QCOMPARE(m_platform.arpClears.size(), 1);
            QVERIFY(window.discoverPage()->isEnabled());
            QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Completed scan!"));
            QVERIFY(window.devices().isEmpty());
        }
    }
};

QTEST_MAIN(TestScanRoad)
#include "tst_scan_road.moc"
