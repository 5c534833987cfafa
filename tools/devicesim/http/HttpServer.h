#pragma once

#include "HttpAuth.h"
#include "HttpMessage.h"
#include "HttpSettings.h"

#include <QList>
#include <QObject>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <vector>

class Device;
class QTcpSocket;
class SimContext;

// One device's web interface: HTTP/1.1 on the device's own address and
// port, one request per connection ("Connection: close"). Families add the
// paths they serve with addRoute(); everything else is answered 404 (or 405
// for a known path with another method). Requests to routes that need the
// account are checked with the device's scheme (none, Basic, Digest) and get
// a 401 with a fresh challenge when they fail.
//
// Bounded: a request over kMaxRequestBytes gets 413 and the connection
// closes; a client silent for the device's idle limit (http.idleMs, 4 s
// unless the site says otherwise) is dropped. Every request is logged as an
// "http" event (never a password or the Authorization header).
//
// Uploads (addStreamRoute) are the exception to the request limit: their body
// is handed to a BodySink piece by piece as it arrives, never held whole,
// within a limit of the route's own. A sink may stall the upload (the server
// stops reading, so the client's sending stands still) or drop the
// connection mid-way; a stalled connection is held for kStallHoldMs at most.
// A sink may also take the body at a rate of its own, as a camera that
// writes its flash as the image arrives: the server then reads the socket
// no faster, and the kernel's buffers and the client's sending fill up
// behind it as they would on a real network.
class BodySink
{
public:
    enum class Next { Continue, Stall, Drop };

    virtual ~BodySink() = default;
    // The next piece of the body, in order.
    virtual Next take(const QByteArray &piece) = 0;
    // The whole announced body has arrived: the answer. The request carries
    // the head only.
    virtual HttpResponse finish(const HttpRequest &request, Device &device) = 0;
    // The body will not be completed: "stalled", "dropped" (after take() said
    // so), "client left" or "too large". Called once at most.
    virtual void cutShort(const QString &reason) = 0;
    // How fast the device takes the body off its socket, in bytes per
    // second; 0: as fast as it comes. Asked once, before the first piece.
    virtual qint64 bytesPerSecond() const { return 0; }
};

class HttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &request, Device &device)>;
    // Makes the sink of one upload from its request head (body empty).
    using SinkFactory = std::function<std::unique_ptr<BodySink>(const HttpRequest &head, Device &device)>;
    enum class Access { Account, Open };

    static constexpr int kMaxRequestBytes = 64 * 1024;
    static constexpr int kStallHoldMs = 60000;

    HttpServer(Device &device, const HttpSettings &settings, SimContext &context, QObject *parent = nullptr);

    bool listen(QString *error);
    // Serves the same routes on address as well (the port stays): a device
    // moved to a spare address of the site answers its web requests there.
    // Idempotent; false when the address cannot be bound.
    bool alsoListenOn(const QHostAddress &address);
    // method "*" takes every method; path is compared decoded, without query.
    void addRoute(const QByteArray &method, const QString &path, Handler handler, Access access = Access::Account);
    // A route that serves only the requests of its path that filter accepts
    // (a CGI whose query picks the function, such as "msubmenu=reset" beside
    // "msubmenu=users"). For those requests it comes before the path's
    // unfiltered routes.
    using Filter = std::function<bool(const HttpRequest &request)>;
    void addFilteredRoute(const QByteArray &method, const QString &path, Filter filter, Handler handler,
                          Access access = Access::Account);
    // A route whose body is streamed into a sink; a body announced larger
    // than maxBodyBytes gets 413. A request refused for its account has its
    // body read and discarded (within the same limit) before the 401.
    void addStreamRoute(const QByteArray &method, const QString &path, SinkFactory sinks, qint64 maxBodyBytes,
                        Access access = Access::Account);

    Device &device() const { return m_device; }
    const HttpSettings &settings() const { return m_settings; }

private:
    struct Route
    {
        QByteArray method;
        QString path;
        Handler handler;
        Access access = Access::Account;
        SinkFactory sinks; // set for streamed routes
        Filter filter;     // set for filtered routes
        qint64 maxBodyBytes = 0;
    };
    class Stream;

    void accept(QTcpServer *server);
    void readFrom(QTcpSocket *socket);
    void handle(QTcpSocket *socket, HttpRequest &request);
    const Route *findRoute(const HttpRequest &request, bool *pathKnown) const;
    AuthOutcome authenticate(const Route &route, HttpRequest &request);
    HttpResponse challengeResponse();
    // True when the head in buffer belongs to a streamed route and the
    // connection now streams (the head is gone from buffer).
    bool startStream(QTcpSocket *socket, QByteArray &buffer);
    void feedStream(QTcpSocket *socket, Stream *stream, const QByteArray &piece);
    // Starts taking the body at the sink's rate, early being the body's
    // bytes that came with the head.
    void pace(QTcpSocket *socket, Stream *stream, const QByteArray &early);
    // Takes as much of the body as the rate allows by now.
    void takePaced(QTcpSocket *socket, Stream *stream);
    void stall(QTcpSocket *socket, Stream *stream);
    void finish(QTcpSocket *socket, const HttpRequest &request, HttpResponse response, const AuthOutcome &auth);
    void send(QTcpSocket *socket, const HttpResponse &response);
    void drop(QTcpSocket *socket, const QString &reason);
    QString maskedQuery(const QByteArray &rawQuery) const;

    Device &m_device;
    HttpSettings m_settings;
    SimContext &m_context;
    QTcpServer m_server;
    std::vector<std::unique_ptr<QTcpServer>> m_alsoOn;
    NonceBook m_nonces;
    QList<Route> m_routes;
};
