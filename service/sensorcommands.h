/*
 * Declares service commands of two kinds. Those built on DelayedServiceCommand take data or
 * results in slots after run() has returned: a type 1 reply makes execute() call setUp(), and
 * tearDown() follows the final reply, a successful abort or a closed connection. The rest derive
 * from ServiceCommand directly and have no such phase. Command objects serve one request after
 * another, so counters and selections kept in fields carry over until something resets them.
 */
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <list>

#include "device/icc.h"
#include "device/sensor.h"
#include "sensorservice/flowcalibration.h"
#include "sensorservice/pressureutils.h"
#include "sensorservice/sensorsynchroniser.h"
#include "service/servicecommand.h"

// Sensor readings and the pressure and flow calibrations over the service
// port.

class CmdGetSensor : public DelayedServiceCommand
{
    Q_OBJECT
public:
    CmdGetSensor();
    const ServiceCommand::Reply run() override;
    void setUp() override;
    void tearDown() override;

private slots:
    void newSensorData(InputDataHdr inputData);

private:
    Sensor sensor{-1};
};

class CmdGetSensors : public DelayedServiceCommand
{
    Q_OBJECT
public:
    enum : int { StartDelayMs = 250, LineBufferSize = 500 };

    CmdGetSensors();
    // Blocks only collect during this time after the start (tests shorten it).
    int startDelayMs = StartDelayMs;
    // Milliseconds of a steady clock in place of startTimer's; tests
    // install the clock that steps their model.
    using MonotonicClock = std::function<qint64()>;
    // An empty function brings startTimer back as the source, because sinceStart() tests clock
    // before calling it.
    void setClock(MonotonicClock source) { clock = std::move(source); }
    const ServiceCommand::Reply run() override;
    void setUp() override;
    void tearDown() override;

private slots:
    void newSensorData(InputDataHdr inputData);

private:
    SensorSynchroniser synchroniser;
    QElapsedTimer startTimer;
    MonotonicClock clock;
    qint64 startMs = 0;
    // With a clock at 1250 and startMs at 1000 this gives 250, the value of StartDelayMs. Without
    // a clock startMs plays no part, since elapsed() counts from the timer's own start.
    qint64 sinceStart() const { return clock ? clock() - startMs : startTimer.elapsed(); }
    int sampleCount = 0;
    int numSamples = 0;
    int divider = 1;
    int dividerCount = 0;
    std::list<Sensor> sensors;
};

class CmdSetZeroAdjust : public DelayedServiceCommand
{
    Q_OBJECT
public:
    CmdSetZeroAdjust();
    const ServiceCommand::Reply run() override;
    void setUp() override;
    void tearDown() override;

    PressureUtils& pressureUtils() { return pu; }

private slots:
    void calibrationDone(Sensor type, float value, bool ok, int sampleCount);

private:
    PressureUtils pu;
    Sensor sensor{-1};
};

class CmdSetDiffPressure : public DelayedServiceCommand
{
    Q_OBJECT
public:
    enum : int { StableTimeoutMs = 15000 };

    CmdSetDiffPressure();
    const ServiceCommand::Reply run() override;
    void setUp() override;
    void tearDown() override;

    QTimer& timer() { return t; }

private slots:
    void diffPressureStable();
    void timeout();
    void done(bool ok);

private:
    QTimer t;
    PressureUtils pu;
    // Bound once at construction, so the vector must outlive this command, and later changes to it
    // show up here.
    const std::vector<FlowCalibrationNode>& nodes;
    int pressure = 0;
};

// getpneudata (out section) and getpno2data (O2 section): one line of
// pneumatic data from the next slow-sensor record.
class CmdGetPneuData : public DelayedServiceCommand
{
    Q_OBJECT
public:
    CmdGetPneuData();
    const ServiceCommand::Reply run() override;
    void setUp() override;
    void tearDown() override;

protected:
    CmdGetPneuData(const char* name, const char* shortHelp, bool o2);

private slots:
    void new_SlowSensors(Icc::SlowSensors s);

private:
    bool o2;
};

// Adds only a constructor; run(), setUp(), tearDown() and the slot are shared, so a change to them
// affects both command words.
class CmdGetPnO2Data : public CmdGetPneuData
{
    Q_OBJECT
public:
    CmdGetPnO2Data();
};

class CmdSetOffset : public ServiceCommand
{
    Q_OBJECT
public:
    CmdSetOffset();
    const ServiceCommand::Reply run() override;
};

class CmdGetSensorOffset : public ServiceCommand
{
    Q_OBJECT
public:
    CmdGetSensorOffset();
    const ServiceCommand::Reply run() override;
};

class CmdGetFlowCalibration : public ServiceCommand
{
    Q_OBJECT
public:
    CmdGetFlowCalibration();
    const ServiceCommand::Reply run() override;
};

class CmdSetFlowCalibration : public ServiceCommand
{
    Q_OBJECT
public:
    CmdSetFlowCalibration();
    // A reply of a type other than 1 ends the command as soon as start() returns.
    const ServiceCommand::Reply run() override;
};
