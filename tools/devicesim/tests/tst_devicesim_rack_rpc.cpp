/*
 * Passes "/rpc" requests straight to RackRpcRoutes::call() and compares the answer, the event it
 * fills and the password the Device keeps. One table varies the device's rpcAnswer script while
 * the request stays the same; the other varies the request body while the device stays at its
 * default. Refusals of the call itself come as JSON error objects, so the body and not only the
 * HTTP status tells whether a call succeeded.
 */
#include "RouteFixture.h"

#include "Device.h"
#include "families/RackRpcRoutes.h"
#include "http/HttpMessage.h"

#include <QJsonObject>
#include <QtTest>

// The rack appliance's "/rpc" as the simulator plays it: the call it
// understands, byte for byte, and its scripted answers.
namespace {

Device rack(const QJsonObject &fields)
{
    return route::device(QStringLiteral("iSCSI"), QStringLiteral("02:5A:00:12:00:04"), fields);
}

HttpRequest post(const QByteArray &body)
{
    return route::request("POST", "/rpc", { qMakePair(QByteArray("Content-Type"), QByteArray("application/json")) },
                          body);
}

// The spacing matters: there is a blank after each colon but none after the commas, and the
// event's exactBody flag depends on it. The password is written s\"1 in the JSON and must be
// stored as s"1, which shows that it is unescaped.
const QByteArray Call = "{\"service\": \"Nimbra\",\"method\": \"setAdminPassword\",\"params\":[{\"password\": "
                        "\"s\\\"1\",\"encryption\": false}]}";

} // namespace

class TestDevicesimRackRpc : public QObject
{
    Q_OBJECT

private slots:
    void scriptedAnswers_data()
    {
        QTest::addColumn<QString>("script"); // empty: the default
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("kept");
        QTest::newRow("default") << QString() << 200 << QByteArray("{\"id\": 1, \"result\": true}") << true;
        QTest::newRow("success") << "success" << 200 << QByteArray("{\"id\": 1, \"result\": true}") << true;
        // The number in the script's name returns as the error code, while the HTTP status stays
        // 200. Code 5003 has a message of its own; 42 gets the plain "error".
        QTest::newRow("error-5003") << "error-5003" << 200
                                    << QByteArray("{\"id\": 1, \"error\": {\"code\": 5003, \"message\": "
                                                  "\"server authentication failed\"}}")
                                    << false;
        QTest::newRow("error-42") << "error-42" << 200
                                  << QByteArray("{\"id\": 1, \"error\": {\"code\": 42, \"message\": \"error\"}}")
                                  << false;
        // Here the number becomes the HTTP status instead, and the body is plain text rather than
        // JSON.
        QTest::newRow("http-503") << "http-503" << 503 << QByteArray("server error\n") << false;
    }
    void scriptedAnswers()
    {
        QFETCH(QString, script);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, kept);
        // An empty script leaves rpcAnswer out altogether, so the default row tests a missing key
        // and not an empty value.
        Device device = rack(script.isEmpty() ? QJsonObject() : QJsonObject{ { "rpcAnswer", script } });
        QJsonObject event;
        const HttpResponse response = RackRpcRoutes::call(post(Call), device, &event);
        QCOMPARE(response.status, status);
        QCOMPARE(response.body, body);
        // These two flags describe the request, so they are true in every row, also where the
        // script refuses the call. Only kept follows the outcome.
        QVERIFY(event.value("exactBody").toBool());
        QVERIFY(event.value("passwordSet").toBool());
        QCOMPARE(event.value("kept").toBool(), kept);
        // The device starts without a nimbraPassword, so an empty text here means that the refused
        // call stored nothing.
        QCOMPARE(device.text("nimbraPassword"), kept ? QStringLiteral("s\"1") : QString());
    }

    void silentApplianceWithholdsItsAnswer()
    {
        Device device = rack({ { "rpcAnswer", "silent" } });
        QJsonObject event;
        // Silence is signalled by the withholdAnswer flag in the response that call() still
        // returns.
        QVERIFY(RackRpcRoutes::call(post(Call), device, &event).withholdAnswer);
    }

    // A body in another spacing is still the call (a JSON reader takes it),
    // but it is logged as not the exact form; something else is no call.
    void otherBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("compact spacing")
            << QByteArray("{\"service\":\"Nimbra\",\"method\":\"setAdminPassword\",\"params\":[{\"password\":\"x\","
                          "\"encryption\":false}]}")
            << false << QByteArray("{\"id\": 1, \"result\": true}");
        // Valid JSON with another method gets the same -32600 error as the body below that is not
        // JSON at all, so the answer does not tell the two apart.
        QTest::newRow("other method")
            << QByteArray("{\"service\": \"Nimbra\",\"method\": \"reboot\",\"params\":[]}") << false
            << QByteArray("{\"id\": 1, \"error\": {\"code\": -32600, \"message\": \"invalid request\"}}");
        QTest::newRow("not JSON") << QByteArray("password=x") << false
                                  << QByteArray("{\"id\": 1, \"error\": {\"code\": -32600, \"message\": \"invalid request\"}}");
    }
    void otherBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, exact);
        QFETCH(QByteArray, answer);
        Device device = rack({});
        QJsonObject event;
        QCOMPARE(RackRpcRoutes::call(post(body), device, &event).body, answer);
        QCOMPARE(event.value("exactBody").toBool(), exact);
    }
};

QTEST_GUILESS_MAIN(TestDevicesimRackRpc)
#include "tst_devicesim_rack_rpc.moc"
