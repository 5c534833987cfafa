#include "net/DeviceUrl.h"

#include "base/DottedIPv4.h"

namespace DeviceUrl {

bool acceptableAddress(const QString &ip)
{
    return !ip.isEmpty() && DottedIPv4::canonical(ip) == ip;
}

bool acceptablePort(const QString &port)
{
    if (port.isEmpty())
        return true;
    if (port.size() > 5)
        return false;
    for (const QChar c : port) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const int value = port.toInt();
    return value >= 1 && value <= 65535;
}

QUrl http(const QString &ip, const QString &port, const QString &path, const QString &query)
{
    if (!acceptableAddress(ip) || !acceptablePort(port))
        return QUrl();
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

QString queryValue(const QString &value)
{
    // Sub-delimiters other than "&", "=" and "+", and the characters a query
    // may hold literally, pass; everything else is escaped.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!$'()*,;:@/?")));
}

} // namespace DeviceUrl
