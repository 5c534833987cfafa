/*
 * Gives the lab a device kind without a UDP protocol: it asks for no ports and leaves datagrams
 * alone, so what it really does is check and complete the site entry that a web server needs to
 * stand for the device.
 */
#include "HttpOnlyFamily.h"

#include "../Device.h"
#include "SiteKeys.h"

#include <QJsonObject>

QString HttpOnlyFamily::name() const
{
    return QStringLiteral("HTTP");
}

QStringList HttpOnlyFamily::deviceKinds() const
{
    return {QStringLiteral("TVT")};
}

QList<quint16> HttpOnlyFamily::udpPorts() const
{
    return {};
}

bool HttpOnlyFamily::prepareDevice(Device &device, QString *error) const
{
    if (device.value(QStringLiteral("http")).type() != QVariant::Map) {
        *error = QStringLiteral("a \"%1\" device is reached only over HTTP and needs an \"http\" object")
                     .arg(device.family);
        return false;
    }
    // The account must be known to be an object first, because the two defaults below are written
    // to keys inside it.
    if (!SiteKeys::object(device, QStringLiteral("account"), error))
        return false;
    device.setDefault(QStringLiteral("account.user"), QStringLiteral("admin"));
    device.setDefault(QStringLiteral("account.password"), QStringLiteral("1234"));
    return true;
}

QJsonObject HttpOnlyFamily::generateDevice(const QString &, int, QRandomGenerator &) const
{
    return {{QStringLiteral("http"), QJsonObject{{QStringLiteral("port"), 80}, {QStringLiteral("auth"), QStringLiteral("digest")}}}};
}

void HttpOnlyFamily::handleDatagram(quint16, const QNetworkDatagram &, SimContext &)
{
    // No UDP port is bound for these devices.
}
