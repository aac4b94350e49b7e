#pragma once

#include <QObject>
#include <QTimer>

#include "basics/singleinstance.h"

// The mutual watchdog with the co-processor: while enabled it sends a
// heartbeat (command 105) every 500 ms and expects the co-processor's
// heartbeat (IoManager::event_WDfeed) at least every 1600 ms, else it raises
// device error 2502, again every 1600 ms while the heartbeat stays away.
// A member of the IoManager; only one may exist.
class Watchdog : public QObject, public SingleInstance<Watchdog>
{
    Q_OBJECT
public:
    enum : int { FeedInterval = 500, TriggerInterval = 1600 };

    explicit Watchdog(QObject* parent = nullptr);
    // Disables first, so command 104 goes out also at the end of the program.
    ~Watchdog() override;

    bool isEnabled() const { return m_feedTimer.isActive(); }
    // Tests shorten the two periods.
    void setIntervals(int feedMsecs, int triggerMsecs);
    QTimer& triggerTimer() { return m_triggerTimer; }

    // While set, no heartbeat is sent (service command).
    bool suppressHeartbeat = false;
    // While set, every heartbeat sent and received is logged (service command).
    bool visualize = false;

public slots:
    void enable();
    void disable();

private slots:
    void feed();
    void trigger();
    void feedFromM4();

private:
    QTimer m_feedTimer;
    QTimer m_triggerTimer;
};
