#include "model/actuation.h"

#include "model/model.h"

#include <algorithm>
#include <cstring>

float simulatedBlowerCommand(const ControllerOutputRecord &c, float airwayPressure,
                             float totalBodyFlow, uint8_t &law)
{
    float command = 0.0f;
    if (c.controlMode == 1) {
        law = BlowerLaw::Pressure;
        const float r = c.referencePressure;
        command = (r - airwayPressure) * 1.5f + totalBodyFlow / 60.0f * 5.4f
                  + r * (c.ventilationPhase == 1 ? 0.5882353f : 1.0f);
    } else if (c.controlMode == 3) {
        law = BlowerLaw::Limited;
        command = 0.8f * std::min(c.pressureLimit, airwayPressure);
    } else {
        law = BlowerLaw::None;
    }
    return std::min(std::max(command, 0.0f), 60.0f);
}

void actuationStep(VentilationModel &m)
{
    ActuationState &s = m.actuation;
    if (!m.control.simFrameInUse) {
        if (s.simActive) {
            s.simActive = 0;
            s.law = BlowerLaw::Inactive;
            s.blowerCommand = 0.0f;
        }
        return;
    }
    s.simActive = 1;
    const SensorFrame &f = m.control.frame;
    const ControllerOutputRecord &c = m.ventController.outputs;
    s.blowerCommand = simulatedBlowerCommand(c, f.airwayPressure, f.totalFlow.bodyFlow, s.law);
    // The actuator request carries only the controller's flag in this mode.
    std::memset(&m.control.actuatorRequest, 0, sizeof m.control.actuatorRequest);
    m.control.actuatorRequest.flag3 = uint8_t(c.flag & 0xFF);
}

void actuationInitialize(VentilationModel &m)
{
    m.actuation.law = BlowerLaw::Inactive;
}
