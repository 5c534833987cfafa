// Checks the simulator's side of the maker's packet against byte offsets
// written out here by hand, and the site-file checks that keep a lab site
// from silently meaning something else.

#include "Device.h"
#include "Family.h"
#include "Site.h"
#include "SiteGenerator.h"
#include "families/MakerPacket.h"
#include "families/QzFamily.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace MakerPacket;

namespace {

// The return value of parseMac is dropped here, so callers must pass a well-formed address;
// answerLayout, which parses its own device's address, checks the result.
QByteArray mac(const char *text)
{
    QByteArray bytes;
    Device::parseMac(QLatin1String(text), &bytes);
    return bytes;
}

// QByteArray::at gives a char, which is signed on many platforms. Without the cast a checksum of
// 0x8d would compare as -115 instead of 141.
quint8 at(const QByteArray &packet, int offset)
{
    return quint8(packet.at(offset));
}

// Offsets in the tests count from the start of the payload, which follows a 48-byte header:
// payload offset 0x050 is byte 128 of the packet. If the packet ends too early, mid returns fewer
// bytes and the size difference fails the comparison.
QByteArray field(const QByteArray &packet, int payloadOffset, int size)
{
    return packet.mid(48 + payloadOffset, size);
}

QByteArray zeroFilled(const QByteArray &text, int size)
{
    return text + QByteArray(size - text.size(), '\0');
}

} // namespace

// Qt Test calls a slot once for each row that the slot of the same name ending in _data adds, and
// does not run the _data slot as a test itself. QFETCH finds a column by its name and type, so
// both must agree between the two slots.
class TestDeviceSim : public QObject
{
    Q_OBJECT

private slots:
    void searchProbeHeader_data();
    void searchProbeHeader();
    void answerLayout_data();
    void answerLayout();
    void setNetworkPayloadDecodes();
    void shortDatagramsReadAsZero();
    void siteChecks_data();
    void siteChecks();
    void generatedSiteLoadsBack();
};

void TestDeviceSim::searchProbeHeader_data()
{
    QTest::addColumn<quint32>("counter");
    QTest::addColumn<QByteArray>("sourceMac");
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<int>("checksum");

    // 142 is the sum of the fixed bytes: magic, the two header words, 0x42, 0x51.
    QTest::newRow("counter 0") << 0u << mac("00:11:22:33:44:55") << QByteArray::fromHex("00000000") << 0x8d;
    // The MAC bytes add up to 0xff, so the sum is 142 + 255 + 5 = 402 = 0x192, of which the low
    // byte 0x92 is kept. The 142 is itself a low byte: the fixed bytes add up to 654.
    QTest::newRow("counter 5") << 5u << mac("00:11:22:33:44:55") << QByteArray::fromHex("05000000") << 0x92;
    // A counter above 0xff is written high byte first and then padded with zeros on the right:
    // 0x1ab becomes 01 ab 00 00, neither plain little-endian nor plain big-endian. The sum is 569
    // = 0x239, so the checksum is 0x39.
    QTest::newRow("counter 0x1ab") << 0x1abu << mac("00:11:22:33:44:55") << QByteArray::fromHex("01ab0000")
                                   << ((142 + 0xff + 0x01 + 0xab) & 0xff);
    // 142 + 0x7c is 266 = 0x10a. The carry is dropped, leaving a checksum with a single
    // significant hex digit.
    QTest::newRow("checksum below 0x10") << 0u << mac("00:00:00:00:00:7c") << QByteArray::fromHex("00000000") << 0x0a;
}

void TestDeviceSim::searchProbeHeader()
{
    QFETCH(quint32, counter);
    QFETCH(QByteArray, sourceMac);
    QFETCH(QByteArray, sequence);
    QFETCH(int, checksum);

    QCOMPARE(encodeSequence(counter), sequence);
    // The six zero bytes passed last add nothing to the sum, so the expected checksums depend only
    // on the fixed bytes, the sequence and the source MAC.
    const QByteArray probe = buildPacket(Search, 0x51, 0, sequence, sourceMac, QByteArray(6, '\0'));
    QCOMPARE(probe.size(), 1024);
    QCOMPARE(probe.left(16), QByteArray::fromHex("b6af4e4600000000") + sequence + QByteArray::fromHex("01000100"));
    QCOMPARE(int(at(probe, 46)), checksum);
    QCOMPARE(int(at(probe, 47)), checksum);

    const Header header = readHeader(probe);
    QVERIFY(header.magicOk);
    QCOMPARE(header.command, quint32(0x42));
    QCOMPARE(header.sourceMac, sourceMac);
    // The packet already carries its checksum at bytes 46 and 47. Getting the same value again
    // shows that computeChecksum leaves those two bytes out of the sum.
    QCOMPARE(int(computeChecksum(probe)), checksum);
}

// Two independent switches are covered in two rows: how the DDNS flag is written, as the number 1
// or as the character '1' (0x31), and whether the legacy firmware leaves some fields empty.
void TestDeviceSim::answerLayout_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<QByteArray>("ddnsWord");

    QTest::newRow("binary DDNS word, current fields filled") << "binary" << false << QByteArray::fromHex("01000000");
    QTest::newRow("text DDNS word, legacy firmware") << "text" << true << QByteArray::fromHex("31000000");
}

void TestDeviceSim::answerLayout()
{
    QFETCH(QString, form);
    QFETCH(bool, legacy);
    QFETCH(QByteArray, ddnsWord);

    // This device does not go through the site loader, so prepareDevice has to be called by hand
    // before the payload is built from it.
    Device device;
    device.family = QStringLiteral("QZ");
    device.macText = QStringLiteral("00:1a:2b:3c:4d:5e");
    QVERIFY(Device::parseMac(device.macText, &device.mac));
    device.ip = device.siteIp = QHostAddress(QStringLiteral("10.81.1.7"));
    device.fields = QJsonObject{
        {"model", "QZ-N4200-LONG-MODEL-TEXT"}, {"modelName", "QZ-N4200"}, {"firmware", "4.1.2.200"},
        {"kernel", "3.10.0.1"}, {"addressMode", "P"}, {"gateway", "10.81.0.254"}, {"dns1", "8.8.8.8"},
        {"pppoeUser", "dialer"}, {"legacyAddressFields", legacy},
        {"ddns", QJsonObject{{"enabled", true}, {"provider", "7"}, {"user", "du"}, {"server", "cam.example"}, {"form", form}}},
        {"ports", QJsonObject{{"http", 8080}, {"command", 7000}, {"live", 7001}, {"audio", 7002}, {"download", 7003}, {"recording", 0xfffe}}},
    }.toVariantMap();
    QString error;
    QVERIFY2(QzFamily().prepareDevice(device, &error), qPrintable(error));

    // The probe is built and read back as a received one would be, because the answer takes its
    // sequence and the searcher's MAC from the probe's header.
    Header probe = readHeader(buildPacket(Search, 0x51, 0, QByteArray::fromHex("01ab0000"), mac("00:11:22:33:44:55"),
                                          QByteArray(6, '\0')));
    const QByteArray answer = buildAnswer(probe, device.mac, QzFamily::answerPayload(device));

    QCOMPARE(answer.size(), 1024);
    QCOMPARE(answer.left(4), QByteArray::fromHex("b6af4e46"));
    QCOMPARE(answer.mid(8, 4), QByteArray::fromHex("01ab0000"));
    QCOMPARE(answer.mid(12, 4), QByteArray::fromHex("01000100"));
    QCOMPARE(answer.mid(16, 6), device.mac);
    QCOMPARE(answer.mid(22, 6), mac("00:11:22:33:44:55"));
    QCOMPARE(answer.mid(28, 4), QByteArray::fromHex("42000000"));
    // The sum is worked out here without computeChecksum, so a mistake in that function cannot
    // hide itself. Bytes 46 and 47 hold the result and are skipped.
    quint32 sum = 0;
    for (int i = 0; i < 1024; ++i)
        sum += (i == 46 || i == 47) ? 0 : quint8(answer.at(i));
    QCOMPARE(int(at(answer, 46)), int(sum & 0xff));
    QCOMPARE(int(at(answer, 47)), int(sum & 0xff));

    // Legacy firmware leaves this field and the model name at 0x19b zero. The address at 0x092 is
    // filled in both cases.
    QCOMPARE(field(answer, 0x000, 16), legacy ? QByteArray(16, '\0') : zeroFilled("10.81.1.7", 16));
    QCOMPARE(field(answer, 0x010, 64), zeroFilled("QZ-N4200-LONG-MODEL-TEXT", 64));
    QCOMPARE(field(answer, 0x050, 2), zeroFilled("P", 2));
    QCOMPARE(field(answer, 0x052, 32), zeroFilled("dialer", 32));
    QCOMPARE(field(answer, 0x092, 16), zeroFilled("10.81.1.7", 16));
    // No netmask is among the device's fields, so this value is the one the family code supplies.
    QCOMPARE(field(answer, 0x0a2, 16), zeroFilled("255.255.0.0", 16));
    QCOMPARE(field(answer, 0x0b2, 20), zeroFilled("00:1a:2b:3c:4d:5e", 20));
    QCOMPARE(field(answer, 0x0c6, 16), zeroFilled("10.81.0.254", 16));
    QCOMPARE(field(answer, 0x0d6, 16), zeroFilled("8.8.8.8", 16));
    QCOMPARE(field(answer, 0x0f6, 4), ddnsWord);
    // The provider stays the character '7' in both rows; the form key changes only the enabled
    // word before it.
    QCOMPARE(field(answer, 0x0fa, 4), zeroFilled("7", 4));
    QCOMPARE(field(answer, 0x0fe, 32), zeroFilled("du", 32));
    QCOMPARE(field(answer, 0x13e, 64), zeroFilled("cam.example", 64));
    // Six 16-bit ports, low byte first, in the order command, live, audio, download, http,
    // recording: 7000 is 0x1b58 and is written 58 1b, 8080 is 0x1f90 and is written 90 1f.
    QCOMPARE(field(answer, 0x17e, 12), QByteArray::fromHex("581b591b5a1b5b1b901ffeff"));
    QCOMPARE(field(answer, 0x18a, 4), QByteArray::fromHex("01000a03"));
    QCOMPARE(field(answer, 0x18e, 4), QByteArray::fromHex("c8020104"));
    QCOMPARE(field(answer, 0x19b, 32), legacy ? QByteArray(32, '\0') : zeroFilled("QZ-N4200", 32));
    // The last field ends at 0x19b + 32 = 0x1bb. The 533 bytes from there to the end of the packet
    // must stay zero.
    QCOMPARE(answer.mid(48 + 0x1bb), QByteArray(1024 - 48 - 0x1bb, '\0'));
}

void TestDeviceSim::setNetworkPayloadDecodes()
{
    // Laid out byte by byte as a PC writes it, including a text that fills
    // its whole field right up to the next one.
    QByteArray packet(1024, '\0');
    // It replaces as many bytes as it writes, so the packet stays at 1024 bytes and later offsets
    // do not shift. The header is left zero: readPayload is given no magic to go by.
    auto put = [&](int payloadOffset, const QByteArray &bytes) { packet.replace(48 + payloadOffset, bytes.size(), bytes); };
    put(0x050, "D");
    // This user name has no terminating zero, and the password starts on the very next byte. A
    // decoder that looked only for a zero would return "u" 32 times followed by the password.
    put(0x052, QByteArray(32, 'u'));
    put(0x072, "secret");
    put(0x092, "10.81.2.9");
    put(0x0a2, "255.255.255.255");
    put(0x0b2, "00:1a:2b:3c:4d:5e");
    put(0x0f6, QByteArray::fromHex("01000000"));
    put(0x0fa, QByteArray::fromHex("03000000"));
    put(0x186, QByteArray::fromHex("901f"));
    put(0x18e, QByteArray::fromHex("c8020104"));

    const NetworkPayload p = readPayload(packet);
    QCOMPARE(p.addressMode, QStringLiteral("D"));
    QCOMPARE(p.pppoeUser, QString(32, QLatin1Char('u')));
    QCOMPARE(p.pppoePassword, QStringLiteral("secret"));
    QCOMPARE(p.ipAddress, QStringLiteral("10.81.2.9"));
    QCOMPARE(p.netmask, QStringLiteral("255.255.255.255"));
    QCOMPARE(p.macText, QStringLiteral("00:1a:2b:3c:4d:5e"));
    QCOMPARE(ddnsEnabledValue(p.ddnsEnabled), true);
    QCOMPARE(ddnsProviderValue(p.ddnsProvider), QStringLiteral("3"));
    // A binary provider uses the same byte order as the sequence number: 01 ab 00 00 is 0x1ab, or
    // 427.
    QCOMPARE(ddnsProviderValue(QByteArray::fromHex("01ab0000")), QString::number(0x1ab));
    // The text form of "off" is the character '0', a non-zero byte 0x30, so testing the word for
    // non-zero would read it as on. The explicit length keeps the zeros after it in the array.
    QCOMPARE(ddnsEnabledValue(QByteArray("0\0\0\0", 4)), false);
    QCOMPARE(p.httpPort, quint16(8080));
    QCOMPARE(versionFromBytes(p.serverVersion), QStringLiteral("4.1.2.200"));
    QVERIFY(setNetworkTailIsZero(packet));
    // In a search answer this is where the model name begins; in a set-network packet a single
    // non-zero byte there must be noticed.
    packet[48 + 0x19b] = 'x';
    QVERIFY(!setNetworkTailIsZero(packet));
}

// The ten bytes hold the magic and filler that ends before the command and MAC fields. Anything
// past the end reads as zero at the field's full width, and even an empty datagram must decode.
void TestDeviceSim::shortDatagramsReadAsZero()
{
    const QByteArray stub = QByteArray::fromHex("b6af4e46") + QByteArray(6, '\x7f');
    const Header h = readHeader(stub);
    QVERIFY(h.magicOk);
    QCOMPARE(h.command, quint32(0));
    QCOMPARE(h.targetMac, QByteArray(6, '\0'));
    const NetworkPayload p = readPayload(stub);
    QVERIFY(p.macText.isEmpty());
    QCOMPARE(p.kernelVersion, QByteArray(4, '\0'));
    QVERIFY(readPayload(QByteArray()).ipAddress.isEmpty());
}

void TestDeviceSim::siteChecks_data()
{
    QTest::addColumn<QByteArray>("devices");
    QTest::addColumn<QString>("problem"); // empty: the site loads

    auto site = [](const QByteArray &entries) { return QByteArray("{\"devices\":[") + entries + "]}"; };
    // The closing brace is left off on purpose, so that each row can append its own keys before
    // closing the object.
    const QByteArray qz = R"({"family":"QZ","mac":"00:11:22:33:44:55","ip":"10.81.1.1")";
    QTest::newRow("minimal camera") << site(qz + "}") << QString();
    QTest::newRow("lower-case MAC") << site(R"({"family":"QZ","mac":"aa:bb:cc:dd:ee:0f","ip":"10.81.1.1"})") << QString();
    QTest::newRow("unknown family") << site(R"({"family":"XYZ","mac":"00:11:22:33:44:55","ip":"10.81.1.1"})") << "unknown \"family\"";
    QTest::newRow("bad MAC") << site(R"({"family":"QZ","mac":"00:11:22:33:44","ip":"10.81.1.1"})") << "\"mac\"";
    // The same MAC is written with colons and with dashes, so duplicates have to be found on the
    // parsed address and not on the text. The IP addresses differ, which leaves the MAC as the
    // only clash.
    QTest::newRow("duplicate MAC") << site(qz + "}," + R"({"family":"QZ","mac":"00-11-22-33-44-55","ip":"10.81.1.2"})") << "already used";
    QTest::newRow("bad address") << site(R"({"family":"QZ","mac":"00:11:22:33:44:55","ip":"10.81.1"})") << "\"ip\"";
    QTest::newRow("bad reply mode") << site(qz + R"(,"reply":"multicast"})") << "\"reply\"";
    QTest::newRow("recorder with a camera model") << site(R"({"family":"GLINT","mac":"00:11:22:33:44:55","ip":"10.81.1.1","model":"QZ-N4200"})") << "family GLINT";
    QTest::newRow("camera with a recorder model") << site(qz + R"(,"model":"NR-TZR1600"})") << "family QZ";
    // A legacy device is accepted by its model, even though its modelName has the camera prefix.
    QTest::newRow("legacy recorder listed by its model") << site(R"({"family":"GLINT","mac":"00:11:22:33:44:55","ip":"10.81.1.1","model":"NR-08-RX2","modelName":"QZ-X","legacyAddressFields":true})") << QString();
    // 33 characters are refused and the 32 of the next row are accepted: the packet's field is 32
    // bytes wide and needs no terminating zero.
    QTest::newRow("model name too long") << site(qz + R"(,"modelName":"123456789012345678901234567890123"})") << "modelName";
    QTest::newRow("model name fills its field") << site(qz + R"(,"modelName":"12345678901234567890123456789012"})") << QString();
    QTest::newRow("three-part version") << site(qz + R"(,"firmware":"4.1.2"})") << "firmware";
    QTest::newRow("port out of range") << site(qz + R"(,"ports":{"http":70000}})") << "ports.http";
    QTest::newRow("address mode") << site(qz + R"(,"addressMode":"X"})") << "addressMode";
    QTest::newRow("ddns form") << site(qz + R"(,"ddns":{"form":"hex"}})") << "ddns.form";
    QTest::newRow("not JSON") << QByteArray("{\"devices\":[") << "not valid JSON";
}

void TestDeviceSim::siteChecks()
{
    QFETCH(QByteArray, devices);
    QFETCH(QString, problem);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(devices);
    // Closing flushes the buffered text to disk; the loader opens the file by its path and could
    // otherwise read it short.
    file.close();

    FamilyRegistry registry;
    registerBuiltInFamilies(registry);
    Site site;
    QString error;
    const bool loaded = site.load(path, registry, &error);
    if (problem.isEmpty()) {
        QVERIFY2(loaded, qPrintable(error));
        const Device &first = *site.devices().front();
        // The minimal entry names neither a model name nor ports, so these values show that
        // loading fills in the family's defaults.
        QVERIFY(!first.text(QStringLiteral("modelName")).isEmpty());
        QCOMPARE(first.number(QStringLiteral("ports.command")), qint64(7000));
    } else {
        QVERIFY(!loaded);
        QVERIFY2(error.contains(problem), qPrintable(error));
    }
}

// Writing the generated document to disk and loading it puts the generator's output through the
// same checks as a site file written by hand.
void TestDeviceSim::generatedSiteLoadsBack()
{
    FamilyRegistry registry;
    registerBuiltInFamilies(registry);
    GeneratorOptions options;
    options.mix = QStringLiteral("QZ:300,GLINT:20");
    options.baseIp = QStringLiteral("10.81.0.250"); // crosses the gateway and a .255 host
    QJsonDocument document;
    QString error;
    QVERIFY2(generateSite(registry, options, &document, &error), qPrintable(error));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("generated.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(document.toJson());
    file.close();

    Site site;
    QVERIFY2(site.load(path, registry, &error), qPrintable(error));
    QCOMPARE(int(site.devices().size()), 320);
    QCOMPARE(site.siteAddresses().size(), 320);
    QVERIFY(!site.siteAddresses().contains(QStringLiteral("10.81.0.254")));
    QCOMPARE(site.siteAddresses().at(3), QStringLiteral("10.81.0.253"));
    QCOMPARE(site.siteAddresses().at(4), QStringLiteral("10.81.0.255"));
    QCOMPARE(site.devicesOfKinds({QStringLiteral("GLINT")}).size(), 20);

    // 70000 devices are more than the 65536 addresses of a 16-bit host part.
    options.mix = QStringLiteral("QZ:70000");
    QVERIFY(!generateSite(registry, options, &document, &error));
    options.mix = QStringLiteral("XYZ:3");
    QVERIFY(!generateSite(registry, options, &document, &error));
}

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestDeviceSim)
#include "tst_devicesim.moc"
