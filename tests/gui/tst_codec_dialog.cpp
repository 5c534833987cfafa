#include "LoopbackHttpServer.h"
#include "DialogCloser.h"
#include "MessageBoxWatcher.h"

#include "app/MainWindow.h"
#include "base/ProcessState.h"
#include "bulk/CodecLauncher.h"
#include "bulk/CodecSetting.h"
#include "devicelist/DeviceRows.h"
#include "devicelist/DeviceTableRoles.h"
#include "devicelist/UDiscoverForm.h"
#include "platform/vendor/TvtSdkLibrary.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

// The bulk codec dialog and its launcher on the page: which devices get a
// row, the boxes, and an apply over RN cameras on 127.0.0.x that answer,
// refuse, stay silent or refuse the account, counted to the end and read
// again.
namespace {

enum Column { ColName, ColMac, ColIp, ColFirst, ColSecond, ColStatus };

camInfo record(const QString &type, const QString &ip, const QString &mac, const QString &model = QString(),
               int tvtKind = 0)
{
    camInfo info;
    info.type = type;
    info.name = type + QStringLiteral(" camera");
    info.ip = ip;
    info.mac = mac;
    info.model = model;
    info.tvtKind = tvtKind;
    return info;
}

// An RN camera's video CGI: the codec per profile, behind Digest, kept
// between requests.
struct RnCamera
{
    loopback::DigestDoor door;
    QMap<QString, QString> codecByProfile{ { "0", "1" }, { "1", "1" } };
    QByteArray applyAnswer = "OK\r\nresult : 1\r\n";
    bool silent = false;
    loopback::Server server{ [this](const loopback::Request &request) { return answer(request); } };

    explicit RnCamera(const QString &ip)
    {
        door.user = "admin";
        door.password = "pw";
        server.listen(QHostAddress(ip), 0);
    }

    loopback::Response answer(const loopback::Request &request)
    {
        if (silent)
            return loopback::Response::hang();
        if (!request.hasHeader("Authorization") || !door.accepts(request))
            return door.challenge();
        const auto query = request.query();
        const QString profile = query.value("profile_no");
        if (query.value("action") == QLatin1String("apply")) {
            if (applyAnswer.startsWith("OK"))
                codecByProfile[profile] = query.value("codec");
            return loopback::Response::ok(applyAnswer);
        }
        return loopback::Response::ok("profile_no=" + profile.toUtf8() + "\r\ncodec="
                                      + codecByProfile.value(profile).toUtf8() + "\r\nresolution=1920x1080\r\n");
    }

    QList<QByteArray> targets() const
    {
        QList<QByteArray> list;
        for (const auto &request : server.requests())
            list << request.target;
        return list;
    }
};

QString cell(QStandardItemModel *model, const QString &ip, int column)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->item(row, ColIp)->text() == ip)
            return model->item(row, column)->text();
    }
    return QStringLiteral("<no row>");
}

// The TVT SDK stand-in's calls, from its log.
QList<QJsonObject> standinCalls(const QString &logPath, const QString &call)
{
    QList<QJsonObject> calls;
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.value("call").toString() == call)
            calls << entry;
    }
    return calls;
}

} // namespace

class TestCodecDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_logPath;

    void useTvtSite(const QJsonArray &devices)
    {
        const QString path = m_dir.filePath(QStringLiteral("tvt-%1.json").arg(++m_sites));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{ { "devices", devices } }).toJson());
        file.close();
        qputenv("VEXTRA_STANDIN_TVT_SITE", path.toLocal8Bit());
        QFile::remove(m_logPath);
    }
    int m_sites = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_logPath = m_dir.filePath(QStringLiteral("tvt-log.jsonl"));
        qputenv("VEXTRA_STANDIN_TVT_LOG", m_logPath.toLocal8Bit());
        useTvtSite({});
        TvtSdkLibrary::setLibraryFileForTesting(QStringLiteral(VEXTRA_STANDIN_TVT_FILE));
        QVERIFY(TvtSdkLibrary::shared().isAvailable());
    }

    void init()
    {
        commonUsername.clear();
        commonPassword.clear();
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

        DeviceTable table;
        for (const camInfo &info : records)
            table.insert(info.mac, info);
        UDiscoverForm page;
        page.launchers.codecSetting = launchCodecSetting;
        page.updateTable(&table);
        for (int row = 0; row < page.tableModel->rowCount(); ++row) {
            QStandardItem *box = page.tableModel->item(row, 0);
            if (checked.contains(box->data(RoleMac).toString()))
                box->setCheckState(Qt::Checked);
        }

        MessageBoxWatcher watcher;
        DialogCloser closer;
        int shownRows = -1;
        QString title;
        closer.onDialog = [&shownRows, &title](QDialog *dialog) {
            title = dialog->windowTitle();
            shownRows = dialog->findChild<QTableView *>("uTableView")->model()->rowCount();
        };
        page.upushBtnCodecSetting->click();

        QStringList seen;
        for (const auto &box : watcher.seen())
            seen << box.title + "|" + box.text;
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
        DeviceTable table;
        table.insert("00:00:00:00:00:01", record("RN", "10.0.0.1", "00:00:00:00:00:01"));
        UDiscoverForm page;
        page.launchers.codecSetting = launchCodecSetting;
        page.updateTable(&table);
        page.tableModel->item(0, 0)->setCheckState(Qt::Checked);
        table.clear(); // the row stays on the page, the record is gone

        MessageBoxWatcher watcher;
        DialogCloser closer;
        page.upushBtnCodecSetting->click();
        QCOMPARE(watcher.count(), 0);
        QVERIFY(closer.dialogs.isEmpty());
    }

    void emptyAccountSendsNothing()
    {
        RnCamera camera("127.0.0.1");
        DeviceTable table;
        camInfo rn = record("RN", "127.0.0.1", "00:00:00:00:00:01");
        rn.webPort = camera.server.port();
        table.insert(rn.mac, rn);
        CodecSetting dialog;
        dialog.setPacingMs(5);
        dialog.updateTable(&table, { rn.mac });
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
        QCOMPARE(cell(qobject_cast<QStandardItemModel *>(dialog.findChild<QTableView *>()->model()), "127.0.0.1",
                      ColFirst),
                 QStringLiteral("\t"));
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

        DeviceTable table;
        QStringList macs;
        int n = 1;
        for (RnCamera *camera : { &good, &refusing, &silent, &wrongAccount }) {
            const QString ip = QStringLiteral("127.0.0.%1").arg(n);
            camInfo info = record("RN", ip, QStringLiteral("00:00:00:00:00:0%1").arg(n));
            info.webPort = camera->server.port();
            table.insert(info.mac, info);
            macs << info.mac;
            ++n;
        }
        commonUsername = QStringLiteral("admin");
        commonPassword = QStringLiteral("pw");

        CodecSetting dialog;
        dialog.setPacingMs(5);
        dialog.setReplyTimeoutMs(1500);
        auto *model = qobject_cast<QStandardItemModel *>(dialog.findChild<QTableView *>()->model());
        dialog.updateTable(&table, macs);
        QCOMPARE(model->rowCount(), 4);
        dialog.show();
        // The first read starts from the event loop, once the dialog runs.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy() && cell(model, "127.0.0.1", ColSecond) == "H.264", 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 15000);
        QCOMPARE(cell(model, "127.0.0.1", ColFirst), QStringLiteral("H.264"));
        QCOMPARE(cell(model, "127.0.0.4", ColStatus), QStringLiteral("Failed Login"));
        QCOMPARE(cell(model, "127.0.0.4", ColFirst), QString());
        QCOMPARE(cell(model, "127.0.0.3", ColFirst), QStringLiteral("Loading...   "));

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

        DeviceTable table;
        camInfo tvt = record("TVT", "10.0.0.9", "00:18:AE:00:00:09", "NVR-1", 1);
        tvt.name = QStringLiteral("CORVANE recorder");
        tvt.dataPort = QStringLiteral("6036");
        table.insert(tvt.mac, tvt);
        commonUsername = QStringLiteral("admin");
        commonPassword = QStringLiteral("pw");

        CodecSetting dialog;
        dialog.setPacingMs(5);
        auto *model = qobject_cast<QStandardItemModel *>(dialog.findChild<QTableView *>()->model());
        dialog.updateTable(&table, { tvt.mac });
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

    // An apply over an RN camera and a TVT device is read again once, after
    // the last of them has finished.
    void mixedFamiliesRefreshOnce()
    {
        useTvtSite({ QJsonObject{ { "kind", 1 }, { "ip", "10.0.0.9" }, { "sdkPort", 6036 },
                                  { "mac", "00:18:AE:00:00:09" } } });
        RnCamera rn("127.0.0.1");
        DeviceTable table;
        camInfo rnInfo = record("RN", "127.0.0.1", "00:00:00:00:00:01");
        rnInfo.webPort = rn.server.port();
        camInfo tvt = record("TVT", "10.0.0.9", "00:18:AE:00:00:09", "NVR-1", 1);
        tvt.dataPort = QStringLiteral("6036");
        table.insert(rnInfo.mac, rnInfo);
        table.insert(tvt.mac, tvt);
        commonUsername = QStringLiteral("admin");
        commonPassword = QStringLiteral("pw");

        CodecSetting dialog;
        dialog.setPacingMs(5);
        auto *model = qobject_cast<QStandardItemModel *>(dialog.findChild<QTableView *>()->model());
        dialog.updateTable(&table, { tvt.mac, rnInfo.mac });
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

    // A port from the device that cannot go into a URL: nothing is sent, and
    // the apply still ends, with the device as a failure.
    void unusablePortEndsAsFailure()
    {
        DeviceTable table;
        camInfo rn = record("RN", "127.0.0.1", "00:00:00:00:00:01");
        rn.webPort = QStringLiteral("80@example.org");
        table.insert(rn.mac, rn);
        commonUsername = QStringLiteral("admin");
        CodecSetting dialog;
        dialog.setPacingMs(5);
        auto *model = qobject_cast<QStandardItemModel *>(dialog.findChild<QTableView *>()->model());
        dialog.updateTable(&table, { rn.mac });
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        dialog.findChild<QPushButton *>("pbApply")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isBusy(), 10000);
        QCOMPARE(cell(model, "127.0.0.1", ColStatus), QStringLiteral("Failed"));
        QVERIFY(dialog.findChild<QGroupBox *>("grCodec")->isEnabled());
    }

    // Closing the dialog while answers are still due: they reach nothing.
    void closingWithAnswersDue()
    {
        RnCamera slow("127.0.0.1");
        slow.silent = true;
        DeviceTable table;
        camInfo rn = record("RN", "127.0.0.1", "00:00:00:00:00:01");
        rn.webPort = slow.server.port();
        table.insert(rn.mac, rn);
        commonUsername = QStringLiteral("admin");
        {
            CodecSetting dialog;
            dialog.setPacingMs(5);
            dialog.updateTable(&table, { rn.mac });
            QTRY_COMPARE_WITH_TIMEOUT(slow.server.requests().size(), 2, 10000);
        }
        QTest::qWait(50); // nothing left to deliver into the dead dialog
        QCOMPARE(slow.server.requests().size(), 2);
    }
};

QTEST_MAIN(TestCodecDialog)
#include "tst_codec_dialog.moc"
