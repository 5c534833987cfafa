#include "LabEnvironment.h"
#include "ScanTestSupport.h"

#include "discovery/CDiscoverDevices.h"
#include "base/ProcessState.h"
#include "platform/vendor/EncpClientLibrary.h"
#include "platform/vendor/TvtSdkLibrary.h"

#include <QTemporaryDir>
#include <QtTest>

// A scan on a simulated site with the two vendor libraries played by their
// stand-ins: the engine loads them through the real loader and lists their
// devices beside the ones that answer the UDP probes.
class TestScanVendor : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_callLog;
    QList<QJsonObject> m_udpSite;

    QHash<QString, camInfo> scan(int deviceClass)
    {
        QFile::remove(m_callLog);
        CDiscoverDevices engine;
        QHash<QString, camInfo> table;
        engine.targetDevices = &table;
        engine.discover(deviceClass);
        return table;
    }

    QStringList calls() const
    {
        QFile file(m_callLog);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList names;
        for (const QJsonObject &line : lab::parseJsonLines(file.readAll()))
            names << line.value("call").toString();
        return names;
    }

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        QVERIFY(m_dir.isValid());
        QVERIFY(lab::selectLabInterface(lab::interfaceName()));
        m_udpSite = siteDevices(lab::siteFile());

        m_callLog = m_dir.filePath("standin-calls.jsonl");
        qputenv("VEXTRA_STANDIN_ENCP_SITE", QByteArray(VEXTRA_SITES "/demo-encpclient.json"));
        qputenv("VEXTRA_STANDIN_TVT_SITE", QByteArray(VEXTRA_SITES "/demo-tvtsdk.json"));
        qputenv("VEXTRA_STANDIN_ENCP_LOG", m_callLog.toLocal8Bit());
        qputenv("VEXTRA_STANDIN_TVT_LOG", m_callLog.toLocal8Bit());
        EncpClientLibrary::setLibraryFileForTesting(QStringLiteral(VEXTRA_STANDIN_ENCP_FILE));
        TvtSdkLibrary::setLibraryFileForTesting(QStringLiteral(VEXTRA_STANDIN_TVT_FILE));
        QVERIFY(EncpClientLibrary::shared().isAvailable());
        QVERIFY(TvtSdkLibrary::shared().isAvailable());
        QVERIFY(encpClientVersionLine().startsWith("Cellinx SDK Version: 2.4.0.17"));
    }

    void vendorDevicesBesideTheProbedOnes_data()
    {
        QTest::addColumn<int>("deviceClass");
        QTest::newRow("All") << int(ClassAll);
        QTest::newRow("QZ CAMERA") << int(ClassQzCamera);
    }
    void vendorDevicesBesideTheProbedOnes()
    {
        QFETCH(int, deviceClass);
        const auto table = scan(deviceClass);

        const camInfo encoder = table.value("00:0A:61:12:34:56");
        QCOMPARE(encoder.type, QStringLiteral("RN"));
        QCOMPARE(encoder.ip, QStringLiteral("10.81.2.60"));
        QCOMPARE(encoder.netmask, QStringLiteral("255.255.255.0"));
        QCOMPARE(encoder.gateway, QStringLiteral("10.81.2.1"));

        // A device that logged in carries its kind; one whose login fails is
        // listed from its discovery entry alone.
        const camInfo front = table.value("00:18:AE:10:00:71");
        QCOMPARE(front.type, QStringLiteral("TVT"));
        QCOMPARE(front.ip, QStringLiteral("10.81.2.71"));
        const camInfo yard = table.value("00:18:AE:10:00:73");
        QCOMPARE(yard.type, QStringLiteral("TVT"));
        QCOMPARE(yard.ip, QStringLiteral("10.81.2.73"));
        QVERIFY(table.contains("00:18:AE:10:00:72"));

        // The probed QZ cameras are there too.
        for (const QJsonObject &device : m_udpSite) {
            const QString model = device.value("modelName").toString(device.value("model").toString());
            const bool recorder = model.contains("PLQ") || model.contains("TZR") || model.contains("-RX2")
                || model.contains("-RJ9X2");
            if (!recorder)
                QVERIFY2(table.contains(device.value("mac").toString()), qPrintable(device.value("mac").toString()));
        }

        const QStringList log = calls();
        QVERIFY(!log.isEmpty());
        QCOMPARE(log.first(), QStringLiteral("ENCPCLIENT_Init"));
        QVERIFY(log.indexOf("NET_SDK_Init") > log.indexOf("close"));
        QCOMPARE(log.last(), QStringLiteral("NET_SDK_Cleanup"));
        QVERIFY(log.contains("NET_SDK_GetDVRConfig"));

        QFile raw(m_callLog);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QVERIFY2(!raw.readAll().contains("admin1234"), "a password reached the stand-ins' call log");
    }

    void otherClassesLeaveTheLibrariesAlone()
    {
        for (int deviceClass : { int(ClassKestra), int(ClassVidev), int(ClassRereze) }) {
            const auto table = scan(deviceClass);
            QVERIFY(calls().isEmpty());
            QVERIFY(!table.contains("00:0A:61:12:34:56"));
            QVERIFY(!table.contains("00:18:AE:10:00:71"));
        }
    }
};

QTEST_GUILESS_MAIN(TestScanVendor)
#include "tst_scan_vendor.moc"
