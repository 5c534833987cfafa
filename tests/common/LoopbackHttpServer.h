#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the device-query tests: one
// request per connection, answered from a handler, served by whatever event
// loop the code under test runs. A "silent" answer reads the request and
// never replies, like a camera whose web server hangs.

#include <QByteArray>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <memory>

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
                        ++m_inFlight;
                        m_peakInFlight = qMax(m_peakInFlight, m_inFlight);
                        answer(socket, request, open);
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, open] {
                    ++m_closedConnections;
                    if (*open) {
                        *open = false;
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
    QString port() const { return QString::number(m_server.serverPort()); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:") + port(); }
    const QList<Request> &requests() const { return m_requests; }
    // Connections the client or the server has closed, answered or not.
    int closedConnections() const { return m_closedConnections; }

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
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
        for (const auto &h : response.headers)
            out += h.first + ": " + h.second + "\r\n";
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
        out += response.body;
        socket->write(out);
        *open = false;
        --m_inFlight;
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
    int m_closedConnections = 0;
    static inline int m_inFlight = 0;
    static inline int m_peakInFlight = 0;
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
