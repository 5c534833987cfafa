#include "net/HttpExchange.h"
#include "net/TruenParams.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

struct SeenRequest
{
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const
    {
        for (const auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return QByteArray();
    }
    bool hasHeader(const QByteArray &name) const
    {
        for (const auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
    // Query parameters as the camera would read them: split at "&", then at
    // the first "=", then percent-decoded.
    QList<QPair<QString, QString>> queryPairs() const
    {
        QList<QPair<QString, QString>> pairs;
        const int question = target.indexOf('?');
        if (question < 0)
            return pairs;
        for (const QByteArray &piece : target.mid(question + 1).split('&')) {
            const int equals = piece.indexOf('=');
            const QByteArray key = equals < 0 ? piece : piece.left(equals);
            const QByteArray value = equals < 0 ? QByteArray() : piece.mid(equals + 1);
            pairs.append({ QUrl::fromPercentEncoding(key), QUrl::fromPercentEncoding(value) });
        }
        return pairs;
    }
};

struct CannedResponse
{
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool silent = false; // read the request, never answer
};

// A one-request-per-connection HTTP/1.1 server on 127.0.0.1, driven by the
// client's own local event loop.
class LoopbackHttpServer
{
public:
    using Handler = std::function<CannedResponse(const SeenRequest &)>;

    explicit LoopbackHttpServer(Handler handler)
        : m_handler(std::move(handler))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    SeenRequest request;
                    if (parse(*buffer, &request))
                        answer(socket, request);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString port() const { return QString::number(m_server.serverPort()); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:") + port(); }
    const QList<SeenRequest> &requests() const { return m_requests; }

private:
    static bool parse(const QByteArray &data, SeenRequest *request)
    {
        const int end = data.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QList<QByteArray> lines = data.left(end).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request->method = requestLine.value(0);
        request->target = requestLine.value(1);
        int contentLength = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request->headers.append({ name, value });
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                contentLength = value.toInt();
        }
        if (data.size() < end + 4 + contentLength)
            return false;
        request->body = data.mid(end + 4, contentLength);
        return true;
    }

    void answer(QTcpSocket *socket, const SeenRequest &request)
    {
        m_requests.append(request);
        const CannedResponse response = m_handler(request);
        if (response.silent)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
        for (const auto &h : response.headers)
            out += h.first + ": " + h.second + "\r\n";
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
        out += response.body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    Handler m_handler;
    QList<SeenRequest> m_requests;
};

QByteArray md5Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// Authorization parameters (the test's own reading of RFC 2617; values hold no commas here).
QMap<QByteArray, QByteArray> authorizationParams(const QByteArray &header)
{
    QMap<QByteArray, QByteArray> params;
    if (!header.startsWith("Digest "))
        return params;
    for (const QByteArray &piece : header.mid(7).split(',')) {
        const int equals = piece.indexOf('=');
        QByteArray value = piece.mid(equals + 1).trimmed();
        if (value.startsWith('"') && value.endsWith('"') && value.size() >= 2)
            value = value.mid(1, value.size() - 2);
        params.insert(piece.left(equals).trimmed(), value);
    }
    return params;
}

const QByteArray kRealm = "Loopback Camera";
const QByteArray kNonce = "MTIzNDU2Nzg5=MA==";

// A camera that challenges every request without Authorization and accepts
// only a response computed with its own account.
struct DigestCamera
{
    QByteArray user;
    QByteArray password;

    CannedResponse challenge() const
    {
        CannedResponse r;
        r.status = 401;
        r.reason = "Unauthorized";
        r.headers = { { "WWW-Authenticate", "Digest realm=\"" + kRealm + "\", nonce=\"" + kNonce
                                                + "\", qop=\"auth,auth-int\", opaque=\"5ccc\"" } };
        r.body = "<html>Unauthorized</html>";
        return r;
    }

    bool accepts(const SeenRequest &request) const
    {
        const auto p = authorizationParams(request.header("Authorization"));
        if (p.value("username") != user || p.value("realm") != kRealm || p.value("nonce") != kNonce
            || p.value("qop") != "auth" || p.value("algorithm") != "MD5")
            return false;
        // The uri names the resource requested: the path must be the request's own.
        const QByteArray uri = p.value("uri");
        if (QUrl(QString::fromUtf8(uri)).path() != QUrl(QString::fromUtf8(request.target)).path())
            return false;
        const QByteArray ha1 = md5Hex(user + ':' + kRealm + ':' + password);
        const QByteArray ha2 = md5Hex(request.method + ':' + uri);
        const QByteArray expected = md5Hex(ha1 + ':' + kNonce + ':' + p.value("nc") + ':' + p.value("cnonce") + ':'
                                           + p.value("qop") + ':' + ha2);
        return p.value("response") == expected;
    }

    CannedResponse handle(const SeenRequest &request, const QByteArray &okBody) const
    {
        if (!request.hasHeader("Authorization") || !accepts(request))
            return challenge();
        CannedResponse r;
        r.body = okBody;
        return r;
    }
};

camInfo loopbackCamera(const LoopbackHttpServer &server)
{
    camInfo cam;
    cam.type = QStringLiteral("TRUEN");
    cam.ip = QStringLiteral("127.0.0.1");
    cam.httpPort = server.port();
    return cam;
}

} // namespace

class TestHttpExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void digestRetry_data();
    void digestRetry();
    void plainExchanges();
    void silentServerTimesOut();

    void truenRead();
    void truenWriteVerdict_data();
    void truenWriteVerdict();
    void truenWriteValueStaysOneValue_data();
    void truenWriteValueStaysOneValue();
    void truenWithoutChallengeFails();
    void truenRefusedAccount();
    void truenTimeouts_data();
    void truenTimeouts();
    void truenReadLines_data();
    void truenReadLines();

private:
    QTemporaryDir m_settingsDir;
};

void TestHttpExchange::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("VextraTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_http_exchange"));
    QVERIFY(m_settingsDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
    // Short, so that the silent servers below end the waits quickly.
    QSettings().setValue(QStringLiteral("http/timeoutMs"), 400);
}

void TestHttpExchange::digestRetry_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("cgi-bin, right account") << "/cgi-bin/video.cgi?ch=1" << "admin" << "s3cr=t:pw" << true;
    QTest::newRow("whole-URL uri, right account") << "/brand.xml" << "admin" << "s3cr=t:pw" << true;
    QTest::newRow("wrong password") << "/brand.xml" << "admin" << "guess" << false;
    QTest::newRow("wrong user") << "/cgi-bin/video.cgi" << "root" << "s3cr=t:pw" << false;
}

void TestHttpExchange::digestRetry()
{
    QFETCH(QString, path);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, accepted);

    const DigestCamera camera{ "admin", "s3cr=t:pw" };
    LoopbackHttpServer server([&](const SeenRequest &r) { return camera.handle(r, "picture"); });
    QVERIFY(server.listen());

    HttpExchange http;
    const DigestRetryResult result = http.getWithDigestRetry(QNetworkRequest(QUrl(server.baseUrl() + path)), user, password);

    QVERIFY(result.retried);
    QCOMPARE(result.first.error, QNetworkReply::AuthenticationRequiredError);
    QCOMPARE(server.requests().size(), 2);
    QVERIFY(!server.requests()[0].hasHeader("Authorization"));
    QVERIFY(server.requests()[1].hasHeader("Authorization"));
    if (accepted) {
        QCOMPARE(result.second.error, QNetworkReply::NoError);
        QCOMPARE(result.second.statusCode, 200);
        QCOMPARE(result.second.body, QByteArray("picture"));
    } else {
        QCOMPARE(result.second.error, QNetworkReply::AuthenticationRequiredError);
        QCOMPARE(result.second.errorName(), QStringLiteral("AuthenticationRequiredError"));
    }
}

void TestHttpExchange::plainExchanges()
{
    LoopbackHttpServer server([](const SeenRequest &r) {
        CannedResponse response;
        if (r.target == "/missing") {
            response.status = 404;
            response.reason = "Not Found";
            response.body = "no such page";
            return response;
        }
        response.status = 201;
        response.reason = "Created";
        response.headers = { { "X-Echo-Type", r.header("Content-Type") } };
        response.body = r.method + ' ' + r.body;
        return response;
    });
    QVERIFY(server.listen());
    HttpExchange http;

    const QByteArray json = R"({"jsonData": {"file": "param"}})";
    const HttpResult posted = http.post(QUrl(server.baseUrl() + "/cgi-bin/GetJsonValue.cgi?TYPE=json"), json,
                                        { { "Content-Type", "application/json" }, { "Accept", "application/json" } });
    QVERIFY(posted.ok());
    QCOMPARE(posted.statusCode, 201);
    QCOMPARE(posted.body, "POST " + json);
    QCOMPARE(posted.rawHeader("x-echo-type"), QByteArray("application/json"));
    QCOMPARE(server.requests().last().header("Accept"), QByteArray("application/json"));

    const HttpResult missing = http.get(QUrl(server.baseUrl() + "/missing"));
    QCOMPARE(missing.error, QNetworkReply::ContentNotFoundError);
    QCOMPARE(missing.statusCode, 404);
    QCOMPARE(missing.body, QByteArray("no such page"));
    QVERIFY(!missing.timedOut);
}

void TestHttpExchange::silentServerTimesOut()
{
    LoopbackHttpServer server([](const SeenRequest &) {
        CannedResponse r;
        r.silent = true;
        return r;
    });
    QVERIFY(server.listen());

    HttpExchange http;
    const HttpResult result = http.get(QUrl(server.baseUrl() + "/cgi-bin/x.cgi"));
    QVERIFY(result.timedOut);
    QCOMPARE(result.error, QNetworkReply::TimeoutError);
    QVERIFY(!result.ok());
    QCOMPARE(server.requests().size(), 1);
}

void TestHttpExchange::truenRead()
{
    const DigestCamera camera{ "admin", "truen" };
    LoopbackHttpServer server([&](const SeenRequest &r) {
        return camera.handle(r, "SYS_TIMEZONE=9\nSYS_NTPDOMAIN=pool.ntp.org\n");
    });
    QVERIFY(server.listen());

    const TruenParamResult result =
        truenReadParams(loopbackCamera(server), { "SYS_TIMEZONE", "SYS_NTPDOMAIN" }, "admin", "truen");

    QVERIFY(result.succeeded());
    QCOMPARE(result.values.value("SYS_TIMEZONE"), QStringLiteral("9"));
    QCOMPARE(result.values.value("SYS_NTPDOMAIN"), QStringLiteral("pool.ntp.org"));
    QCOMPARE(server.requests().size(), 2);
    QVERIFY(!server.requests()[0].hasHeader("Authorization"));
    for (const SeenRequest &request : server.requests()) {
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target,
                 QByteArray("/httpapi/ReadParam?action=readparam&SYS_TIMEZONE=0&SYS_NTPDOMAIN=0"));
    }
}

void TestHttpExchange::truenWriteVerdict_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("succeeded");

    QTest::newRow("capital OK line") << QByteArray("OK\r\n") << true;
    QTest::newRow("lower-case ok line") << QByteArray("ok\r\n") << true;
    QTest::newRow("ok line inside a longer body") << QByteArray("SYS_REBOOT: Ok\r\nbye") << true;
    QTest::newRow("ok without line end") << QByteArray("OK") << false;
    QTest::newRow("ok with bare line feed") << QByteArray("OK\n") << false;
    QTest::newRow("error text") << QByteArray("ERROR\r\n") << false;
    QTest::newRow("empty body") << QByteArray() << false;
}

void TestHttpExchange::truenWriteVerdict()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, succeeded);

    const DigestCamera camera{ "admin", "truen" };
    LoopbackHttpServer server([&](const SeenRequest &r) { return camera.handle(r, body); });
    QVERIFY(server.listen());

    const TruenParamResult result = truenWriteParams(loopbackCamera(server), { { "SYS_REBOOT", "0" } }, "admin", "truen");
    QCOMPARE(result.succeeded(), succeeded);
    QCOMPARE(result.outcome, succeeded ? TruenParamResult::Succeeded : TruenParamResult::NotAccepted);
    QCOMPARE(result.body, body);
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(server.requests()[1].target, QByteArray("/httpapi/WriteParam?action=writeparam&SYS_REBOOT=0"));
}

void TestHttpExchange::truenWriteValueStaysOneValue_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("ampersand and a second key") << "SYS_NTPDOMAIN" << "x&SYS_RESET_V2=7";
    QTest::newRow("blank, percent, equals") << "SYS_NTPDOMAIN" << "a b%20c=%";
    QTest::newRow("non-ASCII") << "SYS_NTPDOMAIN" << QString::fromUtf8("zeit.\xc3\xa9\xe6\x97\xa5.example");
    QTest::newRow("everything at once") << "SYS_REMOTEUPGRADEUSERINFO"
                                        << QString::fromUtf8("u=admin&p=p%41ss w\xc3\xb6rd#frag?x+y");
    QTest::newRow("empty value") << "SYS_NTPDOMAIN" << "";
}

void TestHttpExchange::truenWriteValueStaysOneValue()
{
    QFETCH(QString, key);
    QFETCH(QString, value);

    const DigestCamera camera{ "admin", "truen" };
    LoopbackHttpServer server([&](const SeenRequest &r) { return camera.handle(r, "OK\r\n"); });
    QVERIFY(server.listen());

    const TruenParamResult result = truenWriteParams(loopbackCamera(server), { { key, value } }, "admin", "truen");
    QVERIFY(result.succeeded());

    const QList<QPair<QString, QString>> expected = { { "action", "writeparam" }, { key, value } };
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(server.requests()[0].queryPairs(), expected);
    QCOMPARE(server.requests()[1].queryPairs(), expected);
}

void TestHttpExchange::truenWithoutChallengeFails()
{
    LoopbackHttpServer server([](const SeenRequest &) {
        CannedResponse r;
        r.body = "OK\r\n";
        return r;
    });
    QVERIFY(server.listen());

    const TruenParamResult result = truenWriteParams(loopbackCamera(server), { { "SYS_RESET_V2", "7" } }, "admin", "truen");
    QCOMPARE(result.outcome, TruenParamResult::NoChallenge);
    QVERIFY(!result.succeeded());
    QCOMPARE(server.requests().size(), 1);
}

void TestHttpExchange::truenRefusedAccount()
{
    const DigestCamera camera{ "admin", "truen" };
    LoopbackHttpServer server([&](const SeenRequest &r) { return camera.handle(r, "OK\r\n"); });
    QVERIFY(server.listen());

    const TruenParamResult result = truenWriteParams(loopbackCamera(server), { { "SYS_REBOOT", "0" } }, "admin", "wrong");
    QCOMPARE(result.outcome, TruenParamResult::AccountRefused);
    QCOMPARE(result.errorName(), QStringLiteral("AuthenticationRequiredError"));
    QCOMPARE(server.requests().size(), 2); // never a third attempt
}

void TestHttpExchange::truenTimeouts_data()
{
    QTest::addColumn<int>("answeredRequests");
    QTest::newRow("first request unanswered") << 0;
    QTest::newRow("Digest retry unanswered") << 1;
}

void TestHttpExchange::truenTimeouts()
{
    QFETCH(int, answeredRequests);

    const DigestCamera camera{ "admin", "truen" };
    int seen = 0;
    LoopbackHttpServer server([&](const SeenRequest &r) {
        if (seen++ >= answeredRequests) {
            CannedResponse silent;
            silent.silent = true;
            return silent;
        }
        return camera.handle(r, "OK\r\n");
    });
    QVERIFY(server.listen());

    const TruenParamResult result = truenWriteParams(loopbackCamera(server), { { "SYS_REBOOT", "0" } }, "admin", "truen");
    QCOMPARE(result.outcome, TruenParamResult::NetworkError);
    QVERIFY(result.timedOut);
    QCOMPARE(result.networkError, QNetworkReply::TimeoutError);
    QCOMPARE(server.requests().size(), answeredRequests + 1);
}

void TestHttpExchange::truenReadLines_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("values");

    QTest::newRow("one key per line") << QByteArray("A=1\nB=two\n") << QStringList{ "A", "B" } << QStringList{ "1", "two" };
    QTest::newRow("CR LF line ends") << QByteArray("A=1\r\nB=2\r\n") << QStringList{ "A", "B" } << QStringList{ "1", "2" };
    QTest::newRow("value holding equals signs") << QByteArray("SYS_CURRENTTIME=2024-01-02=x\n")
                                                << QStringList{ "SYS_CURRENTTIME" } << QStringList{ "2024-01-02=x" };
    QTest::newRow("last line without line end") << QByteArray("A=1\nB=2") << QStringList{ "A", "B" } << QStringList{ "1", "2" };
    QTest::newRow("empty value") << QByteArray("A=\n") << QStringList{ "A" } << QStringList{ "" };
    QTest::newRow("first of a repeated key") << QByteArray("A=1\nA=2\n") << QStringList{ "A" } << QStringList{ "1" };
    QTest::newRow("junk lines skipped") << QByteArray("<html>\n=orphan\n\nA=1\n") << QStringList{ "A" } << QStringList{ "1" };
    QTest::newRow("empty body") << QByteArray() << QStringList{} << QStringList{};
}

void TestHttpExchange::truenReadLines()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, values);

    const QMap<QString, QString> parsed = parseTruenParamLines(body);
    QCOMPARE(parsed.keys(), keys);
    QCOMPARE(parsed.values(), values);
}

QTEST_GUILESS_MAIN(TestHttpExchange)
#include "tst_http_exchange.moc"
