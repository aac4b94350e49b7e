/*
 * Runs the ventilation model in step with real time and plays the hardware's part toward the rest
 * of the program. Each timer call turns the elapsed milliseconds into base ticks, copies settings
 * and battery values into the model's inputs, runs the rate tasks and then publishes the outputs.
 * Commands the simulator can confirm itself are answered at once; the others wait in two queues,
 * from which a 10 ms run takes at most one entry. Alarm words, errors, phase and states are
 * compared with the last reported value and go out on change, while slow sensors and battery
 * records go out without such a comparison.
 */
#include "simulator/simiomanager.h"
#include "model/flushtozero.h"

#include <optional>

#include <QDateTime>
#include <QDir>

#include "basics/log.h"
#include "basics/paths.h"
#include "service/bluetoothadapter.h"
#include "settings/settingmanager.h"

namespace {

// These outlive one layer: the skin keeps its LEDs across switching the
// simulated device off and on, so only real changes are reported.
bool triggerLedKnown = false;
bool triggerLedState = false;
uint32_t mainsLedState = 0;
uint32_t batteryLedState = 0;
bool alarmLedBlinkState = false;

// Slow sensors for which the model keeps no calibration state.
constexpr int FixedStateSensors[] = {23, 24, 29, 34, 35, 36, 38};
constexpr uint32_t ValidState = 7;
constexpr uint32_t InvalidState = 1;

// Sensor streams that carry blocks, with the model sample behind each.
constexpr int PAwStream = 6;
constexpr int PDiffOutStream = 7;
// Streams 7 and 8 carry the same samples, see emitSensorBlocks().
constexpr int PDiffOutStream2 = 8;

Setting* setting(const BasicsPath& path)
{
    return global::settingManager ? global::settingManager->getSetting(path, true) : nullptr;
}

// Without a settings manager or the setting itself the result is 0, which the callers below read
// as no simulated alarm, no error and no failed check.
int settingValue(const BasicsPath& path)
{
    const Setting* s = setting(path);
    return s ? s->get() : 0;
}

// Two bits per check: 3 passed, 2 failed (bit i of `failed` set).
uint32_t functionTestWord(uint32_t failed)
{
    // With failed = 5, checks 0 and 2 get the pair 10 and the other twelve get 11, so the word is
    // 0x0FFFFFEE; with failed = 0 it is 0x0FFFFFFF.
    uint32_t word = 0;
    for (int i = 0; i < 14; ++i)
        word |= ((failed >> i) & 1u ? 2u : 3u) << (2 * i);
    return word;
}

uint16_t low16(uint32_t v)
{
    return uint16_t(v & 0xFFFFu);
}

uint16_t high16(uint32_t v)
{
    return uint16_t(v >> 16);
}

} // namespace

SimIoManager::SimIoManager()
{
    model.modelReset();
    // A timer that has just been started reports its own start time, so every call yields the
    // current reading of the monotonic clock.
    stepClock = [] {
        QElapsedTimer t;
        t.start();
        return t.msecsSinceReference();
    };
    isSimulation = true;
    setOverallVersion(OverallVersion::get(true, QString::fromLatin1(SOFTWARE_VERSION), QString()));
    initModelInputs();
    // Has to follow initModelInputs(), whose defaults would otherwise replace the stored tables
    // and offsets handed to the model here.
    loadCalibration();

    // At 0.25 ms per base tick the periods are 0.25, 0.5, 2.5, 10 and 100 ms. The order of the
    // rows is also the order of the runs within one tick: on tick 40, step0 to step3 run one after
    // the other. Counters start at 0, so a task first runs at the end of its first period.
    const ModelTask table[ModelTaskCount] = {
        {"step0", 0, 1, 0}, {"step1", 1, 2, 0}, {"step2", 2, 10, 0}, {"step3", 3, 40, 0}, {"step4", 4, 400, 0},
    };
    for (int i = 0; i < ModelTaskCount; ++i)
        tasks[i] = table[i];

    simulinkTimer.setInterval(StepIntervalMs);
    ASSERT(connect(&simulinkTimer, SIGNAL(timeout()), this, SLOT(timeSteps())));
    alarmLedTimer.setInterval(AlarmLedIntervalMs);
    ASSERT(connect(&alarmLedTimer, SIGNAL(timeout()), this, SLOT(toggleAlarmLed())));

    // The released state, the same value that kalotriggerPressed(false) reports.
    vStatus.triggerState = 2;
}

SimIoManager::~SimIoManager()
{
    model.modelTerminate();
}

void SimIoManager::initModelInputs()
{
    model.modelInitialize();
    setDefaultInputs(model.inputs);
    // The plant is reset against the inputs just filled, so this comes after setDefaultInputs().
    plant.reset(model.inputs);
    Sensor(PAwStream).requestStream();
}

bool SimIoManager::isOnDeviceSimulation() const
{
    return false;
}

QString SimIoManager::sdCardPath() const
{
    // Inside the private data directory, never the shared temporary one:
    // exports carry settings and logs.
    return dataDirectory() + QDir::separator() + QStringLiteral("brs");
}

void SimIoManager::settingsReady()
{
    if (!simulinkTimer.isActive()) {
        simulinkTimer.start();
        // Taken when the timer starts, so that the time spent before that does not count as model
        // time in the first step. A repeated call leaves a running model and its time base alone.
        lastStepMs = stepClock();
    }
    IoManager::settingsReady();
    emit settingsAvailable();
}

BTAdapter* SimIoManager::getBTAdapter()
{
    if (!btAdapter)
        btAdapter = new BTAdapter_Windows(this);
    return btAdapter;
}

void SimIoManager::playAlarmSound(int tone)
{
    // While outputs are held a request is dropped, not kept for later. The same holds for the
    // alarm LED, sendCommand() and the stream requests below.
    if (areScreenOutputsHeld())
        return;
    tonePlayer.play(tone);
}

void SimIoManager::setAlarmLed(int mode)
{
    if (areScreenOutputsHeld())
        return;
    // Mode 0 blinks through toggleAlarmLed(), 250 ms per half and so 500 ms per cycle; 1 is
    // steadily on, 2 is off, and another value changes nothing. The steady modes stop the timer,
    // or its next timeout would overwrite them.
    switch (mode) {
    case 0:
        alarmLedTimer.start();
        break;
    case 1:
        alarmLedTimer.stop();
        emit lightAlarmLed(true);
        break;
    case 2:
        alarmLedTimer.stop();
        emit lightAlarmLed(false);
        break;
    default:
        break;
    }
}

void SimIoManager::toggleAlarmLed()
{
    // Sends the state first and flips it afterwards. The flag is not reset when blinking stops, so
    // the next blinking goes on with the phase that was due.
    emit lightAlarmLed(alarmLedBlinkState);
    alarmLedBlinkState = !alarmLedBlinkState;
}

// True means the command is finished here and must not be queued. Replies are emitted within the
// call, so a directly connected receiver runs before sendCommand() returns.
bool SimIoManager::answerCommand(const Icc::Cmd& cmd)
{
    Icc::CmdReply reply;
    reply.id = Icc::CmdReply::idFor(cmd.number);
    switch (cmd.number) {
    case 150:
    case 151:
        // Both commands get the same word; the setting is a bit mask of the checks that shall
        // fail.
        reply.value = functionTestWord(uint32_t(settingValue(PATH::settings_simFcnTestResult)));
        emit event_commandReply(reply);
        return true;
    case 152:
        // Sends no reply. The flag takes effect after the next 10 ms run, in afterStep3().
        triggerLedTest = cmd.argument != 0;
        return true;
    case 106:
        // The simulator has no real standby or function-test state: these
        // requests are confirmed and the model's on-state stays as it is.
        if (cmd.argument == ML::Standby || cmd.argument == ML::FcnTest) {
            emit event_commandReply(reply);
            return true;
        }
        break;
    case 121:
        emit event_commandReply(reply);
        return true;
    default:
        break;
    }
    return false;
}

void SimIoManager::sendCommand(const Icc::Cmd& cmd)
{
    if (areScreenOutputsHeld())
        return;
    // This queue has no limit and empties by one entry per 10 ms run, so five waiting commands
    // need 50 ms of model time.
    if (!answerCommand(cmd))
        commandQueue.append(cmd);
}

bool SimIoManager::sendServiceCommand(const Icc::Cmd& cmd)
{
    // Tried before the room check, so a command answered here is accepted even with a full queue.
    // On false nothing was stored and the caller still has the command. Unlike sendCommand(), this
    // path does not ask whether screen outputs are held.
    if (answerCommand(cmd))
        return true;
    if (serviceCommandQueue.size() >= MaxServiceCommands)
        return false;
    serviceCommandQueue.append(cmd);
    return true;
}

int SimIoManager::serviceCommandRoom() const
{
    return qMax(0, MaxServiceCommands - serviceCommandQueue.size());
}

void SimIoManager::requestSensorStream(Sensor sensor)
{
    if (areScreenOutputsHeld())
        return;
    const int id = sensor.id();
    ASSERT(id >= Sensor::MIN);
    ASSERT(id < Sensor::MAX);
    if (id < Sensor::MIN || id >= Sensor::MAX)
        return;
    // Each request adds an entry and each removal takes out one, so the list works as a count of
    // users: after two requests and one removal the stream still runs. It is sent once per call
    // however often its id is listed.
    requestedStreams.append(id);
}

void SimIoManager::removeSensorStream(Sensor sensor)
{
    if (areScreenOutputsHeld())
        return;
    const int id = sensor.id();
    ASSERT(id >= Sensor::MIN);
    ASSERT(id < Sensor::MAX);
    requestedStreams.removeOne(id);
}

bool SimIoManager::mountSdCard(bool mount, bool)
{
    // Mounting creates the directory; unmounting leaves it and its files in place.
    if (mount)
        QDir().mkpath(sdCardPath());
    return true;
}

bool SimIoManager::isSdCardMounted() const
{
    return true;
}

bool SimIoManager::isSdCardInserted() const
{
    return true;
}

void SimIoManager::setSlowSensorsOverride(bool on)
{
    slowSensorsOverride = on;
}

void SimIoManager::publishSlowSensors(const Icc::SlowSensors& sensors)
{
    emit event_SlowSensors(sensors);
}

void SimIoManager::setStepClock(StepClock clock)
{
    stepClock = std::move(clock);
    // The new clock may count from another origin, so the difference to a reading of the old one
    // would mean nothing.
    lastStepMs = stepClock();
}

void SimIoManager::updateLungResistance(int resistance)
{
    model.inputs.lungResistance = float(resistance);
}

void SimIoManager::updateLungCompliance(int compliance)
{
    model.inputs.lungCompliance = float(compliance);
}

void SimIoManager::kalotriggerPressed(bool trigger)
{
    model.inputs.triggerPressed = trigger ? 1 : 0;
    // The change is made on a copy, so vStatus still holds the old state when publishStatus() is
    // called. The status goes out at once, whereas the model sees the press at its next tick.
    Icc::VentilatorStatus next = vStatus;
    next.triggerState = trigger ? 3 : 2;
    publishStatus(&IoManager::event_kaloTriggerChanged, next);
}

void SimIoManager::updateFlowValue(float val)
{
    model.inputs.o2Flow = val;
}

void SimIoManager::updateFreqSpont(int val)
{
    model.inputs.spontaneousRate = float(val);
}

void SimIoManager::timeSteps()
{
    const qint64 now = stepClock();
    qint64 elapsed = now - lastStepMs;
    // Moved on before the limits below apply, so skipped time is gone for good and is not caught
    // up by the next call.
    lastStepMs = now;
    if (elapsed < 0)
        elapsed = 0;
    // After a gap of 5000 ms, 3000 ms are logged as skipped and 2000 ms, or 8000 ticks, are run.
    if (elapsed > MaxCatchUpMs) {
        // A suspended process: stepping all of it would freeze the GUI.
        LOG(3, "model step %lld ms late: skipped %lld ms of model time", static_cast<long long>(elapsed),
            static_cast<long long>(elapsed - MaxCatchUpMs));
        elapsed = MaxCatchUpMs;
    }

    // This is the output left by the previous call's ticks, so a change is reported one call late,
    // normally 20 ms. The very first reading is stored without a signal.
    const bool led = model.outputs.triggerLed != 0;
    if (!triggerLedKnown) {
        triggerLedKnown = true;
        triggerLedState = led;
    } else if (led != triggerLedState) {
        triggerLedState = led;
        emit kalotriggerLEDchanged(led);
    }

    // Inputs are set once before the ticks, so all ticks of a call work with the same settings.
    applySettings();
    applyBattery();

    pAwSamples.clear();
    pDiffOutSamples.clear();
    runTicks(elapsed * BaseTicksPerMillisecond);

    // Looks at the phase after the last tick: one that changes and returns within the same call is
    // not reported.
    const int phase = model.outputs.ventilationPhase;
    if (phase != lastPhase) {
        lastPhase = phase;
        simulateVentilationphase(phase != 1);
    }

    emitSensorBlocks();
    publishSlowSensorsFromModel();
    publishAlarmsAndErrors();
    publishBattery();
    publishPowerLeds();
}

void SimIoManager::applySettings()
{
    // Without a settings manager the inputs keep what they hold, at first the defaults.
    if (!global::settingManager)
        return;
    ModelInputs& in = model.inputs;
    in.ventilationMode = settingValue(PATH::settings_ventilationMode);
    in.freq = float(settingValue(PATH::settings_freq));
    in.fHigh = float(settingValue(PATH::settings_fHigh));
    in.vt = float(settingValue(PATH::settings_vt));
    in.peep = float(settingValue(PATH::settings_peep));
    in.pMax = float(settingValue(PATH::settings_pMax));
    in.gasType = settingValue(PATH::settings_gasType);
}

void SimIoManager::applyBattery()
{
    if (!global::settingManager)
        return;
    BatteryRegisters& b = model.inputs.battery;
    const bool charging = settingValue(PATH::settings_simCharging) != 0;
    // Charge and current are written when the setting flips, not on every call. As lastCharging
    // starts false, the default registers stay until charging is first switched on.
    if (charging != lastCharging) {
        b.relativeStateOfCharge = charging ? 70 : 100;
        b.current = charging ? 1234 : 0;
        lastCharging = charging;
    }

    const int manufactured = settingValue(PATH::settings_simBatManufactureDate);
    if (manufactured != 0) {
        const QDate d = QDateTime::fromSecsSinceEpoch(manufactured).date();
        // Day in bits 0 to 4, month in bits 5 to 8, years since 1980 above: 15 March 2024 gives 44
        // * 512 + 3 * 32 + 15 = 22639. The -101 in the other branch is -512 + 12 * 32 + 27, one
        // year back and then December 27.
        b.manufactureDate = uint16_t((d.year() - 1980) * 512 + d.month() * 32 + d.day());
    } else {
        // 27 December of last year.
        b.manufactureDate = uint16_t((QDate::currentDate().year() - 1980) * 512 - 101);
    }
}

void SimIoManager::runTicks(qint64 ticks)
{
    // Subnormal floats flushed for the model and its hardware only: the
    // device software that a status change reaches keeps its own mode.
    std::optional<FlushToZeroScope> flush(std::in_place);
    for (qint64 tick = 0; tick < ticks; ++tick) {
        for (ModelTask& task : tasks) {
            // Counters live on between calls, so the periods hold for odd call lengths too: 21 ms
            // are 84 ticks, in which the 40-tick task runs twice and keeps 4 ticks for the next
            // call.
            if (++task.counter != task.period)
                continue;
            task.counter = 0;
            switch (task.taskId) {
            case 0:
                model.step0();
                // The plant moves on every base tick, after step0 and before the slower tasks of
                // that tick.
                plant.tick(model);
                break;
            case 1:
                model.step1();
                break;
            case 2:
                model.step2();
                break;
            case 3: {
                // The device's own commands first: service traffic never
                // holds them up.
                QList<Icc::Cmd>& queue = commandQueue.isEmpty() ? serviceCommandQueue : commandQueue;
                // Worked out before takeFirst(), which may empty the queue. The emptiness test is
                // needed because the reference also falls on the service queue when neither has an
                // entry.
                const bool serviceTaken = &queue == &serviceCommandQueue && !queue.isEmpty();
                if (!queue.isEmpty()) {
                    const Icc::Cmd cmd = queue.takeFirst();
                    // The model counts from 100, so command 106 arrives as 6. A number below 100
                    // would wrap within 16 bits, 99 becoming 65535.
                    model.inputs.commandId = uint32_t(uint16_t(cmd.number - 100));
                    model.inputs.commandArgument = cmd.argument;
                }
                model.step3();
                const bool stateChanged = afterStep3();
                if (stateChanged || serviceTaken) {
                    flush.reset();
                    // Runs in the middle of the tick loop, so a command that a receiver sends in
                    // answer can be taken by a later 10 ms run of the same call.
                    if (stateChanged)
                        reportStateChanges();
                    // The entry has already left the queue, so a receiver that asks
                    // serviceCommandRoom() finds its place free.
                    if (serviceTaken)
                        emit event_serviceCommandTaken();
                    flush.emplace();
                }
                break;
            }
            case 4:
                model.step4();
                break;
            default:
                break;
            }
        }
    }
}

bool SimIoManager::afterStep3()
{
    ModelOutputs& out = model.outputs;
    // Set after step3, so that the test overrides the value the model has just left there.
    if (triggerLedTest)
        out.triggerLed = 1;
    pAwSamples.push_back(out.pAwSample);
    pDiffOutSamples.push_back(out.pDiffOutSample);
    ++samplesTaken;
    // Compares without storing, which lets runTicks() restore the floating-point mode before
    // reportStateChanges() stores and reports the change.
    return out.onState != lastOnState || out.systemState != lastSystemState;
}

void SimIoManager::reportStateChanges()
{
    const ModelOutputs& out = model.outputs;
    if (out.onState != lastOnState) {
        // Stored before the report goes out, so that code reached from it finds the change already
        // taken over.
        lastOnState = out.onState;
        simulateOnState(ML::OnState(lastOnState));
    }
    if (out.systemState != lastSystemState) {
        lastSystemState = out.systemState;
        // The model never feeds the device's watchdog.
        if (lastSystemState == 6)
            watchdog.disable();
    }
}

bool SimIoManager::streamRequested(int id) const
{
    return requestedStreams.contains(id);
}

void SimIoManager::emitSensorBlocks()
{
    for (int id : {PAwStream, PDiffOutStream, PDiffOutStream2}) {
        if (!streamRequested(id))
            continue;
        const std::vector<float>& samples = id == PAwStream ? pAwSamples : pDiffOutSamples;
        SensorSampleBlock block;
        block.blockId = SensorSampleBlock::BlockIdBase + uint32_t(id);
        block.tag = 1;
        // The position wraps at 65536, after about 655 seconds of samples at 10 ms each.
        block.position = uint16_t(samplesTaken);
        const size_t collected = samples.size();
        // Counts what was collected, even if fewer samples are carried.
        block.byteCount = uint16_t(4 * collected);
        const size_t maxSamples = SensorSampleBlock::MaxSamples;
        const size_t carried = collected < maxSamples ? collected : maxSamples;
        // A usual 20 ms call has two samples, giving 8 bytes and length 12; a call without a 10 ms
        // run still sends a block, with length 4. From 125 samples on the length is MaxLength. As
        // the copy below starts at the newest sample, the oldest are the ones left out when they
        // do not all fit.
        block.length = 4 * collected < 500 ? uint32_t(4 + 4 * collected) : uint32_t(SensorSampleBlock::MaxLength);
        // Newest first.
        for (size_t i = 0; i < carried; ++i)
            block.samples[i] = samples[collected - 1 - i];
        InputDataHdr hdr;
        hdr.kind = InputDataHdr::SampleBlock;
        // Points to a local variable, so it holds during the emit alone: a receiver that needs the
        // samples later must copy them.
        hdr.data = &block;
        emit newSensorData(hdr);
    }
}

void SimIoManager::publishSlowSensorsFromModel()
{
    Icc::SlowSensors record;
    for (int i = 0; i < Icc::SlowSensors::Count; ++i) {
        record.entries[i].value = model.outputs.slowSensors[i].value;
        record.entries[i].calState = uint32_t(model.outputs.slowSensors[i].state);
    }
    // These replace the state just copied from the model; the record is indexed from FirstId, so
    // an id has to be shifted before use.
    for (int id : FixedStateSensors)
        record.entries[id - Icc::SlowSensors::FirstId].calState = ValidState;
    record.entries[int(SlowSensorId::pAmb_slow) - Icc::SlowSensors::FirstId].calState =
        settingValue(PATH::settings_simpambinvalid) != 0 ? InvalidState : ValidState;
    record.entries[int(SlowSensorId::tempGasOut_slow) - Icc::SlowSensors::FirstId].calState =
        settingValue(PATH::settings_simtgasinvalid) != 0 ? InvalidState : ValidState;
    if (!slowSensorsOverride)
        emit event_SlowSensors(record);
    // Kept even while the override stops the signal.
    slowSensors = record;
}

void SimIoManager::publishAlarmsAndErrors()
{
    // The model's battery-defect bits stand for hardware the simulator does
    // not have; "settings/simAlarms" can still raise them.
    constexpr uint32_t batteryDefectBits = (1u << 1) | (1u << 2);
    // The mask touches the model's word alone: model bits 1 and 2 with setting bit 1 leave bit 1
    // set.
    const uint32_t alarms =
        (model.outputs.alarmWord & ~batteryDefectBits) | uint32_t(settingValue(PATH::settings_simAlarms));
    // A return to 0 is a change too and is passed on, which lets alarms end. The three error words
    // below work the same way but come from settings only.
    if (alarms != lastAlarmWord) {
        lastAlarmWord = alarms;
        simulateAlarms(alarms, 0);
    }

    const uint32_t errors = uint32_t(settingValue(PATH::settings_simErrors));
    if (errors != lastErrorWord) {
        lastErrorWord = errors;
        simulateErrors(errors);
    }
    const uint32_t service = uint32_t(settingValue(PATH::settings_simServiceErrors));
    if (service != lastServiceWord) {
        lastServiceWord = service;
        simulateServiceErrors(service);
    }
    const uint32_t debug = uint32_t(settingValue(PATH::settings_simDebugErrors));
    if (debug != lastDebugWord) {
        lastDebugWord = debug;
        simulateDebugErrors(debug);
    }
}

void SimIoManager::publishBattery()
{
    const BatteryBlock& block = model.outputs.battery;
    const BatteryRecord& r = block.record;
    // Without a battery nothing is sent, and batteryInfo keeps the last record.
    if (r.present == 0)
        return;
    Icc::BatteryInfo info;
    info.cellTemp = r.temperature;
    info.voltage = r.voltage;
    info.current = r.current;
    // The record packs two 16-bit registers into one word: 0x00050123 means serial number 0x0123
    // and 5 cycles.
    info.serialNumber = low16(r.serialAndCycles);
    info.cycleCount = high16(r.serialAndCycles);
    info.rsoc = uint8_t(low16(r.socAndRemaining) & 0xFFu);
    info.valid = 1;
    info.charging = model.outputs.chargeFlag != 0 ? 1 : 0;
    info.stateFlag = r.mode == 1 ? 1 : 0;
    info.fcc = low16(r.fullAndSpare);
    info.remainingCapacity = high16(r.socAndRemaining);
    info.maxError = low16(r.errorAndDate);
    info.status = r.status;
    info.cellVoltage1 = low16(r.cells12);
    info.cellVoltage2 = high16(r.cells12);
    info.cellVoltage3 = r.cell3;
    info.manufactureDate = high16(r.errorAndDate);
    info.mainsVoltage = block.supplyVoltage;
    info.measVoltage = block.auxSupply;
    emit event_BatteryInfo(info);
    batteryInfo = info;
}

void SimIoManager::publishPowerLeds()
{
    const uint32_t mains = model.outputs.mainsLed;
    const uint32_t battery = model.outputs.batteryLed;
    // The two LEDs are compared as a pair, and a change in either sends the whole status with both
    // new values already in it.
    if (mains != mainsLedState || battery != batteryLedState) {
        mainsLedState = mains;
        batteryLedState = battery;
        vStatus.powerLeds.mains = mains;
        vStatus.powerLeds.battery = battery;
        emit event_powerLedsChanged(vStatus);
        return;
    }
    // A new layer after switching off and on: the skin already shows this
    // pair, but the fresh status record must hold it too.
    vStatus.powerLeds.mains = mains;
    vStatus.powerLeds.battery = battery;
}
