// Bulk address assignment in the lab, on what each row is credited with and
// where the account goes: a TVT device that answers late must not answer for
// the next TVT row; an OMV camera whose account would break its key=value
// text is not sent anything; and the packets that carry the account leave
// only from the interface the devices were found on, not from a second
// network the PC is also on, and only from a socket bound there. A HITRON
// camera that answers long after its time-out shows that a run's answers
// stay with that run, and, its time-out made longer than its delay, that a
// late answer is waited for.

#include "BulkIpLab.h"
#include "LabWindow.h"
#include "LogCapture.h"
#include "SecondNetwork.h"
#include "TestSettings.h"
#include "TvtStandin.h"

#include "base/ProcessState.h"
#include "bulk/MultiIpSetting.h"
#include "protocol/GlintSetIpPacket.h"
#include "protocol/OmvMessage.h"
#include "protocol/TruenPacket.h"
#include "protocol/TvtIpsetMessage.h"

#include "ui_MultiIpSetting.h"

#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

const QString user = QStringLiteral("installer");
const QString password = QStringLiteral("S3cret!pw");

const QString LateTvt = QStringLiteral("00:18:AE:10:30:01");
const QString SilentTvt = QStringLiteral("00:18:AE:10:30:02");
const QString SecondSilentTvt = QStringLiteral("00:18:AE:10:30:03");
const QString OmvWithAccount = QStringLiteral("00:1C:A8:61:30:01");
const QString GlintRecorder = QStringLiteral("00:1C:A8:30:30:01");
const QString TruenCamera = QStringLiteral("00:1C:A8:71:30:01");
const QString LateHitron = QStringLiteral("00:1C:A8:51:30:01");

// The simulator's events from index from on: what a device got (rx, named
// by the MAC text of the request) or sent (tx) of one command.
int hitronEvents(const QList<QJsonObject> &log, int from, const QString &event, const QString &mac,
                 const QString &command)
{
    int count = 0;
    for (int i = from; i < log.size(); ++i) {
        const QJsonObject &entry = log.at(i);
        if (entry.value("event").toString() != event || entry.value("command").toString() != command)
            continue;
        const QString named = event == QLatin1String("rx") ? entry.value("macText").toString()
                                                             : entry.value("device").toString();
        if (entry.value("family").toString() == QLatin1String("HITRON") && named.compare(mac, Qt::CaseInsensitive) == 0)
            ++count;
    }
    return count;
}

// The late-answering HITRON camera's row, as a scan lists it at ip.
camInfo lateHitronAt(const QString &ip)
{
    camInfo hitron;
    hitron.type = QStringLiteral("HITRON");
    hitron.name = QStringLiteral("HITRON late");
    hitron.model = hitron.name;
    hitron.mac = LateHitron;
    hitron.ip = ip;
    hitron.netmask = QStringLiteral("255.255.0.0");
    hitron.gateway = QStringLiteral("10.81.0.254");
    hitron.webPort = QStringLiteral("80");
    return hitron;
}

} // namespace

class TestBulkIpAnswersLab : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    LabWindow m_lab;
    LogTap m_log;
    SecondNetwork m_second;

    // Assigns from start, one address per MAC in the order given, and
    // returns each row's status once no row is in progress.
    QHash<QString, QString> assign(const QStringList &macs, const QString &start, const QString &end,
                                   const QString &accountPassword = password)
    {
        QHash<QString, camInfo> table = m_lab.window()->devices();
        MultiIpSetting dialog;
        dialog.updateTable(&table, macs);
        dialog.form()->Username->setText(user);
        dialog.form()->Password->setText(accountPassword);
        m_log.lines.clear();
        bulkiplab::assignRange(dialog, start, end, m_log);
        return bulkiplab::statusByMac(dialog);
    }

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        Q_INIT_RESOURCE(images);
        QVERIFY(m_dir.isValid());
        testsupport::useTestSettings(QStringLiteral("tst_bulkip_answers_lab"), m_dir.path());
        // Rows that wait for an answer give up after this long.
        QSettings().setValue(QStringLiteral("http/timeoutMs"), 2500);
        QSettings().setValue(QStringLiteral("http/commandTimeoutMs"), 2500);
        m_log.install();
        commonUsername = user;
        commonPassword = password;
        // TVT devices are listed by the SDK's search, played by the stand-in.
        QVERIFY(QFile::exists(lab::tvtSdkScript()));
        QVERIFY(useTvtStandin(QStringLiteral(VEXTRA_STANDIN_TVT_FILE), lab::tvtSdkScript(),
                              m_dir.filePath(QStringLiteral("standin.jsonl"))));

        QVERIFY(m_lab.open());
        QVERIFY(m_lab.scan(ClassAll));
        for (const QString &mac : { LateTvt, SilentTvt, SecondSilentTvt, OmvWithAccount, GlintRecorder, TruenCamera })
            QVERIFY2(m_lab.window()->devices().contains(mac), qPrintable(mac));
        QVERIFY(m_lab.found(OmvWithAccount).authRequired);
    }

    void cleanupTestCase()
    {
        m_lab.close();
        m_second.remove();
        m_log.uninstall();
    }

    // The late device answers each of its three requests a second after
    // it, when the PC has given up on it and asks the silent ones: those
    // answers name this PC as requester, but they are the late device's.
    void aLateAnswerIsNotTakenForTheNextTvtRow()
    {
        const QHash<QString, QString> statuses = assign({ LateTvt, SilentTvt, SecondSilentTvt },
                                                        QStringLiteral("10.81.62.10"), QStringLiteral("10.81.62.12"));
        QCOMPARE(statuses.value(LateTvt), QStringLiteral("No Response"));
        QCOMPARE(statuses.value(SilentTvt), QStringLiteral("No Response"));
        QCOMPARE(statuses.value(SecondSilentTvt), QStringLiteral("No Response"));
        // The late answers did arrive during the silent devices' exchanges.
        const QStringList dropped = m_log.lines.filter(QStringLiteral("TVT IPSET: dropped the answer of another device:"));
        QVERIFY2(!dropped.isEmpty(), qPrintable(m_log.lines.join(QLatin1Char('\n'))));
        for (const QString &line : dropped)
            QVERIFY2(line.contains(LateTvt), qPrintable(line));
    }

    // "&pass=S3cret&pw&auth=..." would reach the camera as another text
    // than the one meant: nothing is sent, and the row says why.
    void anOmvAccountThatBreaksTheTextIsNotSent()
    {
        const QHash<QString, QString> statuses = assign({ OmvWithAccount }, QStringLiteral("10.81.62.20"),
                                                        QStringLiteral("10.81.62.20"), QStringLiteral("S3cret&pw"));
        QCOMPARE(statuses.value(OmvWithAccount), QStringLiteral("Not sent: \"&\" or \"=\" in the name or account"));
        QTest::qWait(500);
        for (const QJsonObject &event : lab::readSimLog()) {
            if (event.value("event").toString() != QLatin1String("rx")
                || event.value("family").toString() != QLatin1String("OMV"))
                continue;
            QVERIFY2(!event.value("text").toString().contains(QStringLiteral("dest=") + OmvWithAccount),
                     qPrintable(event.value("text").toString()));
        }
    }

    // With a second network on the PC, the packets that carry the account
    // (GLINT and TRUEN in clear, TVT as Base64) still leave only from the
    // selected interface. The PC hears its own broadcasts and multicasts, so
    // a socket on each port shows every address they left from.
    void accountPacketsLeaveOnlyFromTheSelectedInterface()
    {
        QVERIFY(m_second.add());
        QVERIFY(localIpv4Addresses().contains(QHostAddress(SecondNetwork::address())));

        HeardSenders heard;
        for (const quint16 port : { GlintSetIp::Port, Truen::Port, TvtIpset::Port })
            QVERIFY(heard.listen(port));
        QVERIFY(heard.joinGroup(TvtIpset::Port, TvtIpset::requestGroup(),
                                { lab::interfaceName(), SecondNetwork::interfaceName() }));

        const QHash<QString, QString> statuses = assign({ GlintRecorder, TruenCamera, SilentTvt }, QStringLiteral("10.81.62.30"),
                                                        QStringLiteral("10.81.62.32"));
        QTest::qWait(300);
        QCOMPARE(statuses.value(GlintRecorder), QStringLiteral("Completed"));
        QCOMPARE(statuses.value(TruenCamera), QStringLiteral("Completed"));
        QCOMPARE(statuses.value(SilentTvt), QStringLiteral("No Response"));

        const QString pc = lab::pcAddresses().value(0);
        for (const quint16 port : { GlintSetIp::Port, Truen::Port, TvtIpset::Port }) {
            QVERIFY2(heard.contains(qMakePair(port, pc)), qPrintable(QString::number(port)));
            QVERIFY2(!heard.contains(qMakePair(port, SecondNetwork::address())), qPrintable(QString::number(port)));
        }
    }

    // The packets that carry the account wait for their socket's bind:
    // with the ports taken on the selected interface's addresses, an
    // unbound socket would send them from any address. Nothing goes out,
    // and the rows say so.
    void accountPacketsAreNotSentWithoutTheirBind()
    {
        std::vector<std::unique_ptr<QUdpSocket>> holders;
        for (const QString &pc : lab::pcAddresses()) {
            for (const quint16 port : { GlintSetIp::Port, Omv::Port }) {
                auto holder = std::make_unique<QUdpSocket>();
                QVERIFY2(holder->bind(QHostAddress(pc), port, QUdpSocket::DontShareAddress),
                         qPrintable(pc + QStringLiteral(":") + QString::number(port)));
                holders.push_back(std::move(holder));
            }
        }
        const int before = lab::readSimLog().size();
        const QHash<QString, QString> statuses = assign({ GlintRecorder, OmvWithAccount }, QStringLiteral("10.81.62.50"),
                                                        QStringLiteral("10.81.62.51"));
        QCOMPARE(statuses.value(GlintRecorder), QStringLiteral("Failed"));
        QCOMPARE(statuses.value(OmvWithAccount), QStringLiteral("Failed"));
        QTest::qWait(500);
        const QList<QJsonObject> log = lab::readSimLog();
        for (int i = before; i < log.size(); ++i) {
            const QJsonObject &event = log.at(i);
            if (event.value("event").toString() != QLatin1String("rx"))
                continue;
            QVERIFY2(event.value("family").toString() != QLatin1String("GLINT-SETIP"),
                     qPrintable(QJsonDocument(event).toJson(QJsonDocument::Compact)));
            QVERIFY2(!event.value("text").toString().contains(QStringLiteral("dest=") + OmvWithAccount),
                     qPrintable(event.value("text").toString()));
        }
    }

    // The camera answers every command 5.5 s late, the command time-out is
    // 2.5 s: the reset run gives up on it and ends, and the address run that
    // follows is under way when the answers to the reset come. Those are
    // not the answer to the address command: the row waits for its own,
    // which comes too late as well.
    void aLateResetAnswerDoesNotCountForTheNextAddressRun()
    {
        // The camera's late answers to the scan are out of the way first.
        QVERIFY(QTest::qWaitFor(
            [] {
                const QList<QJsonObject> log = lab::readSimLog();
                int probes = 0;
                for (const QJsonObject &entry : log)
                    probes += entry.value("event").toString() == QLatin1String("rx")
                        && entry.value("family").toString() == QLatin1String("HITRON")
                        && entry.value("command").toString() == QLatin1String("search");
                return probes > 0 && hitronEvents(log, 0, "tx", LateHitron, "search") == probes;
            },
            30000));

        QHash<QString, camInfo> table{ { LateHitron, lateHitronAt(QStringLiteral("10.81.5.31")) } };
        MultiIpSetting dialog;
        QVERIFY(dialog.updateTable(&table, { LateHitron }));
        dialog.form()->Username->setText(user);
        dialog.form()->Password->setText(password);
        const int before = lab::readSimLog().size();
        QStandardItem *status = dialog.tableModel()->item(0, MultiIpSetting::ColStatus);

        dialog.form()->RadioFactory_Multi->click();
        dialog.form()->applyChanges_Multi->click();
        QVERIFY(QTest::qWaitFor([&dialog] { return !dialog.isBusy(); }, 60000));

        dialog.form()->RadioStaticIp_Multi->click();
        dialog.form()->IP_Multi_Start->setText(QStringLiteral("10.81.62.40"));
        dialog.form()->IP_Multi_End->setText(QStringLiteral("10.81.62.40"));
        dialog.form()->Netmask_Multi->setText(QStringLiteral("255.255.0.0"));
        dialog.form()->Gateway_Multi->setText(QStringLiteral("10.81.0.254"));
        dialog.form()->applyChanges_Multi->click();
        // Every reset the camera got, it has answered.
        QVERIFY(QTest::qWaitFor(
            [before] {
                const QList<QJsonObject> log = lab::readSimLog();
                const int resets = hitronEvents(log, before, "rx", LateHitron, "factory-default");
                return resets > 0 && hitronEvents(log, before, "tx", LateHitron, "factory-default") == resets;
            },
            30000));
        QVERIFY(QTest::qWaitFor([&dialog] { return !dialog.isBusy(); }, 60000));
        // The last answer reaches the dialog's socket.
        QTest::qWait(300);
        QVERIFY(hitronEvents(lab::readSimLog(), before, "rx", LateHitron, "set-ip") > 0);
        QCOMPARE(status->text(), QStringLiteral("No Response"));
    }

    // The same camera given a command time-out beyond its delay: an address
    // command it answers 5.5 s late is answered in time, and its row is
    // completed.
    void aLateAddressAnswerWithinTheCommandTimeOutCompletes()
    {
        // The runs before are out of the way: every reset the camera got it
        // has answered (it reboots for 3 s from each answer), and whatever
        // else it still owes comes within its 5.5 s delay.
        QVERIFY(QTest::qWaitFor(
            [] {
                const QList<QJsonObject> log = lab::readSimLog();
                return hitronEvents(log, 0, "rx", LateHitron, "factory-default")
                    == hitronEvents(log, 0, "tx", LateHitron, "factory-default");
            },
            30000));
        QTest::qWait(6000);

        QSettings().setValue(QStringLiteral("http/commandTimeoutMs"), 9000);
        QHash<QString, camInfo> table{ { LateHitron, lateHitronAt(QStringLiteral("10.81.62.40")) } };
        MultiIpSetting dialog;
        QVERIFY(dialog.updateTable(&table, { LateHitron }));
        dialog.form()->Username->setText(user);
        dialog.form()->Password->setText(password);
        dialog.form()->RadioStaticIp_Multi->click();
        dialog.form()->IP_Multi_Start->setText(QStringLiteral("10.81.62.41"));
        dialog.form()->IP_Multi_End->setText(QStringLiteral("10.81.62.41"));
        dialog.form()->Netmask_Multi->setText(QStringLiteral("255.255.0.0"));
        dialog.form()->Gateway_Multi->setText(QStringLiteral("10.81.0.254"));
        dialog.form()->applyChanges_Multi->click();
        QVERIFY(QTest::qWaitFor([&dialog] { return !dialog.isBusy(); }, 60000));
        QSettings().setValue(QStringLiteral("http/commandTimeoutMs"), 2500);
        QCOMPARE(dialog.tableModel()->item(0, MultiIpSetting::ColStatus)->text(), QStringLiteral("Completed"));
    }
};

QTEST_MAIN(TestBulkIpAnswersLab)
#include "tst_bulkip_answers_lab.moc"
