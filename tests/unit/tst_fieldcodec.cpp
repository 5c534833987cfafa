// Bounded reads and writes of fixed-layout fields.

#include "protocol/FieldCodec.h"

#include <QtTest>

using namespace FieldCodec;

// Checks the FieldCodec functions at the edges of a byte array: offsets before, at and past its
// end, sizes below zero and near INT_MAX, and texts too long for their field. Qt Test calls a
// _data slot first and then runs the slot of the same name once per row, so a new edge case is a
// new row. Reads outside the data are expected to give zeros or an empty text, and writes to leave
// the array's length as it was. The slots share no state.
class TestFieldCodec : public QObject
{
    Q_OBJECT

private slots:
    void textReads_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("text");
        // The length 9 has to be given: without it the constructor would stop at the zero byte,
        // and the rows from offset 3 on would have nothing to read. Index 3 is 'c' and index 8,
        // the last, is 'h'.
        const QByteArray d("ab\0cdefgh", 9);
        QTest::newRow("ends at zero") << d << 0 << 9 << QByteArray("ab");
        QTest::newRow("fills the field") << d << 3 << 4 << QByteArray("cdef");
        // Ten bytes from index 6 would end at index 15, but only 6 to 8 exist, so the text is cut
        // to three.
        QTest::newRow("runs past the data") << d << 6 << 10 << QByteArray("fgh");
        QTest::newRow("offset at the end") << d << 9 << 4 << QByteArray();
        QTest::newRow("offset past the end") << d << 100 << 4 << QByteArray();
        QTest::newRow("negative offset") << d << -1 << 4 << QByteArray();
        QTest::newRow("zero size") << d << 3 << 0 << QByteArray();
        QTest::newRow("negative size") << d << 3 << -5 << QByteArray();
        // INT_MAX + 4 does not fit an int, so a bounds check that first adds offset and size would
        // overflow. The next row does the same through the size.
        QTest::newRow("huge offset") << d << INT_MAX << 4 << QByteArray();
        QTest::newRow("huge size") << d << 3 << INT_MAX << QByteArray("cdefgh");
    }

    void textReads()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, offset);
        QFETCH(int, size);
        QTEST(readTextBytes(data, offset, size), "text");
    }

    void numberReads_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<quint32>("le32");
        QTest::addColumn<quint32>("be32");
        QTest::addColumn<quint16>("le16");
        // data: 01 02 03 04 05
        QTest::newRow("inside") << 0 << 0x04030201u << 0x01020304u << quint16(0x0201);
        // Bytes 03 04 05 exist and the fourth reads as 00, which is the high byte in little-endian
        // order and the low byte in big-endian order.
        QTest::newRow("last three bytes") << 2 << 0x00050403u << 0x03040500u << quint16(0x0403);
        QTest::newRow("last byte") << 4 << 0x00000005u << 0x05000000u << quint16(0x0005);
        QTest::newRow("past the end") << 5 << 0u << 0u << quint16(0);
        // Indexes -2 and -1 read as 00, then come 01 and 02: a number that starts outside still
        // takes in the bytes that exist. The 16-bit read covers only the two missing bytes and is
        // 0.
        QTest::newRow("before the start") << -2 << 0x02010000u << 0x00000102u << quint16(0);
        QTest::newRow("near INT_MAX") << INT_MAX - 1 << 0u << 0u << quint16(0);
    }

    void numberReads()
    {
        const QByteArray data = QByteArray::fromHex("0102030405");
        QFETCH(int, offset);
        QTEST(readLe32(data, offset), "le32");
        QTEST(readBe32(data, offset), "be32");
        QTEST(readLe16(data, offset), "le16");
    }

    void readBytesPadsWithZeros()
    {
        QCOMPARE(readBytes(QByteArray("abc"), 1, 4), QByteArray("bc\0\0", 4));
        QCOMPARE(readBytes(QByteArray("abc"), 7, 2), QByteArray(2, '\0'));
        QCOMPARE(fitted(QByteArray("abcdef"), 3), QByteArray("abc"));
        QCOMPARE(fitted(QByteArray("a"), 3), QByteArray("a\0\0", 3));
    }

    void textWritesStayInTheirField_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("terminated");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("short") << QByteArray("ab") << false << QByteArray("XXab\0\0YY", 8);
        QTest::newRow("exact fill has no zero") << QByteArray("abcd") << false << QByteArray("XXabcdYY");
        QTest::newRow("long is cut") << QByteArray("abcdefgh") << false << QByteArray("XXabcdYY");
        // The terminator takes the field's last byte, so only three of the four characters are
        // kept.
        QTest::newRow("terminated exact") << QByteArray("abcd") << true << QByteArray("XXabc\0YY", 8);
        QTest::newRow("terminated short") << QByteArray("a") << true << QByteArray("XXa\0\0\0YY", 8);
        QTest::newRow("empty clears") << QByteArray() << false << QByteArray("XX\0\0\0\0YY", 8);
    }

    void textWritesStayInTheirField()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, terminated);
        // The '#' bytes show whether the unused rest of the field is cleared, the X and Y bytes
        // whether a write leaves the field at indexes 2 to 5.
        QByteArray data("XX####YY");
        if (terminated)
            writeTerminatedText(data, Field{ 2, 4 }, text);
        else
            writeText(data, Field{ 2, 4 }, text);
        QTEST(data, "result");
    }

    void writesNeverGrowOrLeaveTheData()
    {
        QByteArray data("abc");
        writeLe32(data, 1, 0xFFFFFFFF);   // would need a fourth byte
        writeLe16(data, 2, 0xFFFF);
        writeLe16(data, -1, 0xFFFF);
        writeText(data, 2, 10, "zzzz");   // only the byte that exists
        // Numbers that do not fit are dropped whole, with no byte of 0xFF left behind, whereas a
        // text is cut to the room there is.
        QCOMPARE(data, QByteArray("abz"));
        writeLe16(data, 0, 0x4241);
        QCOMPARE(data, QByteArray("ABz"));
    }

    void addressTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<quint32>("value");
        QTest::newRow("typical") << "192.168.1.10" << true << 0xC0A8010Au;
        QTest::newRow("zeros") << "0.0.0.0" << true << 0u;
        QTest::newRow("all ones") << "255.255.255.255" << true << 0xFFFFFFFFu;
        // Leading zeros are decimal, not octal: 010 is 10 (0x0A), not 8.
        QTest::newRow("leading zeros") << "010.001.000.009" << true << 0x0A010009u;
        QTest::newRow("256") << "1.2.3.256" << false << 0u;
        QTest::newRow("three parts") << "1.2.3" << false << 0u;
        QTest::newRow("five parts") << "1.2.3.4.5" << false << 0u;
        QTest::newRow("empty part") << "1..3.4" << false << 0u;
        QTest::newRow("sign") << "1.2.3.+4" << false << 0u;
        QTest::newRow("space") << "1.2.3. 4" << false << 0u;
        QTest::newRow("four digits") << "1.2.3.0004" << false << 0u;
        QTest::newRow("empty") << "" << false << 0u;
    }

    void addressTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(quint32, value);
        quint32 parsed = 0;
        QCOMPARE(parseIpv4(text, parsed), valid);
        if (valid) {
            QCOMPARE(parsed, value);
            // Writing the number as text and parsing it again must give the same number, for the
            // row with leading zeros too.
            QCOMPARE(parseIpv4(ipv4Text(parsed), parsed), true);
            QCOMPARE(parsed, value);
        }
    }

    void macAndQuadTexts()
    {
        const QByteArray data = QByteArray::fromHex("00aa0bffc0a8");
        QCOMPARE(macText(data, 0), QStringLiteral("00:AA:0B:FF:C0:A8"));
        QCOMPARE(macText(data, 3), QStringLiteral("FF:C0:A8:00:00:00"));
        QCOMPARE(dottedQuad(data, 2), QStringLiteral("11.255.192.168"));
        QCOMPARE(dottedQuad(data, 5), QStringLiteral("168.0.0.0"));
    }

    void portTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint16>("port");
        QTest::newRow("80") << "80" << quint16(80);
        QTest::newRow("65535") << "65535" << quint16(65535);
        QTest::newRow("65536") << "65536" << quint16(0);
        // Cut to 16 bits, -1 would be 65535, so the 0 shows a refusal and not a wrapped number.
        QTest::newRow("negative") << "-1" << quint16(0);
        QTest::newRow("text") << "http" << quint16(0);
        QTest::newRow("empty") << "" << quint16(0);
    }

    void portTexts()
    {
        QFETCH(QString, text);
        QTEST(portFromText(text), "port");
    }
};

QTEST_GUILESS_MAIN(TestFieldCodec)
#include "tst_fieldcodec.moc"
