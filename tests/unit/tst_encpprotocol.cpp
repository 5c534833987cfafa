// Encoder protocol: ADCT probe and ENCP reply with its length-prefixed texts.

#include "protocol/EncpProtocol.h"

#include <QtTest>

namespace {

// Builds a valid reply from defaults, so a test changes just the field it is about and calls
// bytes(). With the defaults the message is 94 bytes long.
struct EncpReply
{
    // Written without a length byte, so a replacement must also have six bytes or everything after
    // it moves.
    QByteArray mac = QByteArray::fromHex("0012abcdef01");
    quint8 mode = 0;
    QByteArray model = "EN-4000";
    QByteArray name = "Front door";
    QByteArray third = "x";
    QByteArray ip = QByteArray::fromHex("c0a80105");
    QByteArray netmask = QByteArray::fromHex("ffffff00");
    QByteArray gateway = QByteArray::fromHex("c0a80101");
    QByteArray dns = QByteArray::fromHex("08080404");
    QByteArray pppoeUser = "puser";
    QByteArray pppoePassword = "ppass";
    QByteArray pppoeService = "psvc";
    quint8 dnsMode = 1;
    QByteArray dns2 = QByteArray::fromHex("01010101");
    quint8 guest = 1;
    // Ports are sent low byte first: 2a 23 is 0x232a, which is 9002, and 90 1f below is 0x1f90,
    // which is 8080.
    QByteArray videoPort = QByteArray::fromHex("2a23");
    QByteArray httpPort = QByteArray::fromHex("901f");
    QByteArray version = QByteArray::fromHex("020107");

    QByteArray bytes() const
    {
        // One length byte and then the text, with no terminator. The length has to fit in a byte,
        // so a text may have at most 255 bytes.
        auto lp = [](const QByteArray &t) { return char(t.size()) + t; };
        QByteArray b = "ENCP";
        // These five bytes put the MAC at offset 9, the mode at 15 and the first length byte at
        // 17. Their values are not checked by any test.
        b += QByteArray::fromHex("0102030405");
        b += mac;
        b += char(mode);
        b += char(0x77);
        b += lp(model) + lp(name) + lp(third);
        // Four fixed blocks of four bytes. Their position depends on the three texts before them,
        // so a wrongly skipped text shows up as a wrong netmask.
        b += ip + netmask + gateway + dns;
        b += lp(pppoeUser) + lp(pppoePassword) + lp(pppoeService);
        b += QByteArray::fromHex("000005dc");   // MTU
        b += char(dnsMode);
        b += dns2;
        b += char(guest);
        // Filler that keeps the ports at their place; a nonzero value makes a misplaced read
        // visible.
        b += QByteArray(6, '\x55');
        b += videoPort + httpPort + version;
        return b;
    }
};

const QHostAddress replySender(QStringLiteral("192.168.1.77"));

} // namespace

class TestEncpProtocol : public QObject
{
    Q_OBJECT

private slots:
    void adctProbe()
    {
        // The first four bytes are the letters ADCT; the whole probe is fixed at 12 bytes.
        QCOMPARE(buildAdctProbe(), QByteArray::fromHex("41444354050c0003ffe00000"));
    }

    void parsesAnEtroReply()
    {
        camInfo info;
        // No device table is passed, so whether the device is already known plays no part.
        QVERIFY(parseEncpReply(EncpReply().bytes(), 0, replySender, info));
        QCOMPARE(info.type, QStringLiteral("ETRO"));
        QCOMPARE(info.mac, QStringLiteral("00:12:AB:CD:EF:01"));
        // Mode 0 is reported as DHCP on; modeByte() covers the other values.
        QCOMPARE(info.dhcp, QStringLiteral("true"));
        QCOMPARE(info.model, QStringLiteral("EN-4000"));
        QCOMPARE(info.name, QStringLiteral("Front door"));
        QCOMPARE(info.ip, QStringLiteral("192.168.1.77"));   // the sender, not the address in the message
        QCOMPARE(info.netmask, QStringLiteral("255.255.255.0"));
        QCOMPARE(info.gateway, QStringLiteral("192.168.1.1"));
        QCOMPARE(info.dns, QStringLiteral("8.8.4.4"));
        QCOMPARE(info.pppoeUser, QStringLiteral("puser"));
        QCOMPARE(info.pppoePassword, QStringLiteral("ppass"));
        QCOMPARE(info.pppoeService, QStringLiteral("psvc"));
        QCOMPARE(info.dnsManual, 1);
        QCOMPARE(info.dns2, QStringLiteral("1.1.1.1"));
        QCOMPARE(info.guestAllow, true);
        QCOMPARE(info.videoPort, QStringLiteral("9002"));
        QCOMPARE(info.httpPort, QStringLiteral("8080"));
        QCOMPARE(info.version, QStringLiteral("2.1.7"));
        QCOMPARE(info.serialNumber, QStringLiteral("N/A"));
        QVERIFY(info.webPort.isEmpty());
    }

    void rnEncoderDevice()
    {
        EncpReply r;
        // The block 00:0A:61 in the MAC is what turns the same message into an RN device.
        r.mac = QByteArray::fromHex("000a61102030");
        DeviceTable table;
        camInfo info;
        QVERIFY(parseEncpReply(r.bytes(), 0, replySender, info, &table));
        QCOMPARE(info.type, QStringLiteral("RN"));
        QCOMPARE(info.mac, QStringLiteral("00:0A:61:10:20:30"));
        QCOMPARE(info.name, QStringLiteral("EN-4000"));   // the model; the device name is skipped
        // The message does carry 2.1.7, but for this family the version is not taken over.
        QCOMPARE(info.version, QStringLiteral("-"));
        QCOMPARE(info.httpPort, QStringLiteral("8080"));

        // Already known (normally from the encoder-client library): left alone.
        table.insert(info.mac, info);
        camInfo again;
        // The table is keyed by the MAC text, so the same reply is now refused. For the RN family
        // a false result can thus mean an already listed device and not only a bad message.
        QVERIFY(!parseEncpReply(r.bytes(), 0, replySender, again, &table));
    }

    void etroDeviceIsReplacedEvenWhenKnown()
    {
        DeviceTable table;
        camInfo info;
        QVERIFY(parseEncpReply(EncpReply().bytes(), 0, replySender, info, &table));
        table.insert(info.mac, info);
        // The same situation as for the RN device, with the opposite result: a known ETRO entry is
        // reported again, so newer values can replace the old ones.
        QVERIFY(parseEncpReply(EncpReply().bytes(), 0, replySender, info, &table));
    }

    void macBlockInsideTheText_data()
    {
        QTest::addColumn<QByteArray>("mac");
        QTest::addColumn<QString>("family");
        QTest::newRow("block at the start") << QByteArray::fromHex("000a61000000") << "RN";
        // The block counts anywhere in the address, not only as the first three bytes.
        QTest::newRow("block further in") << QByteArray::fromHex("11000a610000") << "RN";
        QTest::newRow("other block") << QByteArray::fromHex("000a62000000") << "ETRO";
    }

    void macBlockInsideTheText()
    {
        QFETCH(QByteArray, mac);
        EncpReply r;
        r.mac = mac;
        camInfo info;
        QVERIFY(parseEncpReply(r.bytes(), 0, replySender, info));
        // QTEST compares with the named column of the current row, so that column needs no QFETCH.
        QTEST(info.type, "family");
    }

    void emptyLeadingTextsShiftTheLayout()
    {
        // L1 = 0 and L2 = 0: L3 at 19, the address at 20 + L3.
        QByteArray b = "ENCP" + QByteArray(5, '\0') + QByteArray::fromHex("0012abcdef01") + QByteArray::fromHex("02ff");
        // Two empty texts and a third of two bytes: 17 bytes before them, three length bytes and
        // zz make 22, the offset where the addresses must start.
        b += QByteArray::fromHex("00" "00" "02") + "zz";
        QCOMPARE(b.size(), 22);
        // Address, netmask, gateway and DNS in that order; the adjacent literals are joined before
        // decoding.
        b += QByteArray::fromHex("0a000001" "ff000000" "0a0000fe" "0a000002");
        b += QByteArray::fromHex("00" "00" "00");   // no PPPoE texts
        b += QByteArray::fromHex("000005dc" "00" "0a000003" "00") + QByteArray(6, '\0');
        // Both ports are 50 00, low byte first, so 0x0050 or 80.
        b += QByteArray::fromHex("5000" "5000" "010203");
        camInfo info;
        QVERIFY(parseEncpReply(b, 0, replySender, info));
        QCOMPARE(info.dhcp, QStringLiteral("false"));
        QVERIFY(info.model.isEmpty());
        QVERIFY(info.name.isEmpty());
        QCOMPARE(info.netmask, QStringLiteral("255.0.0.0"));
        QCOMPARE(info.gateway, QStringLiteral("10.0.0.254"));
        QCOMPARE(info.dns, QStringLiteral("10.0.0.2"));
        QCOMPARE(info.dns2, QStringLiteral("10.0.0.3"));
        QCOMPARE(info.dnsManual, 0);
        QCOMPARE(info.guestAllow, false);
        QCOMPARE(info.videoPort, QStringLiteral("80"));
        QCOMPARE(info.httpPort, QStringLiteral("80"));
        QCOMPARE(info.version, QStringLiteral("1.2.3"));
    }

    void textsEndAtAZeroAndDecodeAsUtf8()
    {
        EncpReply r;
        // The explicit size is needed, since a QByteArray made from the literal alone would stop
        // at the zero byte.
        r.model = QByteArray("AB\0CD", 5);
        r.name = QByteArray("Caf\xc3\xa9");
        camInfo info;
        QVERIFY(parseEncpReply(r.bytes(), 0, replySender, info));
        QCOMPARE(info.model, QStringLiteral("AB"));
        QCOMPARE(info.name, QString::fromUtf8("Caf\xc3\xa9"));
        QCOMPARE(info.netmask, QStringLiteral("255.255.255.0"));   // the cut model still advances by its length
    }

    void modeByte_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("dhcp");
        // Only 0 gives true; 1 and 2 both give false, so the byte is not a plain on/off flag.
        QTest::newRow("0") << 0 << "true";
        QTest::newRow("1") << 1 << "false";
        QTest::newRow("2") << 2 << "false";
    }

    void modeByte()
    {
        QFETCH(int, mode);
        EncpReply r;
        r.mode = quint8(mode);
        camInfo info;
        QVERIFY(parseEncpReply(r.bytes(), 0, replySender, info));
        QTEST(info.dhcp, "dhcp");
    }

    void dropsWithoutTheMagic_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("three letters") << QByteArray("ENC");
        // The rest of the message is valid, so only the case of the magic can be the reason for
        // refusing it.
        QTest::newRow("lower case") << QByteArray("encp") + EncpReply().bytes().mid(4);
        QTest::newRow("our own probe") << QByteArray::fromHex("41444354050c0003ffe00000");
    }

    void dropsWithoutTheMagic()
    {
        QFETCH(QByteArray, datagram);
        camInfo info;
        QVERIFY(!parseEncpReply(datagram, 0, replySender, info));
    }

    // Once the magic is there, a short reply is still accepted: missing bytes read as zero and
    // missing texts as empty or cut.
    void truncatedRepliesAreStillListed_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("httpPort");
        const QByteArray full = EncpReply().bytes();
        QTest::newRow("magic only") << 4 << "00:00:00:00:00:00" << "" << "0";
        // The MAC starts at offset 9, so 12 bytes hold just its first three.
        QTest::newRow("cut in the MAC") << 12 << "00:12:AB:00:00:00" << "" << "0";
        // The model text starts at offset 18, after its length byte at 17, so 21 bytes leave EN-.
        QTest::newRow("cut in the model") << 21 << "00:12:AB:CD:EF:01" << "EN-" << "0";
        // Only the last version byte is lost; the HTTP port stands before the version and is
        // complete.
        QTest::newRow("one byte short") << full.size() - 1 << "00:12:AB:CD:EF:01" << "EN-4000" << "8080";
    }

    void truncatedRepliesAreStillListed()
    {
        QFETCH(int, length);
        camInfo info;
        QVERIFY(parseEncpReply(EncpReply().bytes().left(length), 0, replySender, info));
        QTEST(info.mac, "mac");
        QTEST(info.model, "model");
        QTEST(info.httpPort, "httpPort");
    }

    void lengthBytesPointingPastTheEnd()
    {
        EncpReply r;
        // 250 still fits the length byte but is negative in a signed char, so this also shows that
        // the length is read as unsigned.
        r.pppoeUser = QByteArray(250, 'u');
        QByteArray b = r.bytes();
        b.truncate(b.indexOf(QByteArray(250, 'u')) + 10);   // the length says 250, ten bytes follow
        camInfo info;
        QVERIFY(parseEncpReply(b, 0, replySender, info));
        // The text is limited to the ten bytes that exist; the fields after it then find nothing
        // and come out empty or zero.
        QCOMPARE(info.pppoeUser, QString(10, QLatin1Char('u')));
        QVERIFY(info.pppoePassword.isEmpty());
        QCOMPARE(info.httpPort, QStringLiteral("0"));
    }

    void senderAddressText_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("ip");
        QTest::newRow("IPv4") << "10.0.0.9" << "10.0.0.9";
        // An IPv6 socket can report IPv4 senders in this form; the list must show the plain dotted
        // address.
        QTest::newRow("mapped IPv4") << "::ffff:10.0.0.9" << "10.0.0.9";
        QTest::newRow("IPv6") << "fe80::1" << "fe80::1";
    }

    void senderAddressText()
    {
        QFETCH(QString, from);
        camInfo info;
        QVERIFY(parseEncpReply(EncpReply().bytes(), 0, QHostAddress(from), info));
        QTEST(info.ip, "ip");
    }

    void noClassFilter_data()
    {
        QTest::addColumn<int>("deviceClass");
        // The second argument of parseEncpReply() must not filter anything: the same reply is
        // accepted for each value from 0 to 6.
        for (int c = 0; c <= 6; ++c)
            QTest::addRow("class %d", c) << c;
    }

    void noClassFilter()
    {
        QFETCH(int, deviceClass);
        camInfo info;
        QVERIFY(parseEncpReply(EncpReply().bytes(), deviceClass, replySender, info));
    }
};

QTEST_GUILESS_MAIN(TestEncpProtocol)
#include "tst_encpprotocol.moc"
