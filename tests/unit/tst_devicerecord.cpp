// Device record (RN cameras and the NAS appliances): search probe, reply
// parsing, class filter and the requests built from a device's own reply.

#include "base/AppSettings.h"
#include "protocol/DeviceRecord.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Test-side writer with the record's offsets spelled out, so the parser is
// checked against the layout rather than against itself.
struct ReplyBuilder
{
    // Starts as zeros, so a field that a test leaves alone reads as an empty text or as 0.
    QByteArray bytes;
    explicit ReplyBuilder(int size = 371) : bytes(size, '\0') {}

    // Overwrites in place and adds no end mark or padding. The value must fit inside the buffer,
    // or the array grows. A shorter text leaves the old tail behind: "hdd" over "IP Camera" gives
    // "hddCamera", which is why tests that change a text first write zeros over the full field.
    ReplyBuilder &text(int offset, const QByteArray &value)
    {
        bytes.replace(offset, value.size(), value);
        return *this;
    }
    // Low byte first, as the record stores its numbers: 5 becomes 05 00 00 00.
    ReplyBuilder &u32(int offset, quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = char((v >> (8 * i)) & 0xFF);
        return *this;
    }
    ReplyBuilder &u16(int offset, quint16 v)
    {
        bytes[offset] = char(v & 0xFF);
        bytes[offset + 1] = char(v >> 8);
        return *this;
    }
};

// The size must be at least 371, as the last write goes to byte 370. With 659, the bytes from 371
// on stay zero, which makes a registration part with empty texts.
ReplyBuilder typicalReply(int size = 371)
{
    ReplyBuilder r(size);
    r.u32(0, 3)
        .text(72, "00:11:22:AA:bb:CC")
        .text(96, "QZN-4410")
        .text(128, "IP Camera")
        .text(192, "A2.1.0.33")
        .u32(224, 1)
        .u32(228, 1)
        .text(232, "192.168.1.50")
        .text(264, "255.255.255.0")
        .text(296, "192.168.1.1")
        .text(328, "8.8.8.8")
        .u16(360, 8080)
        .u16(362, 9000)
        .u16(364, 554)
        .u16(366, 5001)
        .u16(368, 5002);
    // A value other than zero in the last byte lets the request tests see that it is carried over
    // from the reply and not cleared.
    r.bytes[370] = char(0x5A);
    return r;
}

// Goes from the high byte down: d0 07 00 00 gives 0x7D0, which is 2000. The cast to quint8 matters
// where char is signed, since 0xD0 would otherwise be sign-extended and set the upper bits.
quint32 le32At(const QByteArray &b, int offset)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(b.at(offset + i));
    return v;
}

} // namespace

class TestDeviceRecord : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Settings must come from their built-in values, not a developer's file.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("vextra-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_devicerecord"));
    }

    void searchProbeIsCommandThreeAndZeros()
    {
        const QByteArray expected = QByteArray::fromHex("03000000") + QByteArray(367, '\0');
        QCOMPARE(buildDeviceRecordSearch(), expected);
    }

    void parsesEveryFieldOfA371ByteReply()
    {
        const QByteArray reply = typicalReply().bytes;
        camInfo info;
        QVERIFY(parseDeviceRecordReply(reply, 0, info));
        QCOMPARE(info.type, QStringLiteral("RN"));
        QCOMPARE(info.name, QStringLiteral("QZN-4410"));
        QCOMPARE(info.model, QStringLiteral("QZN-4410"));
        QCOMPARE(info.product, QStringLiteral("IP Camera"));
        QCOMPARE(info.mac, QStringLiteral("00:11:22:AA:bb:CC"));   // kept exactly as sent
        QCOMPARE(info.version, QStringLiteral("A2.1.0.33"));
        // For a camera the word at 224 is the IP version, 1 here giving IPv4, and linkState stays
        // 0.
        QCOMPARE(info.ipVersion, QStringLiteral("IPv4"));
        QCOMPARE(info.linkState, 0);
        QCOMPARE(info.dhcp, QStringLiteral("true"));
        QCOMPARE(info.ip, QStringLiteral("192.168.1.50"));
        QCOMPARE(info.netmask, QStringLiteral("255.255.255.0"));
        QCOMPARE(info.gateway, QStringLiteral("192.168.1.1"));
        QCOMPARE(info.dns, QStringLiteral("8.8.8.8"));
        // The single port word at 360 fills both webPort and httpPort.
        QCOMPARE(info.webPort, QStringLiteral("8080"));
        QCOMPARE(info.httpPort, QStringLiteral("8080"));
        QCOMPARE(info.controlPort, QStringLiteral("9000"));
        QCOMPARE(info.videoPort, QStringLiteral("554"));
        QCOMPARE(info.audioRxPort, QStringLiteral("5001"));
        QCOMPARE(info.audioTxPort, QStringLiteral("5002"));
        QCOMPARE(info.serialNumber, QStringLiteral("N/A"));
        // Comes from the "A2" that starts the firmware text, and only because the reply has
        // exactly 371 bytes; see rawReplyKeepsWhatWasRead_data().
        QCOMPARE(info.fwPlatform, QStringLiteral("amba4M"));
        QCOMPARE(info.rawReply, reply);
        QVERIFY(info.registrantType.isEmpty());
    }

    void classifiesByProductText_data()
    {
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<quint32>("linkWord");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("linkState");
        QTest::addColumn<QString>("ipVersion");

        // The word at 224 is the link state for "HDD" and "MINI" products, which then get no IP
        // version. For "iSCSI" products and cameras it is the IP version instead: 0 gives IPv6,
        // and the nonzero words tested give IPv4.
        QTest::newRow("HDD keeps link state") << QByteArray("NAS HDD 4bay") << 2u << "MOLT" << "Halvard NAS" << 2 << "";
        // This product holds both markers, so the row fixes which one wins: with iSCSI asked for
        // first, the appliance would come out as a "Halvard NAS RACK".
        QTest::newRow("MINI beats iSCSI") << QByteArray("MINI iSCSI") << 2u << "MINI" << "Halvard MINI" << 2 << "";
        QTest::newRow("iSCSI sets IP version") << QByteArray("RACK iSCSI") << 2u << "iSCSI" << "Halvard NAS RACK" << 0
                                               << "IPv4";
        QTest::newRow("iSCSI word zero is IPv6") << QByteArray("iSCSI") << 0u << "iSCSI" << "Halvard NAS RACK" << 0
                                                 << "IPv6";
        // The markers are matched with their letter case, and a text without a known marker falls
        // through to the camera family.
        QTest::newRow("lower-case hdd is a camera") << QByteArray("hdd") << 0u << "RN" << "QZN-4410" << 0 << "IPv6";
        QTest::newRow("camera") << QByteArray("IP Camera") << 7u << "RN" << "QZN-4410" << 0 << "IPv4";
    }

    void classifiesByProductText()
    {
        QFETCH(QByteArray, product);
        QFETCH(quint32, linkWord);
        ReplyBuilder r = typicalReply();
        r.text(128, QByteArray(64, '\0')).text(128, product).u32(224, linkWord);
        camInfo info;
        QVERIFY(parseDeviceRecordReply(r.bytes, 0, info));
        QTEST(info.type, "family");
        QTEST(info.name, "name");
        QTEST(info.linkState, "linkState");
        QTEST(info.ipVersion, "ipVersion");
        QCOMPARE(info.model, QStringLiteral("QZN-4410"));
        QCOMPARE(info.product, QString::fromLatin1(product));
    }

    void classFilter_data()
    {
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<int>("deviceClass");
        QTest::addColumn<bool>("kept");

        const QByteArray rn("IP Camera"), molt("HDD"), mini("MINI"), iscsi("iSCSI");
        // Class 0 keeps all four families, 1 keeps RN, 4 keeps MOLT and iSCSI, and 5 keeps MINI.
        // Classes 2, 3 and 6 keep none of them, so the 28 rows also cover replies that are well
        // formed but dropped.
        for (int c = 0; c <= 6; ++c) {
            QTest::addRow("RN class %d", c) << rn << c << (c == 0 || c == 1);
            QTest::addRow("MOLT class %d", c) << molt << c << (c == 0 || c == 4);
            QTest::addRow("iSCSI class %d", c) << iscsi << c << (c == 0 || c == 4);
            QTest::addRow("MINI class %d", c) << mini << c << (c == 0 || c == 5);
        }
    }

    void classFilter()
    {
        QFETCH(QByteArray, product);
        QFETCH(int, deviceClass);
        ReplyBuilder r = typicalReply();
        r.text(128, QByteArray(64, '\0')).text(128, product);
        camInfo info;
        QTEST(parseDeviceRecordReply(r.bytes, deviceClass, info), "kept");
    }

    // A reply without a MAC text is rejected even with class 0 and its other fields filled in. An
    // empty datagram ends the same way, as it has no bytes at the MAC offset.
    void emptyMacIsNeverInserted()
    {
        ReplyBuilder r = typicalReply();
        r.text(72, QByteArray(24, '\0'));
        camInfo info;
        QVERIFY(!parseDeviceRecordReply(r.bytes, 0, info));
        QVERIFY(!parseDeviceRecordReply(QByteArray(), 0, info));
    }

    void firmwarePlatformByPrefix_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("platform");
        QTest::newRow("A1") << "A1.0.2" << "amba2M";
        QTest::newRow("A2") << "A2.3" << "amba4M";
        QTest::newRow("lower-case a2") << "a2.3" << "zepo";
        QTest::newRow("A4") << "A4x" << "ambaCaas";
        // An 'A' with an unlisted digit falls back to "zepo", as an empty text or one starting
        // with a digit does, so that value also stands for an unknown prefix.
        QTest::newRow("A3 is not listed") << "A3.1" << "zepo";
        QTest::newRow("S") << "S1.0" << "surround";
        QTest::newRow("P") << "P2" << "vorpex";
        QTest::newRow("empty") << "" << "zepo";
        QTest::newRow("digit") << "1.0" << "zepo";
    }

    void firmwarePlatformByPrefix()
    {
        QFETCH(QString, version);
        ReplyBuilder r = typicalReply();
        r.text(192, QByteArray(32, '\0')).text(192, version.toLatin1());
        camInfo info;
        QVERIFY(parseDeviceRecordReply(r.bytes, 0, info));
        QTEST(info.fwPlatform, "platform");
    }

    void modelCodesOverrideThePrefix_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("platform");
        const QStringList en2M{ "E2-AAA", "E2-BBB" };
        const QStringList en1M{ "E1-CCC" };
        // A code counts wherever it stands in the model text, so the model need not equal it.
        QTest::newRow("first list") << "X E2-BBB Y" << "en2M";
        QTest::newRow("second list") << "E1-CCC" << "en1M";
        // The text names the E1 code first, yet the result is en2M: the order of the lists
        // decides, not the position in the model.
        QTest::newRow("first list wins") << "E1-CCC E2-AAA" << "en2M";
        // Without a match the result comes from the firmware prefix, "A1" in this test, hence
        // amba2M.
        QTest::newRow("case matters") << "e2-aaa" << "amba2M";
        QTest::newRow("none") << "QZN-1" << "amba2M";
    }

    void modelCodesOverrideThePrefix()
    {
        QFETCH(QString, model);
        // The second list also holds an empty entry. Every text contains the empty text, so unless
        // such an entry is skipped, the "none" row would come out as en1M instead of amba2M.
        const QString platform = DeviceRecord::firmwarePlatform(QStringLiteral("A1.2"), model, { "E2-AAA", "E2-BBB" },
                                                                { "E1-CCC", QString() });
        QTEST(platform, "platform");
    }

    void configuredModelCodesReachTheParser()
    {
        const QStringList en2M = AppSettings::rnPlatformModelCodesEn2M();
        const QStringList en1M = AppSettings::rnPlatformModelCodesEn1M();
        // These counts fix the size of the built-in lists, so adding or removing a default code
        // means changing them here.
        QCOMPARE(en2M.size(), 6);
        QCOMPARE(en1M.size(), 3);
        for (const QString &code : en2M + en1M)
            QVERIFY(!code.isEmpty());

        ReplyBuilder r = typicalReply();
        r.text(96, QByteArray(32, '\0')).text(96, en1M.last().toLatin1());
        camInfo info;
        QVERIFY(parseDeviceRecordReply(r.bytes, 0, info));
        QCOMPARE(info.fwPlatform, QStringLiteral("en1M"));
        r.text(96, QByteArray(32, '\0')).text(96, ("X-" + en2M.first()).toLatin1());
        QVERIFY(parseDeviceRecordReply(r.bytes, 0, info));
        QCOMPARE(info.fwPlatform, QStringLiteral("en2M"));
    }

    // The parser takes the lists it is given, and reads no settings itself.
    void modelCodesComeFromTheSettingsGiven()
    {
        ReplyBuilder r = typicalReply();
        r.text(96, QByteArray(32, '\0')).text(96, "ZZ-CAM-9");
        ReplyParserSettings settings;
        settings.rnEn1MModelCodes = QStringList{ "CAM-9" };
        camInfo info;
        QVERIFY(parseDeviceRecordReply(r.bytes, 0, info, settings));
        QCOMPARE(info.fwPlatform, QStringLiteral("en1M"));
        // Without the settings "CAM-9" is unknown and the "A2" prefix decides again. info still
        // holds en1M from the call before, so the parser has to overwrite it.
        QVERIFY(parseDeviceRecordReply(r.bytes, 0, info));
        QCOMPARE(info.fwPlatform, QStringLiteral("amba4M"));
    }

    void registrationReply()
    {
        // 659 is the 371-byte record plus 288 bytes of registration: one text of 32 bytes and four
        // of 64, at 371, 403, 467, 531 and 595.
        ReplyBuilder r = typicalReply(659);
        r.text(128, QByteArray(64, '\0'))
            .text(128, "MINI")
            .text(371, "Installer")
            .text(403, "ACME")
            .text(467, "Jo Doe")
            .text(531, "jo@example.com")
            .text(595, "0123456789");
        camInfo info;
        QVERIFY(parseDeviceRecordReply(r.bytes, 5, info));
        QCOMPARE(info.type, QStringLiteral("MINI"));
        QCOMPARE(info.registrantType, QStringLiteral("Installer"));
        QCOMPARE(info.company, QStringLiteral("ACME"));
        QCOMPARE(info.registrantName, QStringLiteral("Jo Doe"));
        QCOMPARE(info.email, QStringLiteral("jo@example.com"));
        QCOMPARE(info.phone, QStringLiteral("0123456789"));
        QCOMPARE(info.rawReply.size(), 659);
        QVERIFY(info.fwPlatform.isEmpty());
    }

    void rnCameraWith659ByteReplyHasNoPlatform()
    {
        camInfo info;
        QVERIFY(parseDeviceRecordReply(typicalReply(659).bytes, 1, info));
        QCOMPARE(info.type, QStringLiteral("RN"));
        QVERIFY(info.fwPlatform.isEmpty());
    }

    void rawReplyKeepsWhatWasRead_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("rawSize");
        QTest::addColumn<bool>("hasPlatform");
        // A platform is derived for exactly 371 bytes. With one byte less or more it stays empty,
        // though the reply is still accepted.
        QTest::newRow("exact record") << 371 << 371 << true;
        QTest::newRow("one short") << 370 << 370 << false;
        QTest::newRow("one long") << 372 << 372 << false;
        QTest::newRow("registration") << 659 << 659 << false;
        // What is kept is capped at 659 bytes, the size of a record with registration; the rest of
        // the datagram is dropped.
        QTest::newRow("longer than registration") << 700 << 659 << false;
        // 65507 is the largest UDP payload over IPv4: 65535 less 20 bytes of IP header and 8 of
        // UDP header.
        QTest::newRow("largest datagram") << 65507 << 659 << false;
    }

    void rawReplyKeepsWhatWasRead()
    {
        QFETCH(int, size);
        // The builder writes up to byte 370, so the short case is built at full size and then cut.
        QByteArray datagram = typicalReply(qMax(size, 371)).bytes.left(size);
        datagram.resize(size);
        camInfo info;
        QVERIFY(parseDeviceRecordReply(datagram, 0, info));
        QTEST(info.rawReply.size(), "rawSize");
        QCOMPARE(info.rawReply, datagram.left(info.rawReply.size()));
        QTEST(!info.fwPlatform.isEmpty(), "hasPlatform");
        QCOMPARE(info.ip, QStringLiteral("192.168.1.50"));
    }

    void textsFillingTheirFieldStopAtTheFieldEnd()
    {
        ReplyBuilder r = typicalReply();
        // Neither text has a zero byte after it, so a read that looked only for an end mark would
        // run on into the product text at 128 and the ports at 360.
        r.text(96, QByteArray(32, 'D')).text(328, QByteArray(32, 'N'));
        camInfo info;
        QVERIFY(parseDeviceRecordReply(r.bytes, 0, info));
        QCOMPARE(info.model, QString(32, QLatin1Char('D')));
        QCOMPARE(info.dns, QString(32, QLatin1Char('N')));
        // A MAC text that fills its field is read to the field's end, and is
        // then no MAC address.
        r.text(72, QByteArray(24, 'M'));
        QCOMPARE(DeviceRecord::readAnswer(r.bytes).macText, QString(24, QLatin1Char('M')));
        QVERIFY(!parseDeviceRecordReply(r.bytes, 0, info));
    }

    void setNetworkRequestStartsFromTheReply()
    {
        const QByteArray reply = typicalReply().bytes;
        DeviceRecord::NetworkSettings settings;
        settings.dhcp = false;
        settings.ipAddress = QStringLiteral("10.0.0.7");
        settings.netmask = QStringLiteral("255.0.0.0");
        settings.gateway = QStringLiteral("10.0.0.1");
        settings.dns = QStringLiteral("1.1.1.1");
        settings.ports = DeviceRecord::Ports{ 80, 81, 82, 83, 84 };
        const QByteArray request = DeviceRecord::buildSetNetwork(reply, QStringLiteral("admin"), QStringLiteral("admin"),
                                                                 settings);
        QCOMPARE(request.size(), 371);
        QCOMPARE(request.left(8), QByteArray::fromHex("0500000000000000"));
        QCOMPARE(request.mid(8, 32), QByteArray("admin") + QByteArray(27, '\0'));
        // MD5("admin") followed by 16 zero bytes.
        QCOMPARE(request.mid(40, 32), QByteArray::fromHex("21232f297a57a5a743894a0e4a801fc3") + QByteArray(16, '\0'));
        QCOMPARE(request.mid(72, 224 - 72), reply.mid(72, 224 - 72));   // MAC, model, product, firmware
        QCOMPARE(request.mid(224, 4), reply.mid(224, 4));               // link state
        QCOMPARE(le32At(request, 228), 0u);
        QCOMPARE(request.mid(232, 32), QByteArray("10.0.0.7") + QByteArray(24, '\0'));
        QCOMPARE(request.mid(264, 32), QByteArray("255.0.0.0") + QByteArray(23, '\0'));
        QCOMPARE(request.mid(296, 32), QByteArray("10.0.0.1") + QByteArray(24, '\0'));
        QCOMPARE(request.mid(328, 32), QByteArray("1.1.1.1") + QByteArray(25, '\0'));
        // Ports 80 to 84 are 0x50 to 0x54, two bytes each with the low byte first, in the order
        // they were given to Ports.
        QCOMPARE(request.mid(360, 10), QByteArray::fromHex("50005100520053005400"));
        QCOMPARE(request.at(370), char(0x5A));
    }

    void unsetOptionalsKeepTheDevicesValues()
    {
        const QByteArray reply = typicalReply().bytes;
        DeviceRecord::NetworkSettings settings;
        settings.ipAddress = QStringLiteral("10.0.0.7");
        const QByteArray request = DeviceRecord::buildSetNetwork(reply, QString(), QString(), settings);
        QCOMPARE(request.mid(228, 4), reply.mid(228, 4));
        QCOMPARE(request.mid(328, 43), reply.mid(328, 43));   // DNS, ports, last byte
        QCOMPARE(request.mid(264, 32), QByteArray(32, '\0')); // an empty netmask text is written as such
    }

    void requestTextsAndDigestAreBounded()
    {
        const QString longUser(40, QLatin1Char('u'));
        // The digest covers the first 64 bytes of the password, so the text after them must not
        // change it. The user name and the address are 40 characters long and are cut to their
        // 32-byte fields, with no zero byte left at the end.
        const QString longPassword = QString(64, QLatin1Char('p')) + QStringLiteral("IGNORED");
        DeviceRecord::NetworkSettings settings;
        settings.ipAddress = QString(40, QLatin1Char('9'));
        settings.netmask = QStringLiteral("255.0.0.0");
        const QByteArray request = DeviceRecord::buildSetNetwork(typicalReply().bytes, longUser, longPassword, settings);
        QCOMPARE(request.mid(8, 32), QByteArray(32, 'u'));
        QCOMPARE(request.mid(40, 16),
                 QCryptographicHash::hash(QByteArray(64, 'p'), QCryptographicHash::Md5));
        QCOMPARE(request.mid(56, 16), QByteArray(16, '\0'));
        QCOMPARE(request.mid(232, 32), QByteArray(32, '9'));
        QCOMPARE(request.mid(264, 32), QByteArray("255.0.0.0") + QByteArray(23, '\0'));
    }

    void requestSizeIsFixedWhateverTheReply_data()
    {
        QTest::addColumn<QByteArray>("rawReply");
        QTest::addColumn<QByteArray>("macField");
        QTest::newRow("empty reply") << QByteArray() << QByteArray(24, '\0');
        // 80 bytes end eight into the MAC field at 72, so "00:11:22" is kept and the missing rest
        // is filled with zeros.
        QTest::newRow("short reply") << typicalReply().bytes.left(80) << QByteArray("00:11:22") + QByteArray(16, '\0');
        QTest::newRow("659-byte reply") << typicalReply(659).bytes
                                        << QByteArray("00:11:22:AA:bb:CC") + QByteArray(7, '\0');
    }

    void requestSizeIsFixedWhateverTheReply()
    {
        QFETCH(QByteArray, rawReply);
        QFETCH(QByteArray, macField);
        // The size does not follow the reply: a 659-byte reply is cut back and an empty one
        // padded, both to 371.
        const QByteArray reboot = DeviceRecord::buildReboot(rawReply, QStringLiteral("a"), QStringLiteral("b"));
        QCOMPARE(reboot.size(), 371);
        QCOMPARE(le32At(reboot, 0), 6u);
        QCOMPARE(reboot.mid(72, 24), macField);
        const QByteArray reset = DeviceRecord::buildFactoryDefault(rawReply, QStringLiteral("a"), QStringLiteral("b"));
        QCOMPARE(reset.size(), 371);
        QCOMPARE(le32At(reset, 0), 7u);
        // Bytes 4 to 71 hold the status, user name and password digest. With the same account they
        // match in both requests, whose command words differ.
        QCOMPARE(reset.mid(4, 68), reboot.mid(4, 68));
    }

    void registrationRequest()
    {
        const QByteArray reply = typicalReply(659).bytes;
        DeviceRecord::NetworkSettings settings;
        settings.dhcp = true;
        settings.ipAddress = QStringLiteral("10.1.1.1");
        DeviceRecord::Registration reg;
        reg.registrantType = QStringLiteral("End User");
        // 70 characters for a 64-byte field: the surplus six must not reach the name at 467.
        reg.company = QString(70, QLatin1Char('c'));
        reg.userFullName = QStringLiteral("Kim");
        reg.email = QStringLiteral("k@x");
        reg.phone = QStringLiteral("555");
        const QByteArray request = DeviceRecord::buildRegistration(reply, QStringLiteral("admin"), QStringLiteral("pw"),
                                                                   settings, reg);
        QCOMPARE(request.size(), 659);
        // d0 07 is 0x07D0, so registration is command 2000.
        QCOMPARE(request.left(8), QByteArray::fromHex("d007000000000000"));
        QCOMPARE(le32At(request, 228), 1u);
        QCOMPARE(request.mid(371, 32), QByteArray("End User") + QByteArray(24, '\0'));
        QCOMPARE(request.mid(403, 64), QByteArray(64, 'c'));
        QCOMPARE(request.mid(467, 64), QByteArray("Kim") + QByteArray(61, '\0'));
        QCOMPARE(request.mid(531, 64), QByteArray("k@x") + QByteArray(61, '\0'));
        QCOMPARE(request.mid(595, 64), QByteArray("555") + QByteArray(61, '\0'));
        QCOMPARE(request.mid(360, 11), reply.mid(360, 11));
    }

    void setNetworkOfARegisteredAppliance()
    {
        DeviceRecord::NetworkSettings settings;
        // The caller asks for the longer size, as the 371-byte reply alone would not give it. The
        // command stays 5, and the 288 bytes that the reply does not cover are zeros.
        const QByteArray request = DeviceRecord::buildSetNetwork(typicalReply(371).bytes, QString(), QString(), settings,
                                                                 DeviceRecord::RegistrationRecordSize);
        QCOMPARE(request.size(), 659);
        QCOMPARE(le32At(request, 0), 5u);
        QCOMPARE(request.mid(371), QByteArray(288, '\0'));
    }

    void readsAnAnswer_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<quint32>("command");
        QTest::addColumn<quint32>("status");
        QTest::addColumn<QString>("mac");
        ReplyBuilder r;
        r.u32(0, 5).u32(4, DeviceRecord::StatusInvalidAddress).text(72, "AA:BB");
        QTest::newRow("full") << r.bytes << 5u << 2u << "AA:BB";
        // Six bytes hold the command and half of the status word. The missing bytes count as zero,
        // so 02 00 still reads as 2.
        QTest::newRow("header only") << r.bytes.left(6) << 5u << 2u << "";
        QTest::newRow("cut inside MAC") << r.bytes.left(75) << 5u << 2u << "AA:";
        QTest::newRow("empty") << QByteArray() << 0u << 0u << "";
    }

    void readsAnAnswer()
    {
        QFETCH(QByteArray, datagram);
        const DeviceRecord::Answer answer = DeviceRecord::readAnswer(datagram);
        QTEST(answer.command, "command");
        QTEST(answer.status, "status");
        QTEST(answer.macText, "mac");
    }

    // A request is judged by the answers waiting on the reply port, in the
    // order they came: only the device's own answers (MAC text compared
    // exactly) to the counted commands matter.
    void judgesTheWaitingAnswers_data()
    {
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<int>("refusal");     // firstRefusal over {5}; -1 none
        QTest::addColumn<int>("firstStatus"); // firstAnswerStatus over {5, 6}; -1 none
        auto answer = [](quint32 command, quint32 status, const QByteArray &mac) {
            ReplyBuilder r;
            r.u32(0, command).u32(4, status).text(72, mac);
            return r.bytes;
        };
        const QByteArray mine = "00:11:22:AA:bb:CC";
        QTest::newRow("none") << QList<QByteArray>{} << -1 << -1;
        QTest::newRow("accepted") << QList<QByteArray>{ answer(5, 0, mine) } << -1 << 0;
        // firstRefusal() passes over status 0 and finds the later 3, while firstAnswerStatus()
        // stops at the first counted answer, whatever its status.
        QTest::newRow("accepted, then refused")
            << QList<QByteArray>{ answer(5, 0, mine), answer(5, 3, mine) } << 3 << 0;
        QTest::newRow("first refusal decides")
            << QList<QByteArray>{ answer(5, 5, mine), answer(5, 2, mine) } << 5 << 5;
        QTest::newRow("another device's refusal")
            << QList<QByteArray>{ answer(5, 1, "00:11:22:AA:BB:CD") } << -1 << -1;
        QTest::newRow("the same MAC in other letter case")
            << QList<QByteArray>{ answer(5, 1, "00:11:22:AA:BB:CC") } << -1 << -1;
        // Command 6 is in the list given to firstAnswerStatus() but not in the one for
        // firstRefusal(), so its status 4 shows up in just one of the results.
        QTest::newRow("a reboot answer")
            << QList<QByteArray>{ answer(6, 4, mine) } << -1 << 4;
        // Command 3 is in neither list, so the search answer is passed over although it comes from
        // the right device, and the status is that of the second answer.
        QTest::newRow("the scan's search answer")
            << QList<QByteArray>{ answer(3, 0, mine), answer(6, 0, mine) } << -1 << 0;
        // The number is passed on as it came, so a caller must be ready for a status it has no
        // name for.
        QTest::newRow("a status beyond the table")
            << QList<QByteArray>{ answer(5, 9, mine) } << 9 << 9;
        // Cut at 80 bytes, the MAC text is just "00:11:22". That does not equal the device's MAC,
        // so the refusal is not counted.
        QTest::newRow("short datagram") << QList<QByteArray>{ answer(5, 1, mine).left(80) } << -1 << -1;
    }
    void judgesTheWaitingAnswers()
    {
        QFETCH(QList<QByteArray>, answers);
        QFETCH(int, refusal);
        QFETCH(int, firstStatus);
        const QString mac = QStringLiteral("00:11:22:AA:bb:CC");
        const auto refused = DeviceRecord::firstRefusal(answers, { 5 }, mac);
        // An empty result is shown as -1, since 0 is a real status, that of an accepted request.
        QCOMPARE(refused ? int(*refused) : -1, refusal);
        const auto first = DeviceRecord::firstAnswerStatus(answers, { 5, 6 }, mac);
        QCOMPARE(first ? int(*first) : -1, firstStatus);
    }
};

QTEST_GUILESS_MAIN(TestDeviceRecord)
#include "tst_devicerecord.moc"
