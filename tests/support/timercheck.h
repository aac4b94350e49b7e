#pragma once

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

// Timers of the code under test, handled by the test itself: no test waits
// for a timer to end.
namespace TimerCheck {

// Ends the running `timer` now, as its interval running out would.
inline bool end(QTimer& timer)
{
    if (!timer.isActive())
        return false;
    if (timer.isSingleShot())
        timer.stop();
    return QMetaObject::invokeMethod(&timer, "timeout");
}

// Whether `action` starts the running `timer` anew, with its whole interval
// ahead. The timer's interval must be long (a second or more). It is made
// precise (a coarse one may end up to 5 % early or late) and started here,
// then runs 30 ms without events, so a restart can be told from a timer
// left running. The time left is read between two readings of the time
// since the action began: a restarted timer has at least the interval less
// the later one left, one left running at most the interval less 30 ms and
// the earlier one. A reading with a stall of 10 ms or more inside it is
// taken again, so a stall cannot make one look like the other.
template <typename Action>
bool restartedBy(QTimer& timer, Action action)
{
    const int interval = timer.interval();
    if (!timer.isActive() || interval < 1000)
        return false;
    timer.setTimerType(Qt::PreciseTimer);
    timer.start();
    while (timer.remainingTime() > interval - 30)
        QTest::qSleep(2);
    QElapsedTimer taken;
    taken.start();
    action();
    qint64 before = 0, after = 0;
    int remaining = 0;
    for (int tries = 0; tries < 100; ++tries) {
        before = taken.elapsed();
        remaining = timer.remainingTime();
        after = taken.elapsed();
        if (after - before < 10)
            break;
    }
    return timer.isActive() && remaining >= interval - after - 2;
}

} // namespace TimerCheck
