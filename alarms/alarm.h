#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <map>

#include "basics/basicspath.h"
#include "basics/i18nstring.h"
#include "device/icc.h"
#include "device/ml.h"

// One alarm condition: display text, code, priority and active flag. Once
// activated an alarm stays active for the minimum active time (3000 ms),
// however briefly its condition lasted. Owned by the alarm manager; an alarm
// has no QObject parent and its destruction is silent.
class Alarm : public QObject
{
    Q_OBJECT
public:
    // Higher is more urgent; orderings compare the numbers.
    enum Priority : int {
        Low = 100,
        Medium = 200,
        High = 300,
        Higher = 301,
        Highest = 302,
    };

    Alarm(Alarm::Priority priority, const I18nString& text, const uint32_t& code);
    ~Alarm() override;

    uint32_t getCode() const { return m_code; }
    Alarm::Priority getPriority() const { return m_priority; }
    bool isActive() const { return m_active; }

    virtual const I18nString& displayText() const;
    // A report of the condition: present activates, absent ends the alarm at
    // once or when the minimum active time is over.
    virtual void setActive(bool conditionPresent);

    // The minimum active time of every alarm; tests shorten it.
    static int minimumActiveTime();
    static void setMinimumActiveTime(int msecs);

signals:
    // After every change of the active flag, in both directions.
    void activeStateChanged(Alarm* alarm);
    void displayTextChanged(I18nString text);

public slots:
    virtual void activate();
    void deactivate();
    void notifyChangedDisplayText();

protected:
    // The alarm's name in log messages (the alarm text table's tag).
    const char* logName() const;

    I18nString m_displayText;
    uint32_t m_code;
    Alarm::Priority m_priority;
    bool m_active = false;
    bool m_conditionGone = false;
    QTimer m_activeTimer;
};

// An alarm that follows one bit of the co-processor's alarm word (code 4000
// + id).
class AlarmM4 : public Alarm
{
    Q_OBJECT
public:
    AlarmM4(ML::AlarmId id, Alarm::Priority priority, const BasicsPath& textKey);

public slots:
    virtual void alarmsChanged(const Icc::VentilatorStatus& status);

private slots:
    // First look at the last status, one event-loop turn after construction
    // so that the creator has connected the alarm.
    void initialCheck();

protected:
    uint32_t m_mask;
};

// A battery alarm: records the state of charge at each activation report for
// the alarm log entry.
class AlarmM4Battery : public AlarmM4
{
    Q_OBJECT
public:
    AlarmM4Battery(ML::AlarmId id, Alarm::Priority priority, const BasicsPath& textKey);

    // " (battery SOC = <rsoc>%)" since the first activation; empty before.
    const QString& extraText() const { return m_extraText; }

public slots:
    void activate() override;

private:
    QString m_extraText;
};

// An alarm raised by the device software itself.
class AlarmA5 : public Alarm
{
    Q_OBJECT
public:
    AlarmA5(Alarm::Priority priority, const BasicsPath& textKey, const uint32_t& code);

    // Log descriptions of these alarms: 4500 and 4501.
    static const std::map<uint32_t, const char*>& texts();
};

// Clock not set (4500): the clock's year is before 2017, or it cannot be read.
class AlarmRTC : public AlarmA5
{
    Q_OBJECT
public:
    AlarmRTC(Alarm::Priority priority, const BasicsPath& textKey);

private slots:
    void check();
};

// Device error (4501): activated by every deviceError of the input/output
// layer; it never ends.
class AlarmDeviceError : public AlarmA5
{
public:
    AlarmDeviceError(Alarm::Priority priority, const BasicsPath& textKey);
};
