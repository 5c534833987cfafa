// Pauses between sends serve events, and a cancelled pacer stops a run of
// pauses at once.

#include "net/Pacer.h"

#include <QTimer>
#include <QtTest>

class TestPacer : public QObject
{
    Q_OBJECT

private slots:
    void eventsAreServedDuringAPause()
    {
        Pacer pacer;
        int served = 0;
        QTimer::singleShot(0, this, [&served] { ++served; });
        QTimer::singleShot(5, this, [&served] { ++served; });
        QVERIFY(pacer.pause(50));
        QCOMPARE(served, 2);
    }

    void cancelEndsThePauseAndTheOnesAfter()
    {
        Pacer pacer;
        bool pauseEnded = false;
        QTimer::singleShot(10, this, [&pacer] { pacer.cancel(); });
        // Far longer than the test may take: only the cancel can end it.
        QTimer::singleShot(0, this, [&] {
            QVERIFY(!pacer.pause(600000));
            pauseEnded = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(pauseEnded, 60000);
        QVERIFY(pacer.isCancelled());
        QVERIFY(!pacer.pause(600000));   // returns at once
        pacer.reset();
        QVERIFY(pacer.pause(1));
    }

    void nestedPausesAllEnd()
    {
        Pacer pacer;
        bool innerEnded = false;
        bool outerResult = true;
        QTimer::singleShot(0, this, [&] {
            QTimer::singleShot(0, this, [&] {
                QTimer::singleShot(10, this, [&pacer] { pacer.cancel(); });
                pacer.pause(600000);
                innerEnded = true;
            });
            outerResult = pacer.pause(600000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(innerEnded, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!outerResult, 60000);
    }
};

QTEST_GUILESS_MAIN(TestPacer)
#include "tst_pacer.moc"
