/*
 * Forms the three error words of the 10 ms task and derives the alarm words from them.
 * monitorSection debounces the temperature conditions, runs the mains-lost latch and merges both
 * with the status words from the control side. alarmWordSection then passes the error words
 * through a history, so it should follow monitorSection to work on values of the same run. Both
 * keep their state in MonitorState and depend on the charts in SupervisionState: temperatures are
 * watched while the system is on, and the alarms follow the on-state.
 */
#include "model/monitors.h"

#include "model/supervision.h"

namespace {

// One row per monitor: the debounce setting and the bits it adds to each error word once its
// debounced condition is true.
struct MonitorRule
{
    const DebounceParams *params;
    uint32_t word1Bits;
    uint32_t word2Bits;
    uint32_t word3Bits;
};

// Indexed by TemperatureMonitor.
const MonitorRule Rules[TemperatureMonitorCount] = {
    {&DebounceSet::Sup30s, 1u << 26, 0, 0},
    {&DebounceSet::Sup30s, 1u << 27, 0, 0},
    {&DebounceSet::Sup30s, 1u << 28, 0, 0},
    {&DebounceSet::Sup30s, AlarmBitDeviceTempHigh, 1u << 28, 0},
    {&DebounceSet::Sup30s, AlarmBitDeviceTempHigh, 1u << 29, 0},
    {&DebounceSet::Sup30s, AlarmBitDeviceTempHigh, 1u << 30, 0},
    {&DebounceSet::Sup5s, AlarmBitDeviceTempLow, 1u << 31, 0},
    {&DebounceSet::Sup5s, AlarmBitDeviceTempLow, 0, 1u << 0},
    {&DebounceSet::Sup600s, 1u << 29, 0, 0},
    {&DebounceSet::Sup600s, 1u << 30, 0, 0},
};

// Lowest sensor state at which a temperature reading is used.
constexpr int32_t UsableState = 4;

void temperatureMonitors(MonitorState &m, const SupervisionState &s, const SupervisionIo &io)
{
    if (s.system.systemState != SystemStateValue::On) {
        if (m.temperatureActive) {
            m.temperatureActive = 0;
            m.temperatureWord[0] = m.temperatureWord[1] = m.temperatureWord[2] = 0;
        }
        return;
    }
    if (!m.temperatureActive) {
        m.temperatureActive = 1;
        // Starting afresh at each switch-on keeps a partly filled debounce of the previous
        // on-period from counting.
        for (auto &d : m.temperature)
            d.reset();
    }

    const BatteryRecord &bat = s.supply.record;
    const bool batteryKnown = bat.present != 0;
    const float tb = bat.temperature;
    const float t1 = io.control.monitoredTemperature1;
    const float t2 = io.control.monitoredTemperature2;
    const bool t1Usable = io.control.monitoredTemperature1State >= UsableState;
    const bool t2Usable = io.control.monitoredTemperature2State >= UsableState;

    // The order must match Rules and the TemperatureMonitor enum, because one index serves all
    // three. Limits are strict, and hot and warm overlap: a battery at 85 meets both, so after
    // debouncing word 1 has bits 26 and 7 and word 2 has bit 28.
    const bool condition[TemperatureMonitorCount] = {
        batteryKnown && tb > 80.0f,
        t1Usable && t1 > 90.0f,
        t2Usable && t2 > 80.0f,
        batteryKnown && tb > 58.0f,
        t1Usable && t1 > 84.0f,
        t2Usable && t2 > 70.0f,
        batteryKnown && tb < -18.0f,
        t2Usable && t2 < -18.0f,
        batteryKnown && tb < -22.0f,
        t2Usable && t2 < -22.0f,
    };

    uint32_t w[3] = {0, 0, 0};
    for (int i = 0; i < TemperatureMonitorCount; ++i) {
        if (m.temperature[i].step(condition[i], *Rules[i].params)) {
            w[0] |= Rules[i].word1Bits;
            w[1] |= Rules[i].word2Bits;
            w[2] |= Rules[i].word3Bits;
        }
    }
    // Reported at once, without debouncing, since an unusable reading also makes every t2
    // condition above false.
    if (!t2Usable)
        w[1] |= 1u << 10;
    for (int i = 0; i < 3; ++i)
        m.temperatureWord[i] = w[i];
}

void errorLatch(MonitorState &m, bool mains, uint32_t deviceErrorWord)
{
    // Bit 1 is masked out: a word of 0x2 alone does not start the latch, while 0x3 does.
    const bool deviceError = (deviceErrorWord & ~0x2u) != 0;
    if (!deviceError) {
        if (m.latchActive) {
            m.latchActive = 0;
            m.latchWord = 0;
        }
        return;
    }
    if (!m.latchActive) {
        m.latchActive = 1;
        m.latchTimer = 0;
        m.latchAlarmRegion = LatchAlarmRegion::AlarmOff;
        // A flag left from an earlier device error must not resurface.
        m.mainsLostAlarm = 0;
        if (!mains) {
            m.latchAlarmRegion = LatchAlarmRegion::AlarmOn;
            m.mainsLostAlarm = 1;
            m.latchMainsRegion = LatchMainsRegion::OnBattery;
        } else {
            m.latchMainsRegion = LatchMainsRegion::OnMains;
        }
    } else {
        // Counts runs since the error began or mains was last lost. It stops at 1023, above both
        // limits below, so an expired wait stays expired.
        if (m.latchTimer < 1023)
            ++m.latchTimer;
        // The alarm ends after 1000 runs, or after 200 once mains is back. The region is updated
        // further down, so a return of mains takes effect here one run later.
        if (m.latchAlarmRegion == LatchAlarmRegion::AlarmOn
            && (m.latchTimer > 999
                || (m.latchTimer > 199 && m.latchMainsRegion == LatchMainsRegion::OnMains))) {
            m.mainsLostAlarm = 0;
            m.latchAlarmRegion = LatchAlarmRegion::AlarmOff;
        }
        if (m.latchMainsRegion == LatchMainsRegion::OnBattery) {
            if (mains)
                m.latchMainsRegion = LatchMainsRegion::OnMains;
        } else if (!mains) {
            // Each new loss of mains raises the alarm again and restarts its full time.
            m.latchMainsRegion = LatchMainsRegion::OnBattery;
            m.latchAlarmRegion = LatchAlarmRegion::AlarmOn;
            m.mainsLostAlarm = 1;
            m.latchTimer = 0;
        }
    }
    m.latchWord = m.mainsLostAlarm ? AlarmBitBatteryOperation : 0u;
}

} // namespace

void monitorSection(SupervisionState &s, const SupervisionIo &io)
{
    MonitorState &m = s.monitors;
    temperatureMonitors(m, s, io);
    errorLatch(m, s.supply.mainsPresent != 0, io.control.deviceErrorWord);
    // The latch contributes to word 1 alone.
    m.errorWord[0] = m.temperatureWord[0] | io.control.statusWord[0] | m.latchWord;
    m.errorWord[1] = m.temperatureWord[1] | io.control.statusWord[1];
    m.errorWord[2] = m.temperatureWord[2] | io.control.statusWord[2];
}

void alarmWordSection(SupervisionState &s, const SupervisionIo &)
{
    MonitorState &m = s.monitors;
    const int32_t onState = s.system.onState;
    if (onState == ModelOnState::None || onState == ModelOnState::Selftest) {
        if (m.alarmActive) {
            m.alarmActive = 0;
            m.alarmWords[0] = m.alarmWords[1] = m.alarmWords[2] = 0;
        }
        m.alarmFrozen = 0;
    } else {
        if (!m.alarmActive) {
            m.alarmActive = 1;
            m.alarmHistoryStale = 1;
        }
        // The flag is still that of the previous run. The first device-error run therefore updates
        // the alarms once more before they freeze, and the first run after it still holds them;
        // the run after that clears the history and starts again.
        if (!m.alarmFrozen) {
            if (m.alarmHistoryStale) {
                m.alarmHistory.clear();
                m.alarmHistoryStale = 0;
            }
            m.alarmHistory.step(m.errorWord[0], m.errorWord[1], m.errorWord[2]);
            for (int i = 0; i < 3; ++i)
                m.alarmWords[i] = m.alarmHistory.out[i];
        } else {
            // Frozen in device error; the history restarts when it thaws.
            m.alarmHistoryStale = 1;
        }
        m.alarmFrozen = onState == ModelOnState::DeviceError ? 1 : 0;
    }
    // Drops the higher bits: battery-hot bit 26 is lost here, while the shared high-temperature
    // bit 7 passes.
    m.alarmWord = m.alarmWords[0] & AlarmWordMask;
}
