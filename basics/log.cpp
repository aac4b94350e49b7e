/*
 * Formats location and message into local buffers and passes them to the sink, or to standard
 * error without one.
 */
#include "basics/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "basics/basiciomanager.h"

namespace brlog {

namespace {

void formatMessageV(char* buffer, unsigned size, const char* format, va_list args)
{
    if (size == 0)
        return;
    // Below 3 bytes there is no room for two quotes and the terminator.
    if (format[0] == '"' || size < 3) {
        std::vsnprintf(buffer, size, format, args);
        return;
    }
    // Quote the text, keeping the cut of the whole message at size - 1.
    buffer[0] = '"';
    const int n = std::vsnprintf(buffer + 1, size - 1, format, args);
    // Characters that really fit, since vsnprintf returns the uncut length. With size 1024, 1021
    // characters still get the closing quote; from 1022 on it is dropped. A failed format counts
    // as empty.
    const unsigned inner = n < 0 ? 0u : (unsigned(n) < size - 2 ? unsigned(n) : size - 2);
    if (1 + inner + 1 < size) {
        buffer[1 + inner] = '"';
        buffer[2 + inner] = '\0';
    }
}

} // namespace

void formatMessage(char* buffer, unsigned size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    formatMessageV(buffer, size, format, args);
    va_end(args);
}

void statement(unsigned level, bool callFatal, const char* function, unsigned line,
               const char* format, ...)
{
    char location[BufferSize];
    char message[BufferSize];
    std::snprintf(location, sizeof location, "[%s, %u] ", function, line);
    va_list args;
    va_start(args, format);
    formatMessageV(message, sizeof message, format, args);
    va_end(args);

    if (BasicIoManager* sink = global::io) {
        sink->log(level, location, message);
        // Runs after the line is handed over, so the cause is reported first.
        if (callFatal)
            sink->fatal();
    } else {
        std::fprintf(stderr, "Unpersistent: %s %s\n", location, message);
    }
}

} // namespace brlog
