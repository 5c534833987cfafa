// The page's "FW Upgrade" button: which checked rows it takes, the boxes it
// shows for no selection and for refused devices, the dialog it opens for
// admitted ones, and the new scan that follows a dialog in which a run was
// started, once the dialog is gone.
//
// Every record here has a 127.0.0.x address: the page itself asks some
// devices for details as soon as it lists them.

#include "devicelist/DeviceRows.h"
#include "devicelist/DeviceTableRoles.h"
#include "devicelist/UDiscoverForm.h"
#include "firmware/FwUpgradeDialog.h"
#include "firmware/FwUpgradeLauncher.h"

#include "FwDialogFixture.h"
#include "MessageBoxWatcher.h"
#include "TestSettings.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

using namespace DeviceRows;

namespace {

// The two defaults serve the rows that carry neither value: an empty platform and a tvtKind of 0.
camInfo record(const QString &type, const QString &name, const QString &ip, const QString &mac,
               const QString &model, const QString &platform = QString(), int tvtKind = 0)
{
    camInfo info;
    info.type = type;
    info.name = name;
    info.ip = ip;
    info.mac = mac;
    info.model = model;
    info.fwPlatform = platform;
    info.tvtKind = tvtKind;
    return info;
}

// Sets the box of each row, not just the listed ones, so a second call replaces the earlier
// selection. The MAC is read from the check cell itself and compared as exact text; one that
// matches no row is passed over silently.
void check(UDiscoverForm &page, const QStringList &macs)
{
    for (int row = 0; row < page.tableModel->rowCount(); ++row) {
        QStandardItem *box = page.tableModel->item(row, ColCheck);
        box->setCheckState(macs.contains(box->data(RoleMac).toString()) ? Qt::Checked : Qt::Unchecked);
    }
}

// What the dialog looked like while it was open, copied out by the watcher's callback so the test
// can compare it after the click has returned.
struct ShownDialog
{
    QStringList macs; // of its rows, in its table's order
    Qt::WindowFlags flags;
    // Starts as true so that the check for no parent fails if the callback never met an
    // FwUpgradeDialog.
    bool hadParent = true;
};

} // namespace

class TestFwLauncher : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Pages are given its address. They are locals of the tests, so this member outlives each of
    // them.
    DeviceTable m_table;

    // Gives a page the same nine rows each time and connects its button to the real launcher. Rows
    // are keyed by MAC, so a new record needs a MAC of its own.
    void fillPage(UDiscoverForm &page)
    {
        m_table.clear();
        // The mix is deliberate: QZ, TRUEN and the TVT of kind 1 are admitted together, HITRON and
        // the TVT of kind 2 are refused, and the last three carry a platform text that must not be
        // mixed with another.
        const QList<camInfo> records = {
            record("QZ", "Gate", "127.0.0.11", "00:1C:A8:30:00:01", "QZ-N4200"),
            record("QZ", "Yard", "127.0.0.12", "00:1C:A8:30:00:02", "QZ-N4200"),
            record("TRUEN", "Road", "127.0.0.13", "00:1C:A8:71:00:01", "TRUEN-IPC"),
            record("TVT", "Recorder", "127.0.0.14", "00:18:AE:10:00:71", "TD-9421", QString(), 1),
            record("TVT", "Display", "127.0.0.15", "00:18:AE:10:00:72", "TD-2704", QString(), 2),
            record("HITRON", "Dome", "127.0.0.16", "00:1C:A8:51:00:01", "QZC-HT2100"),
            record("OMV", "Lobby", "127.0.0.17", "00:1C:A8:61:00:01", "OMV-D2010", "omv"),
            record("RN", "Hall", "127.0.0.18", "00:1C:A8:31:00:01", "QZC-B2200", "amba2M"),
            record("RN", "Porch", "127.0.0.19", "00:1C:A8:31:00:02", "QZC-E2B1", "en2M"),
        };
        for (const camInfo &info : records)
            m_table.insert(info.mac, info);
        page.updateTable(&m_table);
        page.launchers.fwUpgrade = &FwUpgradeLauncher::open;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Done before the first page is built. The directory is a member because QTemporaryDir
        // deletes its folder when it is destroyed.
        testsupport::useTestSettings(QStringLiteral("tst_fw_launcher"), m_dir.path());
    }

    void nothingChecked()
    {
        UDiscoverForm page;
        fillPage(page);
        // The watcher has to be in place before the click, because the box is already recorded
        // when click() returns.
        MessageBoxWatcher watcher;
        watcher.watchDialogs();
        page.upushBtnFwUpgrade->click();
        QCOMPARE(watcher.seen().size(), 1);
        QCOMPARE(watcher.seen().first().title, QStringLiteral("FW Upgrade"));
        QCOMPARE(watcher.seen().first().text, QStringLiteral("Not found a selected checkbox."));
        QCOMPARE(watcher.seen().first().icon, QMessageBox::Information);
        // This box belongs to the page, whereas the refusal boxes below have no parent, title or
        // icon.
        QVERIFY(watcher.seen().first().hadParent);
        QVERIFY(watcher.dialogs().isEmpty());
    }

    void refusedSelections_data()
    {
        // Each row gives the MACs to check and the whole text of the box, trailing spaces and line
        // breaks included.
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QString>("text");
        QTest::newRow("a HITRON camera")
            << QStringList{ "00:1C:A8:51:00:01" }
            << "Selected devices are not supported for firmware upgarde\n\n\n"
               "Not supported Firmware upgrade\nQZC-HT2100  \n\n\n";
        // Only TD-2704 is listed. The QZ camera checked beside it is not named, yet no dialog
        // opens for it either.
        QTest::newRow("a TVT device of another kind beside admitted ones")
            << QStringList{ "00:1C:A8:30:00:01", "00:18:AE:10:00:72" }
            << "Selected devices are not supported for firmware upgarde\n\n\n"
               "Not supported Firmware upgrade\nTD-2704  \n\n\n";
        // Both are RN records, but amba2M and en2M are different platforms, so each gets a section
        // with its own model.
        QTest::newRow("two RN platforms")
            << QStringList{ "00:1C:A8:31:00:01", "00:1C:A8:31:00:02" }
            << "Selected differernt firmware type\n\n\n"
               "QZ Ambarella 2M Firmware\nQZC-B2200  \n\n\nQZ Encoder 2M Firmware\nQZC-E2B1  \n\n\n";
        // The OMV section comes first although the QZ camera is the earlier row: the sections do
        // not follow the order of the table.
        QTest::newRow("QZ and OMV cameras together")
            << QStringList{ "00:1C:A8:30:00:01", "00:1C:A8:61:00:01" }
            << "Selected differernt firmware type\n\n\n"
               "QZ OMV Firmware\nOMV-D2010  \n\n\nQZ Camera Firmware\nQZ-N4200  \n\n\n";
    }
    void refusedSelections()
    {
        QFETCH(QStringList, checked);
        QFETCH(QString, text);
        UDiscoverForm page;
        fillPage(page);
        check(page, checked);
        MessageBoxWatcher watcher;
        watcher.watchDialogs();
        page.upushBtnFwUpgrade->click();
        // Comparing the whole list also proves that exactly one box was shown, so first() below
        // has an element to return.
        QCOMPARE(watcher.texts(), QStringList{ text });
        const MessageBoxWatcher::Seen box = watcher.seen().first();
        QCOMPARE(box.title, QString());
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QVERIFY(!box.hadParent);
        QVERIFY(watcher.dialogs().isEmpty());
    }

    // QZ cameras, a TVT device of kind 1 and a TRUEN camera share the empty
    // platform key: one dialog for all of them, in a window of its own with
    // a close button only.
    void admittedSelectionOpensTheDialog()
    {
        UDiscoverForm page;
        fillPage(page);
        // Their names are Gate, Yard, Road and Recorder. Sorted by name that is Gate, Recorder,
        // Road, Yard, which gives the order of MACs expected further down.
        const QStringList checked = { "00:1C:A8:30:00:01", "00:1C:A8:30:00:02", "00:1C:A8:71:00:01",
                                      "00:18:AE:10:00:71" };
        check(page, checked);
        // The view's order does not matter to the launcher.
        page.utableDiscover->sortByColumn(ColName, Qt::DescendingOrder);

        MessageBoxWatcher watcher;
        ShownDialog seen;
        watcher.watchDialogs([&seen](QDialog *shown) {
            // The cast gives null for a dialog of another class; seen then keeps its defaults and
            // the comparisons below fail.
            auto *dialog = qobject_cast<FwUpgradeDialog *>(shown);
            if (dialog) {
                // In this dialog's table the MAC is stored on the cell of column 5, not on a check
                // cell as in the page.
                for (int row = 0; row < dialog->tableModel()->rowCount(); ++row)
                    seen.macs << dialog->tableModel()->item(row, 5)->data(RoleMac).toString();
                seen.flags = dialog->windowFlags();
                seen.hadParent = dialog->parentWidget() != nullptr;
            }
            shown->reject();
        });
        // Attached before the click so that a scan asked for during the click would be counted as
        // well.
        QSignalSpy scans(&page, &UDiscoverForm::notifyDiscoverDevices);
        page.upushBtnFwUpgrade->click();

        QVERIFY(watcher.seen().isEmpty());
        QCOMPARE(watcher.dialogs().size(), 1);
        QCOMPARE(watcher.dialogs().first().className, QStringLiteral("FwUpgradeDialog"));
        // The dialog lists its rows by name.
        QCOMPARE(seen.macs, QStringList({ "00:1C:A8:30:00:01", "00:18:AE:10:00:71", "00:1C:A8:71:00:01",
                                          "00:1C:A8:30:00:02" }));
        QVERIFY(!seen.hadParent);
        QVERIFY(!(seen.flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(seen.flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(seen.flags & Qt::WindowContextHelpButtonHint));
        // Closed without a run: no new scan.
        QCoreApplication::processEvents();
        // Events were processed just before, so a scan queued to follow the click would show up in
        // this count.
        QCOMPARE(scans.count(), 0);
    }

    // Calls the launcher's selection directly, without the button. The MACs are checked in an
    // order unlike that of the records, so the result cannot simply echo the order given here.
    void checkedMacsInModelOrder()
    {
        UDiscoverForm page;
        fillPage(page);
        check(page, { "00:1C:A8:30:00:02", "00:1C:A8:61:00:01", "00:1C:A8:30:00:01" });
        page.utableDiscover->sortByColumn(ColName, Qt::DescendingOrder);
        // Built after the sort, so the expectation holds whether sorting moves the model's rows or
        // only the view's.
        QStringList inModel;
        for (int row = 0; row < page.tableModel->rowCount(); ++row) {
            const QString mac = page.tableModel->item(row, ColCheck)->data(RoleMac).toString();
            if (mac == "00:1C:A8:30:00:02" || mac == "00:1C:A8:61:00:01" || mac == "00:1C:A8:30:00:01")
                inModel << mac;
        }
        QCOMPARE(FwUpgradeLauncher::checkedMacs(&page), inModel);
    }

    // A run was started in the dialog: closing it scans again, but only
    // once the dialog has gone.
    void runStartedMeansANewScanAfterTheDialog()
    {
        UDiscoverForm page;
        fillPage(page);
        check(page, { "00:1C:A8:30:00:01" });
        MessageBoxWatcher watcher;
        watcher.watchDialogs([](QDialog *shown) {
            auto *dialog = qobject_cast<FwUpgradeDialog *>(shown);
            if (dialog) {
                // A TRUEN image: the QZ row cannot take it and nothing is sent.
                dialog->u_username->setText(QStringLiteral("admin"));
                fwdialog::choose(*dialog, QStringLiteral("/data/fw/cam_2.4.1.tus"));
                // Pressing the button is what counts as starting a run, even when no row can take
                // the image.
                dialog->upushBtnFwUpdate->click();
            }
            shown->reject();
        });
        // Gets one entry for each scan: the number of upgrade dialogs that still existed at that
        // moment.
        QStringList dialogsAtScan;
        connect(&page, &UDiscoverForm::notifyDiscoverDevices, this, [&dialogsAtScan] {
            int open = 0;
            // allWidgets() includes hidden widgets, so a dialog that was closed but not yet
            // deleted still counts as open.
            for (QWidget *widget : QApplication::allWidgets())
                open += qobject_cast<FwUpgradeDialog *>(widget) ? 1 : 0;
            dialogsAtScan << QString::number(open);
        });
        page.upushBtnFwUpgrade->click();
        QCOMPARE(watcher.dialogs().size(), 1);
        // The scan may arrive only after click() has returned, hence the retrying compare. A
        // single "0" means one scan, with no dialog left.
        QTRY_COMPARE(dialogsAtScan, QStringList{ "0" });
    }
};

// The macro makes the application object that widgets need. The moc include after it is required
// because a Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestFwLauncher)
#include "tst_fw_launcher.moc"
