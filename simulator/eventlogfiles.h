#pragma once

#include <QString>

class LogEntry;

// The event log kept as files in the data directory, so that the log export
// has something to copy. Each log is a pair of files: "<kind>-1.<ext>" takes
// new lines, "<kind>-2.<ext>" holds the lines before them; when the first
// would grow past maxFileSize it becomes the second.
namespace EventLogFiles {

constexpr qint64 maxFileSize = 512 * 1024;

// "<kind>-<part>.<extension>", part 1 or 2.
QString fileName(const char* kind, const char* extension, int part);

// Appends the entry's line to the status log of its class (status_A,
// status_B, status_C) and, for a function-check entry, to the fcheck log.
// Safe from any thread. False when a line could not be written; the first
// such failure is reported on standard error.
bool append(const QString& directory, const LogEntry& entry);

} // namespace EventLogFiles
