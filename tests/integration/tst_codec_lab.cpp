// Bulk codec assignment in the lab: five RN cameras of the simulator behind
// Digest (two that take the codec, one silent, one that refuses every login,
// one that refuses the setting) and a TVT device played by the SDK stand-in.
// The apply ends with every device's own outcome, the silent one as a
// failure, and the simulator keeps what it was given. The silent camera
// holds its connections for 30 s: an apply's answer is awaited for the
// command time-out (6 s here), and a connection closed before that would be
// an answer of its own.

#include "BulkDialogFixture.h"
#include "LabEnvironment.h"
#include "LabPasswordCheck.h"
#include "LogCapture.h"
#include "ScanTestSupport.h"
#include "TestSettings.h"
#include "TvtStandin.h"

#include "base/ProcessState.h"
#include "bulk/CodecSetting.h"

#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

enum Column { ColName, ColMac, ColIp, ColFirst, ColSecond, ColStatus };

const QString TvtIp = QStringLiteral("10.81.8.1");

} // namespace

class TestCodecLab : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DeviceTable m_table;
    QStringList m_macs;
    TvtStandinSites m_tvt;
    // Every diagnostic line of the run, to look for the account in.
    std::unique_ptr<LogCapture> m_log;

    // The codec the simulator stored for a camera's profile, from its log.
    static QStringList storedApplies(const QString &mac)
    {
        QStringList applies;
        for (const QJsonObject &event : lab::readSimLog()) {
            if (event.value("event").toString() == "codec-cgi" && event.value("device").toString() == mac
                && event.value("answer").toString() == "stored")
                applies << event.value("profile").toString() + "=" + event.value("codec").toString() + " by "
                               + event.value("authUser").toString();
        }
        return applies;
    }

    void readAll(CodecSetting &dialog, QStandardItemModel *model)
    {
        dialog.findChild<QPushButton *>("pbRefresh")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 30000);
        Q_UNUSED(model);
    }

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        QVERIFY(m_dir.isValid());
        testsupport::useTestSettings(QStringLiteral("tst_codec_lab"), m_dir.path());
        QSettings().setValue(QStringLiteral("http/commandTimeoutMs"), 6000);

        for (const QJsonObject &entry : siteDevices(lab::siteFile())) {
            camInfo info;
            info.type = entry.value("family").toString();
            info.ip = entry.value("ip").toString();
            info.mac = entry.value("mac").toString();
            info.name = QStringLiteral("RN ") + info.ip;
            info.webPort = QString::number(entry.value("http").toObject().value("port").toInt());
            m_table.insert(info.mac, info);
            m_macs << info.mac;
        }
        QCOMPARE(m_macs.size(), 5);

        const QJsonObject tvt{ { "kind", 1 }, { "name", "NVR" }, { "ip", TvtIp }, { "sdkPort", 6036 },
                               { "mac", "00:18:AE:00:08:01" },
                               { "account", QJsonObject{ { "user", "admin" }, { "password", "Lab~Pass!(7)" } } },
                               { "streams", QJsonArray{ "h264", "h264" } } };
        QVERIFY(m_tvt.load(QStringLiteral(VEXTRA_STANDIN_TVT_FILE), m_dir.path(), QJsonArray{ tvt }));
        camInfo tvtInfo = record(QStringLiteral("TVT"), TvtIp, QStringLiteral("00:18:AE:00:08:01"), QString(), 1);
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
        m_log.reset();
        labpassword::verifyNeverLogged(LogCapture::lines());
    }

    void applyToEveryDeviceAndReadBack()
    {
        CodecSetting dialog;
        dialog.setReplyTimeoutMs(3000);
        QStandardItemModel *model = modelOf(dialog);
        dialog.updateTable(&m_table, m_macs);
        QCOMPARE(model->rowCount(), 6);
        dialog.show();
        // The first read, started once the event loop runs.
        QTRY_VERIFY_WITH_TIMEOUT(cell(model, "10.81.7.2", ColSecond) == "MJPEG" && !dialog.isBusy(), 30000);
        QCOMPARE(cell(model, "10.81.7.1", ColFirst), QStringLiteral("H.264"));
        QCOMPARE(cell(model, "10.81.7.2", ColFirst), QStringLiteral("H.265"));
        // The silent camera's read ended without an answer: nothing is known.
        QCOMPARE(cell(model, "10.81.7.3", ColFirst), QStringLiteral("Unknown"));
        QCOMPARE(cell(model, "10.81.7.3", ColSecond), QStringLiteral("Unknown"));
        QCOMPARE(cell(model, "10.81.7.4", ColStatus), QStringLiteral("Failed Login"));
        QCOMPARE(cell(model, TvtIp, ColFirst), QStringLiteral("H.264"));

        dialog.findChild<QRadioButton *>("rb1st")->setChecked(true);
        dialog.findChild<QComboBox *>("cbCodec")->setCurrentIndex(1);
        dialog.findChild<QPushButton *>("pbApply")->click();
        QVERIFY(!dialog.findChild<QGroupBox *>("grCodec")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 60000);
        QVERIFY(dialog.findChild<QGroupBox *>("grCodec")->isEnabled());

        QCOMPARE(cell(model, "10.81.7.1", ColStatus), QStringLiteral("Success"));
        QCOMPARE(cell(model, "10.81.7.2", ColStatus), QStringLiteral("Success"));
        QCOMPARE(cell(model, "10.81.7.3", ColStatus), QStringLiteral("Failed"));
        QCOMPARE(cell(model, "10.81.7.4", ColStatus), QStringLiteral("Failed Login"));
        QCOMPARE(cell(model, "10.81.7.5", ColStatus), QStringLiteral("NG\r\nresult : 0\r\n"));
        QCOMPARE(cell(model, TvtIp, ColStatus), QStringLiteral("Success"));
        // The re-read after the apply: the primary streams now say H.265.
        QCOMPARE(cell(model, "10.81.7.1", ColFirst), QStringLiteral("H.265"));
        QCOMPARE(cell(model, TvtIp, ColFirst), QStringLiteral("H.265"));
        QCOMPARE(cell(model, "10.81.7.5", ColFirst), QStringLiteral("H.264"));

        QCOMPARE(storedApplies("00:1C:A8:31:07:01"), QStringList{ "0=3 by admin" });
        QCOMPARE(storedApplies("00:1C:A8:31:07:02"), QStringList{ "0=3 by admin" });
        QVERIFY(storedApplies("00:1C:A8:31:07:05").isEmpty());
    }

    // A dialog opened afresh reads what the devices kept.
    void freshDialogReadsWhatWasKept()
    {
        CodecSetting dialog;
        dialog.setReplyTimeoutMs(3000);
        QStandardItemModel *model = modelOf(dialog);
        dialog.updateTable(&m_table, m_macs);
        readAll(dialog, model);
        QCOMPARE(cell(model, "10.81.7.1", ColFirst), QStringLiteral("H.265"));
        QCOMPARE(cell(model, "10.81.7.1", ColSecond), QStringLiteral("H.264"));
        QCOMPARE(cell(model, "10.81.7.2", ColFirst), QStringLiteral("H.265"));
        QCOMPARE(cell(model, "10.81.7.2", ColSecond), QStringLiteral("MJPEG"));
        QCOMPARE(cell(model, TvtIp, ColFirst), QStringLiteral("H.265"));
        QCOMPARE(cell(model, TvtIp, ColSecond), QStringLiteral("H.264"));
    }
};

QTEST_MAIN(TestCodecLab)
#include "tst_codec_lab.moc"
