/*
 * Drives a real TimeSetting dialog through its named buttons and compares what the devices
 * received with what the table then shows. A typical test sets up a loopback camera or a TVT site,
 * opens the dialog on rows describing it, clicks a Refresh or Apply button, waits until isBusy()
 * turns false, and then checks the admitted requests or the SDK log together with the cells. The
 * cameras keep accepted values, so the re-read after an apply tells a stored setting from one
 * merely sent. The account globals, the fixed clock and the settings are shared by the whole run,
 * and init() resets them before each test and each data row. Tests that need other values
 * therefore have to set them after init(), in their own body.
 */
#include "BulkDialogFixture.h"
#include "LogCapture.h"
#include "MessageBoxWatcher.h"
#include "TestSettings.h"
#include "TvtStandin.h"

#include "app/MainWindow.h"
#include "base/ProcessState.h"
#include "base/SystemClock.h"
#include "bulk/TimeLauncher.h"
#include "bulk/TimeSetting.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/DeviceTableRoles.h"
#include "devicelist/UDiscoverForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QtTest>

// The bulk date/time dialog and its launcher: which devices get a row, the
// PC's zone and clock, and per family the exact requests of every tab's
// read and apply, with the re-read that ends an apply. RN and TRUEN cameras
// are loopback servers behind Digest; TVT devices are played by the SDK
// stand-in, whose log shows the XML they were sent.
namespace {

// The order has to match the columns of the dialog's model, because the values are passed straight
// to item() and cell() as column numbers: ColName is 0 and ColStatus is 7.
enum Column { ColName, ColMac, ColIp, ColZone, ColDateTime, ColDst, ColFormat, ColStatus };

// An RN camera's date and time CGI behind Digest, keeping what it is given.
struct RnCamera : LoopbackCamera
{
    // The start values decide the "before" texts of the tests: timezone 12 is shown as Greenwich
    // Mean Time, dst_enable 1 as ON, timeformat 1 with hourformat 1 as "mm/dd/yyyy 12H", and
    // sync_type 1 as "Sync with Local Computer". Changing one means changing those expectations
    // too.
    QMap<QString, QString> state{ { "timezone", "12" },   { "dst_enable", "1" },
                                  { "timeformat", "1" },  { "hourformat", "1" },
                                  { "system_time", "2025/10/11 12:13:14" },
                                  { "sync_type", "1" },   { "ntp_server", "4" }, { "ntp_addr", "" } };
    // Sent as the body of every apply. A text that does not start with "OK" also makes answer()
    // leave state alone, so the next view still returns the old values.
    QByteArray applyAnswer = "OK\r\n";
    int applyDelayMs = 0; // an apply is taken at once and answered this much later

    // The base class gets a handler that captures this before state and applyAnswer are
    // constructed. It must therefore not be called until construction has finished, and a copied
    // camera would keep a handler pointing at the first one.
    explicit RnCamera(const QString &ip)
        : LoopbackCamera(ip, [this](const loopback::Request &request) { return answer(request); })
    {
    }

    // A request without action=apply counts as a view and is answered from state. Views and
    // applies share one path, so the query alone tells them apart.
    loopback::Response answer(const loopback::Request &request)
    {
        // Parsed once here, so that the apply and view branches below look at the same keys.
        const auto query = request.query();
        const QString submenu = query.value("msubmenu");
        if (query.value("action") == QLatin1String("apply")) {
            // A refusing camera must keep its old values, or the re-read would show a change the
            // camera had just turned down.
            if (applyAnswer.startsWith("OK")) {
                // These keys have the same name in an apply as in a view, so they are copied as
                // they are. An apply carries just its own tab's keys, and the contains() test
                // keeps the others from being overwritten with empty text.
                for (const QString &key : { "dst_enable", "hourformat", "sync_type", "ntp_server" })
                    if (query.contains(key))
                        state[key] = query.value(key);
                // The apply names the zone gmt but the view names it timezone: gmt=31 is kept as
                // timezone 31, which the re-read then reports. The format key is renamed to
                // timeformat in the same way.
                if (query.contains("gmt"))
                    state["timezone"] = query.value("gmt");
                if (query.contains("format"))
                    state["timeformat"] = query.value("format");
                // The six numbers arrive without leading zeros and are put back into the form a
                // view returns: year=2026, mon=2, day=3, hour=4, min=5, sec=6 becomes "2026/02/03
                // 04:05:06". The year key stands for the whole group, so an apply that has it
                // needs the other five as well.
                if (query.contains("year"))
                    state["system_time"] = QDateTime(QDate(query.value("year").toInt(), query.value("mon").toInt(),
                                                           query.value("day").toInt()),
                                                     QTime(query.value("hour").toInt(), query.value("min").toInt(),
                                                           query.value("sec").toInt()))
                                               .toString("yyyy/MM/dd hh:mm:ss");
            }
            // The state has already changed at this point. The delay holds back the answer alone,
            // which is how a test gets a camera that has obeyed but not yet said so.
            loopback::Response response = loopback::Response::ok(applyAnswer);
            response.delayMs = applyDelayMs;
            return response;
        }
        QByteArray body;
        // The timezone view carries both the zone and the DST switch, so one request fills two
        // columns. Its lines end in a semicolon before the line break while those of the other two
        // views do not, so the dialog's parser meets both forms. A submenu other than these two
        // gets the date and time answer.
        if (submenu == "timezone")
            body = "timezone=" + state["timezone"].toUtf8() + ";\r\ndst_enable=" + state["dst_enable"].toUtf8() + ";\r\n";
        else if (submenu == "time_format")
            body = "timeformat=" + state["timeformat"].toUtf8() + "\r\nhourformat=" + state["hourformat"].toUtf8() + "\r\n";
        else
            body = "system_time=" + state["system_time"].toUtf8() + "\r\nsync_type=" + state["sync_type"].toUtf8()
                + "\r\nntp_server=" + state["ntp_server"].toUtf8() + "\r\nntp_addr=" + state["ntp_addr"].toUtf8() + "\r\n";
        return loopback::Response::ok(body);
    }
};

// A TRUEN camera's parameter interface behind Digest, keeping what it is
// given; answers with "\n" line ends.
struct TruenCamera : LoopbackCamera
{
    // SYS_TIMEZONE 58 is shown as Kathmandu, the same zone the dialog preselects on the test
    // clock. A test that wants to see a zone apply take effect has to start from another value,
    // and 28 is used for that. SYS_TIMEFORMAT 0 is shown as "yyyy/mm/dd 24H".
    QMap<QString, QString> params{ { "SYS_TIMEZONE", "58" },     { "SYS_NTPENABLE", "0" },
                                   { "SYS_NTPDOMAIN", "pool.ntp.org" },
                                   { "SYS_CURRENTTIME", "2025/10/11 12:13:14" },
                                   { "SYS_DLSENABLE", "0" },     { "SYS_TIMEFORMAT", "0" } };
    int writeDelayMs = 0; // a write is taken at once and answered this much later

    // As with RnCamera, the handler holds this, so the camera has to stay where it was
    // constructed.
    explicit TruenCamera(const QString &ip)
        : LoopbackCamera(ip, [this](const loopback::Request &request) { return answer(request); })
    {
    }

    // One loop serves both directions: on the write path each pair is stored, on other paths each
    // key is looked up and its pair value ignored. That is why the dialog's reads can send
    // SYS_TIMEZONE=0 without changing anything.
    loopback::Response answer(const loopback::Request &request)
    {
        QByteArray body;
        const bool write = request.path() == "/httpapi/WriteParam";
        // Going through the pairs rather than a map keeps the order of the query, so a read is
        // answered in the order in which the keys were asked.
        for (const auto &pair : request.queryPairs()) {
            // Both directions carry an action pair that names the command. Without this skip a
            // write would store it as a parameter and a read would answer with a line for it.
            if (pair.first == "action")
                continue;
            // Keys are not checked against the known ones: an unknown key in a write is added, and
            // one in a read comes back with an empty value.
            if (write)
                params[pair.first] = pair.second;
            else
                body += pair.first.toUtf8() + '=' + params.value(pair.first).toUtf8() + '\n';
        }
        // The delay applies to writes alone, so a slow write can be tested while the re-read after
        // it is answered at once.
        loopback::Response response = loopback::Response::ok(write ? QByteArray("OK\r\n") : body);
        response.delayMs = write ? writeDelayMs : 0;
        return response;
    }
};

// The button is found by its object name and has to exist, as the pointer is used unchecked.
// QPushButton::click() does nothing on a disabled button, so a test must wait for the previous run
// to end before it clicks again.
void click(TimeSetting &dialog, const char *button)
{
    dialog.findChild<QPushButton *>(button)->click();
}

// The opening that each expected SetDateAndTime body starts with. The comparisons are on whole
// strings, so a changed attribute or space here fails all the TVT write checks at once.
const QByteArray FrameStart = "<config xmlns=\"http://www.ipc.com/ver10\" version=\"1.7\">";

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the test of
// the same name, which is then run once per row with init() before each run; initTestCase() and
// cleanupTestCase() run once around them all.
class TestTimeDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QTemporaryDir m_settings;
    // Loaded once in initTestCase() and then given a new set of devices by each test that needs
    // TVT.
    TvtStandinSites m_tvt;
    QString m_logPath;
    // A winter Saturday at +05:45, unless a test says otherwise.
    FixedClock m_clock{ QDateTime(QDate(2026, 1, 17), QTime(10, 20, 30)), 5 * 3600 + 45 * 60, false };

    // QVERIFY returns from this helper alone. If the site cannot be set up, the failure is
    // recorded but the calling test carries on.
    void useTvtSite(const QJsonArray &devices) { QVERIFY(m_tvt.use(devices)); }

    // The SetDateAndTime requests the stand-in was given.
    QStringList tvtWrites() const
    {
        QStringList bodies;
        for (const QJsonObject &call : standinCalls(m_logPath, "NET_SDK_TransparentConfig")) {
            if (call.value("command").toString() == "SetDateAndTime")
                bodies << call.value("request").toString();
        }
        return bodies;
    }

private slots:
    // The order matters: the directories must exist before their paths are handed on, and the
    // settings must point at the test's own directory before init() first clears them.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_settings.isValid());
        testsupport::useTestSettings(QStringLiteral("tst_time_dialog"), m_settings.path());
        QVERIFY(m_tvt.load(QStringLiteral(VEXTRA_STANDIN_TVT_FILE), m_dir.path()));
        m_logPath = m_tvt.logPath();
        // The clock is a member of this object and is handed over by address, so cleanupTestCase()
        // has to take it back before the object goes away.
        SystemClock::setInstance(&m_clock);
    }

    void cleanupTestCase()
    {
        // Removes the pointer to m_clock while that member still exists; a later use of the clock
        // would otherwise follow a dangling pointer.
        SystemClock::setInstance(nullptr);
    }

    void init()
    {
        // The account is kept in globals that the dialog reads. launcherBoxes() and
        // emptyAccountSendsNothing() clear the name and tvtRepliesAreLoggedAsExcerpts() changes
        // the password, so both are set again here.
        commonUsername = QStringLiteral("admin");
        commonPassword = QStringLiteral("pw");
        // All three parts of the clock are put back, since the summer tests move it to July and
        // switch daylight time on. The offset is 5 * 3600 + 45 * 60 = 20700 seconds.
        m_clock.setNow(QDateTime(QDate(2026, 1, 17), QTime(10, 20, 30)));
        m_clock.setStandardOffsetSeconds(5 * 3600 + 45 * 60);
        m_clock.setDaylightTime(false);
        // Every test starts on the built-in time-outs.
        QSettings().clear();
    }

    // Each row lists the devices on the page, the MACs of the ticked ones, the expected boxes
    // written as "title|text", and the number of rows in the dialog.
    void launcherBoxes_data()
    {
        QTest::addColumn<QList<camInfo>>("records");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("rows"); // -1: no dialog

        // The last argument of the TVT records is the device kind: kind 1 gets a row in the dialog
        // and kind 2 is refused. ETRO is in none of the three families and is reported as "Unknown
        // Model" rather than by name.
        const camInfo rn = record("RN", "10.0.0.1", "00:00:00:00:00:01");
        const camInfo truen = record("TRUEN", "10.0.0.2", "00:00:00:00:00:02");
        const camInfo tvt1 = record("TVT", "10.0.0.3", "00:00:00:00:00:03", "NVR-1", 1);
        const camInfo tvt2 = record("TVT", "10.0.0.4", "00:00:00:00:00:04", "NVR-2", 2);
        const camInfo etro = record("ETRO", "10.0.0.5", "00:00:00:00:00:05");
        // Has the same model name as tvt2 but its own MAC and address, so that the box can be seen
        // to list a model once however many devices have it.
        const camInfo tvt2b = record("TVT", "10.0.0.6", "00:00:00:00:00:06", "NVR-2", 2);
        // The two boxes spell their titles differently, "Date&Time" here and "Date & Time" for
        // unsupported models, and the comparison is exact.
        QTest::newRow("nothing checked") << QList<camInfo>{ rn } << QStringList()
                                         << QStringList{ "Date&Time|Not found a selected checkbox.\t\t" } << -1;
        // Five devices are ticked and two are refused, which leaves three rows: the box reports
        // the refused ones and the dialog still opens for the rest.
        QTest::newRow("RN, TRUEN, TVT kind 1 and 2, unknown model")
            << QList<camInfo>{ rn, truen, tvt1, tvt2, etro } << QStringList{ rn.mac, truen.mac, tvt1.mac, tvt2.mac, etro.mac }
            << QStringList{ "Date & Time|Not Supported Model\t\t\t\n\nNVR-2\nUnknown Model" } << 3;
        // Three devices give two names in the box, and with no supported device left no dialog
        // follows, hence -1.
        QTest::newRow("only unsupported, one model twice")
            << QList<camInfo>{ tvt2, tvt2b, etro } << QStringList{ tvt2.mac, tvt2b.mac, etro.mac }
            << QStringList{ "Date & Time|Not Supported Model\t\t\t\n\nNVR-2\nUnknown Model" } << -1;
        QTest::newRow("all supported") << QList<camInfo>{ rn, truen } << QStringList{ rn.mac, truen.mac }
                                       << QStringList() << 2;
    }

    // Presses the page's button with the launcher attached by hand, so no main window is needed.
    // mainWindowInstallsTheLauncher() covers that connection.
    void launcherBoxes()
    {
        QFETCH(QList<camInfo>, records);
        QFETCH(QStringList, checked);
        QFETCH(QStringList, boxes);
        QFETCH(int, rows);
        commonUsername.clear(); // no first read: the dialog only opens

        // Devices are ticked by MAC, so each record in a row needs a MAC of its own.
        ListedPage listed(records, checked);
        listed.page.launchers.timeSetting = launchTimeSetting;

        MessageBoxWatcher watcher;
        // Yields the title and row count of the dialog that came up, with -1 as the count if there
        // was none.
        const auto [title, shownRows] = pressForDialog(listed.page.upushBtnTimeSetting);
        QStringList seen = watcher.titledTexts(QStringLiteral("|"));
        // The order of the unsupported models is the set's own.
        if (boxes.size() == 1 && seen.size() == 1 && boxes.first().contains("Not Supported")) {
            // Both texts are cut into lines and sorted, so the same lines in another order still
            // match while a missing, extra or repeated line fails. The heading and the blank line
            // are sorted along with the names on both sides, so they are checked too.
            QStringList expectedLines = boxes.first().split('\n');
            QStringList seenLines = seen.first().split('\n');
            std::sort(expectedLines.begin(), expectedLines.end());
            std::sort(seenLines.begin(), seenLines.end());
            QCOMPARE(seenLines, expectedLines);
            // The unsupported-model box comes up without a parent window, unlike the "nothing
            // checked" box, which mainWindowInstallsTheLauncher() expects to have one.
            QVERIFY(!watcher.seen().first().hadParent);
        } else {
            QCOMPARE(seen, boxes);
        }
        QCOMPARE(shownRows, rows);
        // Without a dialog there is no title to compare.
        if (rows >= 0)
            QCOMPARE(title, QStringLiteral("Bulk Date&Time Assignment"));
    }

    // Clicking with no device ticked is the shortest way through the launcher: its box can appear
    // only if the main window has connected the button, and neither a device nor an account is
    // needed.
    void mainWindowInstallsTheLauncher()
    {
        MainWindow window;
        MessageBoxWatcher watcher;
        window.discoverPage()->upushBtnTimeSetting->click();
        QCOMPARE(watcher.count(), 1);
        QCOMPARE(watcher.last().title, QStringLiteral("Date&Time"));
        QCOMPARE(watcher.last().text, QStringLiteral("Not found a selected checkbox.\t\t"));
        QVERIFY(watcher.last().hadParent);
    }

    // The zone list, the clock fields and the NTP list as the dialog opens
    // on a PC at +05:45.
    void opensOnThePcZoneAndClock()
    {
        // The dialog takes its zone and time from the clock that init() has just reset, so the
        // values below all follow from 10:20:30 at +05:45.
        TimeSetting dialog;
        auto *zones = dialog.findChild<QComboBox *>("cbTimeZone");
        // The indexes run from 0 to 36, which makes item 36, checked below, the last one.
        QCOMPARE(zones->count(), 37);
        QCOMPARE(zones->currentIndex(), 23);
        QCOMPARE(zones->currentText(), QStringLiteral("(GMT+05:45) Kathmandu"));
        // The position in the list and the code sent to an RN camera are different numbers:
        // Kathmandu is item 23 but carries 31, the value that later appears as gmt=31.
        QCOMPARE(zones->currentData().toInt(), 31);
        QCOMPARE(zones->itemText(36), QStringLiteral("(GMT+13:00) Nuku’alofa"));
        QCOMPARE(dialog.findChild<QDateTimeEdit *>("dteSyncCom")->dateTime(),
                 QDateTime(QDate(2026, 1, 17), QTime(10, 20, 30)));
        QCOMPARE(dialog.findChild<QDateEdit *>("deMan")->date(), QDate(2026, 1, 17));
        // The manual time starts on the full minute: 10:20:30 becomes 10:20:00, while the PC clock
        // field above keeps its seconds.
        QCOMPARE(dialog.findChild<QTimeEdit *>("teMan")->time(), QTime(10, 20, 0));
        auto *ntp = dialog.findChild<QComboBox *>("cbNTP");
        QCOMPARE(ntp->count(), 5);
        // The fifth entry is preselected. This is the ntp_server=4 seen in an RN apply when the
        // test does not choose another server.
        QCOMPARE(ntp->currentIndex(), 4);
        QVERIFY(dialog.findChild<QLabel *>("labelUpdated")->isHidden());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Bulk Date&Time Assignment"));

        // The clock field follows the PC clock.
        m_clock.setNow(QDateTime(QDate(2026, 1, 17), QTime(10, 21, 0)));
        // The field is refreshed from the event loop, so the check has to keep processing events
        // until the new time appears instead of comparing once.
        QTRY_COMPARE(dialog.findChild<QDateTimeEdit *>("dteSyncCom")->dateTime(),
                     QDateTime(QDate(2026, 1, 17), QTime(10, 21, 0)));
    }

    void emptyAccountSendsNothing()
    {
        // Has to come after init(), which sets the name to "admin".
        commonUsername.clear();
        RnCamera camera("127.0.0.1");
        BulkDialog<TimeSetting> dialog;
        dialog.setPacingMs(5);
        dialog.open({ camera.rnRow("00:00:00:00:00:01") });
        MessageBoxWatcher watcher;
        // One button from each tab, two of them Refresh and two Apply, so the account check is
        // seen on both kinds. Each click must bring up exactly one box, which gives the four
        // counted below.
        for (const char *button : { "pbTimeZoneRefresh", "pbDstApply", "pbFormatRefresh", "pbDateTimeApply" })
            click(dialog, button);
        QCOMPARE(watcher.count(), 4);
        for (const auto &box : watcher.seen()) {
            QCOMPARE(box.text, QStringLiteral("Fill in the camera account."));
            QCOMPARE(box.icon, QMessageBox::Information);
            QCOMPARE(box.styleSheet, QStringLiteral("p {text-align: center;}"));
        }
        // An apply that had started would have disabled the tabs, so this shows that the click
        // ended at the account check.
        QVERIFY(dialog.findChild<QTabWidget *>("twTime")->isEnabled());
        // Gives the event loop ten times the 5 ms pacing, so that a request queued by mistake
        // would reach the camera before the check for silence.
        QTest::qWait(50);
        // Looks at everything the server received, not just what passed Digest, because a first
        // request without credentials would already be one too many.
        QVERIFY(camera.server.requests().isEmpty());
        // Two tabs are the text of a cell that has not been read; it must not have changed to a
        // loading text.
        QCOMPARE(cell(modelOf(dialog), "127.0.0.1", ColZone), QStringLiteral("\t\t"));
    }

    // Per tab: the view a Refresh sends, the apply that Apply sends with the
    // tab's choice, and the view of the re-read that ends the apply, which
    // shows what the camera kept.
    void rnRequestsPerTab_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("refreshButton");
        QTest::addColumn<QString>("applyButton");
        QTest::addColumn<QByteArray>("view");
        QTest::addColumn<QByteArray>("apply");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");

        // All RN requests share this path and differ in msubmenu and action, so the expected
        // values are complete targets including the order of the keys.
        const QByteArray path = "/cgi-bin/admin/system.cgi?";
        // No zone is chosen in the test: 31 is the code of the entry preselected for +05:45. The
        // camera starts at 12, so the cell has to move from Greenwich to Kathmandu.
        QTest::newRow("time zone") << 0 << "pbTimeZoneRefresh" << "pbTimeZoneApply"
                                   << path + "msubmenu=timezone&action=view"
                                   << path + "msubmenu=timezone&action=apply&gmt=31" << int(ColZone)
                                   << "(GMT+00:00) Greenwich Mean Time, Lisbon, London" << "(GMT+05:45) Kathmandu";
        // The server choice goes along even in manual mode, and its 4 is the preselected entry.
        // The camera's "2025/10/11" is shown as "10/11/2025", so the year moves from the front to
        // the end.
        QTest::newRow("date and time")
            << 1 << "pbDateTimeRefresh" << "pbDateTimeApply" << path + "msubmenu=datetime&action=view"
            << path + "msubmenu=datetime&action=apply&sync_type=2&year=2026&mon=2&day=3&hour=4&min=5&sec=6&ntp_server=4"
            << int(ColDateTime) << "Sync with Local Computer\n10/11/2025 12:13:14" << "Manually\n02/03/2026 04:05:06";
        // DST shares the timezone submenu with the zone tab. The apply carries the start and end
        // rules even when it switches DST off, while RnCamera keeps dst_enable alone out of them.
        QTest::newRow("DST") << 2 << "pbDstRefresh" << "pbDstApply" << path + "msubmenu=timezone&action=view"
                             << path + "msubmenu=timezone&action=apply&dst_enable=0&dst_start_mon=2&dst_start_ordinal=1"
                                       "&dst_start_week=0&dst_start_hour=2&dst_end_mon=10&dst_end_ordinal=0"
                                       "&dst_end_week=0&dst_end_hour=2"
                             << int(ColDst) << "ON" << "OFF";
        // The chosen buttons give 0 for both keys, the opposite of the camera's start values of 1,
        // so both halves of the cell have to change.
        QTest::newRow("format") << 3 << "pbFormatRefresh" << "pbFormatApply" << path + "msubmenu=time_format&action=view"
                                << path + "msubmenu=time_format&action=apply&format=0&hourformat=0" << int(ColFormat)
                                << "mm/dd/yyyy 12H" << "yyyy/mm/dd 24H";
    }

    void rnRequestsPerTab()
    {
        QFETCH(int, tab);
        QFETCH(QString, refreshButton);
        QFETCH(QString, applyButton);
        QFETCH(QByteArray, view);
        QFETCH(QByteArray, apply);
        QFETCH(int, column);
        QFETCH(QString, before);
        QFETCH(QString, after);

        RnCamera camera("127.0.0.1");
        BulkDialog<TimeSetting> dialog;
        dialog.setPacingMs(5);
        // Well above what a loopback answer takes, so that a slow machine does not turn a reply
        // into a time-out.
        dialog.setReplyTimeoutMs(3000);
        dialog.open({ camera.rnRow("00:00:00:00:00:01") });
        QStandardItemModel *model = modelOf(dialog);
        dialog.findChild<QTabWidget *>("twTime")->setCurrentIndex(tab);
        // The tabs' choices.
        dialog.findChild<QRadioButton *>("rbDstOff")->setChecked(true);
        // The choices of all the tabs are set in every row, though just one tab is applied. The
        // exact comparison then also shows that the other tabs' choices do not slip into the
        // request.
        dialog.findChild<QRadioButton *>("rbDateYY")->setChecked(true);
        dialog.findChild<QRadioButton *>("rb24H")->setChecked(true);
        dialog.findChild<QRadioButton *>("rbMan")->setChecked(true);
        // Single-digit values on purpose: they must go out without leading zeros, as mon=2&day=3,
        // and come back in the cell padded, as "02/03/2026".
        dialog.findChild<QDateEdit *>("deMan")->setDate(QDate(2026, 2, 3));
        dialog.findChild<QTimeEdit *>("teMan")->setTime(QTime(4, 5, 6));

        click(dialog, qPrintable(refreshButton));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        // A single view after a Refresh: the dialog asks for the shown tab's data and not for the
        // other submenus.
        QCOMPARE(camera.admitted(), QList<QByteArray>{ view });
        QCOMPARE(cell(model, "127.0.0.1", column), before);
        // The label takes its time from the fixed clock, which is why a complete text with seconds
        // can be compared.
        if (tab == 1)
            QCOMPARE(dialog.findChild<QLabel *>("labelUpdated")->text(), QStringLiteral("Updated  01/17/2026 10:20:30"));

        click(dialog, qPrintable(applyButton));
        // Checked right after the click, with no events processed in between: the tabs and the
        // account must be locked before the handler returns, so that nothing can be altered during
        // the run.
        QVERIFY(!dialog.findChild<QTabWidget *>("twTime")->isEnabled());
        QVERIFY(!dialog.findChild<QGroupBox *>("grCameraAccount")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QVERIFY(dialog.findChild<QTabWidget *>("twTime")->isEnabled());
        // isBusy() stays true until the re-read is over, so all three requests are there. The
        // extra parentheses keep the preprocessor from taking the commas in the braces for
        // argument separators.
        QCOMPARE(camera.admitted(), (QList<QByteArray>{ view, apply, view }));
        QCOMPARE(cell(model, "127.0.0.1", column), after);
        // The re-read keeps the apply's result.
        QCOMPARE(cell(model, "127.0.0.1", ColStatus), QStringLiteral("Success"));
        // Every request went first without credentials and was answered by
        // the challenge.
        QCOMPARE(camera.server.requests().size(), 6);
    }

    // The clock an RN camera is given for each way of keeping it: the PC's
    // for "Sync with Local Computer", the typed date and time otherwise, NTP
    // included.
    void rnClockPerMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("apply");
        const QByteArray path = "/cgi-bin/admin/system.cgi?msubmenu=datetime&action=apply";
        // The clock values are those set by init(), 17 January 2026 at 10:20:30, even though the
        // test types another date. The modes are numbered 1 for the PC, 0 for NTP and 2 for
        // manual.
        QTest::newRow("PC clock") << "rbSyncCom"
                                  << path + "&sync_type=1&year=2026&mon=1&day=17&hour=10&min=20&sec=30&ntp_server=2";
        QTest::newRow("NTP") << "rbSyncNTP"
                             << path + "&sync_type=0&year=2026&mon=2&day=3&hour=4&min=5&sec=6&ntp_server=2";
        QTest::newRow("manual") << "rbMan"
                                << path + "&sync_type=2&year=2026&mon=2&day=3&hour=4&min=5&sec=6&ntp_server=2";
    }

    void rnClockPerMode()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, apply);
        RnCamera camera("127.0.0.1");
        BulkDialog<TimeSetting> dialog;
        dialog.setPacingMs(5);
        dialog.open({ camera.rnRow("00:00:00:00:00:01") });
        dialog.findChild<QTabWidget *>("twTime")->setCurrentIndex(1);
        dialog.findChild<QRadioButton *>(mode)->setChecked(true);
        dialog.findChild<QComboBox *>("cbNTP")->setCurrentIndex(2);
        // Typed in every mode, and different from the PC clock in each field from the month down
        // to the second, so the request shows which of the two sources was used.
        dialog.findChild<QDateEdit *>("deMan")->setDate(QDate(2026, 2, 3));
        dialog.findChild<QTimeEdit *>("teMan")->setTime(QTime(4, 5, 6));

        click(dialog, "pbDateTimeApply");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        // No Refresh comes first, so the apply is the first admitted request. value(0) gives an
        // empty array if nothing was admitted, and the comparison then fails instead of reading
        // past the end.
        QCOMPARE(camera.admitted().value(0), apply);
        QCOMPARE(modelOf(dialog)->item(0, ColStatus)->text(), QStringLiteral("Success"));
    }

    // An RN row whose address or port cannot go into a URL: nothing is sent,
    // the refusal is logged, no cell waits for an answer that cannot come,
    // and an apply ends with the device as a failure.
    void rnUnusableAddress_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        // Placed after the host in a URL, this port would turn all that stands before the @ into
        // user info and the name behind it into the host, so the request would go somewhere else
        // entirely.
        QTest::newRow("port with a host") << "127.0.0.1" << "80@example.org";
        // The slash would end the host, and the port would become part of the path.
        QTest::newRow("address with a path") << "127.0.0.1/x" << "80";
    }

    void rnUnusableAddress()
    {
        QFETCH(QString, ip);
        QFETCH(QString, port);
        camInfo rn = record("RN", ip, "00:00:00:00:00:01");
        // record() makes the row without a camera behind it, so the port has to be filled in by
        // hand.
        rn.webPort = port;
        BulkDialog<TimeSetting> dialog;
        dialog.setPacingMs(5);
        dialog.open({ rn });
        QStandardItemModel *model = modelOf(dialog);

        for (const char *button : { "pbTimeZoneRefresh", "pbDateTimeRefresh", "pbDstRefresh", "pbFormatRefresh" }) {
            // Qt Test fails the test if an expected message does not appear, so this line demands
            // a logged refusal for each of the four clicks. It has to be set up before the click
            // that causes the message.
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Device URL refused for")));
            click(dialog, button);
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        }
        // Every column is looked at after all four reads, and the column number is printed on
        // failure because the loop hides which one it was.
        for (int column : { ColZone, ColDateTime, ColDst, ColFormat })
            QVERIFY2(cell(model, ip, column) != QLatin1String("Loading...   "), qPrintable(QString::number(column)));

        click(dialog, "pbDstApply");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        // With no reply to count, the apply still has to come to its end, otherwise the tabs would
        // stay locked.
        QVERIFY(dialog.findChild<QTabWidget *>("twTime")->isEnabled());
        QCOMPARE(cell(model, ip, ColStatus), QStringLiteral("Failed"));
    }

    // Cameras fresh from the factory share one address: each row is asked
    // on its own, filled by its own camera's answers, and ends with its own
    // outcome.
    void rowsSharingAnAddress()
    {
        // Both cameras listen on one address, so cell(), which looks a row up by address, cannot
        // tell them apart. The checks below use row numbers instead.
        RnCamera first("127.0.0.1");
        RnCamera second("127.0.0.1");
        // Gives the two cameras different answers to the same question, so that answers landing in
        // the wrong row would be noticed.
        second.state["dst_enable"] = "0";
        second.applyAnswer = "NG\r\n";
        BulkDialog<TimeSetting> dialog;
        dialog.setPacingMs(5);
        dialog.open({ first.rnRow("00:00:00:00:00:01"), second.rnRow("00:00:00:00:00:02") });
        QStandardItemModel *model = modelOf(dialog);
        QCOMPARE(model->rowCount(), 2);

        click(dialog, "pbDstRefresh");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QCOMPARE(model->item(0, ColDst)->text(), QStringLiteral("ON"));
        QCOMPARE(model->item(1, ColDst)->text(), QStringLiteral("OFF"));

        click(dialog, "pbDstApply");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QVERIFY(dialog.findChild<QTabWidget *>("twTime")->isEnabled());
        QCOMPARE(model->item(0, ColStatus)->text(), QStringLiteral("Success"));
        QCOMPARE(model->item(1, ColStatus)->text(), QStringLiteral("NG\r\n"));
        // The apply asked for DST on, the choice the dialog opens with. This camera refused, so
        // its re-read still reports 0.
        QCOMPARE(model->item(1, ColDst)->text(), QStringLiteral("OFF"));
        // The DST tab reads the timezone submenu, whose answer also holds the zone, so this column
        // is filled without its own tab having been used.
        QCOMPARE(model->item(1, ColZone)->text(), QStringLiteral("(GMT+00:00) Greenwich Mean Time, Lisbon, London"));
        // Each camera: the refresh, the apply and the re-read.
        QCOMPARE(first.admitted().size(), 3);
        // The refused apply is followed by a re-read as well, so this camera has the same count as
        // the one that accepted.
        QCOMPARE(second.admitted().size(), 3);
    }

    // A read that ends without an answer leaves no "Loading...": a refresh
    // of a silent camera empties the cells it asked for and says it failed.
    void rnReadWithoutAnAnswer()
    {
        RnCamera camera("127.0.0.1");
        // The camera takes the request but does not answer, so the reply time-out of 500 ms set
        // below is what ends each read.
        camera.silent = true;
        BulkDialog<TimeSetting> dialog;
        dialog.setPacingMs(5);
        dialog.setReplyTimeoutMs(500);
        dialog.open({ camera.rnRow("00:00:00:00:00:01") });
        QStandardItemModel *model = modelOf(dialog);
        // The DST button is left out because its data comes with the zone request; the loop over
        // the columns still looks at the DST cell.
        for (const char *button : { "pbTimeZoneRefresh", "pbDateTimeRefresh", "pbFormatRefresh" }) {
            click(dialog, button);
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
            QCOMPARE(model->item(0, ColStatus)->text(), QStringLiteral("Failed"));
        }
        for (int column : { ColZone, ColDateTime, ColDst, ColFormat })
            QVERIFY2(!model->item(0, column)->text().contains(QLatin1String("Loading")), qPrintable(QString::number(column)));
        QCOMPARE(model->item(0, ColZone)->text(), QString());
        QCOMPARE(model->item(0, ColDateTime)->text(), QString());
        QCOMPARE(model->item(0, ColFormat)->text(), QString());
    }

    // An apply over RN cameras that take it, refuse it with a text that
    // merely holds the letters "ok", refuse the account, or stay silent,
    // ends with each camera's own outcome.
    void rnApplyOutcomes()
    {
        // Each camera has an address of its own here, so cell() can find its row.
        RnCamera good("127.0.0.1");
        RnCamera token("127.0.0.2");
        // "token" holds the letters "ok" in its middle. A search for them anywhere in the answer
        // would count this refusal as a success.
        token.applyAnswer = "token expired\r\n";
        RnCamera wrongAccount("127.0.0.3");
        // The dialog logs in with "pw" from init(), so this camera turns down the answer to its
        // challenge and no apply gets through.
        wrongAccount.door.password = "other";
        RnCamera silent("127.0.0.4");
        silent.silent = true;
        RnCamera refusing("127.0.0.5");
        refusing.applyAnswer = "NG\r\n";

        // An apply waits for the command time-out and a read for the reply time-out. Both are cut
        // to 800 ms, so the silent camera holds up neither the apply nor the re-read for long.
        QSettings().setValue(QStringLiteral("http/commandTimeoutMs"), 800);
        BulkDialog<TimeSetting> dialog;
        dialog.setPacingMs(5);
        dialog.setReplyTimeoutMs(800);
        dialog.open({ good.rnRow("00:00:00:00:00:01"), token.rnRow("00:00:00:00:00:02"),
                      wrongAccount.rnRow("00:00:00:00:00:03"), silent.rnRow("00:00:00:00:00:04"),
                      refusing.rnRow("00:00:00:00:00:05") });
        QStandardItemModel *model = modelOf(dialog);
        dialog.findChild<QTabWidget *>("twTime")->setCurrentIndex(3);

        click(dialog, "pbFormatApply");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 15000);
        QVERIFY(dialog.findChild<QTabWidget *>("twTime")->isEnabled());
        QCOMPARE(cell(model, "127.0.0.1", ColStatus), QStringLiteral("Success"));
        // The camera's own words are shown unchanged, line break included, so the user sees why it
        // refused.
        QCOMPARE(cell(model, "127.0.0.2", ColStatus), QStringLiteral("token expired\r\n"));
        QCOMPARE(cell(model, "127.0.0.3", ColStatus), QStringLiteral("Failed Login"));
        QCOMPARE(cell(model, "127.0.0.4", ColStatus), QStringLiteral("Failed"));
        QCOMPARE(cell(model, "127.0.0.5", ColStatus), QStringLiteral("NG\r\n"));
        // The re-read: the silent camera's cell is left empty (nothing was
        // read), its Status keeps the apply's outcome.
        QCOMPARE(cell(model, "127.0.0.1", ColFormat), QStringLiteral("mm/dd/yyyy 12H"));
        // Empty rather than "Loading...": the re-read got nothing, and the cell must not look as
        // if an answer were still to come.
        QCOMPARE(cell(model, "127.0.0.4", ColFormat), QString());
        QCOMPARE(cell(model, "127.0.0.3", ColFormat), QString());
    }

    // A camera that takes a new zone answers only once it has set it, long
    // after a read would have come back. The apply is waited for up to the
    // command time-out (built in unless the row shrinks it), whatever the
    // HTTP time-out; the re-read shows the zone the camera kept. Only a
    // camera silent for all of it fails.
    void applyAnsweredAfterTheHttpTimeOut_data()
    {
        // A silent row ends at its time-outs, so its answer delay has no effect. An empty zone
        // means that the re-read failed too.
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("answerDelayMs");
        QTest::addColumn<int>("httpTimeoutMs");    // 0: the built-in one
        QTest::addColumn<int>("commandTimeoutMs"); // 0: the built-in one
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<int>("applies");          // admitted by the camera

        const QString kathmandu = QStringLiteral("(GMT+05:45) Kathmandu");
        // As such a camera does in the field, on the built-in time-outs.
        QTest::newRow("RN, answered 8 s later") << "RN" << false << 8000 << 0 << 0 << "Success" << kathmandu << 1;
        // The command time-out is cut to 2500 ms to keep the row short. The camera never gets as
        // far as a challenge, so no apply counts as admitted.
        QTest::newRow("RN, silent") << "RN" << true << 3000 << 500 << 2500 << "Failed" << "" << 0;
        // The answer takes 3000 ms, six times the HTTP time-out of 500 ms. The row can succeed
        // only if the write is waited for by the longer command time-out.
        QTest::newRow("TRUEN, answered 3 s later")
            << "TRUEN" << false << 3000 << 500 << 0 << "Success" << kathmandu << 1;
        QTest::newRow("TRUEN, silent") << "TRUEN" << true << 3000 << 500 << 2500 << "Failed" << "" << 0;
        // It challenges at once and takes the zone before it answers.
        QTest::newRow("TRUEN, answered 10 s later") << "TRUEN" << false << 10000 << 0 << 0 << "Success" << kathmandu << 1;
    }

    void applyAnsweredAfterTheHttpTimeOut()
    {
        QFETCH(QString, family);
        QFETCH(bool, silent);
        QFETCH(int, answerDelayMs);
        QFETCH(int, httpTimeoutMs);
        QFETCH(int, commandTimeoutMs);
        QFETCH(QString, status);
        QFETCH(QString, zone);
        QFETCH(int, applies);

        // Has to come after init(), which clears the settings, and is done before the dialog
        // exists.
        testsupport::useTimeouts(httpTimeoutMs, commandTimeoutMs);
        // Both cameras are made in every row, but just the one of the row's family is given to the
        // dialog; the other stays idle.
        RnCamera rn("127.0.0.1");
        rn.applyDelayMs = answerDelayMs;
        rn.silent = silent;
        TruenCamera truen("127.0.0.2");
        // The default of 58 would already read as Kathmandu, and the zone check would pass without
        // a write.
        truen.params["SYS_TIMEZONE"] = QStringLiteral("28");
        truen.writeDelayMs = answerDelayMs;
        truen.silent = silent;
        const bool isRn = family == QLatin1String("RN");
        const camInfo device = isRn ? rn.rnRow("00:00:00:00:00:01") : truen.truenRow("00:1C:A8:71:00:02");
        // The path on which an apply arrives: RN uses it for views too, while TRUEN has a separate
        // one for reads.
        const QByteArray applyPath = isRn ? "/cgi-bin/admin/system.cgi" : "/httpapi/WriteParam";
        // RnCamera and TruenCamera are unrelated types, so one side has to be cast to the shared
        // base for the conditional to have a common type. The result is a reference to the camera
        // itself, not a copy.
        LoopbackCamera &camera = isRn ? static_cast<LoopbackCamera &>(rn) : truen;

        BulkDialog<TimeSetting> dialog;
        dialog.setPacingMs(5);
        dialog.open({ device });
        QStandardItemModel *model = modelOf(dialog);
        dialog.findChild<QTabWidget *>("twTime")->setCurrentIndex(0);
        click(dialog, "pbTimeZoneApply");
        QVERIFY(!dialog.findChild<QTabWidget *>("twTime")->isEnabled());
        // Twenty seconds leave room for the slowest row, whose answer alone takes ten.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 20000);
        QVERIFY(dialog.findChild<QTabWidget *>("twTime")->isEnabled());
        QCOMPARE(model->item(0, ColStatus)->text(), status);
        QCOMPARE(model->item(0, ColZone)->text(), zone);
        int admittedApplies = 0;
        // Counts the applies that carried credentials. The unauthenticated first tries are dropped
        // by the header, RN views by action=view and TRUEN reads by the path. A count of 1 also
        // shows that the slow apply was not sent a second time.
        for (const auto &request : camera.server.requests()) {
            if (request.hasHeader("Authorization") && request.path() == applyPath
                && !request.target.contains("action=view"))
                ++admittedApplies;
        }
        QCOMPARE(admittedApplies, applies);
    }

    // A TRUEN camera switched off after the scan takes the connection and
    // never answers. Its first request only draws the challenge, a read:
    // the walk gives it up at the HTTP time-out, not the command time-out,
    // and the camera after it gets its zone.
    void truenSwitchedOffCostsTheHttpTimeOut()
    {
        // The two limits lie far apart, half a second and a minute, so the length of the run shows
        // which of them was used.
        testsupport::useTimeouts(500, 60000);
        TruenCamera off("127.0.0.1");
        off.silent = true;
        TruenCamera on("127.0.0.2");
        // Starts away from Kathmandu, so the zone seen at the end must come from the write.
        on.params["SYS_TIMEZONE"] = QStringLiteral("28");
        // Created before the dialog, so that the time-out messages of the whole run are captured.
        LogCapture log;
        BulkDialog<TimeSetting> dialog;
        dialog.setPacingMs(5);
        dialog.open({ off.truenRow("00:1C:A8:71:00:01"), on.truenRow("00:1C:A8:71:00:02") });
        QStandardItemModel *model = modelOf(dialog);
        dialog.findChild<QTabWidget *>("twTime")->setCurrentIndex(0);
        click(dialog, "pbTimeZoneApply");
        // Well within the command time-out.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 20000);
        QCOMPARE(cell(model, "127.0.0.1", ColStatus), QStringLiteral("Failed"));
        QCOMPARE(cell(model, "127.0.0.2", ColStatus), QStringLiteral("Success"));
        QCOMPARE(cell(model, "127.0.0.2", ColZone), QStringLiteral("(GMT+05:45) Kathmandu"));
        // The log names the limit that ran out. The 500 ms line must be there and the 60000 ms
        // line must not, which pins down the limit used and not just the outcome.
        QVERIFY(!log.lines().filter(QStringLiteral("HTTP: no reply within 500 ms")).isEmpty());
        QVERIFY(log.lines().filter(QStringLiteral("no reply within 60000 ms")).isEmpty());
    }

    // A TVT device read and written through the SDK: the cells of a read,
    // the XML of each write and the cells it updates.
    void tvtReadAndWrites()
    {
        // The zone is a POSIX rule, in which the sign is reversed: CET-1 means one hour ahead of
        // UTC and is shown as GMT+01:00. No time format is given, and the read is still expected
        // to show "24H".
        const QJsonObject device{ { "kind", 1 }, { "name", "Corvane NVR" }, { "loginName", "Lobby NVR" },
                                  { "ip", "10.9.0.1" }, { "sdkPort", 6036 }, { "mac", "00:18:AE:00:00:01" },
                                  { "account", QJsonObject{ { "user", "admin" }, { "password", "pw" } } },
                                  { "dateTime", QJsonObject{ { "timeZone", "CET-1CEST,M3.5.0,M10.5.0/3" },
                                                             { "daylightSwitch", "1" },
                                                             { "synchronizeType", "NTP" },
                                                             { "ntpServer", "time.nist.gov" },
                                                             { "currentTime", "2025-10-11 12:13:14" } } } };
        useTvtSite({ device });
        camInfo tvt = record("TVT", "10.9.0.1", "00:18:AE:00:00:01", "NVR", 1);
        // Neither this name nor the "name" in the device data is what the table shows after the
        // read; it takes the login name, "Lobby NVR".
        tvt.name = QStringLiteral("CORVANE");
        // Has to equal the sdkPort of the scripted device, or the row would not point at it.
        tvt.dataPort = QStringLiteral("6036");

        BulkDialog<TimeSetting> dialog;
        dialog.setPacingMs(5);
        dialog.open({ tvt });
        QStandardItemModel *model = modelOf(dialog);
        // A single refresh from the zone tab fills the zone, DST, format and date columns, because
        // one TVT reply holds them all. RN needs a request per submenu.
        click(dialog, "pbTimeZoneRefresh");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QCOMPARE(cell(model, "10.9.0.1", ColName), QStringLiteral("Lobby NVR"));
        QCOMPARE(cell(model, "10.9.0.1", ColZone), QStringLiteral("(GMT+01:00) Amsterdam, Berlin, Rome, Stockholm, Warsaw"));
        QCOMPARE(cell(model, "10.9.0.1", ColDst), QStringLiteral("ON"));
        QCOMPARE(cell(model, "10.9.0.1", ColFormat), QStringLiteral("24H"));
        QCOMPARE(cell(model, "10.9.0.1", ColDateTime), QStringLiteral("NTP: time.nist.gov\n10/11/2025 12:13:14"));

        // Rows 32 and 33 send the same code; the cell shows the list's row.
        dialog.findChild<QComboBox *>("cbTimeZone")->setCurrentIndex(33);
        click(dialog, "pbTimeZoneApply");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        // One write holding nothing but the zone: the device's DST and NTP settings must not be
        // sent along. SBT-11 again has the POSIX sign, hence GMT+11:00 in the cell.
        QCOMPARE(tvtWrites(), QStringList{ FrameStart + "<time><timezoneInfo><timeZone type=\"string\" maxLen=\"127\">"
                                                        "<![CDATA[SBT-11]]></timeZone></timezoneInfo></time></config>" });
        QCOMPARE(cell(model, "10.9.0.1", ColStatus), QStringLiteral("Success"));
        // The re-read shows what the device kept, by the TVT list's name.
        QCOMPARE(cell(model, "10.9.0.1", ColZone), QStringLiteral("(GMT+11:00) Solomon Isl."));

        // Drops the zone write from the log, so that the next tvtWrites() returns just the two
        // writes that follow.
        QFile::remove(m_logPath);
        dialog.findChild<QRadioButton *>("rbDstOff")->setChecked(true);
        click(dialog, "pbDstApply");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        // Of the format choices a TVT device is sent the hour mode alone; the date pattern does
        // not appear in the XML.
        dialog.findChild<QRadioButton *>("rb12H")->setChecked(true);
        click(dialog, "pbFormatApply");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        // Both writes are compared in the order of the clicks, each limited to its own element.
        QCOMPARE(tvtWrites(),
                 (QStringList{ FrameStart + "<time><timezoneInfo><daylightSwitch type=\"uint32\">0</daylightSwitch>"
                                            "</timezoneInfo></time></config>",
                               FrameStart + "<time><timeFormatMode type=\"timeFormatModeType\">12h</timeFormatMode>"
                                            "</time></config>" }));
        QCOMPARE(cell(model, "10.9.0.1", ColDst), QStringLiteral("OFF"));
        QCOMPARE(cell(model, "10.9.0.1", ColFormat), QStringLiteral("12H"));
    }

    // The clock written to a TVT device in PC summer time: unchanged for a
    // device read with its daylight saving off, an hour earlier for one read
    // with it on or not read at all.
    void tvtClockInSummerTime_data()
    {
        // The PC shows 13:04:05 in every row. sentTime is the text the device must be given,
        // either the same or one hour less.
        QTest::addColumn<QString>("deviceDst");
        QTest::addColumn<bool>("readFirst");
        QTest::addColumn<QString>("sentTime");
        QTest::newRow("device DST off") << "0" << true << "2026-07-01 13:04:05";
        QTest::newRow("device DST on") << "1" << true << "2026-07-01 12:04:05";
        // The device has DST off, as in the first row, but the dialog has not asked. It therefore
        // assumes DST is on and sends 12:04:05 instead of 13:04:05.
        QTest::newRow("device not read") << "0" << false << "2026-07-01 12:04:05";
    }

    void tvtClockInSummerTime()
    {
        QFETCH(QString, deviceDst);
        QFETCH(bool, readFirst);
        QFETCH(QString, sentTime);
        // The date alone does not make it summer: the daylight flag of the fixed clock is a
        // separate value and has to be set too.
        m_clock.setNow(QDateTime(QDate(2026, 7, 1), QTime(13, 4, 5)));
        m_clock.setDaylightTime(true);
        useTvtSite({ QJsonObject{ { "kind", 1 }, { "name", "NVR" }, { "ip", "10.9.0.2" }, { "sdkPort", 6036 },
                                  { "mac", "00:18:AE:00:00:02" },
                                  { "dateTime", QJsonObject{ { "daylightSwitch", deviceDst } } } } });
        camInfo tvt = record("TVT", "10.9.0.2", "00:18:AE:00:00:02", "NVR", 1);
        tvt.dataPort = QStringLiteral("6036");

        BulkDialog<TimeSetting> dialog;
        dialog.setPacingMs(5);
        dialog.open({ tvt });
        // The refresh is what tells the dialog the device's DST state. Skipping it is the whole
        // difference between the first and the last row.
        if (readFirst) {
            click(dialog, "pbDateTimeRefresh");
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        }
        dialog.findChild<QTabWidget *>("twTime")->setCurrentIndex(1);
        click(dialog, "pbDateTimeApply");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        // The mode is the dialog's initial one, PC. The preselected NTP server is written along
        // with it, although the clock comes from the PC.
        QCOMPARE(tvtWrites(),
                 QStringList{ FrameStart + "<time><synchronizeInfo><type type=\"synchronizeType\">PC</type>"
                                           "<ntpServer type=\"string\" maxLen=\"127\"><![CDATA[pool.ntp.org]]>"
                                           "</ntpServer><currentTime type=\"string\"><![CDATA["
                              + sentTime + "]]></currentTime></synchronizeInfo></time></config>" });
        QCOMPARE(modelOf(dialog)->item(0, ColStatus)->text(), QStringLiteral("Success"));
    }

    // A TRUEN camera: the read of the six keys, and each tab's write with
    // the keys it sends.
    void truenReadAndWrites()
    {
        // Summer time on the PC, as in the TVT clock test, but the manual time typed below must
        // still reach the camera as 03:04:05.
        m_clock.setNow(QDateTime(QDate(2026, 7, 1), QTime(13, 4, 5)));
        m_clock.setDaylightTime(true);
        TruenCamera camera("127.0.0.1");
        BulkDialog<TimeSetting> dialog;
        dialog.setPacingMs(5);
        dialog.open({ camera.truenRow("00:1C:A8:71:00:01") });
        QStandardItemModel *model = modelOf(dialog);
        click(dialog, "pbFormatRefresh");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        // The zeros are fillers for keys being asked for. The whole target is kept in a variable
        // because it is also used further down to sort these reads out of the list.
        const QByteArray read = "/httpapi/ReadParam?action=readparam&SYS_TIMEZONE=0&SYS_NTPENABLE=0&SYS_NTPDOMAIN=0"
                                "&SYS_CURRENTTIME=0&SYS_DLSENABLE=0&SYS_TIMEFORMAT=0";
        // The format tab's refresh asks for all six keys, so the four cells checked next come from
        // a single answer.
        QCOMPARE(camera.admitted(), QList<QByteArray>{ read });
        QCOMPARE(cell(model, "127.0.0.1", ColZone), QStringLiteral("(GMT+05:45) Kathmandu"));
        QCOMPARE(cell(model, "127.0.0.1", ColDst), QStringLiteral("OFF"));
        QCOMPARE(cell(model, "127.0.0.1", ColFormat), QStringLiteral("yyyy/mm/dd 24H"));
        // The date stays in the camera's own order, year first, whereas the RN and TVT cells have
        // the month in front.
        QCOMPARE(cell(model, "127.0.0.1", ColDateTime), QStringLiteral("Manually\n2025/10/11 12:13:14"));

        // Item 14 of the list is sent as 28, so here too the position is not the code.
        dialog.findChild<QComboBox *>("cbTimeZone")->setCurrentIndex(14);
        click(dialog, "pbTimeZoneApply");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QCOMPARE(cell(model, "127.0.0.1", ColStatus), QStringLiteral("Success"));
        dialog.findChild<QRadioButton *>("rbMan")->setChecked(true);
        dialog.findChild<QDateEdit *>("deMan")->setDate(QDate(2026, 1, 2));
        dialog.findChild<QTimeEdit *>("teMan")->setTime(QTime(3, 4, 5));
        // A typed clock has to be written in the camera's date pattern, so this apply first reads
        // SYS_TIMEFORMAT. The 0 it gets means year first, and the typed 2 January goes out as
        // 2026/01/02, percent-encoded.
        click(dialog, "pbDateTimeApply");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        dialog.findChild<QRadioButton *>("rbSyncNTP")->setChecked(true);
        dialog.findChild<QComboBox *>("cbNTP")->setCurrentIndex(4);
        // With NTP no clock is sent, so there is no pattern to ask for and the write goes out
        // directly.
        click(dialog, "pbDateTimeApply");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        click(dialog, "pbDstApply");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        click(dialog, "pbFormatApply");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        // The format tab is applied with its initial 12-hour choice. The camera has no such mode,
        // so it gets the date pattern in 24-hour form, and the Status says which part was left
        // out.
        QCOMPARE(cell(model, "127.0.0.1", ColStatus), QStringLiteral("Success (Not Supported 12H)"));

        QList<QByteArray> writes;
        // Each apply ends with the six-key read, and those are dropped here. The single-key
        // pattern read is a different target and stays in the list, so its place before the clock
        // write is checked as well.
        for (const QByteArray &target : camera.admitted()) {
            if (target != read)
                writes << target;
        }
        const QByteArray write = "/httpapi/WriteParam?action=writeparam";
        QCOMPARE(writes, (QList<QByteArray>{
                             write + "&SYS_TIMEZONE=28",
                             "/httpapi/ReadParam?action=readparam&SYS_TIMEFORMAT=0",
                             write + "&SYS_DLSENABLE=1&SYS_NTPENABLE=0&SYS_CURRENTTIME=2026%2F01%2F02%2003%3A04%3A05",
                             write + "&SYS_NTPENABLE=1&SYS_NTPDOMAIN=pool.ntp.org",
                             write + "&SYS_DLSENABLE=1",
                             write + "&SYS_TIMEFORMAT=2",
                         }));
        // The re-read after the last apply shows what the camera kept.
        QCOMPARE(cell(model, "127.0.0.1", ColZone),
                 QStringLiteral("(GMT) Greenwich Mean Time: Dublin, Edinburgh, Lisbon, London"));
        // The 2 written last comes back as month first with 24 hours, which agrees with the note
        // in the Status.
        QCOMPARE(cell(model, "127.0.0.1", ColFormat), QStringLiteral("mm/dd/yyyy 24H"));
    }

    // Every failure of a TVT or TRUEN device counts toward the end of the
    // apply: the dialog is enabled again and the tab is read again.
    void failuresEndTheApply_data()
    {
        // Each row fills the columns of both families. The password and challenge values of a TVT
        // row, and the script of a TRUEN row, are not used for its device.
        QTest::addColumn<QString>("family");
        QTest::addColumn<QJsonObject>("tvtScript"); // TVT: the stand-in's device keys
        QTest::addColumn<QString>("truenPassword"); // TRUEN: the camera's password
        QTest::addColumn<bool>("truenChallenges");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("applyButton");
        QTest::addColumn<QString>("status");

        QTest::newRow("TVT login refused") << "TVT" << QJsonObject{ { "loginFails", true } } << "" << true << 0
                                           << "pbTimeZoneApply" << "Failed Login";
        // The login works and the command itself cannot be handed over, which has its own Status
        // text. A login failure and a refusal by the device are kept apart from it.
        QTest::newRow("TVT not delivered") << "TVT" << QJsonObject{ { "transparentFails", true } } << "" << true << 1
                                           << "pbDateTimeApply" << "Failed to deliver";
        // The command arrives and the device answers with status "fail", so this failure is found
        // in the reply and not in the result of the SDK call.
        QTest::newRow("TVT write refused")
            << "TVT"
            << QJsonObject{ { "replies", QJsonObject{ { "SetDateAndTime",
                                                        "<config version=\"1.7\" status=\"fail\" errorCode=\"401\"/>" } } } }
            << "" << true << 2 << "pbDstApply" << "Failed";
        QTest::newRow("TRUEN Digest retry refused")
            << "TRUEN" << QJsonObject() << "other" << true << 3 << "pbFormatApply" << "Failed Login";
        // The date and time apply starts with a read of the camera's date pattern. If that is
        // refused, no clock can be written, and the apply must end there with the read's failure.
        QTest::newRow("TRUEN pattern read refused")
            << "TRUEN" << QJsonObject() << "other" << true << 1 << "pbDateTimeApply" << "Failed Login";
        // The password is right but the camera does not ask for it, and the Status is "Failed"
        // rather than "Failed Login".
        QTest::newRow("TRUEN pattern read unchallenged")
            << "TRUEN" << QJsonObject() << "pw" << false << 1 << "pbDateTimeApply" << "Failed";
    }

    void failuresEndTheApply()
    {
        QFETCH(QString, family);
        QFETCH(QJsonObject, tvtScript);
        QFETCH(QString, truenPassword);
        QFETCH(bool, truenChallenges);
        QFETCH(int, tab);
        QFETCH(QString, applyButton);
        QFETCH(QString, status);

        TruenCamera truenCamera("127.0.0.1");
        truenCamera.door.password = truenPassword.toUtf8();
        truenCamera.challenges = truenChallenges;
        camInfo device;
        if (family == QLatin1String("TVT")) {
            // A working device to start with; the row's keys are then inserted on top and replace
            // a key of the same name.
            QJsonObject script{ { "kind", 1 }, { "name", "NVR" }, { "ip", "10.9.0.3" }, { "sdkPort", 6036 },
                                { "mac", "00:18:AE:00:00:03" } };
            for (auto it = tvtScript.begin(); it != tvtScript.end(); ++it)
                script.insert(it.key(), it.value());
            useTvtSite({ script });
            device = record("TVT", "10.9.0.3", "00:18:AE:00:00:03", "NVR", 1);
            device.dataPort = QStringLiteral("6036");
        } else {
            device = truenCamera.truenRow("00:1C:A8:71:00:03");
        }

        BulkDialog<TimeSetting> dialog;
        dialog.setPacingMs(5);
        dialog.open({ device });
        dialog.findChild<QTabWidget *>("twTime")->setCurrentIndex(tab);
        // Makes the date and time rows send a clock, so that a TRUEN camera is asked for its
        // pattern first. The rows of other tabs do not depend on it.
        dialog.findChild<QRadioButton *>("rbSyncCom")->setChecked(true);
        click(dialog, qPrintable(applyButton));
        // The dialog stays busy through the re-read, so the checks below see its traffic too. A
        // TVT device is logged in to separately for the apply and for the re-read, hence the two
        // logins.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QVERIFY(dialog.findChild<QTabWidget *>("twTime")->isEnabled());
        QVERIFY(dialog.findChild<QGroupBox *>("grCameraAccount")->isEnabled());
        QCOMPARE(modelOf(dialog)->item(0, ColStatus)->text(), status);
        // The re-read that ends the apply asked the device again.
        if (family == QLatin1String("TVT"))
            QCOMPARE(standinCalls(m_logPath, "NET_SDK_Login").size(), 2);
        else
            QVERIFY(truenCamera.server.requests().last().target.contains("SYS_CURRENTTIME=0"));
    }

    // A TVT device whose replies echo the login at length, with terminal
    // control sequences: the read and the refused write reach the log only
    // as the short masked excerpt.
    void tvtRepliesAreLoggedAsExcerpts()
    {
        const QString echo = QString::fromUtf8(echolog::body());
        // The device expects the same long password that the test puts into commonPassword, so the
        // login succeeds and the echoing replies are reached at all.
        useTvtSite({ QJsonObject{ { "kind", 1 }, { "name", "NVR" }, { "ip", "10.9.0.4" }, { "sdkPort", 6036 },
                                  { "mac", "00:18:AE:00:00:04" },
                                  { "account", QJsonObject{ { "user", "admin" }, { "password", echolog::password() } } },
                                  { "replies", QJsonObject{ { "GetDateAndTime", echo }, { "SetDateAndTime", echo } } } } });
        camInfo tvt = record("TVT", "10.9.0.4", "00:18:AE:00:00:04", "NVR", 1);
        tvt.dataPort = QStringLiteral("6036");
        // init() puts the usual password back before the next test.
        commonPassword = echolog::password();

        LogCapture log;
        BulkDialog<TimeSetting> dialog;
        dialog.setPacingMs(5);
        dialog.open({ tvt });
        click(dialog, "pbTimeZoneRefresh");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        dialog.findChild<QTabWidget *>("twTime")->setCurrentIndex(2);
        click(dialog, "pbDstApply");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        // The echoed text does not report a success, so the write counts as refused and its reply
        // takes the logging path of a failure.
        QCOMPARE(modelOf(dialog)->item(0, ColStatus)->text(), QStringLiteral("Failed"));

        // Gives the first line that breaks the logging rules, or an empty text. It is called again
        // for the message, so a failure shows the line itself.
        QVERIFY2(echolog::offendingLine(log.lines()).isEmpty(), qPrintable(echolog::offendingLine(log.lines())));
        // An empty log would pass the check above, so both the read and the write must also be
        // seen to have left their excerpt.
        QVERIFY(echolog::showsExcerpt(log.lines().filter(QStringLiteral("TVT date and time: 10.9.0.4"))));
        QVERIFY(echolog::showsExcerpt(log.lines().filter(QStringLiteral("Failed to change DST. 10.9.0.4"))));
    }

    // A TRUEN camera that answers without asking for the account is not
    // the camera it claims to be: the write fails.
    void truenWithoutChallengeFails()
    {
        TruenCamera camera("127.0.0.1");
        // The camera now handles the first request as it comes, without credentials.
        camera.challenges = false;
        BulkDialog<TimeSetting> dialog;
        dialog.setPacingMs(5);
        dialog.open({ camera.truenRow("00:1C:A8:71:00:01") });
        click(dialog, "pbDstApply");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QCOMPARE(modelOf(dialog)->item(0, ColStatus)->text(), QStringLiteral("Failed"));
        // The camera did take the value, as its 0 has become 1. The failure shown comes from the
        // missing challenge and not from a write that got lost.
        QCOMPARE(camera.params.value("SYS_DLSENABLE"), QStringLiteral("1"));
    }
};

// Supplies main() with the application object that the widgets need. The .moc file has to be
// included after it because a class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestTimeDialog)
#include "tst_time_dialog.moc"
