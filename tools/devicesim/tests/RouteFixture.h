#pragma once

// A device and a request as a web route of the simulator meets them, for
// the tests that call a route's handler without a server: the device as
// the site loader makes it from an entry, the request as the server reads
// it off the wire.

#include "Device.h"
#include "http/HttpMessage.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QString>

namespace route {

// The entry's family and MAC, its address (none when ip is empty) and its
// other keys as fields, which are also what a factory reset goes back to.
inline Device device(const QString &family, const QString &mac, const QJsonObject &fields = {},
                     const QString &ip = QString())
{
    Device device;
    device.family = family;
    device.macText = mac;
    Device::parseMac(device.macText, &device.mac);
    if (!ip.isEmpty())
        device.ip = device.siteIp = QHostAddress(ip);
    device.fields = fields.toVariantMap();
    device.factoryFields = device.fields;
    return device;
}

// The target as sent, split into its path and its query, each decoded
// once; from the lab PC's address.
inline HttpRequest request(const QByteArray &method, const QByteArray &target, const HeaderList &headers = {},
                           const QByteArray &body = {})
{
    HttpRequest request;
    request.method = method;
    request.target = target;
    const int q = target.indexOf('?');
    request.rawPath = q < 0 ? target : target.left(q);
    request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(request.rawPath));
    request.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
    request.query = HttpWire::decodeQuery(request.rawQuery);
    request.headers = headers;
    request.body = body;
    request.peer = QHostAddress(QStringLiteral("10.81.0.1"));
    return request;
}

// A GET of path with the query as sent.
inline HttpRequest get(const QString &path, const QByteArray &rawQuery, const HeaderList &headers = {})
{
    return request("GET", path.toUtf8() + (rawQuery.isEmpty() ? QByteArray() : "?" + rawQuery), headers);
}

} // namespace route
