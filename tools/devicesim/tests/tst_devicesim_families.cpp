// The simulator's side of the other families, checked against byte offsets
// written out here by hand, and its HTTP pieces: the request reader, the
// query decoding and the Digest check that the lab tests lean on.

#include "RouteFixture.h"

#include "Device.h"
#include "Family.h"
#include "Site.h"
#include "SiteGenerator.h"
#include "families/EncpFamily.h"
#include "families/HitronFamily.h"
#include "families/OmvFamily.h"
#include "families/OstrelFamily.h"
#include "families/RecordFamily.h"
#include "families/TruenFamily.h"
#include "http/HttpAuth.h"
#include "http/HttpMessage.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a fixed-width text field: "80" at size 56 gives two characters and 54 zeros. A text as
// long as size gets no terminator. A longer one comes back uncut, as a negative count makes an
// empty array, and then fails the comparison by its length.
QByteArray zeroFilled(const QByteArray &text, int size)
{
    return text + QByteArray(size - text.size(), '\0');
}

// A device as the site file would give it, prepared by its family.
Device prepared(const Family &family, const QString &kind, const char *mac, const char *ip, const QJsonObject &fields)
{
    Device device = route::device(kind, QLatin1String(mac), fields, QLatin1String(ip));
    QString error;
    // A refusal is only logged and the device is returned anyway, so a failed layout check is best
    // read together with this warning.
    if (!family.prepareDevice(device, &error))
        qWarning("prepareDevice: %s", qPrintable(error));
    return device;
}

// Gives lowercase hex and not the 16 raw bytes, because Digest feeds the hex text of one hash into
// the next.
QByteArray md5(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// The devices text goes between the list's brackets as it stands: several entries need their own
// commas, and an empty text gives a site with no devices. The file is flushed and closed when the
// local QFile goes out of scope, so the caller can load it at once. The path is good for as long
// as dir lives, since QTemporaryDir deletes its directory at the end.
bool writeSite(const QTemporaryDir &dir, const QByteArray &devices, QString *path)
{
    *path = dir.filePath(QStringLiteral("site.json"));
    QFile file(*path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("{\"devices\":[" + devices + "]}");
    return true;
}

} // namespace

// Qt Test runs the slots in the order declared here and calls a slot ending in _data first, to
// supply the rows for the test of the same name. The class has no fields, so the tests do not
// depend on one another.
class TestDeviceSimFamilies : public QObject
{
    Q_OBJECT

private slots:
    void recordAnswerLayout();
    void recordRequestDecodes();
    void hitronAnswerLayout();
    void truenAnswerBytes();
    void ostrelReplyLayout();
    void encpReplyLayout_data();
    void encpReplyLayout();
    void omvAnswerText();
    void queryDecodesOnce();
    void requestReader_data();
    void requestReader();
    void digestCheck_data();
    void digestCheck();
    void basicCheck();
    void siteChecks_data();
    void siteChecks();
    void spareAddresses_data();
    void spareAddresses();
    void mixedGeneratedSiteLoadsBack();
};

// Compares one encoded state record field by field. The fields differ in value where they can, so
// that a shifted offset or a swapped port shows up in the comparison.
void TestDeviceSimFamilies::recordAnswerLayout()
{
    RecordFamily family;
    // Exactly 64 bytes, the full width of the product field, so the text must go out without a
    // terminator and without spilling into the firmware field at 192. The size check guards the
    // test's own text against edits.
    const QByteArray product = "Halvard iSCSI Rack with a product text that fills 64 bytes......";
    QCOMPARE(product.size(), 64);
    Device device = prepared(family, QStringLiteral("iSCSI"), "00:1c:a8:41:00:03", "10.81.4.3",
                             {{"model", "HR-8000"}, {"product", QString::fromLatin1(product)}, {"firmware", "3.0.2"},
                              {"linkState", 1}, {"dhcp", true}, {"gateway", "10.81.0.254"}, {"dns", "8.8.8.8"},
                              {"reserved", 0xab},
                              {"ports", QJsonObject{{"web", 8080}, {"control", 0x1234}, {"video", 3}, {"audioRx", 4},
                                                    {"audioTx", 0xfffe}}},
                              {"registered", true},
                              {"registration", QJsonObject{{"registrantType", "Installer"}, {"company", "Northwind"},
                                                           {"fullName", "Dana"}, {"email", "d@example.com"},
                                                           {"phone", "5550142"}}}});
    const QByteArray a = RecordPacket::encode(RecordFamily::stateRecord(device, 3, 0));
    // 371 bytes of fixed record plus 288 of registration: one field of 32 and four of 64.
    QCOMPARE(a.size(), 659);
    QCOMPARE(a.mid(0, 8), QByteArray::fromHex("0300000000000000"));
    QCOMPARE(a.mid(8, 64), QByteArray(64, '\0')); // no account in answers
    QCOMPARE(a.mid(72, 24), zeroFilled("00:1c:a8:41:00:03", 24));
    QCOMPARE(a.mid(96, 32), zeroFilled("HR-8000", 32));
    QCOMPARE(a.mid(128, 64), product);
    QCOMPARE(a.mid(192, 32), zeroFilled("3.0.2", 32));
    QCOMPARE(a.mid(224, 8), QByteArray::fromHex("0100000001000000"));
    QCOMPARE(a.mid(232, 32), zeroFilled("10.81.4.3", 32));
    // No netmask was given in the fields above, so this text comes from a default.
    QCOMPARE(a.mid(264, 32), zeroFilled("255.255.0.0", 32));
    QCOMPARE(a.mid(296, 32), zeroFilled("10.81.0.254", 32));
    QCOMPARE(a.mid(328, 32), zeroFilled("8.8.8.8", 32));
    // Five two-byte ports, low byte first, and one reserved byte: 8080 is 0x1f90 and goes out as
    // 90 1f, 0x1234 as 34 12, then 3, 4, 0xfffe as fe ff, and ab.
    QCOMPARE(a.mid(360, 11), QByteArray::fromHex("901f341203000400feffab"));
    QCOMPARE(a.mid(371, 32), zeroFilled("Installer", 32));
    QCOMPARE(a.mid(403, 64), zeroFilled("Northwind", 64));
    QCOMPARE(a.mid(467, 64), zeroFilled("Dana", 64));
    QCOMPARE(a.mid(531, 64), zeroFilled("d@example.com", 64));
    QCOMPARE(a.mid(595, 64), zeroFilled("5550142", 64));

    // Without registration the record stops right after the reserved byte, at 360 + 11 = 371,
    // instead of carrying the tail filled with zeros.
    device.setValue(QStringLiteral("registered"), false);
    QCOMPARE(RecordPacket::encode(RecordFamily::stateRecord(device, 3, 0)).size(), 371);
}

// Works in the other direction: a request is laid out by hand at the same offsets as the answer
// and must decode to the same fields. Whatever is not put in stays zero and has to read as empty
// or 0.
void TestDeviceSimFamilies::recordRequestDecodes()
{
    QByteArray r(371, '\0');
    // Replaces as many bytes as it writes, so the record keeps its 371 bytes and later offsets
    // stay true. The offset plus the text must lie within the record.
    auto put = [&](int offset, const QByteArray &bytes) { r.replace(offset, bytes.size(), bytes); };
    put(0, QByteArray::fromHex("05000000"));
    put(8, "admin");
    // The password travels as the 16 raw bytes of its MD5, not as hex text, and
    // RecordPacket::passwordField must produce the same form.
    put(40, QByteArray::fromHex("81dc9bdb52d04dc20036dbd8313ed055")); // MD5 of "1234"
    put(72, "00:1C:A8:31:00:01");
    put(228, QByteArray::fromHex("00000000"));
    // The decoder has to stop at the field's width here. If it looked for a zero it would depend
    // on the next field, the netmask at 264, which must come out empty.
    put(232, QByteArray(32, '1')); // fills its field: no terminator
    put(360, QByteArray::fromHex("5000"));
    const RecordPacket::Record decoded = RecordPacket::decode(r);
    QCOMPARE(decoded.command, quint32(5));
    QCOMPARE(decoded.userName, QStringLiteral("admin"));
    QCOMPARE(decoded.passwordDigest, RecordPacket::passwordField(QStringLiteral("1234")));
    QCOMPARE(decoded.macText, QStringLiteral("00:1C:A8:31:00:01"));
    QCOMPARE(decoded.ip, QString(32, QLatin1Char('1')));
    QVERIFY(decoded.netmask.isEmpty());
    QCOMPARE(decoded.webPort, quint16(80));
    QVERIFY(!decoded.registered);

    // A short datagram reads zero past its end.
    const RecordPacket::Record stub = RecordPacket::decode(QByteArray::fromHex("0600"));
    // Only two of the command's four bytes are there; the other two count as zero, which gives 6.
    QCOMPARE(stub.command, quint32(6));
    QVERIFY(stub.macText.isEmpty());
}

// Apart from the command, this packet carries its numbers and flags as text: port 80 is the
// characters "80" and a set flag is the character "1". The sizes below are thus field widths, not
// number widths.
void TestDeviceSimFamilies::hitronAnswerLayout()
{
    HitronFamily family;
    // One character less than the 212-byte model field, the longest text that still leaves room
    // for its terminating zero before the dhcp field at 660.
    const QString longModel(211, QLatin1Char('M'));
    const Device device = prepared(family, QStringLiteral("HITRON"), "00:1c:a8:51:00:01", "10.81.5.64",
                                   {{"model", longModel}, {"firmware", "V5.6"}, {"httpPort", 80}, {"https", true},
                                    {"httpsPort", 8443}, {"dhcp", true}, {"gateway", "10.81.0.254"}});
    const QByteArray a = HitronPacket::encode(HitronFamily::statePacket(device, 1001));
    QCOMPARE(a.size(), 740);
    // 1001 is 0x3e9, written low byte first in four bytes.
    QCOMPARE(a.left(4), QByteArray::fromHex("e9030000"));
    QCOMPARE(a.mid(4, 128), QByteArray(128, '\0'));
    QCOMPARE(a.mid(132, 20), zeroFilled("00:1c:a8:51:00:01", 20));
    QCOMPARE(a.mid(152, 32), zeroFilled("10.81.5.64", 32));
    QCOMPARE(a.mid(184, 56), zeroFilled("80", 56));
    // Ends at 368. The 32 bytes from there to 400 are not compared in the answer; the set-IP
    // request further down carries its new address in them.
    QCOMPARE(a.mid(240, 128), zeroFilled("V5.6", 128));
    QCOMPARE(a.mid(400, 8), zeroFilled("1", 8));
    QCOMPARE(a.mid(408, 40), zeroFilled("8443", 40));
    QCOMPARE(a.mid(448, 212), zeroFilled(longModel.toLatin1(), 212)); // its zero stays inside the room
    QCOMPARE(a.mid(660, 16), zeroFilled("1", 16));
    QCOMPARE(a.mid(676, 32), zeroFilled("255.255.0.0", 32));
    QCOMPARE(a.mid(708, 32), zeroFilled("10.81.0.254", 32));

    // The replaced lengths equal the lengths of the new texts, so the request stays at 740 bytes
    // and the offsets hold. Its command is 0x3ec, or 1004.
    QByteArray setIp(740, '\0');
    setIp.replace(0, 4, QByteArray::fromHex("ec030000"));
    setIp.replace(132, 17, "00:1C:A8:51:00:01");
    setIp.replace(368, 10, "10.81.5.99");
    setIp.replace(660, 1, "0");
    const HitronPacket::Packet request = HitronPacket::decode(setIp);
    QCOMPARE(request.command, quint32(HitronPacket::SetIp));
    QCOMPARE(request.newIpAddress, QStringLiteral("10.81.5.99"));
    // The flag stays the text "0" after decoding and is not turned into a bool.
    QCOMPARE(request.dhcp, QStringLiteral("0"));
}

void TestDeviceSimFamilies::truenAnswerBytes()
{
    TruenFamily family;
    const Device device = prepared(family, QStringLiteral("TRUEN"), "00:1C:A8:71:00:01", "10.81.7.1",
                                   {{"name", "TRUEN-IPC"}, {"firmware", "V2.4.1"}, {"dhcp", true},
                                    {"netmask", "255.255.0.0"}, {"gateway", "10.81.0.254"}, {"dataPort", 9008},
                                    {"httpPort", 8080}, {"replyCommand", "0x1501"}});
    const QByteArray a = TruenPacket::encode(TruenFamily::statePacket(device, 0x1501));
    QCOMPARE(a.size(), 96);
    // The header takes 24 bytes: magic, command 0x1501 with its low byte first, twelve zeros, and
    // the payload length 0x48 = 72, which is the packet's 96 bytes less the header.
    QCOMPARE(a.left(24), QByteArray::fromHex("34523487" "01150000" "000000000000000000000000" "48000000"));
    // Six raw MAC bytes, followed by two zeros that fill the field to eight.
    QCOMPARE(a.mid(24, 8), QByteArray::fromHex("001ca87100010000"));
    // Six four-byte numbers, low byte first: dhcp, address, gateway, netmask, dataPort, httpPort.
    // This order also turns the IPv4 addresses around, so their last part comes first. 9008 is
    // 0x2330 and appears as 30 23 00 00.
    QCOMPARE(a.mid(32, 24), QByteArray::fromHex("01000000" "0107510a" "fe00510a" "0000ffff" "30230000" "901f0000"));
    QCOMPARE(a.mid(56, 8), QByteArray(8, '\0'));
    QCOMPARE(a.mid(64, 16), zeroFilled("TRUEN-IPC", 16));
    QCOMPARE(a.mid(80, 16), zeroFilled("V2.4.1", 16));

    // A bare probe of eight bytes holds just the magic and the command. Decoding must not demand
    // the rest of the packet, and the user name past the end reads as empty.
    const TruenPacket::Packet probe = TruenPacket::decode(QByteArray::fromHex("3452348701050000"));
    QCOMPARE(probe.magic, TruenPacket::kMagic);
    QCOMPARE(probe.command, quint32(TruenPacket::Search));
    QVERIFY(probe.userName.isEmpty());
}

// Numbers in this reply go out high byte first, unlike in the record, HITRON and TRUEN packets, so
// a shared little-endian helper would break it.
void TestDeviceSimFamilies::ostrelReplyLayout()
{
    OstrelFamily family;
    const Device device = prepared(family, QStringLiteral("OSTREL"), "00:1c:a8:81:00:02", "10.81.8.2",
                                   {{"model", "VELTRUNE-NVR16"}, {"firmware", "3.2.1.5"}, {"addressMode", 5},
                                    {"webPort", 8080}, {"portHigh", 1}, {"gateway", "10.81.0.254"}});
    const QByteArray a = OstrelFamily::reply(device);
    QCOMPARE(a.size(), 892);
    QCOMPARE(a.left(48), QByteArray(48, '\0'));
    QCOMPARE(a.mid(48, 68), zeroFilled("VELTRUNE-NVR16", 68));
    QCOMPARE(a.mid(116, 4), QByteArray::fromHex("03020105"));
    QCOMPARE(a.mid(292, 6), QByteArray::fromHex("001ca8810002"));
    QCOMPARE(a.mid(300, 4), QByteArray::fromHex("00000005"));
    QCOMPARE(a.mid(304, 64), zeroFilled("10.81.8.2", 64));
    // portHigh fills the upper two bytes and webPort the lower two: 00 01, then 8080 as 1f 90.
    QCOMPARE(a.mid(496, 4), QByteArray::fromHex("00011f90"));
    QCOMPARE(OstrelFamily::expectedProbe().size(), 112);
    QCOMPARE(OstrelFamily::expectedProbe().left(8), QByteArray::fromHex("5a3f000040000000"));
}

// Texts in this reply are a length byte followed by the characters, so the fields after them have
// no fixed offset. The two rows cover texts of length zero and texts that push the addresses back.
void TestDeviceSimFamilies::encpReplyLayout_data()
{
    QTest::addColumn<QJsonObject>("fields");
    QTest::addColumn<QByteArray>("expected");

    // Before the lengths stand 4 + 5 + 6 + 1 + 1 = 17 bytes, and three zero lengths make 20.
    // Addresses go in reading order, while the MTU and the ports have the low byte first: 1500 is
    // 0x05dc and becomes dc 05 00 00, port 0x1f90 becomes 90 1f.
    QTest::newRow("empty texts") << QJsonObject{{"model", ""}, {"name", ""}, {"addressMode", 0}, {"firmware", "2.1.7"},
                                                {"netmask", "255.255.0.0"}, {"gateway", "10.81.0.254"},
                                                {"dns", "10.81.0.254"}, {"dns2", "8.8.8.8"}, {"dnsManual", 1},
                                                {"guestAllow", true}, {"mtu", 1500},
                                                {"ports", QJsonObject{{"video", 0x50}, {"http", 0x1f90}}}}
                                 << QByteArray::fromHex("454e4350" "0600000000" "001ca8910001" "00" "00"
                                                        "00" "00" "00"          // L1, L2, L3 = 0: IPv4 at 20
                                                        "0a510901" "ffff0000" "0a5100fe" "0a5100fe"
                                                        "00" "00" "00"          // PPPoE texts
                                                        "dc050000" "01" "08080808" "01" "000000000000"
                                                        "5000" "901f" "020107");
    // "ET-5", "Gate" and "n" add 4 + 4 + 1 characters, so the addresses start at 29 instead of 20.
    // The fields left out show the defaults: address mode 1, gateway and DNS zero, MTU 1500.
    // Firmware 3.0.12 takes one byte per number and ends in 0c.
    QTest::newRow("texts") << QJsonObject{{"model", "ET-5"}, {"name", "Gate"}, {"description", "n"}, {"firmware", "3.0.12"},
                                          {"pppoe", QJsonObject{{"user", "u"}, {"password", "pw"}, {"service", ""}}},
                                          {"ports", QJsonObject{{"video", 9000}, {"http", 80}}}}
                           << QByteArray::fromHex("454e4350" "0600000000" "001ca8910001" "01" "00"
                                                  "04" "45542d35" "04" "47617465" "01" "6e"
                                                  "0a510901" "ffff0000" "00000000" "00000000"
                                                  "01" "75" "02" "7077" "00"
                                                  "dc050000" "00" "00000000" "00" "000000000000"
                                                  "2823" "5000" "03000c");
}

void TestDeviceSimFamilies::encpReplyLayout()
{
    QFETCH(QJsonObject, fields);
    QFETCH(QByteArray, expected);
    EncpFamily family;
    const Device device = prepared(family, QStringLiteral("ETRO"), "00:1C:A8:91:00:01", "10.81.9.1", fields);
    // Compared as hex so that a failure prints readable bytes.
    QCOMPARE(EncpFamily::reply(device).toHex(), expected.toHex());
    // The length 12 is needed because the literal contains zero bytes; without it the array would
    // end before the first one, after six bytes.
    QCOMPARE(EncpFamily::expectedProbe(), QByteArray("ADCT\x05\x0c\x00\x03\xff\xe0\x00\x00", 12));
}

void TestDeviceSimFamilies::omvAnswerText()
{
    OmvFamily family;
    Device device = prepared(family, QStringLiteral("OMV"), "00:1c:a8:61:00:01", "10.81.6.1",
                             {{"name", "Lobby"}, {"model", "OMV-D2010"}, {"firmware", "2.6.0901"}, {"dhcp", true},
                              {"gateway", "10.81.0.254"}, {"uptime", 42}, {"authRequired", true}});
    // The whole text is compared, so the order of the pairs counts too. The netmask and http_port
    // are defaults, as the device was given neither, and dhcp goes out as the word "enabled".
    QCOMPARE(OmvFamily::discoveryAnswer(device, QStringLiteral("abc123")),
             QByteArray("name=Lobby&mac=00:1c:a8:61:00:01&ipaddress=10.81.6.1&netmask=255.255.0.0"
                        "&gateway=10.81.0.254&version=2.6.0901&model=OMV-D2010&dhcp=enabled&http_port=80"
                        "&uptime=42&nonce=abc123"));
    // The nonce depends on authRequired: even though the caller still passes one, the answer must
    // leave it out.
    device.setValue(QStringLiteral("authRequired"), false);
    QVERIFY(!OmvFamily::discoveryAnswer(device, QStringLiteral("abc123")).contains("nonce="));

    const OmvFamily::Pairs set = OmvFamily::parse(QStringLiteral("source=127.0.0.1&dest=00:1C:A8:61:00:01"
                                                                 "&action=setdhcpip&name=Lobby&user=admin&pass=s3cret&auth=Tok"));
    QCOMPARE(OmvFamily::value(set, QStringLiteral("action")), QStringLiteral("setdhcpip"));
    // The masked text is meant for logging. The values of pass and auth must be gone from it,
    // while harmless pairs such as the user stay readable.
    const QString logged = OmvFamily::maskedText(set);
    QVERIFY(!logged.contains(QLatin1String("s3cret")));
    QVERIFY(!logged.contains(QLatin1String("Tok")));
    QVERIFY(logged.contains(QLatin1String("user=admin")));
}

// Pairs must be split at "&" before the percent codes are decoded. The other way round, the %26
// inside the second value would turn into a separator and add a fifth pair, a command the client
// never sent.
void TestDeviceSimFamilies::queryDecodesOnce()
{
    const QueryList q = HttpWire::decodeQuery("action=writeparam&SYS_NTPDOMAIN=x%26SYS_RESET_V2%3D7&TZ=a%252Fb+c&flag");
    QCOMPARE(q.size(), 4);
    QCOMPARE(q.at(1), qMakePair(QStringLiteral("SYS_NTPDOMAIN"), QStringLiteral("x&SYS_RESET_V2=7")));
    // One pass turns %25 into "%" and leaves "%2F" as text; a second pass would make it "/". The
    // plus sign stays a plus and does not become a blank.
    QCOMPARE(q.at(2), qMakePair(QStringLiteral("TZ"), QStringLiteral("a%2Fb+c")));
    // A name without "=" is kept, with an empty value.
    QCOMPARE(q.at(3), qMakePair(QStringLiteral("flag"), QString()));
}

// Rows with a result other than Complete leave the body empty, as the test stops after comparing
// the result for them.
void TestDeviceSimFamilies::requestReader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("body");

    const int complete = int(HttpWire::ParseResult::Complete);
    QTest::newRow("GET") << QByteArray("GET /a%20b?x=1 HTTP/1.1\r\nHost: h\r\n\r\n") << complete << QByteArray();
    QTest::newRow("POST with body") << QByteArray("POST /api/publicCmd HTTP/1.1\r\nContent-Length: 4\r\n\r\n{}{}")
                                    << complete << QByteArray("{}{}");
    // Nine bytes are promised and two are there, so the reader has to wait instead of handing over
    // a short body.
    QTest::newRow("body not all there") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 9\r\n\r\n{}")
                                        << int(HttpWire::ParseResult::NeedMore) << QByteArray();
    QTest::newRow("head not all there") << QByteArray("GET / HTTP/1.1\r\nHost:")
                                        << int(HttpWire::ParseResult::NeedMore) << QByteArray();
    // The head is complete and well formed, but a chunked body is refused outright rather than
    // taken for a request without a body.
    QTest::newRow("chunked") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")
                             << int(HttpWire::ParseResult::Bad) << QByteArray();
    QTest::newRow("bad request line") << QByteArray("HELLO\r\n\r\n") << int(HttpWire::ParseResult::Bad) << QByteArray();
    // 70000 is above the 65536 the test allows. No body byte has arrived, so the refusal must rest
    // on the announced length alone.
    QTest::newRow("body over the limit") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 70000\r\n\r\n")
                                         << int(HttpWire::ParseResult::TooLarge) << QByteArray();
    // The blank line that ends a head never comes. The reader must give up by size here, or it
    // would go on asking for more.
    QTest::newRow("head over the limit") << QByteArray("GET / HTTP/1.1\r\nX: " + QByteArray(70000, 'a'))
                                         << int(HttpWire::ParseResult::TooLarge) << QByteArray();
}

void TestDeviceSimFamilies::requestReader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    QFETCH(QByteArray, body);
    HttpRequest request;
    QString why;
    // takeRequest works on the caller's buffer and removes the request it has read, so bytes is
    // changed by this call.
    QCOMPARE(int(HttpWire::takeRequest(bytes, 64 * 1024, &request, &why)), result);
    if (result != int(HttpWire::ParseResult::Complete))
        return;
    // The request was the whole buffer, so nothing may be left over that would be read as the
    // start of another request.
    QVERIFY(bytes.isEmpty());
    QCOMPARE(request.body, body);
    if (request.method == "GET") {
        // The path comes decoded, with %20 as a blank, while the query stays raw for
        // HttpWire::decodeQuery to split first. The header sent as "Host" is found as "host", so
        // names match without regard to case.
        QCOMPARE(request.path, QStringLiteral("/a b"));
        QCOMPARE(request.rawQuery, QByteArray("x=1"));
        QCOMPARE(request.header("host"), QByteArray("h"));
    }
}

// target is what the request line asks for and uri is what the Authorization header claims; the
// two may be written differently but must mean the same resource. password, realm and knownNonce
// describe what the client used, against the fixed settings in the test.
void TestDeviceSimFamilies::digestCheck_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("realm");
    QTest::addColumn<bool>("knownNonce");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("problem");

    const QByteArray cgi = "/cgi-bin/api.cgi?type=get&object=net";
    const QByteArray param = "/httpapi/WriteParam?action=writeparam&K=a%20b%26c";
    QTest::newRow("path form") << cgi << QString::fromLatin1(cgi) << "pw" << "Cam" << true << true << QString();
    QTest::newRow("absolute URL") << param << "http://10.81.7.1:8080" + QString::fromLatin1(param) << "pw" << "Cam"
                                  << true << true << QString();
    // The client wrote %20 as a real blank but kept %26. The check must see this as the same
    // target, while the hash still has to be taken over the uri exactly as it was sent.
    QTest::newRow("absolute URL, blank written out")
        << param << "http://10.81.7.1:8080/httpapi/WriteParam?action=writeparam&K=a b%26c" << "pw" << "Cam" << true
        << true << QString();
    QTest::newRow("another path") << cgi << "/cgi-bin/other.cgi?type=get&object=net" << "pw" << "Cam" << true << false
                                  << "does not name";
    QTest::newRow("another query") << param << "http://10.81.7.1:8080/httpapi/WriteParam?action=writeparam&K=a"
                                   << "pw" << "Cam" << true << false << "does not name";
    // Host, path and query agree, but the request is for port 8080, so a uri with port 80 names
    // another server.
    QTest::newRow("another port") << param << "http://10.81.7.1:80" + QString::fromLatin1(param) << "pw" << "Cam" << true
                                  << false << "does not name";
    QTest::newRow("wrong password") << cgi << QString::fromLatin1(cgi) << "guess" << "Cam" << true << false
                                    << "response does not match";
    QTest::newRow("wrong realm") << cgi << QString::fromLatin1(cgi) << "pw" << "IP Camera" << true << false << "realm";
    QTest::newRow("nonce never issued") << cgi << QString::fromLatin1(cgi) << "pw" << "Cam" << false << false
                                        << "never issued";
}

// Plays both sides of a login: a challenge is issued, the client's answer is computed here by hand
// and HttpAuth::check judges it. Computing the hashes independently keeps an error in HttpAuth
// from confirming itself.
void TestDeviceSimFamilies::digestCheck()
{
    QFETCH(QByteArray, target);
    QFETCH(QString, uri);
    QFETCH(QString, password);
    QFETCH(QString, realm);
    QFETCH(bool, knownNonce);
    QFETCH(bool, ok);
    QFETCH(QString, problem);

    HttpSettings settings;
    settings.enabled = true;
    settings.port = 8080;
    settings.auth = HttpSettings::Auth::Digest;
    settings.realm = QStringLiteral("Cam");
    settings.nonceStyle = HttpSettings::NonceStyle::Base64;
    // The challenge and both checks must share this book: it knows which nonces were issued and
    // what has been used with them.
    NonceBook nonces;
    const QByteArray challenge = HttpAuth::challenge(settings, nonces, 0);
    QVERIFY(challenge.startsWith("Digest realm=\"Cam\", qop=\"auth\", nonce=\""));
    QByteArray nonce = HttpAuth::parseParams(challenge).value(QStringLiteral("nonce")).toLatin1();
    // Base64 padding puts "=" inside the quoted value, so parseParams must not cut the nonce
    // there.
    QVERIFY(nonce.endsWith("=="));
    if (!knownNonce)
        nonce = "bm90LWlzc3VlZA==";

    // The client's side, written out from RFC 2617.
    const QByteArray cnonce = "0a4f113b";
    // Uses the row's realm and password, not those of the settings, so that a wrong one gives a
    // response that is consistent in itself but must not be accepted.
    const QByteArray ha1 = md5("admin:" + realm.toUtf8() + ':' + password.toUtf8());
    // Hashes the uri from the header and not the target. In the rows with another path, query or
    // port the response is therefore correct, and the refusal has to come from comparing uri and
    // target.
    const QByteArray ha2 = md5("GET:" + uri.toUtf8());
    const QByteArray response = md5(ha1 + ':' + nonce + ":00000001:" + cnonce + ":auth:" + ha2);
    // The header mixes quoted and bare values and has no blanks after its commas, all of which the
    // parser must take.
    const HttpRequest request = route::request(
        "GET", target,
        { qMakePair(QByteArray("Host"), QByteArray("10.81.7.1:8080")),
          qMakePair(QByteArray("Authorization"), "Digest username=\"admin\",realm=\"" + realm.toUtf8() + "\",nonce=\""
                                                     + nonce + "\",uri=\"" + uri.toUtf8() + "\",cnonce=\"" + cnonce
                                                     + "\",nc=00000001,response=\"" + response
                                                     + "\",qop=\"auth\",charset=utf-8,algorithm=\"MD5\"") });
    const QHostAddress server(QStringLiteral("10.81.7.1"));
    const AuthOutcome outcome = HttpAuth::check(request, settings, QStringLiteral("admin"), QStringLiteral("pw"), nonces,
                                                server, 8080, 1000);
    // Scheme and user are expected for the refused rows as well, so a refusal can still say who
    // tried.
    QCOMPARE(outcome.scheme, QStringLiteral("Digest"));
    QCOMPARE(outcome.user, QStringLiteral("admin"));
    QVERIFY2(outcome.ok == ok, qPrintable(outcome.problem));
    if (!ok) {
        QVERIFY2(outcome.problem.contains(problem), qPrintable(outcome.problem));
        // A wrong password must not appear in the problem text. Rows that use the right one are
        // exempt from this comparison.
        QVERIFY(!outcome.problem.contains(password) || password == QLatin1String("pw"));
        return;
    }
    // The same header again is a replay.
    const AuthOutcome replay = HttpAuth::check(request, settings, QStringLiteral("admin"), QStringLiteral("pw"), nonces,
                                               server, 8080, 2000);
    // The nonce is known and the response still fits, so the refusal has to come from nc, which is
    // 00000001 as before. The text must name the count, to tell a replay from a wrong password.
    QVERIFY(!replay.ok);
    QVERIFY2(replay.problem.contains(QLatin1String("count")), qPrintable(replay.problem));
}

void TestDeviceSimFamilies::basicCheck()
{
    HttpSettings settings;
    settings.auth = HttpSettings::Auth::Basic;
    NonceBook nonces;
    // No realm was set, so this is the default one.
    QCOMPARE(HttpAuth::challenge(settings, nonces, 0), QByteArray("Basic realm=\"IP Camera\""));
    // The password itself contains a colon. The decoded text must be split at the first colon
    // only, giving "admin" and "p:w".
    HttpRequest request =
        route::request("GET", "/", { qMakePair(QByteArray("Authorization"), "Basic " + QByteArray("admin:p:w").toBase64()) });
    const QHostAddress server(QStringLiteral("10.0.0.1"));
    QVERIFY(HttpAuth::check(request, settings, QStringLiteral("admin"), QStringLiteral("p:w"), nonces, server, 80, 0).ok);
    const AuthOutcome wrong = HttpAuth::check(request, settings, QStringLiteral("admin"), QStringLiteral("pw"), nonces,
                                              server, 80, 0);
    QVERIFY(!wrong.ok);
    QCOMPARE(wrong.problem, QStringLiteral("wrong password"));
    // Turns the same request into a Digest login while the settings ask for Basic, so the earlier
    // checks must be done before this line. The problem has to name the scheme that was expected.
    request.headers.last().second = "Digest username=\"admin\"";
    QVERIFY(HttpAuth::check(request, settings, QStringLiteral("admin"), QStringLiteral("p:w"), nonces, server, 80, 0)
                .problem.contains(QLatin1String("Basic")));
}

// The rows give one device entry and a piece of the load error it must cause. The error pieces
// name the JSON field where there is one, so a person editing a site file can find the faulty
// place.
void TestDeviceSimFamilies::siteChecks_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("problem"); // empty: the site loads

    const QByteArray head = R"("mac":"00:11:22:33:44:55","ip":"10.81.1.1")";
    // rest is either empty or begins with its own comma, since it is glued on right after the
    // shared MAC and address.
    auto entry = [&](const char *family, const char *rest) {
        return "{\"family\":\"" + QByteArray(family) + "\"," + head + rest + "}";
    };
    QTest::newRow("RN camera") << entry("RN", "") << QString();
    // The product text has to agree with the family: "HDD box" does not go with RN, and in the
    // next rows "MINI HDD" is refused for MINI while "MINI iSCSI" loads.
    QTest::newRow("RN with a storage product") << entry("RN", R"(,"product":"HDD box")") << "family RN";
    QTest::newRow("MINI read as MOLT") << entry("MINI", R"(,"product":"MINI HDD")") << "family MINI";
    QTest::newRow("MINI and iSCSI") << entry("MINI", R"(,"product":"MINI iSCSI")") << QString();
    // 33 characters, one more than the 32-byte field of the record can hold.
    QTest::newRow("registration type too long")
        << entry("MOLT", R"(,"registration":{"registrantType":"123456789012345678901234567890123"})")
        << "registration.registrantType";
    // Exactly 32 characters, the limit: the field needs no terminator, so this still loads.
    QTest::newRow("record model fills its field") << entry("RN", R"(,"model":"12345678901234567890123456789012")")
                                                 << QString();
    // Written out in full because the shared head has a different MAC. The family says RN, but the
    // MAC decides the protocol here, so the firmware has to follow the encoder's rule of three
    // numbers. The next row shows that four are refused.
    QTest::newRow("encoder MAC speaks the encoder protocol")
        << QByteArray(R"({"family":"RN","mac":"00:0A:61:00:00:01","ip":"10.81.1.1","firmware":"1.2.3"})") << QString();
    QTest::newRow("encoder firmware of four numbers")
        << QByteArray(R"({"family":"RN","mac":"00:0a:61:00:00:01","ip":"10.81.1.1","firmware":"1.2.3.4"})")
        << "three dot-separated";
    // "&" separates the pairs of the OMV answer, so a name holding one would add a pair of its
    // own.
    QTest::newRow("OMV name with a separator") << entry("OMV", R"(,"name":"a&b")") << "\"name\" must not contain";
    QTest::newRow("OSTREL firmware of three numbers") << entry("OSTREL", R"(,"firmware":"1.2.3")") << "four";
    QTest::newRow("TRUEN reply command in hexadecimal") << entry("TRUEN", R"(,"replyCommand":"0x1501")") << QString();
    QTest::newRow("TRUEN parameter not a text") << entry("TRUEN", R"(,"params":{"K":[1]})") << "params.K";
    // The one bits of a netmask must be in one run; here a zero byte stands between two full ones.
    QTest::newRow("HITRON netmask") << entry("HITRON", R"(,"netmask":"255.0.255.0")") << "netmask";
    QTest::newRow("HTTP Digest") << entry("TRUEN", R"(,"http":{"port":8080,"auth":"digest"})") << QString();
    QTest::newRow("HTTP unknown scheme") << entry("TRUEN", R"(,"http":{"auth":"ntlm"})") << "http.auth";
    QTest::newRow("HTTP port as text") << entry("HITRON", R"(,"http":{"port":"80"})") << "http.port";
    QTest::newRow("HTTP idle limit") << entry("HITRON", R"(,"http":{"idleMs":30000})") << QString();
    QTest::newRow("HTTP idle limit of zero") << entry("HITRON", R"(,"http":{"idleMs":0})") << "http.idleMs";
    // The TRUEN entry above asks for digest and loads without naming an account, but a HITRON
    // entry like this one must be refused.
    QTest::newRow("HTTP Digest without an account") << entry("HITRON", R"(,"http":{"auth":"digest"})") << "account";
    QTest::newRow("scripted statuses") << entry("RN", R"(,"answerStatus":{"set-network":9,"reboot":0})") << QString();
    // Statuses can be scripted for commands such as "reboot", but the search is not one of the
    // names allowed.
    QTest::newRow("scripted status of the search")
        << entry("RN", R"(,"answerStatus":{"search":1})") << "\"answerStatus\" names \"search\"";
    QTest::newRow("scripted status not a number")
        << entry("MOLT", R"(,"answerStatus":{"reboot":"x"})") << "answerStatus.reboot";
}

// listed is the expected address list of the whole site, with the device's own address in front.
// Refused rows leave it empty because the test does not read it for them.
void TestDeviceSimFamilies::spareAddresses_data()
{
    QTest::addColumn<QByteArray>("spare");
    QTest::addColumn<QString>("problem"); // empty: the site loads
    QTest::addColumn<QStringList>("listed");
    const QStringList device{QStringLiteral("10.81.1.1")};
    QTest::newRow("none") << QByteArray() << QString() << device;
    // The repeated address is listed once, at the place where it first appeared, and is not an
    // error.
    QTest::newRow("two, one twice") << QByteArray(R"(,"spareAddresses":["10.81.9.1","10.81.9.2","10.81.9.1"])")
                                    << QString() << device + QStringList{"10.81.9.1", "10.81.9.2"};
    QTest::newRow("not an address") << QByteArray(R"(,"spareAddresses":["10.81.9"])") << "10.81.9" << QStringList();
    // A spare address has to be free; one that a device already uses is refused.
    QTest::newRow("a device's address") << QByteArray(R"(,"spareAddresses":["10.81.1.1"])") << "a device's address"
                                        << QStringList();
    QTest::newRow("not a list") << QByteArray(R"(,"spareAddresses":"10.81.9.1")") << "must be an array"
                                << QStringList();
}

void TestDeviceSimFamilies::spareAddresses()
{
    QFETCH(QByteArray, spare);
    QFETCH(QString, problem);
    QFETCH(QStringList, listed);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Written by hand and not with writeSite, because spareAddresses stands beside the devices
    // list and writeSite only fills the list itself.
    file.write(R"({"devices":[{"family":"RN","mac":"00:11:22:33:44:55","ip":"10.81.1.1"}])" + spare + "}");
    // Needed before the load: until the file is closed or flushed, the text may still sit in
    // QFile's buffer and the site would read an incomplete file.
    file.close();
    FamilyRegistry registry;
    registerBuiltInFamilies(registry);
    Site site;
    QString error;
    const bool loaded = site.load(path, registry, &error);
    if (problem.isEmpty()) {
        QVERIFY2(loaded, qPrintable(error));
        // Compares the order as well as the contents.
        QCOMPARE(site.siteAddresses(), listed);
    } else {
        QVERIFY(!loaded);
        QVERIFY2(error.contains(problem), qPrintable(error));
    }
}

void TestDeviceSimFamilies::siteChecks()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QString path;
    QVERIFY(writeSite(dir, entry, &path));
    FamilyRegistry registry;
    // The families have to be registered before the load, which looks them up to check the
    // entries.
    registerBuiltInFamilies(registry);
    Site site;
    QString error;
    const bool loaded = site.load(path, registry, &error);
    if (problem.isEmpty()) {
        QVERIFY2(loaded, qPrintable(error));
    } else {
        QVERIFY(!loaded);
        QVERIFY2(error.contains(problem), qPrintable(error));
    }
}

// Takes the generator's output through a file and back through the loader, so the two must agree
// on the format and on the rules checked above.
void TestDeviceSimFamilies::mixedGeneratedSiteLoadsBack()
{
    FamilyRegistry registry;
    registerBuiltInFamilies(registry);
    GeneratorOptions options;
    // The counts add up to 40, the number of devices expected after loading; a change here must be
    // carried over to the checks at the end.
    options.mix = QStringLiteral("QZ:3,GLINT:2,RN:6,MOLT:3,MINI:3,iSCSI:3,HITRON:4,OMV:4,TRUEN:4,OSTREL:4,ETRO:4");
    QJsonDocument document;
    QString error;
    QVERIFY2(generateSite(registry, options, &document, &error), qPrintable(error));

    QTemporaryDir dir;
    QString path;
    // Serves to get the path; the empty site it writes is overwritten below, as opening with
    // WriteOnly truncates the file.
    QVERIFY(writeSite(dir, "", &path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(document.toJson());
    file.close();
    Site site;
    QVERIFY2(site.load(path, registry, &error), qPrintable(error));
    QCOMPARE(int(site.devices().size()), 40);
    QCOMPARE(site.devicesOfKinds({QStringLiteral("ETRO")}).size(), 4);
    // Family and MAC together choose the protocol. The one kept on the loaded device must be the
    // very object the registry gives for them, and the label in the message tells which device
    // went wrong.
    for (const auto &device : site.devices())
        QVERIFY2(device->protocol == registry.forDevice(device->family, device->mac), qPrintable(device->label()));
}

// Provides main with a core application and no GUI, so the tests run without a display. The moc
// file included below belongs to this source because the class with Q_OBJECT is defined here and
// not in a header.
QTEST_GUILESS_MAIN(TestDeviceSimFamilies)
#include "tst_devicesim_families.moc"
