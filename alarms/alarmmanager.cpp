/*
 * Keeps a list of the active alarms sorted by priority and announces its front as the alarm to
 * show. An alarm's activeStateChanged leads to alarmStateChanged(), which updates the list, starts
 * or stops the rotation, emits activeAlarmChanged and then reports a log entry. While the two
 * front alarms share a priority, the timer calls rotateAlarms() to give each of that priority its
 * turn. Sensor values arrive separately and are only stored, to go out with the next log entry.
 * The list holds plain pointers into the owned alarms, so it must be emptied before they are
 * destroyed.
 */
#include "alarms/alarmmanager.h"

#include <algorithm>

#include "basics/log.h"
#include "basics/logentries.h"
#include "basics/paths.h"
#include "device/iomanager.h"

namespace {
// Slow sensor ids of the alarm entry's three measured columns.
enum : int { FlowO2Slow = 22, FiO2Slow = 32, PInspSlow = 38 };

float slowValue(const Icc::SlowSensors& values, int id)
{
    // The table starts at FirstId, not at 0. The index is not checked, so the id must lie within
    // the table.
    return values.entries[id - Icc::SlowSensors::FirstId].value;
}
} // namespace

AlarmManager::AlarmManager(AlarmManager::SkipAlarmCreation)
{
    // Only the period is set; alarmStateChanged() starts the timer once two alarms compete for the
    // front.
    m_rotationTimer.setInterval(3000);
    ASSERT(connect(&m_rotationTimer, &QTimer::timeout, this, &AlarmManager::rotateAlarms));
    ASSERT(IoManager::instance() &&
           connect(IoManager::instance(), &IoManager::event_SlowSensors, this, &AlarmManager::newSensorValues));
}

// The delegated constructor has finished by the time the body runs, so the rotation timer and the
// sensor signal are connected before the first alarm exists. The order of the calls is the order
// alarms() returns and the log entry receives. It has no influence on which alarm is shown, since
// that depends on priority and time of activation.
AlarmManager::AlarmManager() : AlarmManager(SkipAlarmCreation())
{
    using namespace PATH;
    createAlarm<AlarmDeviceError>(Alarm::Highest, strings_alarms_deviceError);
    createAlarm<AlarmRTC>(Alarm::Low, strings_alarms_rtcInvalid);
    createAlarm<AlarmM4>(ML::Apnea, Alarm::High, strings_alarms_apnea);
    // Two alarms share this text: they follow different bits and differ in priority, Medium here
    // and High in the next line.
    createAlarm<AlarmM4Battery>(ML::BatteryDefective, Alarm::Medium, strings_alarms_batteryDefective);
    createAlarm<AlarmM4Battery>(ML::BatteryDefectiveNoBN, Alarm::High, strings_alarms_batteryDefective);
    createAlarm<AlarmM4Battery>(ML::BatteryNearEmptyNoBN, Alarm::High, strings_alarms_batteryNearEmpty);
    createAlarm<AlarmM4Battery>(ML::BatteryNotAvailable, Alarm::Medium, strings_alarms_batteryNotAvailable);
    createAlarm<AlarmM4Battery>(ML::BatteryOperation, Alarm::Low, strings_alarms_batteryOperation);
    createAlarm<AlarmM4Battery>(ML::BatteryWeakNoBN, Alarm::Medium, strings_alarms_batteryWeak);
    createAlarm<AlarmM4>(ML::DeviceTempHigh, Alarm::High, strings_alarms_deviceTempHigh);
    createAlarm<AlarmM4>(ML::DeviceTempLow, Alarm::High, strings_alarms_deviceTempLow);
    createAlarm<AlarmM4>(ML::FlowO2TooHigh, Alarm::High, strings_alarms_flowO2TooHigh);
    createAlarm<AlarmM4>(ML::frequHigh, Alarm::Medium, strings_alarms_frequHigh);
    createAlarm<AlarmM4>(ML::KaloTriggerDisconnected, Alarm::High, strings_alarms_kaloTriggerDisconnected);
    createAlarm<AlarmM4>(ML::OxygenOverdose, Alarm::Medium, strings_alarms_oxygenOverdose);
    createAlarm<AlarmM4>(ML::PatientDisconnected, Alarm::Higher, strings_alarms_patientDisconnected);
    createAlarm<AlarmM4>(ML::PawLowAlarm, Alarm::High, strings_alarms_pawLowAlarm);
    createAlarm<AlarmM4>(ML::PeepHigh, Alarm::High, strings_alarms_peepHigh);
    createAlarm<AlarmM4>(ML::pMaxExceeded, Alarm::High, strings_alarms_pMaxExceeded);
    createAlarm<AlarmM4>(ML::VolCtrlFrozen, Alarm::Medium, strings_alarms_volCtrlFrozen);
    createAlarm<AlarmM4>(ML::VTiNotAchievable, Alarm::Medium, strings_alarms_vtiNotAchievable);
    createAlarm<AlarmM4>(ML::HoseSystemError, Alarm::High, strings_alarms_hoseSystemError);
    createAlarm<AlarmM4>(ML::ServiceRequired, Alarm::Medium, strings_alarms_serviceRequired);
    createAlarm<AlarmM4>(ML::Stenosis, Alarm::High, strings_alarms_stenosis);
    createAlarm<AlarmM4>(ML::OxygenInletOpen, Alarm::Medium, strings_alarms_oxygenInletOpen);
}

AlarmManager::~AlarmManager()
{
    m_rotationTimer.stop();
    // Disconnect first: destroying an active alarm must not reach the lists.
    for (auto& alarm : m_alarms)
        alarm->disconnect(this);
    // The plain pointers go before the objects they point to.
    m_activeAlarms.clear();
    for (auto& alarm : m_alarms)
        alarm.reset();
    m_alarms.clear();
}

Alarm* AlarmManager::activeAlarm() const
{
    // An alarm clears its flag before it emits the signal that takes it off the list, so for a
    // moment the front can be an alarm that has already ended.
    if (m_activeAlarms.empty() || !m_activeAlarms.front()->isActive())
        return nullptr;
    return m_activeAlarms.front();
}

std::vector<Alarm*> AlarmManager::alarms() const
{
    std::vector<Alarm*> list;
    list.reserve(m_alarms.size());
    for (const auto& alarm : m_alarms)
        list.push_back(alarm.get());
    return list;
}

std::list<TLT::Test> AlarmManager::textLengthTests() const
{
    std::list<TLT::Test> tests;
    for (const auto& alarm : m_alarms)
        tests.emplace_back(alarm->displayText(), QSize(480, 34), 22, QStringLiteral("alarmtext"), 0);
    return tests;
}

void AlarmManager::setMuteState(bool enabled)
{
    m_muteState = enabled;
}

void AlarmManager::alarmStateChanged(Alarm* alarm)
{
    // Looking the alarm up first makes a repeated report harmless: an alarm is neither listed
    // twice nor removed twice.
    const auto found = std::find(m_activeAlarms.begin(), m_activeAlarms.end(), alarm);
    if (alarm->isActive() && found == m_activeAlarms.end()) {
        // In front of every alarm of its own priority.
        const auto place = std::find_if(m_activeAlarms.begin(), m_activeAlarms.end(), [alarm](const Alarm* a) {
            // With "<=" the newest alarm goes ahead of its equals and is shown first. A new alarm
            // of 300 turns 302, 300, 200 into 302, new 300, old 300, 200.
            return a->getPriority() <= alarm->getPriority();
        });
        m_activeAlarms.insert(place, alarm);
    } else if (!alarm->isActive() && found != m_activeAlarms.end()) {
        m_activeAlarms.erase(found);
    }

    // Comparing the first two is enough because the list is sorted. start() on a running timer
    // begins the period anew, so an alarm that has just come to the front is shown for a full
    // interval.
    if (m_activeAlarms.size() >= 2 && m_activeAlarms[0]->getPriority() == m_activeAlarms[1]->getPriority())
        m_rotationTimer.start();
    else
        m_rotationTimer.stop();

    // Sent even if the front is the same as before, so receivers must cope with repeats.
    emit activeAlarmChanged(m_activeAlarms.empty() ? nullptr : m_activeAlarms.front());

    if (IoManager* io = IoManager::instance())
        io->reportStatusMessage(LogEntry_Alarm(alarm, alarms(), m_muteState, m_flowO2, m_fiO2, m_pInsp));
}

void AlarmManager::rotateAlarms()
{
    ASSERT(m_activeAlarms.size() >= 2);
    if (m_activeAlarms.size() < 2)
        return;
    // The front of an empty vector is undefined, which is why the size is checked before this.
    Alarm* front = m_activeAlarms.front();
    if (front->isActive()) {
        // Behind the last alarm of the front's priority.
        const auto lower = std::find_if(m_activeAlarms.begin() + 1, m_activeAlarms.end(), [front](const Alarm* a) {
            return a->getPriority() < front->getPriority();
        });
        // With A, B, C at 300 and D at 200, "lower" points to D and the result is B, C, A, D. If
        // the front is alone in its priority, "lower" is the second element and nothing moves, so
        // the sorting survives either way.
        std::rotate(m_activeAlarms.begin(), m_activeAlarms.begin() + 1, lower);
    }
    emit activeAlarmChanged(m_activeAlarms.front());
}

void AlarmManager::newSensorValues(const Icc::SlowSensors& values)
{
    m_flowO2 = slowValue(values, FlowO2Slow);
    m_fiO2 = slowValue(values, FiO2Slow);
    m_pInsp = slowValue(values, PInspSlow);
}
