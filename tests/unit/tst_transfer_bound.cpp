// The bound of long transfers (firmware uploads): a transfer that keeps
// flowing is never cut off, however long it takes and however far apart
// Qt's progress reports come; one that stands still while sending is cut
// off once less than the least bytes have left over the stall window; once
// the whole body has gone the device's answer is waited for up to the
// answer limit, which ends every exchange however its answer trickles.
// Qt may send the body again on the same reply (the device asked for the
// account, or called its nonce stale): that pass is watched afresh, and a
// body sent a fifth time ends the upload. Against a server on 127.0.0.1 that
// reads the request body slowly, or not at all, answers late or a byte at a
// time, refuses the first pass, or calls its nonces stale.

#include "net/BoundedReply.h"

#include "LogCapture.h"
#include "SlowReader.h"
#include "StaleNonceCamera.h"

#include <QAuthenticator>
#include <QBuffer>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

namespace {

using loopback::Answer;
using loopback::SlowReader;

constexpr int kWindowMs = 2000;
constexpr qint64 kLeastBytes = 64 * 1024;
constexpr int kLongAnswerMs = 60000;
constexpr qint64 kBodyBytes = 48 * 1024 * 1024;
// For the answers: a body the reader takes at once.
constexpr qint64 kSmallBodyBytes = 1024 * 1024;

struct Outcome
{
    QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
    QByteArray body;
    qint64 uploaded = 0; // the most reported (an abort reports 0 of 0)
    qint64 longestGapMs = 0; // between two progress reports while sending
};

BoundedReply::TransferLimits limits(int windowMs = kWindowMs, int answerMs = kLongAnswerMs)
{
    BoundedReply::TransferLimits limits;
    limits.stallWindowMs = windowMs;
    limits.stallMinBytes = kLeastBytes;
    limits.answerWithinMs = answerMs;
    limits.maxBodyBytes = 64 * 1024;
    return limits;
}

Outcome upload(quint16 port, const BoundedReply::TransferLimits &bound = limits(), qint64 bodyBytes = kBodyBytes)
{
    QNetworkAccessManager manager;
    QByteArray data(int(bodyBytes), 'x');
    QBuffer body(&data);
    body.open(QIODevice::ReadOnly);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/upload").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    // A device that refuses the first pass for want of the account gets it
    // with the second, as the cameras' uploads offer it.
    QObject::connect(&manager, &QNetworkAccessManager::authenticationRequired, &manager,
                     [](QNetworkReply *, QAuthenticator *account) {
                         account->setUser(QStringLiteral("admin"));
                         account->setPassword(QStringLiteral("pw"));
                     });
    QNetworkReply *reply = manager.post(request, &body);
    BoundedReply::boundTransfer(reply, bound);
    Outcome outcome;
    QElapsedTimer clock;
    clock.start();
    qint64 lastReportMs = 0;
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [&](qint64 sent, qint64 total) {
        if (sent > 0 && sent < total)
            outcome.longestGapMs = qMax(outcome.longestGapMs, clock.elapsed() - lastReportMs);
        lastReportMs = clock.elapsed();
        outcome.uploaded = qMax(outcome.uploaded, sent);
    });
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(90000);
    outcome.error = reply->error();
    outcome.body = reply->readAll();
    delete reply;
    return outcome;
}

} // namespace

class TestTransferBound : public QObject
{
    Q_OBJECT

private slots:
    // 32 MiB read 1 MiB every 100 ms: over three seconds, longer than the
    // stall window, and flowing all the time.
    void movingTransferIsNotCutOff()
    {
        SlowReader server(1024 * 1024, 100, {}, kBodyBytes);
        QVERIFY(server.listen());
        const Outcome outcome = upload(server.port());
        QCOMPARE(outcome.error, QNetworkReply::NoError);
        QCOMPARE(outcome.body, QByteArray("done"));
    }

    // A device that takes its image steadily at 1 MiB/s: the socket
    // buffers between hold megabytes, so Qt reports what has left only in
    // bursts more than a second apart. Judged over a window longer than
    // those gaps the upload flows, and it goes through.
    void steadySlowTakerIsNotCutOff()
    {
        constexpr qint64 bodyBytes = 8 * 1024 * 1024;
        SlowReader server(100 * 1024, 100, {}, bodyBytes);
        QVERIFY(server.listen());
        const Outcome outcome = upload(server.port(), limits(6000), bodyBytes);
        QCOMPARE(outcome.error, QNetworkReply::NoError);
        QCOMPARE(outcome.body, QByteArray("done"));
        // The case this guards: reports further apart than a read time-out.
        QVERIFY2(outcome.longestGapMs > 1000, qPrintable(QStringLiteral("reports came at most %1 ms apart")
                                                             .arg(outcome.longestGapMs)));
    }

    // The device refuses the first pass (once it has it all, or once its
    // head is in) and takes the pass sent again with the account slowly,
    // for longer than the answer limit: that pass is the one watched, so
    // flowing it is not cut off, and the answer is waited for from its own
    // last byte.
    void passSentAgainIsWatchedAfresh_data()
    {
        QTest::addColumn<int>("refusal");
        QTest::newRow("refused once the body is in") << int(SlowReader::Refusal::AfterBody);
        QTest::newRow("refused at the head") << int(SlowReader::Refusal::AtHead);
    }
    void passSentAgainIsWatchedAfresh()
    {
        QFETCH(int, refusal);
        constexpr qint64 bodyBytes = 32 * 1024 * 1024;
        // 2 MiB/s: about sixteen seconds for the second pass, twice the
        // answer limit; Qt hands its last byte to the kernel while the
        // buffers on the way still hold up to some 10 MiB, five seconds'
        // worth.
        SlowReader server(200 * 1024, 100, {}, bodyBytes);
        server.refuseFirstPass(SlowReader::Refusal(refusal));
        QVERIFY(server.listen());
        const Outcome outcome = upload(server.port(), limits(6000, 8000), bodyBytes);
        QCOMPARE(outcome.error, QNetworkReply::NoError);
        QCOMPARE(outcome.body, QByteArray("done"));
        QCOMPARE(server.bodyRead(), bodyBytes);
    }

    // The pass sent again stands still: it is cut off as stalled once its
    // window has passed, not left to the answer limit of the first pass.
    void passSentAgainThatStandsIsCutOff()
    {
        SlowReader server(0, 100, {}, kBodyBytes);
        server.refuseFirstPass(SlowReader::Refusal::AfterBody);
        QVERIFY(server.listen());
        LogCapture log;
        const Outcome outcome = upload(server.port(), limits(kWindowMs, kLongAnswerMs));
        QCOMPARE(outcome.error, QNetworkReply::OperationCanceledError);
        QVERIFY2(!log.lines().filter(QStringLiteral("HTTP: upload stalled")).isEmpty(),
                 qPrintable(log.lines().join('\n')));
        QVERIFY(log.lines().filter(QStringLiteral("after the last byte")).isEmpty());
    }

    // A camera that calls the nonce of every pass carrying the account
    // stale makes Qt send the body again and again by itself: the fifth
    // pass is not let go, whether the passes show as a flow of reports or
    // each as its last report alone, and the upload ends with a line that
    // says so, well before any stall window or answer limit. A camera that
    // takes the pass after one or two stale answers (the fourth pass at
    // most) is answered.
    void staleNonces_data()
    {
        QTest::addColumn<int>("staleAnswers");
        QTest::addColumn<qint64>("bodyBytes");
        QTest::addColumn<qint64>("sliceBytes");
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("leastRead"); // passes read whole
        QTest::addColumn<int>("mostRead");
        // 16 MiB read 1 MiB every 100 ms: about 1.6 s a pass.
        QTest::newRow("every pass stale, slow passes")
            << -1 << qint64(16 * 1024 * 1024) << qint64(1024 * 1024) << QNetworkReply::OperationCanceledError
            << QByteArray() << 4 << 4;
        // Each pass is in before Qt reports it: the fifth shows only once it
        // has gone, and the camera may have read it by then.
        QTest::newRow("every pass stale, quick passes") << -1 << kSmallBodyBytes << qint64(0)
                                                        << QNetworkReply::OperationCanceledError << QByteArray() << 4 << 5;
        QTest::newRow("stale once, then taken") << 1 << qint64(16 * 1024 * 1024) << qint64(1024 * 1024)
                                                << QNetworkReply::NoError << QByteArray("done") << 3 << 3;
        QTest::newRow("stale twice, then taken") << 2 << qint64(16 * 1024 * 1024) << qint64(1024 * 1024)
                                                 << QNetworkReply::NoError << QByteArray("done") << 4 << 4;
    }
    void staleNonces()
    {
        QFETCH(int, staleAnswers);
        QFETCH(qint64, bodyBytes);
        QFETCH(qint64, sliceBytes);
        QFETCH(QNetworkReply::NetworkError, error);
        QFETCH(QByteArray, body);
        QFETCH(int, leastRead);
        QFETCH(int, mostRead);
        loopback::StaleNonceCamera server(staleAnswers, sliceBytes, 100);
        QVERIFY(server.listen());
        LogCapture log;
        const Outcome outcome = upload(server.port(), limits(kWindowMs, kLongAnswerMs), bodyBytes);
        QCOMPARE(outcome.error, error);
        QCOMPARE(outcome.body, body);
        QVERIFY2(server.passesRead() >= leastRead && server.passesRead() <= mostRead,
                 qPrintable(QStringLiteral("%1 passes read").arg(server.passesRead())));
        const QStringList givenUp = log.lines().filter(QStringLiteral("HTTP: upload sent 4 times without an answer"));
        QCOMPARE(givenUp.size(), error == QNetworkReply::NoError ? 0 : 1);
        QVERIFY(log.lines().filter(QStringLiteral("HTTP: upload stalled")).isEmpty());
        QVERIFY(log.lines().filter(QStringLiteral("after the last byte")).isEmpty());
    }

    // A device that stops reading: nothing leaves once the buffers between
    // are full, and the upload is aborted a window later.
    void standingTransferIsCutOff()
    {
        SlowReader server(0, 100, {}, kBodyBytes);
        QVERIFY(server.listen());
        const Outcome outcome = upload(server.port());
        QCOMPARE(outcome.error, QNetworkReply::OperationCanceledError);
        QVERIFY2(outcome.uploaded < kBodyBytes, "the whole body went out although nothing read it");
    }

    // A device that takes the whole image at once and answers only after
    // writing its flash, well after the stall window: its answer is read.
    void lateAnswerIsWaitedFor()
    {
        SlowReader server(kSmallBodyBytes, 100, { 3 * kWindowMs, 0 }, kSmallBodyBytes);
        QVERIFY(server.listen());
        const Outcome outcome = upload(server.port(), limits(), kSmallBodyBytes);
        QCOMPARE(outcome.error, QNetworkReply::NoError);
        QCOMPARE(outcome.body, QByteArray("done"));
    }

    // The answer limit counts from the last byte: an answer that comes a
    // byte at a time ends there, a body that is read slowly for longer
    // than the limit and then answered at once does not.
    void answerLimitCountsFromTheLastByte_data()
    {
        QTest::addColumn<qint64>("bodyBytes");
        QTest::addColumn<qint64>("sliceBytes");
        QTest::addColumn<int>("dripMs");
        QTest::addColumn<int>("answerMs");
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        QTest::newRow("answer dripping") << kSmallBodyBytes << kSmallBodyBytes << kWindowMs / 4 << 3000
                                         << QNetworkReply::OperationCanceledError;
        // 32 MiB read 256 KiB every 100 ms: about thirteen seconds, twice
        // the limit. Qt hands the last byte to the kernel while the buffers
        // on the way still hold up to some 10 MiB, about four seconds' worth.
        QTest::newRow("body read slowly") << qint64(32 * 1024 * 1024) << qint64(256 * 1024) << 0 << 6000
                                          << QNetworkReply::NoError;
    }
    void answerLimitCountsFromTheLastByte()
    {
        QFETCH(qint64, bodyBytes);
        QFETCH(qint64, sliceBytes);
        QFETCH(int, dripMs);
        QFETCH(int, answerMs);
        QFETCH(QNetworkReply::NetworkError, error);
        SlowReader server(sliceBytes, 100, { 0, dripMs }, bodyBytes);
        QVERIFY(server.listen());
        const Outcome outcome = upload(server.port(), limits(kWindowMs, answerMs), bodyBytes);
        QCOMPARE(outcome.error, error);
        QCOMPARE(outcome.uploaded, bodyBytes);
    }
};

QTEST_GUILESS_MAIN(TestTransferBound)
#include "tst_transfer_bound.moc"
