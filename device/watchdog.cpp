/*
 * Runs two timers: one sends heartbeats to the co-processor, the other reports a device error
 * unless a heartbeat coming back restarts it in time. enable() and disable() switch both together,
 * so the feed timer alone tells whether supervision is on.
 */
#include "device/watchdog.h"

#include "basics/log.h"
#include "basics/logentries.h"
#include "device/iomanager.h"

namespace {
enum : uint16_t { CmdWatchdogOn = 103, CmdWatchdogOff = 104, CmdHeartbeat = 105 };

void send(uint16_t command)
{
    if (IoManager* io = IoManager::instance())
        io->sendCommand(Icc::Cmd(command, 0));
}
} // namespace

Watchdog::Watchdog(QObject* parent) : QObject(parent)
{
    ASSERT(connect(&m_feedTimer, &QTimer::timeout, this, &Watchdog::feed));
    ASSERT(connect(&m_triggerTimer, &QTimer::timeout, this, &Watchdog::trigger));
    // Built inside the IoManager's constructor: the instance is already an
    // IoManager there.
    ASSERT(IoManager::instance() &&
           connect(IoManager::instance(), &IoManager::event_WDfeed, this, &Watchdog::feedFromM4));
    setIntervals(FeedInterval, TriggerInterval);
}

Watchdog::~Watchdog()
{
    disable();
}

void Watchdog::setIntervals(int feedMsecs, int triggerMsecs)
{
    m_feedTimer.setInterval(feedMsecs);
    m_triggerTimer.setInterval(triggerMsecs);
}

void Watchdog::enable()
{
    // A repeated call changes nothing; restarting the timers here would push back the running
    // deadline.
    if (m_feedTimer.isActive())
        return;
    m_feedTimer.start();
    m_triggerTimer.start();
    send(CmdWatchdogOn);
    LOG(1, "Watchdog enabled.");
}

void Watchdog::disable()
{
    m_feedTimer.stop();
    m_triggerTimer.stop();
    send(CmdWatchdogOff);
    LOG(1, "Watchdog disabled.");
}

void Watchdog::feed()
{
    if (suppressHeartbeat)
        return;
    send(CmdHeartbeat);
    if (visualize)
        LOG(1, "Sending EpcCmd_WDfeed");
}

void Watchdog::feedFromM4()
{
    // A heartbeat that arrives after disable() must not start the trigger timer again, or a device
    // error would follow.
    if (!isEnabled())
        return;
    // Starting a running QTimer begins its full interval anew: a heartbeat at 1500 ms moves the
    // deadline from 1600 to 3100 ms.
    m_triggerTimer.start();
    if (visualize)
        LOG(1, "Feed from M4");
}

void Watchdog::trigger()
{
    if (IoManager* io = IoManager::instance())
        io->reportDeviceError(LogEntry_Error(LogEntry_Error::ERR_WATCHDOG, std::string()));
    LOG(1, "Watchdog triggered: M4 not responding.");
}
