/*
 * Publishes the results of one 10 ms run: it copies supply, watchdog and chart state to the output
 * record, smooths the slow-sensor feed and counts blower running time. The filters and the blower
 * counter work in two phases: the sections compute this run's value from the state kept since the
 * last run, and outputEndOfRun commits it, so that call belongs after the sections, once per run.
 * outputFilterSection also publishes the blower pulse and therefore needs blowerRunningSection to
 * have run before it.
 */
#include "model/outputstage.h"

#include "model/supervision.h"

namespace {

constexpr float BlowerRunningSpeed = 5000.0f; // rpm
constexpr int32_t FixedValidState = 7;

struct FilteredSensor
{
    OutputFilterSlot slot;
    SlowSensorId id;
    // Differs from id only for the ATPD outlet flow, which reports the state of the STPD outlet
    // flow.
    SlowSensorId stateFrom; // whose state is reported
};

// In evaluation order.
const FilteredSensor FilteredSensors[] = {
    {FilterVBlower, SlowSensorId::vBlower_slow, SlowSensorId::vBlower_slow},
    {FilterIBlower, SlowSensorId::iBlower_slow, SlowSensorId::iBlower_slow},
    {FilterTempGasOut, SlowSensorId::tempGasOut_slow, SlowSensorId::tempGasOut_slow},
    {FilterTempMotor, SlowSensorId::tempMotor_slow, SlowSensorId::tempMotor_slow},
    {FilterTempGasIn, SlowSensorId::tempGasIn_slow, SlowSensorId::tempGasIn_slow},
    {FilterTempDevice, SlowSensorId::tempDevice_slow, SlowSensorId::tempDevice_slow},
    {FilterNBlow, SlowSensorId::nBlow_slow, SlowSensorId::nBlow_slow},
    {FilterFlowOutATPD, SlowSensorId::flowOutATPD_slow, SlowSensorId::flowOutSTPD_slow},
    {FilterFlowOutSTPD, SlowSensorId::flowOutSTPD_slow, SlowSensorId::flowOutSTPD_slow},
    {FilterFlowO2STPD, SlowSensorId::flowO2STPD_slow, SlowSensorId::flowO2STPD_slow},
    {FilterPDiffOut, SlowSensorId::pDiffOut_slow, SlowSensorId::pDiffOut_slow},
    {FilterPDiffO2, SlowSensorId::pDiffO2_slow, SlowSensorId::pDiffO2_slow},
    {FilterPBlow, SlowSensorId::pBlow_slow, SlowSensorId::pBlow_slow},
    {FilterPAw, SlowSensorId::pAw_slow, SlowSensorId::pAw_slow},
};

} // namespace

void outputStageInitialize(OutputStage &o)
{
    // A set flag makes the first step adopt its input as state, so an output starts at the
    // measured value instead of climbing from zero.
    for (auto &f : o.filter)
        f.reset = 1;
}

void blowerRunningSection(SupervisionState &s, const SupervisionIo &io)
{
    OutputStage &o = s.output;
    const bool running = io.fast.blowerSpeedFiltered >= BlowerRunningSpeed
        && io.fast.blowerSpeedStateSlow > 5;
    // Runs below the speed limit pause the count, they do not clear it. With 99 stored, a running
    // run gives 100 and raises the pulse; the end of the run then stores 0. One pulse thus stands
    // for 100 running runs, or 1 s.
    o.blowerCount = uint8_t(o.blowerSecondCounter + (running ? 1 : 0));
    o.blowerRunningPulse = o.blowerCount > 99 ? 1 : 0;
}

void powerOutputSection(SupervisionState &s, const SupervisionIo &io)
{
    ModelOutputs &out = io.out;
    const SystemCharts &c = s.system;
    const SupplyState &p = s.supply;
    out.heartbeatPulse = s.watchdog.heartbeatPulse;
    out.watchdogFault = s.watchdog.watchdogFault;
    out.shutdownRequest = c.shutdownRequest;
    for (int i = 0; i < 4; ++i)
        out.stateOutput[i] = c.stateOutput[i];
    // While inhibited, the fifth output is left as it is, not cleared.
    if (io.control.ledInhibit == 0)
        out.stateOutput[4] = c.stateOutput[4];
    out.mainsLed = p.mainsPresent ? 2u : 0u;
    out.batteryLed = uint32_t(p.ledState);
    out.batteryLedLevel = uint32_t(p.ledLevel);
    out.chargeFlag = p.chargeFlag;
    out.chargeCurrentMissing = p.chargeCurrentMissing;
}

void outputFilterSection(SupervisionState &s, const SupervisionIo &io)
{
    OutputStage &o = s.output;
    const SupervisionFeed &feed = s.feed;
    ModelOutputs &out = io.out;

    float value[OutputFilterCount];
    for (const FilteredSensor &f : FilteredSensors)
        value[f.slot] = o.filter[f.slot].step(feed.at(f.id).value);
    value[FilterSupplyVoltage] = o.filter[FilterSupplyVoltage].step(io.fast.supplyVoltage);
    value[FilterAuxSupply] = o.filter[FilterAuxSupply].step(io.fast.auxSupply);
    // The input is a constant zero, so both aux outputs stay 0 although they are reported with
    // state 7.
    value[FilterAux0] = o.filter[FilterAux0].step(0.0f);
    value[FilterAux1] = o.filter[FilterAux1].step(0.0f);

    // Written in one block, so that every output belongs to this run.
    for (const FilteredSensor &f : FilteredSensors) {
        out.slow(f.id).value = value[f.slot];
        out.slow(f.id).state = feed.at(f.stateFrom).state;
    }
    // Has to follow the loop, which has just written the feed's state for this sensor.
    out.slow(SlowSensorId::vBlower_slow).state = FixedValidState;
    out.slow(SlowSensorId::aux0_slow) = {value[FilterAux0], FixedValidState};
    out.slow(SlowSensorId::aux1_slow) = {value[FilterAux1], FixedValidState};
    out.slow(SlowSensorId::pAmb_slow).value = feed.ambientPressure + 1013.0f;
    out.slow(SlowSensorId::pAmb_slow).state = feed.at(SlowSensorId::pAmb_slow).state;
    // The samples take the unfiltered feed, unlike the slow values of the same sensors.
    out.pAwSample = feed.at(SlowSensorId::pAw_slow).value;
    out.pDiffOutSample = feed.at(SlowSensorId::pDiffOut_slow).value;

    out.battery.supplyVoltage = value[FilterSupplyVoltage];
    out.battery.auxSupply = value[FilterAuxSupply];
    out.battery.mainsPresent = s.supply.mainsPresent;
    out.battery.record = s.supply.record;

    out.systemState = s.system.systemState;
    out.onState = s.system.onState;
    out.triggerLed = io.control.triggerLed;
    // Outside the On state the echo reads 0, whatever the feed holds.
    o.statusWordCopy = s.system.systemState == SystemStateValue::On ? feed.statusWord : 0u;
    out.supervisionStatusWord = o.statusWordCopy;
    out.blowerRunningPulse = o.blowerRunningPulse;
}

void outputEndOfRun(SupervisionState &s)
{
    OutputStage &o = s.output;
    for (auto &f : o.filter)
        f.endOfRun();
    o.blowerSecondCounter = o.blowerCount > 99 ? 0 : o.blowerCount;
}
