// The device-class table: which families each class of the page's selector
// looks for and lists, and which passes its scan runs. The expectations are
// written out per class, not taken from the table.

#include "base/DeviceClasses.h"

#include <QtTest>

namespace {

// The loop in familiesEachClassScans walks this list, so a family missing here is not checked for
// any class. Spelling and case count, as in iSCSI.
const QStringList kEveryFamily{ "QZ",   "GLINT", "RN",   "MOLT",   "MINI", "iSCSI", "ETRO",
                                "HITRON", "OMV", "TRUEN", "OSTREL", "TVT", "ONVIF", "TONMIND" };

} // namespace

class TestDeviceClasses : public QObject
{
    Q_OBJECT

private slots:
    // A row lists the families expected for its class; the test takes all others in kEveryFamily
    // as expected to be refused.
    void familiesEachClassScans_data()
    {
        QTest::addColumn<int>("deviceClass");
        QTest::addColumn<QStringList>("families");
        // "All" leaves out one of the fourteen families, ONVIF, which has class 6 to itself.
        QTest::newRow("0 All") << 0
                               << QStringList{ "QZ",  "GLINT", "RN",    "MOLT",   "MINI", "iSCSI",  "ETRO",
                                               "HITRON", "OMV", "TRUEN", "OSTREL", "TVT", "TONMIND" };
        QTest::newRow("1 QZ CAMERA") << 1 << QStringList{ "QZ", "RN", "ETRO", "HITRON", "OMV", "TRUEN", "TVT" };
        QTest::newRow("2 MERIDOX") << 2 << QStringList{ "TONMIND" };
        QTest::newRow("3 Kestra") << 3 << QStringList{ "GLINT", "HITRON", "OSTREL" };
        QTest::newRow("4 VIDEV") << 4 << QStringList{ "MOLT", "iSCSI" };
        QTest::newRow("5 REREZE") << 5 << QStringList{ "MINI" };
        QTest::newRow("6 ONVIF") << 6 << QStringList{ "ONVIF" };
        // Numbers just outside 0 to 6 on either side must give no family at all, and must not run
        // past the table.
        QTest::newRow("no such class 7") << 7 << QStringList{};
        QTest::newRow("no such class -1") << -1 << QStringList{};
    }

    void familiesEachClassScans()
    {
        QFETCH(int, deviceClass);
        QFETCH(QStringList, families);
        for (const QString &family : kEveryFamily) {
            // Comparing two truth values tests both directions: a family that is scanned but not
            // listed fails just like one that is listed but not scanned. The message names the
            // family, as the row gives only the class.
            QVERIFY2(DeviceClasses::scans(deviceClass, family) == families.contains(family), qPrintable(family));
            // Families without a name rule keep every device they find.
            if (family != QLatin1String("HITRON")) {
                QVERIFY2(DeviceClasses::keeps(deviceClass, family, QStringLiteral("any name"))
                             == families.contains(family),
                         qPrintable(family));
            }
        }
    }

    void familyKeysAreExact_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("lower-case qz") << "qz";
        QTest::newRow("upper-case ISCSI") << "ISCSI";
        QTest::newRow("blank after") << "RN ";
        QTest::newRow("empty") << "";
        QTest::newRow("unknown") << "ACME";
    }

    // Class 0 is used because it scans the most families here; a refusal then comes from the key
    // and not from the class.
    void familyKeysAreExact()
    {
        QFETCH(QString, family);
        QVERIFY(!DeviceClasses::scans(0, family));
        QVERIFY(!DeviceClasses::keeps(0, family));
    }

    // HITRON devices are split between the classes by their name.
    void hitronByName_data()
    {
        QTest::addColumn<int>("deviceClass");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("kept");
        QTest::newRow("All keeps any name") << 0 << "NV-100" << true;
        // Class 0 applies no name rule, so even a device that reports no name stays in the list.
        QTest::newRow("All keeps an empty name") << 0 << "" << true;
        QTest::newRow("QZ CAMERA: QZC name") << 1 << "QZC-HB2100" << true;
        // The mark QZC may stand anywhere in the name, but only in capitals, as the next row
        // shows.
        QTest::newRow("QZ CAMERA: QZC inside") << 1 << "X-QZC9" << true;
        QTest::newRow("QZ CAMERA: lower-case qzc") << 1 << "qzc-hb2100" << false;
        QTest::newRow("QZ CAMERA: recorder name") << 1 << "QZ-TRK16E" << false;
        QTest::newRow("QZ CAMERA: empty name") << 1 << "" << false;
        QTest::newRow("Kestra: recorder name") << 3 << "QZ-TRK16E-8" << true;
        QTest::newRow("Kestra: camera name") << 3 << "QZC-HB2100" << false;
        // The name lacks just the final E of QZ-TRK16E, so a shorter match would wrongly keep it.
        QTest::newRow("Kestra: close but not it") << 3 << "QZ-TRK16" << false;
        // Classes that do not scan HITRON drop its devices even when the name would fit another
        // class.
        QTest::newRow("MERIDOX") << 2 << "QZC-HB2100" << false;
        QTest::newRow("VIDEV") << 4 << "QZ-TRK16E" << false;
        QTest::newRow("ONVIF") << 6 << "QZC-HB2100" << false;
    }

    void hitronByName()
    {
        QFETCH(int, deviceClass);
        QFETCH(QString, name);
        // QTEST fetches the expected value from the named column itself, so no QFETCH for "kept"
        // is needed.
        QTEST(DeviceClasses::keeps(deviceClass, QStringLiteral("HITRON"), name), "kept");
    }

    // The two passes are never both on: class 6 has ONVIF report every device instead of probe
    // rounds, and class 2 has neither.
    void passesOfEachClass_data()
    {
        QTest::addColumn<int>("deviceClass");
        QTest::addColumn<bool>("probeRounds");
        QTest::addColumn<bool>("onvifEvery");
        QTest::newRow("0 All") << 0 << true << false;
        QTest::newRow("1 QZ CAMERA") << 1 << true << false;
        QTest::newRow("2 MERIDOX") << 2 << false << false;
        QTest::newRow("3 Kestra") << 3 << true << false;
        QTest::newRow("4 VIDEV") << 4 << true << false;
        QTest::newRow("5 REREZE") << 5 << true << false;
        QTest::newRow("6 ONVIF") << 6 << false << true;
        QTest::newRow("no such class 7") << 7 << false << false;
    }

    void passesOfEachClass()
    {
        QFETCH(int, deviceClass);
        QTEST(DeviceClasses::runsProbeRounds(deviceClass), "probeRounds");
        QTEST(DeviceClasses::onvifReportsEvery(deviceClass), "onvifEvery");
    }
};

// Supplies main() with a QCoreApplication; the moc include below it has to stay, since the
// Q_OBJECT class lives in this .cpp.
QTEST_GUILESS_MAIN(TestDeviceClasses)
#include "tst_device_classes.moc"
