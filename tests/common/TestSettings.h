#pragma once

#include <QString>

namespace testsupport {

// Keeps a test's settings away from the user's own: QStandardPaths in test
// mode and the test's own organisation and application names. Given a folder
// (a QTemporaryDir the test owns), QSettings files live there and start empty,
// so no value is left over from an earlier run.
void useTestSettings(const QString &applicationName, const QString &folder = QString(),
                     const QString &organizationName = QStringLiteral("VextraLabTests"));

// The two bounds of a device's answer in the test's settings: readMs for a
// read (http/timeoutMs), commandMs for a change (http/commandTimeoutMs);
// 0 leaves that one at its built-in value.
void useTimeouts(int readMs, int commandMs);

} // namespace testsupport
