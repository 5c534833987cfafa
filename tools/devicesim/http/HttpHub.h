#pragma once

#include <QHash>

#include <memory>
#include <vector>

class Device;
class HttpServer;
class SimContext;
class Site;
class QString;

// The HTTP servers of a site: one per device whose entry has "http", made
// and bound before the families start, so that a family's start() can add
// its routes to the servers of its devices.
class HttpHub
{
public:
    HttpHub();
    ~HttpHub();

    bool start(Site &site, SimContext &context, QString *error);
    // The device's server, or nullptr when it has none.
    HttpServer *serverFor(const Device &device) const;
    int count() const { return int(m_servers.size()); }

private:
    std::vector<std::unique_ptr<HttpServer>> m_servers;
    QHash<const Device *, HttpServer *> m_byDevice;
};
