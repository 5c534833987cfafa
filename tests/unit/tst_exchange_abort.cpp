#include "net/ExchangeAbort.h"
#include "net/HttpExchange.h"

#include "LoopbackHttpServer.h"
#include "TestSettings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// A window closed while one of its synchronous exchanges waits: the abort
// ends that exchange at once, stops its Digest retry and every exchange that
// would follow, and leaves alone the exchanges that were waiting before the
// window's abort was made. Servers on 127.0.0.1 play the devices; a silent
// one would keep an exchange waiting for the whole time-out.
namespace {

QUrl urlOf(const loopback::Server &server, const char *path = "/")
{
    return QUrl(server.baseUrl() + QLatin1String(path));
}

loopback::Response digestChallenge()
{
    loopback::Response r;
    r.status = 401;
    r.reason = "Unauthorized";
    r.headers = { { "WWW-Authenticate", "Digest realm=\"Loopback Camera\", nonce=\"bm9uY2U=\", qop=\"auth\"" } };
    return r;
}

} // namespace

class TestExchangeAbort : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_settingsDir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_settingsDir.isValid());
        testsupport::useTestSettings(QStringLiteral("tst_exchange_abort"), m_settingsDir.path(),
                                     QStringLiteral("VextraTests"));
        // Long enough that an exchange nobody aborts ends as a time-out, not
        // as an abort.
        QSettings().setValue(QStringLiteral("http/timeoutMs"), 5000);
    }

    void abortEndsTheWaitingExchange()
    {
        ExchangeAbort abort;
        loopback::Server camera([&abort](const loopback::Request &) {
            QTimer::singleShot(0, [&abort] { abort.abort(); });
            return loopback::Response::hang();
        });
        QVERIFY(camera.listen());
        HttpExchange http;
        const HttpResult result = http.get(urlOf(camera));
        QCOMPARE(result.error, QNetworkReply::OperationCanceledError);
        QVERIFY(!result.timedOut);
        QVERIFY(result.body.isEmpty());
        QVERIFY(abort.aborted());
    }

    // The challenge comes after the abort: the account is not sent.
    void noDigestRetryAfterTheAbort()
    {
        ExchangeAbort abort;
        loopback::Server *server = nullptr;
        loopback::Server camera([&abort, &server](const loopback::Request &) {
            QTimer::singleShot(0, [&abort, &server] {
                abort.abort();
                server->answerDeferred();
            });
            return loopback::Response::later(digestChallenge());
        });
        server = &camera;
        QVERIFY(camera.listen());
        HttpExchange http;
        const DigestRetryResult result = http.getWithDigestRetry(QNetworkRequest(urlOf(camera)), "admin", "1234");
        QVERIFY(!result.retried);
        QCOMPARE(result.first.error, QNetworkReply::OperationCanceledError);
        QCOMPARE(camera.requests().size(), 1);
    }

    // Until reset, an exchange that starts ends at once as aborted; after
    // it, exchanges go out again.
    void laterExchangesEndUntilReset()
    {
        loopback::Server silent([](const loopback::Request &) { return loopback::Response::hang(); });
        QVERIFY(silent.listen());
        loopback::Server answering([](const loopback::Request &) { return loopback::Response::ok("OK"); });
        QVERIFY(answering.listen());
        ExchangeAbort abort;
        abort.abort();
        HttpExchange http;
        const HttpResult refused = http.get(urlOf(silent));
        QCOMPARE(refused.error, QNetworkReply::OperationCanceledError);
        QVERIFY(!refused.timedOut);

        abort.reset();
        const HttpResult answered = http.get(urlOf(answering));
        QCOMPARE(answered.error, QNetworkReply::NoError);
        QCOMPARE(answered.body, QByteArray("OK"));
    }

    // A window opened while an exchange below it waits (the page's, say)
    // aborts only its own: the exchange below still gets its answer.
    void exchangesBelowAreLeftAlone()
    {
        HttpResult inner;
        std::unique_ptr<ExchangeAbort> window;
        loopback::Server innerCamera([&window](const loopback::Request &) {
            QTimer::singleShot(0, [&window] { window->abort(); });
            return loopback::Response::hang();
        });
        QVERIFY(innerCamera.listen());
        loopback::Server *outerServer = nullptr;
        loopback::Server outerCamera([&](const loopback::Request &) {
            QTimer::singleShot(0, [&] {
                window = std::make_unique<ExchangeAbort>();
                HttpExchange http;
                inner = http.get(urlOf(innerCamera));
                outerServer->answerDeferred();
            });
            return loopback::Response::later(loopback::Response::ok("outer"));
        });
        outerServer = &outerCamera;
        QVERIFY(outerCamera.listen());
        HttpExchange http;
        const HttpResult outer = http.get(urlOf(outerCamera));
        QCOMPARE(inner.error, QNetworkReply::OperationCanceledError);
        QVERIFY(!inner.timedOut);
        QCOMPARE(outer.error, QNetworkReply::NoError);
        QCOMPARE(outer.body, QByteArray("outer"));
    }
};

QTEST_GUILESS_MAIN(TestExchangeAbort)
#include "tst_exchange_abort.moc"
