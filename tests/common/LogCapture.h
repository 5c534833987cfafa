#pragma once

// Diagnostic lines kept while a test runs, and the body of a device that
// echoes a request into its answer, for the tests that what a device chose to
// send reaches the log only as a short, masked excerpt.

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Every diagnostic line written while it lives; warnings and worse go on to
// the test's own output as well.
class LogCapture
{
public:
    LogCapture()
    {
        lines().clear();
        previous() = qInstallMessageHandler(&LogCapture::keep);
    }
    ~LogCapture() { qInstallMessageHandler(previous()); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    static QStringList &lines()
    {
        static QStringList kept;
        return kept;
    }

private:
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void keep(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        lines() << message;
        if (type != QtDebugMsg && type != QtInfoMsg && previous())
            previous()(type, context, message);
    }
};

// Installed for a whole test: every diagnostic line still reaches the
// test's output, and the lines written while `keeping` is on are kept in
// `lines` as well, for a test that checks what one run wrote. A test whose
// lines may come from other threads (a vendor library's) reads them through
// snapshot().
class LogTap
{
public:
    bool keeping = false;
    QStringList lines;

    QStringList snapshot() const
    {
        QMutexLocker lock(&m_lock);
        return lines;
    }

    void install()
    {
        active() = this;
        m_previous = qInstallMessageHandler(&LogTap::handle);
    }
    void uninstall()
    {
        if (active() != this)
            return;
        qInstallMessageHandler(m_previous);
        active() = nullptr;
    }
    ~LogTap() { uninstall(); }

private:
    static LogTap *&active()
    {
        static LogTap *tap = nullptr;
        return tap;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        LogTap *tap = active();
        if (!tap)
            return;
        if (tap->keeping) {
            QMutexLocker lock(&tap->m_lock);
            tap->lines << message;
        }
        if (tap->m_previous)
            tap->m_previous(type, context, message);
    }

    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_lock;
};

namespace echolog {

// The password of the account the tests type; it must never reach the log.
inline QString password()
{
    return QStringLiteral("S3cret-pw");
}

// An answer as a device writes it when it echoes the request: the account in
// it, terminal control sequences, and 5,000 characters of filler, far more
// than a log line may carry.
inline QByteArray body()
{
    return "ERROR: GET /cgi-bin/x.cgi?user=admin&pass=" + password().toUtf8() + " \x1b[2J\x07\r\n"
           + QByteArray(5000, 'A') + "\r\n";
}

// The first line that holds the password, a control character or more of the
// filler than the 200-character excerpt can show; empty when there is none.
inline QString offendingLine(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (line.contains(password()) || line.contains(QString(201, QLatin1Char('A'))))
            return line;
        for (const QChar c : line) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return line;
        }
    }
    return QString();
}

// Whether some line shows the excerpt: the echoed request with its password
// masked.
inline bool showsExcerpt(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (line.contains(QLatin1String("pass=*** [2J")))
            return true;
    }
    return false;
}

} // namespace echolog
