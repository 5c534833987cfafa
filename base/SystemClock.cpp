/*
 * Answers questions about the time through one process-wide object that can be swapped. Callers go
 * through instance(), whose virtual methods read either the system or the fixed values of a
 * FixedClock.
 */
#include "base/SystemClock.h"

namespace {
SystemClock *g_override = nullptr;
} // namespace

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

QTimeZone SystemClock::timeZone() const
{
    return QTimeZone::systemTimeZone();
}

int SystemClock::standardOffsetSeconds(const QDateTime &at) const
{
    // timeZone() is virtual, so a subclass that overrides it alone changes this answer too.
    return timeZone().standardTimeOffset(at);
}

bool SystemClock::isDaylightTime(const QDateTime &at) const
{
    return timeZone().isDaylightTime(at);
}

SystemClock &SystemClock::instance()
{
    static SystemClock system;
    return g_override ? *g_override : system;
}

void SystemClock::setInstance(SystemClock *clock)
{
    // Only the pointer is kept, so the clock must outlive its use here.
    g_override = clock;
}

FixedClock::FixedClock(const QDateTime &localNow, int standardOffsetSeconds, bool daylight)
    : m_now(localNow)
    , m_standardOffset(standardOffsetSeconds)
    , m_daylight(daylight)
{
}

QDateTime FixedClock::now() const
{
    return m_now;
}

// With a standard offset of 3600 and daylight on, the zone is 7200 seconds ahead of UTC.
QTimeZone FixedClock::timeZone() const
{
    // A zone of one offset cannot say when its summer time runs, so the
    // daylight state is answered by isDaylightTime alone.
    return QTimeZone(m_standardOffset + (m_daylight ? 3600 : 0));
}

int FixedClock::standardOffsetSeconds(const QDateTime &) const
{
    return m_standardOffset;
}

bool FixedClock::isDaylightTime(const QDateTime &) const
{
    return m_daylight;
}
