/*
 * Turns address and port texts into http QUrls and answers a text that fails its check with an
 * empty QUrl. Both http overloads go through build, which checks address and port before it sets a
 * part of the URL, so an account is added only after both have passed. webPage first rewrites the
 * address to its canonical form, which the stricter check in build then accepts. httpIpv6 does its
 * own checks, since the dotted check would refuse an IPv6 address.
 */
#include "net/DeviceUrl.h"

#include "base/DottedIPv4.h"
#include "base/LogExcerpt.h"

#include <QDebug>
#include <QHostAddress>

namespace DeviceUrl {

namespace {

QUrl build(const QString &ip, const QString &port, const QString &path, const QString &query)
{
    if (!acceptableAddress(ip) || !acceptablePort(port)) {
        // Only what was refused: the query and the account stay out of the log.
        // The texts came from a device, which chose their length and bytes.
        qDebug() << "Device URL refused for" << path << "- address" << LogExcerpt::of(ip) << "port"
                 << LogExcerpt::of(port);
        return QUrl();
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(ip);
    if (!port.isEmpty())
        url.setPort(port.toInt());
    url.setPath(path);
    if (!query.isEmpty())
        url.setQuery(query, QUrl::TolerantMode);
    return url;
}

} // namespace

bool acceptableAddress(const QString &ip)
{
    return !ip.isEmpty() && DottedIPv4::canonical(ip) == ip;
}

bool acceptablePort(const QString &port)
{
    if (port.isEmpty())
        return true;
    // Five digits cap the value at 99999, so toInt below cannot overflow; "00080" passes as 80,
    // while "000080" is refused for its length.
    if (port.size() > 5)
        return false;
    // toInt by itself would also take a sign or surrounding blanks, such as "+80".
    for (const QChar c : port) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const int value = port.toInt();
    return value >= 1 && value <= 65535;
}

QUrl http(const QString &ip, const QString &port, const QString &path, const QString &query)
{
    return build(ip, port, path, query);
}

QUrl http(const QString &ip, const QString &port, const QString &path, const QString &query,
          const AppSettings::Account &account)
{
    QUrl url = build(ip, port, path, query);
    // A user name set on the empty QUrl would make it non-empty, and callers could no longer tell
    // the refusal.
    if (url.isEmpty())
        return url;
    url.setUserName(account.user);
    url.setPassword(account.password);
    return url;
}

QUrl webPage(const QString &address, const QString &port)
{
    const QString host = DottedIPv4::canonical(address);
    if (host.isEmpty())
        return QUrl();
    // "0" has to be caught here, because acceptablePort refuses it.
    const bool defaultPort = port.isEmpty() || port == QLatin1String("0") || port == QLatin1String("80");
    return http(host, defaultPort ? QString() : port, QString());
}

QUrl httpIpv6(const QString &ip, const QString &port)
{
    QHostAddress address;
    if (ip.isEmpty() || ip.contains(QLatin1Char('%')) || ip.contains(QLatin1Char('['))
        || !address.setAddress(ip) || address.protocol() != QAbstractSocket::IPv6Protocol
        || !acceptablePort(port))
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString());
    if (!port.isEmpty())
        url.setPort(port.toInt());
    return url;
}

QString queryValue(const QString &value)
{
    // Sub-delimiters other than "&", "=" and "+", and the characters a query
    // may hold literally, pass; everything else is escaped.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!$'()*,;:@/?")));
}

} // namespace DeviceUrl
