/*
 * Calls PasswordRoutes::answerRn() and answerHitron() directly with hand-built requests, with no
 * server or socket in between. Each test builds a Device whose account is admin with Old~pass1,
 * asks for a password change, and compares the HTTP answer with what the Device holds afterwards.
 * Some tests also look into the event object the handler fills for logging. The handlers change
 * the Device in place, so requests sent to the same device depend on their order.
 */
#include "RouteFixture.h"

#include "Device.h"
#include "families/PasswordRoutes.h"
#include "http/HttpMessage.h"

#include <QJsonObject>
#include <QtTest>

// The RN and HITRON password CGIs as the simulator plays them: what they
// store, what they refuse, and their scripted answers and silence.
namespace {

Device camera(const QString &family, const QJsonObject &extra = {})
{
    QJsonObject fields{ { "account", QJsonObject{ { "user", "admin" }, { "password", "Old~pass1" } } } };
    // insert() replaces a key that is already there, so an extra "account" would take the place of
    // the whole default account rather than merge with it.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        fields.insert(it.key(), it.value());
    return route::device(family, QStringLiteral("00:1C:A8:31:09:01"), fields, QStringLiteral("10.81.9.1"));
}

// The query is passed still percent-encoded, so decoding it is part of what the tests cover. The
// Referer's host is the address camera() gives the device; change one and the other must follow.
HttpRequest get(const QString &path, const QByteArray &rawQuery, bool referer = true)
{
    HeaderList headers;
    if (referer)
        headers.append(qMakePair(QByteArray("Referer"), QByteArray("http://10.81.9.1/cgi-bin/admin/setup_main.cgi")));
    return route::get(path, rawQuery, headers);
}

const QString RnPath = QStringLiteral("/cgi-bin/admin/system.cgi");
const QString HitronPath = QStringLiteral("/system/user.php");

} // namespace

class TestDevicesimPasswordCgi : public QObject
{
    Q_OBJECT

private slots:
    void rnStoresTheNewPassword_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<bool>("referer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("password"); // kept afterwards

        // %24 is an encoded dollar sign, so pass=New%24Pass1 must be stored as New$Pass1.
        QTest::newRow("change") << QByteArray("msubmenu=users&action=modify&id=admin&pass=New%24Pass1&index=0")
                                << true << 200 << QByteArray("OK\r\n") << "New$Pass1";
        QTest::newRow("change with a hint")
            << QByteArray("msubmenu=users&action=modify&id=admin&pass=New1&index=0&passhint=my%20dog") << true << 200
            << QByteArray("OK\r\n") << "New1";
        QTest::newRow("no Referer") << QByteArray("msubmenu=users&action=modify&id=admin&pass=New1&index=0") << false
                                    << 403 << QByteArray("Forbidden") << "Old~pass1";
        // From here on the refusals show in the body alone: the status stays 200 and NG replaces
        // OK. Only the missing Referer above changes the status.
        QTest::newRow("another user") << QByteArray("msubmenu=users&action=modify&id=guest&pass=New1&index=0") << true
                                      << 200 << QByteArray("NG\r\n") << "Old~pass1";
        QTest::newRow("no password") << QByteArray("msubmenu=users&action=modify&id=admin&pass=&index=0") << true
                                     << 200 << QByteArray("NG\r\n") << "Old~pass1";
        QTest::newRow("another action") << QByteArray("msubmenu=users&action=view&id=admin&pass=New1") << true << 200
                                        << QByteArray("NG\r\n") << "Old~pass1";
    }

    void rnStoresTheNewPassword()
    {
        QFETCH(QByteArray, query);
        QFETCH(bool, referer);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, password);
        Device device = camera("RN");
        QJsonObject event;
        const HttpResponse response = PasswordRoutes::answerRn(get(RnPath, query, referer), device, &event);
        QCOMPARE(response.status, status);
        QCOMPARE(response.body, body);
        QCOMPARE(device.text("account.password"), password);
        // The non-empty new passwords in the table begin with "New", so finding that text in an
        // event value means a password got into the log. A new row needs the same prefix for this
        // check to cover it.
        for (auto it = event.begin(); it != event.end(); ++it)
            QVERIFY(!it.value().toString().contains("New"));
    }

    void hitronStoresTheNewPassword()
    {
        Device device = camera("HITRON");
        QJsonObject event;
        // The refused user comes first on purpose: the password must still be the old one here,
        // which could not be shown after the successful change below. The refusal is res=400 in
        // the body. No Referer is sent in this test, and the change still succeeds.
        HttpResponse response = PasswordRoutes::answerHitron(
            get(HitronPath, "app=set&method=modify&user=guest&pass=New1", false), device, &event);
        QCOMPARE(response.body, QByteArray("res=400\r\n"));
        QCOMPARE(device.text("account.password"), QStringLiteral("Old~pass1"));
        // %3B is an encoded semicolon, so New%3B1 must be stored as New;1.
        response = PasswordRoutes::answerHitron(get(HitronPath, "app=set&method=modify&user=admin&pass=New%3B1", false),
                                                device, &event);
        QCOMPARE(response.status, 200);
        QCOMPARE(response.body, QByteArray("res=200\r\n"));
        QCOMPARE(device.text("account.password"), QStringLiteral("New;1"));
        QCOMPARE(event.value("answer").toString(), QStringLiteral("stored"));
    }

    void scriptedAnswers()
    {
        // The request is the kind that succeeds above, so the 500 and "busy" can come only from
        // passwordAnswer. A scripted answer also leaves the stored password alone.
        Device refusing = camera("HITRON", { { "passwordAnswer", QJsonObject{ { "status", 500 }, { "body", "busy" } } } });
        QJsonObject event;
        const HttpResponse refused = PasswordRoutes::answerHitron(
            get(HitronPath, "app=set&method=modify&user=admin&pass=New1", false), refusing, &event);
        QCOMPARE(refused.status, 500);
        QCOMPARE(refused.body, QByteArray("busy"));
        QCOMPARE(refusing.text("account.password"), QStringLiteral("Old~pass1"));

        // Silence is reported through withholdAnswer in the returned response, not through a
        // status, and the password in the request is not stored.
        Device silent = camera("RN", { { "passwordAnswer", QJsonObject{ { "silent", true } } } });
        QVERIFY(PasswordRoutes::answerRn(get(RnPath, "msubmenu=users&action=modify&id=admin&pass=New1&index=0"),
                                         silent, &event)
                    .withholdAnswer);
        QCOMPARE(silent.text("account.password"), QStringLiteral("Old~pass1"));
    }
};

QTEST_GUILESS_MAIN(TestDevicesimPasswordCgi)
#include "tst_devicesim_password_cgi.moc"
