// Bulk address assignment in the lab: a site of every family this dialog
// serves is scanned, moved to a new range in one apply from the page's
// "Bulk IP Assignment", and found at the new addresses by the scan that the
// closing dialog starts. A second apply meets devices scripted to refuse, to
// hold another password and to stay silent.

#include "BulkIpLab.h"
#include "LabWindow.h"
#include "LogCapture.h"
#include "TestSettings.h"
#include "TvtStandin.h"

#include "base/ProcessState.h"
#include "bulk/MultiIpSetting.h"

#include "ui_MultiIpSetting.h"

#include <QFile>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Sent as the account of both applies and compared with the user field of the RECORD, GLINT and
// TRUEN commands. It is also one of the texts that must not appear in the dialog's own log lines.
const QString user = QStringLiteral("installer");
// The exclamation mark is percent-encoded by QUrl, so the encoded form differs from the plain one
// and the log check has to look for both.
const QString password = QStringLiteral("S3cret!pw");

// The devices moved together, and the ones whose answers are scripted.
const QStringList movedMacs = {
    "00:1C:A8:30:10:01", "00:1C:A8:30:10:02", "00:1C:A8:30:20:01", "00:1C:A8:30:20:02", "00:1C:A8:31:10:01",
    "00:1C:A8:31:10:02", "00:1C:A8:41:10:01", "00:1C:A8:41:10:02", "00:1C:A8:41:10:03", "00:1C:A8:61:10:01",
    "00:1C:A8:61:10:02", "00:1C:A8:51:10:01", "00:1C:A8:51:10:02", "00:18:AE:10:10:01", "00:18:AE:10:10:02",
    "00:1C:A8:71:10:01", "00:1C:A8:71:10:02",
};

// One device and the outcome its row must show. The status is compared as exact text;
// failureColours selects white on red, otherwise black on green is expected.
struct Scripted
{
    const char *mac;
    const char *status;
    bool failureColours;
};
// What the dialog can know: families that never answer an address command
// show "Completed" once it was sent, whatever the device did with it.
const Scripted scripted[] = {
    { "00:1C:A8:30:20:11", "Completed", false },      // GLINT, another password
    { "00:1C:A8:30:20:12", "Completed", false },      // GLINT, silent
    { "00:1C:A8:31:10:11", "Login failed", true },    // RN, another password
    { "00:1C:A8:41:10:11", "Login failed", true },    // MOLT, another password
    { "00:1C:A8:61:10:11", "Completed", false },      // OMV with account, another password
    { "00:1C:A8:61:10:12", "Completed", false },      // OMV, refuses
    { "00:1C:A8:51:10:11", "Failed", true },          // HITRON, refuses
    { "00:1C:A8:51:10:12", "No Response", true },     // HITRON, silent
    { "00:18:AE:10:10:11", "Failed", true },          // TVT, refuses
    { "00:18:AE:10:10:12", "Login failed", true },    // TVT, another password
    { "00:18:AE:10:10:13", "No Response", true },     // TVT, silent
    { "00:18:AE:10:10:14", "Failed", true },          // TVT, result 7
    { "00:1C:A8:71:10:11", "Completed", false },      // TRUEN, another password
    { "00:1C:A8:71:10:12", "Completed", false },      // TRUEN, silent
};

// Copy of what a row showed at the end of an apply. The values are taken while the dialog is open,
// because the checks run after it has closed.
struct RowResult
{
    QString status;
    QColor background;
    QColor foreground;
    QString allotted;
};

} // namespace

// Qt Test runs the slots in the order they are declared, and these depend on it. The first apply
// fills m_results, the command check reads the allotted addresses from there, and the second apply
// then replaces them. The log check comes last so that it covers both applies. Moving the scripted
// test ahead of the command check would leave the latter comparing with empty addresses.
class TestBulkIpLab : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    LabWindow m_lab;
    LogTap m_log;
    QList<QJsonObject> m_site;
    QString m_standinLog;
    // Keyed by MAC and holding the latest apply only. Looking up a MAC that had no row yields an
    // empty RowResult, which then fails the status comparison.
    QHash<QString, RowResult> m_results;
    // The MACs from the first table row to the last. The hash keeps no order, and the address
    // check needs the row number.
    QStringList m_rowOrder;
    // Starts as false and is set only by the timer in applyFromPage, so a timer that never fired
    // fails the check just as an enabled button would.
    bool m_assignWasOff = false;
    // Addresses from the site file, keyed by MAC. They are the reference for the old address in
    // the HITRON command and for devices that must not have moved.
    QHash<QString, QString> m_oldIps;

    // Opens the dialog from the page, assigns from start, waits until no row
    // is in progress, keeps every row's result and closes the dialog (which
    // asks the page for a new scan). Returns once that scan has ended.
    bool applyFromPage(const QString &start, const QString &end)
    {
        // Emptied before the dialog opens, so a run that fails early cannot leave the previous
        // apply's rows to be checked.
        m_results.clear();
        m_rowOrder.clear();
        return bulkiplab::runFromPage(m_lab, [&](MultiIpSetting *dialog) {
            // Looks at the button while the apply is under way: the timer is set before
            // assignRange starts and fires from the event loop during its wait. The inner lambda
            // copies the dialog pointer because it runs later, and having the dialog as context
            // cancels the timer if the dialog goes first.
            QTimer::singleShot(300, dialog, [this, dialog] {
                m_assignWasOff = dialog->isApplying() && !dialog->form()->applyChanges_Multi->isEnabled();
            });
            bulkiplab::assignRange(*dialog, start, end, m_log);
            // The rows are read only after assignRange has returned, when their statuses are
            // final.
            QStandardItemModel *model = dialog->tableModel();
            for (int row = 0; row < model->rowCount(); ++row) {
                const QString mac = model->item(row, MultiIpSetting::ColMac)->text();
                const QStandardItem *status = model->item(row, MultiIpSetting::ColStatus);
                m_rowOrder << mac;
                m_results.insert(mac, { status->text(), status->background().color(), status->foreground().color(),
                                        dialog->allottedAddresses().value(mac) });
            }
        });
    }

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        // Registers the images resource by hand; Qt needs this when a resource is linked in from a
        // static library, where its automatic registration can be dropped.
        Q_INIT_RESOURCE(images);
        QVERIFY(m_dir.isValid());
        // Has to come before the QSettings objects below, which are built without arguments and so
        // use whatever store is the default at that moment.
        testsupport::useTestSettings(QStringLiteral("tst_bulkip_lab"), m_dir.path());
        // Silent devices get "No Response" after this long.
        QSettings().setValue(QStringLiteral("http/timeoutMs"), 2500);
        QSettings().setValue(QStringLiteral("http/commandTimeoutMs"), 2500);
        m_log.install();

        m_standinLog = m_dir.filePath(QStringLiteral("standin.jsonl"));
        QVERIFY(QFile::exists(lab::tvtSdkScript()));
        QVERIFY(useTvtStandin(QStringLiteral(VEXTRA_STANDIN_TVT_FILE), lab::tvtSdkScript(), m_standinLog));

        // The account is given through these globals before the page is opened; neither apply
        // passes a user or password itself.
        commonUsername = user;
        commonPassword = password;
        m_site = siteDevices(lab::siteFile());
        for (const QJsonObject &device : qAsConst(m_site))
            m_oldIps.insert(device.value("mac").toString(), device.value("ip").toString());

        QVERIFY(m_lab.open());
        QVERIFY(m_lab.scan(ClassAll));
        // Every device of the site must be listed before any row is ticked. The failure message
        // names the MAC that the scan did not find.
        for (const QJsonObject &device : qAsConst(m_site))
            QVERIFY2(m_lab.window()->devices().contains(device.value("mac").toString()),
                     qPrintable(device.value("mac").toString()));
    }

    // The lab is closed while the tap is still installed, so lines written during closing are
    // captured too.
    void cleanupTestCase()
    {
        m_lab.close();
        m_log.uninstall();
    }

    void mixedSiteMovesInOneApplyAndTheRescanFindsIt()
    {
        m_lab.checkRows(movedMacs);
        // The range fits exactly: .10 to .26 are 17 addresses for the 17 entries of movedMacs.
        QVERIFY(applyFromPage(QStringLiteral("10.81.60.10"), QStringLiteral("10.81.60.26")));
        QVERIFY(m_assignWasOff);
        // Without this a missing row would go unnoticed, since the loop below runs over the rows
        // that were there and not over movedMacs.
        QCOMPARE(m_rowOrder.size(), movedMacs.size());

        for (int row = 0; row < m_rowOrder.size(); ++row) {
            const QString mac = m_rowOrder.at(row);
            const RowResult result = m_results.value(mac);
            // Addresses go out in table order.
            QCOMPARE(result.allotted, QStringLiteral("10.81.60.%1").arg(10 + row));
            QVERIFY2(result.status == QLatin1String("Completed"), qPrintable(mac + ": " + result.status));
            QCOMPARE(result.background, QColor(Qt::green));
            QCOMPARE(result.foreground, QColor(Qt::black));
            // The scan the closing dialog started finds the device there.
            QCOMPARE(m_lab.found(mac).ip, result.allotted);
        }
    }

    // What the simulator decoded from each family's command, for the two
    // devices of each family.
    void eachFamilySentItsCommandForTwoAddresses()
    {
        // The whole simulator log is read. The exact counts below still hold because each of these
        // MACs is ticked for one apply only; the second apply uses other devices.
        const QList<QJsonObject> log = lab::readSimLog();
        QHash<QString, QString> allotted;
        for (const QString &mac : qAsConst(movedMacs))
            allotted.insert(mac, m_results.value(mac).allotted);

        // Returns the received commands of one family in log order. The device is not filtered
        // here because the families name it differently: targetMac, mac or macText, at the top
        // level or inside request.
        auto rxOf = [&log](const QString &family, const QString &command) {
            QList<QJsonObject> events;
            for (const QJsonObject &event : log) {
                if (event.value("event").toString() == QLatin1String("rx")
                    && event.value("family").toString() == family && event.value("command").toString() == command)
                    events << event;
            }
            return events;
        };

        // QZ: set-network then reboot, sequence 0, checksums right.
        for (const char *mac : { "00:1C:A8:30:10:01", "00:1C:A8:30:10:02" }) {
            // Counting matters as much as the comparisons in the loop: if no event matched the
            // MAC, none of them would run and only the count would fail.
            int setNetwork = 0;
            for (const QJsonObject &event : rxOf("QZ", "set-network")) {
                if (event.value("targetMac").toString() != QLatin1String(mac))
                    continue;
                ++setNetwork;
                const QJsonObject payload = event.value("payload").toObject();
                QCOMPARE(payload.value("ip").toString(), allotted.value(mac));
                QCOMPARE(payload.value("netmask").toString(), QStringLiteral("255.255.0.0"));
                QCOMPARE(payload.value("gateway").toString(), QStringLiteral("10.81.0.254"));
                QCOMPARE(payload.value("addressMode").toString(), QStringLiteral("S"));
                QCOMPARE(event.value("sequenceHex").toString(), QStringLiteral("00000000"));
                QVERIFY(event.value("checksumOk").toBool());
            }
            QCOMPARE(setNetwork, 1);
            int reboots = 0;
            for (const QJsonObject &event : rxOf("QZ", "reboot"))
                reboots += event.value("targetMac").toString() == QLatin1String(mac) ? 1 : 0;
            QCOMPARE(reboots, 1);
        }

        // Device record: three sends per device, the account and a static address.
        for (const char *mac : { "00:1C:A8:31:10:01", "00:1C:A8:31:10:02", "00:1C:A8:41:10:01", "00:1C:A8:41:10:02",
                                 "00:1C:A8:41:10:03" }) {
            // RN and MOLT cameras are checked together because the simulator logs both under the
            // RECORD family.
            int sends = 0;
            for (const QJsonObject &event : rxOf("RECORD", "set-network")) {
                const QJsonObject request = event.value("request").toObject();
                if (request.value("macText").toString() != QLatin1String(mac))
                    continue;
                ++sends;
                QCOMPARE(request.value("ip").toString(), allotted.value(mac));
                QCOMPARE(request.value("user").toString(), user);
                QCOMPARE(request.value("dhcp").toInt(), 0);
                QCOMPARE(request.value("dns").toString(), QStringLiteral("8.8.8.8"));
                QVERIFY(request.value("passwordDigestTailZero").toBool());
            }
            QCOMPARE(sends, 3);
        }

        // OMV: the text, with the account only where the camera asked for it.
        for (const char *mac : { "00:1C:A8:61:10:01", "00:1C:A8:61:10:02" }) {
            // OMV events are told apart by action instead of command, so rxOf cannot select them
            // and the log is walked directly.
            QStringList texts;
            for (const QJsonObject &event : log) {
                if (event.value("event").toString() != QLatin1String("rx")
                    || event.value("family").toString() != QLatin1String("OMV")
                    || event.value("action").toString() != QLatin1String("setstaticip"))
                    continue;
                // The target is recognised by the dest= parameter inside the logged text.
                const QString text = event.value("text").toString();
                if (text.contains(QStringLiteral("dest=") + QLatin1String(mac)))
                    texts << text;
            }
            // Also protects the lines below: QCOMPARE leaves the function on a mismatch, so
            // first() is not called on an empty list.
            QCOMPARE(texts.size(), 1);
            QVERIFY(texts.first().startsWith(QStringLiteral("source=127.0.0.1&dest=") + QLatin1String(mac)
                                             + QStringLiteral("&action=setstaticip&name=")));
            QVERIFY(texts.first().contains(QStringLiteral("&ipaddress=") + allotted.value(mac)
                                           + QStringLiteral("&netmask=255.255.0.0&gateway=10.81.0.254")));
            // Compares two booleans, so both directions are covered: the text for the camera
            // ending in 10:02 must carry the user, and the one for 10:01 must not.
            QCOMPARE(texts.first().contains(QStringLiteral("&user=installer")),
                     QLatin1String(mac) == QLatin1String("00:1C:A8:61:10:02"));
        }

        // HITRON: SET_IP three times.
        for (const char *mac : { "00:1C:A8:51:10:01", "00:1C:A8:51:10:02" }) {
            int sends = 0;
            for (const QJsonObject &event : rxOf("HITRON", "set-ip")) {
                if (event.value("macText").toString() != QLatin1String(mac))
                    continue;
                ++sends;
                // The command carries both addresses, the new one in newIpAddress and the one the
                // camera had in the site file in ipAddress.
                QCOMPARE(event.value("newIpAddress").toString(), allotted.value(mac));
                QCOMPARE(event.value("ipAddress").toString(), m_oldIps.value(mac));
                QCOMPARE(event.value("dhcp").toString(), QStringLiteral("0"));
            }
            QCOMPARE(sends, 3);
        }

        // TVT: one request answered; gateway as first DNS, 8.8.8.8 second.
        for (const char *mac : { "00:18:AE:10:10:01", "00:18:AE:10:10:02" }) {
            int sends = 0;
            for (const QJsonObject &event : rxOf("TVT", "set-network")) {
                const QJsonObject request = event.value("request").toObject();
                if (request.value("mac").toString() != QLatin1String(mac))
                    continue;
                ++sends;
                QCOMPARE(request.value("ip").toString(), allotted.value(mac));
                QCOMPARE(request.value("dns1").toString(), QStringLiteral("10.81.0.254"));
                QCOMPARE(request.value("dns2").toString(), QStringLiteral("8.8.8.8"));
                QVERIFY(!request.value("dhcp").toBool());
                QVERIFY(request.value("reservedZero").toBool());
            }
            // A single send is expected here, in contrast to the three of RECORD and HITRON.
            QCOMPARE(sends, 1);
        }

        // GLINT: the recorder packet twice from the PC's one address.
        for (const char *mac : { "00:1C:A8:30:20:01", "00:1C:A8:30:20:02" }) {
            int sends = 0;
            for (const QJsonObject &event : rxOf("GLINT-SETIP", "set-ip")) {
                const QJsonObject request = event.value("request").toObject();
                if (request.value("macText").toString() != QLatin1String(mac))
                    continue;
                ++sends;
                QCOMPARE(request.value("ip").toString(), allotted.value(mac));
                QCOMPARE(request.value("mode").toInt(), 1);
                QCOMPARE(request.value("user").toString(), user);
                QCOMPARE(request.value("httpPort").toInt(), 80);
                QCOMPARE(request.value("commandPort").toInt(), 7000);
                QVERIFY(request.value("reservedZero").toBool());
            }
            QCOMPARE(sends, 2);
        }

        // TRUEN: once per address.
        for (const char *mac : { "00:1C:A8:71:10:01", "00:1C:A8:71:10:02" }) {
            int sends = 0;
            for (const QJsonObject &event : rxOf("TRUEN", "ip-set")) {
                if (event.value("mac").toString() != QLatin1String(mac))
                    continue;
                ++sends;
                QCOMPARE(event.value("ip").toString(), allotted.value(mac));
                QCOMPARE(event.value("netmask").toString(), QStringLiteral("255.255.0.0"));
                QCOMPARE(event.value("user").toString(), user);
                QCOMPARE(event.value("dataPort").toInt(), 9008);
            }
            QCOMPARE(sends, 1);
        }

        // The TVT SDK was started and stopped around the apply.
        QFile calls(m_standinLog);
        QVERIFY(calls.open(QIODevice::ReadOnly));
        QStringList names;
        for (const QJsonObject &call : lab::parseJsonLines(calls.readAll()))
            names << call.value("call").toString();
        // Needed beside the next comparison, which would also hold if neither call had been made,
        // with zero on both sides.
        QVERIFY(names.contains(QStringLiteral("NET_SDK_Init")));
        // Equal counts mean that each start was matched by a stop, however many times the SDK was
        // started.
        QCOMPARE(names.count(QStringLiteral("NET_SDK_Init")), names.count(QStringLiteral("NET_SDK_Cleanup")));
    }

    void scriptedAnswersGiveTheirStatuses()
    {
        QStringList macs;
        for (const Scripted &s : scripted)
            macs << QLatin1String(s.mac);
        m_lab.checkRows(macs);
        // Again an exact fit: .10 to .23 are 14 addresses for the 14 scripted devices. These
        // replace the results of the first apply.
        QVERIFY(applyFromPage(QStringLiteral("10.81.61.10"), QStringLiteral("10.81.61.23")));
        QCOMPARE(m_rowOrder.size(), macs.size());
        for (const Scripted &s : scripted) {
            const RowResult result = m_results.value(QLatin1String(s.mac));
            QVERIFY2(result.status == QLatin1String(s.status), qPrintable(QLatin1String(s.mac) + ": " + result.status));
            // The colours follow the table above and not the device's real fate. A silent TRUEN is
            // expected black on green with "Completed", a silent HITRON white on red with "No
            // Response".
            QCOMPARE(result.background, s.failureColours ? QColor(Qt::red) : QColor(Qt::green));
            QCOMPARE(result.foreground, s.failureColours ? QColor(Qt::white) : QColor(Qt::black));
            // None of them took the address: the new scan finds each where it was.
            QCOMPARE(m_lab.found(QLatin1String(s.mac)).ip, m_oldIps.value(QLatin1String(s.mac)));
        }
    }

    void nothingOfTheAccountInTheLogs()
    {
        // An empty capture would let the loop below pass without having looked at anything.
        QVERIFY(!m_log.lines.isEmpty());
        // The password is searched for in plain, Base64 and percent-encoded form, since a line
        // could quote a header or a URL instead of the typed text.
        const QStringList secrets = { password, QString::fromLatin1(password.toLatin1().toBase64()),
                                      QString::fromLatin1(QUrl::toPercentEncoding(password)), user, "other-pw" };
        for (const QString &line : qAsConst(m_log.lines)) {
            for (const QString &secret : secrets)
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
        // Only the password is looked for in this log. The user name is in it by design, as the
        // command checks above read it from there.
        QFile simLog(lab::simLogPath());
        QVERIFY(simLog.open(QIODevice::ReadOnly));
        const QByteArray sim = simLog.readAll();
        QVERIFY(!sim.contains(password.toUtf8()));
        QVERIFY(!sim.contains(password.toLatin1().toBase64()));
        QFile standin(m_standinLog);
        QVERIFY(standin.open(QIODevice::ReadOnly));
        QVERIFY(!standin.readAll().contains(password.toUtf8()));
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the definition.
QTEST_MAIN(TestBulkIpLab)
#include "tst_bulkip_lab.moc"
