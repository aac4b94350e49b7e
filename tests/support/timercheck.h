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
// then runs a few milliseconds without events, so a restart can be told
// from a timer left running. Whatever the machine's load, a timer left
// running ends up below the bound and a restarted one above it: the bound
// allows for the time the action and the reading took.
template <typename Action>
bool restartedBy(QTimer& timer, Action action)
{
    const int interval = timer.interval();
    if (!timer.isActive() || interval < 1000)
        return false;
    timer.setTimerType(Qt::PreciseTimer);
    timer.start();
    while (timer.remainingTime() > interval - 10)
        QTest::qSleep(2);
    QElapsedTimer taken;
    taken.start();
    action();
    const int remaining = timer.remainingTime();
    const qint64 bound = interval - taken.elapsed() - 2;
    return timer.isActive() && remaining >= bound;
}

} // namespace TimerCheck
