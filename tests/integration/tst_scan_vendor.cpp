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
    // One log path for both libraries, so the order of calls can be compared across them. It is
    // set in initTestCase, deleted by scan() and parsed by calls().
    QString m_callLog;
    // The devices of the site file, read once and used as the list of MACs that the UDP probes
    // should bring in.
    QList<QJsonObject> m_udpSite;

    // The engine writes through a pointer into the local table, so the result is whatever has
    // arrived by the time discover() returns.
    QHash<QString, camInfo> scan(int deviceClass)
    {
        // Without this, calls() would mix in the entries of earlier scans and of the loading in
        // initTestCase.
        QFile::remove(m_callLog);
        CDiscoverDevices engine;
        QHash<QString, camInfo> table;
        engine.targetDevices = &table;
        engine.discover(deviceClass);
        return table;
    }

    // Returns the entry names in the order they were logged. A missing log gives an empty list,
    // which otherClassesLeaveTheLibrariesAlone reads as no call at all.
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
    // QtTest runs this once before the tests, and a check that fails here keeps them from running.
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        QVERIFY(m_dir.isValid());
        QVERIFY(lab::selectLabInterface(lab::interfaceName()));
        m_udpSite = siteDevices(lab::siteFile());

        m_callLog = m_dir.filePath("standin-calls.jsonl");
        // The site variable is not fixed for the whole run: encoderClientJudgedByItsTable changes
        // it later and expects the next scan to follow.
        qputenv("VEXTRA_STANDIN_ENCP_SITE", QByteArray(VEXTRA_SITES "/demo-encpclient.json"));
        qputenv("VEXTRA_STANDIN_TVT_SITE", QByteArray(VEXTRA_SITES "/demo-tvtsdk.json"));
        qputenv("VEXTRA_STANDIN_ENCP_LOG", m_callLog.toLocal8Bit());
        qputenv("VEXTRA_STANDIN_TVT_LOG", m_callLog.toLocal8Bit());
        EncpClientLibrary::setLibraryFileForTesting(QStringLiteral(VEXTRA_STANDIN_ENCP_FILE));
        TvtSdkLibrary::setLibraryFileForTesting(QStringLiteral(VEXTRA_STANDIN_TVT_FILE));
        QVERIFY(EncpClientLibrary::shared().isAvailable());
        QVERIFY(TvtSdkLibrary::shared().isAvailable());
        // Only the start of the line is compared; whatever follows the version number may vary.
        QVERIFY(encpClientVersionLine().startsWith("Cellinx SDK Version: 2.4.0.17"));
    }

    // Both classes must list the same vendor devices, so one set of checks serves both rows.
    void vendorDevicesBesideTheProbedOnes_data()
    {
        QTest::addColumn<int>("deviceClass");
        QTest::newRow("All") << int(ClassAll);
        QTest::newRow("QZ CAMERA") << int(ClassQzCamera);
    }
    // The table is keyed by MAC text. value() returns a default camInfo for a key that is not
    // there, so a missing device shows up as a failed type comparison.
    void vendorDevicesBesideTheProbedOnes()
    {
        QFETCH(int, deviceClass);
        const auto table = scan(deviceClass);

        // Every field the stand-ins hand over, as the scripts set it: the
        // stand-ins lay the records out on their own, so a field the program
        // reads at the wrong offset shows here.
        const camInfo encoder = table.value("00:0A:61:12:34:56");
        QCOMPARE(encoder.type, QStringLiteral("RN"));
        QCOMPARE(encoder.mac, QStringLiteral("00:0A:61:12:34:56"));
        // The same address as the text above, as raw bytes with the leading 00 first. The two
        // forms are separate fields and are checked separately.
        const std::array<quint8, 6> encoderMac{ 0x00, 0x0A, 0x61, 0x12, 0x34, 0x56 };
        QVERIFY(encoder.macBytes == encoderMac);
        QCOMPARE(encoder.ip, QStringLiteral("10.81.2.60"));
        QCOMPARE(encoder.netmask, QStringLiteral("255.255.255.0"));
        QCOMPARE(encoder.gateway, QStringLiteral("10.81.2.1"));
        QCOMPARE(encoder.dns, QStringLiteral("10.81.2.53"));
        QCOMPARE(encoder.dns2, QStringLiteral("8.8.4.4"));
        QCOMPARE(encoder.name, QStringLiteral("Encoder Lobby"));
        QCOMPARE(encoder.model, QStringLiteral("Encoder Lobby"));
        QCOMPARE(encoder.dhcp, QStringLiteral("STATIC"));
        QCOMPARE(encoder.httpPort, QStringLiteral("80"));
        QCOMPARE(encoder.webPort, QStringLiteral("80"));
        // The cast gives both sides of QCOMPARE the type int, which its template needs.
        QCOMPARE(int(encoder.encpDeviceByte), 3);
        QCOMPARE(encoder.encpFlags, 128);
        QVERIFY(encoder.guestAllow);
        QCOMPARE(encoder.dnsManual, 1);
        QCOMPARE(encoder.pppoeUser, QStringLiteral("lobby-ppp"));
        QCOMPARE(encoder.pppoePassword, QStringLiteral("ppp-lobby-9"));
        QCOMPARE(encoder.pppoeService, QStringLiteral("isp.lab"));
        // A missing version is listed as a dash and not as an empty string; the yard camera below
        // shows the same.
        QCOMPARE(encoder.version, QStringLiteral("-"));

        // A device that logged in carries its kind; one whose login fails is
        // listed from its discovery entry alone.
        const camInfo front = table.value("00:18:AE:10:00:71");
        QCOMPARE(front.type, QStringLiteral("TVT"));
        QCOMPARE(front.mac, QStringLiteral("00:18:AE:10:00:71"));
        QCOMPARE(front.ip, QStringLiteral("10.81.2.71"));
        QCOMPARE(front.netmask, QStringLiteral("255.255.255.0"));
        QCOMPARE(front.gateway, QStringLiteral("10.81.2.1"));
        QCOMPARE(front.name, QStringLiteral("Front Door"));
        QCOMPARE(front.model, QStringLiteral("Front Door"));
        QCOMPARE(front.version, QStringLiteral("5.2.0.1"));
        QCOMPARE(front.dhcp, QStringLiteral("false"));
        QCOMPARE(front.httpPort, QStringLiteral("80"));
        QCOMPARE(front.dataPort, QStringLiteral("6036"));
        QCOMPARE(front.tvtKind, 1);

        const camInfo office = table.value("00:18:AE:10:00:72");
        QCOMPARE(office.type, QStringLiteral("TVT"));
        QCOMPARE(office.mac, QStringLiteral("00:18:AE:10:00:72"));
        QCOMPARE(office.ip, QStringLiteral("10.81.2.72"));
        QCOMPARE(office.name, QStringLiteral("Corvane"));
        // The model stays empty here although a name is present, whereas the front camera carries
        // one text in both fields.
        QVERIFY(office.model.isEmpty());
        QCOMPARE(office.version, QStringLiteral("4.1.3"));
        QCOMPARE(office.dhcp, QStringLiteral("true"));
        QCOMPARE(office.httpPort, QStringLiteral("8080"));
        QCOMPARE(office.webPort, QStringLiteral("8080"));
        QCOMPARE(office.dataPort, QStringLiteral("6036"));
        QCOMPARE(office.tvtKind, 3);

        const camInfo yard = table.value("00:18:AE:10:00:73");
        QCOMPARE(yard.type, QStringLiteral("TVT"));
        QCOMPARE(yard.mac, QStringLiteral("00:18:AE:10:00:73"));
        QCOMPARE(yard.ip, QStringLiteral("10.81.2.73"));
        QCOMPARE(yard.netmask, QStringLiteral("255.255.255.0"));
        QCOMPARE(yard.gateway, QStringLiteral("10.81.2.1"));
        QCOMPARE(yard.name, QStringLiteral("IPC-Yard"));
        QCOMPARE(yard.model, QStringLiteral("IPC-Yard"));
        QCOMPARE(yard.version, QStringLiteral("-"));
        // Empty is a third state beside "true" and "false": the discovery entry alone does not
        // settle whether the address came from DHCP.
        QVERIFY(yard.dhcp.isEmpty());
        QCOMPARE(yard.httpPort, QStringLiteral("80"));
        QCOMPARE(yard.dataPort, QStringLiteral("6036"));
        QCOMPARE(yard.tvtKind, 1);

        // The probed QZ cameras are there too.
        for (const QJsonObject &device : m_udpSite) {
            // toString() falls back to its argument when modelName is absent or not a string, so a
            // device described only by "model" is still classified.
            const QString model = device.value("modelName").toString(device.value("model").toString());
            // Recorders are recognised by a piece of the model name and skipped. They are not
            // checked as absent either, so the loop holds for both rows.
            const bool recorder = model.contains("PLQ") || model.contains("TZR") || model.contains("-RX2")
                || model.contains("-RJ9X2");
            if (!recorder)
                QVERIFY2(table.contains(device.value("mac").toString()), qPrintable(device.value("mac").toString()));
        }

        const QStringList log = calls();
        QVERIFY(!log.isEmpty());
        QCOMPARE(log.first(), QStringLiteral("ENCPCLIENT_Init"));
        // The encoder client is closed before the TVT SDK starts. With Init, search, count and
        // close at positions 0 to 3, for example, NET_SDK_Init has to come at 4 or later.
        QVERIFY(log.indexOf("NET_SDK_Init") > log.indexOf("close"));
        QCOMPARE(log.last(), QStringLiteral("NET_SDK_Cleanup"));
        QVERIFY(log.contains("NET_SDK_GetDVRConfig"));

        // The raw text is searched because calls() keeps only the entry names, while a password
        // could sit in another field of a line. The open is verified first, as an unread file
        // would contain nothing and pass.
        QFile raw(m_callLog);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QVERIFY2(!raw.readAll().contains("admin1234"), "a password reached the stand-ins' call log");
    }

    // Nothing says what ENCPCLIENT_Init returns when it worked, so a library
    // that answers non-zero still finds its device. A table that lacks an
    // entry the program calls is never called at all, and the scan goes on
    // without the encoder-client device.
    void encoderClientJudgedByItsTable_data()
    {
        QTest::addColumn<QString>("key");
        // A QJsonValue column lets one row carry a number and the others an array of entry names.
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("listed");
        QTest::newRow("Init answers 1") << "initResult" << QJsonValue(1) << true;
        QTest::newRow("no search in the table") << "initLeavesOut" << QJsonValue(QJsonArray{ "search" }) << false;
        QTest::newRow("no close in the table") << "initLeavesOut" << QJsonValue(QJsonArray{ "close" }) << false;
    }
    // Copies the demo script with one key changed, so any difference in the result comes from that
    // key, then scans with the copy.
    void encoderClientJudgedByItsTable()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, listed);
        QFile demo(VEXTRA_SITES "/demo-encpclient.json");
        QVERIFY(demo.open(QIODevice::ReadOnly));
        QJsonObject script = QJsonDocument::fromJson(demo.readAll()).object();
        script.insert(key, value);
        // The row's tag is part of the file name, so each row writes its own script.
        const QString path = m_dir.filePath(QStringLiteral("encp-%1.json").arg(QTest::currentDataTag()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(script).toJson());
        file.close();
        qputenv("VEXTRA_STANDIN_ENCP_SITE", path.toLocal8Bit());

        const auto table = scan(ClassAll);
        QCOMPARE(table.contains("00:0A:61:12:34:56"), listed);
        if (listed)
            QCOMPARE(table.value("00:0A:61:12:34:56").name, QStringLiteral("Encoder Lobby"));
        // The rest of the scan: the TVT devices and the probed QZ cameras.
        QCOMPARE(table.value("00:18:AE:10:00:71").name, QStringLiteral("Front Door"));
        for (const QJsonObject &device : m_udpSite) {
            if (device.value("family").toString() == QLatin1String("QZ"))
                QVERIFY2(table.contains(device.value("mac").toString()), qPrintable(device.value("mac").toString()));
        }

        const QStringList log = calls();
        QCOMPARE(log.first(), QStringLiteral("ENCPCLIENT_Init"));
        const QStringList clientCalls{ "search", "count", "close" };
        // A listed device needs all three calls, an unlisted one none of them. With only "close"
        // left out of the table, "search" and "count" must be absent too, although the table still
        // has them.
        for (const QString &call : clientCalls)
            QVERIFY2(log.contains(call) == listed, qPrintable(call));
        // A scan only reads; the entry that changes a device's network settings must stay
        // untouched.
        QVERIFY(!log.contains("setNetwork"));
        QCOMPARE(log.last(), QStringLiteral("NET_SDK_Cleanup"));
    }

    // QtTest calls this after every test function and data row, failed ones included, so an early
    // return cannot leave the altered script in place for the next scan.
    void cleanup()
    {
        qputenv("VEXTRA_STANDIN_ENCP_SITE", QByteArray(VEXTRA_SITES "/demo-encpclient.json"));
    }

    // The libraries are already loaded by now, so an empty log shows that these classes make no
    // logged call into them, not merely that they were unavailable.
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

// The engine needs no widgets, so this main creates a QCoreApplication and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestScanVendor)
#include "tst_scan_vendor.moc"
