#include "net/Pacer.h"

#include <QEventLoop>
#include <QTimer>

Pacer::Pacer(QObject *parent)
    : QObject(parent)
{
}

Pacer::~Pacer()
{
    cancel();
}

bool Pacer::pause(int ms)
{
    if (m_cancelled)
        return false;
    if (ms <= 0)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    m_running.append(&loop);
    timer.start(ms);
    loop.exec(QEventLoop::AllEvents);
    m_running.removeOne(&loop);
    return !m_cancelled;
}

void Pacer::cancel()
{
    m_cancelled = true;
    // Pauses can nest when an event served by one starts another; every one
    // of them ends.
    for (QEventLoop *loop : qAsConst(m_running))
        loop->quit();
}
