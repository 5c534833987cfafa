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

// A device's web page: "http://" + address, followed by ":" + port unless
// the port text is empty, "0" or "80". address may be typed with leading
// zeros ("192.168.001.010"); the URL carries its plain form, which a browser
// cannot read as octal. An empty (invalid) QUrl when address is not a dotted
// IPv4 address or port is neither one of those three texts nor a number
// from 1 to 65535.
QUrl webPage(const QString &address, const QString &port);

// "http://[" + ip + "]" [":" + port]: the same for a device that reports an
// IPv6 address. Only a plain IPv6 address passes (no zone, no brackets, no
// IPv4 form); otherwise, or with an unacceptable port, an empty QUrl.
QUrl httpIpv6(const QString &ip, const QString &port);

// Percent-encodes a value for one query parameter so that "&", "=", "#",
// "+" and "%" inside it cannot end or change the parameter; characters that
// are legal as they are in a query stay unchanged.
QString queryValue(const QString &value);

} // namespace DeviceUrl
