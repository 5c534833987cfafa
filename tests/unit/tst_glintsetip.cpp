// The GLINT recorder's set-IP packet, byte for byte.

#include "RecordingWire.h"

#include "protocol/GlintSetIpPacket.h"

#include <QtTest>

namespace {

// The count and fill constructor is needed here, because a string literal of zero bytes would end
// at its first one and give an empty array.
QByteArray zeros(int n)
{
    return QByteArray(n, '\0');
}

QByteArray hex(const char *text)
{
    // fromHex turns two digits into one byte, so eight digits fill a 4-byte field; adjacent
    // literals such as "00000050" "00002328" are joined before the call.
    return QByteArray::fromHex(text);
}

} // namespace

// QTest runs the private slots as tests and feeds a slot from the one with the same name plus
// _data. The offsets used below follow from one layout: user name at 12, password at 44, mode byte
// at 76, MAC text at 77, three 4-byte addresses from 109 and two 4-byte ports from 121, which ends
// the packet at 129.
class TestGlintSetIp : public QObject
{
    Q_OBJECT

private slots:
    void dhcpLeavesTheAddressesZero()
    {
        // Real addresses are passed along with the DHCP flag on purpose: the packet must drop
        // them, which zero arguments could not show.
        const QByteArray packet = buildGlintSetIpPacket(
            QStringLiteral("user"), QStringLiteral("pw"), true, QStringLiteral("00:1c:2d:3e:4f:5a"),
            QStringLiteral("192.168.1.20"), QStringLiteral("255.255.255.0"), QStringLiteral("192.168.1.1"),
            QStringLiteral("80"), QStringLiteral("9000"));
        // Both account fields are 32 bytes, text plus zero padding (4 + 28 and 2 + 30). The 27
        // zeros after the MAC cover 15 bytes of padding and the 12 address bytes. Ports are binary
        // with the high byte first: 80 is 00000050 and 9000 is 00002328. The MAC is expected in
        // upper case.
        const QByteArray expected = hex("00001002") + zeros(8) + QByteArray("user") + zeros(28) + QByteArray("pw")
            + zeros(30) + hex("02") + QByteArray("00:1C:2D:3E:4F:5A") + zeros(27) + hex("00000050" "00002328");
        // Checks the hand-built expectation itself, so a miscounted run of zeros shows up here and
        // not as a packet mismatch.
        QCOMPARE(expected.size(), 129);
        QCOMPARE(packet.toHex(), expected.toHex());
    }

    void staticCarriesTheAddresses()
    {
        const QByteArray packet = buildGlintSetIpPacket(
            QStringLiteral("user"), QStringLiteral("pw"), false, QStringLiteral("00:1c:2d:3e:4f:5a"),
            QStringLiteral("192.168.1.20"), QStringLiteral("255.255.255.0"), QStringLiteral("192.168.1.1"),
            QStringLiteral("80"), QStringLiteral("9000"));
        QCOMPARE(packet.at(76), char(1));
        // The 15 bytes between the MAC text, which ends at 94, and the addresses at 109 stay zero
        // in static mode too.
        QCOMPARE(packet.mid(94, 15), zeros(15));
        QCOMPARE(packet.mid(109, 12).toHex(), QByteArray("c0a80114ffffff00c0a80101"));
    }

    void longAccountIsCutAtItsField()
    {
        const QString password(40, QLatin1Char('p'));
        const QString user(33, QLatin1Char('u'));
        const QByteArray packet = buildGlintSetIpPacket(user, password, false, QString(), QString(), QString(),
                                                        QString(), QString(), QString());
        // A name of 33 characters fills its 32 bytes with no closing zero, so the password must
        // still begin at 44 and its 40 characters must stop before the mode byte at 76.
        QCOMPARE(packet.mid(12, 32), QByteArray(32, 'u'));
        QCOMPARE(packet.mid(44, 32), QByteArray(32, 'p'));
        QCOMPARE(packet.at(76), char(1));   // the mode is still there
    }

    void fieldsOutOfTheOrdinary_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("webPort");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QByteArray>("ipField");
        QTest::addColumn<QByteArray>("webField");
        QTest::addColumn<QByteArray>("macField");
        // The plus binds tighter than the stream operator, so the MAC column gets one 17-byte
        // value: 5 characters and 12 zeros. An empty port is sent as 0.
        QTest::newRow("empty port") << QStringLiteral("10.0.0.1") << QString() << QStringLiteral("aa:bb")
                                    << hex("0a000001") << zeros(4) << QByteArray("AA:BB") + zeros(12);
        // An address without four parts gives four zero bytes, not a partly filled field. The MAC
        // text of 20 characters is cut to 17, and 8080 is 0x1f90.
        QTest::newRow("three parts") << QStringLiteral("10.0.1") << QStringLiteral("8080")
                                     << QStringLiteral("00:1c:2d:3e:4f:5a:99") << zeros(4) << hex("00001f90")
                                     << QByteArray("00:1C:2D:3E:4F:5A");
        // Octets are converted one by one: 300 is 0x12c and keeps its low byte 2c, while x becomes
        // 0 and leaves its neighbours intact. The euro sign has no Latin-1 byte and is expected as
        // zero, so the literal needs its explicit length of 3.
        QTest::newRow("octet above 255 and a word")
            << QStringLiteral("300.x.1.2") << QStringLiteral("port") << QString::fromUtf8("a\u20acb")
            << hex("2c000102") << zeros(4) << QByteArray("A\0B", 3) + zeros(14);
    }
    void fieldsOutOfTheOrdinary()
    {
        QFETCH(QString, ip);
        QFETCH(QString, webPort);
        QFETCH(QString, mac);
        QFETCH(QByteArray, ipField);
        QFETCH(QByteArray, webField);
        QFETCH(QByteArray, macField);
        const QByteArray packet = buildGlintSetIpPacket(QString(), QString(), false, mac, ip, QString(), QString(),
                                                        webPort, QString());
        QCOMPARE(packet.size(), 129);
        QCOMPARE(packet.mid(109, 4).toHex(), ipField.toHex());
        QCOMPARE(packet.mid(121, 4).toHex(), webField.toHex());
        QCOMPARE(packet.mid(77, 17).toHex(), macField.toHex());
    }

    // Two sends from each local address in list order, each from a fresh
    // shared sender and followed by a 250 ms pause served by the wire's
    // event loop. The packet carries the account: a sender whose bind
    // failed would send it from any address, out of whatever interface the
    // system picks, so it sends nothing (the pauses keep their places).
    void twoSendsPerLocalAddressOverTheWire_data()
    {
        QTest::addColumn<bool>("binds");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("binds") << true
                               << QStringList{ "open shared 10.81.0.1:9010", "send 9010", "pause 250", "close sender",
                                               "open shared 10.81.0.1:9010", "send 9010", "pause 250", "close sender",
                                               "open shared 10.81.0.2:9010", "send 9010", "pause 250", "close sender",
                                               "open shared 10.81.0.2:9010", "send 9010", "pause 250",
                                               "close sender" };
        // A failed bind leaves no sender to close, hence no "close sender" step, yet the second
        // try and the next address still follow.
        QTest::newRow("binds fail") << false
                                    << QStringList{ "open shared 10.81.0.1:9010", "bind failed", "pause 250",
                                                    "open shared 10.81.0.1:9010", "bind failed", "pause 250",
                                                    "open shared 10.81.0.2:9010", "bind failed", "pause 250",
                                                    "open shared 10.81.0.2:9010", "bind failed", "pause 250" };
    }
    void twoSendsPerLocalAddressOverTheWire()
    {
        QFETCH(bool, binds);
        QFETCH(QStringList, steps);
        auto log = std::make_shared<WireLog>();
        // Must be set before the broadcast, since the wire consults the log when a sender is
        // opened.
        log->senderBinds = binds;
        RecordingWire wire(log);
        const QByteArray packet = hex("00001002") + zeros(125);
        const int sent = broadcastGlintSetIpPacket(
            packet, { QHostAddress(QStringLiteral("10.81.0.1")), QHostAddress(QStringLiteral("10.81.0.2")) }, wire);
        QCOMPARE(log->steps, steps);
        if (binds) {
            // The return value counts packets sent, not attempts: two addresses with two sends
            // each give 4, and failed binds give 0.
            QCOMPARE(sent, 4);
            QCOMPARE(log->sent, QList<QByteArray>() << packet << packet << packet << packet);
        } else {
            QCOMPARE(sent, 0);
            QVERIFY(log->sent.isEmpty());
        }
    }

    void closedWireStopsTheSends()
    {
        auto log = std::make_shared<WireLog>();
        // The lambda holds the wire by reference, which works because it runs only inside the
        // broadcast call below, while the wire is alive.
        RecordingWire wire(log);
        // The dialog is closed during the first pause.
        log->onPause = [&wire](int) { wire.interrupt(); };
        const int sent = broadcastGlintSetIpPacket(zeros(129), { QHostAddress(QStringLiteral("10.81.0.1")) }, wire);
        QCOMPARE(sent, 1);
        // The interrupted pause still ends with the sender closed, and the second send to the same
        // address is never opened. The parentheses around the braces keep the commas from
        // splitting the macro's arguments.
        QCOMPARE(log->steps, QStringList({ "open shared 10.81.0.1:9010", "send 9010", "pause 250", "close sender" }));
    }

    void noLocalAddressSendsNothing()
    {
        auto log = std::make_shared<WireLog>();
        RecordingWire wire(log);
        QCOMPARE(broadcastGlintSetIpPacket(zeros(129), {}, wire), 0);
        QVERIFY(log->steps.isEmpty());
    }
};

// The guiless main provides a core application and its event loop without a display. The moc
// include after it is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestGlintSetIp)
#include "tst_glintsetip.moc"
