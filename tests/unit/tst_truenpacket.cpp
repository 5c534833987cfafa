// TRUEN packet: search probe, search-reply parsing (and what must not be
// taken for a reply), and the settings packet.

#include "protocol/TruenPacket.h"

#include <QtTest>

namespace {

// The bare 24-byte header is the probe, and it also opens a reply. Its last word stays zero in
// both; the settings packet has 48000000 there, little-endian for the 72 bytes that follow.
const QByteArray searchHeaderHex = "34523487" "01050000" "000000000000000000000000" "00000000";

// A search reply: header, then the 72-byte payload.
QByteArray reply()
{
    QByteArray b = QByteArray::fromHex(searchHeaderHex);
    // Numbers are little-endian and addresses run backwards: 2a230000 is 0x232a = 9002. Counted
    // from the start of the datagram, the MAC is at 24, DHCP at 32, the address at 36, the data
    // port at 48 and the HTTP port at 52; the tests below rely on these offsets.
    b += QByteArray::fromHex("00302a0b0c0d"    // MAC
                             "0000"            // reserved
                             "01000000"        // DHCP
                             "0a01a8c0"        // 192.168.1.10
                             "0101a8c0"        // 192.168.1.1
                             "00ffffff"        // 255.255.255.0
                             "2a230000"        // data port 9002
                             "50000000"        // HTTP port 80
                             "0000000000000000");
    // Two 16-byte text fields padded with zeros, the name at 64 and the version at 80, bring the
    // datagram to 96 bytes.
    b += QByteArray("TR-D2100") + QByteArray(8, '\0');
    b += QByteArray("1.2.3") + QByteArray(11, '\0');
    return b;
}

} // namespace

class TestTruenPacket : public QObject
{
    Q_OBJECT

private slots:
    void searchProbe()
    {
        QCOMPARE(buildTruenSearch(), QByteArray::fromHex(searchHeaderHex));
    }

    void parsesASearchReply()
    {
        camInfo info;
        QVERIFY(parseTruenReply(reply(), 0, info));
        QCOMPARE(info.type, QStringLiteral("TRUEN"));
        QCOMPARE(info.mac, QStringLiteral("00:30:2A:0B:0C:0D"));
        QCOMPARE(info.dhcp, QStringLiteral("true"));
        QCOMPARE(info.ip, QStringLiteral("192.168.1.10"));
        QCOMPARE(info.gateway, QStringLiteral("192.168.1.1"));
        QCOMPARE(info.netmask, QStringLiteral("255.255.255.0"));
        // The packet's HTTP port fills three fields, dataPort among them, while its data port goes
        // to livePort; 80 and 9002 differ, so a mix-up shows.
        QCOMPARE(info.httpPort, QStringLiteral("80"));
        QCOMPARE(info.webPort, QStringLiteral("80"));
        QCOMPARE(info.dataPort, QStringLiteral("80"));
        QCOMPARE(info.livePort, QStringLiteral("9002"));
        QCOMPARE(info.name, QStringLiteral("TR-D2100"));
        QCOMPARE(info.model, QStringLiteral("TR-D2100"));
        QCOMPARE(info.version, QStringLiteral("1.2.3"));
        QCOMPARE(info.serialNumber, QStringLiteral("N/A"));
    }

    void payloadValues_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("DHCP 2 is static") << 32 << QByteArray::fromHex("02000000") << "dhcp" << "false";
        QTest::newRow("DHCP 0 is static") << 32 << QByteArray::fromHex("00000000") << "dhcp" << "false";
        // Read little-endian these bytes are 0x01000000, not 1; a test for any non-zero byte would
        // fail here.
        QTest::newRow("DHCP 1 in the high byte is static") << 32 << QByteArray::fromHex("00000001") << "dhcp"
                                                           << "false";
        QTest::newRow("address byte order") << 36 << QByteArray::fromHex("04030201") << "ip" << "1.2.3.4";
        // 0x0001ffff is kept whole: the port is read as 32 bits, and cutting it to 16 would give
        // 65535.
        QTest::newRow("large HTTP port") << 52 << QByteArray::fromHex("ffff0100") << "httpPort" << "131071";
        // No zero ends the text, so reading has to stop after 16 bytes or the version at 80 would
        // be joined to the name.
        QTest::newRow("name fills its field") << 64 << QByteArray(16, 'N') << "name" << QString(16, QLatin1Char('N'));
        QTest::newRow("version fills its field") << 80 << QByteArray(16, 'V') << "version"
                                                 << QString(16, QLatin1Char('V'));
    }

    void payloadValues()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, field);
        QByteArray b = reply();
        // Each value is as long as the field it replaces, which leaves the later offsets alone.
        b.replace(offset, bytes.size(), bytes);
        camInfo info;
        QVERIFY(parseTruenReply(b, 0, info));
        // Rows can name only the fields listed here; another name looks up as an empty string.
        const QHash<QString, QString> fields{ { "dhcp", info.dhcp },
                                              { "ip", info.ip },
                                              { "httpPort", info.httpPort },
                                              { "name", info.name },
                                              { "version", info.version } };
        QTEST(fields.value(field), "value");
    }

    void dropsWhatIsNotASearchReply_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QByteArray wrongMagic = reply();
        wrongMagic[0] = 0x35;
        QByteArray setCommand = reply();
        // Byte 4 is 02 in a settings packet and 01 in a probe or reply.
        setCommand[4] = 0x02;
        QByteArray otherCommand = reply();
        otherCommand[5] = 0x06;

        QTest::newRow("our own probe") << QByteArray::fromHex(searchHeaderHex);
        // The same bytes as the row above, here for the boundary: 24 bytes are refused, 25 are
        // parsed in shortAndLongReplies.
        QTest::newRow("exactly 24 bytes") << reply().left(24);
        QTest::newRow("wrong magic") << wrongMagic;
        QTest::newRow("settings command") << setCommand;
        QTest::newRow("unknown command") << otherCommand;
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("magic only") << reply().left(4);
        // This one is 96 bytes long like a reply and has the same magic, so neither length nor
        // magic can rule it out; the command can.
        QTest::newRow("another PC's settings packet")
            << Truen::buildIpSet({ QStringLiteral("00:30:2a:0b:0c:0d"), false, QStringLiteral("10.0.0.2"),
                                   QStringLiteral("10.0.0.1"), QStringLiteral("255.0.0.0"), 9002, 80,
                                   QStringLiteral("admin"), QStringLiteral("secret") });
    }

    void dropsWhatIsNotASearchReply()
    {
        QFETCH(QByteArray, datagram);
        camInfo info;
        QVERIFY(!parseTruenReply(datagram, 0, info));
        QVERIFY(info.version.isEmpty());
    }

    void shortAndLongReplies_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("version");
        // Bytes beyond the end count as zero, and a single byte past the header is enough for a
        // reply.
        QTest::newRow("25 bytes") << reply().left(25) << "00:00:00:00:00:00" << "0.0.0.0" << "";
        // Only 0a 01 of the address are left; with zeros for the rest and the order reversed that
        // reads 0.0.1.10.
        QTest::newRow("cut inside the address") << reply().left(38) << "00:30:2A:0B:0C:0D" << "0.0.1.10" << "";
        QTest::newRow("cut inside the version") << reply().left(83) << "00:30:2A:0B:0C:0D" << "192.168.1.10" << "1.2";
        // 65507 is the largest UDP payload over IPv4 (65535 less 20 and 8 bytes of headers); what
        // follows byte 96 is ignored.
        QTest::newRow("largest datagram") << reply() + QByteArray(65507 - 96, 'x') << "00:30:2A:0B:0C:0D"
                                          << "192.168.1.10" << "1.2.3";
    }

    void shortAndLongReplies()
    {
        QFETCH(QByteArray, datagram);
        camInfo info;
        QVERIFY(parseTruenReply(datagram, 0, info));
        QTEST(info.mac, "mac");
        QTEST(info.ip, "ip");
        QTEST(info.version, "version");
    }

    void noClassFilter_data()
    {
        QTest::addColumn<int>("deviceClass");
        // The class goes in as the parser's second argument, and the same reply is accepted for
        // each of 0 to 6.
        for (int c = 0; c <= 6; ++c)
            QTest::addRow("class %d", c) << c;
    }

    void noClassFilter()
    {
        QFETCH(int, deviceClass);
        camInfo info;
        QVERIFY(parseTruenReply(reply(), deviceClass, info));
    }

    void settingsPacket()
    {
        Truen::IpSettings s;
        s.mac = QStringLiteral("00:30:2a:0b:0c:0d");
        s.dhcp = false;
        s.ipAddress = QStringLiteral("192.168.1.20");
        s.gateway = QStringLiteral("192.168.1.1");
        s.netmask = QStringLiteral("255.255.255.0");
        s.dataPort = 9002;
        s.httpPort = 8080;
        s.userName = QStringLiteral("admin");
        // Four characters longer than the field: 16 are sent, with no zero after them.
        s.password = QString(20, QLatin1Char('p'));
        // The layout is the reply's up to byte 64, where user name and password take the place of
        // name and version. The 20 of the address becomes 14 and port 8080 becomes 901f; fromHex
        // skips the blanks.
        const QByteArray expected = QByteArray::fromHex("34523487" "02050000" "000000000000000000000000" "48000000"
                                                        "00302a0b0c0d" "0000"
                                                        "00000000"
                                                        "14 01 a8 c0" "0101a8c0" "00ffffff"
                                                        "2a230000" "901f0000" "0000000000000000")
            + QByteArray("admin") + QByteArray(11, '\0') + QByteArray(16, 'p');
        QCOMPARE(Truen::buildIpSet(s), expected);
    }

    void settingsPacketEdgeValues_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<bool>("dhcp");
        QTest::addColumn<QByteArray>("macBytes");
        QTest::addColumn<QByteArray>("dhcpAndIp");
        // Three parts instead of six give an all-zero MAC, not a partly filled one.
        QTest::newRow("short MAC text") << "00:30:2a" << "1.2.3.4" << true << QByteArray(6, '\0')
                                        << QByteArray::fromHex("0100000004030201");
        // A part that is not hex or exceeds ff becomes 00 by itself and its neighbours are kept:
        // zz and 1ff both turn to 00.
        QTest::newRow("bad MAC part") << "zz:30:2a:0b:0c:1ff" << "1.2.3.4" << false
                                      << QByteArray::fromHex("00302a0b0c00") << QByteArray::fromHex("0000000004030201");
        // The seventh MAC part is dropped, and text that is no IPv4 address is sent as ffffffff.
        QTest::newRow("not an address") << "00:30:2a:0b:0c:0d:ee" << "camera" << false
                                        << QByteArray::fromHex("00302a0b0c0d") << QByteArray::fromHex("00000000ffffffff");
        QTest::newRow("empty address") << "" << "" << false << QByteArray(6, '\0')
                                       << QByteArray::fromHex("00000000ffffffff");
    }

    void settingsPacketEdgeValues()
    {
        QFETCH(QString, mac);
        QFETCH(QString, ip);
        QFETCH(bool, dhcp);
        Truen::IpSettings s;
        s.mac = mac;
        s.ipAddress = ip;
        s.dhcp = dhcp;
        const QByteArray p = Truen::buildIpSet(s);
        // Bad text still yields a packet of full size, so the fixed offsets below stay valid.
        QCOMPARE(p.size(), 96);
        QTEST(p.mid(24, 6), "macBytes");
        QTEST(p.mid(32, 8), "dhcpAndIp");
    }
};

// Runs without a GUI application object. The moc output is included below because the class with
// Q_OBJECT is declared in a .cpp.
QTEST_GUILESS_MAIN(TestTruenPacket)
#include "tst_truenpacket.moc"
