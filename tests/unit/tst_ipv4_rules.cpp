// The program's one reading of an IPv4 text (DottedIPv4) and its one guess of
// a gateway (AssumedGateway), and the places that used to read addresses by
// rules of their own: the encoder-client request fields (inet_addr), the
// ONVIF record's gateway and its sender check (QHostAddress), the ping
// launcher. Expected values are written out here.

#include "base/AssumedGateway.h"
#include "base/DottedIPv4.h"
#include "platform/vendor/EncpClientLibrary.h"
#include "protocol/OnvifProbe.h"

#include <QtTest>

// Calls the address functions directly, without any network. Each test runs once per row of its
// _data slot, and QTEST compares a result with the column named in its second argument, so column
// names and those strings have to be changed together.
class TestIpv4Rules : public QObject
{
    Q_OBJECT

private slots:
    void dottedTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QString>("canonical");
        QTest::addColumn<bool>("asWritten"); // isCanonical

        // The first octet is the most significant: 192, 168, 1 and 64 are C0, A8, 01 and 40, which
        // gives 0xC0A80140.
        QTest::newRow("typical") << "192.168.1.64" << true << 0xC0A80140u << "192.168.1.64" << true;
        QTest::newRow("all zero") << "0.0.0.0" << true << 0u << "0.0.0.0" << true;
        QTest::newRow("broadcast") << "255.255.255.255" << true << 0xFFFFFFFFu << "255.255.255.255" << true;
        QTest::newRow("leading zeros are decimal")
            << "010.001.002.003" << true << 0x0A010203u << "10.1.2.3" << false;
        QTest::newRow("three-digit zero") << "10.0.0.000" << true << 0x0A000000u << "10.0.0.0" << false;

        // Classic parsers read this as 10.0.0.1. Here exactly four parts are required, so it is
        // refused, and a refused text has an empty canonical form.
        QTest::newRow("shortened form") << "10.1" << false << 0u << "" << false;
        QTest::newRow("three parts") << "10.1.2" << false << 0u << "" << false;
        QTest::newRow("five parts") << "1.2.3.4.5" << false << 0u << "" << false;
        QTest::newRow("trailing dot") << "10.1.2.3." << false << 0u << "" << false;
        QTest::newRow("empty part") << "1..3.4" << false << 0u << "" << false;
        QTest::newRow("octet too large") << "256.1.1.1" << false << 0u << "" << false;
        // An octet may have at most three digits: "000" passes above, while "0004" is refused
        // although its value would fit.
        QTest::newRow("four digits") << "1.2.3.0004" << false << 0u << "" << false;
        QTest::newRow("hexadecimal") << "0x0a.1.2.3" << false << 0u << "" << false;
        QTest::newRow("sign") << "1.2.3.+4" << false << 0u << "" << false;
        QTest::newRow("blank before") << " 10.1.2.3" << false << 0u << "" << false;
        QTest::newRow("blank after") << "10.1.2.3 " << false << 0u << "" << false;
        // This is the full-width digit one, which QChar::isDigit() accepts; the parser has to
        // insist on ASCII digits.
        QTest::newRow("full-width digit") << QString::fromUtf8("\xef\xbc\x91.2.3.4") << false << 0u << "" << false;
        QTest::newRow("IPv6") << "::1" << false << 0u << "" << false;
        QTest::newRow("name") << "localhost" << false << 0u << "" << false;
        QTest::newRow("empty") << "" << false << 0u << "" << false;
    }

    void dottedTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(quint32, value);

        // -1 cannot be an octet, so a value the parser failed to write would show in the checks
        // below.
        DottedIPv4::Octets octets{ { -1, -1, -1, -1 } };
        QCOMPARE(DottedIPv4::parse(text, &octets), valid);
        // A filler that no row expects. Zero would not do, since it is the proper value of
        // 0.0.0.0.
        quint32 parsed = 0x5A5A5A5Au;
        QCOMPARE(DottedIPv4::toValue(text, &parsed), valid);
        QCOMPARE(parsed, valid ? value : 0x5A5A5A5Au); // left alone when refused
        if (valid) {
            QCOMPARE(octets[0], int(value >> 24));
            QCOMPARE(octets[3], int(value & 0xFF));
        }
        QTEST(DottedIPv4::canonical(text), "canonical");
        QTEST(DottedIPv4::isCanonical(text), "asWritten");
    }

    void gateways_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QString>("keepingText");

        QTest::newRow("typical") << "192.168.1.64" << "192.168.1.1" << "192.168.1.1";
        QTest::newRow("already .1") << "10.0.0.1" << "10.0.0.1" << "10.0.0.1";
        QTest::newRow("last octet 255") << "172.16.5.255" << "172.16.5.1" << "172.16.5.1";
        QTest::newRow("leading zeros") << "010.001.002.003" << "10.1.2.1" << "010.001.002.1";
        // Only two parts exist, so both are kept and the text becomes "10.1.1"; the parsed rule
        // refuses the address.
        QTest::newRow("shortened form") << "10.1" << "0.0.0.1" << "10.1.1";
        QTest::newRow("octet too large") << "10.0.0.256" << "0.0.0.1" << "10.0.0.1";
        QTest::newRow("IPv6 literal") << "FE80::2A0:B1FF:FEC2:D3E4" << "0.0.0.1" << "FE80::2A0:B1FF:FEC2:D3E4.1";
        QTest::newRow("name") << "camera" << "0.0.0.1" << "camera.1";
        QTest::newRow("empty") << "" << "0.0.0.1" << ".1";
    }

    void gateways()
    {
        QFETCH(QString, address);
        QTEST(AssumedGateway::forAddress(address), "gateway");
        QTEST(AssumedGateway::keepingText(address), "keepingText");
        // The ONVIF record's gateway is the common rule, not QHostAddress's
        // reading (which took "010" as octal and "10.1" as 10.0.0.1).
        QTEST(Onvif::gatewayFor(address), "gateway");
    }

    // The encoder-client request's address fields, in network order.
    void encoderClientAddressFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("field");
        // Network order puts the first octet first: 10, 81, 2 and 1 are 0a, 51, 02 and 01.
        QTest::newRow("typical") << "10.81.2.1" << QByteArray::fromHex("0a510201");
        QTest::newRow("leading zero is not octal") << "010.1.2.3" << QByteArray::fromHex("0a010203");
        QTest::newRow("shortened form refused") << "10.1" << QByteArray::fromHex("ffffffff");
        QTest::newRow("hexadecimal refused") << "0x0a.1.2.3" << QByteArray::fromHex("ffffffff");
        QTest::newRow("blank after refused") << "10.1.2.3 " << QByteArray::fromHex("ffffffff");
        QTest::newRow("empty") << "" << QByteArray::fromHex("ffffffff");
        // Gives the same four bytes as a refused text, so the field alone does not tell the two
        // apart. inet_addr has the same overlap.
        QTest::newRow("broadcast") << "255.255.255.255" << QByteArray::fromHex("ffffffff");
        QTest::newRow("zero") << "0.0.0.0" << QByteArray::fromHex("00000000");
    }

    void encoderClientAddressFields()
    {
        QFETCH(QString, text);
        // The filler shows that all four bytes are written, for a refused text as well, so no old
        // content stays in the request.
        uint8_t field[4] = { 0x5A, 0x5A, 0x5A, 0x5A };
        encpSetAddress(field, text);
        QTEST(QByteArray(reinterpret_cast<const char *>(field), 4), "field");
    }

    // The TONMIND query goes only to the host that answered, named by a plain
    // dotted address.
    void onvifSenderCheck_data()
    {
        QTest::addColumn<QString>("recordIp");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("same");
        QTest::newRow("same address") << "10.81.9.9" << "10.81.9.9" << true;
        // A dual-stack socket reports an IPv4 peer in this mapped form, which has to count as the
        // same host.
        QTest::newRow("mapped IPv4 sender") << "10.81.9.9" << "::ffff:10.81.9.9" << true;
        QTest::newRow("other address") << "10.81.9.10" << "10.81.9.9" << false;
        QTest::newRow("shortened form of the sender") << "10.1" << "10.0.0.1" << false;
        // Read as octal, 012 is 10 and would match the sender. Read as decimal it is 12, another
        // host.
        QTest::newRow("octal form of the sender") << "012.0.0.1" << "10.0.0.1" << false;
        QTest::newRow("empty") << "" << "10.0.0.1" << false;
    }

    void onvifSenderCheck()
    {
        QFETCH(QString, recordIp);
        QFETCH(QString, sender);
        camInfo record;
        record.ip = recordIp;
        // The record's address goes in as text, so its spelling is judged, while the sender is
        // already a parsed QHostAddress.
        QTEST(Onvif::answeredFromTransportHost(record, QHostAddress(sender)), "same");
    }
};

QTEST_GUILESS_MAIN(TestIpv4Rules)
#include "tst_ipv4_rules.moc"
