// Answers from devices are read as they came over the wire. Qt asks for gzip
// and deflate on its own and inflates the answer before the program sees a
// byte, which would let a small compressed answer fill memory a thousandfold
// before the body cap could act. Against servers on 127.0.0.1.

#include "GzipBodies.h"
#include "LoopbackHttpServer.h"
#include "TestSettings.h"

#include "net/HttpExchange.h"
#include "net/OneRunManager.h"

#include <QFile>
#include <QNetworkReply>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// A value in kB from /proc/self/status ("VmRSS", "VmHWM"); -1 when missing.
qint64 statusKiB(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts the peak resident size ("VmHWM") afresh from the present one.
bool resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

const QByteArray kAnswer = "videoCodec=H.264\r\nresolution=1920x1080\r\n";

loopback::Response gzipMarked(const QByteArray &body)
{
    loopback::Response r = loopback::Response::ok(body);
    r.headers = { { "Content-Type", "text/plain" }, { "Content-Encoding", "gzip" } };
    return r;
}

// How one kind of device client sends its request; the reply is waited for
// and what came of it returned.
struct Outcome
{
    bool answered = false; // a body the caller may read
    QByteArray body;
    bool refused = false;  // the exchange said the device answered, but unreadably
};
using Sender = std::function<Outcome(const QUrl &)>;

Outcome viaExchangeGet(const QUrl &url)
{
    HttpExchange http;
    const HttpResult result = http.get(url);
    return { result.ok(), result.body, result.error == QNetworkReply::ProtocolFailure };
}

Outcome viaExchangePost(const QUrl &url)
{
    HttpExchange http;
    const HttpResult result = http.post(url, "action=read");
    return { result.ok(), result.body, result.error == QNetworkReply::ProtocolFailure };
}

Outcome viaOneRunManager(const QUrl &url)
{
    auto *manager = new OneRunManager(5000, HttpExchange::MaxBodyBytes);
    QPointer<QNetworkReply> reply = manager->send(QNetworkRequest(url));
    Outcome outcome;
    QObject::connect(reply, &QNetworkReply::finished, [&outcome, reply] {
        outcome.answered = reply->error() == QNetworkReply::NoError;
        outcome.body = reply->isOpen() ? reply->readAll() : QByteArray();
        outcome.refused = HttpExchange::bodyTooLarge(reply);
    });
    manager->close();
    if (!QTest::qWaitFor([&] { return reply.isNull(); }, 10000))
        return Outcome();
    return outcome;
}

} // namespace

Q_DECLARE_METATYPE(Sender)

class TestCompressedAnswers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_settingsDir.isValid());
        testsupport::useTestSettings(QStringLiteral("tst_compressed_answers"), m_settingsDir.path(),
                                     QStringLiteral("VextraTests"));
        QSettings().setValue(QStringLiteral("http/timeoutMs"), 5000);
    }

    void senders_data()
    {
        QTest::addColumn<Sender>("send");
        QTest::newRow("exchange GET") << Sender(viaExchangeGet);
        QTest::newRow("exchange POST") << Sender(viaExchangePost);
        QTest::newRow("one-run manager") << Sender(viaOneRunManager);
    }

    // The request asks for the body as it is, and a plain answer is read as
    // it came.
    void devicesAreAskedForThePlainBody_data() { senders_data(); }
    void devicesAreAskedForThePlainBody()
    {
        QFETCH(Sender, send);
        loopback::Server server([](const loopback::Request &) { return loopback::Response::ok(kAnswer); });
        QVERIFY(server.listen());

        const Outcome outcome = send(QUrl(server.baseUrl() + "/cgi-bin/read.cgi"));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().header("Accept-Encoding"), QByteArray("identity"));
        QVERIFY(outcome.answered);
        QCOMPARE(outcome.body, kAnswer);
    }

    // A request that names an encoding itself, among headers in a browser's
    // order (the firmware uploads copy one), goes out asking for the plain
    // body, its headers in the order they were set.
    void anEncodingOfTheCallersIsReplacedInItsPlace()
    {
        loopback::Server server([](const loopback::Request &) { return loopback::Response::ok(kAnswer); });
        QVERIFY(server.listen());

        QNetworkRequest request(QUrl(server.baseUrl() + "/cgi-bin/upload.cgi"));
        request.setRawHeader("Accept", "*/*");
        request.setRawHeader("Accept-Encoding", "gzip,deflate,sdch");
        request.setRawHeader("Accept-Language", "en-US,en;q=0.8");
        request.setRawHeader("DNT", "1");
        auto *manager = new OneRunManager(5000, HttpExchange::MaxBodyBytes);
        QPointer<QNetworkReply> reply = manager->send(request);
        manager->close();
        QVERIFY(QTest::qWaitFor([&] { return reply.isNull(); }, 10000));

        QCOMPARE(server.requests().size(), 1);
        QStringList names;
        for (const auto &header : server.requests().first().headers)
            names << QString::fromLatin1(header.first);
        const QStringList ours = { "Accept", "Accept-Encoding", "Accept-Language", "DNT" };
        QStringList seen;
        for (const QString &name : names) {
            if (ours.contains(name))
                seen << name;
        }
        QCOMPARE(seen, ours);
        QCOMPARE(server.requests().first().header("Accept-Encoding"), QByteArray("identity"));
    }

    // A device that compresses its answer anyway, unasked: what it sent is
    // neither inflated nor taken as its answer, however plain the inflated
    // text would read.
    void aCompressedAnswerIsNoAnswer_data() { senders_data(); }
    void aCompressedAnswerIsNoAnswer()
    {
        QFETCH(Sender, send);
        const QByteArray compressed = gzip::of(kAnswer);
        QVERIFY(!compressed.isEmpty());
        loopback::Server server([compressed](const loopback::Request &) { return gzipMarked(compressed); });
        QVERIFY(server.listen());

        const Outcome outcome = send(QUrl(server.baseUrl() + "/cgi-bin/read.cgi"));
        QVERIFY(!outcome.answered);
        QVERIFY(outcome.refused);
        QCOMPARE(outcome.body, QByteArray());
    }

    // A megabyte of gzip that inflates to a gigabyte of zeros: the exchange
    // ends at the cap on the bytes that came, and memory stays flat.
    void aCompressionBombEndsAtTheCap_data() { senders_data(); }
    void aCompressionBombEndsAtTheCap()
    {
        QFETCH(Sender, send);
        // Made once: it takes a while.
        static const QByteArray bomb = gzip::ofZeros(qint64(1024) * 1024 * 1024);
        QVERIFY(bomb.size() > HttpExchange::MaxBodyBytes);
        QVERIFY(bomb.size() < 2 * 1024 * 1024);
        loopback::Server server([](const loopback::Request &) { return gzipMarked(bomb); });
        QVERIFY(server.listen());

        const qint64 before = statusKiB("VmRSS");
        QVERIFY(before > 0);
        QVERIFY2(resetPeakMemory(), "cannot reset the peak resident size");
        const Outcome outcome = send(QUrl(server.baseUrl() + "/cgi-bin/read.cgi"));
        const qint64 peak = statusKiB("VmHWM");

        QVERIFY(!outcome.answered);
        QVERIFY(outcome.refused);
        QCOMPARE(outcome.body, QByteArray());
        // The body on the wire is two megabytes at most; a quarter of a
        // gigabyte is only reached by inflating it.
        QVERIFY2(peak - before < 256 * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(peak - before)));
    }

private:
    QTemporaryDir m_settingsDir;
};

QTEST_GUILESS_MAIN(TestCompressedAnswers)
#include "tst_compressed_answers.moc"
