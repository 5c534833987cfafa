// Every discovery reply parser against datagrams of every length: cut at
// each byte, padded, oversized, filled with noise. Missing bytes must read
// as zero (a cut reply parses like the same reply padded with zeros) and
// bytes past a record must not matter. Run under AddressSanitizer, this is
// also the out-of-bounds check.

#include "protocol/DeviceRecord.h"
#include "protocol/EncpProtocol.h"
#include "protocol/FieldCodec.h"
#include "protocol/HitronPacket.h"
#include "protocol/OmvMessage.h"
#include "protocol/OstrelPacket.h"
#include "protocol/TruenPacket.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

namespace {

// The values run from 0 without gaps: uniformDatagrams_data loops from the first to the last and
// uses them as indexes into its list of names, so the order there must match this one.
enum Family { RecordFamily, HitronFamily, OstrelFamily, TruenFamily, EncpFamily };

// The 65535 bytes an IPv4 packet can have, less 20 for the IP header and 8 for the UDP header.
constexpr int LargestDatagram = 65507;

// Returns whether the parser kept the datagram. The sender address, which only the ENCP parser
// takes here, is fixed, so it cannot make two results differ.
bool parse(int family, const QByteArray &datagram, camInfo &out)
{
    static const QHostAddress from(QStringLiteral("10.0.0.1"));
    switch (family) {
    case RecordFamily: return parseDeviceRecordReply(datagram, 0, out);
    case HitronFamily: return parseHitronReply(datagram, 0, out);
    case OstrelFamily: return parseOstrelReply(datagram, 0, out);
    case TruenFamily: return parseTruenReply(datagram, 0, out);
    case EncpFamily: return parseEncpReply(datagram, 0, from, out);
    }
    return false;
}

// Every field of a record, rawReply aside, as one comparable list.
QStringList describe(bool kept, const camInfo &c)
{
    // The verdict goes first, so a kept and a dropped reply never compare equal. A field is
    // compared only if it is listed here.
    QStringList d{ kept ? "kept" : "dropped", c.type, c.product, c.name, c.ip, c.mac, c.netmask, c.gateway,
                   c.version, c.model, c.dhcp, c.httpPort, c.fwPlatform, c.livePort, c.webPort, c.dns,
                   c.pppoeUser, c.pppoePassword, c.pppoeService, c.audioTxPort, c.audioRxPort, c.videoPort,
                   c.controlPort, c.ipVersion, c.registrantType, c.company, c.registrantName, c.email, c.phone,
                   c.dns2, c.dataPort, c.serialNumber };
    d << QString::number(c.authRequired) << QString::number(c.httpsEnabled) << QString::number(c.linkState)
      << QString::number(c.dnsManual) << QString::number(c.guestAllow);
    return d;
}

QByteArray noise(int size, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char(rng.bounded(256));
    return b;
}

// A reply full of noise that still gets past each family's entry checks.
QByteArray fullReply(int family)
{
    switch (family) {
    case RecordFamily: {
        QByteArray b = noise(DeviceRecord::RegistrationRecordSize, 1);
        // Set by hand, so that passing the entry check does not depend on what the noise holds at
        // this offset.
        b[72] = 'A';
        return b;
    }
    case HitronFamily: {
        QByteArray b = noise(Hitron::PacketSize, 2);
        b[132] = 'A';
        return b;
    }
    case OstrelFamily: return noise(Ostrel::ReplySize, 3);
    case TruenFamily: {
        QByteArray b = noise(Truen::IpSetSize, 4);
        b.replace(0, 8, QByteArray::fromHex("3452348701050000"));
        return b;
    }
    case EncpFamily: return "ENCP" + noise(1600, 5);
    }
    return QByteArray();
}

// Size to which a cut datagram is padded with zeros to compare it against;
// for ENCP anything beyond the furthest field will do.
int paddedSize(int family)
{
    // For the first four families this is the size fullReply builds, so the uncut reply gets no
    // padding; 4096 is well past the 4 + 1600 bytes of the ENCP one.
    switch (family) {
    case RecordFamily: return DeviceRecord::RegistrationRecordSize;
    case HitronFamily: return Hitron::PacketSize;
    case OstrelFamily: return Ostrel::ReplySize;
    case TruenFamily: return Truen::IpSetSize;
    case EncpFamily: return 4096;
    }
    return 0;
}

} // namespace

class TestCodecRobustness : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("vextra-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_codec_robustness"));
    }

    // QtTest does not run a slot ending in _data as a test, so this one can serve as a table that
    // other _data slots call.
    void families_data()
    {
        QTest::addColumn<int>("family");
        QTest::newRow("device record") << int(RecordFamily);
        QTest::newRow("HITRON") << int(HitronFamily);
        QTest::newRow("OSTREL") << int(OstrelFamily);
        QTest::newRow("TRUEN") << int(TruenFamily);
        QTest::newRow("encoder protocol") << int(EncpFamily);
    }

    void cutRepliesReadMissingBytesAsZero_data() { families_data(); }
    void cutRepliesReadMissingBytesAsZero()
    {
        QFETCH(int, family);
        const QByteArray full = fullReply(family);
        const int padTo = paddedSize(family);
        for (int n = 0; n <= full.size(); ++n) {
            const QByteArray cut = full.left(n);
            camInfo fromCut;
            // Parsed before the exceptions below, so the lengths they skip still go through the
            // parser.
            const bool keptCut = parse(family, cut, fromCut);

            // A 371-byte datagram is the one length the device record reads
            // with another layout; TRUEN replies must be longer than the
            // header before they are read at all.
            if (family == RecordFamily && n == DeviceRecord::RecordSize)
                continue;
            // Padding would lift so short a reply over the header length, so it is only checked
            // for being dropped.
            if (family == TruenFamily && n <= Truen::HeaderSize) {
                QVERIFY2(!keptCut, qPrintable(QStringLiteral("length %1").arg(n)));
                continue;
            }
            camInfo fromPadded;
            // qMax keeps the padded size from falling below the cut. A 10-byte ENCP cut is
            // compared with the same 10 bytes and 4086 zeros.
            const bool keptPadded = parse(family, FieldCodec::fitted(cut, qMax(padTo, n)), fromPadded);
            QVERIFY2(describe(keptCut, fromCut) == describe(keptPadded, fromPadded),
                     qPrintable(QStringLiteral("length %1").arg(n)));
            // describe leaves rawReply out, as the cut and padded datagrams differ in length; here
            // it must hold the bytes that came, without padding zeros.
            if (family == RecordFamily)
                QCOMPARE(fromCut.rawReply, cut.left(DeviceRecord::RegistrationRecordSize));
        }
    }

    void bytesBeyondTheRecordDoNotMatter_data() { families_data(); }
    void bytesBeyondTheRecordDoNotMatter()
    {
        QFETCH(int, family);
        const QByteArray full = fullReply(family);
        // Filled up to exactly the largest size: the 1604 bytes of the ENCP reply get 63903 of
        // noise.
        const QByteArray oversized = full + noise(LargestDatagram - full.size(), 99);
        camInfo fromFull, fromOversized;
        const bool keptFull = parse(family, full, fromFull);
        const bool keptOversized = parse(family, oversized, fromOversized);
        QCOMPARE(describe(keptOversized, fromOversized), describe(keptFull, fromFull));
        QCOMPARE(fromOversized.rawReply, fromFull.rawReply);
    }

    void uniformDatagrams_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QByteArray>("datagram");
        // Neighbouring sizes such as 370, 371 and 372 meet a length check from both sides. The 19
        // sizes, 3 fills and 5 families make 285 rows.
        const QList<int> sizes{ 0, 1, 3, 4, 23, 24, 25, 95, 96, 370, 371, 372, 658, 659, 739, 740, 891, 892,
                                LargestDatagram };
        const QList<char> fills{ '\0', '\xff', '\x01' };
        const QStringList names{ "record", "hitron", "ostrel", "truen", "encp" };
        for (int family = RecordFamily; family <= EncpFamily; ++family) {
            for (int size : sizes) {
                for (char fill : fills) {
                    QByteArray d(size, fill);
                    // With the mark in place the zero-filled ENCP datagrams are no longer all
                    // zeros, so the rule that those are dropped covers only the sizes below 4.
                    if (family == EncpFamily && size >= 4)
                        d.replace(0, 4, "ENCP");
                    // The cast keeps a negative char from being widened with its sign: the row
                    // name ends in xff, not xffffffff.
                    QTest::addRow("%s %d x%02x", qPrintable(names[family]), size, quint8(fill)) << family << d;
                }
            }
        }
    }

    void uniformDatagrams()
    {
        QFETCH(int, family);
        QFETCH(QByteArray, datagram);
        camInfo out;
        // An empty datagram counts as all zeros below, 0 of 0 bytes, and must be dropped as well.
        const bool kept = parse(family, datagram, out);
        // Nothing in a record may come from outside the datagram: a record
        // read from zeros has nothing to key it by and is never kept.
        if (datagram.count('\0') == datagram.size())
            QVERIFY(!kept);
        if (kept)
            QVERIFY(!out.mac.isEmpty());
    }

    void omvTextCutAtEveryLength()
    {
        const QByteArray full = "name=cam&hostname=h&mac=00:0e:aa:01:02:03&ipaddress=10.0.0.5&nonce=x&http_port=81";
        // The text mac= starts at 20, so macStart is 24 and macEnd 41: a cut at 40 leaves 16 of
        // the 17 characters and must be dropped, while one at 41 is kept although the later fields
        // are missing.
        const int macStart = full.indexOf("mac=") + 4;
        const int macEnd = macStart + 17;   // the whole MAC
        for (int n = 0; n <= full.size(); ++n) {
            camInfo info;
            const bool kept = parseOmvReply(full.left(n), 0, info);
            QCOMPARE(kept, n >= macEnd);
            if (kept)
                QVERIFY(full.mid(macStart).startsWith(info.mac.toLatin1()));
        }
    }

    void omvOversizedAndNoisyTexts_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QByteArray pairs;
        // Stops at 65488 bytes, the first multiple of 4 not below 65487, so the 6 bytes of mac=AA
        // still fit and left cuts nothing off.
        while (pairs.size() < LargestDatagram - 20)
            pairs += "k=v&";
        QTest::newRow("many pairs") << (pairs + "mac=AA").left(LargestDatagram);
        QTest::newRow("only separators") << QByteArray(LargestDatagram, '&');
        QTest::newRow("only equals") << QByteArray(LargestDatagram, '=');
        QTest::newRow("noise") << noise(LargestDatagram, 7);
        QTest::newRow("huge MAC value") << "mac=" + QByteArray(LargestDatagram - 4, 'F');
    }

    void omvOversizedAndNoisyTexts()
    {
        QFETCH(QByteArray, datagram);
        camInfo info;
        // No row demands a verdict: the parser has to come back from each text, and the MAC is
        // checked only on a record it keeps.
        const bool kept = parseOmvReply(datagram, 0, info);
        if (kept)
            QVERIFY(!info.mac.isEmpty() && info.mac != QLatin1String("-- --"));
    }
};

QTEST_GUILESS_MAIN(TestCodecRobustness)
#include "tst_codec_robustness.moc"
