#pragma once

#include <QDate>
#include <QtGlobal>
#include <cstdint>

// Maintenance, safety-check, battery and blower service-life rules, and the
// filter reset. Stateless: every call reads the settings, the input/output
// layer's last battery record and the clock (Clock::now()) afresh. GUI
// thread only.
//
// Deadlines are settings of seconds since 1970-01-01 UTC in 32 bits.

// Where a filter reset comes from.
enum FilterResetSource : int {
    ResetByOperator = 0,
    ResetInFunctionCheck = 1,
};

// Whole days from now to `deadline`, rounded to the nearest day: the hours
// left, truncated, plus 12, divided by 24 (truncating toward zero). 0 for a
// deadline up to 36 hours past, negative beyond.
int daysUntil(int deadline);

bool isMaintenanceDue();
// Never due while "settings/safetyCheckEnabled" is 0.
bool isSafetyCheckDue();
// Five years after its manufacture date, or more than 300 cycles. A date
// word that is no calendar date makes the battery due. Never without battery.
bool isBatteryDue();
// Within 28 days of the age limit, or more than 290 cycles, but not due yet.
bool isBatteryDueSoon();
// The blower runtime has reached the default of
// "settings/remainingBlowerLifeTime" in hours.
bool isBlowerLifeOver();
// Maintenance, safety check, battery or blower, in that order.
bool isServiceRequired();

// Logs the old counters (5021 operator, 5004 function check; nothing for any
// other source), sets the filter runtime to 0 and the filter deadline to 180
// days from now. The settings change before the entry is logged.
void resetFilterWear(FilterResetSource source);

namespace maintenance {

// Filter life after a reset: 180 days.
constexpr int filterLifeSeconds = 15552000;
// Postponement of a suppressed maintenance, in days.
constexpr int suppressionDays = 180;

// Now in seconds since 1970-01-01 UTC, from the one clock.
qint64 now();
// Today's local date, from the one clock.
QDate today();
// A moment as a 32-bit deadline: clamped to the int range, never wrapped.
int toDeadline(qint64 secondsSince1970);
// The deadline `seconds` from now, clamped.
int deadlineIn(qint64 seconds);
// The date of an SBS 1.1 date word (bits 15..9 year - 1980, 8..5 month,
// 4..0 day); an invalid QDate when the word is no calendar date.
QDate batteryManufactureDate(uint16_t word);

} // namespace maintenance
