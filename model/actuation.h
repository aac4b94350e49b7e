#pragma once

// Ventilation actuation. In ventilation the controller's outputs become the
// blower pressure request of the device's own pressure control; in simulated
// ventilation they become the blower pressure command of the lung and
// pneumatics model.

#include "model/adaptation.h"
#include "model/records.h"

#include <cstdint>

struct VentilationModel;
struct ControllerOutputRecord;

namespace BlowerLaw {
constexpr uint8_t Pressure = 0;
constexpr uint8_t Limited = 1;
constexpr uint8_t None = 3;
constexpr uint8_t Inactive = 255;
} // namespace BlowerLaw

// Path of the device's pressure control.
namespace ActuationPath {
constexpr uint8_t Pressurising = 0;
constexpr uint8_t Flow = 1;
constexpr uint8_t Holding = 2;
constexpr uint8_t Limited = 3;
constexpr uint8_t Off = 4;
constexpr uint8_t None = 255;
} // namespace ActuationPath

// Filters and integrator of one pressure controller path.
struct PathController
{
    float targetFilter;   // pressurising: filtered target
    float e1;
    float e2;
    float integrator;
    float integratorBefore; // before the last update
    uint8_t restart;      // filters start at their next input
    uint8_t spare[3];
};

// Falling airway pressure in expiration: two lags in series.
struct FallingPressureDetector
{
    float f1;
    float f2;
    float d;
    uint8_t running;
    uint8_t falling;
    uint8_t spare[2];
    void reset() { *this = FallingPressureDetector{}; }
};

// Learns per expiration how far the pressure undershoots its target and
// offsets the holding target by that much.
struct ExpiratoryCompensation
{
    enum State : uint8_t { Idle = 0, Waiting = 1, Early = 2, Tracking = 3, Done = 4 };
    uint8_t state;
    uint8_t applied;
    uint8_t k; // runs, saturating at 255
    uint8_t spare;
    uint16_t q; // runs, saturating at 1023
    uint8_t spare2[2];
    float offset;  // o, applied
    float learned; // w, 0..3.5
    float undershoot; // u
    float minTarget;
    float minPressure;

    // End of an expiration: learns from the undershoot u, drops the offset.
    void learn();
};

// Extra expiratory pressure while the airway pressure falls fast, within a
// budget that refills slowly.
struct PeepBoost
{
    float boost;  // b, 0..1.5
    float budget; // B, 0..210
    float pressureFilter;
    float previousFilter;
    float rateFilter;
    uint8_t running;
    uint8_t spare[3];
    void reset() { *this = PeepBoost{}; }
    // One run; t is the expiratory target, airway the airway pressure.
    void step(bool expiring, float t, float airway);
};

// State of the device's ventilation actuation; zero is the state after the
// model's initialisation, and leaving ventilation returns to it (path none).
struct VentActuationState
{
    uint8_t entered; // first run done
    uint8_t chartEntered;
    uint8_t inspiration; // sub-state of the pressure state
    uint8_t inspirationFlag;
    uint8_t arming;      // 0, 1, 2
    uint8_t trackingState; // 1 deviating, 3 settling, 2 tracking
    uint8_t trackingCounter; // to 31
    uint8_t tracking;
    uint8_t path;
    uint8_t pfRunning;
    uint8_t spare[2];
    int32_t chartMode; // control mode the chart follows
    int32_t code;      // c: 2 pressurising, 1 holding, 0 invalid, 3 flow, 4 limited
    int32_t event;     // 1, 0, -1
    uint32_t runs;     // n, restarted at each switch to expiration
    float filteredPressure; // p-bar
    float error;            // x
    float pf;               // airway pressure lag of the compensation
    float previousSetValue;
    FlowTrendChart trend;
    FallingPressureDetector detector;
    ExpiratoryCompensation compensation;
    PeepBoost peepBoost;
    PathController pressurising;
    PathController holding;
    ModeStatusWords status;
};

struct ActuationState
{
    uint8_t law;
    uint8_t simActive;
    uint8_t spare[2];
    float blowerCommand; // mbar, 0..60
    VentActuationState vent;
};

// Blower pressure command of the simulated blower for the controller's
// outputs, the simulated airway pressure and total body flow (l/min).
float simulatedBlowerCommand(const ControllerOutputRecord &c, float airwayPressure,
                             float totalBodyFlow, uint8_t &law);

// One run of the device's ventilation actuation (controller mode 3); fills
// the actuator request and the mode status words.
void ventActuationStep(VentilationModel &m);

void actuationStep(VentilationModel &m);
// Non-zero start values, set by modelInitialize after everything is zeroed.
void actuationInitialize(VentilationModel &m);
