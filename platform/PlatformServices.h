#pragma once

#include <QString>

// The operating-system programs the tool starts, behind one replaceable
// object so that tests can record the calls instead of running them.
class PlatformServices
{
public:
    virtual ~PlatformServices() = default;

    // Forgets the neighbour (ARP) entries of the interface so that devices
    // whose address changed are reached anew. Best effort: a failure or a
    // missing tool is ignored; never waits longer than timeoutMs.
    virtual void clearArpCache(const QString &interfaceName, int timeoutMs);

    static PlatformServices &instance();
    // Replaces the services (tests); nullptr restores the system ones. The
    // caller keeps ownership.
    static void setInstance(PlatformServices *services);
};
