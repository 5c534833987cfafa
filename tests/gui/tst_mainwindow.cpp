/*
 * Checks the main window's outer frame, the style sheet picked by name, the pictures in the
 * resources and the device class selector. Each test builds its own window, sheet or page, so the
 * registered resources are what they share, and initTestCase() sets those up first. The selector
 * test uses a page without a main window, so that its scan request ends in a signal spy.
 */
#include "app/CStyleSheet.h"
#include "app/MainWindow.h"
#include "devicelist/UDiscoverForm.h"

#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QtTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Resources linked in from a static library are not registered by themselves; paths
        // starting with ":" would then find nothing.
        Q_INIT_RESOURCE(images);
    }

    void title()
    {
        MainWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Vextra  Ver 4.4.23"));
        QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    }

    // The size is 95 % of the available area, rounded per side: 1919 * 0.95 = 1823.05 gives 1823,
    // and 1039 * 0.95 = 987.05 gives 987.
    void preferredSize_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("size");
        QTest::newRow("1919 x 1039") << QRect(0, 0, 1919, 1039) << QSize(1823, 987);
        QTest::newRow("half rounds away from zero") << QRect(0, 0, 10, 30) << QSize(10, 29); // 9.5 -> 10, 28.5 -> 29
        QTest::newRow("1920 x 1080") << QRect(0, 0, 1920, 1080) << QSize(1824, 1026);
    }
    void preferredSize()
    {
        QFETCH(QRect, available);
        // QTEST compares with the "size" column of the current row, so that column needs no
        // QFETCH.
        QTEST(MainWindow::preferredSize(available), "size");
    }

    void windowTakesPreferredSizeOfItsScreen()
    {
        MainWindow window;
        // The expected size comes from the screen the test runs on, since the available area
        // differs between machines.
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(window.size(), MainWindow::preferredSize(available));
    }

    void frame()
    {
        MainWindow window;
        // menuWidget() is null until a menu bar exists, so that has to be tested before the call.
        QVERIFY(window.menuWidget() == nullptr || !window.menuWidget()->isVisible());
        QVERIFY(window.discoverPage());
        QCOMPARE(window.discoverPage()->objectName(), QStringLiteral("uDiscoverPage"));
        QVERIFY(window.busyIndicator());
        QVERIFY(window.busyIndicator()->isHidden());
        // Equal limits of 0 put a QProgressBar into its busy mode, which shows movement instead of
        // a percentage.
        QCOMPARE(window.busyIndicator()->minimum(), 0);
        QCOMPARE(window.busyIndicator()->maximum(), 0);
        QCOMPARE(window.statusBar()->minimumHeight(), 32);
        // Compares addresses, not values: the page has to point at the engine's own member, and
        // the pointer is good only as long as that engine lives.
        QCOMPARE(window.discoverPage()->enginePacketSequence, &window.discoveryEngine().packetSequence);
        // Queued signals can carry a camInfo only if its type is registered by name.
        QCOMPARE(QMetaType::type("camInfo") != QMetaType::UnknownType, true);
    }

    void styleSelection_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("orange");
        QTest::newRow("upper") << "ORANGE_STYLE" << true;
        QTest::newRow("lower") << "orange_style" << true;
        QTest::newRow("mixed") << "Orange_Style" << true;
        QTest::newRow("other") << "BLUE_STYLE" << false;
        QTest::newRow("empty") << "" << false;
    }
    // Upper and lower case do not matter in the name; an unknown or empty name gives an empty
    // sheet.
    void styleSelection()
    {
        QFETCH(QString, name);
        QFETCH(bool, orange);
        CStyleSheet sheet(name);
        QCOMPARE(!sheet.styleSheet().isEmpty(), orange);
        if (orange) {
            QVERIFY(sheet.styleSheet().contains(QLatin1String("rgb(232,119,34)")));
            QVERIFY(sheet.styleSheet().contains(QLatin1String(":/img/icon_checkbox_checked_orange.png")));
        }
        // A later unknown name has to clear the sheet, not leave the orange one in place.
        sheet.setStyle(QStringLiteral("none"));
        QVERIFY(sheet.styleSheet().isEmpty());
    }

    // Every picture the sheet and the page name is in the resources.
    void resourcesExist()
    {
        const QStringList paths = { ":/img/icon_checkbox_checked_orange.png", ":/img/icon_checkbox_unchecked_orange.png",
                                    ":/img/icon_radiobutton_checked_blue.png", ":/img/icon_radiobutton_unchecked_blue.png",
                                    ":/img/help.png", ":img/qz-logo-black.png", ":img/qz-window-logo.png" };
        // A null pixmap means a missing picture or one that cannot be decoded; the message names
        // the path.
        for (const QString &path : paths)
            QVERIFY2(!QPixmap(path).isNull(), qPrintable(path));
    }

    void deviceClassSelector()
    {
        // The page alone: a scan must never start outside the lab's namespaces.
        UDiscoverForm form;
        UDiscoverForm *page = &form;
        QStringList items;
        // The order matters as much as the names: the index travels as the device class, so entry
        // 3, "Kestra", makes the scan signal carry 3.
        for (int i = 0; i < page->ucomboBoxDevices->count(); ++i)
            items << page->ucomboBoxDevices->itemText(i);
        QCOMPARE(items, QStringList({ "All", "QZ CAMERA", "MERIDOX", "Kestra", "VIDEV", "REREZE", "ONVIF" }));
        QCOMPARE(page->upushBtnSearch->text(), QStringLiteral("Scan Devices"));

        QSignalSpy scans(page, &UDiscoverForm::notifyDiscoverDevices);
        page->ucomboBoxDevices->setCurrentIndex(3);
        QCOMPARE(scans.count(), 0);       // choosing a class starts nothing
        page->upushBtnSearch->click();
        QCOMPARE(scans.count(), 1);
        QCOMPARE(scans.at(0).at(0).toInt(), 3);
    }
};

// This main() makes the test a program of its own, separate from the other tests' mains.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
