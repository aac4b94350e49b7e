#pragma once

#include <QObject>
#include <QTimer>

#include "device/icc.h"
#include "device/sensor.h"

// Zeroes a pressure sensor: averages its readings for one second and stores
// the zero offset that makes that mean read `target`. Also relays the
// co-processor's report that a requested differential pressure is held
// (reply 21). Each user holds its own instance by value; it stays connected
// to the input/output layer for its whole life and acts only while measuring.
class PressureUtils : public QObject
{
    Q_OBJECT
public:
    enum : int { MeasureMs = 1000 };
    // Offsets of this magnitude or more (hPa) are refused.
    static constexpr float MaxOffset = 180.0f;

    PressureUtils();
    ~PressureUtils() override;

    // Starts (or restarts) a measurement of `sensor`; the result comes with
    // calibrationDone after MeasureMs.
    void startZeroAdjust(Sensor sensor, float target);
    // Ends a running measurement without result.
    void stop();
    // Idle while the measuring timer is not active.
    bool isMeasuring() const { return calTimer.isActive(); }
    QTimer& timer() { return calTimer; }

    // `value` plus the stored zero offset of the sensor (whatever its valid
    // flag); `value` itself for sensors without one.
    static float rawValue(float value, Sensor sensor);

signals:
    void calibrationDone(Sensor type, float value, bool ok, int sampleCount);
    void diffPressureStable();

private slots:
    void newSensorData(InputDataHdr inputData);
    void event_SlowSensors(Icc::SlowSensors slow);
    void commandReply(Icc::CmdReply reply);
    void calibrate();

private:
    QTimer calTimer;
    Sensor sensor{-1};
    float sum = 0;
    int count = 0;
    float target = 0;
};
