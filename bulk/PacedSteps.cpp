/*
 * Runs queued steps one at a time on the thread's event loop, except that a step queued while
 * nothing runs or waits starts inside queue() itself.
 */
#include "bulk/PacedSteps.h"

PacedSteps::PacedSteps(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PacedSteps::runNext);
}

void PacedSteps::queue(std::function<void()> step, int pauseMs)
{
    m_steps.append({ std::move(step), pauseMs });
    if (!m_running && !m_timer.isActive())
        runNext();
}

void PacedSteps::clear()
{
    m_timer.stop();
    m_steps.clear();
}

bool PacedSteps::isBusy() const
{
    return m_running || m_timer.isActive() || !m_steps.isEmpty();
}

void PacedSteps::runNext()
{
    if (m_steps.isEmpty()) {
        emit idle();
        return;
    }
    const auto step = m_steps.takeFirst();
    // Set so that a step calling queue() only appends to the list instead of nesting.
    m_running = true;
    step.first();
    m_running = false;
    m_timer.start(qMax(0, step.second));
}
