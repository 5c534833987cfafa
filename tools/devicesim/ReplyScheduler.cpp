#include "ReplyScheduler.h"

#include <algorithm>
#include <vector>

ReplyScheduler::ReplyScheduler(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ReplyScheduler::runDue);
}

void ReplyScheduler::after(int delayMs, std::function<void()> job)
{
    m_jobs.emplace(nowMs() + std::max(0, delayMs), std::move(job));
    arm();
}

void ReplyScheduler::runDue()
{
    // Jobs may schedule further jobs; those wait for the next pass even when
    // already due, so a job that re-schedules itself cannot starve the loop.
    const qint64 now = nowMs();
    const auto end = m_jobs.upper_bound(now);
    std::vector<std::function<void()>> due;
    for (auto it = m_jobs.begin(); it != end; ++it)
        due.push_back(std::move(it->second));
    m_jobs.erase(m_jobs.begin(), end);
    for (auto &job : due)
        job();
    arm();
}

void ReplyScheduler::arm()
{
    if (m_jobs.empty()) {
        m_timer.stop();
        return;
    }
    const qint64 wait = std::max<qint64>(0, m_jobs.begin()->first - nowMs());
    m_timer.start(int(std::min<qint64>(wait, 60000)));
}
