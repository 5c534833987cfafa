/*
 * Redirects the default QSettings store for a test and writes timeouts into it, so
 * useTestSettings() must run before useTimeouts().
 */
#include "TestSettings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

namespace testsupport {

void useTestSettings(const QString &applicationName, const QString &folder, const QString &organizationName)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(organizationName);
    QCoreApplication::setApplicationName(applicationName);
    if (folder.isEmpty())
        return;
    // Affects only QSettings objects created afterwards, so it precedes the clear().
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings().clear();
}

void useTimeouts(int readMs, int commandMs)
{
    QSettings settings;
    const auto set = [&settings](const QString &key, int ms) {
        // useTimeouts(500, 0) stores 500 for reads and removes the command key.
        if (ms > 0)
            settings.setValue(key, ms);
        else
            settings.remove(key);
    };
    set(QStringLiteral("http/timeoutMs"), readMs);
    set(QStringLiteral("http/commandTimeoutMs"), commandMs);
}

} // namespace testsupport
