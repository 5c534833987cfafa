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
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings().clear();
}

} // namespace testsupport
