#include "platform/PlatformServices.h"

#include "base/DottedIPv4.h"

#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {
PlatformServices *g_override = nullptr;
}

void PlatformServices::clearArpCache(const QString &interfaceName, int timeoutMs)
{
    // An interface name from the system, but still never passed to a shell.
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9_.:@-]{1,15}$"));
    if (!safeName.match(interfaceName).hasMatch())
        return;
    QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"));
    if (ip.isEmpty())
        ip = QStandardPaths::findExecutable(QStringLiteral("ip"), { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") });
    if (ip.isEmpty()) {
        qDebug() << "ARP clear: the ip tool is missing";
        return;
    }
    QProcess process;
    process.setProgram(ip);
    process.setArguments({ QStringLiteral("neigh"), QStringLiteral("flush"), QStringLiteral("dev"), interfaceName });
    process.start();
    if (!process.waitForStarted(timeoutMs))
        return;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
    }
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

PlatformServices &PlatformServices::instance()
{
    static PlatformServices system;
    return g_override ? *g_override : system;
}

void PlatformServices::setInstance(PlatformServices *services)
{
    g_override = services;
}
