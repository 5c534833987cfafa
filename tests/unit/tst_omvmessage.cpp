// OMV key=value text: discovery text, reply parsing and the set commands.

#include "protocol/OmvMessage.h"

#include <QtTest>

// QTest::addColumn() and QFETCH() pass their values through a QVariant, so the list type of the
// "broken" column has to be known to the meta-type system before the test class uses it.
Q_DECLARE_METATYPE(QList<Omv::TextValue>)

class TestOmvMessage : public QObject
{
    Q_OBJECT

private slots:
    void discoveryText()
    {
        QCOMPARE(buildOmvDiscovery(), QByteArray("source=127.0.0.1&action=discovery"));
    }

    void parsesAFullReply()
    {
        // The uptime key has no check below; it must not keep the parser from accepting the reply.
        const QByteArray reply = "name=Lobby&mac=00:0e:aa:01:02:03&ipaddress=10.0.0.5&netmask=255.0.0.0"
                                 "&gateway=10.0.0.1&version=2.6.0821&model=OMV-D1&dhcp=disabled&http_port=8080"
                                 "&uptime=99";
        camInfo info;
        QVERIFY(parseOmvReply(reply, 0, info));
        QCOMPARE(info.type, QStringLiteral("OMV"));
        QCOMPARE(info.fwPlatform, QStringLiteral("omv"));
        QCOMPARE(info.name, QStringLiteral("Lobby"));
        QCOMPARE(info.mac, QStringLiteral("00:0e:aa:01:02:03"));   // not upper-cased
        QCOMPARE(info.ip, QStringLiteral("10.0.0.5"));
        QCOMPARE(info.netmask, QStringLiteral("255.0.0.0"));
        QCOMPARE(info.gateway, QStringLiteral("10.0.0.1"));
        QCOMPARE(info.version, QStringLiteral("2.6.0821"));
        QCOMPARE(info.model, QStringLiteral("OMV-D1"));
        // The word in the reply turns into a flag text: "disabled" gives "false" here, and
        // "enabled" gives "true" in the rows of defaultsAndNonce_data().
        QCOMPARE(info.dhcp, QStringLiteral("false"));
        QCOMPARE(info.httpPort, QStringLiteral("8080"));
        // authRequired follows from the presence of a nonce key, and this reply has none.
        QCOMPARE(info.authRequired, false);
        // No key of the reply holds a serial number, so the parser fills in this text itself.
        QCOMPARE(info.serialNumber, QStringLiteral("N/A"));
    }

    // The replies here lack some keys or carry them in an odd form. A missing text value is
    // expected as "-- --" and a missing port as "80"; the mac key is in every row because a reply
    // without it is refused.
    void defaultsAndNonce_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("dhcp");
        QTest::addColumn<bool>("auth");
        QTest::addColumn<QString>("httpPort");
        QTest::addColumn<QString>("netmask");
        QTest::addColumn<QString>("name");

        QTest::newRow("only name, mac, dhcp and nonce")
            << QByteArray("name=cam&mac=AA:BB:CC:DD:EE:FF&dhcp=enabled&nonce=1f2e") << "true" << true << "80" << "-- --"
            << "cam";
        // The key counts even with no "=" behind it, so looking for "nonce=" would not be enough.
        QTest::newRow("nonce without value")
            << QByteArray("mac=AA:BB:CC:DD:EE:FF&nonce") << "false" << true << "80" << "-- --" << "-- --";
        // A default stands in for a missing key, not for an empty value: "http_port=" has to give
        // "" and not "80".
        QTest::newRow("empty values are kept")
            << QByteArray("mac=AA:BB:CC:DD:EE:FF&http_port=&netmask=&name=") << "false" << false << "" << "" << "";
        // Testing whether the value begins with "enabled" would wrongly give "true" here.
        QTest::newRow("dhcp is compared whole")
            << QByteArray("mac=AA:BB:CC:DD:EE:FF&dhcp=enabled2") << "false" << false << "80" << "-- --" << "-- --";
        // "hostname=evil" contains "name=evil" and comes first, so a plain search for "name="
        // would return the wrong value. Keys have to match from the start of a pair.
        QTest::newRow("hostname is not name")
            << QByteArray("hostname=evil&mac=AA:BB:CC:DD:EE:FF&name=good") << "false" << false << "80" << "-- --"
            << "good";
        QTest::newRow("only hostname")
            << QByteArray("hostname=evil&mac=AA:BB:CC:DD:EE:FF") << "false" << false << "80" << "-- --" << "-- --";
        // A pair is split at its first "=", and the value runs to the next "&". The "nonce=1"
        // inside the name is therefore no key, and authRequired stays false.
        QTest::newRow("key inside a value")
            << QByteArray("name=x-nonce=1&mac=AA:BB:CC:DD:EE:FF") << "false" << false << "80" << "-- --"
            << "x-nonce=1";
        QTest::newRow("first of repeated keys")
            << QByteArray("mac=AA:BB:CC:DD:EE:FF&name=one&name=two") << "false" << false << "80" << "-- --" << "one";
        // The length of 39 is given because the constructor would otherwise stop at the zero byte
        // and the parser would not see what follows it. The nonce lies behind that byte, so
        // authRequired has to stay false.
        QTest::newRow("text ends at a zero byte")
            << QByteArray("mac=AA:BB:CC:DD:EE:FF&name=cut\0&nonce=1", 39) << "false" << false << "80" << "-- --"
            << "cut";
    }

    void defaultsAndNonce()
    {
        QFETCH(QByteArray, reply);
        camInfo info;
        QVERIFY(parseOmvReply(reply, 0, info));
        QTEST(info.dhcp, "dhcp");
        QTEST(info.authRequired, "auth");
        QTEST(info.httpPort, "httpPort");
        QTEST(info.netmask, "netmask");
        QTEST(info.name, "name");
    }

    void dropsDatagramsThatAreNotReplies_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        // The PC's own question can come back to it; it has no mac key and so cannot pass for a
        // camera.
        QTest::newRow("our own discovery text") << QByteArray("source=127.0.0.1&action=discovery");
        // This text has a name, an address, a netmask and a gateway like a real reply, but names
        // the camera under "dest". The missing mac key is what gives it away.
        QTest::newRow("another PC's set command")
            << QByteArray("source=127.0.0.1&dest=AA:BB&action=setstaticip&name=x&ipaddress=1.2.3.4"
                          "&netmask=255.0.0.0&gateway=1.2.3.1&user=admin&pass=secret&auth=abc");
        QTest::newRow("empty mac") << QByteArray("name=x&mac=");
        QTest::newRow("mac only inside another key") << QByteArray("name=x&hostmac=AA:BB");
        // A mac equal to the text used for missing values counts as no mac.
        QTest::newRow("literal placeholder") << QByteArray("mac=-- --");
        QTest::newRow("empty datagram") << QByteArray();
        // The length keeps the bytes behind the zero byte in the datagram; the text itself ends
        // before its first character, so the mac is not found.
        QTest::newRow("zero byte first") << QByteArray("\0mac=AA", 7);
        QTest::newRow("binary noise") << QByteArray::fromHex("00ff10203040");
    }

    void dropsDatagramsThatAreNotReplies()
    {
        QFETCH(QByteArray, datagram);
        camInfo info;
        QVERIFY(!parseOmvReply(datagram, 0, info));
    }

    void noClassFilter_data()
    {
        QTest::addColumn<int>("deviceClass");
        for (int c = 0; c <= 6; ++c)
            QTest::addRow("class %d", c) << c;
    }

    void noClassFilter()
    {
        // The class is passed as the second argument, and the same minimal reply has to be
        // accepted whatever its value.
        QFETCH(int, deviceClass);
        camInfo info;
        QVERIFY(parseOmvReply("mac=AA:BB:CC:DD:EE:FF", deviceClass, info));
    }

    void setCommands_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("expected");
        // The "&" in the password shows that the builders put values in as they are: the rows
        // below expect "pass=p&w", unescaped. Finding such values beforehand is the job of
        // valuesThatBreakText().
        const Omv::Account account{ QStringLiteral("admin"), QStringLiteral("p&w"), QStringLiteral("Ab3dE5gH9jK") };
        // Without an account the text ends after the name, with no empty user, pass or auth keys.
        QTest::newRow("dhcp")
            << Omv::buildSetDhcp(QStringLiteral("00:0e:aa:01:02:03"), QStringLiteral("Lobby"), std::nullopt)
            << QByteArray("source=127.0.0.1&dest=00:0e:aa:01:02:03&action=setdhcpip&name=Lobby");
        QTest::newRow("dhcp with account")
            << Omv::buildSetDhcp(QStringLiteral("M"), QStringLiteral("N"), account)
            << QByteArray("source=127.0.0.1&dest=M&action=setdhcpip&name=N&user=admin&pass=p&w&auth=Ab3dE5gH9jK");
        // The three address keys go between the name and the account keys; the comparison is byte
        // for byte, so the order counts.
        QTest::newRow("static")
            << Omv::buildSetStatic(QStringLiteral("M"), QStringLiteral("N"), QStringLiteral("10.0.0.9"),
                                   QStringLiteral("255.0.0.0"), QStringLiteral("10.0.0.1"), std::nullopt)
            << QByteArray("source=127.0.0.1&dest=M&action=setstaticip&name=N&ipaddress=10.0.0.9&netmask=255.0.0.0"
                          "&gateway=10.0.0.1");
        QTest::newRow("static with account")
            << Omv::buildSetStatic(QStringLiteral("M"), QStringLiteral("N"), QStringLiteral("1"), QStringLiteral("2"),
                                   QStringLiteral("3"), account)
            << QByteArray("source=127.0.0.1&dest=M&action=setstaticip&name=N&ipaddress=1&netmask=2&gateway=3"
                          "&user=admin&pass=p&w&auth=Ab3dE5gH9jK");
        // The last letter is two bytes in UTF-8 but has to travel as the single byte E9.
        QTest::newRow("latin-1 text")
            << Omv::buildSetDhcp(QStringLiteral("M"), QString::fromUtf8("Caf\xc3\xa9"), std::nullopt)
            << QByteArray("source=127.0.0.1&dest=M&action=setdhcpip&name=Caf\xe9");
    }

    void setCommands()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, expected);
        QCOMPARE(command, expected);
    }

    // The values that cannot go into the text, as both the single-camera
    // dialog and the bulk sender judge them: "&" or "=" anywhere, the
    // account only when the command carries one.
    void valuesThatBreakTheText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("withAccount");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QList<Omv::TextValue>>("broken");
        using V = Omv::TextValue;
        QTest::newRow("plain") << "Lobby" << true << "admin" << "p~w!" << QList<V>{};
        QTest::newRow("name with &") << "A&B" << false << "" << "" << QList<V>{ V::Name };
        QTest::newRow("name with =") << "Cam=1" << true << "admin" << "pw" << QList<V>{ V::Name };
        QTest::newRow("user with =") << "Lobby" << true << "ad=min" << "pw" << QList<V>{ V::User };
        // Put in unescaped, this password would add a second action key to the command.
        QTest::newRow("password adding a command") << "Lobby" << true << "admin" << "x&action=setdhcpip"
                                                   << QList<V>{ V::Password };
        // The lists are compared as a whole, so the result has to come in the order name, user,
        // password.
        QTest::newRow("all three") << "a=b" << true << "c&d" << "e=f" << QList<V>{ V::Name, V::User, V::Password };
        QTest::newRow("account not carried") << "Lobby" << false << "c&d" << "e=f" << QList<V>{};
        QTest::newRow("other specials travel") << "L?b/y#1" << true << "a:b" << "%;@" << QList<V>{};
    }
    void valuesThatBreakTheText()
    {
        QFETCH(QString, name);
        QFETCH(bool, withAccount);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QList<Omv::TextValue>, broken);
        // Left empty when the row carries no account, so that the row's user and password do not
        // reach the check at all.
        std::optional<Omv::Account> account;
        if (withAccount)
            account = Omv::Account{ user, password, QStringLiteral("Ab3dE5gH9jK") };
        QCOMPARE(Omv::valuesThatBreakText(name, account), broken);
    }
};

QTEST_GUILESS_MAIN(TestOmvMessage)
#include "tst_omvmessage.moc"
