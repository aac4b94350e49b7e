#pragma once

// The four log statements of the device software. Each formats a location
// "[<function signature>, <line>] " and a message into two fixed 1024-byte
// buffers and hands them to the sink (global::io). Without a sink the pair
// goes to standard error as "Unpersistent: ..." and nothing else happens.
//
// Messages appear in double quotes: LOG(1, "Watchdog enabled.") prints
// "\"Watchdog enabled.\"". A format that already starts with a double quote
// is taken as it is, so LOG(1, "\"Watchdog enabled.\"") prints the same.
//
//   LOG(level, format, ...)  level 0 event log, 1 info, 2 notice, 3 warning,
//                            4 fatal (prefer FATAL for that)
//   CHECK_CALL(test)         test holds on failure: logs "call "<test>"
//                            returned 1." at level 3 and goes on
//   FATAL(format, ...)       level 4, then the fatal hook
//   ASSERT(expression)       level 4 "Assertion "<expression>" failed.",
//                            then the fatal hook; the expression runs once,
//                            so connections are made inside it

namespace brlog {

enum : unsigned { BufferSize = 1024 };

// Formats the location and the (quoted) message and reports them; with
// `callFatal` the sink's fatal hook runs after the line.
void statement(unsigned level, bool callFatal, const char* function, unsigned line,
               const char* format, ...) __attribute__((format(printf, 5, 6)));

// The message formatting of statement(), exposed for tests: wraps the
// formatted text in double quotes unless the format starts with one; the
// result is cut to size - 1 characters.
void formatMessage(char* buffer, unsigned size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

} // namespace brlog

#define LOG(level, ...) \
    ::brlog::statement(static_cast<unsigned>(level), false, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)

#define FATAL(...) ::brlog::statement(4u, true, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)

#define ASSERT(expression)                                                                   \
    do {                                                                                     \
        if (!(expression))                                                                   \
            ::brlog::statement(4u, true, __PRETTY_FUNCTION__, __LINE__,                      \
                               "Assertion \"%s\" failed.", #expression);                     \
    } while (0)

#define CHECK_CALL(test)                                                                     \
    do {                                                                                     \
        const int brCheckResult_ = static_cast<bool>(test) ? 1 : 0;                          \
        if (brCheckResult_)                                                                  \
            ::brlog::statement(3u, false, __PRETTY_FUNCTION__, __LINE__,                     \
                               "call \"%s\" returned %d.", #test, brCheckResult_);           \
    } while (0)
