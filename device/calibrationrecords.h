#pragma once

// Calibration records that the input/output layer keeps and persists on
// request; the calibration pages write them in place through Sensor.

#include <cstddef>
#include <cstdint>

// Zero offset of a pressure sensor (pAw, shared by the stream and pAw_slow;
// pAmb for pAmb_slow).
struct ZeroOffsetRecord
{
    uint8_t valid = 0;
    float offset = 0; // hPa
};

// Flow calibration of one flow-sensor family: 20 (differential pressure,
// flow) points.
struct FlowCalibrationRecord
{
    enum : int { Points = 20 };

    uint8_t valid = 0;
    float temperature = 0; // gas temperature at calibration, degrees Celsius
    float pAmb = 0;        // ambient pressure at calibration, hPa
    float pDiff[Points] = {};
    float flow[Points] = {}; // l/min STPD
};

static_assert(sizeof(ZeroOffsetRecord) == 8, "ZeroOffsetRecord");
static_assert(offsetof(ZeroOffsetRecord, offset) == 4, "offset");
static_assert(sizeof(FlowCalibrationRecord) == 172, "FlowCalibrationRecord is 172 bytes");
static_assert(offsetof(FlowCalibrationRecord, temperature) == 4, "temperature");
static_assert(offsetof(FlowCalibrationRecord, pAmb) == 8, "pAmb");
static_assert(offsetof(FlowCalibrationRecord, pDiff) == 12, "pDiff");
static_assert(offsetof(FlowCalibrationRecord, flow) == 92, "flow");

// The four records of the layer.
struct CalibrationData
{
    ZeroOffsetRecord pAwOffset;
    ZeroOffsetRecord pAmbOffset;
    FlowCalibrationRecord flowOut;
    FlowCalibrationRecord flowO2;
};
