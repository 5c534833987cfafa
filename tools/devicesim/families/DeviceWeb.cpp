/*
 * Returns the first port from 1 to 65535 in a fixed key order, so "onvif.httpPort" outranks
 * "http.port", else 80.
 */
#include "DeviceWeb.h"

#include "../Device.h"

namespace DeviceWeb {

int advertisedPort(const Device &device)
{
    for (const char *key : {"onvif.httpPort", "ports.web", "ports.http", "httpPort", "webPort", "http.port"}) {
        const qint64 port = device.number(QLatin1String(key), -1);
        if (port > 0 && port <= 65535)
            return int(port);
    }
    return 80;
}

} // namespace DeviceWeb
