#include "platform/vendor/VendorLibraryLocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace VendorLibraryLocator {

QStringList candidates(const QString &baseName, const QString &exactFile)
{
    if (!exactFile.isEmpty())
        return { exactFile };

    QStringList names;
    // applicationDirPath() needs an application object; without one only the
    // system path is searched.
    if (QCoreApplication::instance()) {
        const QDir appDir(QCoreApplication::applicationDirPath());
        names << appDir.filePath(baseName) << appDir.filePath(QStringLiteral("lib/") + baseName);
    }
    // A bare name lets the dynamic loader search the system's library path.
    names << baseName;
    return names;
}

std::unique_ptr<QLibrary> open(const QString &baseName, const QString &exactFile, QString *report)
{
    QString lastError;
    const QStringList names = candidates(baseName, exactFile);
    for (const QString &name : names) {
        auto library = std::make_unique<QLibrary>(name);
        if (library->load()) {
            if (report)
                *report = QStringLiteral("loaded from %1").arg(library->fileName());
            return library;
        }
        lastError = library->errorString();
    }
    if (report)
        *report = QStringLiteral("library not found (tried %1; %2)").arg(names.join(QStringLiteral(", ")), lastError);
    return nullptr;
}

} // namespace VendorLibraryLocator
