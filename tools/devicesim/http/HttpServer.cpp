#include "HttpServer.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../SimContext.h"

#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

namespace {

const char *const kBufferProperty = "devicesimBuffer";
const char *const kDoneProperty = "devicesimDone";

} // namespace

HttpServer::HttpServer(Device &device, const HttpSettings &settings, SimContext &context, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_settings(settings)
    , m_context(context)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::accept);
}

bool HttpServer::listen(QString *error)
{
    if (!m_server.listen(m_device.siteIp, m_settings.port)) {
        *error = QStringLiteral("%1: cannot listen for HTTP on %2:%3: %4")
                     .arg(m_device.label(), m_device.siteIp.toString())
                     .arg(m_settings.port)
                     .arg(m_server.errorString());
        return false;
    }
    return true;
}

void HttpServer::addRoute(const QByteArray &method, const QString &path, Handler handler, Access access)
{
    m_routes.append(Route{method, path, std::move(handler), access});
}

void HttpServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (m_device.isSilent(m_context.nowMs())) {
            m_context.logSkipped(m_device, QStringLiteral("rebooting (http)"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(kIdleTimeoutMs);
        connect(idle, &QTimer::timeout, this, [this, socket] {
            if (!socket->property(kDoneProperty).toBool()) {
                drop(socket, QStringLiteral("client silent"));
                return;
            }
            // Answered, but the close never completed: let it go quietly.
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, idle] {
            idle->start();
            readFrom(socket);
        });
        idle->start();
        // Data may have arrived with the connection.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void HttpServer::drop(QTcpSocket *socket, const QString &reason)
{
    m_context.log.write({{QStringLiteral("event"), QStringLiteral("http-dropped")},
                         {QStringLiteral("device"), m_device.macText},
                         {QStringLiteral("family"), m_device.family},
                         {QStringLiteral("from"), socket->peerAddress().toString()},
                         {QStringLiteral("reason"), reason}});
    socket->setProperty(kDoneProperty, true);
    socket->abort();
    socket->deleteLater();
}

void HttpServer::readFrom(QTcpSocket *socket)
{
    if (socket->property(kDoneProperty).toBool()) {
        socket->readAll(); // one request per connection; the rest is not ours
        return;
    }
    QByteArray buffer = socket->property(kBufferProperty).toByteArray();
    // Never hold more than the limit plus one read's worth.
    buffer += socket->read(kMaxRequestBytes + 1 - buffer.size() > 0 ? kMaxRequestBytes + 1 - buffer.size() : 1);
    HttpRequest request;
    QString why;
    switch (HttpWire::takeRequest(buffer, kMaxRequestBytes, &request, &why)) {
    case HttpWire::ParseResult::NeedMore:
        socket->setProperty(kBufferProperty, buffer);
        return;
    case HttpWire::ParseResult::TooLarge: {
        socket->setProperty(kBufferProperty, QByteArray());
        // Name what was refused as far as the request line tells.
        HttpRequest partial;
        const QList<QByteArray> start = buffer.left(buffer.indexOf('\r')).split(' ');
        partial.method = start.value(0).left(16);
        const QByteArray target = start.value(1).left(1024);
        partial.rawPath = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
        partial.path = QString::fromUtf8(QByteArray::fromPercentEncoding(partial.rawPath));
        partial.rawQuery = target.indexOf('?') < 0 ? QByteArray() : target.mid(target.indexOf('?') + 1);
        finish(socket, partial, HttpResponse::text(413, "request too large\r\n"), AuthOutcome());
        m_context.log.write({{QStringLiteral("event"), QStringLiteral("http-dropped")},
                             {QStringLiteral("device"), m_device.macText},
                             {QStringLiteral("family"), m_device.family},
                             {QStringLiteral("from"), socket->peerAddress().toString()},
                             {QStringLiteral("reason"), why}});
        return;
    }
    case HttpWire::ParseResult::Bad:
        socket->setProperty(kBufferProperty, QByteArray());
        finish(socket, request, HttpResponse::text(400, why.toUtf8() + "\r\n"), AuthOutcome());
        return;
    case HttpWire::ParseResult::Complete:
        socket->setProperty(kBufferProperty, QByteArray());
        request.peer = socket->peerAddress();
        handle(socket, request);
        return;
    }
}

void HttpServer::handle(QTcpSocket *socket, HttpRequest &request)
{
    if (m_device.isSilent(m_context.nowMs())) {
        m_context.logSkipped(m_device, QStringLiteral("rebooting (http)"));
        socket->setProperty(kDoneProperty, true);
        socket->abort();
        socket->deleteLater();
        return;
    }
    const Route *route = nullptr;
    bool pathKnown = false;
    for (const Route &r : m_routes) {
        if (r.path != request.path)
            continue;
        pathKnown = true;
        if (r.method == "*" || r.method == request.method) {
            route = &r;
            break;
        }
    }
    if (!route) {
        finish(socket, request, HttpResponse::text(pathKnown ? 405 : 404, pathKnown ? "method not allowed\r\n"
                                                                                    : "not found\r\n"),
               AuthOutcome());
        return;
    }

    AuthOutcome auth;
    if (route->access == Access::Open || m_settings.auth == HttpSettings::Auth::None) {
        auth.ok = true;
    } else {
        auth = HttpAuth::check(request, m_settings, m_device.text(QStringLiteral("account.user")),
                               m_device.text(QStringLiteral("account.password")), m_nonces,
                               m_device.siteIp, m_settings.port, m_context.nowMs());
        if (!auth.ok) {
            HttpResponse challenge = HttpResponse::text(401, "unauthorized\r\n");
            challenge.headers.append({"WWW-Authenticate", HttpAuth::challenge(m_settings, m_nonces, m_context.nowMs())});
            finish(socket, request, challenge, auth);
            return;
        }
        request.authUser = auth.user;
    }
    finish(socket, request, route->handler(request, m_device), auth);
}

QString HttpServer::maskedQuery(const QByteArray &rawQuery) const
{
    QList<QByteArray> pieces = rawQuery.split('&');
    for (QByteArray &piece : pieces) {
        const int eq = piece.indexOf('=');
        const QString key = QString::fromUtf8(QByteArray::fromPercentEncoding(eq < 0 ? piece : piece.left(eq)));
        if (eq >= 0 && EventLog::isSecretName(key))
            piece = piece.left(eq + 1) + EventLog::secret(QStringLiteral("x")).toUtf8();
    }
    return QString::fromUtf8(pieces.join('&'));
}

void HttpServer::finish(QTcpSocket *socket, const HttpRequest &request, HttpResponse response,
                        const AuthOutcome &auth)
{
    QJsonObject event{{QStringLiteral("event"), QStringLiteral("http")},
                      {QStringLiteral("device"), m_device.macText},
                      {QStringLiteral("family"), m_device.family},
                      {QStringLiteral("from"), socket->peerAddress().toString()},
                      {QStringLiteral("method"), QString::fromLatin1(request.method)},
                      {QStringLiteral("path"), request.path},
                      {QStringLiteral("query"), maskedQuery(request.rawQuery)},
                      {QStringLiteral("authScheme"), auth.scheme},
                      {QStringLiteral("authUser"), auth.user},
                      {QStringLiteral("authOk"), auth.ok},
                      {QStringLiteral("status"), response.status}};
    if (!auth.ok && !auth.scheme.isEmpty())
        event.insert(QStringLiteral("authProblem"), auth.problem);
    m_context.log.write(event);

    socket->setProperty(kDoneProperty, true);
    if (response.withholdAnswer)
        return;
    socket->write(HttpWire::serialize(response));
    socket->disconnectFromHost();
    if (response.afterSent)
        response.afterSent();
}
