/*
 * Drives a scan the way a user does, by choosing a device class on the page and clicking the
 * search button, then checks what the main window shows during and after it. A recording platform
 * object, installed for the whole run, takes the ARP cache requests. A timer samples the window
 * while the click is still being handled. Afterwards the table is compared with the window's
 * device records and, independently, with the site file.
 */
#include "LabEnvironment.h"
#include "ScanTestSupport.h"

#include "app/MainWindow.h"
#include "devicelist/CDiscoverFilterModel.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/DeviceTableRoles.h"
#include "base/DottedIPv4.h"
#include "devicelist/UDiscoverForm.h"
#include "discovery/CDiscoverDevices.h"
#include "platform/PlatformServices.h"

#include <QApplication>
#include <QHeaderView>
#include <QJsonObject>
#include <QProgressBar>
#include <QStatusBar>
#include <QtTest>

namespace {

// Replaces the real platform services, so a request to clear the ARP cache is only noted. The list
// grows across tests until one clears it.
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
    // The defaults are the opposite of what a running scan should show, so a sample that never ran
    // cannot pass the checks.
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

    // The device class doubles as the combo box index, so the enum values and the order of the box
    // entries must agree.
    DuringScan runScan(MainWindow &window, int deviceClass)
    {
        DuringScan during;
        UDiscoverForm *page = window.discoverPage();
        page->ucomboBoxDevices->setCurrentIndex(deviceClass);
        // Armed before the click because the scan runs inside click(); the timer can fire there
        // only while the scan's waits process events.
        QTimer::singleShot(300, &window, [&] {
            during.sampled = true;
            during.status = window.statusBar()->currentMessage();
            during.busyVisible = window.busyIndicator()->isVisible();
            during.pageEnabled = page->isEnabled();
            // overrideCursor() is null when no override is set, so it is tested before its shape
            // is read.
            during.busyCursor = QApplication::overrideCursor()
                && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        });
        page->upushBtnSearch->click();
        return during;
    }

    // The page's table, read through the view's sorting proxy, holds one row
    // per found device with that device's record, sorted by name.
    void checkTableShowsTheScan(MainWindow &window)
    {
        using namespace DeviceRows;
        UDiscoverForm *page = window.discoverPage();
        const QHash<QString, camInfo> &devices = window.devices();
        const QAbstractItemModel *view = page->proxyModel;
        QCOMPARE(view->rowCount(), devices.size());
        QCOMPARE(page->utableDiscover->horizontalHeader()->sortIndicatorSection(), int(ColName));
        QCOMPARE(page->utableDiscover->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);

        QStringList shownIps;
        QStringList shownMacs;
        QString previousName;
        for (int row = 0; row < view->rowCount(); ++row) {
            auto cell = [&](int column) { return view->index(row, column); };
            const QString mac = cell(ColCheck).data(RoleMac).toString();
            // The key of the device hash comes from a role on the check column, not from the
            // visible MAC text, which is upper case and might not match the key.
            QVERIFY2(devices.contains(mac), qPrintable(mac));
            const camInfo info = devices.value(mac);
            QCOMPARE(cell(ColName).data().toString(), info.name);
            QCOMPARE(cell(ColIp).data().toString(), info.ip);
            QCOMPARE(cell(ColModel).data().toString(), info.model);
            QCOMPARE(cell(ColMac).data().toString(), info.mac.toUpper());
            QCOMPARE(cell(ColNetmask).data().toString(), info.netmask);
            QCOMPARE(cell(ColPort).data().toString(), info.httpPort);
            QCOMPARE(cell(ColVersion).data().toString(), info.version);
            QCOMPARE(cell(ColSerial).data().toString(), info.serialNumber);
            QCOMPARE(cell(ColDhcp).data().toString(), dhcpText(info.dhcp));
            // Rows must start unchecked; otherwise the select-all step at the end would prove
            // nothing.
            QCOMPARE(cell(ColCheck).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
            QCOMPARE(cell(ColPing).data(RoleIp).toString(), info.ip);
            // QZ cameras and GLINT recorders both have a setup behind "Click".
            QCOMPARE(cell(ColSettings).data(RoleMac).toString(), mac);
            if (info.type == QLatin1String("GLINT"))
                QVERIFY2(cell(ColThumbnail).data(Qt::DecorationRole).isValid(), "recorder without its logo");
            // Order is checked only between neighbours whose names are both not dotted IPv4
            // addresses. For "Door", an address, "Cam", neither pair is compared. Equal names are
            // accepted.
            if (row > 0 && !DottedIPv4::parse(previousName) && !DottedIPv4::parse(info.name))
                QVERIFY2(QString::compare(previousName, info.name) <= 0, qPrintable(previousName + " / " + info.name));
            previousName = info.name;
            shownIps << info.ip;
            shownMacs << mac;
        }

        // The loop above only shows that the table agrees with the window's own records; the site
        // file is an independent source. Both lists are sorted because the rows are ordered by
        // name.
        QStringList siteIps;
        for (const QJsonObject &device : siteDevices(lab::siteFile()))
            siteIps << device.value(QStringLiteral("ip")).toString();
        siteIps.sort();
        shownIps.sort();
        QCOMPARE(shownIps, siteIps);

        // The rows can be checked and handed to the dialogs.
        page->uckBoxAll->click();
        QStringList checked = page->getCheckedMacList();
        checked.sort();
        shownMacs.sort();
        QCOMPARE(checked, shownMacs);
        QVERIFY(page->uckBoxAll->isChecked());
    }

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        Q_INIT_RESOURCE(images);
        QVERIFY(lab::selectLabInterface(lab::interfaceName()));
        // Installed before any window is built, so the scans in these tests reach the recorder.
        PlatformServices::setInstance(&m_platform);
    }

    void cleanupTestCase()
    {
        // The recorder is a member of this test object, so the global pointer to it is dropped
        // before the object goes away.
        PlatformServices::setInstance(nullptr);
    }

    void scanFromThePage()
    {
        MainWindow window;
        // isVisible() is true only when the parent widgets are shown too, so the busy indicator
        // check needs a window on screen.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The page selects the first interface when it is built; pick the lab's.
        QVERIFY(lab::selectLabInterface(lab::interfaceName()));
        m_platform.arpClears.clear();

        const DuringScan during = runScan(window, ClassAll);

        QVERIFY(during.sampled);
        QCOMPARE(during.status, QStringLiteral("Scanning..."));
        QVERIFY(during.busyVisible);
        QVERIFY(!during.pageEnabled);
        QVERIFY(during.busyCursor);

        // Comparing with a one-element list checks both the interface name and that the cache was
        // cleared exactly once.
        QCOMPARE(m_platform.arpClears, QStringList{ lab::interfaceName() });
        QCOMPARE(m_platform.lastTimeout, 30000);
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Completed scan!"));
        QVERIFY(window.busyIndicator()->isHidden());
        QVERIFY(window.discoverPage()->isEnabled());
        QVERIFY(QApplication::overrideCursor() == nullptr);

        const int expected = siteDevices(lab::siteFile()).size();
        QCOMPARE(window.devices().size(), expected);
        QCOMPARE(window.discoverPage()->ulabelTotalCameraCount->text(), QString::number(expected));

        checkTableShowsTheScan(window);
    }

    // The busy cursor is the scan's from its start to its end, the ONVIF
    // pass included, and is given back once: a cursor that was up before the
    // scan is the one left after it.
    void busyCursorUntilTheScanEnds()
    {
        MainWindow window;
        QVERIFY(lab::selectLabInterface(lab::interfaceName()));
        // Plays the part of a cursor set before the scan. Override cursors form a stack, so the
        // scan has to push its own on top and pop just that one.
        QApplication::setOverrideCursor(Qt::WaitCursor);

        auto shape = [] {
            // The arrow stands for an empty stack, which is what one restore too many would leave.
            return QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
        };
        // Sampled at each end the engine signals, once the window has
        // handled it, and from inside the ONVIF pass that follows the first.
        QList<Qt::CursorShape> afterEnds;
        QList<Qt::CursorShape> inOnvifPass;
        // Slots called directly run in the order they were connected, so this one, added after the
        // window was built, runs after handlers the window connected while being built.
        connect(&window.discoveryEngine(), &CDiscoverDevices::finished, &window, [&] {
            afterEnds << shape();
            // A zero timer runs at the next event processing, which after the first end happens
            // inside the ONVIF pass. The size check keeps the second end from adding another
            // sample.
            if (afterEnds.size() == 1)
                QTimer::singleShot(0, &window, [&] { inOnvifPass << shape(); });
        });

        runScan(window, ClassAll);
        QCOMPARE(afterEnds.size(), 2);
        QCOMPARE(inOnvifPass, QList<Qt::CursorShape>{ Qt::BusyCursor });
        // The first end still shows the scan's busy cursor; by the second it has been popped and
        // the wait cursor is on top again.
        QCOMPARE(afterEnds, (QList<Qt::CursorShape>{ Qt::BusyCursor, Qt::WaitCursor }));
        QCOMPARE(shape(), Qt::WaitCursor);
        // Removes the test's own wait cursor; the null check after it shows that the scan left
        // nothing beneath.
        QApplication::restoreOverrideCursor();
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // Expects no devices for these two classes, yet the scan must still clear the cache once,
    // enable the page again and report completion. The recorder is emptied on each turn so that
    // the count belongs to one scan.
    void classesOfTheOnvifPassOnlyStillEnd()
    {
        MainWindow window;
        QVERIFY(lab::selectLabInterface(lab::interfaceName()));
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

// Creates a QApplication, which the widgets and override cursors used here require.
QTEST_MAIN(TestScanRoad)
#include "tst_scan_road.moc"
