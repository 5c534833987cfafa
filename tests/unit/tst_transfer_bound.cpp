// The bound of long transfers (firmware uploads): a transfer that keeps
// moving may take far longer than the time-out, one that stands still is
// cut off one time-out after its last byte. Against a server on 127.0.0.1
// that reads the request body slowly, or not at all.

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
constexpr qint64 kBodyBytes = 48 * 1024 * 1024;
// The reader takes the first 32 MiB slowly, then the rest at once: once the
// last byte is handed to the kernel the client sees no more progress, and
// what the buffers between still hold (several MiB on loopback) must not
// take the time-out to drain.
constexpr qint64 kSlowBytes = 32 * 1024 * 1024;

// Reads each connection's request in slices of sliceBytes every tickMs
// (none at all when sliceBytes is 0) up to kSlowBytes of body, then all
// that comes, and answers "done" once the whole announced body is in.
class SlowReader : public QObject
{
public:
    SlowReader(qint64 sliceBytes, int tickMs)
        : m_slice(sliceBytes)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this, tickMs] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setReadBufferSize(m_slice > 0 ? m_slice : 1);
                auto *timer = new QTimer(socket);
                connect(timer, &QTimer::timeout, socket, [this, socket] { readSlice(socket); });
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (m_total >= kSlowBytes)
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
    void readSlice(QTcpSocket *socket)
    {
        if (m_slice == 0 || m_answered)
            return;
        if (m_total >= kSlowBytes)
            socket->setReadBufferSize(0);
        m_buffer += m_total >= kSlowBytes ? socket->readAll() : socket->read(m_slice);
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
        if (m_total >= kBodyBytes) {
            m_answered = true;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\ndone");
            socket->disconnectFromHost();
        }
    }

    QTcpServer m_server;
    qint64 m_slice;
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
    qint64 uploaded = 0;
};

Outcome upload(quint16 port)
{
    QNetworkAccessManager manager;
    QByteArray data(int(kBodyBytes), 'x');
    QBuffer body(&data);
    body.open(QIODevice::ReadOnly);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/upload").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    QNetworkReply *reply = manager.post(request, &body);
    BoundedReply::boundTransfer(reply, kIdleMs, 1024);
    Outcome outcome;
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                     [&outcome](qint64 sent, qint64) { outcome.uploaded = sent; });
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(60000);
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
};

QTEST_GUILESS_MAIN(TestTransferBound)
#include "tst_transfer_bound.moc"
