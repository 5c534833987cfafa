#pragma once

#include "base/AppSettings.h"

#include <QString>
#include <QUrl>

// HTTP URLs to a device, built from what its discovery reply said about it.
// Every URL the program sends to a device is made here, and nowhere by
// gluing texts together. Discovery data comes off the wire unchecked, so
// only a plain dotted IPv4 address and a plain port number are ever let into
// a URL: a "port" such as "80@example.org" or an address with a path in it
// would otherwise send the request, and the account riding on it, to some
// other host.
namespace DeviceUrl {

// True for the address forms the page sends requests to: exactly the
// canonical dotted form, so that the URL's host and the row's address text
// are the same string (a leading zero could also be read as octal).
bool acceptableAddress(const QString &ip);

// True for a decimal port number from 1 to 65535, and for an empty text,
// which leaves the port out of the URL (the scheme's default applies).
bool acceptablePort(const QString &port);

// "http://" + ip [":" + port] + path ["?" + query]. query is taken as
// already percent-encoded. An empty (invalid) QUrl when ip or port is not
// acceptable; the refusal is logged with the address and port texts only.
QUrl http(const QString &ip, const QString &port, const QString &path, const QString &query = QString());

// The same, with the account in the URL's user-info part. It goes in
// through QUrl's own setters, which escape whatever the user-info part
// cannot hold literally ("@", ":", "#", "%", "/"); a hand-built URL text
// would get that wrong, and the password would then end the host early.
QUrl http(const QString &ip, const QString &port, const QString &path, const QString &query,
          const AppSettings::Account &account);

// Percent-encodes a value for one query parameter so that "&", "=", "#",
// "+" and "%" inside it cannot end or change the parameter; characters that
// are legal as they are in a query stay unchanged.
QString queryValue(const QString &value);

} // namespace DeviceUrl
