// The cameras' password rule, the TVT firmware minimum for a password
// change, and the RN and HITRON change requests with the Notes their answers
// give. No network.

#include "TestSettings.h"

#include "base/AccountCheck.h"
#include "base/TvtFirmwareMinimum.h"
#include "protocol/PasswordChange.h"
#include "protocol/RnSetupPage.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestPasswordRules : public QObject
{
    Q_OBJECT

private slots:
    void passwordRule_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("acceptable");

        QTest::newRow("eight, one of each kind") << "Abcdef1!" << true;
        QTest::newRow("seven, one of each kind") << "Abcde1!" << false;
        QTest::newRow("twenty") << "Abcdefghijklmnop12$!" << true;
        QTest::newRow("no special") << "Abcdefg1" << false;
        QTest::newRow("no upper case") << "abcdef1!" << false;
        QTest::newRow("no lower case") << "ABCDEF1!" << false;
        QTest::newRow("no digit") << "Abcdefg!" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank inside, one of each kind") << "Abc def1!" << true;
        QTest::newRow("blank is no special") << "Abc def12" << false;
        QTest::newRow("letter outside A-Z is no upper case") << QString::fromUtf8("\xc3\x84" "bcdef1!") << false;
        QTest::newRow("letter outside A-Z is allowed") << QString::fromUtf8("\xc3\x84" "Abcdef1!") << true;
        QTest::newRow("letters outside A-Z do not reach the length")
            << QString::fromUtf8("Ab1!\xc3\xa9\xc3\xa9\xc3\xa9") << false;

        const QString acceptable = QStringLiteral("~`!$^()_-|{}[];.?/");
        for (const QChar c : acceptable)
            QTest::addRow("acceptable %s", qPrintable(QString(c))) << QStringLiteral("Abcdef1") + c << true;
        const QString refused = QStringLiteral("@#%&*+=':,<>\"\\");
        for (const QChar c : refused)
            QTest::addRow("refused %s", qPrintable(QString(c))) << QStringLiteral("Abcdef1!") + c << false;
    }

    void passwordRule()
    {
        QFETCH(QString, password);
        QFETCH(bool, acceptable);
        QCOMPARE(AccountCheck::meetsPasswordRules(password), acceptable);
    }

    void ruleTextListsTheSpecialsInOrder()
    {
        QCOMPARE(AccountCheck::passwordRuleText().split('\n').size(), 3);
        QVERIFY(AccountCheck::passwordRuleText().endsWith(
            QStringLiteral("~ ` ! $ ^ ( ) _ - | { } [ ] ; . ? /")));
    }

    void tvtMinimumFirmware_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("admitted");

        QTest::newRow("no entry, equal to the fallback") << "TD-9421" << "5.1.2.0(54839)" << true;
        QTest::newRow("no entry, build one lower") << "TD-9421" << "5.1.2.0(54838)" << false;
        QTest::newRow("no entry, higher third part, lower build") << "TD-9421" << "5.1.3.0(100)" << true;
        QTest::newRow("no entry, lower third part, higher build") << "TD-9421" << "5.1.1.0(99999)" << false;
        QTest::newRow("no entry, higher first part") << "TD-9421" << "6.0.0.0(1)" << true;
        QTest::newRow("four parts only") << "TD-9421" << "5.1.2.0" << false;
        QTest::newRow("six parts") << "TD-9421" << "5.1.2.0.1(54839)" << false;
        QTest::newRow("a part that is no number counts as 0") << "TD-9421" << "5.1.x.9(99999)" << false;
        QTest::newRow("contained code, lower case model, at its minimum") << "ipc-n2cb-x" << "5.1.1.0(46720)" << true;
        QTest::newRow("contained code, below its minimum") << "IPC-N2CB-X" << "5.1.1.0(46719)" << false;
        QTest::newRow("prefix and code at index 6, at its minimum") << "QZCTV-B8X2-Z" << "5.1.1.0(51007)" << true;
        QTest::newRow("prefix and code at index 6, below") << "QZCTV-B8X2-Z" << "5.1.1.0(51006)" << false;
        QTest::newRow("prefix with code at index 5 is no match") << "QZCTVB8X2" << "5.1.1.0(51007)" << false;
        QTest::newRow("first entry wins") << "N2CB-B8X2" << "5.1.1.0(46720)" << true;
    }

    void tvtMinimumFirmware()
    {
        QFETCH(QString, model);
        QFETCH(QString, version);
        QFETCH(bool, admitted);
        const QList<TvtFirmwareMinimum::Entry> table = {
            { QString(), QStringLiteral("N2CB"), QStringLiteral("5.1.1.0(46720)") },
            { QStringLiteral("QZCTV"), QStringLiteral("B8X2"), QStringLiteral("5.1.1.0(51007)") },
            { QString(), QStringLiteral("B8X2"), QStringLiteral("5.1.1.0(99999)") },
        };
        if (version.count('.') + version.count('(') != 4)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Version strings must have exactly four parts\\."));
        QCOMPARE(TvtFirmwareMinimum::meetsMinimumFirmware(model, version, table), admitted);
    }

    void tvtMinimumFirmwareSetting()
    {
        QTemporaryDir dir;
        testsupport::useTestSettings(QStringLiteral("tst_password_rules"), dir.path());
        QSettings().setValue(QStringLiteral("tvt/minimumFirmware"),
                             QStringList{ "ab12=5.1.1.0(1)", "no equals sign", "ABCDE/WXYZ=5.1.1.0(2)",
                                          "ABCD/WXYZ=5.1.1.0(3)", "=5.1.1.0(4)" });
        const QList<TvtFirmwareMinimum::Entry> table = AppSettings::tvtMinimumFirmware();
        QCOMPARE(table.size(), 2);
        QCOMPARE(table[0].prefix, QString());
        QCOMPARE(table[0].code, QStringLiteral("AB12"));
        QCOMPARE(table[0].minimumVersion, QStringLiteral("5.1.1.0(1)"));
        QCOMPARE(table[1].prefix, QStringLiteral("ABCDE"));
        QCOMPARE(table[1].code, QStringLiteral("WXYZ"));
        QCOMPARE(table[1].minimumVersion, QStringLiteral("5.1.1.0(2)"));
        QSettings().remove(QStringLiteral("tvt/minimumFirmware"));
        QCOMPARE(AppSettings::tvtMinimumFirmware().size(), 5);
    }

    void requests_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QByteArray>("wire");

        QTest::newRow("RN, no hint")
            << "RN" << "admin" << "old" << "Abcdef1!" << ""
            << QByteArray("http://admin:old@10.1.2.3:8080/cgi-bin/admin/system.cgi"
                          "?msubmenu=users&action=modify&id=admin&pass=Abcdef1!&index=0");
        QTest::newRow("RN, hint with blanks and removed characters")
            << "RN" << "admin" << "old" << "Abcdef1!" << "my (dog) & \"cat\"/?{}[]\\'"
            << QByteArray("http://admin:old@10.1.2.3:8080/cgi-bin/admin/system.cgi"
                          "?msubmenu=users&action=modify&id=admin&pass=Abcdef1!&index=0&passhint=my%20dog%20%20cat");
        QTest::newRow("RN, hint of removed characters only is not sent")
            << "RN" << "admin" << "old" << "Abcdef1!" << "()[]"
            << QByteArray("http://admin:old@10.1.2.3:8080/cgi-bin/admin/system.cgi"
                          "?msubmenu=users&action=modify&id=admin&pass=Abcdef1!&index=0");
        QTest::newRow("RN, hint's other specials are escaped")
            << "RN" << "admin" << "old" << "Abcdef1!" << "a#b%c+d=e"
            << QByteArray("http://admin:old@10.1.2.3:8080/cgi-bin/admin/system.cgi"
                          "?msubmenu=users&action=modify&id=admin&pass=Abcdef1!&index=0&passhint=a%23b%25c%2Bd%3De");
        QTest::newRow("RN, account with specials through the setters")
            << "RN" << "a&b" << "p@ss:w/rd#" << "Abc$ef1;" << ""
            << QByteArray("http://a&b:p%40ss:w%2Frd%23@10.1.2.3:8080/cgi-bin/admin/system.cgi"
                          "?msubmenu=users&action=modify&id=a%26b&pass=Abc$ef1;&index=0");
        QTest::newRow("HITRON")
            << "HITRON" << "admin" << "old" << "Abcdef1?" << "ignored"
            << QByteArray("http://admin:old@10.1.2.3:8080/system/user.php"
                          "?app=set&method=modify&user=admin&pass=Abcdef1?");
        QTest::newRow("HITRON, user name that would split the query")
            << "HITRON" << "x&pass=y" << "" << "Abcdef1?" << ""
            << QByteArray("http://x&pass=y:@10.1.2.3:8080/system/user.php"
                          "?app=set&method=modify&user=x%26pass%3Dy&pass=Abcdef1?");
    }

    void requests()
    {
        QFETCH(QString, family);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, newPassword);
        QFETCH(QString, hint);
        QFETCH(QByteArray, wire);
        const AppSettings::Account account{ user, password };
        const QUrl url = family == QLatin1String("RN")
            ? PasswordChange::rnRequestUrl("10.1.2.3", "8080", account, newPassword, hint)
            : PasswordChange::hitronRequestUrl("10.1.2.3", "8080", account, newPassword);
        QCOMPARE(url.toEncoded(), wire);
        // What the network layer answers a challenge with: the raw account.
        QCOMPARE(url.userName(QUrl::FullyDecoded), user);
        QCOMPARE(url.password(QUrl::FullyDecoded), password);
    }

    void unusableAddressGivesNoRequest()
    {
        const AppSettings::Account account{ "admin", "old" };
        QVERIFY(PasswordChange::rnRequestUrl("10.1.2.3/x", "80", account, "Abcdef1!", "").isEmpty());
        QVERIFY(PasswordChange::hitronRequestUrl("10.1.2.3", "80@evil", account, "Abcdef1!").isEmpty());
        QCOMPARE(RnSetupPage::referer("10.1.2.3"), QByteArray("http://10.1.2.3/cgi-bin/admin/setup_main.cgi"));
        QVERIFY(RnSetupPage::referer("10.1.2.3/x").isEmpty());
    }

    void notes_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("hasStatus");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("note");

        QTest::newRow("RN no status") << "RN" << false << 0 << QByteArray() << "Unknown HTTP Error";
        QTest::newRow("RN OK") << "RN" << true << 200 << QByteArray("OK\r\n") << "Success";
        QTest::newRow("RN OK then NUL and junk") << "RN" << true << 200 << QByteArray("OK\r\n\0junk", 9) << "Success";
        QTest::newRow("RN lower case ok") << "RN" << true << 200 << QByteArray("ok\r\n") << "Failed(200)";
        QTest::newRow("RN OK with a bare line feed") << "RN" << true << 200 << QByteArray("OK\n") << "Failed(200)";
        QTest::newRow("RN OK and more") << "RN" << true << 200 << QByteArray("OK\r\nresult : 1\r\n") << "Failed(200)";
        QTest::newRow("RN 401") << "RN" << true << 401 << QByteArray("OK\r\n") << "Invalid credential";
        QTest::newRow("RN 500") << "RN" << true << 500 << QByteArray("OK\r\n") << "Failed(500)";
        QTest::newRow("HITRON no status") << "HITRON" << false << 0 << QByteArray() << "Timeout";
        QTest::newRow("HITRON res=200 inside") << "HITRON" << true << 200 << QByteArray("x\nres=200\n") << "Success";
        QTest::newRow("HITRON res=400") << "HITRON" << true << 200 << QByteArray("res=400") << "Failed(200)";
        QTest::newRow("HITRON RES=200") << "HITRON" << true << 200 << QByteArray("RES=200") << "Failed(200)";
        QTest::newRow("HITRON res=200 after a NUL") << "HITRON" << true << 200 << QByteArray("\0res=200", 8)
                                                     << "Failed(200)";
        QTest::newRow("HITRON 401") << "HITRON" << true << 401 << QByteArray() << "Invalid credential";
        QTest::newRow("HITRON 404") << "HITRON" << true << 404 << QByteArray("res=200") << "Failed(404)";
    }

    void notes()
    {
        QFETCH(QString, family);
        QFETCH(bool, hasStatus);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, note);
        const QString text = PasswordChange::bodyText(body);
        QCOMPARE(family == QLatin1String("RN") ? PasswordChange::rnNote(hasStatus, status, text)
                                               : PasswordChange::hitronNote(hasStatus, status, text),
                 note);
    }
};

QTEST_GUILESS_MAIN(TestPasswordRules)
#include "tst_password_rules.moc"
