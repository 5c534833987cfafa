#pragma once

#include "../Family.h"
#include "../http/HttpMessage.h"
#include "../http/HttpServer.h"

#include <QJsonObject>
#include <QStringList>

#include <functional>

// A service on the web servers of some of the site's devices (a CGI of the
// RN cameras, say) rather than a protocol of its own: it plays no device
// kind, binds no UDP port and has nothing to prepare or generate. A service
// says which devices it serves, refuses site keys it cannot play, and adds
// its routes to each such device's server, behind the server's scheme
// (Digest for a real camera). Each request is logged as one event that
// names the device, the peer and the account's user, with the fields the
// service's answer adds.
class WebServiceRoutes : public Family
{
public:
    QStringList deviceKinds() const override;
    QList<quint16> udpPorts() const override;
    bool activeFor(const Site &site) const override;
    bool prepareDevice(Device &device, QString *error) const override;
    QJsonObject generateDevice(const QString &kind, int ordinal, QRandomGenerator &random) const override;
    bool start(SimContext &context, QString *error) override;
    void handleDatagram(quint16 localPort, const QNetworkDatagram &datagram, SimContext &context) override;

    // The answers a service's CGI gives besides its own, each noted in the
    // request's event.
    // A request read and never answered ("answer": "silent").
    static HttpResponse silence(QJsonObject *event);
    // The site's own text answered instead, nothing stored ("answer":
    // "scripted").
    static HttpResponse scripted(int status, const QByteArray &body, QJsonObject *event);
    // A request the service cannot read, refused with the CGI's own text
    // ("answer": "bad-request").
    static HttpResponse badRequest(const QByteArray &body, QJsonObject *event);

protected:
    // One request to a route; *event gets the log fields.
    using Answer = std::function<HttpResponse(const HttpRequest &request, Device &device, QJsonObject *event)>;

    virtual bool serves(const Device &device) const = 0;
    // False, with a message naming the key, for a device whose site keys
    // the service cannot play. Checked before the device's server is asked.
    virtual bool checkDevice(const Device &device, QString *error) const;
    virtual void addRoutes(SimContext &context, Device &device, HttpServer &server) = 0;

    // A route's handler that logs each request as an `event` event, with
    // the device, the peer, the account's user and `fields`.
    static HttpServer::Handler logged(SimContext &context, const QString &event, const Answer &answer,
                                      const QJsonObject &fields = QJsonObject());
    // Whether the site key, when given, is an object; otherwise *error says
    // that it "must be " + `what`.
    static bool objectOrAbsent(const Device &device, const QString &key, const QString &what, QString *error);
};
