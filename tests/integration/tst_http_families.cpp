// The HTTP side of the families against the simulated devices: the Digest
// retry end to end, and the TRUEN parameter interface (writes that a later
// read and the device's own log show, values that hold "&" and "="). Also
// checks that the device's server stays bounded against clients that send
// too much or nothing.

#include "LabEnvironment.h"
#include "ScanTestSupport.h"

#include "net/HttpExchange.h"
#include "protocol/TruenParams.h"

#include <QNetworkRequest>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Upper bound for each wait on the simulator's log, which can trail the network answer the test
// already holds. The waits end as soon as their condition is met.
constexpr int kLogWaitMs = 10000;

// Takes as index the number of log entries counted before an action, so the result holds only what
// that action and anything after it caused, in log order. It reads the log afresh on each call,
// which lets a wait condition poll it. An index at or past the end gives an empty list.
QList<QJsonObject> eventsSince(int index, const QString &name, const QString &device)
{
    QList<QJsonObject> out;
    const QList<QJsonObject> log = lab::readSimLog();
    for (int i = index; i < log.size(); ++i) {
        if (log.at(i).value("event").toString() == name && log.at(i).value("device").toString() == device)
            out << log.at(i);
    }
    return out;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and the simulated device keeps its
// parameters between them, so the order matters: digestRetry expects a time zone that
// writeIsReadBack later overwrites and does not restore, and noPasswordInTheLog has to come last
// to search what the other tests left behind.
class TestHttpFamilies : public QObject
{
    Q_OBJECT

private:
    camInfo m_truen;   // as a scan would list it: address and HTTP port
    QString m_mac;     // as the simulator logs it
    // The account the site file gives for the chosen device. Tests that need a refusal pass
    // something else in its place.
    QString m_user;
    QString m_password;

    // The user is fixed, but the password is a parameter so that refusedWriteChangesNothing can
    // send a wrong one over the same path.
    TruenParamResult write(const TruenParamList &params, const QString &password)
    {
        return truenWriteParams(m_truen, params, m_user, password);
    }

    // Reads with the right account, whatever the test wrote with. A key absent from the answer
    // comes back as "<missing>", so it cannot be mistaken for a parameter whose value is empty.
    QString readBack(const QString &key)
    {
        const TruenParamResult read = truenReadParams(m_truen, {key}, m_user, m_password);
        if (!read.succeeded())
            qWarning("read of %s failed: %s", qPrintable(key), qPrintable(read.errorName()));
        return read.values.value(key, QStringLiteral("<missing>"));
    }

private slots:
    void initTestCase()
    {
        VEXTRA_REQUIRE_LAB();
        for (const QJsonObject &device : siteDevices(lab::siteFile())) {
            const QJsonObject http = device.value("http").toObject();
            // Digest is required because digestRetry expects the first, unauthenticated request to
            // be answered with 401. The first device that matches is taken.
            if (device.value("family").toString() != "TRUEN" || http.value("auth").toString() != "digest")
                continue;
            m_mac = device.value("mac").toString();
            m_truen.type = QStringLiteral("TRUEN");
            m_truen.mac = m_mac;
            m_truen.ip = device.value("ip").toString();
            // The site file holds the port as a number while camInfo keeps it as text, so the raw
            // socket tests convert it back.
            m_truen.httpPort = QString::number(http.value("port").toInt());
            m_user = device.value("account").toObject().value("user").toString();
            m_password = device.value("account").toObject().value("password").toString();
            break;
        }
        // The MAC is still empty if no device matched. A failure here makes Qt Test skip the test
        // functions, so none of them runs with an empty address.
        QVERIFY2(!m_mac.isEmpty(), "the site needs a TRUEN device with a Digest-protected HTTP server");
    }

    // An empty user or password stands for the device's real one, so each refused row differs from
    // the right account in exactly one part.
    void digestRetry_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right account") << QString() << QString() << true;
        QTest::newRow("wrong password") << QString() << "Tru3n-pass?" << false;
        QTest::newRow("wrong user") << "operator" << QString() << false;
    }
    void digestRetry()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        if (user.isEmpty())
            user = m_user;
        if (password.isEmpty())
            password = m_password;

        // Counted before the request goes out; taken later, the count could already include the
        // entries this test looks for.
        const int logBefore = lab::readSimLog().size();
        HttpExchange http;
        const QUrl url = truenReadParamUrl(m_truen.ip, m_truen.httpPort, {QStringLiteral("SYS_TIMEZONE")});
        const DigestRetryResult result = http.getWithDigestRetry(QNetworkRequest(url), user, password);

        // Without a retry there is no second result worth checking, so the first request's error
        // is what explains the failure.
        QVERIFY2(result.retried, qPrintable(result.first.errorName()));
        QCOMPARE(result.first.statusCode, 401);
        if (accepted) {
            QVERIFY2(result.second.ok(), qPrintable(result.second.errorName()));
            QCOMPARE(result.second.statusCode, 200);
            // Compares the raw body, before any parameter parsing. It holds only while no test has
            // written SYS_TIMEZONE.
            QCOMPARE(result.second.body, QByteArray("SYS_TIMEZONE=GMT+01:00\r\n"));
        } else {
            QVERIFY2(result.second.authenticationRequired(), qPrintable(result.second.errorName()));
        }

        // The device saw an unauthenticated request, then the Digest retry.
        QVERIFY(lab::waitForSimLog([&](const QList<QJsonObject> &) {
            // Waiting for at least two entries and then comparing with exactly two separates a
            // slow log from a wrong one: a missing entry times out here, while a surplus request
            // already logged fails the comparison below.
            return eventsSince(logBefore, "http", m_mac).size() >= 2;
        }, kLogWaitMs));
        const QList<QJsonObject> requests = eventsSince(logBefore, "http", m_mac);
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).value("path").toString(), QStringLiteral("/httpapi/ReadParam"));
        QCOMPARE(requests.at(0).value("query").toString(), QStringLiteral("action=readparam&SYS_TIMEZONE=0"));
        // An empty scheme shows that the client offered no credentials before the device asked for
        // them.
        QCOMPARE(requests.at(0).value("authScheme").toString(), QString());
        QCOMPARE(requests.at(0).value("status").toInt(), 401);
        QCOMPARE(requests.at(1).value("authScheme").toString(), QStringLiteral("Digest"));
        QCOMPARE(requests.at(1).value("authUser").toString(), user);
        QCOMPARE(requests.at(1).value("authOk").toBool(), accepted);
        QCOMPARE(requests.at(1).value("status").toInt(), accepted ? 200 : 401);
        // The wrong-password row still uses m_user and must fail on the response, while the
        // wrong-user row must be refused for its name. This keeps one kind of refusal from passing
        // as the other.
        if (!accepted)
            QCOMPARE(requests.at(1).value("authProblem").toString(),
                     user == m_user ? QStringLiteral("response does not match (wrong password?)")
                                    : QStringLiteral("unknown user"));
    }

    void writeIsReadBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "SYS_NTPDOMAIN" << "time.example.net";
        // Must stay one value of its own key, never a second parameter.
        QTest::newRow("ampersand and equals") << "SYS_NTPDOMAIN" << "x&SYS_RESET_V2=7";
        // Decoded exactly once: the escape inside stays text.
        QTest::newRow("percent escape as text") << "SYS_TIMEZONE" << "GMT%2B02:00 +1";
        QTest::newRow("blank and slash") << "SYS_TIMEZONE" << "Europe/Berlin summer";
    }
    // Checks each write from two sides: through the client's own read, and in the device's log. An
    // encoding mistake that the client's reading happened to undo would still show in the log.
    void writeIsReadBack()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);

        const int logBefore = lab::readSimLog().size();
        const TruenParamResult result = write({{key, value}}, m_password);
        // The error name and the body go into one arg() call, which fills both places in a single
        // pass. Chained calls would treat a "%3" inside the error name as a placeholder.
        QVERIFY2(result.succeeded(), qPrintable(QStringLiteral("outcome %1, %2, body %3")
                                                    .arg(result.outcome).arg(result.errorName(),
                                                                             QString::fromUtf8(result.body))));
        QCOMPARE(readBack(key), value);

        QVERIFY(lab::waitForSimLog([&](const QList<QJsonObject> &) {
            return !eventsSince(logBefore, "state", m_mac).isEmpty();
        }, kLogWaitMs));
        const QList<QJsonObject> states = eventsSince(logBefore, "state", m_mac);
        QCOMPARE(states.size(), 1);
        QCOMPARE(states.first().value("cause").toString(), QStringLiteral("param-write"));
        const QJsonObject changed = states.first().value("changed").toObject();
        // Comparing the whole key list, not just looking the key up, is what catches a split
        // value. If the "&" in "x&SYS_RESET_V2=7" went out unescaped, the device could take "x" as
        // the value and SYS_RESET_V2 as a second key.
        QCOMPARE(changed.keys(), QStringList{key});
        QCOMPARE(changed.value(key).toString(), value);
        // Nothing in the value may have acted as a command of its own.
        QVERIFY(eventsSince(logBefore, "reboot", m_mac).isEmpty());
    }

    void refusedWriteChangesNothing()
    {
        // The value is read from the device instead of being assumed, so the test does not depend
        // on what the site file or an earlier test set.
        const QString before = readBack(QStringLiteral("SYS_DLSENABLE"));
        const TruenParamResult result = write({{QStringLiteral("SYS_DLSENABLE"), QStringLiteral("1")}},
                                              QStringLiteral("not-the-password"));
        QCOMPARE(int(result.outcome), int(TruenParamResult::AccountRefused));
        QCOMPARE(readBack(QStringLiteral("SYS_DLSENABLE")), before);
    }

    void oversizedRequestIsDropped()
    {
        const int logBefore = lab::readSimLog().size();
        // A plain socket is used so that the test controls the exact bytes sent and sees the
        // connection close.
        QTcpSocket socket;
        socket.connectToHost(m_truen.ip, quint16(m_truen.httpPort.toUInt()));
        QVERIFY(socket.waitForConnected(5000));
        QByteArray request = "GET /httpapi/ReadParam?action=readparam HTTP/1.1\r\nHost: x\r\n";
        // A single header of 70 * 1024 = 71680 bytes, closed by the blank line, so the request is
        // complete and only its size is out of the ordinary.
        request += "X-Filler: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n";
        socket.write(request);
        QByteArray answer;
        // At most 50 rounds of 200 ms, about 10 seconds. The loop ends early once the device
        // closes the connection, and the read after it collects bytes still buffered at that
        // moment.
        for (int i = 0; i < 50 && socket.state() == QAbstractSocket::ConnectedState; ++i) {
            socket.waitForReadyRead(200);
            answer += socket.readAll();
        }
        answer += socket.readAll();
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        // An empty answer is accepted because a server that closes with unread input can cause a
        // TCP reset, which may discard the 413 before the client reads it. The closed connection
        // and the log entry are required either way.
        if (!answer.isEmpty())
            QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.left(40).constData());
        QVERIFY(lab::waitForSimLog([&](const QList<QJsonObject> &) {
            return !eventsSince(logBefore, "http-dropped", m_mac).isEmpty();
        }, kLogWaitMs));
    }

    void silentClientIsDropped()
    {
        const int logBefore = lab::readSimLog().size();
        QTcpSocket socket;
        socket.connectToHost(m_truen.ip, quint16(m_truen.httpPort.toUInt()));
        QVERIFY(socket.waitForConnected(5000));
        // The blank line that ends the headers never comes, so the device is left waiting for the
        // rest of the request.
        socket.write("GET /httpapi/ReadParam?action=readparam HTTP/1.1\r\n"); // and then nothing
        // The device has to give up by itself within 20 seconds; the test never closes its side
        // first.
        QVERIFY(socket.waitForDisconnected(20000));
        const QList<QJsonObject> dropped = eventsSince(logBefore, "http-dropped", m_mac);
        QCOMPARE(dropped.size(), 1);
        // Oversized requests are logged under the same event name, so the reason is compared as
        // well.
        QCOMPARE(dropped.first().value("reason").toString(), QStringLiteral("client silent"));
    }

    // Sends the reboot as an ordinary parameter write. No later test sends the device a request;
    // the one that follows only reads the log file.
    void rebootByParameter()
    {
        const int logBefore = lab::readSimLog().size();
        const TruenParamResult result = write({{QStringLiteral("SYS_REBOOT"), QStringLiteral("0")}}, m_password);
        QVERIFY2(result.succeeded(), qPrintable(result.errorName()));
        QVERIFY(lab::waitForSimLog([&](const QList<QJsonObject> &) {
            // Once the reboot entry is there the write has been acted on, which gives the check
            // for the absence of a state entry its meaning.
            return !eventsSince(logBefore, "reboot", m_mac).isEmpty();
        }, kLogWaitMs));
        // A reboot is no parameter.
        QVERIFY(eventsSince(logBefore, "state", m_mac).isEmpty());
    }

    void noPasswordInTheLog()
    {
        QFile file(lab::simLogPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Searches the raw bytes, not the parsed events, so lines the parser would skip are
        // covered too.
        const QByteArray log = file.readAll();
        // Covers the real password and the wrong ones this class sends, since a refused attempt
        // must not be logged with its password either.
        for (const QByteArray &secret : {m_password.toUtf8(), QByteArray("Tru3n-pass?"), QByteArray("not-the-password")})
            QVERIFY2(!log.contains(secret), secret.constData());
        QVERIFY(!log.contains("Authorization"));
    }
};

QTEST_GUILESS_MAIN(TestHttpFamilies)
#include "tst_http_families.moc"
