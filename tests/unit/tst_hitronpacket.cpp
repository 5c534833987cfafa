// HITRON 740-byte packet: search probe, reply parsing with its class filter,
// and the SET_IP / REBOOT / DEFAULT requests.

#include "protocol/HitronPacket.h"

#include <QtTest>

namespace {

QByteArray zeroPacket() { return QByteArray(740, '\0'); }

// Overwrites exactly as many bytes as the text has, so the packet keeps its 740 bytes as long as
// the text fits. No closing zero is written: older, longer text at the same offset would show
// through, which is why replacements go through field() first.
void put(QByteArray &b, int offset, const QByteArray &text) { b.replace(offset, text.size(), text); }

// Writes the low byte first, as the packet's command word expects: 1001 is 0x3e9 and becomes e9 03
// 00 00.
void putU32(QByteArray &b, int offset, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[offset + i] = char((v >> (8 * i)) & 0xFF);
}

// Base reply that the parsing tests alter one field at a time. Texts sit at fixed offsets and the
// zero background ends them. It describes a device with HTTPS off ("0" at 400) and DHCP on ("1" at
// 660).
QByteArray typicalReply()
{
    QByteArray b = zeroPacket();
    putU32(b, 0, 1001);
    put(b, 132, "00:1a:2b:3c:4d:5e");
    put(b, 152, "192.168.1.64");
    put(b, 184, "80");
    put(b, 240, "V2.4.1 build 7");
    put(b, 400, "0");
    put(b, 408, "443");
    put(b, 448, "QZC-HB2100");
    put(b, 660, "1");
    put(b, 676, "255.255.255.0");
    put(b, 708, "10.9.9.9");   // the device's gateway field is not what the table shows
    return b;
}

// Pads with zeros up to the full field, wiping whatever typicalReply() had there. The text must
// not be longer than the room, as it is not cut and put() would then run into the next field.
QByteArray field(const QByteArray &text, int room)
{
    return text + QByteArray(room - text.size(), '\0');
}

} // namespace

// The tests share one 740-byte layout for replies and requests: MAC text at 132, current address
// at 152, DHCP text at 660, netmask at 676 and gateway at 708. Requests add the new address at
// 368.
class TestHitronPacket : public QObject
{
    Q_OBJECT

private slots:
    void searchProbe()
    {
        // The probe is command 1000 (0x3e8, low byte first) and nothing else; 4 + 736 bytes make
        // the full 740.
        QCOMPARE(buildHitronSearch(), QByteArray::fromHex("e8030000") + QByteArray(736, '\0'));
    }

    void parsesAReply()
    {
        camInfo info;
        // Class 0 switches the name filter off, so this checks the field mapping alone.
        QVERIFY(parseHitronReply(typicalReply(), 0, info));
        QCOMPARE(info.type, QStringLiteral("HITRON"));
        QCOMPARE(info.name, QStringLiteral("QZC-HB2100"));
        QCOMPARE(info.model, QStringLiteral("QZC-HB2100"));
        QCOMPARE(info.ip, QStringLiteral("192.168.1.64"));
        QCOMPARE(info.mac, QStringLiteral("00:1A:2B:3C:4D:5E"));
        QCOMPARE(info.netmask, QStringLiteral("255.255.255.0"));
        QCOMPARE(info.gateway, QStringLiteral("192.168.1.1"));
        QCOMPARE(info.version, QStringLiteral("V2.4.1 build 7"));
        QCOMPARE(info.dhcp, QStringLiteral("true"));
        QCOMPARE(info.httpsEnabled, false);
        // With the HTTPS flag at "0" both port values come from the text at 184, and the 443 at
        // 408 is ignored.
        QCOMPARE(info.httpPort, QStringLiteral("80"));
        QCOMPARE(info.webPort, QStringLiteral("80"));
        QCOMPARE(info.serialNumber, QStringLiteral("N/A"));
        QVERIFY(info.rawReply.isEmpty());
    }

    void portAndDhcpTexts_data()
    {
        QTest::addColumn<QByteArray>("httpsFlag");
        QTest::addColumn<QByteArray>("dhcpText");
        QTest::addColumn<bool>("https");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("dhcp");
        QTest::newRow("https on") << QByteArray("1") << QByteArray("0") << true << "8443" << "false";
        QTest::newRow("https off") << QByteArray("0") << QByteArray("1") << false << "8080" << "true";
        // Flags are compared as whole texts: "11" does not switch HTTPS on. In the same way only
        // "0" means a static address, so an empty DHCP text reads as true, and so does "00" in the
        // next row.
        QTest::newRow("https flag 11 is not on") << QByteArray("11") << QByteArray("") << false << "8080" << "true";
        QTest::newRow("dhcp 00 is not static") << QByteArray("") << QByteArray("00") << false << "8080" << "true";
    }

    void portAndDhcpTexts()
    {
        QFETCH(QByteArray, httpsFlag);
        QFETCH(QByteArray, dhcpText);
        QByteArray b = typicalReply();
        // The rooms are the distances to the next field, for example 184 + 56 = 240. The two ports
        // differ, so the result shows which one the flag selected.
        put(b, 184, field("8080", 56));
        put(b, 400, field(httpsFlag, 8));
        put(b, 408, field("8443", 40));
        put(b, 660, field(dhcpText, 16));
        camInfo info;
        QVERIFY(parseHitronReply(b, 0, info));
        QTEST(info.httpsEnabled, "https");
        QTEST(info.httpPort, "port");
        QTEST(info.webPort, "port");
        QTEST(info.dhcp, "dhcp");
    }

    void gatewayFromAddress_data()
    {
        QTest::addColumn<QByteArray>("ip");
        QTest::addColumn<QString>("gateway");
        QTest::newRow("typical") << QByteArray("192.168.1.64") << "192.168.1.1";
        QTest::newRow("already .1") << QByteArray("10.0.0.1") << "10.0.0.1";
        QTest::newRow("empty") << QByteArray() << "0.0.0.1";
        QTest::newRow("not an address") << QByteArray("camera") << "0.0.0.1";
        QTest::newRow("octet too large") << QByteArray("10.0.0.256") << "0.0.0.1";
        QTest::newRow("three parts") << QByteArray("10.0.5") << "0.0.0.1";
    }

    void gatewayFromAddress()
    {
        QFETCH(QByteArray, ip);
        QByteArray b = typicalReply();
        put(b, 152, field(ip, 32));
        camInfo info;
        QVERIFY(parseHitronReply(b, 0, info));
        QTEST(info.gateway, "gateway");
    }

    void classFilterOnName_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<int>("deviceClass");
        QTest::addColumn<bool>("kept");
        // Class 0 keeps any name, class 1 needs the QZC name and class 3 the QZ-TRK16E one.
        // Running through 6 shows that the other numbers keep none of the three names.
        for (int c = 0; c <= 6; ++c) {
            QTest::addRow("QZC class %d", c) << QByteArray("QZC-HB2100") << c << (c == 0 || c == 1);
            QTest::addRow("QZ-TRK16E class %d", c) << QByteArray("QZ-TRK16E-2") << c << (c == 0 || c == 3);
            QTest::addRow("other class %d", c) << QByteArray("HX-1000") << c << (c == 0);
        }
        // The name match is case-sensitive.
        QTest::newRow("lower-case qzc") << QByteArray("qzc-1") << 1 << false;
    }

    void classFilterOnName()
    {
        QFETCH(QByteArray, model);
        QFETCH(int, deviceClass);
        QByteArray b = typicalReply();
        put(b, 448, field(model, 212));
        camInfo info;
        QTEST(parseHitronReply(b, deviceClass, info), "kept");
    }

    void emptyMacIsNeverInserted()
    {
        // A reply without a MAC is refused although its other fields are valid, and an empty
        // datagram must be refused without reading past its end.
        QByteArray b = typicalReply();
        put(b, 132, QByteArray(20, '\0'));
        camInfo info;
        QVERIFY(!parseHitronReply(b, 0, info));
        QVERIFY(!parseHitronReply(QByteArray(), 0, info));
    }

    void textsStayInTheirRoom()
    {
        QByteArray b = typicalReply();
        // The 212 characters fill 448 to 659 with no closing zero. Reading has to stop at the
        // field's end, or the "1" at 660 would join the model.
        put(b, 448, QByteArray(212, 'M'));   // runs up to the DHCP field
        camInfo info;
        QVERIFY(parseHitronReply(b, 0, info));
        QCOMPARE(info.model, QString(212, QLatin1Char('M')));
        QCOMPARE(info.dhcp, QStringLiteral("true"));
        // Runs up to the address field without a zero, and is then no MAC.
        put(b, 132, QByteArray(20, 'a'));
        // The low-level reader hands back the 20 characters as they are; rejecting them as a MAC
        // is the job of parseHitronReply.
        QCOMPARE(Hitron::readAnswer(b).macText, QString(20, QLatin1Char('a')));
        QVERIFY(!parseHitronReply(b, 0, info));
    }

    void setIpRequest()
    {
        const QByteArray p = Hitron::buildSetIp(QStringLiteral("00:1A:2B:3C:4D:5E"), QStringLiteral("192.168.1.64"),
                                                QStringLiteral("192.168.2.10"), QStringLiteral("255.255.0.0"),
                                                QStringLiteral("192.168.0.1"));
        // Comparing whole packets also proves that bytes outside the listed fields stay zero. The
        // MAC and the current address name the device, the new address goes to 368, and "0" at 660
        // selects static addressing.
        QByteArray expected = zeroPacket();
        put(expected, 0, QByteArray::fromHex("ec030000"));
        put(expected, 132, "00:1A:2B:3C:4D:5E");
        put(expected, 152, "192.168.1.64");
        put(expected, 368, "192.168.2.10");
        put(expected, 660, "0");
        put(expected, 676, "255.255.0.0");
        put(expected, 708, "192.168.0.1");
        QCOMPARE(p, expected);
    }

    void rebootAndDefaultRequests_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<QByteArray>("command");
        const QString mac = QStringLiteral("00:1A:2B:3C:4D:5E");
        const QString ip = QStringLiteral("10.1.2.3");
        // The two requests differ only in the command word: ee03 is 1006 and f403 is 1012, low
        // byte first.
        QTest::newRow("reboot") << Hitron::buildReboot(mac, ip) << QByteArray::fromHex("ee030000");
        QTest::newRow("default") << Hitron::buildDefault(mac, ip) << QByteArray::fromHex("f4030000");
    }

    void rebootAndDefaultRequests()
    {
        QFETCH(QByteArray, packet);
        QFETCH(QByteArray, command);
        QByteArray expected = zeroPacket();
        put(expected, 0, command);
        put(expected, 132, "00:1A:2B:3C:4D:5E");
        put(expected, 152, "10.1.2.3");
        QCOMPARE(packet, expected);
    }

    void requestTextsKeepTheirTerminatingZero()
    {
        // Each text is longer than its field. Requests keep the last byte as zero, so 20 bytes
        // hold 19 characters and 32 hold 31, unlike replies, where a text may fill its whole room.
        const QByteArray p = Hitron::buildSetIp(QString(30, QLatin1Char('m')), QString(40, QLatin1Char('i')),
                                                QString(40, QLatin1Char('n')), QString(40, QLatin1Char('k')),
                                                QString(40, QLatin1Char('g')));
        QCOMPARE(p.size(), 740);
        QCOMPARE(p.mid(132, 20), QByteArray(19, 'm') + '\0');
        QCOMPARE(p.mid(152, 32), QByteArray(31, 'i') + '\0');
        // Covers 184 up to 367, showing that the cut address does not spill towards the new
        // address at 368.
        QCOMPARE(p.mid(184, 184), QByteArray(184, '\0'));
        QCOMPARE(p.mid(368, 32), QByteArray(31, 'n') + '\0');
        QCOMPARE(p.mid(676, 32), QByteArray(31, 'k') + '\0');
        QCOMPARE(p.mid(708, 32), QByteArray(31, 'g') + '\0');
    }

    void readsAnAnswer()
    {
        // The answer is numbered one above its request: buildSetIp sends 1004 (ec03) and 1005
        // comes back, and 1012 is answered by 1013.
        QCOMPARE(Hitron::answerTo(Hitron::HITRON_SET_IP), 1005u);
        QCOMPARE(Hitron::answerTo(Hitron::HITRON_DEFAULT), 1013u);
        const Hitron::Answer full = Hitron::readAnswer(typicalReply());
        QCOMPARE(full.command, 1001u);
        // The reader keeps the MAC in the case it was sent; parseHitronReply turns it into upper
        // case.
        QCOMPARE(full.macText, QStringLiteral("00:1a:2b:3c:4d:5e"));
        QCOMPARE(full.ipAddress, QStringLiteral("192.168.1.64"));
        // Cut at 140, the reply holds only 8 of the MAC's bytes, 132 to 139. The reader returns
        // that part, and a field starting beyond the end, like the address at 152, comes back
        // empty.
        const Hitron::Answer cut = Hitron::readAnswer(typicalReply().left(140));
        QCOMPARE(cut.macText, QStringLiteral("00:1a:2b"));
        QVERIFY(cut.ipAddress.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHitronPacket)
#include "tst_hitronpacket.moc"
