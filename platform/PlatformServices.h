#pragma once

#include "platform/NeighbourTable.h"

#include <QString>
#include <QStringList>

class QUrl;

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

    // The neighbour (ARP) table of the interface, read from the kernel
    // (`ip -4 neigh show dev IFACE`, or /proc/net/arp where the ip tool is
    // missing). localAddress heads the listing's text. Waits at most
    // timeoutMs for the tool, serving events meanwhile.
    virtual NeighbourTable::Listing listNeighbours(const QString &interfaceName, const QString &localAddress,
                                                   int timeoutMs);

    // Opens a terminal window in which ping runs on address until the user
    // stops it; the program neither waits for it nor keeps a handle. address
    // must be a canonical dotted IPv4 address (the caller checks; anything
    // else starts nothing). Returns false only when no terminal program could
    // be started, so that the caller can tell the user.
    virtual bool launchPing(const QString &address);

    // Opens a device's web page in the browser program named by the settings
    // (AppSettings::webBrowserProgram), started detached with the URL as its
    // only argument; when none is named or it cannot be started, in the
    // desktop's default browser. Returns false, opening nothing, for a URL
    // that is not a valid http or https URL.
    virtual bool openInBrowser(const QUrl &url);

    // Opens a device's web page in the desktop's default browser only.
    virtual bool openInDefaultBrowser(const QUrl &url);

    // What became of a request to connect the PC to a storage appliance's
    // iSCSI storage.
    enum class AutoConnect {
        Started,        // the script runs, detached; its outcome is its own
        NotAnAddress,   // the address is not a canonical dotted IPv4 address
        ScriptMissing,  // no script beside the program
        StartFailed,    // the script is there but could not be started
    };

    // Starts the script iscsiAutoConnectScript() detached, with address as
    // its one argument (no shell in between), for a canonical dotted IPv4
    // address only. The script does the connecting: it discovers the
    // appliance's iSCSI targets and logs the PC in to them.
    virtual AutoConnect startIscsiAutoConnect(const QString &address);

    // "iscsi_auto_connect.sh" in the program's own folder.
    static QString iscsiAutoConnectScript();
    // The start itself, with the script's path given (tests).
    static AutoConnect startScriptForAddress(const QString &scriptPath, const QString &address);

    // The terminal programs tried for ping, in order of preference.
    static QStringList pingTerminals();
    // Arguments that make the named terminal (a program name or path) run
    // ping on address. Each terminal has its own switch for the command.
    static QStringList pingTerminalArguments(const QString &terminal, const QString &address);

    static PlatformServices &instance();
    // Replaces the services (tests); nullptr restores the system ones. The
    // caller keeps ownership.
    static void setInstance(PlatformServices *services);
};
