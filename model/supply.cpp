/*
 * Turns the 10 ms task's mains, battery and supply readings into judged states, a battery LED
 * level and three status words. The sections share one SupplyState and depend on their order in
 * the run: mains presence and the battery record come first, charging is judged from both, and the
 * LED and the status words are built from the results. The charts use 0 for not started, so the
 * zeroed state makes the first run pick a start state.
 */
#include "model/supply.h"

#include "model/supervision.h"

#include <algorithm>

namespace {

namespace Led = BatteryLedState;

// Between the two levels the mains state stays as it is: 0.6 keeps whatever was found before. On
// the first run such a reading counts as absent.
constexpr float MainsOnLevel = 0.9f;
constexpr float MainsOffLevel = 0.3f;
constexpr uint16_t BatteryGraceRuns = 1000; // 10 s
constexpr uint16_t LedStartupRuns = 49;     // 500 ms
constexpr uint16_t LedPhaseRuns = 50;

// Battery LED events.
constexpr int NoEvent = -1;

uint16_t lowHalf(uint32_t v) { return uint16_t(v & 0xFFFFu); }

uint16_t stateOfCharge(const BatteryRecord &r) { return lowHalf(r.socAndRemaining); }

// Picks the LED event; the first match wins, so the order of the tests is the priority. The
// blinking states answer NoEvent while their own condition goes on, because a repeated event would
// enter the state again, set its phase and timer back and stop the blink.
int ledEvent(const SupplyState &s, const ControlToSupervision &control)
{
    if (control.ledSpecial)
        return s.ledState == Led::Special ? NoEvent : 5;
    if (!s.mainsPresent)
        return 3;
    if (control.batteryErrorFlag)
        return 4;
    // Above 89 % the LED shows the same as without charging, although chargeSection goes on to 100
    // %: at 92 % the charge flag may still be 1.
    if (!s.chargeFlag || control.chargeInhibit || control.ledInhibit
        || stateOfCharge(s.record) > 89)
        return 2;
    if (s.ledState == Led::CurrentMissing)
        return s.chargeCurrentMissing ? NoEvent : 0;
    if (s.chargeCurrentMissing)
        return 1;
    return s.ledState == Led::Charging ? NoEvent : 0;
}

void enterLedState(SupplyState &s, int32_t state)
{
    s.ledState = state;
    s.ledTimer = 0;
    switch (state) {
    case Led::OnBattery: s.ledLevel = 0; break;
    case Led::MainsNotCharging: s.ledLevel = 2; break;
    case Led::BatteryError: s.ledLevel = 1; break;
    case Led::Charging:
        s.chargingPhase = 2;
        s.ledLevel = 2;
        break;
    case Led::Special:
        s.specialPhase = 2;
        s.ledLevel = 0;
        break;
    case Led::CurrentMissing:
        s.missingPhase = 2;
        s.ledLevel = 2;
        break;
    default: break;
    }
}

// Advances the blinking states; the caller has already counted ledTimer up for this run. A phase
// entered at timer 0 changes 50 runs later, so charging shows levels 2 and 0 for 500 ms each.
void ledTick(SupplyState &s)
{
    switch (s.ledState) {
    case Led::Charging:
        if (s.ledTimer >= LedPhaseRuns) {
            s.chargingPhase = s.chargingPhase == 2 ? 1 : 2;
            s.ledLevel = s.chargingPhase == 2 ? 2 : 0;
            s.ledTimer = 0;
        }
        break;
    case Led::Special:
        if (s.ledTimer >= s.ledPhaseLength) {
            // Phases 2, 1, 3, 4 with levels 0, 2, 0, 1, then again.
            switch (s.specialPhase) {
            case 2: s.specialPhase = 1; s.ledLevel = 2; break;
            case 1: s.specialPhase = 3; s.ledLevel = 0; break;
            case 3: s.specialPhase = 4; s.ledLevel = 1; break;
            default: s.specialPhase = 2; s.ledLevel = 0; break;
            }
            s.ledTimer = 0;
        }
        break;
    case Led::CurrentMissing:
        if (s.ledTimer >= LedPhaseRuns) {
            s.missingPhase = s.missingPhase == 2 ? 1 : 2;
            s.ledLevel = s.missingPhase == 2 ? 2 : 1;
            s.ledTimer = 0;
        }
        break;
    default: break;
    }
}

// ledEvent repeats events 2 and 4 for as long as their cause lasts, hence the check against the
// present state. Event 3 is repeated too, but entering OnBattery again just sets the same steady
// level.
void ledDeliver(SupplyState &s, int event)
{
    switch (event) {
    case 0: enterLedState(s, Led::Charging); break;
    case 1: enterLedState(s, Led::CurrentMissing); break;
    case 2:
        if (s.ledState != Led::MainsNotCharging)
            enterLedState(s, Led::MainsNotCharging);
        break;
    case 3: enterLedState(s, Led::OnBattery); break;
    case 4:
        if (s.ledState != Led::BatteryError)
            enterLedState(s, Led::BatteryError);
        break;
    case 5: enterLedState(s, Led::Special); break;
    default: break;
    }
}

// Judges the lowest recent supply voltage, so a short recovery does not hide a weak battery. Each
// tracker restarts every 10000 runs (100 s), half a period apart: when one restarts, the other
// still remembers 50 s, and the smaller of the two counts. The lower part turns this value into
// batteryLow.
void batteryVoltageChart(BatteryVoltageChart &b, bool stateOutput4, float voltage)
{
    if (!stateOutput4) {
        b.phase = BatteryVoltagePhase::Resting;
        // 12 V lies above both thresholds below, so resting and waiting read as a good battery,
        // and an earlier low verdict is cleared after 1000 such runs.
        b.tracker1 = b.tracker2 = 12.0f;
        b.value = 12.0f;
    } else {
        if (b.phase == BatteryVoltagePhase::None || b.phase == BatteryVoltagePhase::Resting) {
            b.phase = BatteryVoltagePhase::Waiting;
            b.waitRuns = 0;
            b.tracker1 = b.tracker2 = 12.0f;
        }
        // The judged value is the trackers' minimum before this run's update.
        b.value = std::min(b.tracker1, b.tracker2);
        if (b.phase == BatteryVoltagePhase::Waiting) {
            if (++b.waitRuns >= 100) {
                b.phase = BatteryVoltagePhase::Tracking;
                b.tracker1 = b.tracker2 = voltage;
                b.window1 = b.window2 = 0;
                b.runs = 0;
            }
        } else {
            // The count stops at its ceiling: after a wrap it would pass 5000 again and restart
            // the second window.
            if (b.runs < 0xFFFFFFFFu)
                ++b.runs;
            b.tracker1 = std::min(b.tracker1, voltage);
            if (++b.window1 >= 10000) {
                b.tracker1 = voltage;
                b.window1 = 0;
            }
            // The second window runs half a period behind the first.
            if (b.runs == 5000) {
                b.tracker2 = voltage;
                b.window2 = 0;
            } else if (b.runs > 5000) {
                b.tracker2 = std::min(b.tracker2, voltage);
                if (++b.window2 >= 10000) {
                    b.tracker2 = voltage;
                    b.window2 = 0;
                }
            }
        }
    }

    if (!b.batteryLow) {
        // Setting takes 25 runs in a row (250 ms) at 9.8 V or less; one run above that starts the
        // count again.
        if (b.value <= 9.8f) {
            if (++b.lowRuns >= 25) {
                b.batteryLow = 1;
                b.lowRuns = 0;
                b.recovering = 0;
            }
        } else {
            b.lowRuns = 0;
        }
    } else if (!b.recovering) {
        // Clearing takes 1000 runs in a row (10 s) at 10 V or more, the first of them above 10 V.
        // A dip to 9.95 V after 900 runs discards the progress.
        if (b.value > 10.0f) {
            b.recovering = 1;
            b.highRuns = 1;
        }
    } else if (b.value >= 10.0f) {
        if (++b.highRuns >= 1000) {
            b.batteryLow = 0;
            b.recovering = 0;
        }
    } else {
        b.recovering = 0;
    }
}

} // namespace

// The date is packed in the upper half as day + 32 * month + 512 * (year - 1980): 1 + 32 + 10240
// is 0x2821. The state of charge reads 0 here, which is why chargeSection also asks for present
// before it starts.
BatteryRecord noBatteryRecord()
{
    BatteryRecord r{};
    r.errorAndDate = uint32_t(0x2821u) << 16;
    return r;
}

// Packs pairs of 16-bit registers into one word, low half first; stateOfCharge relies on that
// order. The scaling takes tenths of a kelvin and thousandths of a volt or ampere: temperature
// 2982 becomes 298.2 - 273.15 = 25.05 °C.
BatteryRecord decodeBattery(const BatteryRegisters &reg)
{
    BatteryRecord r{};
    r.present = 1;
    r.mode = reg.mode;
    r.serialAndCycles = uint32_t(reg.serialNumber) | uint32_t(reg.cycleCount) << 16;
    r.status = reg.status;
    auto bit = [&](int n) { return uint8_t((reg.status >> n) & 1u); };
    r.overChargedAlarm = bit(15);
    r.terminateChargeAlarm = bit(14);
    r.overTemperatureAlarm = bit(12);
    r.terminateDischargeAlarm = bit(11);
    r.remainingCapacityAlarm = bit(9);
    r.remainingTimeAlarm = bit(8);
    r.initialized = bit(7);
    r.discharging = bit(6);
    r.fullyCharged = bit(5);
    r.fullyDischarged = bit(4);
    r.socAndRemaining =
        uint32_t(reg.relativeStateOfCharge) | uint32_t(reg.remainingCapacity) << 16;
    r.fullAndSpare = uint32_t(reg.fullChargeCapacity) | uint32_t(reg.auxBatteryWord) << 16;
    r.temperature = float(reg.temperature) * 0.1f - 273.15f;
    r.voltage = float(reg.voltage) * 0.001f;
    r.cells12 = uint32_t(reg.cellVoltage[0]) | uint32_t(reg.cellVoltage[1]) << 16;
    r.cell3 = reg.cellVoltage[2];
    r.current = float(reg.current) * 0.001f;
    r.errorAndDate = uint32_t(reg.maxError) | uint32_t(reg.manufactureDate) << 16;
    return r;
}

// With the phase length left at 0, each run would move the special pattern on by one phase.
void supplyInitialize(SupplyState &s)
{
    s.ledPhaseLength = 50;
}

void mainsSection(SupervisionState &st, const SupervisionIo &io)
{
    SupplyState &s = st.supply;
    const float v = io.fast.mainsSenseFiltered;
    switch (s.mainsChart) {
    case MainsChart::Present:
        if (v <= MainsOffLevel) {
            s.mainsChart = MainsChart::Absent;
            s.mainsPresent = 0;
        }
        break;
    case MainsChart::Absent:
        if (v >= MainsOnLevel) {
            s.mainsChart = MainsChart::Present;
            s.mainsPresent = 1;
        }
        break;
    default:
        s.mainsPresent = v >= MainsOnLevel ? 1 : 0;
        s.mainsChart = s.mainsPresent ? MainsChart::Present : MainsChart::Absent;
        break;
    }
}

// Chooses the record the later sections work from. A battery that vanishes keeps its last decoded
// values for 1000 runs (10 s) with batteryMissing still 0, so a brief loss of contact does not
// count as a missing battery.
void batterySourceSection(SupervisionState &st, const SupervisionIo &io)
{
    SupplyState &s = st.supply;
    if (s.graceTimer < 1023)
        ++s.graceTimer;
    const bool present = io.in.batteryPresent != 0;
    auto useDecoded = [&] {
        s.lastDecoded = decodeBattery(io.in.battery);
        s.record = s.lastDecoded;
    };
    switch (s.source) {
    case BatterySource::Present:
        if (present) {
            useDecoded();
        } else {
            s.source = BatterySource::Grace;
            s.graceTimer = 0;
            s.record = s.lastDecoded;
        }
        break;
    case BatterySource::Grace:
        if (s.graceTimer < BatteryGraceRuns) {
            if (present) {
                s.source = BatterySource::Present;
                s.batteryMissing = 0;
                useDecoded();
            } else {
                s.record = s.batteryMissing ? noBatteryRecord() : s.lastDecoded;
            }
        } else {
            s.source = BatterySource::Absent;
            s.batteryMissing = 1;
            s.record = noBatteryRecord();
        }
        break;
    case BatterySource::Absent:
        if (present) {
            s.source = BatterySource::Present;
            s.batteryMissing = 0;
            useDecoded();
        } else {
            s.batteryMissing = 1;
            s.record = noBatteryRecord();
        }
        break;
    default:
        // At start there are no earlier values to hold, so an absent battery is missing at once,
        // without the grace time.
        if (!present) {
            s.source = BatterySource::Absent;
            s.batteryMissing = 1;
            s.record = noBatteryRecord();
        } else {
            s.source = BatterySource::Present;
            s.batteryMissing = 0;
            useDecoded();
        }
        break;
    }
}

// Charging starts below 96 % and ends at 100 %, so a battery resting at 97 % is not started again.
// The inhibit or a loss of mains ends it at once.
void chargeSection(SupervisionState &st, const SupervisionIo &io)
{
    SupplyState &s = st.supply;
    if (s.chargeTimer < 255)
        ++s.chargeTimer;
    const bool allowed = io.control.chargeInhibit == 0 && s.mainsPresent == 1;
    const uint16_t soc = stateOfCharge(s.record);
    const bool present = s.record.present != 0;
    switch (s.chargeState) {
    case ChargeState::Idle:
        if (allowed && soc < 96 && present) {
            s.chargeFlag = 1;
            s.chargeState = ChargeState::Charging;
            s.currentState = ChargeCurrentState::Flowing;
            s.chargeTimer = 0;
        }
        break;
    case ChargeState::Charging:
        if (allowed && (soc < 100 || !present)) {
            if (s.currentState == ChargeCurrentState::Flowing) {
                // The current gets 250 runs (2.5 s) to build up after the start or its last
                // return. Below 0.015 A it is missing and from 0.025 A it is back, so 0.02 A
                // changes neither verdict.
                if (s.record.current < 0.015f && soc < 96 && present && s.chargeTimer > 249) {
                    s.currentState = ChargeCurrentState::Missing;
                    s.chargeCurrentMissing = 1;
                }
            } else if (s.record.current >= 0.025f) {
                s.chargeCurrentMissing = 0;
                s.currentState = ChargeCurrentState::Flowing;
                s.chargeTimer = 0;
            }
        } else {
            s.chargeFlag = 0;
            s.chargeCurrentMissing = 0;
            s.chargeState = ChargeState::Idle;
        }
        break;
    default:
        s.chargeState = ChargeState::Idle;
        break;
    }
}

void batteryLedSection(SupervisionState &st, const SupervisionIo &io)
{
    SupplyState &s = st.supply;
    if (s.ledTimer < 65535)
        ++s.ledTimer;
    switch (s.ledStartup) {
    case LedStartup::None:
        s.ledStartup = LedStartup::Waiting;
        s.ledTimer = 0;
        s.ledLevel = 0;
        return;
    case LedStartup::Waiting:
        s.ledLevel = 0;
        if (s.ledTimer > LedStartupRuns) {
            s.ledStartup = LedStartup::Running;
            enterLedState(s, Led::OnBattery);
            ledDeliver(s, ledEvent(s, io.control));
        }
        return;
    default:
        // The tick comes first, so an event of this run has the last word on level and timer.
        ledTick(s);
        ledDeliver(s, ledEvent(s, io.control));
        return;
    }
}

// The supply is watched while the fourth state output was on in the previous run; supervisionRun
// stores that output after this call. The words are built last because they need this run's
// supplyLow.
void supplyMonitorSection(SupervisionState &st, const SupervisionIo &io)
{
    SupplyState &s = st.supply;
    const float v = io.fast.supplyVoltage;

    if (s.previousStateOutput4 == 1) {
        if (!s.supplyActive) {
            s.supplyActive = 1;
            s.supplyLowDebounce.reset();
            // The first active run has no earlier verdict, so 7 V alone decides: 8 V starts as
            // good, but after a drop to 7 V it takes 8.7 V to be good again.
            s.supplyOk = v > 7.0f ? 1 : 0;
            s.supplyChart = s.supplyOk ? SupplyChart::Above : SupplyChart::Below;
        } else if (s.supplyChart == SupplyChart::Above) {
            if (v <= 7.0f) {
                s.supplyOk = 0;
                s.supplyChart = SupplyChart::Below;
            }
        } else if (v >= 8.7f) {
            s.supplyOk = 1;
            s.supplyChart = SupplyChart::Above;
        }
        s.supplyLow = s.supplyLowDebounce.step(s.supplyOk == 0, DebounceSet::Sup5sSymmetric);
    } else if (s.supplyActive) {
        s.supplyActive = 0;
        s.supplyLow = 0;
    }

    // Battery status words.
    const BatteryRecord &r = s.record;
    const bool present = r.present != 0;
    const bool mains = s.mainsPresent != 0;
    const uint16_t auxWord = uint16_t(r.fullAndSpare >> 16);
    const bool w = present && auxWord < 21;
    const bool t = present && r.terminateChargeAlarm && r.terminateDischargeAlarm;
    const bool anyFault = s.supplyLow || s.batteryMissing || t;

    uint32_t a = 0;
    uint32_t c = 0;
    // Bits 1 and 2, bit 3 and bit 6 of word A exclude each other: a fault comes before w, and w
    // before a low battery. With mains present none of them is set.
    if (!anyFault) {
        if (w && !mains)
            a |= 1u << 3;
    } else if (!mains) {
        a |= (1u << 1) | (1u << 2);
    }
    bool low = false;
    if (present) {
        low = stateOfCharge(r) <= 33;
        if (low)
            c |= 1u << 12;
    }

    BatteryVoltageChart &b = s.batteryVoltage;
    if (!s.batteryMissing) {
        if (!b.enabled) {
            // A battery fitted again starts without the old verdict.
            b.enabled = 1;
            b.batteryLow = 0;
        }
        batteryVoltageChart(b, s.previousStateOutput4 != 0, v);
    } else {
        b.enabled = 0;
    }

    if (!w && !anyFault && (low || b.batteryLow) && !mains)
        a |= 1u << 6;
    if (present) {
        if (r.temperature > 65.0f)
            c |= 1u << 2;
        if (r.mode == 2)
            a |= 1u << 4;
    }

    s.statusA = a;
    s.statusB = (s.batteryMissing ? 1u << 12 : 0u) | (t ? 1u << 13 : 0u);
    s.statusC = c | (s.supplyLow ? 1u << 1 : 0u) | (b.batteryLow ? 1u << 13 : 0u);
}
