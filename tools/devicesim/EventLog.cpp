/*
 * Appends events as single JSON lines to a file that each open() empties first. write() stores an
 * event as it is given, so callers mask values themselves, with isSecretName() to judge a key and
 * secret() to replace a password.
 */
#include "EventLog.h"

#include <QDateTime>
#include <QJsonDocument>

bool EventLog::open(const QString &path, QString *error)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        *error = QStringLiteral("cannot write the log file %1: %2").arg(path, m_file.errorString());
        return false;
    }
    return true;
}

void EventLog::write(QJsonObject event)
{
    // Without an open file the event is silently dropped, so callers can log unconditionally.
    if (!m_file.isOpen())
        return;
    // Replaces a "ts_ms" the caller may have set; a double holds present-day epoch milliseconds
    // exactly.
    event.insert(QStringLiteral("ts_ms"), double(QDateTime::currentMSecsSinceEpoch()));
    QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact);
    line.append('\n');
    m_file.write(line);
    m_file.flush();
}

void EventLog::close()
{
    if (m_file.isOpen()) {
        m_file.flush();
        m_file.close();
    }
}

QString EventLog::secret(const QString &password)
{
    return password.isEmpty() ? QString() : QStringLiteral("<set>");
}

bool EventLog::isSecretName(const QString &name)
{
    const QString n = name.toLower();
    // "auth" counts only as the whole name, so "authMode" stays readable, while the parts below
    // match anywhere, as in "httpPwd".
    if (n == QLatin1String("auth") || n == QLatin1String("pass"))
        return true;
    for (const char *part : {"pass", "pwd", "secret", "userinfo", "token"}) {
        if (n.contains(QLatin1String(part)))
            return true;
    }
    return false;
}
