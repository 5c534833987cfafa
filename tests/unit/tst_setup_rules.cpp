/*
 * Runs tables of typed and reported texts through three helpers: ImproperSettings collects the
 * fields that fail a check, AccountCheck trims a user name and password, and DeviceUrl builds the
 * address of a device page. The tests share no state; those that collect failures create their own
 * ImproperSettings, call its require functions and then read the resulting lines or warning text.
 * Page addresses are compared as text, with an empty text standing for a refused one.
 */
#include "base/AccountCheck.h"
#include "base/ImproperSettings.h"
#include "net/DeviceUrl.h"

#include <QtTest>

// The rules the setup dialogs apply to what the user typed and to what a
// device reported, before anything is sent or opened.
class TestSetupRules : public QObject
{
    Q_OBJECT

private slots:
    void ipv4Check_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("all zero") << "0.0.0.0" << true;
        QTest::newRow("all ones") << "255.255.255.255" << true;
        // Up to three digits per number are accepted, leading zeros included. The row with 0001 is
        // refused for its four digits although its value is only 1.
        QTest::newRow("leading zeros") << "192.168.001.010" << true;
        QTest::newRow("three zeros") << "000.000.000.000" << true;
        // These numbers sit at the edges where a digit-by-digit pattern changes branch: 249 to
        // 250, 199 and two digits.
        QTest::newRow("249 and 250") << "249.250.199.99" << true;
        QTest::newRow("256") << "256.1.1.1" << false;
        QTest::newRow("260") << "10.260.1.1" << false;
        QTest::newRow("four digits") << "1.0001.1.1" << false;
        QTest::newRow("three numbers") << "1.2.3" << false;
        QTest::newRow("five numbers") << "1.2.3.4.5" << false;
        QTest::newRow("empty masked field") << "..." << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("an empty number") << "1..3.4" << false;
        QTest::newRow("blank before") << " 1.2.3.4" << false;
        QTest::newRow("blank after") << "1.2.3.4 " << false;
        // A pattern that ends in a plain dollar sign would let a final newline through, so this
        // row needs a check anchored at the very end.
        QTest::newRow("newline after") << "1.2.3.4\n" << false;
        QTest::newRow("sign") << "+1.2.3.4" << false;
        QTest::newRow("letters") << "a.b.c.d" << false;
        // The first character is a digit by Unicode rules, yet only ASCII digits may pass.
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("\u0661.2.3.4") << false;
    }
    void ipv4Check()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(ImproperSettings::isIpv4(text), valid);
    }

    // Heading, then one line per failed field in the order checked; an
    // empty optional DNS passes, an empty address does not.
    void warningListsTheFailedFieldsInOrder()
    {
        ImproperSettings failed;
        // Fails because 300 is above 255. The netmask on the next line is valid and so must leave
        // no line in the warning.
        failed.requireAddress(ImproperSettings::ConfiguredIp, "10.0.0.300");
        failed.requireAddress(ImproperSettings::Netmask, "255.255.255.0");
        failed.requireAddress(ImproperSettings::Gateway, "...");
        // Three dots without digits are what an empty masked field yields, so the optional check
        // treats them as empty. The required gateway above fails with the same text.
        failed.requireAddressOrEmpty(ImproperSettings::PrimaryDns, "...");
        // Optional only excuses an empty field: 8.8.8 has content but just three numbers, so it is
        // listed.
        failed.requireAddressOrEmpty(ImproperSettings::AlternateDns, "8.8.8");
        QVERIFY(!failed.isEmpty());
        QCOMPARE(failed.warningText(),
                 QStringLiteral("<p>Improper configurations for the following settings: \n\n</p>"
                                "<p>Configured IP: 10.0.0.300\n</p>"
                                "<p>Gateway: ...\n</p>"
                                "<p>Alternate DNS: 8.8.8\n</p>"));
    }

    void everythingValidListsNothing()
    {
        ImproperSettings failed;
        failed.requireAddress(ImproperSettings::ConfiguredIp, "10.0.0.3");
        failed.requireAddressOrEmpty(ImproperSettings::PrimaryDns, "...");
        // The limit is inclusive: 32 bytes fit a field of 32.
        failed.requireFits("PPPoE ID", QByteArray(32, 'x'), 32);
        failed.requirePortNumber("HTTP Port", "65535");
        QVERIFY(failed.isEmpty());
    }

    // A text one byte over its field is named, without the text itself (it
    // may be a password).
    void overlongTextIsNamedNotShown()
    {
        ImproperSettings failed;
        // 7 bytes plus 26 make 33, one more than the 32 allowed. The expected line gives the limit
        // and leaves out the text.
        failed.requireFits("DDNS Password", QByteArray("s3cret-") + QByteArray(26, 'p'), 32);
        QCOMPARE(failed.lines(), QStringList{ "<p>DDNS Password: longer than 32 bytes\n</p>" });
    }

    void portNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        QTest::newRow("empty travels as 0") << "" << false;
        QTest::newRow("65535") << "65535" << false;
        QTest::newRow("leading zeros") << "0000080" << false;
        // Only numbers above 65535 are refused. Text that is no number passes this check, as does
        // an empty field.
        QTest::newRow("not a number travels as 0") << "abc" << false;
        QTest::newRow("65536") << "65536" << true;
        QTest::newRow("70000") << "70000" << true;
        // Conversion to an integer fails here just as it does for abc, yet this text must be
        // refused. A failed conversion alone therefore cannot decide the result.
        QTest::newRow("beyond 64 bits") << "99999999999999999999999" << true;
    }
    void portNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, refused);
        ImproperSettings failed;
        failed.requirePortNumber("Live Port", text);
        QCOMPARE(!failed.isEmpty(), refused);
        // Unlike an overlong text, a refused port is repeated as typed. Accepted rows leave the
        // list empty, so first() may only be called for refused ones.
        if (refused)
            QCOMPARE(failed.lines().first(), QStringLiteral("<p>Live Port: ") + text + QStringLiteral("\n</p>"));
    }

    void accountIsTrimmedAndNeedsAUser_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("trimmedUser");
        QTest::addColumn<QString>("trimmedPassword");
        QTest::addColumn<bool>("hasUser");
        QTest::newRow("plain") << "admin" << "1234" << "admin" << "1234" << true;
        // Only the ends are trimmed: the blank inside the password belongs to it and stays.
        QTest::newRow("blanks around") << " admin\t" << " 12 34 " << "admin" << "12 34" << true;
        // The user name is judged after trimming, so three blanks count as no user.
        QTest::newRow("blanks only") << "   " << "1234" << "" << "1234" << false;
        QTest::newRow("empty password is fine") << "admin" << "" << "admin" << "" << true;
    }
    void accountIsTrimmedAndNeedsAUser()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        const AccountCheck::Account account = AccountCheck::trimmed(user, password);
        // QTEST compares with the data column of that name, which is why the expected values are
        // not fetched above.
        QTEST(account.user, "trimmedUser");
        QTEST(account.password, "trimmedPassword");
        QTEST(account.hasUser(), "hasUser");
        QCOMPARE(AccountCheck::missingAccountText(), QStringLiteral("Fill in the camera account."));
    }

    void webPage_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("url");
        // An empty port, 0 and 80 all give an address without a port; 8080 has to be written out.
        QTest::newRow("no port") << "10.0.0.5" << "" << "http://10.0.0.5";
        QTest::newRow("port 0") << "10.0.0.5" << "0" << "http://10.0.0.5";
        QTest::newRow("port 80") << "10.0.0.5" << "80" << "http://10.0.0.5";
        QTest::newRow("port 8080") << "10.0.0.5" << "8080" << "http://10.0.0.5:8080";
        // The numbers are read as decimal, so 010 becomes 10 and not the octal 8.
        QTest::newRow("typed with leading zeros") << "192.168.001.010" << "8080" << "http://192.168.1.10:8080";
        QTest::newRow("port with a host behind it") << "10.0.0.5" << "80@evil.example" << "";
        QTest::newRow("port above 65535") << "10.0.0.5" << "65536" << "";
        QTest::newRow("negative port") << "10.0.0.5" << "-1" << "";
        QTest::newRow("address with a path") << "10.0.0.5/x" << "" << "";
        QTest::newRow("host name") << "evil.example" << "" << "";
        QTest::newRow("empty masked address") << "..." << "" << "";
    }
    void webPage()
    {
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(QString, url);
        const QUrl page = DeviceUrl::webPage(address, port);
        // A refused address comes back as an invalid QUrl. Mapping that to an empty text lets one
        // column hold both outcomes.
        QCOMPARE(page.isValid() ? page.toString() : QString(), url);
    }

    void ipv6Page_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("url");
        QTest::newRow("link-local") << "fe80::1" << "http://[fe80::1]:10080";
        // The run of zero groups is shortened, so the expected text differs from the input though
        // the address is the same.
        QTest::newRow("full form") << "2001:db8:0:0:0:0:0:7" << "http://[2001:db8::7]:10080";
        QTest::newRow("with a zone") << "fe80::1%eth0" << "";
        // The brackets are added when the URL is built, so the input must be the bare address.
        QTest::newRow("bracketed") << "[fe80::1]" << "";
        QTest::newRow("IPv4") << "10.0.0.5" << "";
        QTest::newRow("host name") << "evil.example" << "";
        QTest::newRow("empty") << "" << "";
    }
    void ipv6Page()
    {
        QFETCH(QString, ip);
        QFETCH(QString, url);
        // The port is the same for every row; the table varies only the address.
        const QUrl page = DeviceUrl::httpIpv6(ip, "10080");
        QCOMPARE(page.isValid() ? page.toString() : QString(), url);
    }
};

// No application object is created, so the code tested here must work without one.
QTEST_APPLESS_MAIN(TestSetupRules)
#include "tst_setup_rules.moc"
