// The bulk address dialog and its launcher, driven through their widgets.
// Nothing is sent anywhere: the interface list is empty, so every sender
// finds no local address, and the neighbour list comes from a fake.

#include "MessageBoxWatcher.h"
#include "TestSettings.h"

#include "base/ProcessState.h"
#include "bulk/MultiIpLauncher.h"
#include "bulk/MultiIpSetting.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/DeviceTableRoles.h"
#include "devicelist/UDiscoverForm.h"
#include "platform/PlatformServices.h"

#include "ui_MultiIpSetting.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace BulkIp;

namespace {

camInfo device(const QString &type, const QString &name, const QString &mac, const QString &ip = QStringLiteral("10.81.1.1"))
{
    camInfo info;
    info.type = type;
    info.name = name;
    info.model = name;
    info.mac = mac;
    info.ip = ip;
    info.netmask = QStringLiteral("255.255.0.0");
    info.gateway = QStringLiteral("10.81.0.254");
    info.webPort = QStringLiteral("80");
    info.dhcp = QStringLiteral("false");
    info.serialNumber = QStringLiteral("N/A");
    if (type == QLatin1String("TVT"))
        info.tvtKind = 1;
    return info;
}

// The table is keyed by MAC, so each record of a test needs a MAC of its own, and table.keys()
// serves as the list of MACs to select.
DeviceTable tableOf(const QList<camInfo> &records)
{
    DeviceTable table;
    for (const camInfo &info : records)
        table.insert(info.mac, info);
    return table;
}

// Stands in for the platform layer: the test scripts entries and reads back in listed how often
// the dialog asked. Clearing the ARP cache does nothing, so a run leaves the machine's own cache
// alone.
class FakeNeighbours : public PlatformServices
{
public:
    QList<NeighbourTable::Entry> entries;
    // Counts up across the whole run. init() empties entries but not this, so a test that compares
    // it must set it to 0 first.
    int listed = 0;

    void clearArpCache(const QString &, int) override {}
    NeighbourTable::Listing listNeighbours(const QString &, const QString &localAddress, int) override
    {
        ++listed;
        NeighbourTable::Listing listing;
        listing.entries = entries;
        listing.read = true;
        // The text comes from the real formatter with interface index 2, which is where the "0x2"
        // in the ARP table test comes from.
        listing.text = NeighbourTable::formatListing(localAddress, 2, entries);
        return listing;
    }
};

// Neighbours differ by address alone; they share one MAC. With false as the last value the listing
// prints the entry as "dynamic".
NeighbourTable::Entry neighbour(const char *address)
{
    return { QString::fromLatin1(address), QStringLiteral("02:5a:00:00:00:01"), false };
}

// Calls fn with the bulk address dialog once it is on screen; the watch ends
// with owner (a test's local object), whether or not a dialog came.
void whenDialogShows(QObject *owner, const std::function<void(MultiIpSetting *)> &fn)
{
    // Call this before the launch, since the launcher may not return until the dialog closes; the
    // timer then fires from whatever event loop is running. The lambda keeps its own copy of fn,
    // so a temporary may be passed. As a child of owner the timer dies with it, which ends the
    // connection too.
    auto *timer = new QTimer(owner);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        const auto widgets = QApplication::topLevelWidgets();
        for (QWidget *widget : widgets) {
            auto *dialog = qobject_cast<MultiIpSetting *>(widget);
            if (dialog && dialog->isVisible()) {
                // Stopped before fn runs: fn may enter an event loop of its own, and a timer still
                // running would then find the same dialog and call fn a second time. The deletion
                // is deferred because this code runs inside the timer's own signal.
                timer->stop();
                timer->deleteLater();
                fn(dialog);
                return;
            }
        }
    });
    timer->start();
}

// The row must exist, as the item is used without a null check. An empty result means that no
// status has been set on the row yet.
QString statusText(MultiIpSetting &dialog, int row)
{
    return dialog.tableModel()->item(row, MultiIpSetting::ColStatus)->text();
}

// Fills the form as a user would, account included. A test that needs another account must change
// the fields after this call, or they are overwritten with installer / secret.
void setRange(MultiIpSetting &dialog, const QString &start, const QString &end,
              const QString &netmask = QStringLiteral("255.255.0.0"),
              const QString &gateway = QStringLiteral("10.81.0.254"))
{
    dialog.form()->IP_Multi_Start->setText(start);
    dialog.form()->IP_Multi_End->setText(end);
    dialog.form()->Netmask_Multi->setText(netmask);
    dialog.form()->Gateway_Multi->setText(gateway);
    dialog.form()->Username->setText(QStringLiteral("installer"));
    dialog.form()->Password->setText(QStringLiteral("secret"));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init() before each test and
// before each data row. The tests share the interface list, its selected index, the common account
// and the platform instance, all of them global to the process, so init() puts back what a test
// may have changed.
class TestBulkIpDialog : public QObject
{
    Q_OBJECT

private:
    // Holds the settings of the run, so the user's own are not touched; the folder is removed when
    // the test object goes.
    QTemporaryDir m_settings;
    // A member, so that it outlives the dialogs the tests create; the global instance pointer
    // refers to it from initTestCase() to cleanupTestCase().
    FakeNeighbours m_platform;

    // A page showing the table, with the rows of these MACs checked.
    void checkRows(UDiscoverForm &page, DeviceTable &table, const QStringList &macs)
    {
        page.updateTable(&table);
        // Emptied again after the page was built and filled, so that what is launched next finds
        // no interface even if the list has gained entries since init().
        nicList.clear();
        // Rows are matched by the MAC stored on the check box item, not by position, so the page's
        // sort order does not matter. A MAC that is not in the table is passed over silently, and
        // an empty list checks nothing.
        for (int row = 0; row < page.tableModel->rowCount(); ++row) {
            QStandardItem *box = page.tableModel->item(row, DeviceRows::ColCheck);
            if (macs.contains(box->data(RoleMac).toString()))
                box->setCheckState(Qt::Checked);
        }
    }

private slots:
    void initTestCase()
    {
        // Resources linked in from a static library do not register themselves, so this has to be
        // asked for before a dialog uses the images.
        Q_INIT_RESOURCE(images);
        testsupport::useTestSettings(QStringLiteral("tst_bulkip_dialog"), m_settings.path());
        PlatformServices::setInstance(&m_platform);
    }

    void init()
    {
        // With the list empty, index 0 points at no interface. Code that looks up the selected one
        // must cope with that, and it is why the rows that try to send end as "Failed".
        nicList.clear();
        selectedNicIndex = 0;
        m_platform.entries.clear();
        commonUsername.clear();
        commonPassword.clear();
    }

    void cleanupTestCase()
    {
        // Withdrawn before m_platform is destroyed, so that the global pointer does not outlive
        // the object.
        PlatformServices::setInstance(nullptr);
    }

    // ---- the launcher -------------------------------------------------------

    void launcherWithNothingChecked()
    {
        // The watcher has to exist before the launch: it closes the boxes, and without it a modal
        // box would wait for a click that never comes.
        MessageBoxWatcher boxes;
        DeviceTable table = tableOf({ device("QZ", "a", "00:1C:A8:30:00:01") });
        UDiscoverForm page;
        // Named so that the box's parent can be recognised by name below.
        page.setObjectName(QStringLiteral("page"));
        checkRows(page, table, {});
        launchMultiIpSetting(&page);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Bulk IP assignment"));
        QCOMPARE(boxes.last().text, QStringLiteral("Not found a selected checkbox."));
        QCOMPARE(boxes.last().icon, QMessageBox::Information);
        QCOMPARE(boxes.last().parentName, QStringLiteral("page"));
    }

    void launcherListsEachUnsupportedTvtModelOnce()
    {
        // Three recorders are refused, two of them with the same name, so the box must list two
        // names for three devices. The camera keeps tvtKind 1 and passes along with the QZ device.
        camInfo nvrA1 = device("TVT", "NVR-A", "00:18:AE:10:00:01");
        camInfo nvrA2 = device("TVT", "NVR-A", "00:18:AE:10:00:02");
        camInfo nvrB = device("TVT", "NVR-B", "00:18:AE:10:00:03");
        nvrA1.tvtKind = 0;
        nvrA2.tvtKind = 0;
        nvrB.tvtKind = 2;
        const camInfo camera = device("TVT", "z-camera", "00:18:AE:10:00:04");
        const camInfo qz = device("QZ", "y-qz", "00:1C:A8:30:00:01");
        DeviceTable table = tableOf({ nvrA1, nvrA2, nvrB, camera, qz });
        UDiscoverForm page;
        checkRows(page, table, table.keys());
        QSignalSpy rescans(&page, &UDiscoverForm::notifyDiscoverDevices);

        MessageBoxWatcher boxes;
        QStringList rowsShown;
        QObject watch;
        // The rows are copied here because the dialog is gone once the launch has returned.
        // Rejecting it is what lets the launch return.
        whenDialogShows(&watch, [&rowsShown](MultiIpSetting *dialog) {
            for (int row = 0; row < dialog->tableModel()->rowCount(); ++row)
                rowsShown << dialog->tableModel()->item(row, MultiIpSetting::ColMac)->text();
            dialog->reject();
        });
        // Goes through the page's own handler and its launcher hook, where the other tests call
        // the launch function directly.
        page.launchers.multiIpSetting = launchMultiIpSetting;
        page.clickedMultiIpSetting();

        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("IP Setting"));
        QCOMPARE(boxes.last().text, QStringLiteral("Not Supported Model\t\t\t\n\nNVR-A\nNVR-B"));
        QCOMPARE(boxes.last().icon, QMessageBox::NoIcon);
        QVERIFY(!boxes.last().hadParent);
        // The rest open in table order; no apply, so no new scan.
        QCOMPARE(rowsShown, (QStringList{ "00:1C:A8:30:00:01", "00:18:AE:10:00:04" }));
        // The dialog was closed without an apply, and only an apply calls for a new scan.
        QCOMPARE(rescans.count(), 0);
    }

    // After an apply the closing dialog asks the page for a new scan, which
    // starts only once the dialog has gone: the scan waits in local event
    // loops, during which nothing of the dialog may still run.
    void theScanAfterAnApplyStartsOnceTheDialogHasGone()
    {
        DeviceTable table = tableOf({ device("QZ", "a", "00:1C:A8:30:00:01") });
        UDiscoverForm page;
        checkRows(page, table, table.keys());
        QStringList dialogsAtScan;
        // allWidgets() also lists hidden widgets, so a dialog that has closed but is not yet
        // deleted would still be counted. The expected "0" therefore means destroyed, not just off
        // the screen.
        connect(&page, &UDiscoverForm::notifyDiscoverDevices, this, [&dialogsAtScan] {
            int open = 0;
            for (QWidget *widget : QApplication::allWidgets())
                open += qobject_cast<MultiIpSetting *>(widget) ? 1 : 0;
            dialogsAtScan << QString::number(open);
        });
        QObject watch;
        whenDialogShows(&watch, [](MultiIpSetting *dialog) {
            // One device and a range of one address, so the range check passes. The row then fails
            // for want of an interface, but that still counts as an apply.
            setRange(*dialog, QStringLiteral("10.81.50.10"), QStringLiteral("10.81.50.10"));
            dialog->form()->applyChanges_Multi->click();
            dialog->reject();
        });
        launchMultiIpSetting(&page);
        // Polls, because the scan may be asked for only after the launch has returned. The list
        // holds one entry per scan, so two scans already recorded at the first look would not
        // match either.
        QTRY_COMPARE(dialogsAtScan, QStringList{ "0" });
    }

    void launcherOpensNothingWhenEveryDeviceIsRefused()
    {
        camInfo nvr = device("TVT", "NVR-A", "00:18:AE:10:00:01");
        nvr.tvtKind = 3;
        DeviceTable table = tableOf({ nvr });
        UDiscoverForm page;
        checkRows(page, table, table.keys());
        MessageBoxWatcher boxes;
        bool dialogShown = false;
        QObject watch;
        // A dialog that did come up is rejected at once, so the test would fail instead of hanging
        // in the launch.
        whenDialogShows(&watch, [&dialogShown](MultiIpSetting *dialog) {
            dialogShown = true;
            dialog->reject();
        });
        launchMultiIpSetting(&page);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("IP Setting"));
        // The watch looks every 20 ms, so 100 ms gives it about five looks at a dialog that opens
        // late.
        QTest::qWait(100);
        QVERIFY(!dialogShown);
    }

    void onvifAndOstrelKeepTheDialogShut()
    {
        const camInfo cam1 = device("ONVIF", "Cam1", "00:1D:50:60:00:01");
        const camInfo cam = device("OSTREL", "Cam", "00:1D:50:70:00:01");
        const camInfo qz = device("QZ", "QZ camera", "00:1C:A8:30:00:01");
        DeviceTable table = tableOf({ cam1, cam, qz });
        MessageBoxWatcher boxes;
        MultiIpSetting dialog;
        // One refused device of these families is enough to turn the whole selection down,
        // although the QZ camera alone would be accepted. In the launcher's TVT check the refused
        // models are dropped and the rest still open.
        QVERIFY(!dialog.updateTable(&table, { cam1.mac, cam.mac, qz.mac }));
        QCOMPARE(boxes.count(), 1);
        // "Cam" occurs inside the names already listed, so it is not listed again.
        QCOMPARE(boxes.last().text,
                 QStringLiteral("<p>Below devices are not supported for Bulk IP assignment \n\n</p><p>Cam1\n</p>"));
        QVERIFY(!boxes.last().hadParent);
    }

    // ---- the form and the range -----------------------------------------------------

    void formAsBuilt()
    {
        // Set before the dialog is built, because it takes the account from here when it is
        // constructed; init() has left both empty.
        commonUsername = QStringLiteral("installer");
        commonPassword = QStringLiteral("secret");
        MultiIpSetting dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Bulk IP Assignment"));
        QVERIFY(dialog.form()->RadioDHCP_Multi->isHidden());
        QVERIFY(dialog.form()->RadioStaticIp_Multi->isChecked());
        QCOMPARE(dialog.form()->IP_Multi_Start->text(), QStringLiteral("192.168.0.100"));
        // A masked field with nothing typed gives back its separators alone, so an empty address
        // reads "..." and not an empty string. The range check has to treat that text as missing.
        QCOMPARE(dialog.form()->IP_Multi_End->text(), QStringLiteral("..."));
        QCOMPARE(dialog.form()->Netmask_Multi->text(), QStringLiteral("255.255.255.0"));
        QCOMPARE(dialog.form()->Gateway_Multi->text(), QStringLiteral("192.168.0.1"));
        QCOMPARE(dialog.form()->IP_Multi_Start->inputMask(), QStringLiteral("000.000.000.000"));
        QCOMPARE(dialog.form()->Username->text(), QStringLiteral("installer"));
        QCOMPARE(dialog.form()->Password->text(), QStringLiteral("secret"));
        QCOMPARE(dialog.form()->Password->echoMode(), QLineEdit::Password);

        // The factory choice needs no addresses, so their fields go off; going back to the static
        // choice must turn them on again.
        dialog.form()->RadioFactory_Multi->click();
        QVERIFY(!dialog.form()->IP_Multi_Start->isEnabled());
        QVERIFY(!dialog.form()->Gateway_Multi->isEnabled());
        dialog.form()->RadioStaticIp_Multi->click();
        QVERIFY(dialog.form()->IP_Multi_Start->isEnabled());
    }

    void tableRows()
    {
        camInfo qz = device("QZ", "Front", "00:1C:A8:30:00:01", "10.81.1.7");
        // The DHCP column has to tell "true", shown as "Enabled", from no information at all,
        // shown as "-"; the second device has its value cleared for that.
        qz.dhcp = QStringLiteral("true");
        camInfo rn = device("RN", "Back", "00:1C:A8:31:00:01", "10.81.1.8");
        rn.dhcp.clear();
        DeviceTable table = tableOf({ qz, rn });
        MultiIpSetting dialog;
        QVERIFY(dialog.updateTable(&table, { qz.mac, rn.mac }));
        QStandardItemModel *model = dialog.tableModel();
        QCOMPARE(model->columnCount(), 8);
        QStringList headers;
        for (int column = 0; column < 8; ++column)
            headers << model->horizontalHeaderItem(column)->text();
        QCOMPARE(headers, (QStringList{ "Name", "MAC Address", "IP Address", "Netmask", "Gateway", "Port", "DHCP",
                                        "Status" }));
        QCOMPARE(model->item(0, 0)->text(), QStringLiteral("Front"));
        // The rows carry data besides their text: the first column holds the family key and the
        // status column the device's MAC.
        QCOMPARE(model->item(0, 0)->data(RoleFamilyKey).toString(), QStringLiteral("QZ"));
        QCOMPARE(model->item(0, 2)->text(), QStringLiteral("10.81.1.7"));
        QCOMPARE(model->item(0, 6)->text(), QStringLiteral("Enabled"));
        QCOMPARE(model->item(1, 6)->text(), QStringLiteral("-"));
        QCOMPARE(model->item(1, 7)->data(RoleMac).toString(), QStringLiteral("00:1C:A8:31:00:01"));
        QCOMPARE(model->item(1, 7)->text(), QString());
    }

    void refusedRangesShowTheirLines_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("lines");
        // Ends included, .10 to .13 is four addresses for the three selected devices.
        QTest::newRow("one too many") << "10.81.50.10" << "10.81.50.13"
                                      << "<p>IP range is different from number of devices selected \n</p>";
        QTest::newRow("end left empty")
            << "10.81.50.10" << ""
            << "<p>Configured End IP: ...\n</p><p>Configured IP range : 10.81.50.10 - ...\n</p>"
               "<p>IP range is different from number of devices selected \n</p>";
        // The start lies above the end, so there is no range to count: only the range line is
        // expected, without the line about the number of devices.
        QTest::newRow("two networks") << "10.81.51.10" << "10.81.50.12"
                                      << "<p>Configured IP range : 10.81.51.10 - 10.81.50.12\n</p>";
        // .100 to .102 is three addresses for three devices, so the count is right and only the
        // conflict is reported.
        QTest::newRow("a neighbour in the range") << "10.81.50.100" << "10.81.50.102"
                                                  << "<p>Conflict IP: 10.81.50.101\n</p>";
    }
    void refusedRangesShowTheirLines()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, lines);
        m_platform.entries = { neighbour("10.81.50.101"), neighbour("10.81.50.1") };
        DeviceTable table = tableOf({ device("QZ", "a", "00:1C:A8:30:00:01"), device("QZ", "b", "00:1C:A8:30:00:02"),
                                      device("QZ", "c", "00:1C:A8:30:00:03") });
        MultiIpSetting dialog;
        QVERIFY(dialog.updateTable(&table, table.keys()));
        setRange(dialog, start, end);
        MessageBoxWatcher boxes;
        dialog.form()->applyChanges_Multi->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text,
                 QStringLiteral("<p>Improper configurations for the following settings: \n\n</p>") + lines);
        QCOMPARE(boxes.last().icon, QMessageBox::Warning);
        QCOMPARE(boxes.last().styleSheet, QStringLiteral("p {text-align: center;}"));
        QVERIFY(!boxes.last().hadParent);
        // Nothing changed: no status, no busy state.
        QCOMPARE(statusText(dialog, 0), QString());
        // A refused range must leave the dialog ready for another try, with the button still on.
        QVERIFY(!dialog.isBusy());
        QVERIFY(dialog.form()->applyChanges_Multi->isEnabled());
    }

    void neighbourThatOnlyStartsLikeAnAllottedAddress()
    {
        m_platform.entries = { neighbour("10.0.0.105") };
        DeviceTable table = tableOf({ device("QZ", "a", "00:1C:A8:30:00:01") });
        MultiIpSetting dialog;
        QVERIFY(dialog.updateTable(&table, table.keys()));
        setRange(dialog, QStringLiteral("10.0.0.10"), QStringLiteral("10.0.0.10"), QStringLiteral("255.0.0.0"),
                 QStringLiteral("10.0.0.1"));
        MessageBoxWatcher boxes;
        dialog.form()->applyChanges_Multi->click();
        QCOMPARE(boxes.count(), 0);
        // The allotted addresses are looked up by MAC, not by row.
        QCOMPARE(dialog.allottedAddresses().value("00:1C:A8:30:00:01"), QStringLiteral("10.0.0.10"));
    }

    void theNeighbourListIsTakenWhenTheTableFillsAndOnRequest()
    {
        // init() does not reset the counter, and earlier tests have filled tables of their own.
        m_platform.listed = 0;
        DeviceTable table = tableOf({ device("QZ", "a", "00:1C:A8:30:00:01") });
        MultiIpSetting dialog;
        QVERIFY(dialog.updateTable(&table, table.keys()));
        QCOMPARE(m_platform.listed, 1);
        // An address that appeared later is not known until "Arp Table".
        m_platform.entries = { neighbour("10.81.50.10") };
        setRange(dialog, QStringLiteral("10.81.50.10"), QStringLiteral("10.81.50.10"));
        MessageBoxWatcher boxes;
        dialog.form()->arpTable->click();
        // Waits, as the box need not be up when the click returns. It is not modal, so the dialog
        // stays usable while it is open.
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(m_platform.listed, 2);
        QCOMPARE(boxes.last().modality, Qt::NonModal);
        QCOMPARE(boxes.last().styleSheet, QStringLiteral("QLabel{min-width: 350px;}"));
        // The interface address is empty because there is no interface, which leaves nothing
        // between "Interface:" and the dashes.
        QCOMPARE(boxes.last().text, QStringLiteral("\nInterface:  --- 0x2\n"
                                                   "  Internet Address      Physical Address      Type\n"
                                                   "  10.81.50.10           02-5a-00-00-00-01     dynamic\n"));
        // The table is not filled again, so the conflict shows that the button also renewed the
        // list the range check uses. The count of 2 is the listing plus this warning.
        dialog.form()->applyChanges_Multi->click();
        QTRY_COMPARE(boxes.count(), 2);
        QCOMPARE(boxes.last().text, QStringLiteral("<p>Improper configurations for the following settings: \n\n</p>"
                                                   "<p>Conflict IP: 10.81.50.10\n</p>"));
    }

    void leadingZerosAreTheNumbersTheySpell()
    {
        DeviceTable table = tableOf({ device("QZ", "a", "00:1C:A8:30:00:01"), device("QZ", "b", "00:1C:A8:30:00:02"),
                                      device("QZ", "c", "00:1C:A8:30:00:03") });
        MultiIpSetting dialog;
        QVERIFY(dialog.updateTable(&table, { "00:1C:A8:30:00:01", "00:1C:A8:30:00:02", "00:1C:A8:30:00:03" }));
        setRange(dialog, QStringLiteral("010.081.050.008"), QStringLiteral("10.81.50.10"),
                 QStringLiteral("255.255.000.000"), QStringLiteral("010.081.000.254"));
        MessageBoxWatcher boxes;
        dialog.form()->applyChanges_Multi->click();
        QCOMPARE(boxes.count(), 0);
        // The addresses are given out in ascending order over the rows and written without the
        // leading zeros that were typed.
        const QHash<QString, QString> allotted = dialog.allottedAddresses();
        QCOMPARE(allotted.value("00:1C:A8:30:00:01"), QStringLiteral("10.81.50.8"));
        QCOMPARE(allotted.value("00:1C:A8:30:00:02"), QStringLiteral("10.81.50.9"));
        QCOMPARE(allotted.value("00:1C:A8:30:00:03"), QStringLiteral("10.81.50.10"));
    }

    void anEmptyUserNameStopsTheApply()
    {
        DeviceTable table = tableOf({ device("QZ", "a", "00:1C:A8:30:00:01") });
        MultiIpSetting dialog;
        QSignalSpy rescans(&dialog, &MultiIpSetting::search);
        QVERIFY(dialog.updateTable(&table, table.keys()));
        setRange(dialog, QStringLiteral("10.81.50.10"), QStringLiteral("10.81.50.10"));
        // Cleared after setRange(), which would otherwise fill it in again. Range and count are
        // valid here, so only the account can stop the apply.
        dialog.form()->Username->clear();
        MessageBoxWatcher boxes;
        dialog.form()->applyChanges_Multi->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Fill in the camera account."));
        QCOMPARE(boxes.last().icon, QMessageBox::Information);
        QCOMPARE(boxes.last().styleSheet, QStringLiteral("p {text-align: center;}"));
        // The check comes before any change: no row gets a status and no address is allotted.
        QCOMPARE(statusText(dialog, 0), QString());
        QVERIFY(dialog.allottedAddresses().isEmpty());
    }

    // ---- statuses ------------------------------------------------------------------------

    void statusLooks_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("foreground");
        QTest::newRow("in progress") << 2 << "In progress" << QColor(Qt::white) << QColor(Qt::black);
        QTest::newRow("completed") << 3 << "Completed" << QColor(Qt::green) << QColor(Qt::black);
        QTest::newRow("failed") << 4 << "Failed" << QColor(Qt::red) << QColor(Qt::white);
        QTest::newRow("login failed") << 5 << "Login failed" << QColor(Qt::red) << QColor(Qt::white);
        // Codes 5 and 6 look the same to the user; only the code kept under RoleStatus tells them
        // apart.
        QTest::newRow("password rejected") << 6 << "Login failed" << QColor(Qt::red) << QColor(Qt::white);
        QTest::newRow("completed, reboot") << 7 << "Completed - Camera will be rebooted" << QColor(Qt::green)
                                           << QColor(Qt::black);
        // Silence is a failure and looks like one.
        QTest::newRow("no response") << 10 << "No Response" << QColor(Qt::red) << QColor(Qt::white);
    }
    void statusLooks()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QColor, background);
        QFETCH(QColor, foreground);
        MultiIpSetting dialog;
        QStandardItem item;
        // The item belongs to no table, so setStatus() has to work from the item and the code
        // alone.
        dialog.setStatus(&item, code);
        QCOMPARE(item.text(), text);
        QCOMPARE(item.background().color(), background);
        QCOMPARE(item.foreground().color(), foreground);
        QCOMPARE(item.data(RoleStatus).toInt(), code);
        QCOMPARE(item.textAlignment(), Qt::AlignCenter);
    }

    void notSupportedAndUnknownCodes()
    {
        MultiIpSetting dialog;
        QStandardItem item;
        // Painted red first, so that the check below can tell a background left alone from one
        // that was set anew.
        dialog.setStatus(&item, Failed);
        dialog.setStatus(&item, NotSupported);
        QCOMPARE(item.text(), QStringLiteral("Not supported"));
        QCOMPARE(item.background().color(), QColor(Qt::red));   // left as it was
        QCOMPARE(item.data(RoleStatus).toInt(), int(NotSupported));
        // A code without a look of its own changes neither the text nor the stored code, so the
        // item still says what the last known code left there.
        dialog.setStatus(&item, 42);
        QCOMPARE(item.text(), QStringLiteral("Not supported"));
        QCOMPARE(item.data(RoleStatus).toInt(), int(NotSupported));
        dialog.setStatus(nullptr, Completed);   // ignored
    }

    // ---- the apply ----------------------------------------------------------------------------

    void rowsThatCouldSendNothingFail()
    {
        // One device of each family, so each family's own way of sending is tried. The last two
        // carry addresses that fail before any request is made.
        const QList<camInfo> devices = {
            device("QZ", "1 qz", "00:1C:A8:30:00:01"),     device("RN", "2 rn", "00:1C:A8:31:00:01"),
            device("OMV", "3 omv", "00:1C:A8:61:00:01"),   device("HITRON", "4 hitron", "00:1C:A8:51:00:01"),
            device("TVT", "5 tvt", "00:18:AE:10:00:71"),   device("GLINT", "6 glint", "00:1C:A8:30:00:02"),
            device("TRUEN", "7 truen", "00:1C:A8:71:00:01"), device("MOLT", "8 molt", "00:1C:A8:41:00:01"),
            // An address that cannot go into a URL: nothing leaves the PC.
            device("ETRO", "9 etro", "00:1C:A8:91:00:01", "10.81.01.1"),
            device("TONMIND", "10 tonmind", "00:1C:A8:81:00:01", "10.81.1.1:80"),
        };
        DeviceTable table = tableOf(devices);
        QStringList macs;
        for (const camInfo &info : devices)
            macs << info.mac;
        MultiIpSetting dialog;
        QSignalSpy rescans(&dialog, &MultiIpSetting::search);
        QVERIFY(dialog.updateTable(&table, macs));
        // .10 to .19 is ten addresses for the ten devices.
        setRange(dialog, QStringLiteral("10.81.50.10"), QStringLiteral("10.81.50.19"));
        // The click returns only after the rows have been walked, so the statuses can be read
        // straight away. The busy state lasts longer and ends at a later timer tick, hence the
        // wait below.
        dialog.form()->applyChanges_Multi->click();

        const QStringList expected = { "Failed", "Failed", "Failed", "Failed", "Failed",
                                       "Failed", "Failed", "Failed", "Failed", "Failed" };
        QStringList shown;
        for (int row = 0; row < devices.size(); ++row)
            shown << statusText(dialog, row);
        QCOMPARE(shown, expected);
        QCOMPARE(dialog.tableModel()->item(0, MultiIpSetting::ColStatus)->background().color(), QColor(Qt::red));
        // The next tick of the status timer finds nothing in progress.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QVERIFY(dialog.form()->applyChanges_Multi->isEnabled());
        QVERIFY(dialog.form()->groupBox_ip->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        // The dialog is still open here; the request for a scan belongs to closing it after an
        // apply.
        QCOMPARE(rescans.count(), 0);
    }

    // The OMV text is key=value pairs joined by "&", with no escaping: a
    // name or an account holding "&" or "=" would tear it apart, so the row
    // is not sent and says why, as the single-camera dialog refuses such
    // text. The account counts only for a camera that asks for one.
    void omvTextThatWouldBreakTheMessageIsNotSent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("authRequired");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("status");
        const QString refused = QStringLiteral("Not sent: \"&\" or \"=\" in the name or account");
        QTest::newRow("name with =") << "Cam=1" << false << "installer" << "secret" << refused;
        QTest::newRow("name with &") << "Gate&Yard" << false << "installer" << "secret" << refused;
        QTest::newRow("user with =") << "Gate" << true << "ad=min" << "secret" << refused;
        // Unescaped, this password would end at "x" and the rest would be read as a further pair,
        // action=setdhcpip.
        QTest::newRow("password adding a command") << "Gate" << true << "installer" << "x&action=setdhcpip"
                                                   << refused;
        // No interface here, so a row that may go fails for want of an address.
        QTest::newRow("account of a camera that does not ask") << "Gate" << false << "ad=min" << "a&b" << "Failed";
        // "Failed" shows that the text check let the row through: it got as far as sending and
        // found no local address.
        QTest::newRow("plain text") << "Gate" << true << "installer" << "secret" << "Failed";
    }
    void omvTextThatWouldBreakTheMessageIsNotSent()
    {
        QFETCH(QString, name);
        QFETCH(bool, authRequired);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, status);
        camInfo omv = device("OMV", name, "00:1C:A8:61:00:01");
        omv.authRequired = authRequired;
        DeviceTable table = tableOf({ omv });
        MultiIpSetting dialog;
        QVERIFY(dialog.updateTable(&table, { omv.mac }));
        setRange(dialog, QStringLiteral("10.81.50.10"), QStringLiteral("10.81.50.10"));
        // Comes after setRange(), which puts in an account of its own.
        dialog.form()->Username->setText(user);
        dialog.form()->Password->setText(password);
        dialog.form()->applyChanges_Multi->click();
        QCOMPARE(statusText(dialog, 0), status);
        QCOMPARE(dialog.tableModel()->item(0, MultiIpSetting::ColStatus)->background().color(), QColor(Qt::red));
        // Lets the status timer settle before the dialog goes out of scope.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
    }

    void assignStaysOffDuringTheApplyAndClosingStopsIt()
    {
        QList<camInfo> devices;
        QStringList macs;
        // The numbers are padded to two digits, so sorting by name or by MAC gives the same order
        // as creation. That lets rows 0 and 39 stand for the first and the last device.
        for (int i = 1; i <= 40; ++i) {
            devices << device("QZ", QStringLiteral("cam %1").arg(i, 2, 10, QLatin1Char('0')),
                              QStringLiteral("00:1C:A8:30:01:%1").arg(i, 2, 10, QLatin1Char('0')));
            macs << devices.last().mac;
        }
        DeviceTable table = tableOf(devices);
        MultiIpSetting dialog;
        QSignalSpy rescans(&dialog, &MultiIpSetting::search);
        QVERIFY(dialog.updateTable(&table, macs));
        // .10 to .49 is forty addresses for the forty devices, enough rows for the walk to be
        // still under way when the watch closes the dialog.
        setRange(dialog, QStringLiteral("10.81.50.10"), QStringLiteral("10.81.50.49"));

        bool sawApplying = false;
        bool assignEnabledDuringApply = true;
        bool cursorBusy = false;
        int ticksDuringApply = 0;
        QTimer watch;
        watch.setInterval(10);
        // These ticks arrive only because the apply lets events run between rows. What is captured
        // by reference lives on this function's stack, and the watch is stopped before the checks.
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!dialog.isApplying())
                return;
            sawApplying = true;
            ++ticksDuringApply;
            // Turns false at the first tick that finds the button off and then stays false.
            // cursorBusy, by contrast, holds what the latest tick saw.
            assignEnabledDuringApply = assignEnabledDuringApply && dialog.form()->applyChanges_Multi->isEnabled();
            cursorBusy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
            // Compared with == so that the dialog is rejected once, at the tenth tick, some 100 ms
            // into the walk.
            if (ticksDuringApply == 10)
                dialog.reject();
        });
        watch.start();
        // Queued, so that the click happens inside the loop of exec() below and the reject has a
        // running dialog to end.
        QTimer::singleShot(0, dialog.form()->applyChanges_Multi, &QPushButton::click);
        dialog.exec();
        watch.stop();

        QVERIFY(sawApplying);
        QVERIFY(!assignEnabledDuringApply);
        QVERIFY(cursorBusy);
        QVERIFY(!dialog.isApplying());
        // The walk stopped part way: the first rows were handled, the last not.
        QCOMPARE(statusText(dialog, 0), QStringLiteral("Failed"));
        // The rows are marked in progress before the walk starts, so one that was never reached
        // keeps that text.
        QCOMPARE(statusText(dialog, 39), QStringLiteral("In progress"));
    }

    void closingAfterAnApplyRestoresTheCursorAndAsksForAScan()
    {
        DeviceTable table = tableOf({ device("QZ", "a", "00:1C:A8:30:00:01"), device("RN", "b", "00:1C:A8:31:00:01") });
        // On the heap, so that it can be deleted before the last checks. The spy keeps its own
        // record and can still be read afterwards.
        auto *dialog = new MultiIpSetting;
        QSignalSpy rescans(dialog, &MultiIpSetting::search);
        QVERIFY(dialog->updateTable(&table, { "00:1C:A8:30:00:01", "00:1C:A8:31:00:01" }));
        setRange(*dialog, QStringLiteral("10.81.50.10"), QStringLiteral("10.81.50.11"));
        // Interrupt the apply in its first pause: the second row stays in
        // progress, and the run, its busy cursor with it, ends with the close.
        QTimer::singleShot(0, dialog, [dialog] { dialog->done(QDialog::Rejected); });
        dialog->form()->applyChanges_Multi->click();
        QCOMPARE(statusText(*dialog, 0), QStringLiteral("Failed"));
        QCOMPARE(statusText(*dialog, 1), QStringLiteral("In progress"));
        QVERIFY(!dialog->isBusy());
        QVERIFY(!QApplication::overrideCursor());
        delete dialog;
        // Read after the deletion, so it covers both the close and the destruction: together they
        // may ask for one scan, not two.
        QCOMPARE(rescans.count(), 1);
        QVERIFY(!QApplication::overrideCursor());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestBulkIpDialog)
#include "tst_bulkip_dialog.moc"
