// The bound of long transfers (firmware uploads): a transfer that keeps
// moving may take far longer than the time-out, one that stands still while
// sending is cut off one time-out after its last byte; once the whole body
// has gone the device's answer is waited for up to the deadline, which ends
// every exchange however it trickles. Against a server on 127.0.0.1 that
// reads the request body slowly, or not at all, and answers late or a byte
// at a time.

#include "net/BoundedReply.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

namespace {

constexpr int kIdleMs = 2000;
constexpr int kLongDeadlineMs = 60000;
constexpr qint64 kBodyBytes = 48 * 1024 * 1024;
// For the answers: a body the reader takes at once.
constexpr qint64 kSmallBodyBytes = 1024 * 1024;
// The reader takes the first 32 MiB slowly, then the rest at once: once the
// last byte is handed to the kernel the client sees no more progress, and
// what the buffers between still hold (several MiB on loopback) must not
// take the time-out to drain.
constexpr qint64 kSlowBytes = 32 * 1024 * 1024;

// Reads each connection's request in slices of sliceBytes every tickMs
// (none at all when sliceBytes is 0) up to kSlowBytes of body, then all
// that comes, and answers "done" once the whole announced body is in.
// How the answer goes once the whole body is in: after delayMs, and with
// dripMs > 0 one byte of a long body every dripMs.
struct Answer
{
    int delayMs = 0;
    int dripMs = 0;
};

class SlowReader : public QObject
{
public:
    SlowReader(qint64 sliceBytes, int tickMs, Answer answer = {}, qint64 bodyBytes = kBodyBytes)
        : m_slice(sliceBytes)
        , m_answer(answer)
        , m_bodyBytes(bodyBytes)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this, tickMs] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setReadBufferSize(fast() ? 0 : m_slice > 0 ? m_slice : 1);
                auto *timer = new QTimer(socket);
                connect(timer, &QTimer::timeout, socket, [this, socket] { readSlice(socket); });
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (fast() || m_total >= kSlowBytes)
                        readSlice(socket);
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                timer->start(tickMs);
            }
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }
    qint64 bodyRead() const { return m_bodyRead; }

private:
    // A reader that takes the whole body as it comes (a slice as large as
    // the body).
    bool fast() const { return m_slice >= m_bodyBytes; }

    void readSlice(QTcpSocket *socket)
    {
        if (m_slice == 0 || m_answered)
            return;
        if (m_total >= kSlowBytes)
            socket->setReadBufferSize(0);
        m_buffer += fast() || m_total >= kSlowBytes ? socket->readAll() : socket->read(m_slice);
        if (m_headSize < 0) {
            const int end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            m_headSize = end + 4;
        }
        m_bodyRead = m_buffer.size() - m_headSize;
        m_buffer = m_buffer.left(m_headSize); // keep the head only
        m_total += m_bodyRead;
        m_bodyRead = m_total;
        if (m_total >= m_bodyBytes) {
            m_answered = true;
            QTimer::singleShot(m_answer.delayMs, socket, [this, socket] { answer(socket); });
        }
    }

    void answer(QTcpSocket *socket)
    {
        if (m_answer.dripMs <= 0) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\ndone");
            socket->disconnectFromHost();
            return;
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n");
        auto *drip = new QTimer(socket);
        connect(drip, &QTimer::timeout, socket, [socket] { socket->write("d"); });
        drip->start(m_answer.dripMs);
    }

    QTcpServer m_server;
    qint64 m_slice;
    Answer m_answer;
    qint64 m_bodyBytes;
    QByteArray m_buffer;
    int m_headSize = -1;
    qint64 m_bodyRead = 0;
    qint64 m_total = 0;
    bool m_answered = false;
};

struct Outcome
{
    QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
    QByteArray body;
    qint64 uploaded = 0; // the most reported (an abort reports 0 of 0)
};

Outcome upload(quint16 port, int deadlineMs = kLongDeadlineMs, qint64 bodyBytes = kBodyBytes)
{
    QNetworkAccessManager manager;
    QByteArray data(int(bodyBytes), 'x');
    QBuffer body(&data);
    body.open(QIODevice::ReadOnly);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/upload").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    QNetworkReply *reply = manager.post(request, &body);
    BoundedReply::boundTransfer(reply, kIdleMs, deadlineMs, 64 * 1024);
    Outcome outcome;
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                     [&outcome](qint64 sent, qint64) { outcome.uploaded = qMax(outcome.uploaded, sent); });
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
    // 32 MiB read 1 MiB every 100 ms: over three seconds, far more than the
    // time-out, and never standing still for it.
    void movingTransferIsNotCutOff()
    {
        SlowReader server(1024 * 1024, 100);
        QVERIFY(server.listen());
        const Outcome outcome = upload(server.port());
        QCOMPARE(outcome.error, QNetworkReply::NoError);
        QCOMPARE(outcome.body, QByteArray("done"));
    }

    // A device that stops reading: the upload stands still once the
    // buffers between are full, and is aborted.
    void standingTransferIsCutOff()
    {
        SlowReader server(0, 100);
        QVERIFY(server.listen());
        const Outcome outcome = upload(server.port());
        QCOMPARE(outcome.error, QNetworkReply::OperationCanceledError);
        QVERIFY2(outcome.uploaded < kBodyBytes, "the whole body went out although nothing read it");
    }

    // A device that takes the whole image at once and answers only after
    // writing its flash, well after the idle time: its answer is read.
    void lateAnswerIsWaitedFor()
    {
        SlowReader server(kSmallBodyBytes, 100, { 3 * kIdleMs, 0 }, kSmallBodyBytes);
        QVERIFY(server.listen());
        const Outcome outcome = upload(server.port(), kLongDeadlineMs, kSmallBodyBytes);
        QCOMPARE(outcome.error, QNetworkReply::NoError);
        QCOMPARE(outcome.body, QByteArray("done"));
    }

    // The deadline ends an exchange that never stands still: an answer that
    // comes a byte at a time, and a body that is read a slice at a time.
    void tricklingExchangeEndsAtTheDeadline_data()
    {
        QTest::addColumn<qint64>("bodyBytes");
        QTest::addColumn<qint64>("sliceBytes");
        QTest::addColumn<int>("dripMs");
        QTest::addColumn<bool>("wholeBodySent");
        QTest::newRow("answer dripping") << kSmallBodyBytes << kSmallBodyBytes << kIdleMs / 4 << true;
        QTest::newRow("body read slowly") << kBodyBytes << qint64(256 * 1024) << 0 << false;
    }
    void tricklingExchangeEndsAtTheDeadline()
    {
        QFETCH(qint64, bodyBytes);
        QFETCH(qint64, sliceBytes);
        QFETCH(int, dripMs);
        QFETCH(bool, wholeBodySent);
        SlowReader server(sliceBytes, 100, { 0, dripMs }, bodyBytes);
        QVERIFY(server.listen());
        const Outcome outcome = upload(server.port(), 3 * kIdleMs, bodyBytes);
        QCOMPARE(outcome.error, QNetworkReply::OperationCanceledError);
        QCOMPARE(outcome.uploaded == bodyBytes, wholeBodySent);
    }
};

QTEST_GUILESS_MAIN(TestTransferBound)
#include "tst_transfer_bound.moc"
