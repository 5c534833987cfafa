#include "HostileWeb.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../SimContext.h"

#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

namespace {

// What the body starts with, so that it looks like the answer the client
// hoped for right up to where it stops making sense.
QByteArray bodyHead(const QByteArray &path)
{
    if (path.contains("brand"))
        return "<?xml version=\"1.0\"?><brand><sn>";
    if (path.contains("publicCmd"))
        return "{\"error\": \"0\", \"reply\":\"missing parameter\",\"serialNo\":\"";
    // A JPEG start of image, then no end.
    return QByteArray::fromHex("ffd8ffe000104a46494600");
}

QByteArray filler(int size)
{
    static const QByteArray pattern = "0123456789abcdefABCDEF<>\"{}:, ";
    QByteArray out;
    out.reserve(size);
    while (out.size() < size)
        out.append(pattern);
    out.truncate(size);
    return out;
}

bool hasHeader(const QByteArray &head, const QByteArray &lowerName)
{
    for (const QByteArray &line : head.split('\n')) {
        if (line.trimmed().toLower().startsWith(lowerName + ':'))
            return true;
    }
    return false;
}

qint64 contentLength(const QByteArray &head)
{
    for (const QByteArray &line : head.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.toLower().startsWith("content-length:")) {
            bool ok = false;
            const qint64 n = trimmed.mid(15).trimmed().toLongLong(&ok);
            return ok && n >= 0 ? n : 0;
        }
    }
    return 0;
}

} // namespace

bool HostileWeb::parseMode(const QString &text, Mode *mode)
{
    if (text == QLatin1String("endless"))
        *mode = Mode::Endless;
    else if (text == QLatin1String("stall"))
        *mode = Mode::Stall;
    else if (text == QLatin1String("silent"))
        *mode = Mode::Silent;
    else if (text == QLatin1String("echo"))
        *mode = Mode::Echo;
    else
        return false;
    return true;
}

QString HostileWeb::modeName(Mode mode)
{
    switch (mode) {
    case Mode::Endless: return QStringLiteral("endless");
    case Mode::Stall: return QStringLiteral("stall");
    case Mode::Silent: return QStringLiteral("silent");
    case Mode::Echo: return QStringLiteral("echo");
    }
    return QString();
}

HostileWeb::HostileWeb(Device &device, SimContext &context, const Settings &settings, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_context(context)
    , m_settings(settings)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HostileWeb::accept);
}

HostileWeb::~HostileWeb()
{
    const auto sockets = m_connections.keys();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

bool HostileWeb::listen(QString *error)
{
    if (m_server.listen(m_device.siteIp, m_settings.port))
        return true;
    *error = QStringLiteral("%1: cannot listen on %2:%3: %4")
                 .arg(m_device.label(), m_device.siteIp.toString())
                 .arg(m_settings.port)
                 .arg(m_server.errorString());
    return false;
}

void HostileWeb::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_connections.insert(socket, Connection());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { close(socket, QStringLiteral("client closed")); });
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(m_settings.connectionMaxMs, this, [this, guard] {
            if (guard)
                close(guard, QStringLiteral("connection time limit"));
        });
    }
}

void HostileWeb::readFrom(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    const QByteArray incoming = socket->readAll();
    if (it->answered)
        return; // whatever else the client sends is ignored
    it->buffer.append(incoming.left(kMaxRequestBytes - it->buffer.size()));

    const int headEnd = it->buffer.indexOf("\r\n\r\n");
    if (headEnd < 0 && it->buffer.size() < kMaxRequestBytes)
        return;
    const QByteArray head = headEnd < 0 ? it->buffer : it->buffer.left(headEnd);
    if (headEnd >= 0) {
        // Wait for a (small) body, so that an early close does not turn the
        // answer into a reset.
        const qint64 bodyHave = it->buffer.size() - headEnd - 4;
        if (bodyHave < contentLength(head) && it->buffer.size() < kMaxRequestBytes)
            return;
    }

    const QList<QByteArray> requestLine = head.left(head.indexOf('\r')).split(' ');
    const QByteArray method = requestLine.value(0).left(16);
    QByteArray path = requestLine.value(1);
    const int query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    path.truncate(256);
    it->answered = true;
    respond(socket, head, method, path, hasHeader(head, "authorization"));
}

void HostileWeb::send(QTcpSocket *socket, const QByteArray &bytes)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    const qint64 written = socket->write(bytes);
    if (written > 0)
        it->bytesSent += written;
}

void HostileWeb::respond(QTcpSocket *socket, const QByteArray &head, const QByteArray &method, const QByteArray &path,
                         bool hadAuthorization)
{
    if (m_settings.challengeFirst && !hadAuthorization) {
        const QByteArray nonce = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        logRequest(socket, method, path, hadAuthorization, QStringLiteral("challenge"));
        send(socket, "HTTP/1.1 401 Unauthorized\r\n"
                     "WWW-Authenticate: Digest realm=\"IP Camera\", qop=\"auth\", nonce=\""
                         + nonce + "\", algorithm=MD5\r\n"
                                   "Content-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }

    logRequest(socket, method, path, hadAuthorization, modeName(m_settings.mode));
    switch (m_settings.mode) {
    case Mode::Silent:
        break;
    case Mode::Echo: {
        // The request as it came, account and all: what a careless error
        // page does, and what a client must never copy into its log.
        const QByteArray body = "<html><body>Error 500: cannot serve\n" + head + "\n</body></html>";
        send(socket, "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\nContent-Length: "
                         + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
        break;
    }
    case Mode::Stall:
        // The length promises far more than ever comes.
        send(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 65536\r\n"
                     "Connection: close\r\n\r\n"
                         + bodyHead(path) + filler(1000));
        break;
    case Mode::Endless: {
        send(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n" + bodyHead(path));
        auto &connection = m_connections[socket];
        connection.feeder = new QTimer(socket);
        connect(connection.feeder, &QTimer::timeout, this, [this, socket] { feed(socket); });
        connection.feeder->start(kFeedTickMs);
        break;
    }
    }
}

void HostileWeb::feed(QTcpSocket *socket)
{
    if (!m_connections.contains(socket) || socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Only as fast as the client takes it: the point is a body without end,
    // not a memory test of the simulator.
    if (socket->bytesToWrite() < kMaxQueuedBytes)
        send(socket, filler(kChunkBytes));
}

void HostileWeb::close(QTcpSocket *socket, const QString &why)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    const Connection connection = *it;
    m_connections.erase(it);
    if (connection.feeder)
        connection.feeder->stop();
    m_context.log.write({ { QStringLiteral("event"), QStringLiteral("hostile-http-closed") },
                          { QStringLiteral("device"), m_device.macText },
                          { QStringLiteral("from"), socket->peerAddress().toString() },
                          { QStringLiteral("bytesSent"), double(connection.bytesSent) },
                          { QStringLiteral("reason"), why } });
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void HostileWeb::logRequest(QTcpSocket *socket, const QByteArray &method, const QByteArray &path,
                            bool hadAuthorization, const QString &answer)
{
    m_context.log.write({ { QStringLiteral("event"), QStringLiteral("hostile-http") },
                          { QStringLiteral("device"), m_device.macText },
                          { QStringLiteral("from"), socket->peerAddress().toString() },
                          { QStringLiteral("method"), QString::fromLatin1(method) },
                          { QStringLiteral("path"), QString::fromLatin1(path) },
                          { QStringLiteral("authorization"), hadAuthorization },
                          { QStringLiteral("answer"), answer } });
}
