// The bulk address dialog's range check and allotment, without the dialog.

#include "bulk/AddressRange.h"

#include <QtTest>

namespace {

// Opens the expected message of each refused range. The test compares the whole text, so the
// wording, line breaks and order of lines all count.
const QString heading = QStringLiteral("<p>Improper configurations for the following settings: \n\n</p>");
const QString countLine = QStringLiteral("<p>IP range is different from number of devices selected \n</p>");

} // namespace

// Each check has a table of rows and a test that runs once per row. Refused and accepted ranges
// both go through AddressRange::check for three selected devices, while the pattern rows test a
// single address text.
class TestAddressRange : public QObject
{
    Q_OBJECT

private slots:
    void refusedRanges_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("netmask");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QStringList>("neighbours");
        QTest::addColumn<QString>("lines");

        const QString mask = QStringLiteral("255.255.255.0");
        const QString gw = QStringLiteral("192.168.0.1");
        // From .100 to .103 are four addresses for three devices.
        QTest::newRow("one address too many")
            << "192.168.0.100" << "192.168.0.103" << mask << gw << QStringList() << countLine;
        // A reversed range in one network is reported as a wrong size, without the line that
        // quotes the range.
        QTest::newRow("start after end")
            << "192.168.0.102" << "192.168.0.100" << mask << gw << QStringList() << countLine;
        // The third octets differ, 1 against 0. Only the range line is expected: the last octets
        // alone would span three, and no count line follows.
        QTest::newRow("two networks")
            << "192.168.1.100" << "192.168.0.102" << mask << gw << QStringList()
            << "<p>Configured IP range : 192.168.1.100 - 192.168.0.102\n</p>";
        // One blank field brings three lines: the end address itself, the range it belongs to, and
        // the count.
        QTest::newRow("empty end field")
            << "192.168.0.100" << "..." << mask << gw << QStringList()
            << "<p>Configured End IP: ...\n</p><p>Configured IP range : 192.168.0.100 - ...\n</p>" + countLine;
        // The size is right, 256 to 258 being three, and the network is the same, so only the two
        // addresses are named.
        QTest::newRow("octet above 255")
            << "192.168.0.256" << "192.168.0.258" << mask << gw << QStringList()
            << "<p>Configured Start IP: 192.168.0.256\n</p><p>Configured End IP: 192.168.0.258\n</p>";
        QTest::newRow("netmask and gateway cut short")
            << "192.168.0.100" << "192.168.0.102" << "255.255.255." << "192.168.0" << QStringList()
            << "<p>Netmask: 255.255.255.\n</p><p>Gateway: 192.168.0\n</p>";
        QTest::newRow("a neighbour in the range")
            << "192.168.0.100" << "192.168.0.102" << mask << gw << QStringList{ "192.168.0.101" }
            << "<p>Conflict IP: 192.168.0.101\n</p>";
        // The neighbours are given as .103, .100 but listed upwards from the start. The fourth
        // address is looked at too, although only three devices are selected.
        QTest::newRow("conflicts listed even when the size is wrong")
            << "192.168.0.100" << "192.168.0.103" << mask << gw << QStringList{ "192.168.0.103", "192.168.0.100" }
            << countLine + "<p>Conflict IP: 192.168.0.100\n</p><p>Conflict IP: 192.168.0.103\n</p>";
        QTest::newRow("the whole address collides")
            << "10.0.0.10" << "10.0.0.12" << mask << "10.0.0.1" << QStringList{ "10.0.0.10" }
            << "<p>Conflict IP: 10.0.0.10\n</p>";
        // The two spellings 000 and 0 count as the same network, so the only complaint is the
        // conflict, printed without padding.
        QTest::newRow("leading zeros collide as the address they spell")
            << "192.168.000.100" << "192.168.0.102" << mask << gw << QStringList{ "192.168.0.102" }
            << "<p>Conflict IP: 192.168.0.102\n</p>";
    }
    void refusedRanges()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, netmask);
        QFETCH(QString, gateway);
        QFETCH(QStringList, neighbours);
        QFETCH(QString, lines);
        // The 3 is the number of selected devices. The neighbours go in as a set, which has no
        // order, so the order of the conflict lines has to come from the range.
        const AddressRange::Verdict verdict = AddressRange::check(
            { start, end, netmask, gateway }, 3, QSet<QString>(neighbours.begin(), neighbours.end()));
        QVERIFY(verdict.refused);
        QCOMPARE(verdict.message, heading + lines);
        // A refusal must hand out no addresses, not even those that were free of conflict.
        QVERIFY(verdict.addresses.isEmpty());
    }

    void acceptedRanges_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("netmask");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QStringList>("neighbours");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("plainNetmask");
        QTest::addColumn<QString>("plainGateway");

        QTest::newRow("three in table order")
            << "192.168.0.100" << "192.168.0.102" << "255.255.255.0" << "192.168.0.1" << QStringList()
            << QStringList{ "192.168.0.100", "192.168.0.101", "192.168.0.102" } << "255.255.255.0" << "192.168.0.1";
        QTest::newRow("a neighbour that merely starts alike")
            << "10.0.0.10" << "10.0.0.12" << "255.0.0.0" << "10.0.0.1" << QStringList{ "10.0.0.105", "10.0.0.1" }
            << QStringList{ "10.0.0.10", "10.0.0.11", "10.0.0.12" } << "255.0.0.0" << "10.0.0.1";
        QTest::newRow("leading zeros in start and end")
            << "192.168.000.100" << "192.168.0.102" << "255.255.255.000" << "192.168.000.001" << QStringList()
            << QStringList{ "192.168.0.100", "192.168.0.101", "192.168.0.102" } << "255.255.255.0" << "192.168.0.1";
        // Padded octets are read as decimal, not octal: 010 is 10 and 009 to 011 gives 9, 10, 11.
        // The netmask and gateway lose their zeros as well.
        QTest::newRow("zeros everywhere")
            << "010.000.000.009" << "010.0.0.011" << "255.000.000.000" << "010.000.000.001" << QStringList()
            << QStringList{ "10.0.0.9", "10.0.0.10", "10.0.0.11" } << "255.0.0.0" << "10.0.0.1";
    }
    void acceptedRanges()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, netmask);
        QFETCH(QString, gateway);
        QFETCH(QStringList, neighbours);
        QFETCH(QStringList, addresses);
        QFETCH(QString, plainNetmask);
        QFETCH(QString, plainGateway);
        const AddressRange::Verdict verdict = AddressRange::check(
            { start, end, netmask, gateway }, 3, QSet<QString>(neighbours.begin(), neighbours.end()));
        // On an unexpected refusal the message is printed, which shows which line of the check
        // objected.
        QVERIFY2(!verdict.refused, qPrintable(verdict.message));
        QCOMPARE(verdict.addresses, addresses);
        QCOMPARE(verdict.netmask, plainNetmask);
        QCOMPARE(verdict.gateway, plainGateway);
    }

    // The pattern takes four octets of one to three digits up to 255. Padding zeros pass, but an
    // empty octet, a blank, a fourth digit or a fifth part does not.
    void pattern_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        QTest::newRow("plain") << "10.0.0.1" << true;
        QTest::newRow("leading zeros") << "010.000.000.001" << true;
        QTest::newRow("255") << "255.255.255.255" << true;
        QTest::newRow("256") << "255.255.255.256" << false;
        QTest::newRow("four digits") << "1000.0.0.1" << false;
        QTest::newRow("empty octet") << "10..0.1" << false;
        QTest::newRow("blank") << "10. 0.0.1" << false;
        QTest::newRow("five parts") << "10.0.0.1.2" << false;
    }
    void pattern()
    {
        QFETCH(QString, text);
        QFETCH(bool, matches);
        QCOMPARE(AddressRange::matchesPattern(text), matches);
    }
};

QTEST_GUILESS_MAIN(TestAddressRange)
#include "tst_address_range.moc"
