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
// left running. A restarted timer is always found above the bound, which
// allows for the time the action and the reading took, whatever the load;
// one left running is below it unless the thread stalls for 30 ms between
// two adjacent reads.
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
    const int remaining = timer.remainingTime();
    const qint64 bound = interval - taken.elapsed() - 2;
    return timer.isActive() && remaining >= bound;
}

} // namespace TimerCheck
