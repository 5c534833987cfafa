#include "BulkDialogFixture.h"
#include "GzipBodies.h"
#include "LogCapture.h"
#include "MessageBoxWatcher.h"
#include "TestSettings.h"
#include "TvtStandin.h"

#include "app/MainWindow.h"
#include "base/AppSettings.h"
#include "base/ProcessState.h"
#include "bulk/CodecLauncher.h"
#include "bulk/CodecSetting.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/DeviceTableRoles.h"
#include "devicelist/UDiscoverForm.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QtTest>

// The bulk codec dialog and its launcher on the page: which devices get a
// row, the boxes, and an apply over RN cameras on 127.0.0.x that answer,
// refuse, stay silent or refuse the account, counted to the end and read
// again.
namespace {

enum Column { ColName, ColMac, ColIp, ColFirst, ColSecond, ColStatus };

// An RN camera's video CGI: the codec per profile, behind Digest, kept
// between requests.
struct RnCamera : LoopbackCamera
{
    QMap<QString, QString> codecByProfile{ { "0", "1" }, { "1", "1" } };
    QByteArray applyAnswer = "OK\r\nresult : 1\r\n";
    int applyDelayMs = 0; // the camera works this long on an apply before it answers
    bool viewsSilent = false; // restarting its encoder: applies are answered, views are not

    explicit RnCamera(const QString &ip)
        : LoopbackCamera(ip, [this](const loopback::Request &request) { return answer(request); })
    {
    }

    loopback::Response answer(const loopback::Request &request)
    {
        const auto query = request.query();
        const QString profile = query.value("profile_no");
        if (query.value("action") == QLatin1String("apply")) {
            if (!applyAnswer.startsWith("NG"))
                codecByProfile[profile] = query.value("codec");
            loopback::Response response = loopback::Response::ok(applyAnswer);
            response.delayMs = applyDelayMs;
            return response;
        }
        if (viewsSilent)
            return loopback::Response::hang();
        return loopback::Response::ok("profile_no=" + profile.toUtf8() + "\r\ncodec="
                                      + codecByProfile.value(profile).toUtf8() + "\r\nresolution=1920x1080\r\n");
    }
};

// The account every camera here takes, as the page hands it on; set before
// the dialog is made, which reads it.
void signIn()
{
    commonUsername = QStringLiteral("admin");
    commonPassword = QStringLiteral("pw");
}

// Opens the dialog on rows with a short pause between requests and, unless
// zero, its own reply time-out; returns its table.
QStandardItemModel *openPaced(BulkDialog<CodecSetting> &dialog, const QList<camInfo> &rows, int replyTimeoutMs = 0)
{
    dialog.setPacingMs(5);
    if (replyTimeoutMs > 0)
        dialog.setReplyTimeoutMs(replyTimeoutMs);
    QStandardItemModel *model = modelOf(dialog);
    dialog.open(rows);
    return model;
}

} // namespace

class TestCodecDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TvtStandinSites m_tvt;
    QString m_logPath;

    void useTvtSite(const QJsonArray &devices) { QVERIFY(m_tvt.use(devices)); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The settings start empty: every time-out is the built-in one.
        testsupport::useTestSettings(QStringLiteral("tst_codec_dialog"), m_dir.path());
        QVERIFY(m_tvt.load(QStringLiteral(VEXTRA_STANDIN_TVT_FILE), m_dir.path()));
        m_logPath = m_tvt.logPath();
    }

    void init()
    {
        commonUsername.clear();
        commonPassword.clear();
        QSettings().clear();
    }

    void launcherBoxes_data()
    {
        QTest::addColumn<QList<camInfo>>("records");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("rows"); // -1: no dialog

        const camInfo rn = record("RN", "10.0.0.1", "00:00:00:00:00:01");
        const camInfo tvt1 = record("TVT", "10.0.0.2", "00:00:00:00:00:02", "NVR-1", 1);
        const camInfo tvt2 = record("TVT", "10.0.0.3", "00:00:00:00:00:03", "NVR-2", 2);
        const camInfo qz = record("QZ", "10.0.0.4", "00:00:00:00:00:04");
        const camInfo omv = record("OMV", "10.0.0.5", "00:00:00:00:00:05", "OM-5");
        QTest::newRow("nothing checked") << QList<camInfo>{ rn } << QStringList() << QStringList{ "Codec|Not found a selected checkbox.\t\t" } << -1;
        QTest::newRow("RN, TVT kind 2, unknown model")
            << QList<camInfo>{ rn, tvt2, qz } << QStringList{ rn.mac, tvt2.mac, qz.mac }
            << QStringList{ "Codec|Not Supported Model\t\t\t\n\nNVR-2\nUnknown Model" } << 1;
        QTest::newRow("RN and TVT kind 1") << QList<camInfo>{ rn, tvt1 } << QStringList{ rn.mac, tvt1.mac }
                                           << QStringList() << 2;
        QTest::newRow("only other families") << QList<camInfo>{ qz, omv } << QStringList{ qz.mac, omv.mac }
                                             << QStringList{ "Codec|Not Supported Model\t\t\t\n\nUnknown Model\nOM-5" }
                                             << -1;
    }

    void launcherBoxes()
    {
        QFETCH(QList<camInfo>, records);
        QFETCH(QStringList, checked);
        QFETCH(QStringList, boxes);
        QFETCH(int, rows);

        ListedPage listed(records, checked);
        listed.page.launchers.codecSetting = launchCodecSetting;

        MessageBoxWatcher watcher;
        const auto [title, shownRows] = pressForDialog(listed.page.upushBtnCodecSetting);
        QStringList seen = watcher.titledTexts(QStringLiteral("|"));
        // The order of the unsupported models is the set's own.
        if (boxes.size() == 1 && seen.size() == 1 && boxes.first().contains("Not Supported")) {
            QStringList expectedLines = boxes.first().split('\n');
            QStringList seenLines = seen.first().split('\n');
            std::sort(expectedLines.begin(), expectedLines.end());
            std::sort(seenLines.begin(), seenLines.end());
            QCOMPARE(seenLines, expectedLines);
        } else {
            QCOMPARE(seen, boxes);
        }
        QCOMPARE(shownRows, rows);
        if (rows >= 0)
            QCOMPARE(title, QStringLiteral("Bulk Codec Assignment"));
        if (!checked.isEmpty() && !boxes.isEmpty())
            QVERIFY(!watcher.seen().first().hadParent); // the model box has no parent
        if (checked.isEmpty())
            QVERIFY(watcher.seen().first().hadParent);
    }

    // The main window's page reaches the launcher through its button.
    void mainWindowInstallsTheLauncher()
    {
        MainWindow window;
        MessageBoxWatcher watcher;
        window.discoverPage()->upushBtnCodecSetting->click();
        QCOMPARE(watcher.count(), 1);
        QCOMPARE(watcher.last().title, QStringLiteral("Codec"));
        QCOMPARE(watcher.last().text, QStringLiteral("Not found a selected checkbox.\t\t"));
        QCOMPARE(watcher.last().icon, QMessageBox::Information);
    }

    void missingDevicesOpenNothing()
    {
        ListedPage listed({ record("RN", "10.0.0.1", "00:00:00:00:00:01") }, { "00:00:00:00:00:01" });
        UDiscoverForm &page = listed.page;
        page.launchers.codecSetting = launchCodecSetting;
        listed.table.clear(); // the row stays on the page, the record is gone

        MessageBoxWatcher watcher;
        DialogCloser closer;
        page.upushBtnCodecSetting->click();
        QCOMPARE(watcher.count(), 0);
        QVERIFY(closer.dialogs.isEmpty());
    }

    void emptyAccountSendsNothing()
    {
        RnCamera camera("127.0.0.1");
        BulkDialog<CodecSetting> dialog;
        dialog.setPacingMs(5);
        dialog.open({ camera.rnRow("00:00:00:00:00:01") });
        MessageBoxWatcher watcher;
        dialog.findChild<QPushButton *>("pbRefresh")->click();
        dialog.findChild<QPushButton *>("pbApply")->click();
        QCOMPARE(watcher.count(), 2);
        for (const auto &box : watcher.seen()) {
            QCOMPARE(box.text, QStringLiteral("Fill in the camera account."));
            QCOMPARE(box.icon, QMessageBox::Information);
            QCOMPARE(box.styleSheet, QStringLiteral("p {text-align: center;}"));
            QVERIFY(!box.hadParent);
        }
        QVERIFY(dialog.findChild<QGroupBox *>("grCodec")->isEnabled());
        QTest::qWait(50);
        QVERIFY(camera.server.requests().isEmpty());
        QCOMPARE(cell(modelOf(dialog), "127.0.0.1", ColFirst), QStringLiteral("\t"));
    }

    // Four RN cameras: one takes the codec, one refuses it, one stays
    // silent, one refuses the account twice. The apply ends, each device
    // with its own outcome, and the applied stream is read again.
    void applyCountsMixedOutcomesAndReReads()
    {
        RnCamera good("127.0.0.1");
        RnCamera refusing("127.0.0.2");
        refusing.applyAnswer = "NG\r\nresult : 0\r\n";
        RnCamera silent("127.0.0.3");
        silent.silent = true;
        RnCamera wrongAccount("127.0.0.4");
        wrongAccount.door.password = "other";

        signIn();
        // The silent camera's apply is given up after this long.
        QSettings().setValue(QStringLiteral("http/commandTimeoutMs"), 1500);
        BulkDialog<CodecSetting> dialog;
        QStandardItemModel *model = openPaced(dialog,
                                              { good.rnRow("00:00:00:00:00:01"), refusing.rnRow("00:00:00:00:00:02"),
                                                silent.rnRow("00:00:00:00:00:03"), wrongAccount.rnRow("00:00:00:00:00:04") },
                                              1500);
        QCOMPARE(model->rowCount(), 4);
        dialog.show();
        // The first read starts from the event loop, once the dialog runs.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy() && cell(model, "127.0.0.1", ColSecond) == "H.264", 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 15000);
        QCOMPARE(cell(model, "127.0.0.1", ColFirst), QStringLiteral("H.264"));
        QCOMPARE(cell(model, "127.0.0.4", ColStatus), QStringLiteral("Failed Login"));
        QCOMPARE(cell(model, "127.0.0.4", ColFirst), QString());
        QCOMPARE(cell(model, "127.0.0.3", ColFirst), QStringLiteral("Unknown"));

        const int goodBefore = good.server.requests().size();
        dialog.findChild<QRadioButton *>("rb2nd")->setChecked(true);
        dialog.findChild<QComboBox *>("cbCodec")->setCurrentIndex(1);
        dialog.findChild<QPushButton *>("pbApply")->click();
        QVERIFY(!dialog.findChild<QGroupBox *>("grCodec")->isEnabled());
        QVERIFY(!dialog.findChild<QGroupBox *>("grCameraAccount")->isEnabled());
        // The walk waits between devices on a timer: the click returns after
        // the first device, not after the whole walk.
        int processing = 0;
        for (const QString ip : { "127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4" })
            processing += cell(model, ip, ColStatus) == QLatin1String("Processing...") ? 1 : 0;
        QCOMPARE(processing, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 20000);
        QVERIFY(dialog.findChild<QGroupBox *>("grCodec")->isEnabled());
        QVERIFY(dialog.findChild<QGroupBox *>("grCameraAccount")->isEnabled());

        QCOMPARE(cell(model, "127.0.0.1", ColStatus), QStringLiteral("Success"));
        QCOMPARE(cell(model, "127.0.0.2", ColStatus), QStringLiteral("NG\r\nresult : 0\r\n"));
        QCOMPARE(cell(model, "127.0.0.3", ColStatus), QStringLiteral("Failed"));
        QCOMPARE(cell(model, "127.0.0.4", ColStatus), QStringLiteral("Failed Login"));
        // Re-read of the applied stream only: the camera now says H.265.
        QCOMPARE(cell(model, "127.0.0.1", ColSecond), QStringLiteral("H.265"));
        QCOMPARE(cell(model, "127.0.0.1", ColFirst), QStringLiteral("H.264"));
        QCOMPARE(cell(model, "127.0.0.2", ColSecond), QStringLiteral("H.264"));

        const QList<QByteArray> afterApply = good.targets().mid(goodBefore);
        QCOMPARE(afterApply,
                 QList<QByteArray>({ "/cgi-bin/admin/basic.cgi?msubmenu=video&action=apply&profile_no=1&codec=3",
                                     "/cgi-bin/admin/basic.cgi?msubmenu=video&action=apply&profile_no=1&codec=3",
                                     "/cgi-bin/admin/basic.cgi?msubmenu=video&action=view&profile_no=1",
                                     "/cgi-bin/admin/basic.cgi?msubmenu=video&action=view&profile_no=1" }));
        QCOMPARE(good.server.requests().at(goodBefore).hasHeader("Authorization"), false);
        QCOMPARE(good.server.requests().at(goodBefore + 1).hasHeader("Authorization"), true);
    }

    // An RN camera that compresses its answers unasked. The dialog asks for
    // the body as it is, so nothing is inflated: a small compressed answer
    // fills no cell, and one that would inflate to a gigabyte ends the read
    // at the cap on what came over the wire.
    void compressedAnswersAreNotRead_data()
    {
        QTest::addColumn<bool>("bomb");
        QTest::newRow("readable once inflated") << false;
        QTest::newRow("a gigabyte of zeros once inflated") << true;
    }
    void compressedAnswersAreNotRead()
    {
        QFETCH(bool, bomb);
        // Made once: it takes a while.
        static const QByteArray zeros = gzip::ofZeros(qint64(1024) * 1024 * 1024);
        const QByteArray plain = "profile_no=0\r\ncodec=1\r\nresolution=1920x1080\r\n";
        const QByteArray body = bomb ? zeros : gzip::of(plain);
        QVERIFY(!body.isEmpty());
        LoopbackCamera camera("127.0.0.1", [&body](const loopback::Request &) {
            loopback::Response response = loopback::Response::ok(body);
            response.headers = { { "Content-Encoding", "gzip" } };
            return response;
        });
        signIn();
        BulkDialog<CodecSetting> dialog;
        QStandardItemModel *model = openPaced(dialog, { camera.rnRow("00:00:00:00:00:01") }, 5000);
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(!camera.admitted().isEmpty() && !dialog.isBusy(), 20000);

        QVERIFY(!camera.server.requests().isEmpty());
        for (const loopback::Request &request : camera.server.requests())
            QCOMPARE(request.header("Accept-Encoding"), QByteArray("identity"));
        for (const int column : { ColFirst, ColSecond })
            QVERIFY2(cell(model, "127.0.0.1", column) != QLatin1String("H.264"),
                     qPrintable(cell(model, "127.0.0.1", column)));
    }

    // A TVT device of kind 1 through the SDK stand-in: read, apply of the
    // secondary stream with the primary kept as shown, and the read again.
    void tvtReadApplyAndReRead_data()
    {
        QTest::addColumn<QJsonObject>("device");
        QTest::addColumn<QString>("firstRead");
        QTest::addColumn<QString>("secondRead");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("secondAfter");
        QTest::addColumn<QString>("sentBody"); // empty: nothing set

        const QJsonObject base{ { "kind", 1 }, { "name", "NVR" }, { "loginName", "Lobby NVR" }, { "ip", "10.0.0.9" },
                                { "sdkPort", 6036 }, { "mac", "00:18:AE:00:00:09" },
                                { "account", QJsonObject{ { "user", "admin" }, { "password", "pw" } } },
                                { "streams", QJsonArray{ "mjpeg", "h264" } } };
        QTest::newRow("applied") << base << "MJPEG" << "H.264" << "Success" << "H.265"
                                 << "<config xmlns=\"http://www.ipc.com/ver10\" version=\"1.7\"><streams type=\"list\" "
                                    "count=\"3\"><item id=\"1\"><encodeType>mjpeg</encodeType></item><item id=\"2\">"
                                    "<encodeType>h265</encodeType></item></streams></config>";
        QJsonObject refused = base;
        refused.insert("loginFails", true);
        QTest::newRow("login refused") << refused << "" << "" << "Failed Login" << "" << "";
        QJsonObject undelivered = base;
        undelivered.insert("transparentFails", true);
        QTest::newRow("not delivered") << undelivered << "Unknown" << "Unknown" << "Failed to deliver" << "Unknown"
                                       << "";
        QJsonObject rejected = base;
        rejected.insert("replies", QJsonObject{ { "SetVideoStreamConfig",
                                                  "<config version=\"1.7\" status=\"fail\" errorCode=\"401\"/>" } });
        QTest::newRow("rejected") << rejected << "MJPEG" << "H.264" << "Failed" << "H.264" << "";
    }

    void tvtReadApplyAndReRead()
    {
        QFETCH(QJsonObject, device);
        QFETCH(QString, firstRead);
        QFETCH(QString, secondRead);
        QFETCH(QString, status);
        QFETCH(QString, secondAfter);
        QFETCH(QString, sentBody);
        useTvtSite({ device });

        camInfo tvt = record("TVT", "10.0.0.9", "00:18:AE:00:00:09", "NVR-1", 1);
        tvt.name = QStringLiteral("CORVANE recorder");
        tvt.dataPort = QStringLiteral("6036");
        signIn();
        BulkDialog<CodecSetting> dialog;
        QStandardItemModel *model = openPaced(dialog, { tvt });
        QTRY_VERIFY_WITH_TIMEOUT(cell(model, "10.0.0.9", ColFirst) != "\t" && !dialog.isBusy(), 10000);
        QCOMPARE(cell(model, "10.0.0.9", ColFirst), firstRead);
        QCOMPARE(cell(model, "10.0.0.9", ColSecond), secondRead);
        // The match word in any case: the name the device gives at login.
        QCOMPARE(cell(model, "10.0.0.9", ColName),
                 device.contains("loginFails") ? QStringLiteral("CORVANE recorder") : QStringLiteral("Lobby NVR"));

        dialog.findChild<QRadioButton *>("rb2nd")->setChecked(true);
        dialog.findChild<QComboBox *>("cbCodec")->setCurrentIndex(1);
        dialog.findChild<QPushButton *>("pbApply")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QCOMPARE(cell(model, "10.0.0.9", ColStatus), status);
        QCOMPARE(cell(model, "10.0.0.9", ColSecond), secondAfter);
        QVERIFY(dialog.findChild<QGroupBox *>("grCodec")->isEnabled());

        const QList<QJsonObject> sets = [&] {
            QList<QJsonObject> list;
            for (const QJsonObject &call : standinCalls(m_logPath, "NET_SDK_TransparentConfig"))
                if (call.value("command").toString() == "SetVideoStreamConfig" && call.value("result").toBool())
                    list << call;
            return list;
        }();
        if (!sentBody.isEmpty()) {
            QCOMPARE(sets.size(), 1);
            QCOMPARE(sets.first().value("request").toString(), sentBody);
        }
        // Every successful login is followed by its logout.
        int logins = 0;
        for (const QJsonObject &call : standinCalls(m_logPath, "NET_SDK_Login"))
            logins += call.value("result").toInt(-1) >= 0 ? 1 : 0;
        QCOMPARE(standinCalls(m_logPath, "NET_SDK_Logout").size(), logins);
    }

    // A TVT device that refuses the codec with a reply echoing the login at
    // length, with terminal control sequences: the log gets the short
    // masked excerpt.
    void tvtRefusalIsLoggedAsAnExcerpt()
    {
        useTvtSite({ QJsonObject{ { "kind", 1 }, { "name", "NVR" }, { "ip", "10.0.0.8" }, { "sdkPort", 6036 },
                                  { "mac", "00:18:AE:00:00:08" },
                                  { "account", QJsonObject{ { "user", "admin" }, { "password", echolog::password() } } },
                                  { "streams", QJsonArray{ "h264", "h264" } },
                                  { "replies", QJsonObject{ { "SetVideoStreamConfig",
                                                              QString::fromUtf8(echolog::body()) } } } } });
        camInfo tvt = record("TVT", "10.0.0.8", "00:18:AE:00:00:08", "NVR-1", 1);
        tvt.dataPort = QStringLiteral("6036");
        commonUsername = QStringLiteral("admin");
        commonPassword = echolog::password();

        LogCapture log;
        BulkDialog<CodecSetting> dialog;
        dialog.setPacingMs(5);
        QStandardItemModel *model = modelOf(dialog);
        dialog.open({ tvt });
        QTRY_VERIFY_WITH_TIMEOUT(cell(model, "10.0.0.8", ColFirst) != "\t" && !dialog.isBusy(), 10000);
        dialog.findChild<QComboBox *>("cbCodec")->setCurrentIndex(1);
        dialog.findChild<QPushButton *>("pbApply")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QCOMPARE(cell(model, "10.0.0.8", ColStatus), QStringLiteral("Failed"));

        QVERIFY2(echolog::offendingLine(log.lines()).isEmpty(), qPrintable(echolog::offendingLine(log.lines())));
        QVERIFY(echolog::showsExcerpt(log.lines().filter(QStringLiteral("Failed to change codec. 10.0.0.8"))));
    }

    // An apply over an RN camera and a TVT device is read again once, after
    // the last of them has finished.
    void mixedFamiliesRefreshOnce()
    {
        useTvtSite({ QJsonObject{ { "kind", 1 }, { "ip", "10.0.0.9" }, { "sdkPort", 6036 },
                                  { "mac", "00:18:AE:00:00:09" } } });
        RnCamera rn("127.0.0.1");
        camInfo tvt = record("TVT", "10.0.0.9", "00:18:AE:00:00:09", "NVR-1", 1);
        tvt.dataPort = QStringLiteral("6036");
        signIn();
        BulkDialog<CodecSetting> dialog;
        QStandardItemModel *model = openPaced(dialog, { tvt, rn.rnRow("00:00:00:00:00:01") });
        QTRY_VERIFY_WITH_TIMEOUT(cell(model, "127.0.0.1", ColSecond) == "H.264" && !dialog.isBusy(), 10000);
        const int rnBefore = rn.server.requests().size();
        const int tvtReadsBefore = [&] {
            int n = 0;
            for (const QJsonObject &call : standinCalls(m_logPath, "NET_SDK_TransparentConfig"))
                n += call.value("command").toString() == "GetVideoStreamConfig" ? 1 : 0;
            return n;
        }();

        dialog.findChild<QPushButton *>("pbApply")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QCOMPARE(cell(model, "127.0.0.1", ColStatus), QStringLiteral("Success"));
        QCOMPARE(cell(model, "10.0.0.9", ColStatus), QStringLiteral("Success"));
        QCOMPARE(rn.targets().mid(rnBefore),
                 QList<QByteArray>({ "/cgi-bin/admin/basic.cgi?msubmenu=video&action=apply&profile_no=0&codec=1",
                                     "/cgi-bin/admin/basic.cgi?msubmenu=video&action=apply&profile_no=0&codec=1",
                                     "/cgi-bin/admin/basic.cgi?msubmenu=video&action=view&profile_no=0",
                                     "/cgi-bin/admin/basic.cgi?msubmenu=video&action=view&profile_no=0" }));
        int tvtReadsAfter = 0;
        for (const QJsonObject &call : standinCalls(m_logPath, "NET_SDK_TransparentConfig"))
            tvtReadsAfter += call.value("command").toString() == "GetVideoStreamConfig" ? 1 : 0;
        QCOMPARE(tvtReadsAfter - tvtReadsBefore, 1);
    }

    // A camera that restarts its encoder for the new codec answers the
    // apply only when its own 10 s limit has run out, with a fatal-error text
    // that means it stored the codec; the time-outs stay at their defaults.
    void encoderRestartAnsweredLateIsSuccess()
    {
        QCOMPARE(AppSettings::httpTimeoutMs(), 5000);
        QCOMPARE(AppSettings::commandTimeoutMs(), 30000);
        RnCamera camera("127.0.0.1");
        camera.applyAnswer = "<br />\n<b>Fatal error</b>:  Maximum execution time of 10 seconds exceeded in "
                             "<b>/cgi-bin/admin/basic.cgi</b> on line <b>212</b><br />\n";
        camera.applyDelayMs = 11000;
        signIn();
        BulkDialog<CodecSetting> dialog;
        QStandardItemModel *model = openPaced(dialog, { camera.rnRow("00:00:00:00:00:01") });
        QTRY_VERIFY_WITH_TIMEOUT(cell(model, "127.0.0.1", ColFirst) == "H.264" && !dialog.isBusy(), 10000);
        dialog.findChild<QComboBox *>("cbCodec")->setCurrentIndex(1);
        dialog.findChild<QPushButton *>("pbApply")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 40000);
        QCOMPARE(cell(model, "127.0.0.1", ColStatus), QStringLiteral("Success"));
        QCOMPARE(cell(model, "127.0.0.1", ColFirst), QStringLiteral("H.265"));
        QVERIFY(dialog.findChild<QGroupBox *>("grCodec")->isEnabled());
    }

    // A port from the device that cannot go into a URL: nothing is sent, and
    // the apply still ends, with the device as a failure.
    void unusablePortEndsAsFailure()
    {
        camInfo rn = record("RN", "127.0.0.1", "00:00:00:00:00:01");
        rn.webPort = QStringLiteral("80@example.org");
        commonUsername = QStringLiteral("admin");
        BulkDialog<CodecSetting> dialog;
        dialog.setPacingMs(5);
        QStandardItemModel *model = modelOf(dialog);
        dialog.open({ rn });
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        dialog.findChild<QPushButton *>("pbApply")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QCOMPARE(cell(model, "127.0.0.1", ColStatus), QStringLiteral("Failed"));
        QVERIFY(dialog.findChild<QGroupBox *>("grCodec")->isEnabled());
    }

    // Cameras fresh from the factory share one address: every row is asked,
    // each answer fills the row of the device it was sent to, and each row
    // ends with its own outcome.
    void devicesAtOneAddressAnswerIntoTheirOwnRows()
    {
        RnCamera first("127.0.0.5");
        RnCamera second("127.0.0.5");
        second.codecByProfile = { { "0", "3" }, { "1", "3" } };
        second.applyAnswer = "NG\r\nresult : 0\r\n";
        signIn();
        BulkDialog<CodecSetting> dialog;
        QStandardItemModel *model =
            openPaced(dialog, { first.rnRow("00:00:00:00:00:51"), second.rnRow("00:00:00:00:00:52") }, 1500);
        QCOMPARE(model->rowCount(), 2);
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(model->item(0, ColFirst)->text() != "\t" && !dialog.isBusy(), 15000);
        QCOMPARE(model->item(0, ColFirst)->text(), QStringLiteral("H.264"));
        QCOMPARE(model->item(0, ColSecond)->text(), QStringLiteral("H.264"));
        QCOMPARE(model->item(1, ColFirst)->text(), QStringLiteral("H.265"));
        QCOMPARE(model->item(1, ColSecond)->text(), QStringLiteral("H.265"));

        dialog.findChild<QComboBox *>("cbCodec")->setCurrentIndex(1);
        dialog.findChild<QPushButton *>("pbApply")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 15000);
        QVERIFY(dialog.findChild<QGroupBox *>("grCodec")->isEnabled());
        QCOMPARE(model->item(0, ColStatus)->text(), QStringLiteral("Success"));
        QCOMPARE(model->item(1, ColStatus)->text(), QStringLiteral("NG\r\nresult : 0\r\n"));
        QCOMPARE(model->item(0, ColFirst)->text(), QStringLiteral("H.265"));
        QCOMPARE(model->item(1, ColFirst)->text(), QStringLiteral("H.265"));
        // Each camera: two views, one apply and one re-read, each challenged once.
        QCOMPARE(first.admitted().size(), 4);
        QCOMPARE(second.admitted().size(), 4);
    }

    // A read that ends without an answer leaves no "Loading...": a refresh
    // of a silent camera says the codec is unknown; the re-read after an
    // apply, which a camera restarting its encoder does not answer, shows
    // the codec the camera took.
    void readsWithoutAnAnswerSayWhatIsKnown()
    {
        RnCamera camera("127.0.0.6");
        camera.viewsSilent = true;
        signIn();
        BulkDialog<CodecSetting> dialog;
        QStandardItemModel *model = openPaced(dialog, { camera.rnRow("00:00:00:00:00:61") }, 500);
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(camera.server.requests().size() >= 2 && !dialog.isBusy(), 15000);
        QCOMPARE(model->item(0, ColFirst)->text(), QStringLiteral("Unknown"));
        QCOMPARE(model->item(0, ColSecond)->text(), QStringLiteral("Unknown"));

        dialog.findChild<QRadioButton *>("rb2nd")->setChecked(true);
        dialog.findChild<QComboBox *>("cbCodec")->setCurrentIndex(1);
        dialog.findChild<QPushButton *>("pbApply")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 15000);
        QCOMPARE(model->item(0, ColStatus)->text(), QStringLiteral("Success"));
        QCOMPARE(model->item(0, ColSecond)->text(), QStringLiteral("H.265"));
        QCOMPARE(model->item(0, ColFirst)->text(), QStringLiteral("Unknown"));
        QCOMPARE(camera.targets().last(), QByteArray("/cgi-bin/admin/basic.cgi?msubmenu=video&action=view&profile_no=1"));
    }

    // A TVT device with one stream: its second cell says there is none.
    void tvtWithOneStream()
    {
        useTvtSite({ QJsonObject{
            { "kind", 1 }, { "ip", "10.0.0.7" }, { "sdkPort", 6036 }, { "mac", "00:18:AE:00:00:07" },
            { "account", QJsonObject{ { "user", "admin" }, { "password", "pw" } } },
            { "replies",
              QJsonObject{ { "GetVideoStreamConfig",
                             "<config version=\"1.7\" status=\"success\" errorCode=\"200\"><types><encodeType>"
                             "<enum>h265</enum></encodeType></types><streams type=\"list\" count=\"1\"><item "
                             "id=\"1\"><encodeType>h265</encodeType></item></streams></config>" } } } } });
        camInfo tvt = record("TVT", "10.0.0.7", "00:18:AE:00:00:07", "IPC-1", 1);
        tvt.dataPort = QStringLiteral("6036");
        signIn();
        BulkDialog<CodecSetting> dialog;
        QStandardItemModel *model = openPaced(dialog, { tvt });
        QTRY_VERIFY_WITH_TIMEOUT(cell(model, "10.0.0.7", ColFirst) != "\t" && !dialog.isBusy(), 10000);
        QCOMPARE(cell(model, "10.0.0.7", ColFirst), QStringLiteral("H.265"));
        QCOMPARE(cell(model, "10.0.0.7", ColSecond), QStringLiteral("N/A"));
    }

    // Closing the dialog while answers are still due: they reach nothing.
    void closingWithAnswersDue()
    {
        RnCamera slow("127.0.0.1");
        slow.silent = true;
        commonUsername = QStringLiteral("admin");
        {
            BulkDialog<CodecSetting> dialog;
            dialog.setPacingMs(5);
            dialog.open({ slow.rnRow("00:00:00:00:00:01") });
            QTRY_COMPARE_WITH_TIMEOUT(slow.server.requests().size(), 2, 10000);
        }
        QTest::qWait(50); // nothing left to deliver into the dead dialog
        QCOMPARE(slow.server.requests().size(), 2);
    }
};

QTEST_MAIN(TestCodecDialog)
#include "tst_codec_dialog.moc"
