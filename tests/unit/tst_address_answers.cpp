// How the answers of the device-record and HITRON devices to an address
// command are judged.

#include "protocol/AddressSenders.h"

#include <QtTest>

namespace {

// Builds a record the way the device lays it out: the command at 0 and the status at 4, each four
// bytes with the lowest first, then the MAC at 72 and an address at 232 as text. Command 5 with
// status 1 starts 05 00 00 00 01 00 00 00.
QByteArray record(quint32 command, quint32 status, const QByteArray &mac, int size = 371)
{
    QByteArray r(size, '\0');
    for (int i = 0; i < 4; ++i) {
        r[i] = char((command >> (8 * i)) & 0xFF);
        r[4 + i] = char((status >> (8 * i)) & 0xFF);
    }
    // As many bytes go out as come in, so the record keeps its size and later offsets stay where
    // they are.
    r.replace(72, mac.size(), mac);
    r.replace(232, 10, "10.81.3.21");
    return r;
}

// The 740-byte HITRON message has the command in its first four bytes, lowest first, and the MAC
// as text at 132. Command 1005 is 0x3ed and goes as ed 03 00 00.
QByteArray hitron(quint32 command, const QByteArray &mac)
{
    QByteArray p(740, '\0');
    for (int i = 0; i < 4; ++i)
        p[i] = char((command >> (8 * i)) & 0xFF);
    p.replace(132, mac.size(), mac);
    return p;
}

} // namespace

// The data tables store these enums in QVariant columns, which needs them declared as metatypes at
// global scope, ahead of the columns that use them.
Q_DECLARE_METATYPE(AddressAnswer::Verdict)
Q_DECLARE_METATYPE(AddressAnswer::Subject)

class TestAddressAnswers : public QObject
{
    Q_OBJECT

private slots:
    void recordAnswers_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        // Whether the datagram counts as an answer to the address command at all. When this is
        // false the row's verdict is not compared.
        QTest::addColumn<bool>("judged");
        QTest::addColumn<AddressAnswer::Verdict>("verdict");
        const QByteArray mac = "00:1C:A8:31:00:01";
        QTest::newRow("accepted") << record(5, 0, mac) << true << AddressAnswer::Accepted;
        QTest::newRow("failed") << record(5, 1, mac) << true << AddressAnswer::Refused;
        QTest::newRow("invalid address") << record(5, 2, mac) << true << AddressAnswer::Refused;
        QTest::newRow("invalid port") << record(5, 3, mac) << true << AddressAnswer::Refused;
        QTest::newRow("invalid configuration") << record(5, 4, mac) << true << AddressAnswer::Refused;
        QTest::newRow("invalid password") << record(5, 5, mac) << true << AddressAnswer::PasswordRejected;
        // An unlisted status still belongs to the command, so it is judged true with an open
        // verdict, unlike the search answer below, which is turned away.
        QTest::newRow("unknown status") << record(5, 9, mac) << true << AddressAnswer::Unjudged;
        QTest::newRow("a search answer") << record(3, 0, mac) << false << AddressAnswer::Unjudged;
        QTest::newRow("a registered record") << record(5, 0, mac, 659) << true << AddressAnswer::Accepted;
        // The first 100 bytes still hold the command, the status and the whole MAC (72 to 88), but
        // not the address at 232. The verdict must not depend on that missing part.
        QTest::newRow("cut short after the MAC") << record(5, 5, mac).left(100) << true
                                                 << AddressAnswer::PasswordRejected;
    }
    void recordAnswers()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, judged);
        QFETCH(AddressAnswer::Verdict, verdict);
        AddressAnswer answer;
        QCOMPARE(judgeRecordAnswer(datagram, answer), judged);
        if (judged) {
            QCOMPARE(answer.verdict, verdict);
            QCOMPARE(answer.macText, QStringLiteral("00:1C:A8:31:00:01"));
            QCOMPARE(answer.subject, AddressAnswer::RecordSetNetwork);
        }
    }

    void hitronAnswers_data()
    {
        QTest::addColumn<quint32>("command");
        QTest::addColumn<AddressAnswer::Verdict>("verdict");
        // Which command it is about: a row waiting for the answer to SET_IP
        // does not take one about DEFAULT (a late answer to a reset).
        QTest::addColumn<AddressAnswer::Subject>("subject");
        QTest::newRow("set-ip answered") << 1005u << AddressAnswer::Accepted << AddressAnswer::HitronSetIp;
        QTest::newRow("default answered") << 1013u << AddressAnswer::Accepted << AddressAnswer::HitronDefault;
        QTest::newRow("search answer") << 1001u << AddressAnswer::Refused << AddressAnswer::HitronAny;
        // 1004 is the command the PC sends, so hearing it is no success, yet it is still tied to
        // SET_IP. Only 1005 and 1013 are accepted here.
        QTest::newRow("the request itself") << 1004u << AddressAnswer::Refused << AddressAnswer::HitronSetIp;
        QTest::newRow("the default request itself") << 1012u << AddressAnswer::Refused << AddressAnswer::HitronDefault;
    }
    void hitronAnswers()
    {
        QFETCH(quint32, command);
        QFETCH(AddressAnswer::Verdict, verdict);
        QFETCH(AddressAnswer::Subject, subject);
        const AddressAnswer answer = judgeHitronAnswer(hitron(command, "00:1C:A8:51:00:01"));
        QCOMPARE(answer.verdict, verdict);
        QCOMPARE(answer.subject, subject);
        QCOMPARE(answer.macText, QStringLiteral("00:1C:A8:51:00:01"));
    }
};

QTEST_GUILESS_MAIN(TestAddressAnswers)
#include "tst_address_answers.moc"
