/*
 * Guards lab tests and gives them access to the lab. The guard compares network namespace
 * identities as text, first with PID 1's and, where that cannot be read, with what the environment
 * variables say. The other accessors read their settings from the environment at each call, so an
 * unset variable shows up as an empty string or list rather than an error. The simulator's log is
 * read whole and parsed line by line, and the waiting helper repeats that read until its predicate
 * holds or time runs out.
 */
#include "LabEnvironment.h"

#include "base/ProcessState.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QtGlobal>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace lab {

namespace {

// Recent kernels give the initial network namespace this fixed inode.
constexpr qulonglong kInitialNetNamespaceInode = 0xEFFFFFF9u;

// A namespace handle's identity, "dev:inode", in the form labnet exports.
bool namespaceId(const QByteArray &path, QString *id, QString *error)
{
    // stat() follows the handle's link, so the device and inode are those of the namespace itself;
    // two paths to one namespace give equal strings.
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) {
        *error = QStringLiteral("cannot read %1: %2")
                     .arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    *id = QStringLiteral("%1:%2")
              .arg(static_cast<qulonglong>(st.st_dev))
              .arg(static_cast<qulonglong>(st.st_ino));
    return true;
}

void setReason(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

QStringList nonEmptyParts(const QString &text, QChar separator)
{
    QStringList parts;
    for (const QString &part : text.split(separator)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts << trimmed;
    }
    return parts;
}

} // namespace

bool inPrivateNetworkNamespace(QString *why)
{
    QString self;
    QString error;
    if (!namespaceId("/proc/self/ns/net", &self, &error)) {
        setReason(why, error);
        return false;
    }

    QString init;
    // Kept apart from error so that the later refusals can still open with why PID 1 was
    // unreadable.
    QString initError;
    // When PID 1's handle is readable its answer is final, and the environment variables are not
    // consulted.
    if (namespaceId("/proc/1/ns/net", &init, &initError)) {
        if (init == self) {
            setReason(why, QStringLiteral("this process shares PID 1's network namespace"));
            return false;
        }
        return true;
    }

    // PID 1 may belong to a supervisor we may not inspect even as root. Then
    // trust only what can be checked: we sit in the namespace labnet named,
    // and that is neither the namespace labnet itself started in nor the
    // kernel's initial one.
    if (self.section(QLatin1Char(':'), 1).toULongLong() == kInitialNetNamespaceInode) {
        setReason(why, QStringLiteral("this is the kernel's initial network namespace"));
        return false;
    }
    const QByteArray name = qgetenv("VEXTRA_LAB_NETNS");
    const QString host = qEnvironmentVariable("VEXTRA_LAB_HOST_NETNS");
    // A slash is refused because the name is appended to /run/netns/: "../../proc/self/ns/net"
    // would lead back to this process's own handle and match itself.
    if (name.isEmpty() || name.contains('/') || host.isEmpty()) {
        setReason(why, initError + QStringLiteral(", and VEXTRA_LAB_NETNS/VEXTRA_LAB_HOST_NETNS are not set"));
        return false;
    }
    QString named;
    if (!namespaceId("/run/netns/" + name, &named, &error)) {
        setReason(why, initError + QStringLiteral(", and ") + error);
        return false;
    }
    if (named != self) {
        setReason(why, QStringLiteral("not inside the lab namespace %1").arg(QString::fromLocal8Bit(name)));
        return false;
    }
    // Compared as text, so the variable must hold the same decimal "dev:inode" form that
    // namespaceId builds.
    if (host == self) {
        setReason(why, QStringLiteral("the lab namespace is the one labnet started in"));
        return false;
    }
    return true;
}

QString refusalReason()
{
    // Only the exact value "1" passes; "true" or "yes" is refused like an unset variable.
    if (qgetenv("VEXTRA_LAB") != "1")
        return QStringLiteral("VEXTRA_LAB is not set");
    QString why;
    if (!inPrivateNetworkNamespace(&why))
        return why;
    return {};
}

QString simLogPath()
{
    return qEnvironmentVariable("VEXTRA_SIM_LOG");
}

QStringList pcAddresses()
{
    return nonEmptyParts(qEnvironmentVariable("VEXTRA_LAB_PC_ADDRS"), QLatin1Char(','));
}

QString interfaceName()
{
    return qEnvironmentVariable("VEXTRA_LAB_IFACE");
}

QString siteFile()
{
    return qEnvironmentVariable("VEXTRA_LAB_SITE");
}

QString tvtSdkScript()
{
    return qEnvironmentVariable("VEXTRA_LAB_TVT_SDK_SCRIPT");
}

QStringList siteAddresses()
{
    // The variable holds the path of a file with one address per line, not the addresses
    // themselves.
    QFile file(qEnvironmentVariable("VEXTRA_LAB_SITE_IPS"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return nonEmptyParts(QString::fromLatin1(file.readAll()), QLatin1Char('\n'));
}

QList<QJsonObject> parseJsonLines(const QByteArray &text)
{
    QList<QJsonObject> objects;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error == QJsonParseError::NoError && doc.isObject()) {
            objects << doc.object();
            continue;
        }
        // Text ending in a newline splits into a final empty piece, so a complete line is never
        // the last index. Two lines with the second cut short give two pieces, and index 1 is
        // dropped silently; once its newline is there it is index 1 of three and would warn.
        const bool unfinishedLastLine = i == lines.size() - 1;
        if (!unfinishedLastLine)
            qWarning("simulator log line %d is not a JSON object: %s", i + 1,
                     qPrintable(error.errorString()));
    }
    return objects;
}

QList<QJsonObject> readSimLog()
{
    // An unopenable log reads as no events, so waitForSimLog can start before the file exists.
    QFile file(simLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseJsonLines(file.readAll());
}

bool waitForSimLog(const std::function<bool(const QList<QJsonObject> &)> &pred, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Tested before the deadline, so pred runs at least once even with a zero timeout, and
        // sees the log from its beginning each time, not just new events.
        if (pred(readSimLog()))
            return true;
        if (deadline.hasExpired())
            return false;
        // With 20 ms left it waits 20 rather than 50.
        QTest::qWait(int(qMin<qint64>(50, deadline.remainingTime())));
    }
}

bool selectLabInterface(const QString &name)
{
    // A list that is already filled is not refreshed, so an interface added since then is not
    // found.
    if (nicList.isEmpty())
        refreshNicList();
    for (int i = 0; i < nicList.size(); ++i) {
        if (nicList.at(i).name() == name) {
            // The selection is a position in nicList, so it holds only while that order stands;
            // when no name matches, the earlier selection is left as it was.
            selectedNicIndex = i;
            return true;
        }
    }
    return false;
}

} // namespace lab
