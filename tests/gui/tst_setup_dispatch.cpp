/*
 * Checks what appears when a device's setup is asked for: a dialog, a notice, a web page or
 * nothing. Each test puts made-up records into the main window's discovery page through show(),
 * then calls networkSetup() with a MAC or emits a double-click on a cell. DialogRecorder and
 * MessageBoxWatcher are created before that call and note what comes up while it runs; the URL
 * catcher and the recording wire, shared by the tests, hold the pages opened and the data sent.
 * initTestCase() installs these two before it builds the window, and init() clears their logs and
 * restores the common account for each row.
 */
#include "DialogCloser.h"
#include "MessageBoxWatcher.h"
#include "RecordingWire.h"
#include "TestSettings.h"
#include "UrlCatcher.h"

#include "app/MainWindow.h"
#include "base/ProcessState.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/DeviceTableRoles.h"
#include "devicelist/UDiscoverForm.h"
#include "setup/NetworkSetupDispatch.h"

#include <QDesktopServices>
#include <QDialog>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The dispatch from a row of the page: which dialog each family gets, with
// which window flags and icon, and the notices and web pages in place of a
// dialog. The page is the main window's, so the opener it installs is the
// one tested.
namespace {

// ipVersion and linkState are left as camInfo sets them; tests that depend on them fill them in on
// the returned copy. The zeroed reply holds no MAC text, which does not matter here since no RN
// dialog is asked to send.
camInfo device(const QString &family, const QString &mac)
{
    camInfo c;
    c.type = family;
    c.name = family + QStringLiteral(" device");
    c.model = QStringLiteral("M-100");
    c.mac = mac;
    c.ip = QStringLiteral("10.81.3.3");
    c.netmask = QStringLiteral("255.255.0.0");
    c.gateway = QStringLiteral("10.81.0.254");
    c.dhcp = QStringLiteral("false");
    c.webPort = QStringLiteral("80");
    c.httpPort = QStringLiteral("80");
    c.rawReply = QByteArray(371, '\0');
    return c;
}

// What the dispatch opened, read from each dialog before the closer ends
// it; play, when set, acts as the user first.
struct OpenedDialog
{
    QString className;
    Qt::WindowFlags flags;
    bool hadParent = false;
    bool isWindow = false;
    QIcon windowIcon;
};

class DialogRecorder
{
public:
    DialogRecorder()
    {
        // The snapshot is taken before play acts, so flags and icon are those the dialog was
        // opened with. The lambda keeps a pointer to this recorder, which therefore must stay
        // where it was created and not be copied.
        closer.onDialog = [this](QDialog *dialog) {
            opened << OpenedDialog{ QString::fromLatin1(dialog->metaObject()->className()), dialog->windowFlags(),
                                    dialog->parentWidget() != nullptr, dialog->isWindow(), dialog->windowIcon() };
            if (play)
                play(dialog);
        };
    }
    DialogCloser closer;
    QList<OpenedDialog> opened;
    std::function<void(QDialog *)> play;
};

// QIcon has no comparison of its own, so both icons are drawn at 32 by 32 and compared as pixels;
// the common format keeps a difference in pixel format from counting.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestSetupDispatch : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_settings;
    UrlCatcher m_browser;
    std::shared_ptr<WireLog> m_wire;
    // A pointer, because the window is built after initTestCase() has set up the test settings,
    // the resources and the wire, and has to go before the wire is taken down.
    std::unique_ptr<MainWindow> m_window;
    QHash<QString, camInfo> m_devices;

    UDiscoverForm *page() { return m_window->discoverPage(); }

    void show(const QList<camInfo> &records)
    {
        // The page gets a pointer to m_devices, not a copy, so the hash is a member that lives on
        // after show(). It is keyed by MAC: two records with the same MAC would leave one entry.
        m_devices.clear();
        for (const camInfo &record : records)
            m_devices.insert(record.mac, record);
        page()->updateTable(&m_devices);
    }

    QModelIndex cell(const QString &mac, int column)
    {
        // Rows are looked up in the view's own model, by the MAC stored in the check column, so
        // the index fits the view whatever order the rows are in. An unknown MAC gives an invalid
        // index, which the caller has to test for.
        const QAbstractItemModel *view = page()->utableDiscover->model();
        for (int row = 0; row < view->rowCount(); ++row) {
            if (view->index(row, DeviceRows::ColCheck).data(RoleMac).toString() == mac)
                return view->index(row, column);
        }
        return QModelIndex();
    }

private slots:
    void initTestCase()
    {
        testsupport::useTestSettings(QStringLiteral("tst_setup_dispatch"), m_settings.path());
        // Resources linked in from a static library are not registered by themselves; they need
        // this call before icons such as :img/qz-window-logo.png can be loaded.
        Q_INIT_RESOURCE(images);
        m_wire = RecordingWire::install();
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_browser, "open");
        m_window = std::make_unique<MainWindow>();
        // Loopback stands in for the selected interface; the wire records.
        nicList = { QNetworkInterface::interfaceFromName(QStringLiteral("lo")) };
        selectedNicIndex = 0;
    }

    void cleanupTestCase()
    {
        m_window.reset();
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        RecordingWire::uninstall();
    }

    void init()
    {
        m_wire->clear();
        m_browser.urls.clear();
        // glintDialogGetsTheCommonAccount() changes this pair; setting it anew before each row
        // keeps the tests independent of their order.
        commonUsername = QStringLiteral("admin");
        commonPassword = QStringLiteral("1234");
    }

    void eachFamilyGetsItsSetup_data()
    {
        QTest::addColumn<camInfo>("record");
        QTest::addColumn<QString>("dialog");     // class name; empty: none opens
        QTest::addColumn<QStringList>("boxes");  // texts of the notices shown

        const QString linkAdvice = "\nPlease connect to 1Gbps network to continue the configuration.";
        // The link state becomes the last digit of the MAC, so state 2 gives 02:5A:00:00:09:02; it
        // has to be a single digit to keep the MAC's form. State 0 is the one for which the MOLT
        // and MINI rows expect a dialog.
        auto storage = [](const QString &family, int linkState) {
            camInfo c = device(family, "02:5A:00:00:09:0" + QString::number(linkState));
            c.linkState = linkState;
            return c;
        };
        QTest::newRow("QZ") << device("QZ", "02:5A:00:00:00:01") << "qzNetworkSetup" << QStringList();
        QTest::newRow("RN") << device("RN", "02:5A:00:00:00:02") << "rnNetworkSetup" << QStringList();
        QTest::newRow("OMV") << device("OMV", "00:1F:54:00:00:09") << "NetworkSetup" << QStringList();
        QTest::newRow("ETRO") << device("ETRO", "00:1C:A8:91:00:01") << "EtroNetworkSetup" << QStringList();
        QTest::newRow("HITRON") << device("HITRON", "00:1B:D3:00:00:21") << "HitronNetworkSetup" << QStringList();
        // The prefix 00:0A:61 counts at the start of the MAC alone; here the same bytes begin one
        // place later and the device keeps the RN dialog.
        QTest::newRow("RN with the encoder prefix further on")
            << device("RN", "02:00:0A:61:00:02") << "rnNetworkSetup" << QStringList();
        // Whatever the letter case of the prefix, the encoder-protocol
        // devices get their own dialog, never the RN one.
        QTest::newRow("RN encoder-protocol device")
            << device("RN", "00:0a:61:00:00:03") << "CellinxSettingDialog" << QStringList();
        for (const char *family : { "TVT", "TONMIND", "TRUEN" })
            QTest::newRow(family) << device(family, "02:5A:00:00:02:01") << "tvtNetworkSetup" << QStringList();
        QTest::newRow("MOLT on a slow link")
            << storage("MOLT", 2) << ""
            << QStringList{ "Halvard NAS requires minimum 1Gbps network connection." + linkAdvice };
        QTest::newRow("MINI on a slow link")
            << storage("MINI", 2) << ""
            << QStringList{ "Halvard MINI requires minimum 1Gbps network connection." + linkAdvice };
        // Link state 2 brings the notice and 0 the dialog; for 1 and 3 these rows expect neither.
        QTest::newRow("MOLT, link state 1") << storage("MOLT", 1) << "" << QStringList();
        QTest::newRow("MINI, link state 3") << storage("MINI", 3) << "" << QStringList();
        QTest::newRow("ONVIF") << device("ONVIF", "02:5A:00:00:00:04") << ""
                               << QStringList{ "This Site cannot set up IP Configuration." };
        QTest::newRow("unknown family") << device("XYZ", "02:5A:00:00:00:05") << ""
                                        << QStringList{ "This Site cannot set up IP Configuration." };
        QTest::newRow("GLINT") << device("GLINT", "02:5A:00:00:01:02") << "GlintNetwork" << QStringList();
        QTest::newRow("MOLT, gigabit") << storage("MOLT", 0) << "MoltNetworkSetup" << QStringList();
        QTest::newRow("MINI, gigabit") << storage("MINI", 0) << "MoltNetworkSetup" << QStringList();
        // The rack appliance's dialog opens whatever its link.
        QTest::newRow("iSCSI, gigabit") << storage("iSCSI", 0) << "iSCSINetworkSetup" << QStringList();
        QTest::newRow("iSCSI on a slow link") << storage("iSCSI", 2) << "iSCSINetworkSetup" << QStringList();
    }
    void eachFamilyGetsItsSetup()
    {
        QFETCH(camInfo, record);
        QFETCH(QString, dialog);
        QFETCH(QStringList, boxes);
        show({ record });
        // The watchers must exist before networkSetup(), because boxes and dialogs come and go
        // inside that call and the checks below read what was noted.
        MessageBoxWatcher watcher;
        DialogRecorder dialogs;
        QSignalSpy scans(page(), &UDiscoverForm::notifyDiscoverDevices);

        // From the row's "Settings" button.
        page()->networkSetup(record.mac);

        QCOMPARE(dialogs.opened.size(), dialog.isEmpty() ? 0 : 1);
        if (!dialog.isEmpty()) {
            const OpenedDialog &seen = dialogs.opened.first();
            QCOMPARE(seen.className, dialog);
            QVERIFY(seen.isWindow);
            QVERIFY(!seen.hadParent);
            QVERIFY(seen.flags.testFlag(Qt::WindowSystemMenuHint));
            QVERIFY(seen.flags.testFlag(Qt::WindowCloseButtonHint));
            QVERIFY(!seen.flags.testFlag(Qt::WindowMinimizeButtonHint));
            QVERIFY(!seen.flags.testFlag(Qt::WindowMaximizeButtonHint));
            QVERIFY(!seen.flags.testFlag(Qt::WindowContextHelpButtonHint));
            // The recorder's dialog has no window icon of its own.
            if (dialog != QLatin1String("GlintNetwork"))
                QCOMPARE(iconImage(seen.windowIcon), iconImage(QIcon(":img/qz-window-logo.png")));
        }
        QCOMPARE(watcher.texts(), boxes);
        if (!boxes.isEmpty()) {
            // Two kinds of notice are told apart by their text: the one for families without a
            // setup is an information box owned by the page, the one for slow links a warning
            // without parent or title, whose style sheet centres its paragraphs.
            const MessageBoxWatcher::Seen &box = watcher.seen().first();
            if (boxes.first().startsWith("This Site")) {
                QCOMPARE(box.title, QStringLiteral("IP Configuration"));
                QCOMPARE(box.icon, QMessageBox::Information);
                QVERIFY(box.hadParent); // the page
            } else {
                QCOMPARE(box.icon, QMessageBox::Warning);
                QCOMPARE(box.title, QString());
                QVERIFY(!box.hadParent);
                QCOMPARE(box.styleSheet, QStringLiteral("p {text-align: center;}"));
            }
        }
        // Whatever happened, nothing is sent, no scan starts and the table
        // keeps its row.
        QVERIFY(m_wire->sent.isEmpty());
        QCOMPARE(scans.count(), 0);
        QCOMPARE(m_devices.size(), 1);
        QCOMPARE(page()->utableDiscover->model()->rowCount(), 1);
        QVERIFY(m_browser.urls.isEmpty());
    }

    // The ETRO dialog works on the page's account pair: typed into one
    // dialog, it stays for the later ones of the run.
    void etroDialogKeepsThePagesAccountPair()
    {
        const camInfo etro = device("ETRO", "00:1C:A8:91:00:01");
        show({ etro });
        // Values unlike the common account, admin and 1234, show what the dialog wrote: once
        // "operator" is typed the pair holds the typed user, while the password is the common 1234
        // and no longer "pass".
        page()->etroDefaultUser = QStringLiteral("root");
        page()->etroDefaultPassword = QStringLiteral("pass");
        MessageBoxWatcher watcher;
        DialogRecorder dialogs;
        dialogs.play = [](QDialog *dialog) {
            QLineEdit *user = dialog->findChild<QLineEdit *>(QStringLiteral("Username"));
            QVERIFY(user);
            user->selectAll();
            QTest::keyClicks(user, "operator");
        };
        page()->networkSetup(etro.mac);
        QCOMPARE(dialogs.opened.size(), 1);
        QCOMPARE(page()->etroDefaultUser, QStringLiteral("operator"));
        QCOMPARE(page()->etroDefaultPassword, QStringLiteral("1234"));

        // The next dialog shows the common account again; the pair stays.
        dialogs.play = nullptr;
        page()->networkSetup(etro.mac);
        QCOMPARE(page()->etroDefaultUser, QStringLiteral("operator"));
    }

    void unknownMacOpensNothing()
    {
        show({ device("QZ", "02:5A:00:00:00:01") });
        MessageBoxWatcher watcher;
        DialogRecorder dialogs;
        page()->networkSetup(QStringLiteral("02:5a:00:00:00:01")); // the key is exact
        page()->networkSetup(QString());
        QVERIFY(dialogs.opened.isEmpty());
        QVERIFY(watcher.seen().isEmpty());
    }

    // A double-click on any cell but "Ping Test" is the row's "Settings".
    void doubleClickOpensTheRowsSetup_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("boxes");
        // The columns are cast because QTest demands that a streamed value has exactly the type
        // given to addColumn, here int.
        QTest::newRow("QZ name") << "QZ" << int(DeviceRows::ColName) << "qzNetworkSetup" << QStringList();
        QTest::newRow("QZ settings") << "QZ" << int(DeviceRows::ColSettings) << "qzNetworkSetup" << QStringList();
        QTest::newRow("QZ ping") << "QZ" << int(DeviceRows::ColPing) << "" << QStringList();
        QTest::newRow("RN address") << "RN" << int(DeviceRows::ColIp) << "rnNetworkSetup" << QStringList();
        QTest::newRow("ONVIF model") << "ONVIF" << int(DeviceRows::ColModel) << ""
                                     << QStringList{ "This Site cannot set up IP Configuration." };
        // The "Settings" cell of a family without a setup carries no MAC.
        QTest::newRow("ONVIF settings") << "ONVIF" << int(DeviceRows::ColSettings) << "" << QStringList();
        QTest::newRow("ONVIF ping") << "ONVIF" << int(DeviceRows::ColPing) << "" << QStringList();
    }
    void doubleClickOpensTheRowsSetup()
    {
        QFETCH(QString, family);
        QFETCH(int, column);
        QFETCH(QString, dialog);
        QFETCH(QStringList, boxes);
        const camInfo record = device(family, "02:5A:00:00:00:0A");
        show({ record });
        MessageBoxWatcher watcher;
        DialogRecorder dialogs;
        const QModelIndex index = cell(record.mac, column);
        QVERIFY(index.isValid());
        emit page()->utableDiscover->doubleClicked(index);
        QCOMPARE(dialogs.opened.size(), dialog.isEmpty() ? 0 : 1);
        if (!dialog.isEmpty())
            QCOMPARE(dialogs.opened.first().className, dialog);
        QCOMPARE(watcher.texts(), boxes);
    }

    // The QZ dialog writes the engine's counter into its packets and moves
    // it on through the page: once per Reboot, twice per Apply.
    void qzDialogRunsOnTheEnginesCounter()
    {
        const camInfo record = device("QZ", "02:5A:00:00:00:01");
        show({ record });
        m_window->discoveryEngine().packetSequence = 0x1ab;
        DialogRecorder dialogs;
        // The lambda refers to this variable, so changing it later makes the same play press Apply
        // in the second dialog.
        QString button = QStringLiteral("Reboot");
        dialogs.play = [&button](QDialog *dialog) { dialog->findChild<QPushButton *>(button)->click(); };

        page()->networkSetup(record.mac);
        QCOMPARE(m_window->discoveryEngine().packetSequence.current(), 0x1acu);

        button = QStringLiteral("applyChanges");
        page()->networkSetup(record.mac);
        QCOMPARE(m_window->discoveryEngine().packetSequence.current(), 0x1aeu);

        // Reboot sends one packet with 0x1ab and leaves the counter at 0x1ac. Apply sends two,
        // both carrying 0x1ac, yet moves the counter by two, to 0x1ae. In the packets the number
        // stands at bytes 8 and 9, high byte first, followed by two zero bytes: 01 ab 00 00.
        QCOMPARE(m_wire->sent.size(), 3);
        QCOMPARE(m_wire->sent.at(0).mid(8, 4).toHex(), QByteArray("01ab0000"));
        QCOMPARE(m_wire->sent.at(1).mid(8, 4).toHex(), QByteArray("01ac0000"));
        QCOMPARE(m_wire->sent.at(2).mid(8, 4).toHex(), QByteArray("01ac0000"));
        // The dialog took the record as it was; the table is untouched.
        QCOMPARE(m_devices.value(record.mac).ip, record.ip);
    }

    // The recorder's dialog starts from the common camera account.
    void glintDialogGetsTheCommonAccount()
    {
        const camInfo record = device("GLINT", "02:5A:00:00:01:02");
        show({ record });
        commonUsername = QStringLiteral("operator");
        commonPassword = QStringLiteral("op-pass");
        DialogRecorder dialogs;
        QStringList account;
        // The edits are read inside play, while the dialog still exists; by the time
        // networkSetup() returns the closer has ended it.
        dialogs.play = [&account](QDialog *dialog) {
            for (const char *name : { "leUsername", "lePassword", "leMac" })
                account << dialog->findChild<QLineEdit *>(QLatin1String(name))->text();
        };
        page()->networkSetup(record.mac);
        QCOMPARE(account, QStringList({ "operator", "op-pass", "02:5A:00:00:01:02" }));
        QVERIFY(m_wire->sent.isEmpty());
    }

    void ostrelOpensItsWebPage_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("ipVersion");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("webPort");
        QTest::addColumn<QString>("url"); // empty: nothing opens
        // The maker's camera, found by its model (a setting), on port 10080.
        QTest::newRow("maker's camera, IPv4") << "OST-N2100 v2" << "IPV4" << "10.81.3.3" << "80"
                                               << "http://10.81.3.3:10080";
        QTest::newRow("maker's camera, IPv6") << "OST-N2100" << "IPV6" << "fe80::3" << "80"
                                               << "http://[fe80::3]:10080";
        // Without an IP version the maker's camera opens no page, even though its address is
        // filled in; the OST-8200 rows do without that value.
        QTest::newRow("maker's camera, no IP version") << "OST-N2100" << "" << "10.81.3.3" << "80" << "";
        QTest::newRow("model differs in case") << "ost-n2100" << "IPV4" << "10.81.3.3" << "8080"
                                                << "http://10.81.3.3:8080";
        QTest::newRow("other OSTREL device") << "OST-8200" << "" << "10.81.3.4" << "8080"
                                              << "http://10.81.3.4:8080";
        // Port 80 is kept here, unlike on the RN dialog's web page. QUrl treats an address with a
        // written port and one without as different, so the row would notice if it were dropped.
        QTest::newRow("port 80 is written") << "OST-8200" << "" << "10.81.3.4" << "80"
                                             << "http://10.81.3.4:80";
        QTest::newRow("no port") << "OST-8200" << "" << "10.81.3.4" << "" << "http://10.81.3.4";
        // In a URL, text before an @ is account data and the host comes after it, so this port
        // would lead to evil.example instead of the device. No page is expected.
        QTest::newRow("port with a host behind it") << "OST-8200" << "" << "10.81.3.4" << "80@evil.example" << "";
        QTest::newRow("address with a path") << "OST-8200" << "" << "10.81.3.4/x" << "80" << "";
    }
    void ostrelOpensItsWebPage()
    {
        QFETCH(QString, model);
        QFETCH(QString, ipVersion);
        QFETCH(QString, ip);
        QFETCH(QString, webPort);
        QFETCH(QString, url);
        camInfo record = device("OSTREL", "02:5A:00:00:00:0B");
        record.model = model;
        record.ipVersion = ipVersion;
        record.ip = ip;
        record.webPort = webPort;
        show({ record });
        MessageBoxWatcher watcher;
        DialogRecorder dialogs;
        page()->networkSetup(record.mac);
        QCOMPARE(m_browser.urls, url.isEmpty() ? QList<QUrl>() : QList<QUrl>{ QUrl(url) });
        QVERIFY(dialogs.opened.isEmpty());
        QVERIFY(watcher.seen().isEmpty());
    }
};

// The Q_OBJECT class is defined in this .cpp, so the code moc generates for it has to be included
// after the class, or the program does not link.
QTEST_MAIN(TestSetupDispatch)
#include "tst_setup_dispatch.moc"
