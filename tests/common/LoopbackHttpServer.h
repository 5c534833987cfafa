#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the device-query tests: one
// request per connection, answered from a handler, served by whatever event
// loop the code under test runs. A "silent" answer reads the request and
// never replies, like a camera whose web server hangs; a "later" one is held
// until the test calls answerDeferred(), like a camera that answers late.

#include <QByteArray>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace loopback {

struct Request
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
    QByteArray path() const
    {
        const int question = target.indexOf('?');
        return question < 0 ? target : target.left(question);
    }
    // Query parameters as a device reads them: split at "&", then at the
    // first "=", then percent-decoded. In order and with repeats, for tests
    // that check a value did not split into several parameters.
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
    QMap<QString, QString> query() const
    {
        QMap<QString, QString> pairs;
        for (const auto &pair : queryPairs())
            pairs.insert(pair.first, pair.second);
        return pairs;
    }
};

struct Response
{
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool silent = false;
    // Answer this long after the request arrived, like a camera that works
    // on the request before it answers (0: at once).
    int delayMs = 0;
    bool deferred = false;
    // Send the body one byte every dripMs after the head (a camera that
    // trickles, or a device that never quite finishes).
    int dripMs = 0;

    static Response ok(const QByteArray &body)
    {
        Response r;
        r.body = body;
        return r;
    }
    static Response hang()
    {
        Response r;
        r.silent = true;
        return r;
    }
    // Sent only when the test calls Server::answerDeferred().
    static Response later(Response r)
    {
        r.deferred = true;
        return r;
    }
};

class Server
{
public:
    using Handler = std::function<Response(const Request &)>;

    // Without a handler every request gets an empty "200 OK".
    explicit Server(Handler handler = {})
        : m_handler(std::move(handler))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                auto open = std::make_shared<bool>(false);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, open] {
                    *buffer += socket->readAll();
                    Request request;
                    if (!*open && parse(*buffer, &request)) {
                        *open = true;
                        ++m_unanswered;
                        ++m_inFlight;
                        m_peakInFlight = qMax(m_peakInFlight, m_inFlight);
                        answer(socket, request, open);
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, open] {
                    ++m_closedConnections;
                    if (*open) {
                        *open = false;
                        --m_unanswered;
                        ++m_givenUp;
                        --m_inFlight;
                    }
                    socket->deleteLater();
                });
            }
        });
    }

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0)
    {
        return m_server.listen(address, port);
    }
    bool isListening() const { return m_server.isListening(); }
    QString port() const { return QString::number(m_server.serverPort()); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:") + port(); }
    const QList<Request> &requests() const { return m_requests; }
    // Every request as "METHOD /path", in order.
    QStringList paths() const
    {
        QStringList out;
        for (const Request &request : m_requests)
            out << QString::fromUtf8(request.method + ' ' + request.path());
        return out;
    }
    // Connections the client or the server has closed, answered or not.
    int closedConnections() const { return m_closedConnections; }
    // Requests received and neither answered in full nor given up.
    int unanswered() const { return m_unanswered; }
    // Requests whose connection the client closed before the answer was
    // complete: the client gave them up.
    int givenUp() const { return m_givenUp; }

    // Sends the answers held back with Response::later, in the order the
    // requests came (only those to path, when one is given); a connection
    // the client has closed meanwhile gets none.
    void answerDeferred(const QByteArray &path = QByteArray())
    {
        QList<Deferred> waiting;
        for (auto held = m_deferred.begin(); held != m_deferred.end();) {
            if (path.isEmpty() || held->path == path) {
                waiting << *held;
                held = m_deferred.erase(held);
            } else {
                ++held;
            }
        }
        for (const Deferred &held : waiting) {
            if (held.socket && *held.open)
                write(held.socket, held.response, held.open);
        }
    }
    int deferredCount() const { return m_deferred.size(); }

    // Requests received and not yet answered or given up, across every server.
    static int inFlight() { return m_inFlight; }
    static int peakInFlight() { return m_peakInFlight; }
    static void resetPeak() { m_peakInFlight = m_inFlight; }

private:
    static bool parse(const QByteArray &data, Request *request)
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

    void answer(QTcpSocket *socket, const Request &request, const std::shared_ptr<bool> &open)
    {
        m_requests.append(request);
        const Response response = m_handler ? m_handler(request) : Response();
        if (response.silent)
            return;
        if (response.deferred) {
            m_deferred.append({ socket, response, open, request.path() });
            return;
        }
        if (response.delayMs > 0) {
            // A client that gave up first closed the connection: the socket,
            // and the answer with it, are gone by then.
            QTimer::singleShot(response.delayMs, socket,
                               [this, socket, response, open] { write(socket, response, open); });
            return;
        }
        write(socket, response, open);
    }

    void write(QTcpSocket *socket, const Response &response, const std::shared_ptr<bool> &open)
    {
        if (!*open)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
        for (const auto &h : response.headers)
            out += h.first + ": " + h.second + "\r\n";
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
        if (response.dripMs > 0) {
            socket->write(out);
            auto *drip = new QTimer(socket);
            auto sent = std::make_shared<int>(0);
            QObject::connect(drip, &QTimer::timeout, socket, [socket, response, sent] {
                if (*sent < response.body.size())
                    socket->write(response.body.mid((*sent)++, 1));
            });
            drip->start(response.dripMs);
            return;
        }
        out += response.body;
        socket->write(out);
        *open = false;
        --m_unanswered;
        --m_inFlight;
        socket->disconnectFromHost();
    }

    struct Deferred
    {
        QPointer<QTcpSocket> socket;
        Response response;
        std::shared_ptr<bool> open;
        QByteArray path;
    };

    QTcpServer m_server;
    Handler m_handler;
    QList<Deferred> m_deferred;
    QList<Request> m_requests;
    int m_closedConnections = 0;
    int m_unanswered = 0;
    int m_givenUp = 0;
    static inline int m_inFlight = 0;
    static inline int m_peakInFlight = 0;
};

// A device that answers every request with one long body, served from a
// thread of its own so that it sends as fast as the socket takes it while the
// code under test runs its own event loop: a body without end, a flood
// delivered in time, or one that drips a few bytes at a time. It stops
// sending when the body is done, the client hangs up or the server goes.
class StreamingServer
{
public:
    struct Body
    {
        // Bytes of body to send; with announceLength false and the bytes
        // sent the connection closes, which is where such a body ends.
        qint64 totalBytes = 0;
        bool announceLength = true; // a Content-Length header
        char fill = 'x';
        int pieceBytes = 64 * 1024;
        int pauseMs = 0;            // between two pieces
        QByteArray status = "200 OK";
        QByteArray extraHeaders;    // whole lines, each ended by CR LF
    };

    explicit StreamingServer(const Body &body)
        : m_body(body)
    {
    }
    ~StreamingServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    StreamingServer(const StreamingServer &) = delete;
    StreamingServer &operator=(const StreamingServer &) = delete;

    bool listen()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_listener < 0)
            return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(m_listener, 4) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
        return true;
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_port); }
    // Body bytes the system took from the server, over every connection.
    qint64 bodyBytesSent() const { return m_sent; }
    // Whether a client hung up before its body was done.
    bool clientHungUp() const { return m_hungUp; }
    // Waits, serving events, until the server has ended that many
    // connections (it ends one when its body is done or its client gone).
    bool waitForEnded(int connections, int ms = 10000) const
    {
        return QTest::qWaitFor([this, connections] { return m_ended >= connections; }, ms);
    }

private:
    // Waits for the socket to be ready for events, in short steps that
    // notice the server going. False when the server goes.
    bool ready(int fd, short events) const
    {
        pollfd p{ fd, events, 0 };
        while (!m_stop) {
            const int n = ::poll(&p, 1, 20);
            if (n > 0)
                return true;
        }
        return false;
    }

    void serve()
    {
        while (ready(m_listener, POLLIN)) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                continue;
            answer(client);
            ::close(client);
            ++m_ended;
        }
    }

    void answer(int client)
    {
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n")) {
            if (!ready(client, POLLIN))
                return;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return;
            request.append(buffer, int(n));
        }
        QByteArray head = "HTTP/1.1 " + m_body.status + "\r\nContent-Type: text/plain\r\n" + m_body.extraHeaders;
        if (m_body.announceLength)
            head += "Content-Length: " + QByteArray::number(m_body.totalBytes) + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (!sendAll(client, head))
            return;
        const QByteArray piece(m_body.pieceBytes, m_body.fill);
        for (qint64 left = m_body.totalBytes; left > 0;) {
            const int n = int(qMin<qint64>(left, piece.size()));
            if (!sendAll(client, piece.left(n))) {
                m_hungUp = true;
                return;
            }
            m_sent += n;
            left -= n;
            if (left > 0 && m_body.pauseMs > 0) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_body.pauseMs);
                while (!m_stop && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        ::shutdown(client, SHUT_WR);
        // The client reads to the end before it closes.
        while (ready(client, POLLIN) && ::recv(client, buffer, sizeof buffer, 0) > 0) {
        }
    }

    bool sendAll(int fd, const QByteArray &bytes)
    {
        for (int at = 0; at < bytes.size();) {
            if (!ready(fd, POLLOUT))
                return false;
            const ssize_t n = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return false;
            at += int(n);
        }
        return true;
    }

    Body m_body;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{ false };
    std::atomic<int> m_ended{ 0 };
    std::atomic<bool> m_hungUp{ false };
    std::atomic<qint64> m_sent{ 0 };
};

inline QByteArray md5Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// The parameters of a Digest Authorization header (values here hold no commas).
inline QMap<QByteArray, QByteArray> digestParams(const QByteArray &header)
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

// A camera behind RFC 2617 Digest: challenges every request without a valid
// Authorization and checks the response against its own account, computed
// here independently of the client's builder.
struct DigestDoor
{
    QByteArray user;
    QByteArray password;
    QByteArray realm = "Loopback Camera";
    QByteArray nonce = "bm9uY2U6MTIzNA==";

    Response challenge() const
    {
        Response r;
        r.status = 401;
        r.reason = "Unauthorized";
        r.headers = { { "WWW-Authenticate", "Digest realm=\"" + realm + "\", nonce=\"" + nonce + "\", qop=\"auth\"" } };
        r.body = "<html>401</html>";
        return r;
    }

    bool accepts(const Request &request) const
    {
        const auto p = digestParams(request.header("Authorization"));
        if (p.value("username") != user || p.value("realm") != realm || p.value("nonce") != nonce)
            return false;
        const QByteArray uri = p.value("uri");
        if (QUrl(QString::fromUtf8(uri)).path() != QString::fromUtf8(request.path()))
            return false;
        const QByteArray ha1 = md5Hex(user + ':' + realm + ':' + password);
        const QByteArray ha2 = md5Hex(request.method + ':' + uri);
        const QByteArray expected = md5Hex(ha1 + ':' + nonce + ':' + p.value("nc") + ':' + p.value("cnonce") + ':'
                                           + p.value("qop") + ':' + ha2);
        return p.value("response") == expected;
    }

    Response handle(const Request &request, const QByteArray &body) const
    {
        if (!request.hasHeader("Authorization") || !accepts(request))
            return challenge();
        return Response::ok(body);
    }
};

} // namespace loopback
