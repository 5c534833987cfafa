/*
 * Checks the text of request URLs and the verdicts on answers by calling the protocol functions
 * directly; no request is sent. Each slot ending in _data fills a table, and QtTest runs the slot
 * without that ending once per row, which fetches the columns by name, so names and types have to
 * agree in both. Expected URLs are compared as whole strings, so a change in parameter order or
 * escaping fails a row. The slots share no state and can run in any order.
 */
#include "protocol/EtroCgi.h"
#include "protocol/RnSetupPage.h"
#include "protocol/TonmindApi.h"

#include <QtTest>

// The ETRO and TONMIND CGI requests as they reach the device, and the
// TONMIND and RN answer rules that every dialog and bulk sender shares.
class CgiRequestsTest : public QObject
{
    Q_OBJECT

private slots:
    void tonmindUrls_data();
    void tonmindUrls();
    void tonmindUrlRefusesUnsafeDevice();
    void tonmindOutcome_data();
    void tonmindOutcome();
    void tonmindLoggableUrlDropsAccount();
    void etroUrls_data();
    void etroUrls();
    void etroRefusesUnsafeAddress();
    void rnCommandAnswer_data();
    void rnCommandAnswer();
};

static camInfo tonmindDevice(const QString &ip, const QString &port)
{
    camInfo device;
    device.ip = ip;
    device.httpPort = port;
    return device;
}

void CgiRequestsTest::tonmindUrls_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("object");
    QTest::addColumn<Tonmind::QueryPairs>("extra");
    QTest::addColumn<QString>("expected");

    QTest::newRow("restore") << "admin" << "admin" << "system" << "restore" << Tonmind::QueryPairs{}
                             << "http://10.0.0.7:8080/cgi-bin/api.cgi?username=admin&password=admin&type=system&object=restore";
    QTest::newRow("set network")
        << "admin" << "pw" << "set" << "network"
        << Tonmind::QueryPairs{ { "dhcp", "0" }, { "netip", "10.0.0.9" }, { "netmask", "255.255.255.0" },
                                { "gateway", "10.0.0.1" } }
        << "http://10.0.0.7:8080/cgi-bin/api.cgi?username=admin&password=pw&type=set&object=network"
           "&dhcp=0&netip=10.0.0.9&netmask=255.255.255.0&gateway=10.0.0.1";
    // A password that reads like more parameters stays one value.
    QTest::newRow("password holding a restore")
        << "ad min" << "x&type=system&object=restore" << "set" << "network" << Tonmind::QueryPairs{}
        << "http://10.0.0.7:8080/cgi-bin/api.cgi?username=ad%20min"
           "&password=x%26type%3Dsystem%26object%3Drestore&type=set&object=network";
    // Unescaped, # would start the fragment, + can be read as a space and % would start an escape,
    // so each character has to come out as its own code: #+%@ becomes %23%2B%25%40.
    QTest::newRow("hash, plus, percent, at")
        << "op" << "#+%@" << "system" << "reboot" << Tonmind::QueryPairs{}
        << "http://10.0.0.7:8080/cgi-bin/api.cgi?username=op&password=%23%2B%25%40&type=system&object=reboot";
}

void CgiRequestsTest::tonmindUrls()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, type);
    QFETCH(QString, object);
    QFETCH(Tonmind::QueryPairs, extra);
    const QUrl url = Tonmind::apiUrl(tonmindDevice("10.0.0.7", "8080"), { user, password }, type, object, extra);
    // FullyEncoded shows the escapes as they are sent; the default form of toString would show %20
    // as a space again.
    QTEST(url.toString(QUrl::FullyEncoded), "expected");
}

void CgiRequestsTest::tonmindUrlRefusesUnsafeDevice()
{
    QVERIFY(Tonmind::apiUrl(tonmindDevice("10.0.0.7", "80@evil.example"), { "a", "b" }, "system", "reboot").isEmpty());
    QVERIFY(Tonmind::apiUrl(tonmindDevice("evil.example/x?", "80"), { "a", "b" }, "system", "reboot").isEmpty());
}

void CgiRequestsTest::tonmindOutcome_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("outcome");

    const int ok = int(Tonmind::ApiOutcome::Succeeded);
    const int login = int(Tonmind::ApiOutcome::LoginFailed);
    const int failed = int(Tonmind::ApiOutcome::Failed);
    // Success takes all three: no network error, result 0 and reason OK. The next two rows each
    // break one part of the body.
    QTest::newRow("ok") << int(QNetworkReply::NoError) << QByteArray("{\"result\":0,\"reason\":\"OK\"}") << ok;
    QTest::newRow("other reason") << int(QNetworkReply::NoError) << QByteArray("{\"result\":0,\"reason\":\"busy\"}")
                                  << failed;
    QTest::newRow("non-zero result") << int(QNetworkReply::NoError)
                                     << QByteArray("{\"result\":3,\"reason\":\"OK\"}") << failed;
    QTest::newRow("empty") << int(QNetworkReply::NoError) << QByteArray() << failed;
    // The body is the one that succeeds in the first row, so the network error has to outweigh it:
    // here as a failed login, in the HTTP 500 row as a plain failure.
    QTest::newRow("refused account") << int(QNetworkReply::AuthenticationRequiredError)
                                     << QByteArray("{\"result\":0,\"reason\":\"OK\"}") << login;
    QTest::newRow("time-out") << int(QNetworkReply::OperationCanceledError) << QByteArray() << failed;
    QTest::newRow("http 500") << int(QNetworkReply::InternalServerError)
                              << QByteArray("{\"result\":0,\"reason\":\"OK\"}") << failed;
}

void CgiRequestsTest::tonmindOutcome()
{
    QFETCH(int, error);
    QFETCH(QByteArray, body);
    QTEST(int(Tonmind::judgeApiReply(QNetworkReply::NetworkError(error), body)), "outcome");
}

void CgiRequestsTest::tonmindLoggableUrlDropsAccount()
{
    const QUrl url = Tonmind::apiUrl(tonmindDevice("10.0.0.7", "8080"), { "admin", "s3cret" }, "set", "network");
    // The whole query goes, type and object as well as the account, leaving scheme, host, port and
    // path.
    QCOMPARE(Tonmind::loggableUrl(url), QStringLiteral("http://10.0.0.7:8080/cgi-bin/api.cgi"));
}

void CgiRequestsTest::etroUrls_data()
{
    QTest::addColumn<bool>("dhcp");
    QTest::addColumn<QString>("dns");
    QTest::addColumn<QString>("expected");

    QTest::newRow("static") << false << "10.0.0.1"
                            << "http://10.0.0.20/config/network.cgi?dhcp=off&ip=10.0.0.21&netmask=255.255.0.0"
                               "&gateway=10.0.0.254&dns1=10.0.0.1";
    QTest::newRow("dhcp, empty dns box") << true << "..."
                                         << "http://10.0.0.20/config/network.cgi?dhcp=on&ip=10.0.0.21"
                                            "&netmask=255.255.0.0&gateway=10.0.0.254&dns1=...";
    // The & and = inside the value become %26 and %3D, so dns1 stays one value and no reset
    // parameter appears.
    QTest::newRow("injected parameter") << false << "1&reset=1"
                                        << "http://10.0.0.20/config/network.cgi?dhcp=off&ip=10.0.0.21"
                                           "&netmask=255.255.0.0&gateway=10.0.0.254&dns1=1%26reset%3D1";
}

void CgiRequestsTest::etroUrls()
{
    QFETCH(bool, dhcp);
    QFETCH(QString, dns);
    Etro::NetworkSettings settings;
    settings.dhcp = dhcp;
    settings.ip = "10.0.0.21";
    settings.netmask = "255.255.0.0";
    settings.gateway = "10.0.0.254";
    settings.dns1 = dns;
    QTEST(Etro::networkSettingsUrl("10.0.0.20", settings).toString(QUrl::FullyEncoded), "expected");
    QCOMPARE(Etro::rebootUrl("10.0.0.20").toString(), QStringLiteral("http://10.0.0.20/config/system_reboot.cgi"));
    // A reply is recognised by its URL alone, so the two kinds of request to one device must be
    // told apart by it.
    QVERIFY(Etro::isRebootReply(Etro::rebootUrl("10.0.0.20")));
    QVERIFY(!Etro::isRebootReply(Etro::networkSettingsUrl("10.0.0.20", settings)));
}

void CgiRequestsTest::etroRefusesUnsafeAddress()
{
    QVERIFY(Etro::networkSettingsUrl("10.0.0.20@evil.example", {}).isEmpty());
    // A bare host name would make a valid URL, yet it is refused as well.
    QVERIFY(Etro::rebootUrl("evil.example").isEmpty());
}

QTEST_GUILESS_MAIN(CgiRequestsTest)
// An RN admin command took only when the camera answered 2xx and said "OK"
// as a word of its own.
void CgiRequestsTest::rnCommandAnswer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("taken");
    QTest::newRow("OK line") << 200 << "OK\r\n" << true;
    QTest::newRow("ok among lines, any case") << 200 << "result\r\nOk\r\n" << true;
    QTest::newRow("another 2xx") << 204 << "OK" << true;
    QTest::newRow("NG") << 200 << "NG\r\n" << false;
    // TOKEN holds the letters O and K side by side, so a plain text search would take this answer.
    QTest::newRow("the letters inside a word") << 200 << "TOKEN" << false;
    QTest::newRow("invalid session token, 500") << 500 << "invalid session TOKEN\r\n" << false;
    // From here to the 199 row the body says OK and the status alone decides; 199 lies just under
    // the 2xx range.
    QTest::newRow("OK on an error page") << 500 << "OK\r\n" << false;
    QTest::newRow("OK with a redirect") << 302 << "OK" << false;
    QTest::newRow("OK, refused account") << 401 << "OK" << false;
    QTest::newRow("below 200") << 199 << "OK" << false;
    QTest::newRow("empty") << 200 << "" << false;
}

void CgiRequestsTest::rnCommandAnswer()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(bool, taken);
    QCOMPARE(RnSetupPage::commandTaken(status, body), taken);
}

#include "tst_cgi_requests.moc"
