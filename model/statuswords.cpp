#include "model/statuswords.h"

#include "model/model.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

constexpr DebounceParams DriveAgreementDebounce = symmetricDebounce(200);
constexpr DebounceParams HoseDebounce = symmetricDebounce(80);
constexpr DebounceParams FrameFlagDebounce = symmetricDebounce(400);
// Set after 41 runs, released after 40.
constexpr DebounceParams BlowerPressureDebounce{4294967280u / 41, 4294967280u / 41 * 41 / 40 + 1,
                                                4294967280u / 41 * 41, 0u};
constexpr uint16_t HoseClearRuns = 800;

// Hose, frame-flag and blower-pressure monitors; adds their bits.
void deviceMonitors(StatusWordsState &s, const SensorFrame &f, int32_t onState, uint32_t &a,
                    uint32_t &b, uint32_t &c)
{
    const bool valid = f.pressureDropState > 4 && f.airwayPressureState > 4
                       && f.estimatedPressureState > 4;
    const bool hose = hoseInconsistent(f.estimatedPressure, f.pressureDrop, f.airwayPressure);
    const bool validEarlier = s.validRing[s.validIndex] != 0; // written 40 runs ago
    const bool hoseEarlier = s.hoseRing[s.hoseIndex] != 0;    // written 20 runs ago

    const bool ventilating = onState == ModelOnState::Ventilation || onState == ModelOnState::FcnTest;
    if (ventilating) {
        if (valid && validEarlier)
            s.hoseDebounce.step(hoseEarlier, HoseDebounce);
        if (s.hoseDebounce.output) {
            s.hoseFlag = 1;
            s.hoseClearRuns = 0;
        } else if (s.hoseFlag && ++s.hoseClearRuns >= HoseClearRuns) {
            s.hoseFlag = 0;
        }
        if (s.hoseFlag && onState == ModelOnState::Ventilation)
            a |= 1u << 19;

        const bool first = s.frameFlag[0].step(f.flags[0] != 0, FrameFlagDebounce);
        if (s.frameWindow.step(first && !s.frameFlagHigh))
            s.frameEvent = 1;
        s.frameFlagHigh = first ? 1 : 0;
        if (first)
            b |= 1u << 20;
        if (s.frameEvent)
            a |= 1u << 20;
        if (s.frameFlag[1].step(f.flags[1] != 0, FrameFlagDebounce))
            c |= 1u << 11;
    } else {
        s.hoseDebounce.reset();
        s.hoseFlag = 0;
        s.hoseClearRuns = 0;
        s.frameFlag[0].reset();
        s.frameFlag[1].reset();
        s.frameWindow = EventTripleWindow{};
        s.frameEvent = 0;
        s.frameFlagHigh = 0;
    }

    if (onState == ModelOnState::Ventilation) {
        if (s.blowerPressure.step(f.estimatedPressure > 70.0f && f.estimatedPressureState > 4,
                                  BlowerPressureDebounce))
            b |= 1u << 11;
    } else {
        s.blowerPressure.reset();
    }

    s.validRing[s.validIndex] = valid ? 1 : 0;
    s.validIndex = uint8_t((s.validIndex + 1) % 40);
    s.hoseRing[s.hoseIndex] = hose ? 1 : 0;
    s.hoseIndex = uint8_t((s.hoseIndex + 1) % 20);
}

} // namespace

bool hoseInconsistent(float p, float d, float q)
{
    if (q > std::max(1.1f * p, 0.9f * p) + 2.0f - (std::min(1.2f * d, 0.8f * d) - 1.0f))
        return true;
    return std::min(1.1f * p, 0.9f * p) - 2.0f - (std::max(1.2f * d, 0.8f * d) + 1.0f) > q;
}

void statusWordsStep(VentilationModel &m)
{
    StatusWordsState &s = m.statusWords;
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;

    a |= m.conversion.flagWord[1] & (1u << 9); // oxygen channel limit
    c |= (m.conversion.flagWord[0] | m.conversion.flagWord[1]) & (1u << 16);
    if (m.control.frame.totalFlow.state < 6)
        c |= 1u << 5;

    const SensorFrame &f = m.control.frame;
    if (f.temperature1State == 1)
        b |= 1u << 7;
    if (f.temperature2State == 1)
        b |= 1u << 6;
    if (f.temperature3State == 1)
        b |= 1u << 5;

    // The drive loop's voltage and the measured motor voltage agree.
    const bool disagree = std::fabs(m.fastOut.motorVoltage - m.fastOut.driveVoltage) > 5.0f;
    if (s.driveAgreement.step(disagree, DriveAgreementDebounce))
        b |= 1u << 19;

    const float bus = m.fastOut.busVoltage;
    if (!s.busLevelEntered) {
        s.busLevelEntered = 1;
        s.busLevelHigh = bus > 6.0f ? 1 : 0;
    } else if (bus >= 9.0f) {
        s.busLevelHigh = 1;
    } else if (bus <= 6.0f) {
        s.busLevelHigh = 0;
    }
    if (!s.busLevelHigh)
        c |= 1u << 10;

    deviceMonitors(s, f, m.control.supervision.onState, a, b, c);

    if (m.ventParameters.recordActive) {
        a |= m.ventController.alarmBits;
        c |= m.ventController.statusC;
    }
    a |= m.blowerDrive.flagWord[0];
    b |= m.blowerDrive.flagWord[1];
    c |= m.blowerDrive.flagWord[2];
    // Each controller mode's own three words; only the active mode's are set.
    for (const ModeStatusWords *w : {&m.selfTestMode.status, &m.actuation.vent.status,
                                     &m.control.rcpStatus, &m.control.noModeStatus}) {
        a |= w->word[0];
        b |= w->word[1];
        c |= w->word[2];
    }
    a |= m.ventParameters.statusWord[0];
    b |= m.ventParameters.statusWord[1];
    c |= m.ventParameters.statusWord[2];

    s.word[0] = a;
    s.word[1] = b;
    s.word[2] = c;
    if (!s.entered) {
        s.entered = 1;
        s.hold.clear();
    }
    s.hold.step(a, b, c);
    if (m.timing.counters[FastPhase] == 1) {
        for (int i = 0; i < 3; ++i)
            m.toSupervision.statusWord[i] = s.hold.out[i];
    }
}
