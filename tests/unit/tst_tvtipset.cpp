// The TVT settings message: requests byte for byte, and what counts as an
// answer.

#include "protocol/TvtIpsetMessage.h"

#include <QtTest>

namespace {

// A length is passed because a QByteArray built from a literal would end at its first zero byte.
QByteArray zeros(int n)
{
    return QByteArray(n, '\0');
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

// The expected bytes are put together from their parts, so a shifted field shows up. The parts fix
// the offsets used below: MAC at 32, addresses at 40, password at 84, the gateway again at 112,
// the DHCP flag at 138.
class TestTvtIpset : public QObject
{
    Q_OBJECT

private slots:
    void staticSetRequest()
    {
        const QByteArray message = TvtIpset::buildSet(
            QStringLiteral("00:18:AE:10:00:71"),
            TvtIpset::StaticAddress{ QStringLiteral("192.168.1.20"), QStringLiteral("255.255.255.0"),
                                     QStringLiteral("192.168.1.1") },
            QStringLiteral("admin1234"));
        // The parts add up to 12 + 20 + 6 + 2 = 40 before the addresses, 40 + 12 + 32 = 84 before
        // the password, 84 + 28 = 112 before the repeated gateway, and 112 + 8 + 18 + 1 + 1 = 140.
        const QByteArray expected = hex("4d484544" "08000100" "03000000") + zeros(20) + hex("0018ae100071") + zeros(2)
            + hex("c0a80114" "ffffff00" "c0a80101") + zeros(32)
            + QByteArray("YWRtaW4xMjM0") + zeros(16)
            + hex("c0a80101" "08080808") + zeros(18) + zeros(1) + zeros(1);
        // Checks the test's own sum first, so a miscounted zeros() is not blamed on buildSet().
        QCOMPARE(expected.size(), 140);
        QCOMPARE(message.toHex(), expected.toHex());
    }

    void dhcpRequestCarriesOnlyTheFlag()
    {
        // Passing std::nullopt instead of an address selects DHCP; the address fields and the
        // eight bytes at 112 then stay zero.
        const QByteArray message = TvtIpset::buildSet(QStringLiteral("00:18:AE:10:00:71"), std::nullopt, QString());
        QCOMPARE(message.size(), 140);
        QCOMPARE(message.mid(40, 12), zeros(12));
        QCOMPARE(message.mid(84, 28), zeros(28));   // empty password: nothing
        QCOMPARE(message.mid(112, 8), zeros(8));
        // The flag is the character '1' (byte 0x31), not the number 1. A static request has a zero
        // byte here.
        QCOMPARE(message.at(138), '1');
    }

    // Base64 turns 3 bytes into 4 characters, so the field of 28 holds 21 bytes: 18 bytes give 24
    // characters and 4 zeros, 21 bytes fill it with no closing zero.
    void passwordField_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("empty") << QString() << zeros(28);
        QTest::newRow("18 bytes leave a zero")
            << QStringLiteral("abcdefghijklmnopqr") << QByteArray("YWJjZGVmZ2hpamtsbW5vcHFy") + zeros(4);
        QTest::newRow("21 bytes fill the field")
            << QStringLiteral("abcdefghijklmnopqrstu") << QByteArray("YWJjZGVmZ2hpamtsbW5vcHFyc3R1");
        // 22 bytes would need 32 characters. The first 28 encode the first 21 bytes, so the field
        // equals the row above and the last character is lost.
        QTest::newRow("22 bytes are cut")
            << QStringLiteral("abcdefghijklmnopqrstuv") << QByteArray("YWJjZGVmZ2hpamtsbW5vcHFyc3R1");
        // In Latin-1 this is E9 74 E9, three bytes and four characters; UTF-8 would take five
        // bytes and give another field.
        QTest::newRow("Latin-1 bytes") << QStringLiteral("\u00e9t\u00e9") << QByteArray("6XTp") + zeros(24);
    }
    void passwordField()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, field);
        const QByteArray message = TvtIpset::buildSet(
            QStringLiteral("00:18:AE:10:00:71"),
            TvtIpset::StaticAddress{ QStringLiteral("10.0.0.2"), QStringLiteral("255.0.0.0"), QStringLiteral("10.0.0.1") },
            password);
        QCOMPARE(message.mid(84, 28), field);
        // The gateway follows the password directly, so an encoded password longer than 28 bytes
        // would show here.
        QCOMPARE(message.mid(112, 4).toHex(), QByteArray("0a000001"));   // the field ends where it should
    }

    void factoryResetCarriesNoAccountNorAddress()
    {
        // Differs from a set request in the byte at offset 8, hex 17 instead of 03. The MAC ends
        // at 38 and the other 102 bytes are zero, 138 included.
        const QByteArray expected = hex("4d484544" "08000100" "17000000") + zeros(20) + hex("0018ae100071") + zeros(102);
        QCOMPARE(TvtIpset::buildFactoryReset(QStringLiteral("00:18:AE:10:00:71")).toHex(), expected.toHex());
    }

    // Malformed text is not refused: a missing or unreadable part becomes zero, and the parts
    // after it keep their places.
    void macField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("upper case") << QStringLiteral("00:18:AE:10:00:71") << hex("0018ae100071");
        QTest::newRow("lower case") << QStringLiteral("0a:1b:2c:3d:4e:5f") << hex("0a1b2c3d4e5f");
        QTest::newRow("four parts") << QStringLiteral("01:02:03:04") << hex("010203040000");
        QTest::newRow("a part that is no number") << QStringLiteral("01:zz:03:04:05:06") << hex("010003040506");
        QTest::newRow("empty") << QString() << zeros(6);
    }
    void macField()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(TvtIpset::macField(text).toHex(), bytes.toHex());
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("isAnswer");
        QTest::addColumn<QString>("requester");
        QTest::addColumn<int>("result");
        // The requester's address stands at 12 and the result at 18, so 19 bytes are given and 121
        // padded.
        const QByteArray answer = hex("4d484544" "08000100" "03000000" "0a510001" "0000" "01") + zeros(121);
        QTest::newRow("140 bytes") << answer << true << QStringLiteral("10.81.0.1") << 1;
        QTest::newRow("the PC's own request") << TvtIpset::buildSet(QStringLiteral("00:18:AE:10:00:71"), std::nullopt,
                                                                    QStringLiteral("x"))
                                              << true << QStringLiteral("0.0.0.0") << 0;
        // One byte too few or too many is refused, so the length is an exact match and not a
        // minimum.
        QTest::newRow("139 bytes") << answer.left(139) << false << QString() << 0;
        QTest::newRow("141 bytes") << answer + QByteArray(1, '\0') << false << QString() << 0;
        QTest::newRow("empty") << QByteArray() << false << QString() << 0;
    }
    void answers()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, isAnswer);
        QFETCH(QString, requester);
        QFETCH(int, result);
        const auto answer = TvtIpset::readAnswer(datagram);
        QCOMPARE(answer.has_value(), isAnswer);
        if (answer) {
            QCOMPARE(answer->requester, requester);
            QCOMPARE(int(answer->result), result);
        }
    }

    // An answer names the PC it answers, not only the device: a device that
    // answers late, or once more after a repeated request, must not end the
    // next device's exchange. The MAC decides; only an answer without one
    // is placed by the address it came from.
    void answerOfTheDeviceAsked_data()
    {
        QTest::addColumn<QByteArray>("answerMac");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("deviceAddress");
        QTest::addColumn<bool>("accepted");
        const QByteArray asked = hex("0018ae100071");
        const QByteArray other = hex("0018ae100072");
        QTest::newRow("its MAC, from its address") << asked << "10.81.6.1" << "10.81.6.1" << true;
        // A device that took a new address answers from there.
        QTest::newRow("its MAC, from elsewhere") << asked << "10.81.60.10" << "10.81.6.1" << true;
        QTest::newRow("another MAC, from its address") << other << "10.81.6.1" << "10.81.6.1" << false;
        QTest::newRow("another MAC, from elsewhere") << other << "10.81.6.2" << "10.81.6.1" << false;
        QTest::newRow("MAC differing in the last byte") << hex("0018ae100070") << "10.81.6.1" << "10.81.6.1" << false;
        QTest::newRow("no MAC, from its address") << zeros(6) << "10.81.6.1" << "10.81.6.1" << true;
        QTest::newRow("no MAC, from another device") << zeros(6) << "10.81.6.2" << "10.81.6.1" << false;
        // Without a MAC the sender has to equal a known device address; with none known, the
        // answer is refused.
        QTest::newRow("no MAC, device address unknown") << zeros(6) << "10.81.6.1" << "" << false;
    }
    void answerOfTheDeviceAsked()
    {
        QFETCH(QByteArray, answerMac);
        QFETCH(QString, sender);
        QFETCH(QString, deviceAddress);
        QFETCH(bool, accepted);
        // The expected MAC is cut from the request itself, bytes 32 to 37. The second row answers
        // from the new address set here.
        const QByteArray request = TvtIpset::buildSet(QStringLiteral("00:18:AE:10:00:71"),
                                                      TvtIpset::StaticAddress{ "10.81.60.10", "255.255.0.0", "10.81.0.254" },
                                                      QStringLiteral("pw"));
        // The MAC sits at the same offset as in a request: 12 + 4 + 2 + 1 + 13 = 32.
        const QByteArray datagram = hex("4d484544" "08000100" "03000000" "0a510001" "0000" "00") + zeros(13)
            + answerMac + zeros(102);
        QCOMPARE(datagram.size(), 140);
        const auto answer = TvtIpset::readAnswer(datagram);
        QVERIFY(answer);
        QCOMPARE(answer->mac.toHex(), answerMac.toHex());
        QCOMPARE(TvtIpset::isAnswerOf(*answer, QHostAddress(sender), request.mid(32, 6), QHostAddress(deviceAddress)),
                 accepted);
    }

    void groups()
    {
        QCOMPARE(TvtIpset::requestGroup().toString(), QStringLiteral("234.55.55.55"));
        QCOMPARE(TvtIpset::answerGroup().toString(), QStringLiteral("234.55.55.56"));
    }
};

// Runs without a display. The moc include below is needed because the Q_OBJECT class is declared
// in a .cpp file.
QTEST_GUILESS_MAIN(TestTvtIpset)
#include "tst_tvtipset.moc"
