#pragma once

// A camera on 127.0.0.x behind Digest whose nonces go stale while an image
// is on its way: it reads each request's body in slices of sliceBytes every
// tickMs (all that comes when sliceBytes is 0), and once the whole body is
// in it challenges a request without the account, answers a request with
// the account "401, stale=true" with a fresh nonce as often as it is told,
// and takes the next one. Qt answers a stale nonce by sending the request
// again with the same account, body and all, without asking anybody. A
// request without a body (a progress poll) gets the answer set for it.
// One request per connection.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace loopback {

class StaleNonceCamera : public QObject
{
public:
    // staleAnswers: how many requests carrying the account are called stale
    // before one is taken; -1, every one.
    StaleNonceCamera(int staleAnswers, qint64 sliceBytes, int tickMs)
        : m_staleLeft(staleAnswers)
        , m_slice(sliceBytes)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this, tickMs] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket, tickMs);
        });
    }

    bool listen(const QHostAddress &address = QHostAddress::LocalHost) { return m_server.listen(address); }
    quint16 port() const { return m_server.serverPort(); }

    // The answer body of a request that is taken, and of one without a body.
    void setTakenAnswer(const QByteArray &body) { m_taken = body; }
    void setBodylessAnswer(const QByteArray &body) { m_bodyless = body; }

    // Requests with a body whose head came in: passes of the image begun.
    int passesBegun() const { return m_begun; }
    // Passes read to their end, and those of them that carried the account.
    int passesRead() const { return m_read; }
    int passesReadWithAccount() const { return m_readWithAccount; }
    // Requests without a body.
    int bodylessRequests() const { return m_bodylessCount; }

private:
    struct Connection
    {
        QByteArray head;
        qint64 bodyBytes = -1; // announced, once the head is in
        qint64 bodyRead = 0;
        bool withAccount = false;
        bool answered = false;
    };

    void serve(QTcpSocket *socket, int tickMs)
    {
        auto connection = std::make_shared<Connection>();
        if (m_slice > 0)
            socket->setReadBufferSize(m_slice);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, connection] {
            if (m_slice == 0 || connection->bodyBytes < 0)
                take(socket, *connection);
        });
        if (m_slice > 0) {
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [this, socket, connection] { take(socket, *connection); });
            timer->start(tickMs);
        }
    }

    void take(QTcpSocket *socket, Connection &connection)
    {
        if (connection.answered)
            return;
        QByteArray piece = m_slice > 0 && connection.bodyBytes >= 0 ? socket->read(m_slice) : socket->readAll();
        if (connection.bodyBytes < 0) {
            connection.head += piece;
            const int end = connection.head.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            piece = connection.head.mid(end + 4);
            connection.head.truncate(end + 4);
            connection.bodyBytes = headerValue(connection.head, "content-length").toLongLong();
            connection.withAccount = !headerValue(connection.head, "authorization").isEmpty();
            if (connection.bodyBytes > 0)
                ++m_begun;
        }
        connection.bodyRead += piece.size();
        if (connection.bodyRead < connection.bodyBytes)
            return;
        connection.answered = true;
        if (connection.bodyBytes == 0) {
            ++m_bodylessCount;
            reply(socket, "200 OK", QByteArray(), m_bodyless);
            return;
        }
        ++m_read;
        if (!connection.withAccount) {
            reply(socket, "401 Unauthorized", challenge(false), QByteArray());
            return;
        }
        ++m_readWithAccount;
        if (m_staleLeft != 0) {
            if (m_staleLeft > 0)
                --m_staleLeft;
            reply(socket, "401 Unauthorized", challenge(true), QByteArray());
            return;
        }
        reply(socket, "200 OK", QByteArray(), m_taken);
    }

    QByteArray challenge(bool stale)
    {
        const QByteArray nonce = "bm9uY2U" + QByteArray::number(++m_nonces);
        return "WWW-Authenticate: Digest realm=\"Loopback Camera\", nonce=\"" + nonce + "\", qop=\"auth\""
            + (stale ? ", stale=true" : "") + "\r\n";
    }

    static void reply(QTcpSocket *socket, const QByteArray &status, const QByteArray &headers, const QByteArray &body)
    {
        socket->setReadBufferSize(0);
        socket->write("HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    static QByteArray headerValue(const QByteArray &head, const QByteArray &name)
    {
        for (const QByteArray &line : head.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name)
                return line.mid(colon + 1).trimmed();
        }
        return QByteArray();
    }

    QTcpServer m_server;
    int m_staleLeft;
    qint64 m_slice;
    QByteArray m_taken = "done";
    QByteArray m_bodyless;
    int m_nonces = 0;
    int m_begun = 0;
    int m_read = 0;
    int m_readWithAccount = 0;
    int m_bodylessCount = 0;
};

} // namespace loopback
