// Bulk address assignment and factory reset in the lab, for the families
// that go over HTTP or through the encoder-client library: an ETRO camera, a
// TONMIND device and an encoder-protocol camera move with a QZ camera in one
// apply from the page; then one device of every family that can restore its
// defaults is reset in one go. The simulator's log shows each request as the
// device received it.

#include "BulkIpLab.h"
#include "LabWindow.h"
#include "LogCapture.h"
#include "TestSettings.h"
#include "TvtStandin.h"

#include "base/ProcessState.h"
#include "bulk/MultiIpSetting.h"
#include "platform/vendor/EncpClientLibrary.h"

#include "ui_MultiIpSetting.h"

#include <QFile>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Nine characters long on purpose of the checks below: the encoder library's request is expected
// to carry the first eight.
const QString user = QStringLiteral("installer");
// The exclamation mark matters: percent-encoding turns it into %21, so the plain and the encoded
// forms differ and the log check at the end has to look for both.
const QString password = QStringLiteral("S3cret!pw");

// These four get new addresses in the first test. The constants are upper case, and the tests use
// them as lookup keys in the window's device table, so their spelling must match the one used
// there.
const QString qzMoved = QStringLiteral("00:1C:A8:30:40:01");
const QString etro = QStringLiteral("00:1C:A8:91:40:01");
const QString tonmindMoved = QStringLiteral("00:1D:50:60:40:01");
const QString encoder = QStringLiteral("00:0A:61:30:40:01");

// These are picked for the reset, together with the encoder, which by then has moved. Rows are
// chosen by MAC, so the move does not disturb the choice.
const QString rn = QStringLiteral("00:1C:A8:31:40:01");
const QString hitron = QStringLiteral("00:1C:A8:51:40:01");
const QString tvt = QStringLiteral("00:18:AE:10:40:01");
const QString tonmindReset = QStringLiteral("00:1D:50:60:40:02");
const QString truen = QStringLiteral("00:1C:A8:71:40:01");
const QString qzKept = QStringLiteral("00:1C:A8:30:40:02");

const QByteArray encoderScript = R"({"version":[2,4,0,17],"devices":[
    {"mac":"00:0A:61:30:40:01","ip":"10.81.29.60","netmask":"255.255.0.0","gateway":"10.81.0.254",
     "mode":"static","name":"Encoder Yard","deviceByte":3,"httpPort":80}]})";

} // namespace

// Qt Test runs the private slots in the order they are declared, and they share one window, one
// simulator log and the devices' state. The move therefore comes before the reset, and the search
// of the logs for the password comes last, when the runs have left their traces. Each dialog test
// checks rows on the page, calls runDialog(), then compares m_status and m_allotted with what the
// devices recorded.
class TestBulkIpHttpLab : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    LabWindow m_lab;
    LogTap m_log;
    QString m_encpLog;
    // Status text by MAC, copied from the table in runDialog() because the tests read it after the
    // dialog has closed.
    QHash<QString, QString> m_status;
    // The address the dialog gave each MAC. The tests compare against this and so need not assume
    // which row gets which address of the range.
    QHash<QString, QString> m_allotted;
    // Address by MAC as the site file lists it, read once in initTestCase(); devices that refuse a
    // change must still be found there.
    QHash<QString, QString> m_oldIps;

    // Opens the dialog from the page, lets drive() start the work, waits
    // until no row is in progress, keeps each row's status and closes the
    // dialog; returns once the scan that the closing starts has ended.
    bool runDialog(const std::function<void(MultiIpSetting *)> &drive)
    {
        // Both maps are emptied so that a result from an earlier run cannot pass for one of this
        // run; the encoder, for one, takes part in two.
        m_status.clear();
        m_allotted.clear();
        return bulkiplab::runFromPage(m_lab, [&](MultiIpSetting *dialog) {
            // The rows are read after this returns, since until then a status may still be a
            // passing one.
            bulkiplab::runToTheEnd(*dialog, m_log, [&] { drive(dialog); });
            QStandardItemModel *model = dialog->tableModel();
            for (int row = 0; row < model->rowCount(); ++row) {
                const QString mac = model->item(row, MultiIpSetting::ColMac)->text();
                m_status.insert(mac, model->item(row, MultiIpSetting::ColStatus)->text());
                // value() gives an empty string for a MAC without an entry.
                m_allotted.insert(mac, dialog->allottedAddresses().value(mac));
            }
        });
    }

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        // Qt needs this explicit call when a resource file is linked in from a static library.
        Q_INIT_RESOURCE(images);
        QVERIFY(m_dir.isValid());
        // The QSettings objects below are default-constructed and take the application's settings
        // as they stand at that moment, so this comes before the first of them.
        testsupport::useTestSettings(QStringLiteral("tst_bulkip_http_lab"), m_dir.path());
        // Milliseconds. Short values keep the rows of the devices that stay silent from holding up
        // the run.
        QSettings().setValue(QStringLiteral("http/timeoutMs"), 2500);
        QSettings().setValue(QStringLiteral("http/commandTimeoutMs"), 2500);
        m_log.install();

        const QString scriptPath = m_dir.filePath(QStringLiteral("encp.json"));
        QFile script(scriptPath);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(encoderScript);
        script.close();
        m_encpLog = m_dir.filePath(QStringLiteral("encp.jsonl"));
        qputenv("VEXTRA_STANDIN_ENCP_SITE", scriptPath.toLocal8Bit());
        qputenv("VEXTRA_STANDIN_ENCP_LOG", m_encpLog.toLocal8Bit());
        EncpClientLibrary::setLibraryFileForTesting(QStringLiteral(VEXTRA_STANDIN_ENCP_FILE));
        QVERIFY(EncpClientLibrary::shared().isAvailable());
        QVERIFY(useTvtStandin(QStringLiteral(VEXTRA_STANDIN_TVT_FILE), lab::tvtSdkScript(),
                              m_dir.filePath(QStringLiteral("tvt.jsonl"))));

        // The runs below type no account into the dialog, yet the devices' records are checked for
        // this user.
        commonUsername = user;
        commonPassword = password;
        for (const QJsonObject &device : siteDevices(lab::siteFile()))
            m_oldIps.insert(device.value("mac").toString(), device.value("ip").toString());

        QVERIFY(m_lab.open());
        QVERIFY(m_lab.scan(ClassAll));
        // A device missing from the scan is named here, before any test tries to check its row.
        for (const QString &mac : { qzMoved, etro, tonmindMoved, encoder, rn, hitron, tvt, tonmindReset, truen })
            QVERIFY2(m_lab.window()->devices().contains(mac), qPrintable(mac));
        QCOMPARE(m_lab.window()->devices().value(tonmindMoved).type, QStringLiteral("TONMIND"));
    }

    void cleanupTestCase()
    {
        // The window closes while the log tap is still installed, so messages from closing are
        // captured too.
        m_lab.close();
        m_log.uninstall();
    }

    void httpAndLibraryFamiliesMoveWithTheUdpOnes()
    {
        m_lab.checkRows({ qzMoved, etro, tonmindMoved, encoder });
        QVERIFY(runDialog([](MultiIpSetting *dialog) {
            // Four addresses for four rows, .10 to .13. No mode button is clicked, so the test
            // relies on the dialog opening in address assignment mode.
            dialog->form()->IP_Multi_Start->setText(QStringLiteral("10.81.90.10"));
            dialog->form()->IP_Multi_End->setText(QStringLiteral("10.81.90.13"));
            dialog->form()->Netmask_Multi->setText(QStringLiteral("255.255.0.0"));
            dialog->form()->Gateway_Multi->setText(QStringLiteral("10.81.0.254"));
            dialog->form()->applyChanges_Multi->click();
        }));
        QCOMPARE(m_status.value(qzMoved), QStringLiteral("Completed"));
        QCOMPARE(m_status.value(etro), QStringLiteral("Completed - Camera will be rebooted"));
        QCOMPARE(m_status.value(tonmindMoved), QStringLiteral("Completed"));
        QCOMPARE(m_status.value(encoder), QStringLiteral("Completed"));

        // Read after the run has ended, so the list holds the requests the run caused.
        const QList<QJsonObject> log = lab::readSimLog();

        // ETRO: the settings behind the camera's challenge, then the reboot.
        const QList<QJsonObject> etroSettings = eventsOf(log, "etro-network", etro);
        // Besides catching a repeated request, this protects first() below: QCOMPARE leaves the
        // function on failure, and first() must not be called on an empty list.
        QCOMPARE(etroSettings.size(), 1);
        const QJsonObject settings = etroSettings.first();
        QCOMPARE(settings.value("dhcp").toString(), QStringLiteral("off"));
        QCOMPARE(settings.value("ip").toString(), m_allotted.value(etro));
        QCOMPARE(settings.value("netmask").toString(), QStringLiteral("255.255.0.0"));
        QCOMPARE(settings.value("gateway").toString(), QStringLiteral("10.81.0.254"));
        // The run enters no DNS server; the request has to carry one all the same.
        QCOMPARE(settings.value("dns1").toString(), QStringLiteral("10.81.0.53"));
        QCOMPARE(settings.value("authUser").toString(), user);
        QCOMPARE(eventsOf(log, "etro-reboot", etro).size(), 1);

        // TONMIND: one request, the password one value.
        QJsonObject tonmindSet;
        // The log can hold other kinds of request to this device, so the set request is picked
        // out. Without one the object stays empty and the next comparison fails.
        for (const QJsonObject &entry : eventsOf(log, "tonmind-cgi", tonmindMoved)) {
            if (entry.value("type").toString() == QLatin1String("set"))
                tonmindSet = entry;
        }
        QCOMPARE(tonmindSet.value("object").toString(), QStringLiteral("network"));
        QCOMPARE(tonmindSet.value("dhcp").toString(), QStringLiteral("0"));
        QCOMPARE(tonmindSet.value("netip").toString(), m_allotted.value(tonmindMoved));
        QCOMPARE(tonmindSet.value("netmask").toString(), QStringLiteral("255.255.0.0"));
        QCOMPARE(tonmindSet.value("gateway").toString(), QStringLiteral("10.81.0.254"));
        QVERIFY(tonmindSet.value("accountOk").toBool());
        QCOMPARE(tonmindSet.value("passwordParams").toInt(), 1);

        // Encoder: one network request through the library.
        QFile calls(m_encpLog);
        QVERIFY(calls.open(QIODevice::ReadOnly));
        QList<QJsonObject> setNetwork;
        for (const QJsonObject &call : lab::parseJsonLines(calls.readAll())) {
            if (call.value("call").toString() == QLatin1String("setNetwork"))
                setNetwork << call;
        }
        QCOMPARE(setNetwork.size(), 1);
        // Upper-cased because the constant is upper case and QCOMPARE on strings heeds case.
        QCOMPARE(setNetwork.first().value("mac").toString().toUpper(), encoder);
        QCOMPARE(setNetwork.first().value("mode").toInt(), 1);
        QCOMPARE(setNetwork.first().value("deviceByte").toInt(), 3);
        // "installer" has nine characters and the request carries eight, so the last "r" is gone.
        QCOMPARE(setNetwork.first().value("user").toString(), QStringLiteral("installe"));
        QCOMPARE(setNetwork.first().value("ip").toString(), m_allotted.value(encoder));
        QCOMPARE(setNetwork.first().value("result").toInt(), 0);

        // The scan that the closing dialog started finds each at its new address.
        for (const QString &mac : { qzMoved, etro, tonmindMoved, encoder }) {
            // Also rules out an empty allotted address: a device missing from the table has an
            // empty ip too, and the two would compare equal below.
            QVERIFY2(m_allotted.value(mac).startsWith(QLatin1String("10.81.90.")), qPrintable(mac));
            QVERIFY2(m_lab.window()->devices().value(mac).ip == m_allotted.value(mac),
                     qPrintable(mac + QStringLiteral(" at ") + m_lab.window()->devices().value(mac).ip));
        }
    }

    void oneResetPerFamily()
    {
        m_lab.checkRows({ rn, hitron, tvt, tonmindReset, truen, encoder, qzKept });
        // Created before the run so that it is watching when the notice appears.
        MessageBoxWatcher boxes;
        QVERIFY(runDialog([](MultiIpSetting *dialog) {
            dialog->form()->RadioFactory_Multi->click();
            dialog->form()->applyChanges_Multi->click();
        }));
        QCOMPARE(m_status.value(rn), QStringLiteral("Completed"));
        QCOMPARE(m_status.value(hitron), QStringLiteral("Completed"));
        QCOMPARE(m_status.value(tonmindReset), QStringLiteral("Completed"));
        QCOMPARE(m_status.value(truen), QStringLiteral("Completed"));
        // Two rows that cannot be reset sit among the others, which shows that they are marked and
        // do not stop the rest of the run.
        QCOMPARE(m_status.value(encoder), QStringLiteral("Not supported"));
        QCOMPARE(m_status.value(qzKept), QStringLiteral("Not supported"));
        // TVT has no answer to show.
        QCOMPARE(m_status.value(tvt), QString());
        // The notice once, after the walk.
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Factory reset"));
        QCOMPARE(boxes.last().text, QStringLiteral("Reboot the device to restore the default \nconfiguration within 30 seconds"));
        QCOMPARE(boxes.last().icon, QMessageBox::Information);
        QCOMPARE(boxes.last().styleSheet, QStringLiteral("p {text-align: center;}"));
        QVERIFY(boxes.last().windowIconSet);
        QVERIFY(!boxes.last().hadParent);

        const QList<QJsonObject> log = lab::readSimLog();
        // The number of PC addresses in the lab; the UDP reset counts below scale with it.
        const int locals = lab::pcAddresses().size();

        // RN: the reset CGI from the camera's own setup page, with the account.
        const QList<QJsonObject> rnResets = eventsOf(log, "rn-reset", rn);
        // Guards the first() calls below against an empty list, and fails on a repeated reset.
        QCOMPARE(rnResets.size(), 1);
        QCOMPARE(rnResets.first().value("msubmenu").toString(), QStringLiteral("reset"));
        QCOMPARE(rnResets.first().value("action").toString(), QStringLiteral("defaultset"));
        QCOMPARE(rnResets.first().value("option").toString(), QStringLiteral("0"));
        QCOMPARE(rnResets.first().value("referer").toString(),
                 QStringLiteral("http://10.81.23.1/cgi-bin/admin/setup_main.cgi"));
        QCOMPARE(rnResets.first().value("authUser").toString(), user);
        QCOMPARE(rnResets.first().value("answer").toString(), QStringLiteral("OK"));

        // HITRON: DEFAULT three times from each local address; TVT likewise.
        int hitronDefaults = 0, tvtResets = 0;
        for (const QJsonObject &entry : log) {
            if (entry.value("event").toString() != QLatin1String("rx"))
                continue;
            // HITRON requests are matched by MAC, ignoring case. The TVT count below takes no MAC
            // into account, so a reset of another TVT device earlier in the session would raise
            // it.
            if (entry.value("family").toString() == QLatin1String("HITRON")
                && entry.value("command").toString() == QLatin1String("factory-default")
                && entry.value("macText").toString().compare(hitron, Qt::CaseInsensitive) == 0)
                ++hitronDefaults;
            if (entry.value("family").toString() == QLatin1String("TVT")
                && entry.value("command").toString() == QLatin1String("factory-reset"))
                ++tvtResets;
        }
        // With two local addresses, for example, 3 * 2 = 6 requests are expected.
        QCOMPARE(hitronDefaults, 3 * locals);
        QCOMPARE(tvtResets, 3 * locals);

        // TONMIND: restore with the account.
        QJsonObject restore;
        for (const QJsonObject &entry : eventsOf(log, "tonmind-cgi", tonmindReset)) {
            if (entry.value("type").toString() == QLatin1String("system"))
                restore = entry;
        }
        QCOMPARE(restore.value("object").toString(), QStringLiteral("restore"));
        QVERIFY(restore.value("accountOk").toBool());

        // TRUEN: refused without an account, then once with the Digest header
        // whose uri is the whole URL.
        QList<QJsonObject> truenWrites;
        for (const QJsonObject &entry : eventsOf(log, "http", truen)) {
            if (entry.value("path").toString() == QLatin1String("/httpapi/WriteParam"))
                truenWrites << entry;
        }
        // Must hold before at(0) and at(1) are used; the entries are taken to be in the order the
        // device logged them.
        QCOMPARE(truenWrites.size(), 2);
        QCOMPARE(truenWrites.at(0).value("status").toInt(), 401);
        QCOMPARE(truenWrites.at(0).value("authScheme").toString(), QString());
        QCOMPARE(truenWrites.at(1).value("query").toString(), QStringLiteral("action=writeparam&SYS_RESET_V2=7"));
        QVERIFY(truenWrites.at(1).value("authOk").toBool());
        const QJsonObject digest = truenWrites.at(1).value("digest").toObject();
        QCOMPARE(digest.value("uri").toString(),
                 QStringLiteral("http://10.81.27.1:8080/httpapi/WriteParam?action=writeparam&SYS_RESET_V2=7"));
        QCOMPARE(digest.value("username").toString(), user);
        QCOMPARE(digest.value("realm").toString(), QStringLiteral("TRUEN Camera"));
        QCOMPARE(digest.value("qop").toString(), QStringLiteral("auth"));
        // The nonce count, in eight hexadecimal digits: the first attempt carried no Digest
        // header, so this is the first use of the nonce.
        QCOMPARE(digest.value("nc").toString(), QStringLiteral("00000001"));
        QCOMPARE(digest.value("algorithm").toString(), QStringLiteral("MD5"));

        // Each restored its defaults.
        for (const QString &mac : { rn, hitron, tvt, tonmindReset, truen }) {
            bool restored = false;
            // A device may log several state changes, so one with this cause among them is enough.
            // For TVT, whose row shows no result, this is the proof that the reset took effect.
            for (const QJsonObject &entry : eventsOf(log, "state", mac))
                restored = restored || entry.value("cause").toString() == QLatin1String("factory-default");
            QVERIFY2(restored, qPrintable(mac));
        }
    }

    // Scripted refusals and silence: each row shows what its device did,
    // and nothing stays "In progress".
    void scriptedAnswersGiveTheirStatuses_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QStringList>("macs");
        QTest::addColumn<QStringList>("statuses");
        // The two lists run in parallel: the status at an index belongs to the MAC at the same
        // index, so they must stay equally long.
        QTest::newRow("apply") << false
                               << QStringList{ "00:1C:A8:91:40:11", "00:1C:A8:91:40:12", "00:1C:A8:91:40:13",
                                               "00:1D:50:60:40:11" }
                               << QStringList{ "Failed", "Failed", "No Response", "Failed" };
        QTest::newRow("reset") << true
                               << QStringList{ "00:1C:A8:31:40:11", "00:1C:A8:31:40:12", "00:1C:A8:31:40:13",
                                               "00:1D:50:60:40:12", "00:1C:A8:71:40:11" }
                               << QStringList{ "Failed", "No Response", "Failed", "Login failed", "Login failed" };
    }
    void scriptedAnswersGiveTheirStatuses()
    {
        QFETCH(bool, reset);
        QFETCH(QStringList, macs);
        QFETCH(QStringList, statuses);
        for (const QString &mac : qAsConst(macs))
            QVERIFY2(m_lab.window()->devices().contains(mac), qPrintable(mac));
        m_lab.checkRows(macs);
        // macs can be captured by reference because runDialog() returns only after the dialog's
        // work is over.
        QVERIFY(runDialog([reset, &macs](MultiIpSetting *dialog) {
            if (reset) {
                dialog->form()->RadioFactory_Multi->click();
            } else {
                dialog->form()->IP_Multi_Start->setText(QStringLiteral("10.81.91.10"));
                dialog->form()->IP_Multi_End->setText(QStringLiteral("10.81.91.%1").arg(9 + macs.size()));
                dialog->form()->Netmask_Multi->setText(QStringLiteral("255.255.0.0"));
                dialog->form()->Gateway_Multi->setText(QStringLiteral("10.81.0.254"));
            }
            dialog->form()->applyChanges_Multi->click();
        }));
        for (int i = 0; i < macs.size(); ++i)
            QVERIFY2(m_status.value(macs.at(i)) == statuses.at(i),
                     qPrintable(macs.at(i) + QStringLiteral(": ") + m_status.value(macs.at(i))));
        // None of them changed: the new scan finds each where it was.
        for (const QString &mac : qAsConst(macs))
            QCOMPARE(m_lab.window()->devices().value(mac).ip, m_oldIps.value(mac));
    }

    void nothingOfTheAccountInTheLogs()
    {
        // Without captured lines the loop below would pass without having looked at anything.
        QVERIFY(!m_log.lines.isEmpty());
        for (const QString &line : qAsConst(m_log.lines)) {
            QVERIFY2(!line.contains(password), qPrintable(line));
            // A password logged as part of a URL would have its "!" written as %21, which the
            // plain search above misses.
            QVERIFY2(!line.contains(QString::fromLatin1(QUrl::toPercentEncoding(password))), qPrintable(line));
        }
        QFile simLog(lab::simLogPath());
        QVERIFY(simLog.open(QIODevice::ReadOnly));
        // The simulator's log is searched as raw bytes, so text outside the parsed fields is
        // covered too.
        QVERIFY(!simLog.readAll().contains(password.toUtf8()));
    }
};

// Supplies main() with the application object that the widgets need.
QTEST_MAIN(TestBulkIpHttpLab)
#include "tst_bulkip_http_lab.moc"
