#pragma once

#include <QFile>
#include <QJsonObject>
#include <QString>

// The simulator's record of what it received, sent and changed: one compact
// JSON object per line, flushed at once so that a test reading the file while
// the simulator runs sees every event that has happened.
class EventLog
{
public:
    bool open(const QString &path, QString *error);
    // Adds "ts_ms" (milliseconds since the Unix epoch) and writes one line.
    void write(QJsonObject event);
    void close();

    // Passwords never reach the log: a set one shows as "<set>".
    static QString secret(const QString &password);
    // Names of keys whose values are secrets (passwords, tokens, upgrade
    // credentials), compared without regard to case.
    static bool isSecretName(const QString &name);

private:
    QFile m_file;
};
