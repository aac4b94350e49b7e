/*
 * Calls a replaceable, atomically held function pointer for the time, or the system clock while it
 * is null.
 */
#include "basics/clock.h"

#include <atomic>

namespace {
std::atomic<Clock::Source> installedSource{nullptr};
}

QDateTime Clock::now()
{
    const Source source = installedSource.load();
    return source ? source() : QDateTime::currentDateTime();
}

void Clock::setSource(Source source)
{
    installedSource.store(source);
}
