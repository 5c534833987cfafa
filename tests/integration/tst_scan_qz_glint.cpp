/*
 * Runs the discovery engine directly, without a window, and checks both its result table and its
 * network probes. The site file, loaded once before the tests, supplies the expected devices, and
 * a substring rule on the model name sorts them into two families. Each test notes the length of
 * the lab log, scans, and compares sorted MACs; log entries added since then show what reached
 * port 1000.
 */
#include "LabEnvironment.h"
#include "ScanTestSupport.h"

#include "discovery/CDiscoverDevices.h"
#include "base/ProcessState.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

const QStringList kRecorderMarkers = { "PLQ", "TZR", "-RJ9X2", "-RX2" };

QString familyOf(const QJsonObject &device)
{
    // Falls back to model when modelName is missing or not a string; an empty modelName is kept
    // and ends up as QZ.
    const QString modelName = device.value("modelName").toString(device.value("model").toString());
    for (const QString &marker : kRecorderMarkers) {
        if (modelName.contains(marker))
            return QStringLiteral("GLINT");
    }
    return QStringLiteral("QZ");
}

} // namespace

class TestScanQzGlint : public QObject
{
    Q_OBJECT

private:
    QList<QJsonObject> m_site;

    // Reads the signal count and the table as soon as discover() returns, with no wait of its own,
    // so it relies on discover() blocking until the scan has ended.
    QHash<QString, camInfo> scan(int deviceClass, int *finishedCount = nullptr)
    {
        CDiscoverDevices engine;
        QHash<QString, camInfo> table;
        engine.targetDevices = &table;
        QSignalSpy finished(&engine, &CDiscoverDevices::finished);
        engine.discover(deviceClass);
        if (finishedCount)
            *finishedCount = finished.count();
        return table;
    }

    // Sorted because the hash it is compared with has no defined key order. An empty family list
    // gives an empty result.
    QStringList expectedMacs(const QStringList &families) const
    {
        QStringList macs;
        for (const QJsonObject &device : m_site) {
            if (families.contains(familyOf(device)))
                macs << device.value("mac").toString();
        }
        macs.sort();
        return macs;
    }

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        QVERIFY2(lab::selectLabInterface(lab::interfaceName()), "the lab interface is not among the usable interfaces");
        QCOMPARE(selectedNicIPv4Addresses().size(), lab::pcAddresses().size());
        m_site = siteDevices(lab::siteFile());
        QVERIFY(!m_site.isEmpty());
    }

    void classAllListsEveryDevice()
    {
        const int logBefore = lab::readSimLog().size();
        int finished = 0;
        const auto table = scan(ClassAll, &finished);
        QCOMPARE(finished, 1);

        QStringList found = table.keys();
        found.sort();
        // Comparing whole lists catches missing and surplus devices alike, and ensures that the
        // lookups by MAC below find a real entry.
        QCOMPARE(found, expectedMacs({ "QZ", "GLINT" }));

        for (const QJsonObject &device : m_site) {
            const camInfo info = table.value(device.value("mac").toString());
            const QString mac = device.value("mac").toString();
            QCOMPARE(info.type, familyOf(device));
            QCOMPARE(info.ip, device.value("ip").toString());
            QCOMPARE(info.version, device.value("firmware").toString());
            if (info.type == QLatin1String("QZ"))
                QCOMPARE(info.model, device.value("modelName").toString(device.value("model").toString()));
            QCOMPARE(info.httpPort,
                     QString::number(device.value("ports").toObject().value("http").toInt(80)));
            // An entry without addressMode counts as "S" and so expects "false"; the field holds
            // text, not a bool.
            QCOMPARE(info.dhcp, device.value("addressMode").toString("S") == "D" ? QString("true") : QString("false"));
            QVERIFY2(!info.mac.isEmpty(), qPrintable(mac));
        }

        // Two rounds of probes from each pc address, each well formed, each
        // with its own sequence number.
        const QList<QJsonObject> log = lab::readSimLog().mid(logBefore);
        QMap<QString, int> probesFrom;
        QSet<QString> sequences;
        for (const QJsonObject &event : log) {
            if (event.value("event") != "rx" || event.value("port").toInt() != 1000)
                continue;
            QCOMPARE(event.value("command").toString(), QStringLiteral("search"));
            QVERIFY(event.value("checksumOk").toBool());
            QVERIFY(event.value("magicOk").toBool());
            QCOMPARE(event.value("size").toInt(), 1024);
            QCOMPARE(event.value("fromPort").toInt(), 1000);
            probesFrom[event.value("from").toString()]++;
            sequences.insert(event.value("sequenceHex").toString());
        }
        for (const QString &address : lab::pcAddresses())
            QCOMPARE(probesFrom.value(address), 2);
        // With two addresses, for example, four distinct sequence values are wanted; a single
        // reused one would shrink the set to three.
        QCOMPARE(sequences.size(), 2 * lab::pcAddresses().size());
    }

    void classFilter_data()
    {
        QTest::addColumn<int>("deviceClass");
        QTest::addColumn<QStringList>("families");
        QTest::newRow("QZ CAMERA") << int(ClassQzCamera) << QStringList{ "QZ" };
        QTest::newRow("Kestra") << int(ClassKestra) << QStringList{ "GLINT" };
        // No family is expected here, so the table must come back empty and the port check in
        // classFilter applies.
        QTest::newRow("VIDEV") << int(ClassVidev) << QStringList{};
    }
    void classFilter()
    {
        QFETCH(int, deviceClass);
        QFETCH(QStringList, families);
        const int logBefore = lab::readSimLog().size();
        QStringList found = scan(deviceClass).keys();
        found.sort();
        QCOMPARE(found, expectedMacs(families));

        // A class without the maker's families does not probe port 1000.
        if (families.isEmpty()) {
            // Skips the entries of earlier scans, which may hold port 1000 probes of their own.
            const QList<QJsonObject> log = lab::readSimLog().mid(logBefore);
            for (const QJsonObject &event : log)
                QVERIFY(!(event.value("event") == "rx" && event.value("port").toInt() == 1000));
        }
    }
};

QTEST_GUILESS_MAIN(TestScanQzGlint)
#include "tst_scan_qz_glint.moc"
