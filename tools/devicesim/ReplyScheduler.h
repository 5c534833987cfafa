#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>

// Runs delayed work (replies, end of a reboot) on the simulator clock. A site
// of thousands of devices schedules thousands of replies per probe; one timer
// over an ordered queue keeps that cheap and keeps jobs with the same due time
// in the order they were scheduled.
class ReplyScheduler : public QObject
{
    Q_OBJECT
public:
    explicit ReplyScheduler(QObject *parent = nullptr);

    qint64 nowMs() const { return m_clock.elapsed(); }
    void after(int delayMs, std::function<void()> job);
    int pending() const { return int(m_jobs.size()); }

private:
    void runDue();
    void arm();

    QElapsedTimer m_clock;
    QTimer m_timer;
    std::multimap<qint64, std::function<void()>> m_jobs;
};
