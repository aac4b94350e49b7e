#pragma once

#include <QObject>
#include <QTimer>
#include <memory>
#include <utility>
#include <vector>

#include "alarms/alarm.h"
#include "basics/log.h"
#include "device/icc.h"
#include "simulator/tlt.h"

// Owns every alarm of the device, keeps the active ones ordered by priority
// (most urgent first), rotates alarms that share the top priority every
// 3000 ms and writes one alarm entry to the event log for each change.
class AlarmManager : public QObject
{
    Q_OBJECT
public:
    // Tag of the constructor that creates no alarm.
    struct SkipAlarmCreation
    {
    };

    // Creates the 25 alarms of the device.
    AlarmManager();
    explicit AlarmManager(AlarmManager::SkipAlarmCreation);
    // Silent: no signal, no log entry.
    ~AlarmManager() override;

    // The alarm to show, null when none is active.
    Alarm* activeAlarm() const;
    // One test per alarm text: the alarm bar's 480 x 34 box at 22 px.
    std::list<TLT::Test> textLengthTests() const;

    // Every alarm in creation order.
    std::vector<Alarm*> alarms() const;
    // The active alarms, most urgent first.
    const std::vector<Alarm*>& activeAlarms() const { return m_activeAlarms; }
    bool isRotating() const { return m_rotationTimer.isActive(); }
    bool muteState() const { return m_muteState; }
    // Rotation period; tests shorten it.
    void setRotationInterval(int msecs) { m_rotationTimer.setInterval(msecs); }

signals:
    void activeAlarmChanged(Alarm* const alarm);
    void alarmChanged(Alarm* alarm);

public slots:
    // Only stored; the next alarm entry carries it.
    void setMuteState(bool enabled);

private slots:
    void alarmStateChanged(Alarm* alarm);
    void rotateAlarms();
    void newSensorValues(const Icc::SlowSensors& values);

private:
    template <typename AlarmType, typename... Args>
    void createAlarm(Args&&... args)
    {
        std::unique_ptr<Alarm> alarm(new AlarmType(std::forward<Args>(args)...));
        ASSERT(connect(alarm.get(), &Alarm::activeStateChanged, this, &AlarmManager::alarmStateChanged));
        ASSERT(connect(alarm.get(), &Alarm::activeStateChanged, this, &AlarmManager::alarmChanged));
        m_alarms.push_back(std::move(alarm));
    }

    bool m_muteState = false;
    std::vector<std::unique_ptr<Alarm>> m_alarms;
    std::vector<Alarm*> m_activeAlarms;
    QTimer m_rotationTimer;
    float m_flowO2 = 0;
    float m_fiO2 = 0;
    float m_pInsp = 0;
};
