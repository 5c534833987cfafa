#pragma once

// A device on 127.0.0.x that takes an upload's body slowly, as a camera
// that writes its flash as the image arrives: it reads each connection's
// request in slices of sliceBytes every tickMs (none at all when sliceBytes
// is 0) up to slowBytes of body, then all that comes, and answers "done"
// once the whole announced body is in. Qt hands such a body to the kernel
// in bursts seconds apart while the device takes it steadily. It may refuse
// the first pass of the body for want of the account.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace loopback {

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
    SlowReader(qint64 sliceBytes, int tickMs, Answer answer, qint64 bodyBytes,
               qint64 slowBytes = 32 * 1024 * 1024)
        : m_slice(sliceBytes)
        , m_answer(answer)
        , m_bodyBytes(bodyBytes)
        , m_slowBytes(slowBytes)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this, tickMs] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                if (m_refusal != Refusal::None && !m_refused) {
                    m_refused = true;
                    refuse(socket);
                    continue;
                }
                socket->setReadBufferSize(fast() ? 0 : m_slice > 0 ? m_slice : 1);
                auto *timer = new QTimer(socket);
                connect(timer, &QTimer::timeout, socket, [this, socket] { readSlice(socket); });
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (fast() || m_total >= m_slowBytes)
                        readSlice(socket);
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                timer->start(tickMs);
            }
        });
    }

    // The first request is refused with a Basic challenge, as by a camera
    // that wants the account: once its whole body is in (AfterBody), or as
    // soon as its head is (AtHead; the rest of that body is read and
    // dropped). Qt then sends the body again, which is read as above.
    enum class Refusal { None, AfterBody, AtHead };
    void refuseFirstPass(Refusal refusal) { m_refusal = refusal; }

    bool listen(const QHostAddress &address = QHostAddress::LocalHost) { return m_server.listen(address); }
    quint16 port() const { return m_server.serverPort(); }
    // Body bytes taken so far, over every connection.
    qint64 bodyRead() const { return m_total; }

private:
    void refuse(QTcpSocket *socket)
    {
        auto head = std::make_shared<QByteArray>();
        auto body = std::make_shared<qint64>(-1); // body bytes in, once the head is
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head, body] {
            const QByteArray piece = socket->readAll();
            const bool answered = *body >= 0 && m_refusal == Refusal::AtHead;
            if (*body < 0) {
                *head += piece;
                const int end = head->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                *body = head->size() - end - 4;
            } else {
                *body += piece.size();
            }
            const bool whole = *body >= m_bodyBytes;
            if (!answered && (whole || m_refusal == Refusal::AtHead))
                socket->write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"camera\"\r\n"
                              "Content-Length: 0\r\nConnection: close\r\n\r\n");
            if (whole)
                socket->disconnectFromHost();
        });
    }

    // A reader that takes the whole body as it comes (a slice as large as
    // the body).
    bool fast() const { return m_slice >= m_bodyBytes; }

    void readSlice(QTcpSocket *socket)
    {
        if (m_slice == 0 || m_answered)
            return;
        if (m_total >= m_slowBytes)
            socket->setReadBufferSize(0);
        m_buffer += fast() || m_total >= m_slowBytes ? socket->readAll() : socket->read(m_slice);
        if (m_headSize < 0) {
            const int end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            m_headSize = end + 4;
        }
        m_total += m_buffer.size() - m_headSize;
        m_buffer = m_buffer.left(m_headSize); // keep the head only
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
    qint64 m_slowBytes;
    QByteArray m_buffer;
    int m_headSize = -1;
    qint64 m_total = 0;
    bool m_answered = false;
    Refusal m_refusal = Refusal::None;
    bool m_refused = false;
};

} // namespace loopback
