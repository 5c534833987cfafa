// Records exchanged with the two vendor libraries, checked against byte
// layouts written out by hand (offset by offset) rather than through the
// structs, so a field that drifts in the header shows up here.

#include "discovery/VendorDiscovery.h"
#include "platform/vendor/EncpClientLibrary.h"
#include "platform/vendor/TvtSdkLibrary.h"
#include "platform/vendor/VendorText.h"

#include <QtTest>

#include <cstring>

namespace {

// A raw record full of a visible pattern: bytes the reader must not use are
// never zero, so a read that runs past its field picks them up.
QByteArray patterned(int size)
{
    // The fill byte has its high bit set and is no ASCII letter, so stray pattern bytes cannot
    // pass for any text or small number the tests expect.
    return QByteArray(size, char(0xA5));
}

// Overwrites bytes in place and never grows the buffer. A write that would pass the end fails
// QVERIFY, which records the failure and returns from this helper only, so the calling test
// carries on with the bytes unwritten.
void put(QByteArray &raw, int offset, const QByteArray &bytes)
{
    QVERIFY(offset + bytes.size() <= raw.size());
    std::memcpy(raw.data() + offset, bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A text written into a field of the given width, zero-filled behind it.
void putText(QByteArray &raw, int offset, int width, const QByteArray &text)
{
    // The whole field is replaced, so a name of "x" at width 32 becomes one letter and 31 zeros
    // with no pattern left. Text as long as the field leaves no terminator, and longer text is cut
    // by qMin.
    QByteArray field(width, '\0');
    std::memcpy(field.data(), text.constData(), static_cast<size_t>(qMin(width, text.size())));
    put(raw, offset, field);
}

QByteArray le16(quint16 v)
{
    // Low byte first, built by arithmetic so the result does not depend on the host: 6036 is
    // 0x1794 and becomes 94 17.
    return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8));
}

QByteArray le32(quint32 v)
{
    // Byte i takes bits 8*i to 8*i+7, so 1492 (0x05D4) becomes d4 05 00 00.
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// Turns hand-laid bytes into the struct the parsers take. The size must match exactly, because the
// copy would otherwise read past the raw bytes or leave part of the record unset. A struct that
// changes size therefore aborts the whole test program through qFatal, not just one test.
template <typename Record>
Record fromRaw(const QByteArray &raw)
{
    Record record;
    if (raw.size() != int(sizeof(Record)))
        qFatal("raw record of %d bytes for a record of %d", raw.size(), int(sizeof(Record)));
    std::memcpy(&record, raw.constData(), sizeof(Record));
    return record;
}

// The inverse of fromRaw. It copies all bytes of the struct, padding included, so a comparison
// with a zero-based expectation also demands that gaps between fields are zero.
template <typename Record>
QByteArray toRaw(const Record &record)
{
    return QByteArray(reinterpret_cast<const char *>(&record), int(sizeof(Record)));
}

// An encoder-client search result as the library lays it out.
QByteArray encpResult(quint8 mode, quint16 httpPort, quint32 flags)
{
    // Fields are written over the pattern, and the gaps at 0-3, 10-11, 216-219, 365-367, 372-375
    // and 378-383 keep it. Addresses and the MAC are raw bytes in reading order, while the numbers
    // are little-endian.
    QByteArray raw = patterned(384);
    put(raw, 4, QByteArray::fromHex("000a61abcdef"));
    put(raw, 12, QByteArray::fromHex("c0a80132"));            // 192.168.1.50
    put(raw, 16, QByteArray(1, char(7)));                     // device byte
    put(raw, 17, QByteArray(1, char(mode)));
    // The field ends at 18 + 194 = 212, exactly where the flags start, so there is no spare byte
    // between the text and the next value.
    putText(raw, 18, 194, "Lobby Encoder");
    put(raw, 212, le32(flags));
    put(raw, 220, QByteArray::fromHex("ffffff00"));
    put(raw, 224, QByteArray::fromHex("c0a80101"));
    put(raw, 228, QByteArray::fromHex("08080808"));
    putText(raw, 232, 32, "pppuser");
    putText(raw, 264, 32, "ppp-secret");
    putText(raw, 296, 64, "isp.example");
    put(raw, 360, le32(1492));
    put(raw, 364, QByteArray(1, char(1)));
    put(raw, 368, QByteArray::fromHex("01010101"));
    put(raw, 376, le16(httpPort));
    return raw;
}

QByteArray tvtEntry(quint32 kind, const QByteArray &name)
{
    // Unlike the encoder result, this record carries its addresses as text in 16-byte fields, and
    // only the MAC is binary. Everything from offset 96 to the end stays patterned.
    QByteArray raw = patterned(156);
    put(raw, 0, le32(kind));
    putText(raw, 4, 32, name);
    putText(raw, 36, 16, "10.0.0.21");
    putText(raw, 52, 16, "255.255.255.0");
    putText(raw, 68, 16, "10.0.0.1");
    put(raw, 84, QByteArray::fromHex("0018ae0a0b0c"));        // bytes 90, 91 stay patterned
    put(raw, 92, le16(6036));
    put(raw, 94, le16(8080));
    return raw;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test itself: it fills the table for the slot of the same name without the suffix, which then
// runs once per row.
class TestVendorRecords : public QObject
{
    Q_OBJECT

private slots:
    void encpSearchResultBecomesRecord();
    void encpModePortAndGuest_data();
    void encpModePortAndGuest();
    void encpTextsStopAtTheirField();
    void encpNetworkRequestLayout();
    void encpNetworkRequestCutsAndBadAddresses_data();
    void encpNetworkRequestCutsAndBadAddresses();

    void tvtEntryOnlyRecord();
    void tvtKindMapping_data();
    void tvtKindMapping();
    void tvtLoggedInRecord_data();
    void tvtLoggedInRecord();
    void tvtTextsStopAtTheirField();

    void discoveryCountIsClamped_data();
    void discoveryCountIsClamped();
    void configRequestFrame();
    void configReplyIsBounded_data();
    void configReplyIsBounded();
    void settingAccepted_data();
    void settingAccepted();
};

void TestVendorRecords::encpSearchResultBecomesRecord()
{
    // Mode 1, port 8080 and flag 0x80 go in. The assertions below follow each written field to its
    // place in the common record.
    const camInfo info = parseEncpClientRecord(fromRaw<EncpSearchResult>(encpResult(1, 8080, 0x80)));

    QCOMPARE(info.type, QStringLiteral("RN"));
    QCOMPARE(info.name, QStringLiteral("Lobby Encoder"));
    // The raw record holds a single descriptive text, and it is expected in both name and model.
    QCOMPARE(info.model, QStringLiteral("Lobby Encoder"));
    QCOMPARE(info.mac, QStringLiteral("00:0A:61:AB:CD:EF"));
    const std::array<quint8, 6> macBytes{ 0x00, 0x0A, 0x61, 0xAB, 0xCD, 0xEF };
    QVERIFY(info.macBytes == macBytes);
    QCOMPARE(info.ip, QStringLiteral("192.168.1.50"));
    QCOMPARE(info.netmask, QStringLiteral("255.255.255.0"));
    QCOMPARE(info.gateway, QStringLiteral("192.168.1.1"));
    QCOMPARE(info.dns, QStringLiteral("8.8.8.8"));
    QCOMPARE(info.dns2, QStringLiteral("1.1.1.1"));
    QCOMPARE(int(info.encpDeviceByte), 7);
    QCOMPARE(info.encpFlags, 0x80);
    QCOMPARE(info.pppoeUser, QStringLiteral("pppuser"));
    QCOMPARE(info.pppoePassword, QStringLiteral("ppp-secret"));
    QCOMPARE(info.pppoeService, QStringLiteral("isp.example"));
    // Byte 364 holds 1 while 365 to 367 keep the pattern, so reading four bytes there as one
    // little-endian number would give 0xA5A5A501 instead of 1.
    QCOMPARE(info.dnsManual, 1);
    // Nothing in the raw record supplies a version or serial number, so fixed placeholder texts
    // are expected, not empty strings.
    QCOMPARE(info.version, QStringLiteral("-"));
    QCOMPARE(info.serialNumber, QStringLiteral("N/A"));
    // Fields the library does not report keep their defaults.
    QVERIFY(info.dataPort.isEmpty());
    QCOMPARE(info.tvtKind, 0);
    QVERIFY(info.product.isEmpty());
}

void TestVendorRecords::encpModePortAndGuest_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("httpPort");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("dhcp");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("guest");

    QTest::newRow("dhcp, port 80, guest") << 0 << 80 << 0x80 << "true" << "80" << true;
    // 0x7F sets every bit below 0x80 and must still give no guest access, so a plain non-zero test
    // on the flags would fail here. Port 0 becomes an empty text, not "0".
    QTest::newRow("static, no port") << 1 << 0 << 0x7F << "STATIC" << "" << false;
    // 0x180 is 0x100 plus 0x80: the guest bit counts even with other bits set, which rules out
    // comparing the flags for equality. Port 65535 would turn into -1 if read as a signed 16-bit
    // number.
    QTest::newRow("pppoe, high port") << 2 << 65535 << 0x180 << "PPPoE" << "65535" << true;
    // A mode outside 0 to 2 ends up with the text "false" and is not rejected.
    QTest::newRow("unknown mode") << 9 << 8000 << 0 << "false" << "8000" << false;
}

void TestVendorRecords::encpModePortAndGuest()
{
    // QFETCH must name the same type as the column, so the rows hold plain int and are narrowed
    // only when the record is built. Every row fits: the largest port is 65535 and the largest
    // mode is 9.
    QFETCH(int, mode);
    QFETCH(int, httpPort);
    QFETCH(int, flags);
    const camInfo info =
        parseEncpClientRecord(fromRaw<EncpSearchResult>(encpResult(quint8(mode), quint16(httpPort), quint32(flags))));
    QTEST(info.dhcp, "dhcp");
    QTEST(info.httpPort, "port");
    // One port field in the record feeds both httpPort and webPort, hence the same column twice.
    QTEST(info.webPort, "port");
    QTEST(info.guestAllow, "guest");
    // The flags are kept whole beside the derived guest value: 0x180 must come back as 0x180, not
    // as the masked 0x80.
    QCOMPARE(info.encpFlags, flags);
}

void TestVendorRecords::encpTextsStopAtTheirField()
{
    // Each text fills its field to the last byte; what follows is another
    // field (or library bytes), never part of the text.
    QByteArray raw = encpResult(0, 80, 0x41414141);
    // The flags passed above put four 'A' bytes at offset 212, so a name read past its 194 bytes
    // continues with letters instead of meeting a zero that would hide the overrun.
    put(raw, 18, QByteArray(194, 'N'));
    // The next three fields touch: 232 + 32 = 264 and 264 + 32 = 296. A user name read too far
    // would pick up 'P', and a password read too far would pick up 'S'.
    put(raw, 232, QByteArray(32, 'U'));
    put(raw, 264, QByteArray(32, 'P'));
    put(raw, 296, QByteArray(64, 'S'));
    const camInfo info = parseEncpClientRecord(fromRaw<EncpSearchResult>(raw));
    QCOMPARE(info.name, QString(194, QLatin1Char('N')));
    QCOMPARE(info.pppoeUser, QString(32, QLatin1Char('U')));
    QCOMPARE(info.pppoePassword, QString(32, QLatin1Char('P')));
    QCOMPARE(info.pppoeService, QString(64, QLatin1Char('S')));
}

void TestVendorRecords::encpNetworkRequestLayout()
{
    // 0xC4 has its top bit set, so if it were widened as a signed byte, offset 8 would hold c4 ff
    // ff ff instead of c4 00 00 00.
    EncpNetworkRequest request = encpNetworkRequest({ 0x00, 0x0A, 0x61, 0x01, 0x02, 0x03 }, 0xC4, ENCP_MODE_STATIC,
                                                    QStringLiteral("admin"), QStringLiteral("pw"),
                                                    QStringLiteral("192.168.1.20"), QStringLiteral("255.255.255.0"),
                                                    QStringLiteral("192.168.1.1"));
    QByteArray raw = toRaw(request);
    QCOMPARE(raw.size(), 204);

    // Starting from zeros makes the comparison cover what is not set as well: the gaps at 6-7 and
    // 46-47 and all later fields must be zero in a fresh request.
    QByteArray expected(204, '\0');
    put(expected, 0, QByteArray::fromHex("000a61010203"));
    put(expected, 8, le32(0xC4));
    put(expected, 12, le32(1));
    // The literal converts to a QByteArray without its terminator, so five bytes are written and
    // the remaining three of the 8-byte field stay zero.
    put(expected, 16, "admin");
    put(expected, 24, "pw");
    put(expected, 48, QByteArray::fromHex("c0a80114"));
    put(expected, 52, QByteArray::fromHex("ffffff00"));
    put(expected, 56, QByteArray::fromHex("c0a80101"));
    // Comparing hex text instead of raw bytes gives a readable message when a byte differs.
    QCOMPARE(raw.toHex(), expected.toHex());

    // The dialog adds the later fields through the same helpers.
    encpSetAddress(request.dns, QStringLiteral("8.8.4.4"));
    VendorText::setField(request.pppoeService, QByteArrayLiteral("svc"));
    request.mtu = 1400;
    request.dnsAuto = 1;
    encpSetAddress(request.dns2, QStringLiteral("9.9.9.9"));
    raw = toRaw(request);
    // The same expected buffer is extended, not rebuilt, so the second comparison also proves that
    // the helpers left the earlier fields alone.
    put(expected, 60, QByteArray::fromHex("08080404"));
    put(expected, 128, "svc");
    put(expected, 192, le32(1400));
    put(expected, 196, QByteArray(1, char(1)));
    put(expected, 200, QByteArray::fromHex("09090909"));
    QCOMPARE(raw.toHex(), expected.toHex());
}

void TestVendorRecords::encpNetworkRequestCutsAndBadAddresses_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QByteArray>("userField");     // 8 bytes
    QTest::addColumn<QByteArray>("passwordField"); // 22 bytes
    QTest::addColumn<QByteArray>("ipField");

    // A pool of zeros for padding the expected fields: "pw" plus 20 zeros makes up the 22-byte
    // password field.
    const QByteArray zeros(30, '\0');
    // The 13 characters of "administrator" are cut to the 8 that fit. The cut text fills the
    // field, so no terminator follows it.
    QTest::newRow("user longer than its field")
        << "administrator" << "pw" << "10.0.0.9" << QByteArray("administ") << (QByteArray("pw") + zeros.left(20))
        << QByteArray::fromHex("0a000009");
    QTest::newRow("user of exactly 8 bytes, no terminator")
        << "operator" << "" << "10.0.0.9" << QByteArray("operator") << zeros.left(22) << QByteArray::fromHex("0a000009");
    QTest::newRow("password cut at 22 bytes")
        << "u" << "0123456789abcdefghijklmnop" << "10.0.0.9" << (QByteArray("u") + zeros.left(7))
        << QByteArray("0123456789abcdefghijkl") << QByteArray::fromHex("0a000009");
    // 20 ASCII bytes, then a 3-byte character: only its first 2 bytes fit.
    QTest::newRow("non-ASCII password cut by bytes")
        << "u" << (QString(20, QLatin1Char('x')) + QChar(0x20AC)) << "10.0.0.9" << (QByteArray("u") + zeros.left(7))
        << (QByteArray(20, 'x') + QByteArray::fromHex("e282")) << QByteArray::fromHex("0a000009");
    // Text that is no dotted address is stored as ff ff ff ff, not as zeros, and the row after it
    // expects the same for an empty text. Code reading the request must not take these four bytes
    // for a configured address.
    QTest::newRow("address that is not dotted") << "u" << "p" << "camera.local" << (QByteArray("u") + zeros.left(7))
                                                << (QByteArray("p") + zeros.left(21)) << QByteArray::fromHex("ffffffff");
    QTest::newRow("empty address") << "u" << "p" << "" << (QByteArray("u") + zeros.left(7))
                                   << (QByteArray("p") + zeros.left(21)) << QByteArray::fromHex("ffffffff");
}

void TestVendorRecords::encpNetworkRequestCutsAndBadAddresses()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, ip);
    const QByteArray raw = toRaw(encpNetworkRequest({}, 0, ENCP_MODE_STATIC, user, password, ip,
                                                    QStringLiteral("255.0.0.0"), QStringLiteral("10.0.0.1")));
    QTEST(raw.mid(16, 8), "userField");
    QTEST(raw.mid(24, 22), "passwordField");
    // The password field ends at 24 + 22 = 46. These two bytes before the address must stay zero
    // even for the 26-character password.
    QCOMPARE(raw.mid(46, 2), QByteArray(2, '\0'));
    QTEST(raw.mid(48, 4), "ipField");
    // The neighbouring netmask must be right in each row, so an address that fails to parse
    // neither shifts nor spoils the fields behind it.
    QCOMPARE(raw.mid(52, 4).toHex(), QByteArray("ff000000"));
}

void TestVendorRecords::tvtEntryOnlyRecord()
{
    // The leading :: is required. Inside this class the plain name finds the test slot itself,
    // which takes no arguments and hides the function under test.
    const camInfo info = ::tvtEntryOnlyRecord(fromRaw<TvtDiscoveryEntry>(tvtEntry(2, "Gate NVR")));
    QCOMPARE(info.type, QStringLiteral("TVT"));
    QCOMPARE(info.name, QStringLiteral("Gate NVR"));
    QCOMPARE(info.model, QStringLiteral("Gate NVR"));
    QCOMPARE(info.ip, QStringLiteral("10.0.0.21"));
    QCOMPARE(info.netmask, QStringLiteral("255.255.255.0"));
    QCOMPARE(info.gateway, QStringLiteral("10.0.0.1"));
    QCOMPARE(info.mac, QStringLiteral("00:18:AE:0A:0B:0C"));
    QCOMPARE(info.httpPort, QStringLiteral("8080"));
    QCOMPARE(info.webPort, QStringLiteral("8080"));
    QCOMPARE(info.dataPort, QStringLiteral("6036"));
    QCOMPARE(info.version, QStringLiteral("-"));
    // A discovery entry gives no DHCP state, so the text stays empty. It becomes "true" or "false"
    // only with the network configuration used by tvtLoggedInRecord.
    QVERIFY(info.dhcp.isEmpty());
    QCOMPARE(info.tvtKind, 1);
    QCOMPARE(info.serialNumber, QStringLiteral("N/A"));
}

void TestVendorRecords::tvtKindMapping_data()
{
    // The library's numbers are remapped, not passed on: 0 becomes 3, 2 becomes 1 and 3 becomes 2.
    // The other values tested, 1 included, give 0. The column is unsigned so that all ones stays a
    // large number and not -1.
    QTest::addColumn<quint32>("sdkKind");
    QTest::addColumn<int>("kind");
    QTest::newRow("0") << 0u << 3;
    QTest::newRow("1") << 1u << 0;
    QTest::newRow("2 (fully supported)") << 2u << 1;
    QTest::newRow("3") << 3u << 2;
    QTest::newRow("7") << 7u << 0;
    QTest::newRow("all ones") << 0xFFFFFFFFu << 0;
}

void TestVendorRecords::tvtKindMapping()
{
    QFETCH(quint32, sdkKind);
    // The mapping is checked alone first, then through a whole record, so a failure tells a wrong
    // table from a wrong offset.
    QTEST(tvtKindFromDiscovery(sdkKind), "kind");
    // The entry's kind field is the one at offset 0.
    QTEST(::tvtEntryOnlyRecord(fromRaw<TvtDiscoveryEntry>(tvtEntry(sdkKind, "x"))).tvtKind, "kind");
}

void TestVendorRecords::tvtLoggedInRecord_data()
{
    QTest::addColumn<QByteArray>("reportedName");
    QTest::addColumn<quint32>("dhcpFlag");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("dhcp");

    QTest::newRow("own name, DHCP") << QByteArray("Front Door") << 1u << "Front Door" << "Front Door" << "true";
    // A login name that is only a generic label is replaced by a fixed name, and the model is left
    // empty.
    QTest::newRow("placeholder name") << QByteArray("Device Name") << 0u << "Corvane" << "" << "false";
    // The label is matched without regard to case. The flag 0x100 has a zero low byte, so "true"
    // comes out only if the full 32-bit value is tested for non-zero.
    QTest::newRow("placeholder, other case") << QByteArray("DEVICE NAME") << 0x100u << "Corvane" << "" << "true";
    QTest::newRow("short placeholder") << QByteArray("nAmE") << 0u << "Corvane" << "" << "false";
    // The whole text has to match a generic label; merely starting with one is not enough to lose
    // the name.
    QTest::newRow("near placeholder is kept") << QByteArray("device name 2") << 0u << "device name 2"
                                              << "device name 2" << "false";
    // An empty login name stays empty. The entry's own name, "Discovered" in this test, is not
    // used as a fallback.
    QTest::newRow("no name") << QByteArray() << 0u << "" << "" << "false";
}

void TestVendorRecords::tvtLoggedInRecord()
{
    QFETCH(QByteArray, reportedName);
    QFETCH(quint32, dhcpFlag);

    QByteArray login = patterned(424);
    putText(login, 396, 28, reportedName);
    QByteArray config = patterned(296);
    put(config, 4, le32(dhcpFlag));
    // The size comes from the struct here, so fromRaw cannot notice a change in its total length.
    // Only the hand-written offset 124 pins the version field.
    QByteArray info = patterned(int(sizeof(TvtDeviceInfo)));
    putText(info, 124, int(sizeof(TvtDeviceInfo::firmwareVersion)), "5.2.0.1 build 230101");

    const camInfo record = ::tvtLoggedInRecord(fromRaw<TvtDiscoveryEntry>(tvtEntry(0, "Discovered")),
                                               fromRaw<TvtLoginRecord>(login), fromRaw<TvtNetworkConfig>(config),
                                               fromRaw<TvtDeviceInfo>(info));
    QTEST(record.name, "name");
    QTEST(record.model, "model");
    QTEST(record.dhcp, "dhcp");
    QCOMPARE(record.version, QStringLiteral("5.2.0.1 build 230101"));
    // The rest comes from the discovery entry, as for an entry-only record.
    QCOMPARE(record.type, QStringLiteral("TVT"));
    QCOMPARE(record.ip, QStringLiteral("10.0.0.21"));
    QCOMPARE(record.mac, QStringLiteral("00:18:AE:0A:0B:0C"));
    QCOMPARE(record.dataPort, QStringLiteral("6036"));
    QCOMPARE(record.httpPort, QStringLiteral("8080"));
    // The entry was built with kind 0, which the discovery mapping turns into 3.
    QCOMPARE(record.tvtKind, 3);
    QCOMPARE(record.serialNumber, QStringLiteral("N/A"));
}

void TestVendorRecords::tvtTextsStopAtTheirField()
{
    // Name, address texts and the login name fill their fields completely.
    QByteArray entry = tvtEntry(2, QByteArray(32, 'N'));
    put(entry, 36, "255.255.255.255x");                       // 16 bytes, no terminator
    QByteArray login = patterned(424);
    // 396 + 28 = 424 is the size of the record, so reading on from here would leave the struct
    // altogether.
    put(login, 396, QByteArray(28, 'L'));                     // runs to the record's end
    QByteArray info = patterned(int(sizeof(TvtDeviceInfo)));
    put(info, 124, QByteArray(int(sizeof(TvtDeviceInfo::firmwareVersion)), 'V'));
    const TvtDiscoveryEntry e = fromRaw<TvtDiscoveryEntry>(entry);

    const camInfo entryOnly = ::tvtEntryOnlyRecord(e);
    QCOMPARE(entryOnly.name, QString(32, QLatin1Char('N')));
    QCOMPARE(entryOnly.ip, QStringLiteral("255.255.255.255x"));
    QCOMPARE(entryOnly.netmask, QStringLiteral("255.255.255.0"));

    const camInfo loggedIn = ::tvtLoggedInRecord(e, fromRaw<TvtLoginRecord>(login), fromRaw<TvtNetworkConfig>(patterned(296)),
                                                 fromRaw<TvtDeviceInfo>(info));
    // The login name wins over the entry's name, so 28 times 'L' is expected and none of the 32
    // 'N'.
    QCOMPARE(loggedIn.name, QString(28, QLatin1Char('L')));
    QCOMPARE(loggedIn.version, QString(int(sizeof(TvtDeviceInfo::firmwareVersion)), QLatin1Char('V')));
}

void TestVendorRecords::discoveryCountIsClamped_data()
{
    QTest::addColumn<int>("reported");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("count");
    // The result must lie between 0 and the capacity: negative counts become 0, counts up to the
    // capacity pass unchanged, and 201 for 200 places becomes 200. With a capacity of 0 the answer
    // is 0 whatever was reported.
    QTest::newRow("negative") << -5 << 200 << 0;
    QTest::newRow("none") << 0 << 200 << 0;
    QTest::newRow("some") << 17 << 200 << 17;
    QTest::newRow("full") << 200 << 200 << 200;
    QTest::newRow("one too many") << 201 << 200 << 200;
    QTest::newRow("absurd") << 1000000 << 200 << 200;
    QTest::newRow("no room") << 3 << 0 << 0;
}

void TestVendorRecords::discoveryCountIsClamped()
{
    QFETCH(int, reported);
    QFETCH(int, capacity);
    QTEST(clampTvtDiscoveryCount(reported, capacity), "count");
}

void TestVendorRecords::configRequestFrame()
{
    // The frame has no XML declaration and no added white space, and the body goes between the
    // tags unchanged.
    QCOMPARE(tvtConfigRequest(QStringLiteral("http://example.test/ver10"), "<types/>"),
             QByteArray("<config xmlns=\"http://example.test/ver10\" version=\"1.7\"><types/></config>"));
}

void TestVendorRecords::configReplyIsBounded_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<uint>("length");
    QTest::addColumn<QByteArray>("text");
    // The explicit length 10 is needed: five characters, the zero and "tail". Without it the
    // QByteArray would end at the zero and the row would test nothing behind it.
    QTest::newRow("stops at the first zero") << QByteArray("<ok/>\0tail", 10) << 10u << QByteArray("<ok/>");
    QTest::newRow("stops at the length") << QByteArray("<ok/>more") << 5u << QByteArray("<ok/>");
    // The reported length may exceed the buffer. Only the 4 bytes that exist may be used, not
    // 4096.
    QTest::newRow("length beyond the buffer") << QByteArray("full") << 4096u << QByteArray("full");
    // A length of 0 means no reply, even though the buffer still holds older text.
    QTest::newRow("nothing returned") << QByteArray("stale") << 0u << QByteArray();
}

void TestVendorRecords::configReplyIsBounded()
{
    QFETCH(QByteArray, buffer);
    QFETCH(uint, length);
    // The buffer is copied to the heap at its exact size, so a read beyond it
    // is caught by the address sanitizer.
    std::vector<char> exact(buffer.constData(), buffer.constData() + buffer.size());
    QTEST(tvtReplyText(exact.data(), uint32_t(exact.size()), length), "text");
}

void TestVendorRecords::settingAccepted_data()
{
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");
    // Acceptance needs all three: the call delivered, status "success" and errorCode "200". Each
    // of the last three rows breaks exactly one of them.
    QTest::newRow("success") << true << QByteArray("<config status=\"success\" errorCode=\"200\"/>") << true;
    // Attribute names and the status value match in any case, and the element may have another
    // name.
    QTest::newRow("any case") << true << QByteArray("<R STATUS=\"Success\" ERRORCODE=\"200\"/>") << true;
    QTest::newRow("not delivered") << false << QByteArray("<config status=\"success\" errorCode=\"200\"/>") << false;
    QTest::newRow("failure status") << true << QByteArray("<config status=\"fail\" errorCode=\"200\"/>") << false;
    QTest::newRow("other code") << true << QByteArray("<config status=\"success\" errorCode=\"401\"/>") << false;
}

void TestVendorRecords::settingAccepted()
{
    QFETCH(bool, delivered);
    QFETCH(QByteArray, reply);
    QTEST(tvtSettingAccepted(delivered, reply), "accepted");
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file
// has to be included because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestVendorRecords)
#include "tst_vendor_records.moc"
