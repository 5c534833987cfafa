// Bulk date and time assignment in the lab: an RN camera and a TRUEN camera
// of the simulator behind Digest, a silent RN camera, and a TVT device
// played by the SDK stand-in. Zone, daylight saving, format and clock are
// applied tab by tab; each apply ends, the silent camera as a failure, and
// a dialog opened afresh reads back what the devices kept.

#include "BulkDialogFixture.h"
#include "LabEnvironment.h"
#include "LabPasswordCheck.h"
#include "LogCapture.h"
#include "ScanTestSupport.h"
#include "TestSettings.h"
#include "TvtStandin.h"

#include "base/ProcessState.h"
#include "base/SystemClock.h"
#include "bulk/TimeSetting.h"

#include <QComboBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QtTest>

namespace {

// The values are column positions in the dialog's table model, from 0 for ColName to 7 for
// ColStatus. Every cell lookup below passes one, so the order here has to follow the model's.
enum Column { ColName, ColMac, ColIp, ColZone, ColDateTime, ColDst, ColFormat, ColStatus };

const QString RnIp = QStringLiteral("10.81.9.1");
const QString SilentIp = QStringLiteral("10.81.9.2");
const QString TruenIp = QStringLiteral("10.81.9.3");
const QString TvtIp = QStringLiteral("10.81.9.4");

} // namespace

class TestDateTimeLab : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Keyed by MAC and handed to each dialog by address, so it is a member that outlives them.
    DeviceTable m_table;
    QStringList m_macs;
    TvtStandinSites m_tvt;
    // Every diagnostic line of the run, to look for the account in.
    std::unique_ptr<LogCapture> m_log;
    // Stands well apart from the 3 February 04:05:06 set by hand later, so a device given the
    // clock's time instead would show up in the comparisons.
    FixedClock m_clock{ QDateTime(QDate(2026, 1, 17), QTime(10, 20, 30)), 0, false };

    // What the simulator's RN camera stored, from its log.
    static QStringList rnStored(const QString &mac)
    {
        // Reads the log from its start and keeps one string per accepted write, in log order. An
        // extra write therefore breaks the exact list comparison in applyEveryTab.
        QStringList stored;
        for (const QJsonObject &event : lab::readSimLog()) {
            if (event.value("event").toString() != "datetime-cgi" || event.value("device").toString() != mac
                || event.value("answer").toString() != "stored")
                continue;
            const QJsonObject values = event.value("stored").toObject();
            QStringList pairs;
            // QJsonObject iterates its keys in sorted order, so the joined text is stable:
            // hourformat comes before timeformat, whatever order the camera received them in.
            for (auto it = values.begin(); it != values.end(); ++it)
                pairs << it.key() + "=" + it.value().toString();
            stored << pairs.join("&") + " by " + event.value("authUser").toString();
        }
        return stored;
    }

    void applyTab(TimeSetting &dialog, int tab, const char *button)
    {
        dialog.findChild<QTabWidget *>("twTime")->setCurrentIndex(tab);
        dialog.findChild<QPushButton *>(button)->click();
        // Checked before the event loop runs again, so the apply has to lock the tabs within the
        // click itself.
        QVERIFY(!dialog.findChild<QTabWidget *>("twTime")->isEnabled());
        // Spins the event loop until every device has ended, the silent one by its time-out.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 60000);
        QVERIFY(dialog.findChild<QTabWidget *>("twTime")->isEnabled());
        QStandardItemModel *model = modelOf(dialog);
        QCOMPARE(cell(model, RnIp, ColStatus), QStringLiteral("Success"));
        QCOMPARE(cell(model, TvtIp, ColStatus), QStringLiteral("Success"));
        // The TRUEN row is not checked here; the caller looks at it after the last apply only.
        QCOMPARE(cell(model, SilentIp, ColStatus), QStringLiteral("Failed"));
    }

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        QVERIFY(m_dir.isValid());
        testsupport::useTestSettings(QStringLiteral("tst_datetime_lab"), m_dir.path());
        // The silent camera's applies are given up after this long, before its
        // web server drops them.
        QSettings().setValue(QStringLiteral("http/commandTimeoutMs"), 2000);
        // Only the pointer is handed over, so cleanupTestCase takes it back while the member still
        // exists.
        SystemClock::setInstance(&m_clock);

        for (const QJsonObject &entry : siteDevices(lab::siteFile())) {
            camInfo info;
            info.type = entry.value("family").toString();
            info.ip = entry.value("ip").toString();
            info.mac = entry.value("mac").toString();
            info.name = info.type + QLatin1Char(' ') + info.ip;
            const QString port = QString::number(entry.value("http").toObject().value("port").toInt());
            // The port is kept in a different field by family: webPort for RN, httpPort for the
            // others.
            if (info.type == QLatin1String("RN"))
                info.webPort = port;
            else
                info.httpPort = port;
            m_table.insert(info.mac, info);
            m_macs << info.mac;
        }
        // The site file supplies three cameras; the TVT device added below makes the four rows
        // applyEveryTab expects.
        QCOMPARE(m_macs.size(), 3);

        // Address, port and MAC have to agree with the table entry below, where the port is text
        // instead of a number.
        const QJsonObject tvt{ { "kind", 1 }, { "name", "NVR" }, { "ip", TvtIp }, { "sdkPort", 6036 },
                               { "mac", "00:18:AE:00:09:04" },
                               { "account", QJsonObject{ { "user", "admin" }, { "password", "Lab~Pass!(7)" } } } };
        QVERIFY(m_tvt.load(QStringLiteral(VEXTRA_STANDIN_TVT_FILE), m_dir.path(), QJsonArray{ tvt }));
        camInfo tvtInfo = record(QStringLiteral("TVT"), TvtIp, QStringLiteral("00:18:AE:00:09:04"), QString(), 1);
        tvtInfo.name = QStringLiteral("NVR");
        tvtInfo.dataPort = QStringLiteral("6036");
        m_table.insert(tvtInfo.mac, tvtInfo);
        m_macs << tvtInfo.mac;

        commonUsername = QStringLiteral("admin");
        commonPassword = QStringLiteral("Lab~Pass!(7)");
        m_log = std::make_unique<LogCapture>();
    }

    // Nothing of the password reached a diagnostic line, plain or encoded.
    void cleanupTestCase()
    {
        // The capture ends before its lines are examined; lines() is static and needs no live
        // object.
        m_log.reset();
        SystemClock::setInstance(nullptr);
        labpassword::verifyNeverLogged(LogCapture::lines());
    }

    void applyEveryTab()
    {
        TimeSetting dialog;
        dialog.setReplyTimeoutMs(2000);
        dialog.updateTable(&m_table, m_macs);
        QCOMPARE(modelOf(dialog)->rowCount(), 4);
        dialog.show();

        // The list position is not what the camera keeps: index 23 is stored as timezone=31 and
        // reads back as "(GMT+05:45) Kathmandu".
        dialog.findChild<QComboBox *>("cbTimeZone")->setCurrentIndex(23); // +05:45
        applyTab(dialog, 0, "pbTimeZoneApply");
        dialog.findChild<QRadioButton *>("rbDstOff")->setChecked(true);
        applyTab(dialog, 2, "pbDstApply");
        dialog.findChild<QRadioButton *>("rbDateYY")->setChecked(true);
        dialog.findChild<QRadioButton *>("rb24H")->setChecked(true);
        applyTab(dialog, 3, "pbFormatApply");
        dialog.findChild<QRadioButton *>("rbMan")->setChecked(true);
        // Day and month differ and all parts have one digit, so a swapped order or a lost leading
        // zero would change the stored "2026/02/03 04:05:06".
        dialog.findChild<QDateEdit *>("deMan")->setDate(QDate(2026, 2, 3));
        dialog.findChild<QTimeEdit *>("teMan")->setTime(QTime(4, 5, 6));
        applyTab(dialog, 1, "pbDateTimeApply");
        QCOMPARE(cell(modelOf(dialog), TruenIp, ColStatus), QStringLiteral("Success"));

        // One entry per apply, in the order zone, daylight saving, format, clock, which is not the
        // order of the tab indexes (0, 2, 3, 1).
        QCOMPARE(rnStored("00:1C:A8:31:09:01"),
                 (QStringList{ "timezone=31 by admin", "dst_enable=0 by admin", "hourformat=0&timeformat=0 by admin",
                               "ntp_server=4&sync_type=2&system_time=2026/02/03 04:05:06 by admin" }));
    }

    // A dialog opened afresh reads what the devices kept.
    void freshDialogReadsWhatWasKept()
    {
        TimeSetting dialog;
        dialog.setReplyTimeoutMs(2000);
        dialog.updateTable(&m_table, m_macs);
        QStandardItemModel *model = modelOf(dialog);
        // click() needs an enabled button, not a visible one, so the tabs are not switched. Each
        // refresh ends before the next starts.
        for (const char *button : { "pbTimeZoneRefresh", "pbDstRefresh", "pbFormatRefresh", "pbDateTimeRefresh" }) {
            dialog.findChild<QPushButton *>(button)->click();
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 30000);
        }
        for (const QString &ip : { RnIp, TruenIp, TvtIp }) {
            QCOMPARE(cell(model, ip, ColZone), QStringLiteral("(GMT+05:45) Kathmandu"));
            QCOMPARE(cell(model, ip, ColDst), QStringLiteral("OFF"));
        }
        QCOMPARE(cell(model, RnIp, ColFormat), QStringLiteral("yyyy/mm/dd 24H"));
        QCOMPARE(cell(model, TruenIp, ColFormat), QStringLiteral("yyyy/mm/dd 24H"));
        // The TVT device shows only the hour format, with no date order.
        QCOMPARE(cell(model, TvtIp, ColFormat), QStringLiteral("24H"));
        QCOMPARE(cell(model, RnIp, ColDateTime), QStringLiteral("Manually\n02/03/2026 04:05:06"));
        // The same moment as in the other two rows, but written year first; RN and TVT are
        // expected month first.
        QCOMPARE(cell(model, TruenIp, ColDateTime), QStringLiteral("Manually\n2026/02/03 04:05:06"));
        QCOMPARE(cell(model, TvtIp, ColDateTime), QStringLiteral("Manually\n02/03/2026 04:05:06"));
        // The silent camera's read ended without an answer: an empty cell,
        // and the refresh says it failed.
        QCOMPARE(cell(model, SilentIp, ColDateTime), QString());
        QCOMPARE(cell(model, SilentIp, ColStatus), QStringLiteral("Failed"));
    }
};

// Supplies a main() with a QApplication, which the dialogs need.
QTEST_MAIN(TestDateTimeLab)
#include "tst_datetime_lab.moc"
