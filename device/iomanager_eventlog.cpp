// The parts of IoManager that write event-log entries. The device-error
// entries (LogEntry_Error) come with the event log; until then fatal and the
// device-error bookkeeping keep the interface and do the part that needs no
// entry.

#include "device/iomanager.h"

#include <cstdio>
#include <cstdlib>

#include "basics/log.h"
#include "basics/logentry.h"

void IoManager::fatal()
{
    // TODO(event log): report LogEntry_Error 2503 through reportStatusMessage
    // first.
    prepareExit();
    std::fflush(nullptr);
    // _Exit: fatal may run on the copy thread while the GUI thread still
    // owns every object, so no destructors run.
    std::_Exit(-1);
}

void IoManager::reportStatusMessage(const LogEntry& entry)
{
    static const char* const locations[] = {"[status A]", "[status B]", "[status C]"};
    const int statusClass = entry.getLevel();
    log(0, statusClass >= 0 && statusClass <= 2 ? locations[statusClass] : "[status ", entry.getLine().c_str());
}

void IoManager::reportDeviceError(const LogEntry_Error&)
{
    // TODO(event log): the per-bit entries of devErrBits, the current device
    // error with its code list, and deviceError once per new code.
    LOG(3, "device error reported before the event log exists");
}

void IoManager::resetDeviceError()
{
    // TODO(event log): delete currentDeviceError (nothing creates one yet).
    currentDeviceError = nullptr;
}
