// The one home of the MAC rules: what a device's MAC text looks like, MAC
// text to bytes (the maker's packet and the TRUEN tools each have their
// reading), bytes to MAC text, and the encoder-protocol block.

#include "base/MacAddress.h"

#include <QtTest>

class TestMacAddress : public QObject
{
    Q_OBJECT

private slots:
    void validity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("colons, upper case") << "00:1C:A8:B0:00:01" << true;
        QTest::newRow("colons, lower case") << "00:1c:a8:b0:00:01" << true;
        QTest::newRow("dashes, mixed case") << "00-1C-a8-B0-0f-E1" << true;
        QTest::newRow("all zero") << "00:00:00:00:00:00" << true;
        QTest::newRow("all ones") << "FF:FF:FF:FF:FF:FF" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("five pairs") << "00:1C:A8:B0:00" << false;
        QTest::newRow("seven pairs") << "00:1C:A8:B0:00:01:02" << false;
        QTest::newRow("a mark at the end") << "00:1C:A8:B0:00:01:" << false;
        QTest::newRow("single digits") << "0:1:2:3:4:5" << false;
        QTest::newRow("one single digit") << "0:1C:A8:B0:00:01" << false;
        QTest::newRow("three digits in a pair") << "000:1C:A8:B0:00:1" << false;
        QTest::newRow("not hexadecimal") << "00:1C:A8:B0:00:0G" << false;
        QTest::newRow("no marks") << "001CA8B00001" << false;
        QTest::newRow("mixed marks") << "00:1C-A8:B0-00:01" << false;
        QTest::newRow("dots") << "00.1C.A8.B0.00.01" << false;
        QTest::newRow("blank before") << " 00:1C:A8:B0:00:01" << false;
        QTest::newRow("blank after") << "00:1C:A8:B0:00:01 " << false;
        QTest::newRow("the OMV placeholder") << "-- --" << false;
        QTest::newRow("a letter beyond ASCII") << QString::fromUtf8("00:1C:A8:B0:00:0\xc3\x89") << false;
        QTest::newRow("binary, seventeen bytes")
            << QString::fromLatin1(QByteArray::fromHex("8a3f00c1e27f1b9d4455ee0102fa3a10cc")) << false;
        QTest::newRow("binary with marks where a MAC has them")
            << QString::fromLatin1(QByteArray::fromHex("8a3f3ac1e23a1b9d3a55ee3a02fa3a10cc")) << false;
        QTest::newRow("twenty letters") << QString(20, QLatin1Char('A')) << false;
    }
    void validity()
    {
        QFETCH(QString, text);
        QTEST(MacAddress::isValid(text), "valid");
    }

    // The maker's packet: the interface's or the device's MAC text, with or
    // without marks; anything else leaves its six bytes zero.
    void toBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("colons") << "00:11:22:33:44:55" << QByteArray::fromHex("001122334455");
        QTest::newRow("dashes, lower case") << "aa-bb-cc-dd-ee-ff" << QByteArray::fromHex("aabbccddeeff");
        QTest::newRow("no marks") << "7C0000000001" << QByteArray::fromHex("7c0000000001");
        QTest::newRow("mixed marks") << "00:11-22:33-44:55" << QByteArray::fromHex("001122334455");
        QTest::newRow("blanks around") << " 00:11:22:33:44:55 " << QByteArray::fromHex("001122334455");
        QTest::newRow("empty") << "" << QByteArray(6, '\0');
        QTest::newRow("five pairs") << "00:11:22:33:44" << QByteArray(6, '\0');
        QTest::newRow("seven pairs") << "00:11:22:33:44:55:66" << QByteArray(6, '\0');
        QTest::newRow("single digit") << "0:11:22:33:44:55" << QByteArray(6, '\0');
        QTest::newRow("not hexadecimal") << "00:11:22:33:44:5x" << QByteArray(6, '\0');
        QTest::newRow("twenty-byte hardware address")
            << "80:00:00:48:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0a:bc:de" << QByteArray(6, '\0');
    }
    void toBytes()
    {
        QFETCH(QString, text);
        QTEST(MacAddress::toBytes(text), "bytes");
    }

    // The TRUEN tools' reading: part by part, a bad part giving 0.
    void toBytesByParts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("lower case") << "00:30:2a:0b:0c:0d" << QByteArray::fromHex("00302a0b0c0d");
        QTest::newRow("single digits are numbers") << "0:30:2a:b:c:d" << QByteArray::fromHex("00302a0b0c0d");
        QTest::newRow("bad parts become 0") << "zz:30:2a:0b:0c:1ff" << QByteArray::fromHex("00302a0b0c00");
        QTest::newRow("a seventh part is left out") << "00:30:2a:0b:0c:0d:ee" << QByteArray::fromHex("00302a0b0c0d");
        QTest::newRow("three parts") << "00:30:2a" << QByteArray(6, '\0');
        QTest::newRow("dashes are one part") << "00-30-2a-0b-0c-0d" << QByteArray(6, '\0');
        QTest::newRow("empty") << "" << QByteArray(6, '\0');
    }
    void toBytesByParts()
    {
        QFETCH(QString, text);
        QTEST(MacAddress::toBytesByParts(text), "bytes");
    }

    void fromBytes()
    {
        QCOMPARE(MacAddress::fromBytes(QByteArray::fromHex("00aa0bffc0a8")), QStringLiteral("00:AA:0B:FF:C0:A8"));
        QCOMPARE(MacAddress::fromBytes(QByteArray::fromHex("000a61")), QStringLiteral("00:0A:61:00:00:00"));
        QCOMPARE(MacAddress::fromBytes(QByteArray()), QStringLiteral("00:00:00:00:00:00"));
        const uint8_t eight[8] = { 0x00, 0x0a, 0x61, 0xab, 0xcd, 0xef, 0x99, 0x98 };
        QCOMPARE(MacAddress::fromBytes(eight), QStringLiteral("00:0A:61:AB:CD:EF"));
    }

    void encoderBlock_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("holds");
        QTest::addColumn<bool>("beginsWith");
        QTest::newRow("the block, upper case") << "00:0A:61:B1:00:03" << true << true;
        QTest::newRow("the block, lower case") << "00:0a:61:b1:00:03" << false << true;
        QTest::newRow("the block further in") << "12:00:0A:61:34:56" << true << false;
        QTest::newRow("another block") << "00:0A:62:B1:00:03" << false << false;
        QTest::newRow("dashes") << "00-0A-61-B1-00-03" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }
    void encoderBlock()
    {
        QFETCH(QString, text);
        QCOMPARE(MacAddress::encoderBlock(), QStringLiteral("00:0A:61:"));
        QTEST(MacAddress::holdsEncoderBlock(text), "holds");
        QTEST(MacAddress::beginsWithEncoderBlock(text), "beginsWith");
    }
};

QTEST_GUILESS_MAIN(TestMacAddress)
#include "tst_macaddress.moc"
