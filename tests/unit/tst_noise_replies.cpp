// Random datagrams on every UDP family's reply port are not devices, however
// many arrive, while each family's real reply still is. HITRON and OSTREL
// replies have no magic, and the maker's packet and the device record are
// read without looking at their headers, so without a check on what the
// reply says a random datagram of the right size became a row.
//
// The real replies are laid out here byte by byte from the formats, not made
// by the code under test.

#include "base/MacAddress.h"
#include "protocol/DeviceRecord.h"
#include "protocol/EncpProtocol.h"
#include "protocol/HitronPacket.h"
#include "protocol/OmvMessage.h"
#include "protocol/OstrelPacket.h"
#include "protocol/QzPacket.h"
#include "protocol/TruenPacket.h"

#include <QRandomGenerator>
#include <QtTest>

#include <functional>

namespace {

enum Family { QzFamily, RecordFamily, HitronFamily, OmvFamily, TruenFamily, OstrelFamily, EncpFamily };

bool parse(int family, const QByteArray &datagram, camInfo &out)
{
    switch (family) {
    case QzFamily: return QzPacket::parseQzReply(datagram, 0, out);
    case RecordFamily: return parseDeviceRecordReply(datagram, 0, out);
    case HitronFamily: return parseHitronReply(datagram, 0, out);
    case OmvFamily: return parseOmvReply(datagram, 0, out);
    case TruenFamily: return parseTruenReply(datagram, 0, out);
    case OstrelFamily: return parseOstrelReply(datagram, 0, out);
    case EncpFamily: return parseEncpReply(datagram, 0, QHostAddress(QStringLiteral("10.81.18.1")), out);
    }
    return false;
}

void put(QByteArray &b, int offset, const QByteArray &bytes)
{
    b.replace(offset, bytes.size(), bytes);
}

QByteArray qzReply()
{
    QByteArray b(1024, '\0');
    put(b, 0, QByteArray::fromHex("b6af4e46"));
    put(b, 48 + 0x000, "10.81.11.1");
    put(b, 48 + 0x050, "S");
    put(b, 48 + 0x0a2, "255.255.0.0");
    put(b, 48 + 0x0b2, "00:1C:A8:B0:00:01");
    put(b, 48 + 0x186, QByteArray::fromHex("5000"));
    put(b, 48 + 0x19b, "QZ-N4200");
    return b;
}

QByteArray recordReply(int size)
{
    QByteArray b(size, '\0');
    put(b, 0, QByteArray::fromHex("03000000"));
    put(b, 72, "00:1c:a8:b1:00:02");
    put(b, 96, "QZC-D4400");
    put(b, 128, "Dome Camera");
    put(b, 192, "A4.1.0.2");
    put(b, 232, "10.81.12.2");
    put(b, 360, QByteArray::fromHex("5000"));
    return b;
}

QByteArray hitronReply()
{
    QByteArray b(740, '\0');
    put(b, 0, QByteArray::fromHex("e9030000"));
    put(b, 132, "00:1c:a8:b3:00:02");
    put(b, 152, "10.81.14.2");
    put(b, 184, "80");
    put(b, 448, "QZC-HT2100");
    put(b, 660, "1");
    return b;
}

QByteArray ostrelReply()
{
    QByteArray b(892, '\0');
    put(b, 48, "OST-8200");
    put(b, 116, QByteArray::fromHex("03020105"));
    put(b, 292, QByteArray::fromHex("001ca8b60002"));
    put(b, 300, QByteArray::fromHex("00000005"));
    put(b, 304, "10.81.17.2");
    put(b, 496, QByteArray::fromHex("00000050"));
    return b;
}

QByteArray truenReply()
{
    QByteArray b(96, '\0');
    put(b, 0, QByteArray::fromHex("34523487" "01050000"));
    put(b, 20, QByteArray::fromHex("48000000"));
    put(b, 24, QByteArray::fromHex("001ca8b50001"));
    put(b, 36, QByteArray::fromHex("0110510a"));
    put(b, 52, QByteArray::fromHex("50000000"));
    put(b, 64, "TR-4200");
    return b;
}

QByteArray encpReply()
{
    QByteArray b = "ENCP";
    b += QByteArray(5, '\0');
    b += QByteArray::fromHex("001ca8b70001");   // MAC
    b += QByteArray::fromHex("0000");           // addressing mode, not read
    b += char(6) + QByteArray("ET-500");        // model
    b += char(8) + QByteArray("Gate cam");      // device name
    b += char(0);                               // unused text
    b += QByteArray::fromHex("0a511201" "ffff0000" "0a510001" "08080808");
    b += QByteArray(40, '\0');
    return b;
}

QByteArray randomBytes(QRandomGenerator &random, int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char(random.bounded(256));
    return b;
}

// Datagrams as a flood sends them: random bytes at the family's reply size,
// and random bytes behind the head a reply would have. For OMV, whose reply
// is text, random texts behind a "mac=" key.
QByteArray noise(int family, QRandomGenerator &random)
{
    switch (family) {
    case QzFamily: {
        QByteArray b = randomBytes(random, 1024);
        if (random.bounded(2))
            put(b, 0, QByteArray::fromHex("b6af4e46"));
        return b;
    }
    case RecordFamily: {
        QByteArray b = randomBytes(random, random.bounded(2) ? 371 : 659);
        if (random.bounded(2))
            put(b, 0, QByteArray::fromHex("0300000000000000"));
        return b;
    }
    case HitronFamily: {
        QByteArray b = randomBytes(random, 740);
        if (random.bounded(2))
            put(b, 0, QByteArray::fromHex("e9030000"));
        return b;
    }
    case OmvFamily: {
        if (random.bounded(2))
            return randomBytes(random, 1 + random.bounded(1500));
        QByteArray value = randomBytes(random, 1 + random.bounded(40));
        for (char &c : value)
            c = char(0x20 + quint8(c) % 0x5f);   // printable, so the text does not end early
        return "name=x&mac=" + value + "&ipaddress=10.0.0.5";
    }
    case TruenFamily: return randomBytes(random, 96);
    case OstrelFamily: return randomBytes(random, 892);
    case EncpFamily: return randomBytes(random, 17 + random.bounded(120));
    }
    return QByteArray();
}

} // namespace

class TestNoiseReplies : public QObject
{
    Q_OBJECT

private slots:
    void families_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("mac");
        QTest::newRow("QZ") << int(QzFamily) << qzReply() << "00:1C:A8:B0:00:01";
        QTest::newRow("device record, 371 bytes") << int(RecordFamily) << recordReply(371) << "00:1c:a8:b1:00:02";
        QTest::newRow("device record, 659 bytes") << int(RecordFamily) << recordReply(659) << "00:1c:a8:b1:00:02";
        QTest::newRow("HITRON") << int(HitronFamily) << hitronReply() << "00:1C:A8:B3:00:02";
        QTest::newRow("OMV") << int(OmvFamily) << QByteArray("name=Lobby&mac=00:1C:A8:B4:00:01&ipaddress=10.81.15.1")
                             << "00:1C:A8:B4:00:01";
        QTest::newRow("TRUEN") << int(TruenFamily) << truenReply() << "00:1C:A8:B5:00:01";
        QTest::newRow("OSTREL") << int(OstrelFamily) << ostrelReply() << "00:1C:A8:B6:00:02";
        QTest::newRow("encoder protocol") << int(EncpFamily) << encpReply() << "00:1C:A8:B7:00:01";
    }

    void realReplyIsKept_data() { families_data(); }
    void realReplyIsKept()
    {
        QFETCH(int, family);
        QFETCH(QByteArray, reply);
        camInfo info;
        QVERIFY(parse(family, reply, info));
        QTEST(info.mac, "mac");
    }

    void randomDatagramsAreRefused_data() { families_data(); }
    void randomDatagramsAreRefused()
    {
        QFETCH(int, family);
        QRandomGenerator random(quint32(0x5eed0000 + family));
        for (int i = 0; i < 2000; ++i) {
            const QByteArray datagram = noise(family, random);
            camInfo info;
            if (parse(family, datagram, info))
                QFAIL(qPrintable(QStringLiteral("datagram %1 became a row, MAC text %2: %3")
                                     .arg(i)
                                     .arg(QString::fromLatin1(info.mac.toUtf8().toHex()),
                                          QString::fromLatin1(datagram.left(64).toHex()))));
        }
    }

    // A reply's MAC field holding a MAC text that is almost one.
    void macTextThatIsNoMac_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QByteArray>("reply");
        const QList<QByteArray> macs{ "00:1C:A8:B0:00", "00:1C:A8:B0:00:01:02", "0:1C:A8:B0:00:01",
                                      "00:1C:A8:B0:00:0G", "001CA8B00001", "-- --" };
        for (const QByteArray &mac : macs) {
            QByteArray qz = qzReply();
            put(qz, 48 + 0x0b2, mac.leftJustified(20, '\0'));
            QByteArray record = recordReply(371);
            put(record, 72, mac.leftJustified(24, '\0'));
            QByteArray hitron = hitronReply();
            put(hitron, 132, mac.leftJustified(20, '\0'));
            QTest::addRow("QZ %s", mac.constData()) << int(QzFamily) << qz;
            QTest::addRow("device record %s", mac.constData()) << int(RecordFamily) << record;
            QTest::addRow("HITRON %s", mac.constData()) << int(HitronFamily) << hitron;
            QTest::addRow("OMV %s", mac.constData()) << int(OmvFamily) << QByteArray("name=Lobby&mac=" + mac);
        }
    }
    void macTextThatIsNoMac()
    {
        QFETCH(int, family);
        QFETCH(QByteArray, reply);
        camInfo info;
        QVERIFY(!parse(family, reply, info));
    }

    // OSTREL's MAC is six raw bytes: its texts are what a device writes.
    void ostrelTextsThatNoDeviceWrites_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("kept");
        QTest::newRow("model with a control character") << 48 << QByteArray("OST\x01" "8200\0", 9) << false;
        QTest::newRow("model beyond ASCII") << 48 << QByteArray("OST-\xe9\0", 6) << false;
        QTest::newRow("address with a letter") << 304 << QByteArray("10.81.17.x\0", 11) << false;
        QTest::newRow("address with a blank") << 304 << QByteArray("10.81.17.2 \0", 12) << false;
        QTest::newRow("empty model") << 48 << QByteArray(68, '\0') << true;
        QTest::newRow("address cut short") << 304 << QByteArray("10.81\0", 6) << true;
    }
    void ostrelTextsThatNoDeviceWrites()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, text);
        QByteArray reply = ostrelReply();
        put(reply, offset, text);
        camInfo info;
        QTEST(parseOstrelReply(reply, 0, info), "kept");
    }
};

QTEST_GUILESS_MAIN(TestNoiseReplies)
#include "tst_noise_replies.moc"
