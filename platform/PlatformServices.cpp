#include "platform/PlatformServices.h"

#include "base/AppSettings.h"
#include "base/DottedIPv4.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {
PlatformServices *g_override = nullptr;

// An interface name from the system, but still never passed to a shell.
bool isSafeInterfaceName(const QString &name)
{
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9_.:@-]{1,15}$"));
    return safeName.match(name).hasMatch();
}

QString ipTool()
{
    QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"));
    if (ip.isEmpty())
        ip = QStandardPaths::findExecutable(QStringLiteral("ip"), { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") });
    return ip;
}

// Runs the program to its end, at most timeoutMs, while the window keeps
// turning. Returns its standard output; ok says whether it ended normally.
QByteArray runBounded(const QString &program, const QStringList &arguments, int timeoutMs, bool *ok)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    process.start();
    timer.start(timeoutMs);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    *ok = process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit
        && process.error() == QProcess::UnknownError && process.exitCode() == 0;
    if (process.state() != QProcess::NotRunning) {
        // Reap it in the same loop: a killed tool ends at once.
        process.kill();
        timer.start(1000);
        loop.exec();
    }
    return process.readAllStandardOutput();
}
} // namespace

void PlatformServices::clearArpCache(const QString &interfaceName, int timeoutMs)
{
    if (!isSafeInterfaceName(interfaceName))
        return;
    const QString ip = ipTool();
    if (ip.isEmpty()) {
        qDebug() << "ARP clear: the ip tool is missing";
        return;
    }
    // Waits in a local event loop, so the window keeps painting while the
    // tool runs; a failure is ignored, as a stale entry only slows a reply.
    bool ok = false;
    runBounded(ip, { QStringLiteral("neigh"), QStringLiteral("flush"), QStringLiteral("dev"), interfaceName },
               timeoutMs, &ok);
    if (!ok)
        qDebug() << "ARP clear: the ip tool did not finish cleanly";
}

NeighbourTable::Listing PlatformServices::listNeighbours(const QString &interfaceName, const QString &localAddress,
                                                         int timeoutMs)
{
    NeighbourTable::Listing listing;
    if (isSafeInterfaceName(interfaceName)) {
        const QString ip = ipTool();
        bool ok = false;
        if (!ip.isEmpty()) {
            const QByteArray output = runBounded(
                ip, { QStringLiteral("-4"), QStringLiteral("neigh"), QStringLiteral("show"), QStringLiteral("dev"), interfaceName },
                timeoutMs, &ok);
            if (ok)
                listing.entries = NeighbourTable::parseIpNeighOutput(output);
        }
        if (!ok) {
            QFile table(QStringLiteral("/proc/net/arp"));
            if (table.open(QIODevice::ReadOnly)) {
                listing.entries = NeighbourTable::parseProcNetArp(table.read(1 << 20), interfaceName);
                ok = true;
            }
        }
        listing.read = ok;
    }
    listing.text = NeighbourTable::formatListing(localAddress, QNetworkInterface::interfaceIndexFromName(interfaceName),
                                                 listing.entries);
    return listing;
}

QStringList PlatformServices::pingTerminals()
{
    return { QStringLiteral("x-terminal-emulator"), QStringLiteral("gnome-terminal"), QStringLiteral("konsole"),
             QStringLiteral("xfce4-terminal"), QStringLiteral("xterm") };
}

QStringList PlatformServices::pingTerminalArguments(const QString &terminal, const QString &address)
{
    const QString name = QFileInfo(terminal).fileName();
    const QStringList ping = { QStringLiteral("ping"), address };
    if (name == QLatin1String("gnome-terminal"))
        return QStringList{ QStringLiteral("--") } + ping;
    if (name == QLatin1String("xfce4-terminal"))
        return QStringList{ QStringLiteral("-x") } + ping;
    // xterm, konsole and the Debian alternative all take the command after -e.
    return QStringList{ QStringLiteral("-e") } + ping;
}

bool PlatformServices::launchPing(const QString &address)
{
    // The address ends up on ping's command line: only a plain dotted address
    // may go there, never an option or a host name.
    if (!DottedIPv4::isCanonical(address)) {
        qDebug() << "Ping: not a dotted IPv4 address:" << address;
        return true;
    }
    const auto terminals = pingTerminals();
    for (const QString &terminal : terminals) {
        const QString path = QStandardPaths::findExecutable(terminal);
        if (path.isEmpty())
            continue;
        if (QProcess::startDetached(path, pingTerminalArguments(path, address)))
            return true;
        qDebug() << "Ping: could not start" << path;
    }
    return false;
}

PlatformServices::AutoConnect PlatformServices::startIscsiAutoConnect(const QString &address)
{
    return startScriptForAddress(iscsiAutoConnectScript(), address);
}

QString PlatformServices::iscsiAutoConnectScript()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("iscsi_auto_connect.sh"));
}

PlatformServices::AutoConnect PlatformServices::startScriptForAddress(const QString &scriptPath,
                                                                      const QString &address)
{
    // The address becomes the script's argument: only a plain dotted
    // address, never an option or anything a shell would read.
    if (!DottedIPv4::isCanonical(address))
        return AutoConnect::NotAnAddress;
    if (!QFileInfo(scriptPath).isFile())
        return AutoConnect::ScriptMissing;
    if (!QProcess::startDetached(scriptPath, { address })) {
        qDebug() << "iSCSI auto-connect: could not start" << scriptPath;
        return AutoConnect::StartFailed;
    }
    return AutoConnect::Started;
}

namespace {

// Only a page of a device goes to a browser: an http or https URL, never a
// file, a script or another scheme that a device's data might smuggle in.
bool isWebPage(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
}

} // namespace

bool PlatformServices::openInBrowser(const QUrl &url)
{
    if (!isWebPage(url))
        return false;
    const QString program = AppSettings::webBrowserProgram();
    if (!program.isEmpty()) {
        if (QProcess::startDetached(program, { url.toString(QUrl::FullyEncoded) }))
            return true;
        qDebug() << "Web page: could not start" << program << "- using the default browser";
    }
    return openInDefaultBrowser(url);
}

bool PlatformServices::openInDefaultBrowser(const QUrl &url)
{
    if (!isWebPage(url))
        return false;
    if (!QDesktopServices::openUrl(url))
        qDebug() << "Web page: the desktop could not open" << url.toString();
    return true;
}

PlatformServices &PlatformServices::instance()
{
    static PlatformServices system;
    return g_override ? *g_override : system;
}

void PlatformServices::setInstance(PlatformServices *services)
{
    g_override = services;
}
