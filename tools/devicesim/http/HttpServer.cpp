/*
 * Serves one device's HTTP port: accepts connections, takes a single request from each, picks a
 * route, checks the login where the route asks for one, then logs and answers. readFrom offers
 * each complete head to startStream first, which handles uploads through a Stream and a sink;
 * other requests are collected whole and go to handle. Answers from both ways pass through finish,
 * which writes the event before it sends, delays or withholds anything. The state of a connection
 * lives in properties and children of its socket and goes away with it.
 */
#include "HttpServer.h"

#include "../Device.h"
#include "../EventLog.h"
#include "../SimContext.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Dynamic properties of the socket. One that was never set reads as false or as an empty array, so
// a new connection needs no setup.
const char *const kBufferProperty = "devicesimBuffer";
const char *const kDoneProperty = "devicesimDone";
const char *const kStalledProperty = "devicesimStalled";
const char *const kAnswerDueProperty = "devicesimAnswerDue";

// Upload bodies are read in pieces of at most this much.
constexpr qint64 kStreamPieceBytes = 256 * 1024;

// A device that takes its upload at a rate looks at its socket this often,
// and never takes more at once than it was owed over kPaceBurstMs: a pause
// of the client's is not made up for by a burst.
constexpr int kPaceTickMs = 20;
constexpr qint64 kPaceBurstMs = 100;

} // namespace

// The state of one connection whose body goes to a sink.
class HttpServer::Stream : public QObject
{
public:
    explicit Stream(QObject *parent)
        : QObject(parent)
    {
        setObjectName(objectNameOfStreams());
    }

    // Found among the socket's children by this name (the class has no
    // meta-object of its own to be found by).
    static QString objectNameOfStreams() { return QStringLiteral("devicesimBodyStream"); }
    static Stream *of(QTcpSocket *socket)
    {
        // The cast holds because only a Stream is given this name. A null result means the socket
        // has no upload.
        return static_cast<Stream *>(
            socket->findChild<QObject *>(objectNameOfStreams(), Qt::FindDirectChildrenOnly));
    }

    HttpRequest head;
    std::unique_ptr<BodySink> sink; // null while a refused request's body is discarded
    HttpResponse refusal;           // the answer after the discarded body
    AuthOutcome auth;
    // Body bytes still to come, counted down from Content-Length by feedStream; at zero the body
    // is complete.
    qint64 remaining = 0;
    // Set when the body is complete, cut short or refused for its size. Nothing is fed to the sink
    // after that.
    bool ended = false;
    // Set together with ended when the sink asks for a stall. It tells the readers to leave the
    // rest of the body in the socket, where a plain end would have it read and thrown away.
    bool stalled = false;

    // Set when the device takes the body at a rate of its own.
    qint64 bytesPerSecond = 0;
    QByteArray early;       // body bytes that came with the head, not yet taken
    QElapsedTimer paceClock;
    qint64 pacedUpToMs = 0;  // the clock's reading at the last credit
    qint64 creditByteMs = 0; // bytes the device may take, times 1000
    QTimer *paceTimer = nullptr;

    bool paced() const { return bytesPerSecond > 0; }

    void cutShort(const QString &reason)
    {
        // The socket's disconnected signal also follows a normal answer; ended is set by then, so
        // a sink that has finished is not told of a cut as well.
        if (ended)
            return;
        ended = true;
        if (sink)
            sink->cutShort(reason);
    }
};

HttpServer::HttpServer(Device &device, const HttpSettings &settings, SimContext &context, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_settings(settings)
    , m_context(context)
{
    // The listening server is passed along because accept() also works for those added by
    // alsoListenOn().
    connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(&m_server); });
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

// A plain route has neither filter nor sinks, and findRoute and handle tell the kinds apart by
// that. Method "*" fits any method, and the path must equal the decoded request path exactly. A
// second route for the same method and path is not refused, but findRoute returns the one added
// first.
void HttpServer::addRoute(const QByteArray &method, const QString &path, Handler handler, Access access)
{
    Route route;
    route.method = method;
    route.path = path;
    route.handler = std::move(handler);
    route.access = access;
    m_routes.append(route);
}

// The filter sees the parsed request and decides whether this route takes it. Filtered routes are
// asked before plain ones, so one path can have special cases and a general handler behind them.
void HttpServer::addFilteredRoute(const QByteArray &method, const QString &path, Filter filter, Handler handler,
                                  Access access)
{
    Route route;
    route.method = method;
    route.path = path;
    route.filter = std::move(filter);
    route.handler = std::move(handler);
    route.access = access;
    m_routes.append(route);
}

// maxBodyBytes limits the body alone; the head still has to fit into kMaxRequestBytes. No handler
// is set, so startStream is what serves such a route.
void HttpServer::addStreamRoute(const QByteArray &method, const QString &path, SinkFactory sinks,
                                qint64 maxBodyBytes, Access access)
{
    Route route;
    route.method = method;
    route.path = path;
    route.access = access;
    route.sinks = std::move(sinks);
    route.maxBodyBytes = maxBodyBytes;
    m_routes.append(route);
}

// An address that is already served, the device's own included, counts as success without a second
// bind. A failed bind returns false and adds nothing.
bool HttpServer::alsoListenOn(const QHostAddress &address)
{
    if (address == m_device.siteIp)
        return true;
    for (const auto &server : m_alsoOn) {
        if (server->serverAddress() == address)
            return true;
    }
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(address, m_settings.port))
        return false;
    // Taken before the move below empties the unique_ptr. The pointer in the lambda stays valid
    // because m_alsoOn owns the server from then on.
    QTcpServer *raw = server.get();
    connect(raw, &QTcpServer::newConnection, this, [this, raw] { accept(raw); });
    m_alsoOn.push_back(std::move(server));
    return true;
}

void HttpServer::accept(QTcpServer *server)
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A rebooting device hangs up at once. handle() and startStream() ask again, since the
        // reboot may begin after the connection was made.
        if (m_device.isSilent(m_context.nowMs())) {
            m_context.logSkipped(m_device, QStringLiteral("rebooting (http)"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A child of the socket, so it cannot outlive it. Each readyRead starts it anew, and it
        // fires after idleMs without fresh bytes.
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(m_settings.idleMs);
        connect(idle, &QTimer::timeout, this, [this, socket, idle] {
            // A device that stopped reading an upload waits for the client.
            if (socket->property(kStalledProperty).toBool() || socket->property(kAnswerDueProperty).toBool())
                return;
            // A device that reads an upload slowly has bytes of the client's
            // still waiting: the client is not the one that is silent.
            if (Stream *stream = Stream::of(socket)) {
                // An ended upload does not count as still being read, so its connection can be
                // closed further down.
                if (stream->paced() && !stream->ended
                    && (!stream->early.isEmpty() || socket->bytesAvailable() > 0)) {
                    idle->start();
                    return;
                }
            }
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
    // For an open upload the disconnected signal from abort() reaches Stream::cutShort, which is
    // how the sink learns that no more will come.
    socket->abort();
    socket->deleteLater();
}

void HttpServer::readFrom(QTcpSocket *socket)
{
    if (Stream *stream = Stream::of(socket)) {
        if (stream->stalled)
            return;
        if (stream->paced()) {
            takePaced(socket, stream);
            return;
        }
        while (!stream->ended && socket->bytesAvailable() > 0 && socket->state() == QAbstractSocket::ConnectedState) {
            // Capped at remaining, so no byte behind the body reaches the sink. remaining is above
            // zero here, because feedStream ends the stream when it gets to zero.
            const QByteArray piece = socket->read(qMin(kStreamPieceBytes, stream->remaining));
            feedStream(socket, stream, piece);
            if (stream->stalled)
                return;
        }
        if (stream->ended && !stream->stalled && socket->state() == QAbstractSocket::ConnectedState)
            socket->readAll(); // one request per connection; the rest is not ours
        return;
    }
    if (socket->property(kDoneProperty).toBool()) {
        socket->readAll(); // one request per connection; the rest is not ours
        return;
    }
    // An unfinished request waits in this property between reads. The read below may go one byte
    // past the limit: with a limit of 1000 and 900 bytes held, up to 101 are read, and that extra
    // byte is what lets takeRequest see that the request is too large.
    QByteArray buffer = socket->property(kBufferProperty).toByteArray();
    // Never hold more than the limit plus one read's worth.
    buffer += socket->read(kMaxRequestBytes + 1 - buffer.size() > 0 ? kMaxRequestBytes + 1 - buffer.size() : 1);
    // Has to come before takeRequest, which would refuse an upload whose Content-Length goes
    // beyond kMaxRequestBytes.
    if (startStream(socket, buffer))
        return;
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
        // takeRequest left the buffer in place, so the request line can still be read. It may be
        // incomplete: value() gives an empty part where at() would need one to exist, and the
        // left() calls bound what goes into the log.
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

const HttpServer::Route *HttpServer::findRoute(const HttpRequest &request, bool *pathKnown) const
{
    *pathKnown = false;
    // Two passes let a filtered route win over a plain one whatever the order they were added in;
    // within a pass the first added wins. *pathKnown also becomes true when the path fits but the
    // method or filter does not, which is how handle() chooses 405 over 404.
    const auto methodMatches = [&request](const Route &r) { return r.method == "*" || r.method == request.method; };
    for (const Route &r : m_routes) {
        if (r.path == request.path && r.filter && methodMatches(r) && r.filter(request)) {
            *pathKnown = true;
            return &r;
        }
    }
    for (const Route &r : m_routes) {
        if (r.path != request.path)
            continue;
        *pathKnown = true;
        if (!r.filter && methodMatches(r))
            return &r;
    }
    return nullptr;
}

AuthOutcome HttpServer::authenticate(const Route &route, HttpRequest &request)
{
    AuthOutcome auth;
    // Passing without a login leaves scheme, user and request.authUser empty, even if the client
    // sent an Authorization header.
    if (route.access == Access::Open || m_settings.auth == HttpSettings::Auth::None) {
        auth.ok = true;
        return auth;
    }
    auth = HttpAuth::check(request, m_settings, m_device.text(QStringLiteral("account.user")),
                           m_device.text(QStringLiteral("account.password")), m_nonces, m_device.siteIp,
                           m_settings.port, m_context.nowMs());
    if (auth.ok)
        request.authUser = auth.user;
    return auth;
}

HttpResponse HttpServer::challengeResponse()
{
    // A missing login and a wrong one get the same answer. The reason for a refusal goes into the
    // log through AuthOutcome and not to the client.
    HttpResponse challenge = HttpResponse::text(401, "unauthorized\r\n");
    challenge.headers.append({"WWW-Authenticate", HttpAuth::challenge(m_settings, m_nonces, m_context.nowMs())});
    return challenge;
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
    bool pathKnown = false;
    const Route *route = findRoute(request, &pathKnown);
    // A stream route has no handler, so it must not get as far as the handler call below. Its path
    // is known, and the answer is then 405.
    if (!route || route->sinks) {
        finish(socket, request, HttpResponse::text(pathKnown ? 405 : 404, pathKnown ? "method not allowed\r\n"
                                                                                    : "not found\r\n"),
               AuthOutcome());
        return;
    }
    const AuthOutcome auth = authenticate(*route, request);
    if (!auth.ok) {
        finish(socket, request, challengeResponse(), auth);
        return;
    }
    finish(socket, request, route->handler(request, m_device), auth);
}

// Returns true when the request has been taken over, even if it was refused or dropped. False
// leaves socket and buffer as they were, and takeRequest then decides, also about a head that is
// incomplete or malformed.
bool HttpServer::startStream(QTcpSocket *socket, QByteArray &buffer)
{
    HttpRequest head;
    int headSize = 0;
    qint64 length = 0;
    QString why;
    if (HttpWire::peekHead(buffer, kMaxRequestBytes, &head, &headSize, &length, &why) != HttpWire::ParseResult::Complete)
        return false;
    bool pathKnown = false;
    const Route *route = findRoute(head, &pathKnown);
    if (!route || !route->sinks)
        return false;

    socket->setProperty(kBufferProperty, QByteArray());
    if (m_device.isSilent(m_context.nowMs())) {
        m_context.logSkipped(m_device, QStringLiteral("rebooting (http)"));
        socket->setProperty(kDoneProperty, true);
        socket->abort();
        socket->deleteLater();
        return true;
    }
    head.peer = socket->peerAddress();
    buffer.remove(0, headSize);
    // From here on readFrom finds the Stream and no longer looks at the buffer property.
    auto *stream = new Stream(socket);
    stream->head = head;
    stream->remaining = length;
    // Decided from the announced length, before the login is checked or a sink exists. With ended
    // set, readFrom throws away whatever part of the body still arrives.
    if (length > route->maxBodyBytes) {
        stream->ended = true;
        finish(socket, head, HttpResponse::text(413, "upload too large\r\n"), AuthOutcome());
        m_context.log.write({{QStringLiteral("event"), QStringLiteral("http-dropped")},
                             {QStringLiteral("device"), m_device.macText},
                             {QStringLiteral("family"), m_device.family},
                             {QStringLiteral("from"), head.peer.toString()},
                             {QStringLiteral("reason"), QStringLiteral("upload larger than %1 bytes").arg(route->maxBodyBytes)}});
        return true;
    }
    // authenticate() writes the user name into stream->head, so the sink factory and the later
    // finish() both see it.
    stream->auth = authenticate(*route, stream->head);
    if (stream->auth.ok)
        stream->sink = route->sinks(stream->head, m_device);
    else
        stream->refusal = challengeResponse();
    connect(socket, &QTcpSocket::disconnected, stream, [stream] { stream->cutShort(QStringLiteral("client left")); });
    // The body of a refused request has no sink and therefore no pace; it is discarded as fast as
    // it comes.
    stream->bytesPerSecond = stream->sink ? stream->sink->bytesPerSecond() : 0;
    if (stream->paced()) {
        // The buffer can reach past the body: with 300 bytes behind the head and a length of 200,
        // only 200 are passed on.
        pace(socket, stream, buffer.left(int(qMin<qint64>(buffer.size(), length))));
        return true;
    }
    // Called even when no body byte has come yet, so an upload of length 0 is finished right here.
    feedStream(socket, stream, buffer.left(int(qMin<qint64>(buffer.size(), length))));
    if (stream->stalled || stream->ended)
        return true;
    // Bytes already waiting in the socket may bring no further readyRead, so they are read now.
    while (!stream->ended && socket->bytesAvailable() > 0) {
        feedStream(socket, stream, socket->read(qMin(kStreamPieceBytes, stream->remaining)));
        if (stream->stalled)
            return true;
    }
    return true;
}

void HttpServer::feedStream(QTcpSocket *socket, Stream *stream, const QByteArray &piece)
{
    // The count goes down even when there is no sink, which is how the end of a discarded body is
    // found. Callers must not pass more than remaining.
    stream->remaining -= piece.size();
    if (stream->sink && !piece.isEmpty()) {
        switch (stream->sink->take(piece)) {
        case BodySink::Next::Continue:
            break;
        case BodySink::Next::Stall:
            stall(socket, stream);
            return;
        case BodySink::Next::Drop:
            // Comes before abort(), whose disconnected signal would otherwise reach the sink
            // first, with the reason "client left".
            stream->cutShort(QStringLiteral("dropped"));
            socket->setProperty(kDoneProperty, true);
            socket->abort();
            return;
        }
    }
    if (stream->remaining > 0 || stream->ended)
        return;
    // Set before the answer goes out, so the disconnect that follows is not taken for a client
    // leaving in the middle of the upload.
    stream->ended = true;
    if (!stream->sink) {
        finish(socket, stream->head, stream->refusal, stream->auth);
        return;
    }
    finish(socket, stream->head, stream->sink->finish(stream->head, m_device), stream->auth);
}

void HttpServer::pace(QTcpSocket *socket, Stream *stream, const QByteArray &early)
{
    // Bytes that came with the head are paced like the rest. takePaced empties them before it
    // reads from the socket, which keeps the body in order.
    stream->early = early;
    // Qt's own buffer would otherwise empty the kernel's as fast as the
    // client sends: it holds about one tick's worth more than is taken. The
    // kernel's buffers keep their sizes (autotuned), as on a real network.
    socket->setReadBufferSize(qBound<qint64>(4096, stream->bytesPerSecond * kPaceBurstMs / 1000, kStreamPieceBytes));
    stream->paceClock.start();
    stream->pacedUpToMs = 0;
    stream->creditByteMs = 0;
    // readyRead alone is not enough: when the read buffer is full or the client has sent
    // everything, no signal comes, yet new credit still has to be spent.
    stream->paceTimer = new QTimer(stream);
    stream->paceTimer->setInterval(kPaceTickMs);
    connect(stream->paceTimer, &QTimer::timeout, this, [this, socket, stream] { takePaced(socket, stream); });
    stream->paceTimer->start();
    // An upload with no body ends at once.
    takePaced(socket, stream);
}

void HttpServer::takePaced(QTcpSocket *socket, Stream *stream)
{
    const qint64 now = stream->paceClock.elapsed();
    // Bytes per second times milliseconds gives thousandths of a byte. At 50,000 bytes a second,
    // 20 ms add 1,000,000, which is 1000 bytes, and the 100 ms cap is 5000 bytes. The lower bound
    // of 1000 stands for one byte; without it a rate below 10 bytes a second could never save up a
    // whole one.
    stream->creditByteMs = qMin(stream->creditByteMs + (now - stream->pacedUpToMs) * stream->bytesPerSecond,
                                qMax<qint64>(stream->bytesPerSecond * kPaceBurstMs, 1000));
    stream->pacedUpToMs = now;
    while (!stream->ended && !stream->stalled && socket->state() == QAbstractSocket::ConnectedState) {
        // The division leaves out the fraction of a byte, which stays in creditByteMs and counts
        // at the next tick.
        const qint64 allowed = qMin(qMin(stream->creditByteMs / 1000, stream->remaining), kStreamPieceBytes);
        // Without credit the rest waits for a later tick. When remaining is already zero the loop
        // goes on with an empty piece, so that feedStream can finish an upload without a body.
        if (allowed <= 0 && stream->remaining > 0)
            break;
        QByteArray piece;
        if (!stream->early.isEmpty()) {
            piece = stream->early.left(int(allowed));
            stream->early.remove(0, piece.size());
        } else if (socket->bytesAvailable() > 0) {
            piece = socket->read(allowed);
        }
        if (piece.isEmpty() && stream->remaining > 0)
            break;
        // Charged by what was really taken, which can be less than allowed.
        stream->creditByteMs -= piece.size() * 1000;
        feedStream(socket, stream, piece);
    }
    if (stream->ended || stream->stalled) {
        // Ending and stalling both stop the ticks, but only an ended upload has its leftover bytes
        // read away; after a stall they stay, to hold the client up.
        stream->paceTimer->stop();
        if (stream->ended && !stream->stalled && socket->state() == QAbstractSocket::ConnectedState)
            socket->readAll(); // one request per connection; the rest is not ours
    }
}

void HttpServer::stall(QTcpSocket *socket, Stream *stream)
{
    stream->stalled = true;
    // This also sets ended, so the sink hears "stalled" once and nothing more when the connection
    // is closed later.
    stream->cutShort(QStringLiteral("stalled"));
    socket->setProperty(kStalledProperty, true);
    // Reading stops: once the kernel's buffers are full, the client's sending
    // stands still, as with a device that hangs while it writes its flash.
    // The receive buffer is pinned small too, or the kernel's autotuning
    // could take in megabytes more and a short image would seem sent whole.
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    // One byte is the tightest limit, since Qt takes 0 to mean no limit at all.
    socket->setReadBufferSize(1);
    // The idle timer does nothing on a stalled connection, so this one closes it after
    // kStallHoldMs. If the client leaves earlier, the timer goes away with the socket.
    auto *hold = new QTimer(socket);
    hold->setSingleShot(true);
    connect(hold, &QTimer::timeout, socket, [socket] { socket->abort(); });
    hold->start(kStallHoldMs);
}

QString HttpServer::maskedQuery(const QByteArray &rawQuery) const
{
    // Split while still encoded, and only the key is decoded for the name test, so a secret name
    // written with percent codes is recognised too. For "a=1&b=2" with b a secret name, "a=1&b="
    // stays and the 2 is replaced. Pieces without "=" are kept whole.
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
    // Logged before the answer is dealt with, so withheld, closed and delayed answers are recorded
    // too, each with the status set in the response.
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
    // A request without an Authorization header is no failed login, as clients commonly wait for
    // the challenge first, so no problem is logged for it.
    if (!auth.ok && !auth.scheme.isEmpty())
        event.insert(QStringLiteral("authProblem"), auth.problem);
    if (!auth.digestParams.isEmpty()) {
        QJsonObject digest;
        for (auto it = auth.digestParams.cbegin(); it != auth.digestParams.cend(); ++it)
            digest.insert(it.key(), it.value());
        event.insert(QStringLiteral("digest"), digest);
    }
    // header() gives a null array when the request has no such header, and the field is then left
    // out.
    const QByteArray referer = request.header("Referer");
    if (!referer.isNull())
        event.insert(QStringLiteral("referer"), QString::fromLatin1(referer));
    m_context.log.write(event);

    // From here on further bytes are discarded, and the idle timer closes the connection without a
    // drop event. A withheld answer ends that way.
    socket->setProperty(kDoneProperty, true);
    if (response.withholdAnswer)
        return;
    if (response.closeWithoutAnswer) {
        socket->abort();
        return;
    }
    if (response.answerDelayMs > 0) {
        // The client is not silent meanwhile: the device is busy.
        socket->setProperty(kAnswerDueProperty, true);
        const int delayMs = response.answerDelayMs;
        response.answerDelayMs = 0;
        // With the socket as context the callback does not run once the socket is deleted. The
        // response is captured by value because finish() has long returned when the timer fires.
        QTimer::singleShot(delayMs, socket, [this, socket, response] {
            socket->setProperty(kAnswerDueProperty, false);
            // If the client left during the wait, nothing is sent and afterSent does not run
            // either.
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
            send(socket, response);
        });
        return;
    }
    send(socket, response);
}

void HttpServer::send(QTcpSocket *socket, const HttpResponse &response)
{
    socket->write(HttpWire::serialize(response));
    // Closes only after the written bytes have gone out, whereas abort() would throw them away.
    socket->disconnectFromHost();
    // Runs as soon as the answer is queued, which may be before the client has received it.
    if (response.afterSent)
        response.afterSent();
}
