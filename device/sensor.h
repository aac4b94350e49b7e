#pragma once

// One measured quantity of the co-processor: fast streams (ids 6..12) and
// slow values (ids 14..40) share one number space; -1 is unknown.

#include <cstdint>

#include <QMetaType>
#include <QString>

#include "device/calibrationrecords.h"

namespace Icc {
struct SlowSensors;
}

class Sensor
{
public:
    // Stream ids are MIN <= id < MAX.
    enum : int { MIN = 5, MAX = 13, Unknown = -1, FirstSlow = 14, LastSlow = 40 };

    Sensor(int id = Unknown) : m_id(id) {}
    // The id of an exact (case-sensitive) name, else -1.
    explicit Sensor(const QString& name);

    int id() const { return m_id; }
    operator int() const { return m_id; }

    // Null for 13 and outside 6..40.
    const char* name() const;
    // UTF-8; empty for the aux sensors; null for 13 and outside 6..40.
    const char* unit() const;

    // The value of a slow sensor from `s`, or from the layer's last record.
    float getSlow(const Icc::SlowSensors* s = nullptr) const;
    // The calibration state of a slow sensor in the layer's last record.
    uint32_t calibrationState() const;

    // The layer's records of this sensor, null when it has none.
    ZeroOffsetRecord* zeroOffset() const;
    FlowCalibrationRecord* calibrationData() const;
    // The validity of zeroOffset() or calibrationData(); true without either.
    bool hasCalibration() const;

    // Start and stop the fast stream through the layer; ids above 12 do
    // nothing.
    void requestStream() const;
    void removeStream() const;

private:
    int m_id;
};

Q_DECLARE_METATYPE(Sensor)
