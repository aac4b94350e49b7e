#include "model/statuswords.h"

#include "model/model.h"

#include <cmath>
#include <initializer_list>

namespace {

constexpr DebounceParams DriveAgreementDebounce = symmetricDebounce(200);

} // namespace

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
