#pragma once

#include <QDateTime>

#include "basics/clock.h"

// Installs a settable "now" as the source of Clock::now() for its lifetime.
// One at a time.
class FakeClock
{
public:
    explicit FakeClock(const QDateTime& start)
    {
        current() = start;
        Clock::setSource(&read);
    }
    ~FakeClock() { Clock::setSource(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void set(const QDateTime& now) { current() = now; }
    void advance(qint64 seconds) { current() = current().addSecs(seconds); }
    QDateTime now() const { return current(); }
    qint64 secondsSince1970() const { return current().toSecsSinceEpoch(); }

private:
    static QDateTime& current()
    {
        static QDateTime now;
        return now;
    }
    static QDateTime read() { return current(); }
};
