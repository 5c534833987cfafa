#include "NamespaceGuard.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Kernels since 6.x give the initial network namespace this fixed inode
// (PROC_NET_INIT_INO).
constexpr ino_t kInitialNetNamespaceInode = 0xEFFFFFF9u;

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

QString errorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Whether this namespace is one that "ip netns add" created (bind-mounted
// under /run/netns): such a namespace is private by construction.
bool isNamedNamespace(const struct stat &self)
{
    const QDir dir(QStringLiteral("/run/netns"));
    for (const QString &name : dir.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        struct stat entry {};
        if (::stat(QFile::encodeName(dir.filePath(name)).constData(), &entry) == 0 && sameFile(entry, self))
            return true;
    }
    return false;
}

} // namespace

bool inInitialNetworkNamespace(QString *why)
{
    struct stat self {};
    if (::stat("/proc/self/ns/net", &self) != 0) {
        *why = QStringLiteral("cannot read /proc/self/ns/net: %1").arg(errorText());
        return true;
    }
    // A lab launcher may name the host's namespace ("dev:ino"); matching it
    // is a refusal whatever else is known.
    const QByteArray hostId = qgetenv("VEXTRA_LAB_HOST_NETNS");
    if (!hostId.isEmpty() && hostId == QByteArray::number(quint64(self.st_dev)) + ':' + QByteArray::number(quint64(self.st_ino))) {
        *why = QStringLiteral("this is the host's network namespace (VEXTRA_LAB_HOST_NETNS)");
        return true;
    }
    struct stat init {};
    if (::stat("/proc/1/ns/net", &init) == 0) {
        if (sameFile(self, init)) {
            *why = QStringLiteral("this is the initial network namespace (the same as PID 1's)");
            return true;
        }
        return false;
    }
    // Sandboxes often hide PID 1's namespaces even from root; fall back to
    // what can still be proven.
    const QString hidden = errorText();
    if (self.st_ino == kInitialNetNamespaceInode) {
        *why = QStringLiteral("this is the initial network namespace (inode %1)").arg(quint64(self.st_ino));
        return true;
    }
    if (isNamedNamespace(self))
        return false;
    *why = QStringLiteral("cannot read /proc/1/ns/net (%1) and this network namespace is not one of /run/netns, "
                          "so it may be the host's").arg(hidden);
    return true;
}
