#pragma once

// Names of the bits of the co-processor's device-error, service and debug
// words, and the single header lines of the event log. The per-category
// tables live with their entry types (basics/logentries.h).

#include <cstdint>
#include <string>
#include <vector>

#include "basics/logentry.h"

// The record of one bit. A bit without a name reports device error 2504 and
// gives the default record.
LogEntry::Event getDevErrIdStr(unsigned bit);
LogEntry::Event getServiceIdStr(unsigned bit);
LogEntry::Event getDebugIdStr(unsigned bit);

// The description of bit `bit` of the co-processor's alarm word
// (ML::AlarmId); null beyond the named bits.
const char* getAlarmIdDescription(unsigned bit);

// One record per set bit, lowest first; empty for 0.
std::vector<LogEntry::Event> getDevErrIdStrs(uint32_t bits);
std::vector<LogEntry::Event> getServiceIdStrs(uint32_t bits);
std::vector<LogEntry::Event> getDebugIdStrs(uint32_t bits);

// Every named bit, in bit order (21, 23 and 15 records).
std::vector<LogEntry::Event> getAllDevErrIdStrs();
std::vector<LogEntry::Event> getAllServiceIdStrs();
std::vector<LogEntry::Event> getAllDebugIdStrs();

// The header line of one category ("power", "error", ..., "state") without
// line end; empty for an unknown category.
const std::string& eventLogHeaderLine(const std::string& category);
