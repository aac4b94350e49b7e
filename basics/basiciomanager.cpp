/*
 * Sets up the process-wide input/output object that global::io points to, and with it the log
 * output, the uptime clock and the resource store. The constructor registers the object and starts
 * the clock before it opens the store, because opening the store can already log. The destructor
 * goes the other way and clears global::io last.
 */
#include "basics/basiciomanager.h"

#include <cstdio>

#include "basics/basics.h"
#include "resources/brresources.h"

namespace global {
BasicIoManager* io = nullptr;
}

namespace {
const char* const boldRed = "\033[31;49m\033[1m";
const char* const reset = "\033[0m";
} // namespace

BasicIoManager::BasicIoManager(const QString& bxmlFile, const QString& languagePrefix)
{
    ASSERT(global::io == 0);
    global::io = this;
    uptimeClock.start();
    initBrevantoResources();
    if (!bxmlFile.isEmpty())
        store = new Basics(bxmlFile, languagePrefix);
}

BasicIoManager::~BasicIoManager()
{
    delete store;
    store = nullptr;
    ASSERT(global::io == this);
    global::io = nullptr;
}

const char* BasicIoManager::levelColour(unsigned level)
{
    static const char* const colours[] = {
        "\033[36;49m\033[1m", // 0 cyan
        "\033[34;49m\033[1m", // 1 blue
        "\033[32;49m\033[1m", // 2 green
        "\033[33;49m\033[1m", // 3 yellow
        "\033[31;49m\033[1m", // 4 red
        "\033[35;49m\033[1m", // 5 magenta
    };
    // Levels 0 to 5 have their own colour; 6 and above fall back to bold red.
    return level < sizeof colours / sizeof colours[0] ? colours[level] : boldRed;
}

void BasicIoManager::log(unsigned level, const char* location, const char* message)
{
    // An uptime of 12345 ms is printed as "[  12.345]".
    const unsigned long long up = uptimeMsecs();
    // One formatted write, so lines of other threads never mix into it.
    std::fprintf(stderr, "[%sUP%s][%4llu.%03llu]%s%s%s%s\n", boldRed, reset, up / 1000, up % 1000,
                 location, levelColour(level), message, reset);
}

void BasicIoManager::fatal()
{
    std::fputs("fatal error detected\n", stderr);
}

quint64 BasicIoManager::uptimeUsecs()
{
    // Whole microseconds, rounded down: 1999 ns gives 1. Before the clock is started the result is
    // 0.
    return uptimeClock.isValid() ? quint64(uptimeClock.nsecsElapsed()) / 1000 : 0;
}

quint64 BasicIoManager::uptimeMsecs()
{
    return uptimeClock.isValid() ? quint64(uptimeClock.elapsed()) : 0;
}

Basics& BasicIoManager::basics() const
{
    // Callers that may run without a store must ask hasBasics() first.
    ASSERT(store);
    return *store;
}
