// The family of a device record and what each family is admitted to: the one
// table the page, the setup dispatch and the bulk and firmware dialogs decide on.

#include "base/DeviceFamily.h"

#include <QtTest>

using DeviceFamily::Capability;
using DeviceFamily::Family;

// Qt Test stores column values in its meta-type system, so the enum is declared to it here for use
// with addColumn and QFETCH in readings.
Q_DECLARE_METATYPE(DeviceFamily::Family)

namespace {

// Fills just the three fields that the family rules are tested with; others, such as model, keep
// their defaults and are set by the test that needs them. Kind 0 is the default, so a TVT record
// has to ask for kind 1.
camInfo record(const QString &key, const QString &mac, int tvtKind = 0)
{
    camInfo info;
    info.type = key;
    info.mac = mac;
    info.tvtKind = tvtKind;
    return info;
}

// The capabilities a device is admitted to, as a short text for the tables.
QString admitted(const camInfo &info)
{
    // The order here is the order of words in the expected texts of admissions_data, so moving an
    // entry breaks those rows. AddressAssignment and FactoryReset are left to bulkAddressing.
    const QPair<Capability, const char *> named[] = {
        { Capability::NetworkSetup, "setup" }, { Capability::PasswordChange, "password" },
        { Capability::Codec, "codec" },        { Capability::DateTime, "time" },
        { Capability::Firmware, "firmware" },
    };
    QStringList names;
    for (const auto &capability : named) {
        if (DeviceFamily::admits(info, capability.first))
            names << QLatin1String(capability.second);
    }
    // A device admitted to none of them gives an empty string, which is what the ONVIF and unknown
    // rows expect.
    return names.join(QLatin1Char(' '));
}

} // namespace

// The tests go from reading the family of a record, through what a record is admitted to, to how a
// refusal is explained. A record is judged by key, MAC and TVT kind together, while supports() and
// refuses() take the family alone.
class TestDeviceFamily : public QObject
{
    Q_OBJECT

private slots:
    void readings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<Family>("family");      // of(): the block anywhere, as written
        QTest::addColumn<Family>("byMacStart");  // ofByMacStart(): the block first, any case

        // An address without the encoder block 00:0A:61, so the rows using it show what the key
        // alone decides.
        const QString plain = QStringLiteral("00:1C:A8:30:00:01");
        QTest::newRow("QZ") << "QZ" << plain << Family::Qz << Family::Qz;
        QTest::newRow("GLINT") << "GLINT" << plain << Family::Glint << Family::Glint;
        QTest::newRow("MOLT") << "MOLT" << plain << Family::Molt << Family::Molt;
        QTest::newRow("MINI") << "MINI" << plain << Family::Mini << Family::Mini;
        QTest::newRow("iSCSI") << "iSCSI" << plain << Family::Iscsi << Family::Iscsi;
        QTest::newRow("OMV") << "OMV" << plain << Family::Omv << Family::Omv;
        QTest::newRow("ETRO") << "ETRO" << plain << Family::Etro << Family::Etro;
        QTest::newRow("HITRON") << "HITRON" << plain << Family::Hitron << Family::Hitron;
        QTest::newRow("TVT") << "TVT" << plain << Family::Tvt << Family::Tvt;
        QTest::newRow("TONMIND") << "TONMIND" << plain << Family::Tonmind << Family::Tonmind;
        QTest::newRow("TRUEN") << "TRUEN" << plain << Family::Truen << Family::Truen;
        QTest::newRow("OSTREL") << "OSTREL" << plain << Family::Ostrel << Family::Ostrel;
        QTest::newRow("ONVIF") << "ONVIF" << plain << Family::Onvif << Family::Onvif;

        QTest::newRow("RN") << "RN" << plain << Family::Rn << Family::Rn;
        // With the block at the start and in capitals both readings agree on the encoder.
        QTest::newRow("RN, encoder block first") << "RN" << "00:0A:61:12:34:56" << Family::RnEncoder
                                                 << Family::RnEncoder;
        // The two readings part here, and only here.
        QTest::newRow("RN, encoder block further in") << "RN" << "11:00:0A:61:22:33" << Family::RnEncoder
                                                      << Family::Rn;
        // The reverse of the row above: of() compares the block as written and sees a plain RN,
        // while ofByMacStart() ignores case and finds the encoder. Code that mixes the two
        // readings can treat one device in two ways.
        QTest::newRow("RN, encoder block in lower case") << "RN" << "00:0a:61:12:34:56" << Family::Rn
                                                         << Family::RnEncoder;
        // Without a MAC there is nothing to mark an encoder, so the record stays a plain RN.
        QTest::newRow("RN, no MAC") << "RN" << "" << Family::Rn << Family::Rn;
        // The block makes an encoder-protocol device of an RN record only.
        QTest::newRow("block on a QZ camera") << "QZ" << "00:0A:61:12:34:56" << Family::Qz << Family::Qz;
        QTest::newRow("block on a TVT device") << "TVT" << "00:0A:61:12:34:56" << Family::Tvt << Family::Tvt;

        // Keys must match exactly. A differing case, a trailing blank or an empty key gives
        // Unknown; nothing is trimmed or folded.
        QTest::newRow("keys are case-sensitive") << "qz" << plain << Family::Unknown << Family::Unknown;
        QTest::newRow("iSCSI as capitals") << "ISCSI" << plain << Family::Unknown << Family::Unknown;
        // The address carries the encoder block, but the key is not RN, so the MAC is not enough
        // to make it an encoder.
        QTest::newRow("rn in lower case") << "rn" << "00:0A:61:12:34:56" << Family::Unknown << Family::Unknown;
        QTest::newRow("key with a blank") << "RN " << plain << Family::Unknown << Family::Unknown;
        QTest::newRow("empty key") << "" << plain << Family::Unknown << Family::Unknown;
        QTest::newRow("unknown key") << "XYZ" << plain << Family::Unknown << Family::Unknown;
    }
    void readings()
    {
        QFETCH(QString, key);
        QFETCH(QString, mac);
        QFETCH(Family, family);
        QFETCH(Family, byMacStart);
        const camInfo info = record(key, mac);
        // The enums are compared as int so that a failure prints two numbers.
        QCOMPARE(int(DeviceFamily::of(info)), int(family));
        // The overload that takes key and MAC must agree with the one that takes the record, since
        // callers may use either.
        QCOMPARE(int(DeviceFamily::of(key, mac)), int(family));
        QCOMPARE(int(DeviceFamily::ofByMacStart(info)), int(byMacStart));
        // The encoder test follows of(), not ofByMacStart(): for the lower-case block it has to
        // say false.
        QCOMPARE(DeviceFamily::isEncoderProtocolDevice(info), family == Family::RnEncoder);
    }

    // The words stand in the order of the list in admitted(), whatever order the capabilities have
    // elsewhere.
    void admissions_data()
    {
        QTest::addColumn<camInfo>("info");
        QTest::addColumn<QString>("capabilities");

        const QString plain = QStringLiteral("00:1C:A8:30:00:01");
        QTest::newRow("QZ") << record("QZ", plain) << "setup firmware";
        QTest::newRow("GLINT") << record("GLINT", plain) << "setup";
        QTest::newRow("RN") << record("RN", plain) << "setup password codec time firmware";
        // The same key as the row above, but the block in the MAC takes away password and
        // firmware.
        QTest::newRow("RN encoder") << record("RN", "00:0A:61:12:34:56") << "setup codec time";
        QTest::newRow("MOLT") << record("MOLT", plain) << "setup";
        QTest::newRow("MINI") << record("MINI", plain) << "setup";
        QTest::newRow("iSCSI") << record("iSCSI", plain) << "setup";
        QTest::newRow("OMV") << record("OMV", plain) << "setup firmware";
        QTest::newRow("ETRO") << record("ETRO", plain) << "setup";
        QTest::newRow("HITRON") << record("HITRON", plain) << "setup password";
        // Kind 1 has to be given, as record() would otherwise make kind 0, which gets setup alone.
        QTest::newRow("TVT, kind 1") << record("TVT", plain, 1) << "setup password codec time firmware";
        QTest::newRow("TONMIND") << record("TONMIND", plain) << "setup";
        QTest::newRow("TRUEN") << record("TRUEN", plain) << "setup time firmware";
        QTest::newRow("OSTREL") << record("OSTREL", plain) << "setup";
        // Admission looks the same for ONVIF and for an unknown key, both empty. What tells them
        // apart is refuses(), tested in bulkAddressing.
        QTest::newRow("ONVIF") << record("ONVIF", plain) << "";
        QTest::newRow("unknown key") << record("XYZ", plain) << "";
        // Only TVT devices have kinds; the kind of another record is not read.
        for (int kind : { 0, 2, 3 }) {
            // Any tested kind but 1 leaves a TVT device with setup only: password, codec, time and
            // firmware go.
            QTest::newRow(qPrintable(QStringLiteral("TVT, kind %1").arg(kind))) << record("TVT", plain, kind)
                                                                                << "setup";
            // The same kinds on an RN record change nothing, so a kind left at 0 does no harm
            // outside TVT.
            QTest::newRow(qPrintable(QStringLiteral("RN, kind %1").arg(kind))) << record("RN", plain, kind)
                                                                               << "setup password codec time firmware";
        }
    }
    void admissions()
    {
        QFETCH(camInfo, info);
        QFETCH(QString, capabilities);
        QCOMPARE(admitted(info), capabilities);
    }

    // True needs both the exact key TVT and a kind other than 1. A TRUEN record with the same MAC
    // and kind 0 is not one, nor is "tvt" in lower case.
    void otherTvtKinds()
    {
        QVERIFY(DeviceFamily::isOtherTvtKind(record("TVT", "00:18:AE:10:00:01", 0)));
        QVERIFY(DeviceFamily::isOtherTvtKind(record("TVT", "00:18:AE:10:00:01", 3)));
        QVERIFY(!DeviceFamily::isOtherTvtKind(record("TVT", "00:18:AE:10:00:01", 1)));
        QVERIFY(!DeviceFamily::isOtherTvtKind(record("TRUEN", "00:18:AE:10:00:01", 0)));
        QVERIFY(!DeviceFamily::isOtherTvtKind(record("tvt", "00:18:AE:10:00:01", 0)));
    }

    // The bulk IP dialog's two capabilities, and how it tells a refused
    // family (named in its refusal) from a refused kind (named by the
    // launcher) and from a key it does not know (listed, "Not supported").
    void bulkAddressing_data()
    {
        // The four columns go together: a record can be admitted, refused for its family, refused
        // for its kind, or none of these, and no row has two of the last three set.
        QTest::addColumn<camInfo>("info");
        QTest::addColumn<bool>("address");     // admits AddressAssignment
        QTest::addColumn<bool>("reset");       // admits FactoryReset
        QTest::addColumn<bool>("refused");     // refuses(family, AddressAssignment)
        QTest::addColumn<bool>("kindRefused"); // refusesKind(info, AddressAssignment)

        const QString plain = QStringLiteral("00:1C:A8:30:00:01");
        QTest::newRow("QZ") << record("QZ", plain) << true << false << false << false;
        QTest::newRow("GLINT") << record("GLINT", plain) << true << false << false << false;
        QTest::newRow("RN") << record("RN", plain) << true << true << false << false;
        // An encoder takes an address but no factory reset, unlike the plain RN above it.
        QTest::newRow("RN encoder") << record("RN", "00:0A:61:12:34:56") << true << false << false << false;
        // These calls go by of(), which is strict about case, so this record counts as a plain RN
        // and is offered the reset.
        QTest::newRow("RN, encoder block in lower case") << record("RN", "00:0a:61:12:34:56") << true << true << false
                                                         << false;
        QTest::newRow("MOLT") << record("MOLT", plain) << true << false << false << false;
        QTest::newRow("MINI") << record("MINI", plain) << true << false << false << false;
        QTest::newRow("iSCSI") << record("iSCSI", plain) << true << false << false << false;
        QTest::newRow("OMV") << record("OMV", plain) << true << false << false << false;
        QTest::newRow("ETRO") << record("ETRO", plain) << true << false << false << false;
        QTest::newRow("HITRON") << record("HITRON", plain) << true << true << false << false;
        QTest::newRow("TVT, kind 1") << record("TVT", plain, 1) << true << true << false << false;
        // The TVT family as such is not refused, because kind 1 takes an address; the refusal
        // comes from the kind.
        QTest::newRow("TVT, kind 0") << record("TVT", plain, 0) << false << false << false << true;
        QTest::newRow("TVT, kind 2") << record("TVT", plain, 2) << false << false << false << true;
        QTest::newRow("TONMIND") << record("TONMIND", plain) << true << true << false << false;
        QTest::newRow("TRUEN") << record("TRUEN", plain) << true << true << false << false;
        // The family refuses here, so the kind plays no part and kindRefused stays false.
        QTest::newRow("OSTREL") << record("OSTREL", plain) << false << false << true << false;
        QTest::newRow("ONVIF") << record("ONVIF", plain) << false << false << true << false;
        // Kind 2 would be a refused kind on a TVT record, but on ONVIF the kind is ignored and the
        // family refusal stands.
        QTest::newRow("ONVIF of kind 2") << record("ONVIF", plain, 2) << false << false << true << false;
        // All four are false for an unknown key: it is neither admitted nor refused. Testing
        // refuses() alone is therefore not enough to let a device through.
        QTest::newRow("unknown key") << record("XYZ", plain) << false << false << false << false;
        QTest::newRow("onvif in lower case") << record("onvif", plain) << false << false << false << false;
    }
    void bulkAddressing()
    {
        QFETCH(camInfo, info);
        QTEST(DeviceFamily::admits(info, Capability::AddressAssignment), "address");
        QTEST(DeviceFamily::admits(info, Capability::FactoryReset), "reset");
        // refuses() is given only a family, so it is taken from of() first; the kind has to be
        // asked about separately with refusesKind() below.
        QTEST(DeviceFamily::refuses(DeviceFamily::of(info), Capability::AddressAssignment), "refused");
        QTEST(DeviceFamily::refusesKind(info, Capability::AddressAssignment), "kindRefused");
    }

    // The other capabilities keep the two kinds of refusal apart too.
    void refusals()
    {
        // A known family that lacks the capability is refused as a family; in admissions_data
        // HITRON has setup and password but no firmware.
        QVERIFY(DeviceFamily::refuses(Family::Hitron, Capability::Firmware));
        QVERIFY(DeviceFamily::refuses(Family::RnEncoder, Capability::PasswordChange));
        // DateTime is open to TVT through kind 1, so the family is not refused even though other
        // kinds do not get it.
        QVERIFY(!DeviceFamily::refuses(Family::Tvt, Capability::DateTime));
        // Unknown is never a family refusal here, although it supports nothing either.
        QVERIFY(!DeviceFamily::refuses(Family::Unknown, Capability::Codec));
        QVERIFY(DeviceFamily::refusesKind(record("TVT", "00:18:AE:10:00:01", 3), Capability::Codec));
        // Setup is open to the other kinds too, so kind 3 is refused for Codec but not for this.
        QVERIFY(!DeviceFamily::refusesKind(record("TVT", "00:18:AE:10:00:01", 3), Capability::NetworkSetup));
        QVERIFY(!DeviceFamily::refusesKind(record("TRUEN", "00:18:AE:10:00:01", 3), Capability::Codec));
        // GLINT has no codec capability, but that is a matter of the family; refusesKind() must
        // not report it.
        QVERIFY(!DeviceFamily::refusesKind(record("GLINT", "00:18:AE:10:00:01", 3), Capability::Codec));
    }

    // The MAC alone, as the encoder protocol's parser reads a reply that has
    // no family key yet: the same mark as of()'s.
    void encoderProtocolMac_data()
    {
        // The block counts anywhere in the address but only in capitals and with colons; the rows
        // below vary one of these at a time.
        QTest::addColumn<QString>("mac");
        QTest::addColumn<bool>("encoder");
        QTest::newRow("block first") << "00:0A:61:12:34:56" << true;
        QTest::newRow("block further in") << "11:00:0A:61:22:33" << true;
        QTest::newRow("block in lower case") << "00:0a:61:12:34:56" << false;
        QTest::newRow("block with dashes") << "00-0A-61-12-34-56" << false;
        QTest::newRow("plain") << "00:1C:A8:30:00:01" << false;
        // The block with nothing after it does not count, while in both matching rows more of the
        // address follows.
        QTest::newRow("block cut short") << "00:0A:61" << false;
        QTest::newRow("empty") << "" << false;
    }
    void encoderProtocolMac()
    {
        QFETCH(QString, mac);
        QFETCH(bool, encoder);
        QCOMPARE(DeviceFamily::isEncoderProtocolMac(mac), encoder);
        // Ties the two functions together: for an RN key, of() must call a device an encoder
        // exactly when its MAC carries the mark. A change to one rule alone fails here.
        QCOMPARE(DeviceFamily::of(QStringLiteral("RN"), mac) == Family::RnEncoder, encoder);
    }

    // Two conditions must both hold, the key HITRON and the code QZ-TRK16E in the model, so the
    // rows break one of them at a time.
    void trk16eRecorders_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("recorder");
        QTest::newRow("HITRON QZ-TRK16E") << "HITRON" << "QZ-TRK16E" << true;
        // The code may stand inside a longer model text, with words before it and a suffix after
        // it.
        QTest::newRow("HITRON, the code inside") << "HITRON" << "NVR QZ-TRK16E-2" << true;
        QTest::newRow("HITRON, code in lower case") << "HITRON" << "qz-trk16e" << false;
        QTest::newRow("HITRON camera") << "HITRON" << "QZC-HT2100" << false;
        // The last letter counts: QZ-TRK16C is another model and must not match on the shared
        // start.
        QTest::newRow("HITRON QZ-TRK16C") << "HITRON" << "QZ-TRK16C" << false;
        // The full code does not help under another key, so the family is part of the rule.
        QTest::newRow("OSTREL with the code") << "OSTREL" << "QZ-TRK16E" << false;
        QTest::newRow("GLINT with the code") << "GLINT" << "QZ-TRK16E" << false;
        QTest::newRow("HITRON, no model") << "HITRON" << "" << false;
    }
    void trk16eRecorders()
    {
        QFETCH(QString, key);
        QFETCH(QString, model);
        QFETCH(bool, recorder);
        // record() leaves the model empty, so the copy is not const and the model is set
        // afterwards.
        camInfo info = record(key, QStringLiteral("00:1C:A8:51:00:01"));
        info.model = model;
        QCOMPARE(DeviceFamily::isTrk16eRecorder(info), recorder);
    }

    // The family alone, whatever a device's kind: a TVT family offers what its
    // kind 1 takes.
    void familySupport()
    {
        // supports() gets no record and so cannot see a kind. A yes for TVT means that some device
        // of the family takes it; for a given device ask admits(), which says no to kind 0.
        QVERIFY(DeviceFamily::supports(Family::Tvt, Capability::Codec));
        QVERIFY(DeviceFamily::supports(Family::RnEncoder, Capability::DateTime));
        // Agrees with the RN encoder row of admissions_data, which lists setup, codec and time but
        // not firmware.
        QVERIFY(!DeviceFamily::supports(Family::RnEncoder, Capability::Firmware));
        QVERIFY(!DeviceFamily::supports(Family::Onvif, Capability::NetworkSetup));
        // Unknown supports nothing, not even setup, which TVT offers for each kind tested.
        QVERIFY(!DeviceFamily::supports(Family::Unknown, Capability::NetworkSetup));
    }
};

// Runs the tests without any application object, which suffices because they only call functions
// on plain values and need no event loop. The moc include must follow for the Q_OBJECT class in
// this .cpp.
QTEST_APPLESS_MAIN(TestDeviceFamily)
#include "tst_device_family.moc"
