// The parts of IoManager that write event-log entries: the event-log sink,
// fatal and the device-error bookkeeping.

#include "device/iomanager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "basics/eventtexts.h"
#include "basics/log.h"
#include "basics/logentries.h"

namespace {
// Set while reportDeviceError expands the device-error word. An unnamed bit
// in that word reports device error 2504 from inside the expansion; that
// nested report must not expand the word again, or it would never end.
bool expandingDeviceErrorBits = false;
} // namespace

void IoManager::fatal()
{
    // Building the entry reads settings; should that fail an assertion in
    // turn, the nested fatal ends the program without another entry.
    static std::atomic<bool> ending{false};
    screenOutputsHeld = false;
    if (!ending.exchange(true)) {
        // Straight to the sink: fatal must not emit deviceError.
        reportStatusMessage(LogEntry_Error(LogEntry_Error::ERR_ASSERTION, std::string()));
    }
    prepareExit();
    std::fflush(nullptr);
    // _Exit: fatal may run on the copy thread while the GUI thread still
    // owns every object, so no destructors run.
    std::_Exit(-1);
}

void IoManager::reportStatusMessage(const LogEntry& entry)
{
    if (screenOutputsHeld)
        return;
    static const char* const locations[] = {"[status A]", "[status B]", "[status C]"};
    const int statusClass = entry.getLevel();
    log(0, statusClass >= 0 && statusClass <= 2 ? locations[statusClass] : "[status ", entry.getLine().c_str());
}

void IoManager::reportDeviceError(const LogEntry_Error& e)
{
    if (screenOutputsHeld)
        return;
    if (!expandingDeviceErrorBits) {
        expandingDeviceErrorBits = true;
        const uint32_t bits = vStatus.devErrBits;
        for (const LogEntry::Event& event : getDevErrIdStrs(bits))
            reportStatusMessage(LogEntry_Error(event, bits));
        expandingDeviceErrorBits = false;
    }

    if (!currentDeviceError) {
        currentDeviceError = new LogEntry_Error(e);
    } else {
        std::list<int>& known = currentDeviceError->codes;
        const int code = e.codes.empty() ? -1 : e.codes.front();
        if (std::find(known.begin(), known.end(), code) != known.end())
            return;
        known.push_back(code);
    }
    reportStatusMessage(e);
    emit deviceError(e);
}

void IoManager::resetDeviceError()
{
    delete currentDeviceError;
    currentDeviceError = nullptr;
}
