/*
 * Checks the 1024-byte QZ packet, a 48-byte header followed by a 976-byte payload, in both
 * directions. On the building side, probes, set-network and reboot packets are compared with bytes
 * written out by hand. On the parsing side, ReplyFixture lays out a reply, parseQzReply() fills a
 * camInfo from it, and the fields are compared. Two tests follow the sequence counter held by
 * CDiscoverDevices from packet to packet, and setNetworkRoundTrip() feeds a built packet back into
 * the parser.
 */
#include "discovery/CDiscoverDevices.h"
#include "base/ProcessState.h"
#include "protocol/QzPacket.h"

#include <QtTest>

using namespace QzPacket;

namespace {

// A device reply laid out by hand from the packet's byte table, so that the
// parser is checked against the layout and not against its own encoder.
class ReplyFixture
{
public:
    // The zero fill makes unset fields read as empty and ends a text that is shorter than its
    // field. The header stays zero as well, and the tests expect the parser to accept such a
    // reply.
    ReplyFixture() : bytes(1024, '\0') {}

    // Offsets count from the start of the payload, so 0x0b2 lands at byte 48 + 178 = 226. Only the
    // bytes of the value are written, without a terminator, so a shorter text over a longer one
    // leaves the old tail in place. Offset plus length has to stay within the 976 payload bytes.
    ReplyFixture &text(int payloadOffset, const QByteArray &value)
    {
        for (int i = 0; i < value.size(); ++i)
            bytes[48 + payloadOffset + i] = value.at(i);
        return *this;
    }
    // The hex pairs are in packet order, so the little-endian port 7000 (0x1b58) is given as 581b.
    ReplyFixture &raw(int payloadOffset, const QByteArray &hex)
    {
        return text(payloadOffset, QByteArray::fromHex(hex));
    }
    // The complete reply that other tests change in a few fields. Its two addresses and two model
    // texts differ, so a test can tell which field the parser took.
    ReplyFixture &standard()
    {
        text(0x000, "10.0.0.7");
        text(0x010, "QZ-C200-LONGER-MODEL-FIELD");
        text(0x050, "S");
        text(0x092, "10.0.0.99");
        text(0x0a2, "255.255.255.0");
        text(0x0b2, "00:11:22:33:44:55");
        text(0x0c6, "10.0.0.1");
        text(0x0d6, "8.8.8.8");
        text(0x0e6, "1.1.1.1");
        raw(0x17e, "581b");     // 7000
        raw(0x180, "591b");     // 7001
        raw(0x182, "5a1b");
        raw(0x184, "5b1b");
        raw(0x186, "5000");     // 80
        raw(0x188, "5c1b");
        raw(0x18a, "01000a03"); // kernel 3.10.0.1
        raw(0x18e, "c8020104"); // server 4.1.2.200
        text(0x19b, "QZ-C200");
        return *this;
    }

    QByteArray bytes;
};

} // namespace

class TestQzPacket : public QObject
{
    Q_OBJECT

private slots:
    // The counter is written as hex digits, padded to an even count, and the digit pairs fill the
    // four bytes from the left. 0x1ab becomes 01 ab 00 00, where little-endian would give ab 01 00
    // 00. Up to 255 both forms agree; 256 gives the same bytes as 1.
    void sequenceEncoding_data()
    {
        QTest::addColumn<quint32>("counter");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("zero") << 0u << QByteArray::fromHex("00000000");
        QTest::newRow("5 reads as little-endian") << 5u << QByteArray::fromHex("05000000");
        QTest::newRow("255") << 255u << QByteArray::fromHex("ff000000");
        QTest::newRow("256 is not little-endian") << 256u << QByteArray::fromHex("01000000");
        QTest::newRow("0x1ab") << 0x1abu << QByteArray::fromHex("01ab0000");
        QTest::newRow("eight digits") << 0x12345678u << QByteArray::fromHex("12345678");
    }
    void sequenceEncoding()
    {
        QFETCH(quint32, counter);
        QFETCH(QByteArray, bytes);
        QCOMPARE(encodeSequence(counter).toHex(), bytes.toHex());
    }

    // The checksum is the low byte of the sum of the other packet bytes. For counter 0 and the
    // first MAC the sum is 909 = 0x38d, which leaves 0x8d. Counter 0x1ab adds 0x01 + 0xab = 172,
    // giving 1081 = 0x439 and so 0x39.
    void searchProbe_data()
    {
        QTest::addColumn<QString>("sourceMac");
        QTest::addColumn<quint32>("counter");
        QTest::addColumn<QByteArray>("sequence");
        QTest::addColumn<int>("checksum");
        QTest::newRow("counter 0") << "00:11:22:33:44:55" << 0u << QByteArray::fromHex("00000000") << 0x8d;
        QTest::newRow("counter 0x1ab") << "00:11:22:33:44:55" << 0x1abu << QByteArray::fromHex("01ab0000") << 0x39;
        // A sum below 0x10 still takes a whole byte in each place.
        QTest::newRow("small checksum") << "7c:00:00:00:00:00" << 0u << QByteArray::fromHex("00000000") << 0x0a;
        QTest::newRow("no interface") << "" << 1u << QByteArray::fromHex("01000000") << 0x8f;
    }
    void searchProbe()
    {
        QFETCH(QString, sourceMac);
        QFETCH(quint32, counter);
        QFETCH(QByteArray, sequence);
        QFETCH(int, checksum);

        const QString hex = searchProbeHex(makeSearchHeader(sourceMac), counter);
        QCOMPARE(hex.size(), 2048);
        const QByteArray packet = QByteArray::fromHex(hex.toLatin1());
        QCOMPARE(packet.size(), 1024);

        QByteArray expected(1024, '\0');
        expected.replace(0, 4, QByteArray::fromHex("b6af4e46"));
        expected.replace(8, 4, sequence);
        expected.replace(12, 4, QByteArray::fromHex("01000100"));
        // Padding to six bytes keeps the array at 1024 when the MAC is empty; replacing six bytes
        // with none would shift everything behind them. remove() changes sourceMac itself, so the
        // probe has to be built before this line.
        expected.replace(16, 6, QByteArray::fromHex(sourceMac.remove(QLatin1Char(':')).toLatin1()).leftJustified(6, '\0'));
        expected.replace(28, 5, QByteArray::fromHex("4200000051"));
        expected[46] = static_cast<char>(checksum);
        expected[47] = static_cast<char>(checksum);
        QCOMPARE(packet.toHex(), expected.toHex());
    }

    // Building a probe uses the current counter and then adds one; incrementQZSequence() adds one
    // without building anything. From 0x1ab the first probe leaves 0x1ac, the increment makes it
    // 0x1ad, and the second probe carries that and leaves 0x1ae.
    void engineProbeAdvancesCounter()
    {
        CDiscoverDevices engine;
        engine.packetSequence = 0x1ab;
        const QByteArray first = QByteArray::fromHex(engine.buildDiscoveryPacketHex().toLatin1());
        QCOMPARE(engine.packetSequence, 0x1ac);
        QCOMPARE(first.mid(8, 4).toHex(), QByteArray("01ab0000"));
        engine.incrementQZSequence();
        const QByteArray second = QByteArray::fromHex(engine.buildDiscoveryPacketHex().toLatin1());
        QCOMPARE(second.mid(8, 4).toHex(), QByteArray("01ad0000"));
        QCOMPARE(engine.packetSequence, 0x1ae);
    }

    // One counter for the run: a dialog's round builds its packets with the
    // engine's current value, and the engine's next probe counts on from
    // where the dialog left it.
    void sequenceIsSharedByEngineAndDialogs()
    {
        CDiscoverDevices engine;
        QzSequence &sequence = engine.packetSequence;
        sequence = 0x1ab;

        QzNetworkSettings s;
        s.macText = QStringLiteral("00:11:22:33:44:55");
        // Unlike the probe, these builders leave the counter alone, so set-network and reboot
        // carry the same number until incrementQZSequence() is called.
        const QByteArray set = buildSetNetworkPacket("aa:bb:cc:dd:ee:ff", "00:11:22:33:44:55", sequence, s);
        const QByteArray reboot = buildRebootPacket("aa:bb:cc:dd:ee:ff", "00:11:22:33:44:55", sequence);
        QCOMPARE(set.mid(8, 4).toHex(), QByteArray("01ab0000"));
        QCOMPARE(reboot.mid(8, 4).toHex(), QByteArray("01ab0000"));
        QCOMPARE(sequence.current(), 0x1abu);

        // The round is over: the dialog moves the engine's counter on.
        engine.incrementQZSequence();
        const QByteArray probe = QByteArray::fromHex(engine.buildDiscoveryPacketHex().toLatin1());
        QCOMPARE(probe.mid(8, 4).toHex(), QByteArray("01ac0000"));
        QCOMPARE(sequence.current(), 0x1adu);
    }

    // The parser takes the recorder table it is given, and reads no
    // settings itself.
    void recorderTableComesFromTheSettingsGiven()
    {
        // Padding to 32 bytes wipes the rest of the fixture's QZ-C200; without it the name would
        // read TZR-770.
        const QByteArray datagram = ReplyFixture().standard().text(0x19b, QByteArray("TZR-77").leftJustified(32, '\0')).bytes;
        ReplyParserSettings settings;
        settings.recorderModels = { { QStringLiteral("TZR-77"), QStringLiteral("Yard recorder") } };
        camInfo info;
        QVERIFY(parseQzReply(datagram, ClassAll, info, settings));
        QCOMPARE(info.model, QStringLiteral("Yard recorder"));
        QCOMPARE(info.type, QStringLiteral("GLINT"));
        QVERIFY(parseQzReply(datagram, ClassAll, info));
        QCOMPARE(info.model, QStringLiteral("TZR-77"));
    }

    void le16()
    {
        const char http[2] = { 0x50, 0x00 };
        // Where char is signed, 0xff is -1, so the bytes must be read as unsigned to reach 255 +
        // 255 * 256 = 65535.
        const char top[2] = { char(0xff), char(0xff) };
        QCOMPARE(le16ToDecimal(http), QStringLiteral("80"));
        QCOMPARE(le16ToDecimal(top), QStringLiteral("65535"));
    }

    // One stored value can serve two fields: the bytes at 0x18e give version and serverVersion,
    // those at 0x186 give httpPort and webPort. Address and model come from 0x000 and 0x19b
    // because both are filled here.
    void replyFields()
    {
        camInfo info;
        QVERIFY(parseQzReply(ReplyFixture().standard().bytes, ClassAll, info));
        QCOMPARE(info.type, QStringLiteral("QZ"));
        QCOMPARE(info.ip, QStringLiteral("10.0.0.7"));
        QCOMPARE(info.mac, QStringLiteral("00:11:22:33:44:55"));
        QCOMPARE(info.name, QStringLiteral("QZ-C200"));
        QCOMPARE(info.model, QStringLiteral("QZ-C200"));
        QCOMPARE(info.netmask, QStringLiteral("255.255.255.0"));
        QCOMPARE(info.gateway, QStringLiteral("10.0.0.1"));
        QCOMPARE(info.dhcp, QStringLiteral("false"));
        QCOMPARE(info.version, QStringLiteral("4.1.2.200"));
        QCOMPARE(info.serverVersion, QStringLiteral("4.1.2.200"));
        QCOMPARE(info.kernelVersion, QStringLiteral("3.10.0.1"));
        QCOMPARE(info.dns, QStringLiteral("8.8.8.8"));
        QCOMPARE(info.altDns, QStringLiteral("1.1.1.1"));
        QCOMPARE(info.commandPort, QStringLiteral("7000"));
        QCOMPARE(info.livePort, QStringLiteral("7001"));
        QCOMPARE(info.audioPort, QStringLiteral("7002"));
        QCOMPARE(info.downloadPort, QStringLiteral("7003"));
        QCOMPARE(info.recordingPort, QStringLiteral("7004"));
        QCOMPARE(info.httpPort, QStringLiteral("80"));
        QCOMPARE(info.webPort, QStringLiteral("80"));
        QCOMPARE(info.serialNumber, QStringLiteral("N/A"));
        QVERIFY(!info.authRequired);
        QVERIFY(!info.ddnsEnabled);
    }

    void replyVariants_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("dhcp");

        ReplyFixture legacy;
        legacy.standard();
        legacy.bytes.replace(48, 16, QByteArray(16, '\0'));          // no current address
        QTest::newRow("empty current address") << legacy.bytes << "10.0.0.99" << "QZ-C200-LONGER-MODEL-FIELD" << "false";

        ReplyFixture noName;
        noName.standard();
        noName.bytes.replace(48 + 0x19b, 32, QByteArray(32, '\0'));  // no model name
        QTest::newRow("empty model name") << noName.bytes << "10.0.0.99" << "QZ-C200-LONGER-MODEL-FIELD" << "false";

        // The fallback model is the first 32 bytes of the 64-byte field.
        ReplyFixture longModel;
        longModel.standard().text(0x010, QByteArray(64, 'M'));
        longModel.bytes.replace(48, 16, QByteArray(16, '\0'));
        QTest::newRow("fallback model is 32 bytes") << longModel.bytes << "10.0.0.99" << QString(32, 'M') << "false";

        QTest::newRow("DHCP") << ReplyFixture().standard().text(0x050, "D").bytes << "10.0.0.7" << "QZ-C200" << "true";
        QTest::newRow("PPPoE is not DHCP") << ReplyFixture().standard().text(0x050, "P").bytes << "10.0.0.7" << "QZ-C200" << "false";
    }
    void replyVariants()
    {
        QFETCH(QByteArray, datagram);
        camInfo info;
        QVERIFY(parseQzReply(datagram, ClassAll, info));
        QTEST(info.ip, "ip");
        QTEST(info.model, "model");
        QTEST(info.dhcp, "dhcp");
    }

    // A name with PLQ, TZR, -RJ9X2 or -RX2 in it makes the device GLINT, and the rows without such
    // a marker are QZ. keptBy lists the classes that let the reply through; the others have to
    // reject it.
    void familyAndClassFilter_data()
    {
        QTest::addColumn<QByteArray>("modelName");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("shownModel");
        QTest::addColumn<QList<int>>("keptBy");

        const QList<int> qzClasses{ ClassAll, ClassQzCamera };
        const QList<int> glintClasses{ ClassAll, ClassKestra };
        QTest::newRow("camera") << QByteArray("QZ-C200") << "QZ" << "QZ-C200" << qzClasses;
        QTest::newRow("PLQ") << QByteArray("AB-PLQ16") << "GLINT" << "AB-PLQ16" << glintClasses;
        QTest::newRow("TZR") << QByteArray("TZR-9") << "GLINT" << "TZR-9" << glintClasses;
        QTest::newRow("-RJ9X2") << QByteArray("K-RJ9X2") << "GLINT" << "K-RJ9X2" << glintClasses;
        QTest::newRow("-RX2") << QByteArray("K-RX2") << "GLINT" << "K-RX2" << glintClasses;
        QTest::newRow("markers are case-sensitive") << QByteArray("k-rx2") << "QZ" << "k-rx2" << qzClasses;
        QTest::newRow("recorder table") << QByteArray("TZR-N0816") << "GLINT" << "GLINT NVR 8CH (TZR-N0816)" << glintClasses;
    }
    void familyAndClassFilter()
    {
        QFETCH(QByteArray, modelName);
        QFETCH(QString, family);
        QFETCH(QString, shownModel);
        QFETCH(QList<int>, keptBy);

        const QByteArray datagram = ReplyFixture().standard().text(0x19b, modelName.leftJustified(32, '\0')).bytes;
        // The loop relies on consecutive class values from ClassAll to ClassOnvif; a class added
        // behind ClassOnvif would not be tested.
        for (int cls = ClassAll; cls <= ClassOnvif; ++cls) {
            camInfo info;
            const bool kept = parseQzReply(datagram, cls, info);
            QVERIFY2(kept == keptBy.contains(cls), qPrintable(QStringLiteral("class %1").arg(cls)));
            if (kept) {
                QCOMPARE(info.type, family);
                QCOMPARE(info.model, shownModel);
                QCOMPARE(info.name, shownModel);
            }
        }
    }

    // Both fields can hold text digits or binary bytes, and the parser has to tell them apart. A
    // text provider is kept as it stands, so 12 stays 12, while a binary one is turned into
    // decimal, so 0x10 becomes 16. A binary zero gives an empty provider, not 0.
    void ddnsForms_data()
    {
        QTest::addColumn<QByteArray>("enabledField");
        QTest::addColumn<QByteArray>("providerField");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("provider");
        QTest::newRow("text on") << QByteArray("1") << QByteArray("3") << true << "3";
        QTest::newRow("text off") << QByteArray("0") << QByteArray("3") << false << "3";
        QTest::newRow("text hex") << QByteArray("a") << QByteArray("12") << true << "12";
        QTest::newRow("binary on, as set-network writes it") << QByteArray::fromHex("01000000")
                                                             << QByteArray::fromHex("01000000") << true << "1";
        QTest::newRow("binary off") << QByteArray::fromHex("00000000") << QByteArray::fromHex("00000000") << false << "";
        QTest::newRow("binary provider 0x10") << QByteArray::fromHex("01000000") << QByteArray::fromHex("10000000")
                                              << true << "16";
    }
    void ddnsForms()
    {
        QFETCH(QByteArray, enabledField);
        QFETCH(QByteArray, providerField);
        ReplyFixture fixture;
        fixture.standard().text(0x0f6, enabledField).text(0x0fa, providerField);
        camInfo info;
        QVERIFY(parseQzReply(fixture.bytes, ClassAll, info));
        QTEST(info.ddnsEnabled, "enabled");
        QTEST(info.ddnsServerIndex, "provider");
    }

    void rejectedAndMalformed()
    {
        camInfo info;
        // Our own probe comes back with an empty payload.
        const QByteArray probe = QByteArray::fromHex(searchProbeHex(makeSearchHeader("00:11:22:33:44:55"), 0).toLatin1());
        QVERIFY(!parseQzReply(probe, ClassAll, info));
        QVERIFY(!parseQzReply(QByteArray(), ClassAll, info));

        // Cut the reply at every length: never a read past the end, and a
        // record only once the whole MAC text is there.
        const QByteArray full = ReplyFixture().standard().bytes;
        for (int length = 0; length <= full.size(); ++length) {
            camInfo cut;
            const bool kept = parseQzReply(full.left(length), ClassAll, cut);
            // The MAC text starts at 48 + 178 = 226 and has 17 characters, so 242 bytes are
            // rejected and 243 are accepted. Fields behind it, such as ports and model name, may
            // be missing.
            QCOMPARE(kept, length >= 48 + 0x0b2 + 17);
        }

        // A text that fills its field has no terminating zero and does not
        // run into the next field.
        ReplyFixture full16;
        // Exactly 16 characters, so the last one touches the MAC field at 0x0b2. Reading on to the
        // next zero would return netmask and MAC as one text.
        full16.standard().text(0x0a2, "255.255.255.2551");
        QVERIFY(parseQzReply(full16.bytes, ClassAll, info));
        QCOMPARE(info.netmask, QStringLiteral("255.255.255.2551"));
        QCOMPARE(info.mac, QStringLiteral("00:11:22:33:44:55"));

        // Bytes past 1024 are not part of the packet.
        QByteArray oversized = ReplyFixture().standard().bytes;
        oversized.append(QByteArray(65507 - 1024, 'x'));
        QVERIFY(parseQzReply(oversized, ClassAll, info));
        QCOMPARE(info.ip, QStringLiteral("10.0.0.7"));
    }

    // Texts are cut to their field, so 70 M become 64, and blanks around the address are dropped.
    // Ports are little-endian, 8080 = 0x1f90 giving 90 1f, and a port that is no number becomes 0.
    // The provider is written like the counter, 0x1ab giving 01 ab 00 00.
    void setNetworkLayout()
    {
        QzNetworkSettings s;
        s.model = QString(70, QLatin1Char('M'));   // longer than its field
        s.addressMode = QStringLiteral("S");
        s.ipAddress = QStringLiteral(" 10.0.0.50 ");
        s.netmask = QStringLiteral("255.255.0.0");
        s.macText = QStringLiteral("00:11:22:33:44:55");
        s.gateway = QStringLiteral("10.0.0.1");
        s.dns1 = QStringLiteral("8.8.4.4");
        s.ddnsEnabled = true;
        s.ddnsProvider = 0x1ab;
        s.commandPort = QStringLiteral("7000");
        s.httpPort = QStringLiteral("8080");
        s.recordingPort = QStringLiteral("not a port");
        s.kernelVersion = QStringLiteral("3.10.0.1");
        s.serverVersion = QStringLiteral("4.1.2.200");

        const QByteArray p = buildSetNetworkPacket("aa:bb:cc:dd:ee:ff", "00:11:22:33:44:55", 7, s);
        QCOMPARE(p.size(), 1024);
        // 9a 01 is 410 in little-endian, the same offset from which the payload is checked to be
        // zero below. The two MACs stand in the order of the arguments.
        QCOMPARE(p.mid(0, 48).toHex(),
                 QByteArray("b6af4e46" "9a010000" "07000000" "0100" "0100" "aabbccddeeff" "001122334455"
                            "43000000" "46" "00000000000000000000000000" "8f8f"));
        const QByteArray payload = p.mid(48);
        QCOMPARE(payload.mid(0x000, 16), QByteArray(16, '\0'));
        QCOMPARE(payload.mid(0x010, 64), QByteArray(64, 'M'));
        QCOMPARE(payload.mid(0x050, 2), QByteArray("S\0", 2));
        QCOMPARE(payload.mid(0x092, 16), QByteArray("10.0.0.50").leftJustified(16, '\0'));
        QCOMPARE(payload.mid(0x0f6, 4).toHex(), QByteArray("01000000"));
        QCOMPARE(payload.mid(0x0fa, 4).toHex(), QByteArray("01ab0000"));
        QCOMPARE(payload.mid(0x17e, 2).toHex(), QByteArray("581b"));
        QCOMPARE(payload.mid(0x186, 2).toHex(), QByteArray("901f"));
        QCOMPARE(payload.mid(0x188, 2).toHex(), QByteArray("0000"));
        QCOMPARE(payload.mid(0x18a, 4).toHex(), QByteArray("01000a03"));
        QCOMPARE(payload.mid(0x18e, 4).toHex(), QByteArray("c8020104"));
        QCOMPARE(payload.mid(410), QByteArray(976 - 410, '\0'));

        quint32 sum = 0;
        // Bytes 46 and 47 hold the checksum itself and are left out; the rest of the header and
        // the whole payload count.
        for (int i = 0; i < p.size(); ++i)
            sum += (i == 46 || i == 47) ? 0 : quint8(p.at(i));
        QCOMPARE(quint8(p.at(46)), quint8(sum & 0xff));
        QCOMPARE(p.at(46), p.at(47));
    }

    // What set-network writes must read back the same, or the next change
    // made from the table would silently undo the DDNS settings.
    void setNetworkRoundTrip()
    {
        QzNetworkSettings s;
        s.model = QStringLiteral("QZ-C200");
        s.addressMode = QStringLiteral("D");
        s.ipAddress = QStringLiteral("10.0.0.50");
        s.macText = QStringLiteral("00:11:22:33:44:55");
        s.ddnsEnabled = true;
        s.ddnsProvider = 2;
        s.ddnsUser = QStringLiteral("user");
        s.ddnsServerName = QStringLiteral("cam1");
        s.kernelVersion = QStringLiteral("3.10.0.1");
        s.serverVersion = QStringLiteral("4.1.2.200");
        s.httpPort = QStringLiteral("80");
        QByteArray reply = buildSetNetworkPacket("aa:bb:cc:dd:ee:ff", "00:11:22:33:44:55", 1, s);

        camInfo info;
        // The built packet has no text at 0x000 or 0x19b, so the parser takes the address from
        // 0x092, the fallback shown in replyVariants_data(). macText has to be set above, because
        // a packet without a MAC text gives no record.
        QVERIFY(parseQzReply(reply, ClassAll, info));
        QCOMPARE(info.ip, QStringLiteral("10.0.0.50"));
        QCOMPARE(info.dhcp, QStringLiteral("true"));
        QVERIFY(info.ddnsEnabled);
        QCOMPARE(info.ddnsServerIndex, QStringLiteral("2"));
        QCOMPARE(info.ddnsUser, QStringLiteral("user"));
        QCOMPARE(info.ddnsVideoServer, QStringLiteral("cam1"));
        QCOMPARE(info.kernelVersion, s.kernelVersion);
        QCOMPARE(info.serverVersion, s.serverVersion);
    }

    // A reboot packet is a header with an empty payload, and byte 28 is 0x52 where set-network has
    // 0x43. With counter 0x1ab the bytes sum to 2361 = 9 * 256 + 57, so both checksum bytes are
    // 0x39.
    void rebootLayout()
    {
        const QByteArray p = buildRebootPacket("aa:bb:cc:dd:ee:ff", "00:11:22:33:44:55", 0x1ab);
        QCOMPARE(p.size(), 1024);
        QCOMPARE(p.mid(0, 46).toHex(),
                 QByteArray("b6af4e46" "00000000" "01ab0000" "0100" "0100" "aabbccddeeff" "001122334455"
                            "52000000" "46" "00000000000000000000000000"));
        QCOMPARE(p.mid(46, 2).toHex(), QByteArray("3939"));
        QCOMPARE(p.mid(48), QByteArray(976, '\0'));
    }
};

// The macro creates a QCoreApplication, so the tests run without a display. The moc include below
// has to stay, because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestQzPacket)
#include "tst_qzpacket.moc"
