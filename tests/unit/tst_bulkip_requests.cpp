// What the bulk address dialog sends to each family, byte for byte, from a
// device's discovery record, the address it is given and the typed account.

#include "bulk/BulkIpRequests.h"

#include <QtTest>

namespace {

// Gives the unused fields and the padding of the expected packets.
QByteArray zeros(int n)
{
    return QByteArray(n, '\0');
}

// QByteArray::fromHex skips characters that are not hex digits, and the compiler joins
// neighbouring literals, so callers can split the digits into fields.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A fixed-width text field, filled up with zeros: "secret" at width 16 is six letters and ten
// zeros. The value must fit the width, or the fields behind it would shift.
QByteArray text(const char *value, int width)
{
    QByteArray field(value);
    field.append(zeros(width - field.size()));
    return field;
}

const BulkIpRequests::Assignment to{ QStringLiteral("10.81.50.5"), QStringLiteral("255.255.0.0"),
                                     QStringLiteral("10.81.0.254") };
const BulkIpRequests::Account account{ QStringLiteral("installer"), QStringLiteral("secret") };

// A record with a value for each field the settings packet carries, some of them awkward on
// purpose of the rows below: an unset second DNS server, a port above 65535 and versions with
// unequal parts.
camInfo qzCamera()
{
    camInfo info;
    info.type = QStringLiteral("QZ");
    info.mac = QStringLiteral("00:1C:A8:30:00:01");
    info.ip = QStringLiteral("10.81.1.1");
    info.model = QStringLiteral("QZ-N4200");
    info.pppoeUser = QStringLiteral("pq");
    info.pppoePassword = QStringLiteral("pp");
    info.dns = QStringLiteral("8.8.4.4");
    info.altDns = QStringLiteral("...");
    info.ddnsEnabled = true;
    info.ddnsServerIndex = QStringLiteral("3");
    info.ddnsUser = QStringLiteral("du");
    info.ddnsPassword = QStringLiteral("dp");
    info.ddnsVideoServer = QStringLiteral("ds.example");
    info.commandPort = QStringLiteral("7000");
    info.livePort = QStringLiteral("7001");
    info.audioPort = QStringLiteral("7002");
    info.downloadPort = QStringLiteral("7003");
    info.webPort = QStringLiteral("80");
    info.recordingPort = QStringLiteral("70004");
    info.kernelVersion = QStringLiteral("3.10.0.1");
    info.serverVersion = QStringLiteral("4.1.2.200");
    return info;
}

// The 48 bytes ahead of the 976-byte payload, 1024 together. The PC's MAC comes before the
// camera's, and the checksum byte stands twice at the end. Only the length, the command and the
// checksum differ between the two packets.
QByteArray qzHeader(const char *lengthHex, const char *commandHex, char checksum)
{
    return hex("b6af4e46") + hex(lengthHex) + hex("00000000" "0100" "0100" "025658000001" "001ca8300001")
        + hex(commandHex) + hex("46") + zeros(13) + QByteArray(2, checksum);
}

} // namespace

class TestBulkIpRequests : public QObject
{
    Q_OBJECT

private slots:
    void qzSetNetwork()
    {
        QByteArray payload;
        // The explicit size 2 keeps the zero byte after the S, which a plain C string would drop.
        payload += zeros(16) + text("QZ-N4200", 64) + QByteArray("S\0", 2) + text("pq", 32) + text("pp", 32);
        payload += text("10.81.50.5", 16) + text("255.255.0.0", 16) + text("00:1C:A8:30:00:01", 20);
        payload += text("10.81.0.254", 16) + text("8.8.4.4", 16) + zeros(16);    // "..." goes as nothing
        payload += hex("01000000" "03000000");                                     // DDNS on, provider 3
        payload += text("du", 32) + text("dp", 32) + text("ds.example", 64);
        // Two bytes each, low byte first: command, live, audio, download, web, recording. 7000 is
        // 0x1b58 and goes as 58 1b; 70004 less 65536 is 4468, or 0x1174, and goes as 74 11.
        payload += hex("581b" "591b" "5a1b" "5b1b" "5000" "7411");                  // 70004 keeps its low 16 bits
        payload += hex("01000a03" "c8020104");                                     // versions, last part first
        // The fields above take 402 bytes, so 574 zeros follow.
        payload += zeros(976 - payload.size());
        // The byte sum is 0x0f: one byte in each checksum place, not "f".
        const QByteArray expected = qzHeader("9a010000", "43000000", 0x0f) + payload;
        QCOMPARE(expected.size(), 1024);

        const QByteArray packet =
            BulkIpRequests::qzSetNetwork(qzCamera(), to, QStringLiteral("02:56:58:00:00:01"));
        // Compared as hex, so that a failure prints readable digits.
        QCOMPARE(packet.toHex(), expected.toHex());
    }

    void qzRebootFollowsWithSequenceZero()
    {
        // The payload is blank and the length zero. The header's bytes without the two checksum
        // places add up to 1081, or 0x439, whose low byte is the 0x39 given here.
        const QByteArray expected = qzHeader("00000000", "52000000", 0x39) + zeros(976);
        QCOMPARE(BulkIpRequests::qzReboot(qzCamera(), QStringLiteral("02:56:58:00:00:01")).toHex(), expected.toHex());
    }

    // Ports go low byte first: 8080 is 0x1f90 and becomes 90 1f. Text that is no number gives
    // zero, and so does 65536, whose low 16 bits are empty.
    void qzPorts_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("80") << "80" << hex("5000");
        QTest::newRow("8080") << "8080" << hex("901f");
        QTest::newRow("554") << "554" << hex("2a02");
        QTest::newRow("not a number") << "http" << hex("0000");
        QTest::newRow("65536") << "65536" << hex("0000");
    }
    void qzPorts()
    {
        QFETCH(QString, port);
        QFETCH(QByteArray, bytes);
        camInfo info = qzCamera();
        info.webPort = port;
        // The PC's MAC is left empty because only the port bytes are looked at.
        const QByteArray packet = BulkIpRequests::qzSetNetwork(info, to, QString());
        // The header is 48 bytes long. Offset 0x186 is 390 in the payload: 382 bytes of fields and
        // then four two-byte ports come before the web port.
        QCOMPARE(packet.mid(48 + 0x186, 2).toHex(), bytes.toHex());
    }

    void deviceRecordKeepsTheDevicesOwnBytes()
    {
        QByteArray raw(371, '\0');
        raw.replace(0, 4, hex("03000000"));
        raw.replace(8, 5, "admin");
        raw.replace(72, 17, "00:1C:A8:31:00:01");
        raw.replace(96, 9, "QZC-B2200");
        raw.replace(128, 9, "IP Camera");
        raw.replace(192, 8, "A2.1.0.7");
        raw.replace(224, 8, hex("01000000" "01000000"));
        raw.replace(232, 9, "10.81.3.1");
        raw.replace(264, 11, "255.255.0.0");
        raw.replace(296, 9, "10.81.0.1");
        raw.replace(328, 7, "8.8.8.8");
        raw.replace(360, 10, hex("5000" "3175" "3275" "3375" "3475"));
        // The byte behind the ports has a value of its own, so losing or clearing it would show.
        raw[370] = char(0x5a);

        camInfo info;
        info.type = QStringLiteral("RN");
        info.mac = QStringLiteral("00:1C:A8:31:00:01");
        info.rawReply = raw;
        info.dns = QStringLiteral("1.1.1.1");
        info.webPort = QStringLiteral("8080");
        info.controlPort = QStringLiteral("30001");
        info.videoPort = QStringLiteral("30002");
        info.audioRxPort = QStringLiteral("30003");
        info.audioTxPort = QStringLiteral("30004");

        // Starting from a copy means that whatever is not replaced below, such as the model at 96,
        // the name at 128 and the last byte, has to come back unchanged.
        QByteArray expected = raw;
        // The command changes from 3, the search answer, to 5, and the status is cleared.
        expected.replace(0, 8, hex("05000000" "00000000"));
        expected.replace(8, 32, text("installer", 32));
        // The password does not go as typed: its 32-byte place holds sixteen bytes derived from
        // it, then sixteen zeros.
        expected.replace(40, 32, hex("5ebe2294ecd0e0f08eab7690d2a6ee69") + zeros(16));
        // Only the second of the two flags at 224 and 228 is cleared; the first stays 1.
        expected.replace(228, 4, hex("00000000"));
        // The whole 32-byte place is rewritten, so no tail of a longer old address could remain.
        expected.replace(232, 32, text("10.81.50.5", 32));
        expected.replace(264, 32, text("255.255.0.0", 32));
        expected.replace(296, 32, text("10.81.0.254", 32));
        expected.replace(328, 32, text("1.1.1.1", 32));
        expected.replace(360, 10, hex("901f" "3175" "3275" "3375" "3475"));

        QCOMPARE(BulkIpRequests::recordSetNetwork(info, to, account).toHex(), expected.toHex());
    }

    // The user, password and auth value are added only when the camera asks for the account. An
    // open camera's text must not carry them, though the call receives them in both rows.
    void omvText_data()
    {
        QTest::addColumn<bool>("authRequired");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("open camera")
            << false
            << QByteArray("source=127.0.0.1&dest=00:1C:A8:61:00:01&action=setstaticip&name=Lobby cam"
                          "&ipaddress=10.81.50.5&netmask=255.255.0.0&gateway=10.81.0.254");
        QTest::newRow("camera that asks for the account")
            << true
            << QByteArray("source=127.0.0.1&dest=00:1C:A8:61:00:01&action=setstaticip&name=Lobby cam"
                          "&ipaddress=10.81.50.5&netmask=255.255.0.0&gateway=10.81.0.254"
                          "&user=installer&pass=secret&auth=Ab3dE6gH9jK");
    }
    void omvText()
    {
        QFETCH(bool, authRequired);
        QFETCH(QByteArray, expected);
        camInfo info;
        info.type = QStringLiteral("OMV");
        info.mac = QStringLiteral("00:1C:A8:61:00:01");
        // The blank goes into the text as it is, without percent encoding.
        info.name = QStringLiteral("Lobby cam");
        info.authRequired = authRequired;
        QCOMPARE(BulkIpRequests::omvSetStatic(info, to, account, QStringLiteral("Ab3dE6gH9jK")), expected);
    }

    void hitronSetIp()
    {
        camInfo info;
        info.type = QStringLiteral("HITRON");
        info.mac = QStringLiteral("00:1C:A8:51:00:01");
        info.ip = QStringLiteral("10.81.4.1");
        QByteArray expected(740, '\0');
        // 0x3ec is 1004, the SET_IP request, low byte first.
        expected.replace(0, 4, hex("ec030000"));
        expected.replace(132, 17, "00:1C:A8:51:00:01");
        // The camera's present address goes at 152 and the new one at 368.
        expected.replace(152, 9, "10.81.4.1");
        expected.replace(368, 10, "10.81.50.5");
        // The character "0", byte 0x30, not a zero byte.
        expected.replace(660, 1, "0");
        expected.replace(676, 11, "255.255.0.0");
        expected.replace(708, 11, "10.81.0.254");
        QCOMPARE(BulkIpRequests::hitronSetIp(info, to).toHex(), expected.toHex());
    }

    void truenIpSet()
    {
        camInfo info;
        info.type = QStringLiteral("TRUEN");
        info.mac = QStringLiteral("00:1C:A8:71:00:01");
        info.livePort = QStringLiteral("9008");
        info.webPort = QStringLiteral("8081");
        // The 0x48 is 72, the number of bytes that follow it; with the 24 up to there the packet
        // has 96. The live port comes before the web port, each in four bytes with the lowest
        // first: 9008 is 0x2330 and goes as 30 23 00 00.
        const QByteArray expected = hex("34523487" "02050000") + zeros(12) + hex("48000000")
            + hex("001ca8710001") + zeros(2) + hex("00000000")
            + hex("0532510a" "fe00510a" "0000ffff")      // address, gateway, netmask: octets reversed
            + hex("30230000" "911f0000") + zeros(8) + text("installer", 16) + text("secret", 16);
        QCOMPARE(expected.size(), 96);
        QCOMPARE(BulkIpRequests::truenIpSet(info, to, account).toHex(), expected.toHex());
    }

    void tvtSetCarriesOnlyThePassword()
    {
        camInfo info;
        info.type = QStringLiteral("TVT");
        info.mac = QStringLiteral("00:18:AE:10:00:71");
        const QByteArray message = BulkIpRequests::tvtSet(info, to, account.password);
        QCOMPARE(message.size(), 140);
        // The MAC goes as six raw bytes, without its colons.
        QCOMPARE(message.mid(32, 6).toHex(), QByteArray("0018ae100071"));
        // Address, netmask, gateway, with the octets in written order, unlike the TRUEN packet,
        // which reverses them and puts the gateway second.
        QCOMPARE(message.mid(40, 12).toHex(), QByteArray("0a513205ffff00000a5100fe"));
        // The password as Base64, eight characters in a field of 28 filled up with zeros.
        QCOMPARE(message.mid(84, 28), QByteArray("c2VjcmV0") + zeros(20));
        QVERIFY(!message.contains("installer"));
    }

    void glintTakesItsPortsFromTheRecord()
    {
        camInfo info;
        info.type = QStringLiteral("GLINT");
        // Lower case here, while the packet must carry the MAC in capitals.
        info.mac = QStringLiteral("00:1c:a8:30:00:02");
        info.webPort = QStringLiteral("8000");
        info.commandPort = QStringLiteral("7000");
        const QByteArray packet = BulkIpRequests::glintSetIp(info, to, account);
        QCOMPARE(packet.mid(12, 32), text("installer", 32));
        QCOMPARE(packet.mid(44, 32), text("secret", 32));
        QCOMPARE(packet.at(76), char(1));
        QCOMPARE(packet.mid(77, 17), QByteArray("00:1C:A8:30:00:02"));
        // Behind the three addresses come the web port and the command port, four bytes each with
        // the highest first: 8000 is 0x1f40 and goes as 00 00 1f 40. The QZ packet has the
        // opposite byte order.
        QCOMPARE(packet.mid(109, 20).toHex(), QByteArray("0a513205" "ffff0000" "0a5100fe" "00001f40" "00001b58"));
    }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestBulkIpRequests)
#include "tst_bulkip_requests.moc"
