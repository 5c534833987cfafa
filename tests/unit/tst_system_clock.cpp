// The PC clock interface: a test clock replaces the system one everywhere it
// is asked for, and the system clock reports the zone's standard offset with
// summer time left out.

#include "base/SystemClock.h"

#include <QtTest>

#include <ctime>

class SystemClockTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void testClockReplacesSystemClock();
    void testClockCanBeChangedWhileInstalled();
    void systemClockFollowsPcZone_data();
    void systemClockFollowsPcZone();

private:
    // Read when the test object is created, before a test changes TZ. A null value means the
    // variable was not set, which cleanup() keeps apart from set but empty.
    QByteArray m_savedTz = qgetenv("TZ");
};

// Runs after each test function and data row, also after a failed one. The installed clocks are
// locals of their tests, so the pointer must be dropped before the next test asks for a clock.
void SystemClockTest::cleanup()
{
    SystemClock::setInstance(nullptr);
    if (m_savedTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", m_savedTz);
    // The C library keeps its own copy of the zone and has to be told to read TZ again.
    tzset();
}

void SystemClockTest::testClockReplacesSystemClock()
{
    // Taken before the test clock is installed, so the last check can show that the very same
    // object comes back.
    SystemClock &system = SystemClock::instance();
    const QDateTime moment(QDate(2024, 2, 29), QTime(23, 59, 58));
    // 20700 seconds are 5 hours 45 minutes, an offset that is not a whole number of hours.
    FixedClock fixed(moment, 20700, false);

    SystemClock::setInstance(&fixed);
    SystemClock &clock = SystemClock::instance();
    QCOMPARE(&clock, static_cast<SystemClock *>(&fixed));
    QCOMPARE(clock.now(), moment);
    QCOMPARE(clock.standardOffsetSeconds(clock.now()), 20700);
    QCOMPARE(clock.isDaylightTime(clock.now()), false);
    QCOMPARE(clock.timeZone().offsetFromUtc(moment), 20700);

    SystemClock::setInstance(nullptr);
    QCOMPARE(&SystemClock::instance(), &system);
}

void SystemClockTest::testClockCanBeChangedWhileInstalled()
{
    FixedClock fixed(QDateTime(QDate(2026, 1, 15), QTime(8, 0)), -10800, false);
    SystemClock::setInstance(&fixed);

    // The changes go through the local object after it was installed; the checks read them through
    // instance(), which must refer to that object and not to a copy.
    fixed.setNow(QDateTime(QDate(2026, 12, 17), QTime(9, 30, 15)));
    fixed.setStandardOffsetSeconds(-10800);
    // Summer time moves only the zone's offset: -10800 + 3600 = -7200, while the standard offset
    // stays at -10800.
    fixed.setDaylightTime(true);

    SystemClock &clock = SystemClock::instance();
    QCOMPARE(clock.now(), QDateTime(QDate(2026, 12, 17), QTime(9, 30, 15)));
    QCOMPARE(clock.standardOffsetSeconds(clock.now()), -10800);
    QCOMPARE(clock.isDaylightTime(clock.now()), true);
    // In its summer time the zone runs one hour ahead of its standard offset.
    QCOMPARE(clock.timeZone().offsetFromUtc(clock.now()), -7200);
}

void SystemClockTest::systemClockFollowsPcZone_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<int>("standardOffset");
    QTest::addColumn<bool>("daylight");

    QTest::newRow("London in summer") << QByteArray("Europe/London")
                                      << QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC) << 0 << true;
    QTest::newRow("London in winter") << QByteArray("Europe/London")
                                      << QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC) << 0 << false;
    QTest::newRow("Kathmandu") << QByteArray("Asia/Kathmandu")
                               << QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC) << 20700 << false;
    // New York is 4 hours behind UTC on this date, but the standard offset leaves summer time out:
    // 5 hours, or -18000 seconds.
    QTest::newRow("New York in summer") << QByteArray("America/New_York")
                                        << QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC) << -18000 << true;
}

void SystemClockTest::systemClockFollowsPcZone()
{
    QFETCH(QByteArray, tz);
    QFETCH(QDateTime, at);
    QFETCH(int, standardOffset);
    QFETCH(bool, daylight);

    if (!QTimeZone::isTimeZoneIdAvailable(tz))
        QSKIP("zone data for this zone is not installed");
    // Both calls are needed before the clock is asked: the first changes the variable, the second
    // makes the C library take it over.
    qputenv("TZ", tz);
    tzset();

    SystemClock &clock = SystemClock::instance();
    QCOMPARE(clock.timeZone().id(), tz);
    QCOMPARE(clock.standardOffsetSeconds(at), standardOffset);
    QCOMPARE(clock.isDaylightTime(at), daylight);
}

QTEST_GUILESS_MAIN(SystemClockTest)
#include "tst_system_clock.moc"
