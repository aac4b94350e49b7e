#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QList>
#include <QTimer>

#include "device/iomanager.h"
// The model is plain C++ and names some members "slots", which Qt's keyword
// macro would swallow.
#ifdef slots
#define BR_QT_SLOTS_KEYWORD
#undef slots
#endif
#include "model/model.h"
#ifdef BR_QT_SLOTS_KEYWORD
#undef BR_QT_SLOTS_KEYWORD
#define slots Q_SLOTS
#endif
#include "simulator/alarmsimulation.h"
#include "simulator/simplant.h"

// One rate task of the model's task table.
struct ModelTask
{
    const char* name;
    int taskId;
    int period; // base ticks of 0.25 ms
    int counter;
};

// The simulator's input/output layer: stands in for the hardware and the
// co-processor. It owns the ventilation model and steps it every 20 ms on
// the GUI thread: settings and patient values go into the model's inputs,
// the outputs come back as sample blocks, slow sensors, battery and LED
// records and status changes. It answers a few commands itself and queues
// the rest for the model, one per 10 ms run.
class SimIoManager : public IoManager
{
    Q_OBJECT
public:
    // Monotonic milliseconds; only differences are used.
    using StepClock = std::function<qint64()>;

    // Longest stretch of model time one call catches up; after a suspended
    // process the rest is skipped (and logged) rather than freezing the GUI.
    static constexpr qint64 MaxCatchUpMs = 2000;
    static constexpr int StepIntervalMs = 20;
    static constexpr int AlarmLedIntervalMs = 250;
    // Service-port commands that may wait for the model at once; they go
    // only when none of the device's own commands waits.
    static constexpr int MaxServiceCommands = 32;

    SimIoManager();
    ~SimIoManager() override;

    bool isOnDeviceSimulation() const override;
    // "brs" under the private data directory.
    QString sdCardPath() const override;
    // Starts the model (once), opens the service port, then emits
    // settingsAvailable().
    void settingsReady() override;
    void playAlarmSound(int tone) override;
    void setAlarmLed(int mode) override;
    void sendCommand(const Icc::Cmd& cmd) override;
    bool sendServiceCommand(const Icc::Cmd& cmd) override;
    int serviceCommandRoom() const override;
    void requestSensorStream(Sensor sensor) override;
    void removeSensorStream(Sensor sensor) override;
    bool mountSdCard(bool mount, bool writable) override;
    bool isSdCardMounted() const override;
    bool isSdCardInserted() const override;
    // The simulated Bluetooth radio, made on the first request and owned by
    // this layer.
    BTAdapter* getBTAdapter() override;
    // Writes the calibration records to the data directory and, once they
    // are stored, hands them to the model. False when they could not be
    // stored.
    bool saveCalibration() override;
    // The calibration file in the data directory.
    QString calibrationFile() const;

    // For the slow-sensor debug window: while the override is set the
    // model's values are kept but no longer sent to the screens.
    void setSlowSensorsOverride(bool on);
    void publishSlowSensors(const Icc::SlowSensors& sensors);

    // Replaces the clock that measures the time between two steps (tests).
    void setStepClock(StepClock clock);

    const VentilationModel& ventilationModel() const { return model; }
    AlarmSimulation& alarmSimulation() { return tonePlayer; }

public slots:
    void updateLungResistance(int resistance);
    void updateLungCompliance(int compliance);
    void kalotriggerPressed(bool trigger);
    void updateFlowValue(float val);
    void updateFreqSpont(int val);

signals:
    void kalotriggerLEDchanged(bool on);
    void lightAlarmLed(bool on);
    void settingsAvailable();

protected slots:
    // One model step: normally 80 base ticks, as many as real time passed.
    void timeSteps();
    void toggleAlarmLed();

protected:
    // In this order: the model must be built after the tone player and
    // before anything that reads it.
    AlarmSimulation tonePlayer;
    VentilationModel model;
    int lastPhase = 0;
    qint64 lastStepMs = 0;
    StepClock stepClock;
    int lastOnState = ML::Standby;
    int lastSystemState = 0;
    QTimer simulinkTimer;
    QTimer alarmLedTimer;
    bool triggerLedTest = false;
    uint32_t lastAlarmWord = 0;
    uint32_t lastErrorWord = 0;
    uint32_t lastServiceWord = 0;
    uint32_t lastDebugWord = 0;
    ModelTask tasks[ModelTaskCount];
    QList<Icc::Cmd> commandQueue;
    QList<Icc::Cmd> serviceCommandQueue;
    // Sensor ids in request order, duplicates kept.
    QList<int> requestedStreams;
    bool lastCharging = false;
    bool slowSensorsOverride = false;

private:
    // The commands this layer answers itself; false for the model's.
    bool answerCommand(const Icc::Cmd& cmd);
    void initModelInputs();
    // At start: the stored records, if any, into `calibration` and the
    // model. A damaged file is kept aside and changes nothing.
    void loadCalibration();
    void handCalibrationToModel();
    void applySettings();
    void applyBattery();
    void runTicks(qint64 ticks);
    // Samples after a 10 ms run; true when the on-state or the system state
    // changed, which reportStateChanges() then passes on.
    bool afterStep3();
    void reportStateChanges();
    void emitSensorBlocks();
    void publishSlowSensorsFromModel();
    void publishAlarmsAndErrors();
    void publishBattery();
    void publishPowerLeds();
    bool streamRequested(int id) const;
    bool validStreamId(Sensor sensor);

    // Samples of this call, oldest first (sent newest first).
    std::vector<float> pAwSamples;
    std::vector<float> pDiffOutSamples;
    // 10 ms runs since the model started: every stream takes one sample
    // per run, so this is each stream's position after its newest sample.
    uint32_t samplesTaken = 0;
    // The blower and sensors behind the model's raw inputs.
    SimPlant plant;
};
