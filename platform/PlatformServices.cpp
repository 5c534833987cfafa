#include "PlatformServices.h"

#include <QDebug>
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

PlatformServices &PlatformServices::instance()
{
    static PlatformServices system;
    return g_override ? *g_override : system;
}

void PlatformServices::setInstance(PlatformServices *services)
{
    g_override = services;
}
