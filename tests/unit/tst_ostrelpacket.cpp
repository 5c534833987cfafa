// OSTREL probe and 892-byte reply.

#include "protocol/OstrelPacket.h"

#include <QtTest>

namespace {

void put(QByteArray &b, int offset, const QByteArray &bytes) { b.replace(offset, bytes.size(), bytes); }

QByteArray reply()
{
    QByteArray b(892, '\0');
    put(b, 48, "OST-N2100");
    put(b, 116, QByteArray::fromHex("03020105"));
    put(b, 292, QByteArray::fromHex("00a1b2c3d4e5"));
    put(b, 300, QByteArray::fromHex("00000005"));
    put(b, 304, "172.16.5.20");
    put(b, 368, "unused-1");
    put(b, 432, "unused-2");
    put(b, 496, QByteArray::fromHex("00000050"));
    return b;
}

} // namespace

class TestOstrelPacket : public QObject
{
    Q_OBJECT

private slots:
    void probe()
    {
        QCOMPARE(buildOstrelProbe(), QByteArray::fromHex("5a3f000040000000") + QByteArray(104, '\0'));
    }

    void parsesAReply()
    {
        camInfo info;
        QVERIFY(parseOstrelReply(reply(), 0, info));
        QCOMPARE(info.type, QStringLiteral("OSTREL"));
        QCOMPARE(info.name, QStringLiteral("OST-N2100"));
        QCOMPARE(info.model, QStringLiteral("OST-N2100"));
        QCOMPARE(info.version, QStringLiteral("3.2.0.1.5"));
        QCOMPARE(info.mac, QStringLiteral("00:A1:B2:C3:D4:E5"));
        QCOMPARE(info.dhcp, QStringLiteral("true"));
        QCOMPARE(info.ip, QStringLiteral("172.16.5.20"));
        QCOMPARE(info.gateway, QStringLiteral("172.16.5.1"));
        QCOMPARE(info.netmask, QStringLiteral("255.255.255.0"));
        QCOMPARE(info.webPort, QStringLiteral("80"));
        QCOMPARE(info.httpPort, QStringLiteral("80"));
        QCOMPARE(info.serialNumber, QStringLiteral("N/A"));
    }

    void fieldValues_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("VELTRUNE becomes the maker's model") << 48 << QByteArray("X-VELTRUNE-9\0", 13) << "model"
                                                            << "QZ-TRK16C";
        QTest::newRow("VELTRUNE names the device too") << 48 << QByteArray("VELTRUNE\0", 9) << "name" << "QZ-TRK16C";
        QTest::newRow("veltrune lower case stays") << 48 << QByteArray("veltrune\0", 9) << "model" << "veltrune";
        QTest::newRow("model does not run into the version") << 48 << QByteArray(68, 'M') << "model"
                                                             << QString(68, QLatin1Char('M'));
        QTest::newRow("version 255s") << 116 << QByteArray::fromHex("ff00ff01") << "version" << "255.0.0.255.1";
        QTest::newRow("mode 4") << 300 << QByteArray::fromHex("00000004") << "dhcp" << "true";
        QTest::newRow("mode 6") << 300 << QByteArray::fromHex("00000006") << "dhcp" << "true";
        QTest::newRow("mode 3") << 300 << QByteArray::fromHex("00000003") << "dhcp" << "false";
        QTest::newRow("mode 7") << 300 << QByteArray::fromHex("00000007") << "dhcp" << "false";
        QTest::newRow("mode little-endian 5 is not 5") << 300 << QByteArray::fromHex("05000000") << "dhcp" << "false";
        QTest::newRow("port modulo 65536") << 496 << QByteArray::fromHex("00011f90") << "port" << "8080";
        QTest::newRow("gateway of a short address") << 304 << QByteArray("10.1\0", 5) << "gateway" << "10.1.1";
        QTest::newRow("address fills its field") << 304 << QByteArray(64, '7') << "ip" << QString(64, QLatin1Char('7'));
    }

    void fieldValues()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, field);
        QByteArray b = reply();
        put(b, offset, bytes);
        camInfo info;
        QVERIFY(parseOstrelReply(b, 0, info));
        const QHash<QString, QString> fields{ { "model", info.model }, { "name", info.name },
                                              { "version", info.version }, { "dhcp", info.dhcp },
                                              { "port", info.webPort }, { "gateway", info.gateway },
                                              { "ip", info.ip } };
        QTEST(fields.value(field), "value");
    }

    void lengthsOfTheDatagram_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QByteArray longer = reply() + QByteArray(65507 - 892, '\x11');
        QTest::newRow("cut in the MAC") << reply().left(295) << "00:A1:B2:00:00:00" << "" << "0";
        QTest::newRow("cut in the address") << reply().left(310) << "00:A1:B2:C3:D4:E5" << "172.16" << "0";
        QTest::newRow("cut in the port") << reply().left(499) << "00:A1:B2:C3:D4:E5" << "172.16.5.20" << "0";
        QTest::newRow("largest datagram") << longer << "00:A1:B2:C3:D4:E5" << "172.16.5.20" << "80";
    }

    void lengthsOfTheDatagram()
    {
        QFETCH(QByteArray, datagram);
        camInfo info;
        QVERIFY(parseOstrelReply(datagram, 0, info));
        QTEST(info.mac, "mac");
        QTEST(info.ip, "ip");
        QTEST(info.webPort, "port");
    }

    // A reply that names neither an address nor a MAC is no device, however
    // plain its texts: an empty datagram on the port must not add a row
    // without an address and with MAC 00:00:00:00:00:00. Either one alone
    // still makes a device.
    void keptOnlyWithAnAddressOrAMac_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("kept");
        QByteArray addressOnly = reply();
        put(addressOnly, 292, QByteArray(6, '\0'));
        QByteArray macOnly = reply();
        put(macOnly, 304, QByteArray(64, '\0'));
        QByteArray neither = reply();
        put(neither, 292, QByteArray(6, '\0'));
        put(neither, 304, QByteArray(64, '\0'));
        QTest::newRow("empty datagram") << QByteArray() << false;
        QTest::newRow("one zero byte") << QByteArray(1, '\0') << false;
        QTest::newRow("892 zero bytes") << QByteArray(892, '\0') << false;
        QTest::newRow("cut before the MAC") << reply().left(292) << false;
        QTest::newRow("model, no address, MAC zero") << neither << false;
        QTest::newRow("address, MAC zero") << addressOnly << true;
        QTest::newRow("MAC, no address") << macOnly << true;
    }

    void keptOnlyWithAnAddressOrAMac()
    {
        QFETCH(QByteArray, datagram);
        camInfo info;
        QTEST(parseOstrelReply(datagram, 0, info), "kept");
    }

    void noClassFilter_data()
    {
        QTest::addColumn<int>("deviceClass");
        for (int c = 0; c <= 6; ++c)
            QTest::addRow("class %d", c) << c;
    }

    void noClassFilter()
    {
        QFETCH(int, deviceClass);
        camInfo info;
        QVERIFY(parseOstrelReply(reply(), deviceClass, info));
    }
};

QTEST_GUILESS_MAIN(TestOstrelPacket)
#include "tst_ostrelpacket.moc"
