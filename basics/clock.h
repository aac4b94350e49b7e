#pragma once

#include <QDateTime>

// The one source of "now" for wall-clock stamps (event-log lines). Tests
// install their own source; everything else reads Clock::now().
class Clock
{
public:
    using Source = QDateTime (*)();

    // The current local date and time, from the installed source.
    static QDateTime now();
    // Null restores the system clock. Safe to read from any thread; install
    // a source before other threads read it.
    static void setSource(Source source);
};
