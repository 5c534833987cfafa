#pragma once

#include "HttpAuth.h"
#include "HttpMessage.h"
#include "HttpSettings.h"

#include <QList>
#include <QObject>
#include <QTcpServer>

#include <functional>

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
// closes; a client silent for kIdleTimeoutMs is dropped. Every request is
// logged as an "http" event (never a password or the Authorization header).
class HttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &request, Device &device)>;
    enum class Access { Account, Open };

    static constexpr int kMaxRequestBytes = 64 * 1024;
    static constexpr int kIdleTimeoutMs = 4000;

    HttpServer(Device &device, const HttpSettings &settings, SimContext &context, QObject *parent = nullptr);

    bool listen(QString *error);
    // method "*" takes every method; path is compared decoded, without query.
    void addRoute(const QByteArray &method, const QString &path, Handler handler, Access access = Access::Account);

    Device &device() const { return m_device; }
    const HttpSettings &settings() const { return m_settings; }

private:
    struct Route
    {
        QByteArray method;
        QString path;
        Handler handler;
        Access access;
    };

    void accept();
    void readFrom(QTcpSocket *socket);
    void handle(QTcpSocket *socket, HttpRequest &request);
    void finish(QTcpSocket *socket, const HttpRequest &request, HttpResponse response, const AuthOutcome &auth);
    void drop(QTcpSocket *socket, const QString &reason);
    QString maskedQuery(const QByteArray &rawQuery) const;

    Device &m_device;
    HttpSettings m_settings;
    SimContext &m_context;
    QTcpServer m_server;
    NonceBook m_nonces;
    QList<Route> m_routes;
};
