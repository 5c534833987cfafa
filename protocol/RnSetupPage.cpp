#include "protocol/RnSetupPage.h"

#include "net/DeviceUrl.h"

namespace RnSetupPage {

QByteArray referer(const QString &ip)
{
    return DeviceUrl::http(ip, QString(), QStringLiteral("/cgi-bin/admin/setup_main.cgi")).toEncoded();
}

} // namespace RnSetupPage
