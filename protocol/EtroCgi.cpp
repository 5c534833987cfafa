/*
 * Builds the URLs that change an ETRO camera's network settings and reboot it, and tells the
 * reboot's reply by its URL alone.
 */
#include "protocol/EtroCgi.h"

#include "net/DeviceUrl.h"

namespace Etro {

QUrl networkSettingsUrl(const QString &cameraIp, const NetworkSettings &settings)
{
    const QString query = QStringLiteral("dhcp=") + (settings.dhcp ? QStringLiteral("on") : QStringLiteral("off"))
        + QStringLiteral("&ip=") + DeviceUrl::queryValue(settings.ip)
        + QStringLiteral("&netmask=") + DeviceUrl::queryValue(settings.netmask)
        + QStringLiteral("&gateway=") + DeviceUrl::queryValue(settings.gateway)
        + QStringLiteral("&dns1=") + DeviceUrl::queryValue(settings.dns1);
    return DeviceUrl::http(cameraIp, QString(), QStringLiteral("/config/network.cgi"), query);
}

QUrl rebootUrl(const QString &cameraIp)
{
    return DeviceUrl::http(cameraIp, QString(), QStringLiteral("/config/system_reboot.cgi"));
}

bool isRebootReply(const QUrl &replyUrl)
{
    // The word stands in rebootUrl's path, system_reboot.cgi, but not in the settings path,
    // network.cgi; a change to either path must keep that difference.
    return replyUrl.toString().contains(QLatin1String("reboot"));
}

} // namespace Etro
