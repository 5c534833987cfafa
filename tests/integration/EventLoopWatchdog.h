#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>

// Measures how long the GUI thread's event loop goes without serving a
// timer: a short repeating timer notes when it fires, and the largest gap
// between two firings is how long the window could not have painted. The run
// is cut into named phases, so that the parts of a scan that are designed to
// block can be told from those that must not.
class EventLoopWatchdog : public QObject
{
public:
    struct Phase
    {
        QString name;
        qint64 startMs = 0;
        qint64 lengthMs = 0;
        qint64 largestGapMs = 0;
        int ticks = 0;
    };

    explicit EventLoopWatchdog(int intervalMs = 20, QObject *parent = nullptr)
        : QObject(parent)
    {
        m_timer.setInterval(intervalMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    void start(const QString &firstPhase)
    {
        m_clock.start();
        m_phases.clear();
        m_lastTickMs = 0;
        m_phases.append(Phase{ firstPhase, 0, 0, 0, 0 });
        m_timer.start();
    }

    // Ends the current phase now and begins the next. A gap in progress is
    // split at this moment: what came before belongs to the old phase.
    void mark(const QString &nextPhase)
    {
        if (m_phases.isEmpty())
            return;
        closeCurrent();
        m_phases.append(Phase{ nextPhase, m_clock.elapsed(), 0, 0, 0 });
        m_lastTickMs = m_clock.elapsed();
    }

    void stop()
    {
        if (m_phases.isEmpty() || !m_timer.isActive())
            return;
        m_timer.stop();
        closeCurrent();
    }

    const QList<Phase> &phases() const { return m_phases; }

    Phase phase(const QString &name) const
    {
        for (const Phase &p : m_phases) {
            if (p.name == name)
                return p;
        }
        return Phase{ name, -1, -1, -1, 0 };
    }

    QString report() const
    {
        QStringList lines;
        for (const Phase &p : m_phases)
            lines << QStringLiteral("%1: %2 ms long, largest event-loop gap %3 ms, %4 ticks")
                         .arg(p.name).arg(p.lengthMs).arg(p.largestGapMs).arg(p.ticks);
        return lines.join(QLatin1Char('\n'));
    }

private:
    void tick()
    {
        if (m_phases.isEmpty())
            return;
        const qint64 now = m_clock.elapsed();
        Phase &current = m_phases.last();
        current.largestGapMs = std::max(current.largestGapMs, now - m_lastTickMs);
        ++current.ticks;
        m_lastTickMs = now;
    }

    void closeCurrent()
    {
        Phase &current = m_phases.last();
        const qint64 now = m_clock.elapsed();
        current.largestGapMs = std::max(current.largestGapMs, now - m_lastTickMs);
        current.lengthMs = now - current.startMs;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    QList<Phase> m_phases;
    qint64 m_lastTickMs = 0;
};
