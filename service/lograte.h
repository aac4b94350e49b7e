#pragma once

#include <QTimer>

#include "basics/log.h"

// Log lines of one kind that a client can cause without end (a script that
// connects and closes in a loop): the first few of an interval are logged
// one by one, the rest counted and told in one line when the interval ends.
class LogRate
{
public:
    enum : int { DefaultLines = 5, DefaultIntervalMs = 1000 };

    // `what` completes the summary: "service: <n> more <what> in <ms> ms".
    LogRate(unsigned level, const char* what) : level(level), what(what)
    {
        interval.setSingleShot(true);
        interval.setInterval(DefaultIntervalMs);
        QObject::connect(&interval, &QTimer::timeout, [this] { intervalEnded(); });
    }

    // True when this line is to be logged; otherwise it was counted.
    bool allow()
    {
        if (!interval.isActive()) {
            logged = 0;
            interval.start();
        }
        if (logged < DefaultLines) {
            ++logged;
            return true;
        }
        ++counted;
        return false;
    }

    void setInterval(int msecs) { interval.setInterval(msecs); }
    QTimer& timer() { return interval; }

private:
    void intervalEnded()
    {
        if (counted == 0)
            return;
        LOG(level, "service: %d more %s in %d ms", counted, what, interval.interval());
        // Still flooding: the next interval starts with its lines spent.
        counted = 0;
        logged = DefaultLines;
        interval.start();
    }

    const unsigned level;
    const char* const what;
    QTimer interval;
    int logged = 0;
    int counted = 0;
};
