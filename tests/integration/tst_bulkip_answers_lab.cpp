// Bulk address assignment in the lab, on what each row is credited with and
// where the account goes: a TVT device that answers late must not answer for
// the next TVT row; an OMV camera whose account would break its key=value
// text is not sent anything; and the packets that carry the account leave
// only from the interface the devices were found on, not from a second
// network the PC is also on.

#include "BulkIpLab.h"
#include "LabWindow.h"
#include "LogCapture.h"
#include "SecondNetwork.h"
#include "TestSettings.h"
#include "TvtStandin.h"

#include "base/ProcessState.h"
#include "bulk/MultiIpSetting.h"
#include "protocol/GlintSetIpPacket.h"
#include "protocol/TruenPacket.h"
#include "protocol/TvtIpsetMessage.h"

#include "ui_MultiIpSetting.h"

#include <QFile>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString user = QStringLiteral("installer");
const QString password = QStringLiteral("S3cret!pw");

const QString LateTvt = QStringLiteral("00:18:AE:10:30:01");
const QString SilentTvt = QStringLiteral("00:18:AE:10:30:02");
const QString SecondSilentTvt = QStringLiteral("00:18:AE:10:30:03");
const QString OmvWithAccount = QStringLiteral("00:1C:A8:61:30:01");
const QString GlintRecorder = QStringLiteral("00:1C:A8:30:30:01");
const QString TruenCamera = QStringLiteral("00:1C:A8:71:30:01");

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
};

QTEST_MAIN(TestBulkIpAnswersLab)
#include "tst_bulkip_answers_lab.moc"
