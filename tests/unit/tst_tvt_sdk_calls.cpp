// The TVT SDK calls as the dialogs make them, against the stand-in library
// (which never touches the network) and its call log.

#include "LabEnvironment.h"
#include "platform/vendor/TvtSdkLibrary.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

// Qt Test runs the slots in the order they are declared: initTestCase sets the library up, and the
// tests that sign in with old-pass alone stand before the one that changes it. A login test added
// further down cannot count on old-pass. The port and upgrade helpers are called without a login.
class TestTvtSdkCalls : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_log;

    QList<QJsonObject> calls() const
    {
        QFile file(m_log);
        // A log that does not exist yet reads as no calls.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return lab::parseJsonLines(file.readAll());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString script = m_dir.filePath("tvt.json");
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // In a raw string the accented letter reaches the file as a JSON escape, which the JSON
        // reader has to decode.
        file.write(R"({"devices":[{"kind":2,"name":"IPC","loginName":"Gate \u00e9ast","ip":"10.81.2.71",
                      "mac":"00:18:AE:10:00:71","sdkPort":6036,
                      "account":{"user":"admin","password":"old-pass"}}]})");
        // Closed here so that the script is written out before the library looks for it.
        file.close();
        m_log = m_dir.filePath("calls.jsonl");
        // Both paths and the library file are set before shared() is first used here, so they are
        // in place when the library is loaded.
        qputenv("VEXTRA_STANDIN_TVT_SITE", script.toLocal8Bit());
        qputenv("VEXTRA_STANDIN_TVT_LOG", m_log.toLocal8Bit());
        TvtSdkLibrary::setLibraryFileForTesting(QStringLiteral(VEXTRA_STANDIN_TVT_FILE));
        QVERIFY(TvtSdkLibrary::shared().isAvailable());
    }

    void aRunIsInitialisedAndCleanedUp()
    {
        // Clears earlier entries, so that the first and last call in the log belong to this run.
        QFile::remove(m_log);
        {
            // The inner block limits the run's life: the cleanup call comes when it is destroyed,
            // so the log is read only after the closing brace.
            TvtSdkRun run(TvtSdkLibrary::shared());
            TvtLoginRecord record;
            QVERIFY(tvtLogin(TvtSdkLibrary::shared(), QStringLiteral("10.81.2.71"), QStringLiteral("6036"),
                             QStringLiteral("admin"), QStringLiteral("old-pass"), record) >= 0);
        }
        const QList<QJsonObject> log = calls();
        QCOMPARE(log.first().value("call").toString(), QStringLiteral("NET_SDK_Init"));
        QCOMPARE(log.last().value("call").toString(), QStringLiteral("NET_SDK_Cleanup"));
    }

    void loginReportsTheNameAtByte88()
    {
        TvtSdkRun run(TvtSdkLibrary::shared());
        TvtLoginRecord record;
        const int32_t handle = tvtLogin(TvtSdkLibrary::shared(), QStringLiteral("10.81.2.71"), QStringLiteral("6036"),
                                        QStringLiteral("admin"), QStringLiteral("old-pass"), record);
        QVERIFY(handle >= 0);
        // The accented letter shows that the name is decoded as UTF-8.
        QCOMPARE(tvtLoginDeviceName(record), QString::fromUtf8("Gate \u00e9ast"));
        TvtSdkLibrary::shared().logout(handle);

        TvtLoginRecord hand;
        std::memset(&hand, 0, sizeof(hand));
        // Four characters are copied without a terminator; the zeros set before end the name.
        std::memcpy(reinterpret_cast<char *>(&hand) + 88, "Yard", 4);
        QCOMPARE(tvtLoginDeviceName(hand), QStringLiteral("Yard"));
    }

    void passwordChangeTakesTheFixedArguments()
    {
        QFile::remove(m_log);
        TvtSdkRun run(TvtSdkLibrary::shared());
        TvtLoginRecord record;
        const int32_t handle = tvtLogin(TvtSdkLibrary::shared(), QStringLiteral("10.81.2.71"), QStringLiteral("6036"),
                                        QStringLiteral("admin"), QStringLiteral("old-pass"), record);
        QVERIFY(handle >= 0);
        QVERIFY(tvtChangeUserPassword(TvtSdkLibrary::shared(), handle, QStringLiteral("admin"),
                                      QStringLiteral("new-pass")));
        TvtSdkLibrary::shared().logout(handle);
        // Stays empty if the call was not logged; the operation then reads as 0 instead of 2 and
        // the test fails.
        QJsonObject manage;
        for (const QJsonObject &call : calls()) {
            if (call.value("call").toString() == QLatin1String("NET_SDK_UserManage"))
                manage = call;
        }
        QCOMPARE(manage.value("operation").toInt(), 2);
        QCOMPARE(manage.value("user").toString(), QStringLiteral("admin"));
        QCOMPARE(manage.value("level").toInt(), 1);
        QCOMPARE(manage.value("noteLength").toInt(), 0);
        QCOMPARE(manage.value("options").toArray(), (QJsonArray{ 1, 0, 0 }));
        // The device now takes the new password and refuses the old one.
        TvtLoginRecord again;
        // A refused login returns a negative handle; 0 would count as a success.
        QVERIFY(tvtLogin(TvtSdkLibrary::shared(), QStringLiteral("10.81.2.71"), QStringLiteral("6036"),
                         QStringLiteral("admin"), QStringLiteral("old-pass"), again) < 0);
        const int32_t second = tvtLogin(TvtSdkLibrary::shared(), QStringLiteral("10.81.2.71"), QStringLiteral("6036"),
                                        QStringLiteral("admin"), QStringLiteral("new-pass"), again);
        QVERIFY(second >= 0);
        TvtSdkLibrary::shared().logout(second);
    }

    void loginPort_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("number") << "6036" << 6036;
        QTest::newRow("not a number") << "sdk" << 0;
        QTest::newRow("empty") << "" << 0;
        // Out of range gives 0; plain truncation to 16 bits would give 70000 - 65536 = 4464.
        QTest::newRow("beyond 16 bits") << "70000" << 0;
    }
    void loginPort()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        QCOMPARE(int(tvtLoginPort(text)), port);
    }

    void upgradeHelpers()
    {
        // The kind follows from the file name's ending, and capitals do not matter: .TAR gives 0,
        // an ending that is neither gives -1.
        QCOMPARE(tvtUpgradeFileKind(QStringLiteral("/tmp/IPC_5.2.bin")), 1);
        QCOMPARE(tvtUpgradeFileKind(QStringLiteral("/tmp/NVR.TAR")), 0);
        QCOMPARE(tvtUpgradeFileKind(QStringLiteral("/tmp/readme.txt")), -1);
        // Either sign is enough for a failure: a negative first value, or a second one other than
        // 0 even when the first is 3.
        QVERIFY(tvtUpgradeStartFailed(-1, 0));
        QVERIFY(tvtUpgradeStartFailed(3, 8));
        QVERIFY(!tvtUpgradeStartFailed(3, 0));
        // Only 1 and 2 count as running; the values on either side, 0 and 3, do not.
        QVERIFY(tvtUpgradeRunning(1));
        QVERIFY(tvtUpgradeRunning(2));
        QVERIFY(!tvtUpgradeRunning(0));
        QVERIFY(!tvtUpgradeRunning(3));
    }
};

QTEST_GUILESS_MAIN(TestTvtSdkCalls)
#include "tst_tvt_sdk_calls.moc"
