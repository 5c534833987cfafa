#pragma once

#include <QString>

namespace testsupport {

// Keeps a test's settings away from the user's own: QStandardPaths in test
// mode and the test's own organisation and application names. Given a folder
// (a QTemporaryDir the test owns), QSettings files live there and start empty,
// so no value is left over from an earlier run.
void useTestSettings(const QString &applicationName, const QString &folder = QString(),
                     const QString &organizationName = QStringLiteral("VextraLabTests"));

} // namespace testsupport
