/*
 * Builds and binds an HTTP server for each device whose settings enable one, stopping at the first
 * bad setting or failed bind, and keeps a lookup from device to server.
 */
#include "HttpHub.h"

#include "../Site.h"
#include "HttpServer.h"

HttpHub::HttpHub() = default;
HttpHub::~HttpHub() = default;

bool HttpHub::start(Site &site, SimContext &context, QString *error)
{
    for (const auto &device : site.devices()) {
        HttpSettings settings;
        if (!HttpSettings::read(*device, &settings, error))
            return false;
        if (!settings.enabled)
            continue;
        auto server = std::make_unique<HttpServer>(*device, settings, context);
        if (!server->listen(error))
            return false;
        // The map only borrows the pointer; m_servers owns the server.
        m_byDevice.insert(device.get(), server.get());
        m_servers.push_back(std::move(server));
    }
    return true;
}

HttpServer *HttpHub::serverFor(const Device &device) const
{
    return m_byDevice.value(&device);
}
