// The rack storage appliance's reserve-space request: its body byte for
// byte, where it goes with which headers, and what each answer means.

#include "protocol/NimbraReserveSpace.h"

#include <QtTest>

class TestNimbraReserveSpace : public QObject
{
    Q_OBJECT

private slots:
    void bodyCarriesThePasswordAsAJsonString_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("plain") << QStringLiteral("nimbra1")
                               << QByteArray("{\"service\": \"Nimbra\",\"method\": \"setAdminPassword\","
                                             "\"params\":[{\"password\": \"nimbra1\",\"encryption\": false}]}");
        QTest::newRow("quote and backslash")
            << QStringLiteral("a\"b\\c")
            << QByteArray("{\"service\": \"Nimbra\",\"method\": \"setAdminPassword\","
                          "\"params\":[{\"password\": \"a\\\"b\\\\c\",\"encryption\": false}]}");
        QTest::newRow("control characters") << QStringLiteral("t\tn\n")
                                            << QByteArray("{\"service\": \"Nimbra\",\"method\": \"setAdminPassword\","
                                                          "\"params\":[{\"password\": \"t\\tn\\n\",\"encryption\": false}]}");
        QTest::newRow("empty") << QString()
                               << QByteArray("{\"service\": \"Nimbra\",\"method\": \"setAdminPassword\","
                                             "\"params\":[{\"password\": \"\",\"encryption\": false}]}");
        QTest::newRow("non-ASCII in UTF-8") << QString::fromUtf8("p\u00e4ss")
                                            << QByteArray("{\"service\": \"Nimbra\",\"method\": \"setAdminPassword\","
                                                          "\"params\":[{\"password\": \"p\xc3\xa4ss\",\"encryption\": false}]}");
    }
    void bodyCarriesThePasswordAsAJsonString()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, body);
        QCOMPARE(NimbraReserveSpace::requestBody(password), body);
    }

    void requestGoesToTheAppliancesRpc_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("url"); // fully encoded; empty: no request
        QTest::newRow("plain") << "10.81.4.4" << "admin" << "1234" << "http://admin:1234@10.81.4.4/rpc";
        // A colon after the first is legal in the user-info part; "@" and "/"
        // would end it and are escaped.
        QTest::newRow("at sign and colon in the password")
            << "10.81.4.4" << "admin" << "p@ss:w/rd" << "http://admin:p%40ss:w%2Frd@10.81.4.4/rpc";
        QTest::newRow("leading zeros dropped") << "010.081.004.004" << "admin" << "1" << "http://admin:1@10.81.4.4/rpc";
        QTest::newRow("masked edit left empty") << "..." << "admin" << "1" << "";
        QTest::newRow("host smuggled in") << "10.81.4.4@evil.example" << "admin" << "1" << "";
    }
    void requestGoesToTheAppliancesRpc()
    {
        QFETCH(QString, address);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, url);
        const QNetworkRequest request = NimbraReserveSpace::request(address, { user, password });
        if (url.isEmpty()) {
            QVERIFY(!request.url().isValid());
            return;
        }
        QCOMPARE(QString::fromLatin1(request.url().toEncoded()), url);
        QCOMPARE(request.url().host(), QStringLiteral("10.81.4.4"));
        QCOMPARE(request.url().password(), password);
        QCOMPARE(request.header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/json"));
        QCOMPARE(request.rawHeader("X-Requested-With"), QByteArray("XMLHttpRequest"));
    }

    void answersAreJudged_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("reason");
        const int none = QNetworkReply::NoError;
        QTest::newRow("no error member") << none << false << 200 << QByteArray("{\"result\": true}") << true << "";
        QTest::newRow("error null") << none << false << 200 << QByteArray("{\"error\": null}") << true << "";
        QTest::newRow("5001") << none << false << 200 << QByteArray("{\"error\": {\"code\": 5001}}") << false
                              << "No Target";
        QTest::newRow("5002") << none << false << 200 << QByteArray("{\"error\": {\"code\": 5002}}") << false
                              << "Target is not connected to the nimbra server";
        QTest::newRow("5003") << none << false << 200 << QByteArray("{\"error\": {\"code\": 5003}}") << false
                              << "Authentication failed on the nimbra server";
        QTest::newRow("5004") << none << false << 200 << QByteArray("{\"error\": {\"code\": 5004}}") << false
                              << "Failed to set the reserve space for NAS";
        QTest::newRow("5005") << none << false << 200 << QByteArray("{\"error\": {\"code\": 5005}}") << false
                              << "No NAS to set the reserve space";
        QTest::newRow("known code with HTTP 500")
            << int(QNetworkReply::InternalServerError) << false << 500
            << QByteArray("{\"error\": {\"code\": 5003, \"message\": \"auth\"}}") << false
            << "Authentication failed on the nimbra server";
        QTest::newRow("unknown code") << none << false << 200 << QByteArray("{\"error\": {\"code\": 42}}") << false
                                      << "The NAS reported error 42.";
        QTest::newRow("error without a code") << none << false << 200 << QByteArray("{\"error\": \"busy\"}") << false
                                              << "The NAS reported an error.";
        QTest::newRow("body ends at a zero byte")
            << none << false << 200 << QByteArray("{\"error\": {\"code\": 5005}}\0garbage", 33) << false
            << "No NAS to set the reserve space";
        QTest::newRow("empty body") << none << false << 200 << QByteArray() << false
                                    << "The NAS gave an answer that could not be read.";
        QTest::newRow("not JSON") << none << false << 200 << QByteArray("OK") << false
                                  << "The NAS gave an answer that could not be read.";
        QTest::newRow("HTTP 404") << int(QNetworkReply::ContentNotFoundError) << false << 404 << QByteArray("{}")
                                  << false << "The NAS answered with HTTP status 404.";
        QTest::newRow("HTTP 401") << int(QNetworkReply::AuthenticationRequiredError) << false << 401 << QByteArray()
                                  << false << "The NAS refused the account (HTTP status 401).";
        QTest::newRow("connection refused") << int(QNetworkReply::ConnectionRefusedError) << false << 0
                                            << QByteArray() << false << "The NAS refused the connection.";
        QTest::newRow("host unreachable") << int(QNetworkReply::HostNotFoundError) << false << 0 << QByteArray()
                                          << false << "The NAS could not be reached.";
        QTest::newRow("timed out") << int(QNetworkReply::OperationCanceledError) << true << 0 << QByteArray()
                                   << false << "The NAS did not answer in time.";
    }
    void answersAreJudged()
    {
        QFETCH(int, error);
        QFETCH(bool, timedOut);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, complete);
        QFETCH(QString, reason);
        const NimbraReserveSpace::Outcome outcome
            = NimbraReserveSpace::judge(QNetworkReply::NetworkError(error), timedOut, status, body);
        QCOMPARE(outcome.complete, complete);
        QCOMPARE(outcome.reason, reason);
    }
};

QTEST_GUILESS_MAIN(TestNimbraReserveSpace)
#include "tst_nimbra_reserve_space.moc"
