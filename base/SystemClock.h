#pragma once

#include <QDateTime>
#include <QTimeZone>

// The PC's clock, its time zone and its daylight-saving state, behind one
// replaceable object so that tests can set the moment and the zone instead
// of depending on the machine they run on.
class SystemClock
{
public:
    virtual ~SystemClock() = default;

    // The PC's current local date and time.
    virtual QDateTime now() const;
    // The PC's time zone.
    virtual QTimeZone timeZone() const;
    // The zone's offset from UTC in seconds at the given moment, daylight
    // saving excluded: a PC in summer time still yields its winter offset.
    virtual int standardOffsetSeconds(const QDateTime &at) const;
    // Whether the given moment lies in daylight-saving time in the PC's zone.
    virtual bool isDaylightTime(const QDateTime &at) const;

    static SystemClock &instance();
    // Replaces the clock (tests); nullptr restores the system one. The
    // caller keeps ownership.
    static void setInstance(SystemClock *clock);
};

// A clock that stands still at a given moment in a zone of fixed offsets,
// for tests that need a known PC clock.
class FixedClock : public SystemClock
{
public:
    FixedClock(const QDateTime &localNow, int standardOffsetSeconds, bool daylight);

    void setNow(const QDateTime &localNow) { m_now = localNow; }
    void setStandardOffsetSeconds(int seconds) { m_standardOffset = seconds; }
    void setDaylightTime(bool daylight) { m_daylight = daylight; }

    QDateTime now() const override;
    QTimeZone timeZone() const override;
    int standardOffsetSeconds(const QDateTime &at) const override;
    bool isDaylightTime(const QDateTime &at) const override;

private:
    QDateTime m_now;
    int m_standardOffset;
    bool m_daylight;
};
