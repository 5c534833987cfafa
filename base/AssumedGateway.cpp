#include "base/AssumedGateway.h"

#include "base/DottedIPv4.h"

namespace AssumedGateway {

QString forAddress(const QString &address)
{
    DottedIPv4::Octets octets;
    if (!DottedIPv4::parse(address, &octets))
        return QStringLiteral("0.0.0.1");
    return QStringLiteral("%1.%2.%3.1").arg(octets[0]).arg(octets[1]).arg(octets[2]);
}

QString keepingText(const QString &address)
{
    return address.section(QLatin1Char('.'), 0, 2) + QStringLiteral(".1");
}

} // namespace AssumedGateway
