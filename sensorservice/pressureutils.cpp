/*
 * Averages the readings of one pressure sensor over a fixed time and derives a new zero offset
 * from the mean. startZeroAdjust() requests the stream and starts the timer, the two data slots
 * add to sum and count, and calibrate() runs on timeout, stores the offset and reports. A sensor
 * of -1 means idle, and both data slots then ignore what arrives. Requested streams are given back
 * in stop() or when a measurement is restarted.
 */
#include "sensorservice/pressureutils.h"

#include <cmath>

#include "basics/log.h"
#include "basics/logentries.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "settings/setting.h"
#include "settings/settingmanager.h"

namespace {

enum PawStatus { PawDone = 2, PawFail = 3 };

void setPawStatus(int status)
{
    if (global::settingManager)
        global::settingManager->getSetting(PATH::settings_Paw, true)->set(status, Setting::CURRENT,
                                                                          PatientPresets::NOPRESET);
}

// Only this sensor's result is mirrored in a setting, so the others skip setPawStatus().
bool isPaw(Sensor s)
{
    const char* n = s.name();
    return n && qstrcmp(n, "pAw") == 0;
}

} // namespace

PressureUtils::PressureUtils()
{
    calTimer.setInterval(MeasureMs);
    ASSERT(connect(&calTimer, SIGNAL(timeout()), this, SLOT(calibrate())));
    IoManager* io = IoManager::instance();
    ASSERT(io);
    if (!io)
        return;
    ASSERT(connect(io, SIGNAL(newSensorData(const InputDataHdr&)), this, SLOT(newSensorData(InputDataHdr))));
    ASSERT(connect(io, SIGNAL(event_commandReply(const Icc::CmdReply&)), this, SLOT(commandReply(Icc::CmdReply))));
    ASSERT(connect(io, SIGNAL(event_SlowSensors(const Icc::SlowSensors&)), this,
                   SLOT(event_SlowSensors(Icc::SlowSensors))));
}

PressureUtils::~PressureUtils()
{
    stop();
}

void PressureUtils::startZeroAdjust(Sensor s, float t)
{
    // Must run before the member is overwritten, or the stream of the previous sensor would stay
    // requested with nobody left to release it.
    if (calTimer.isActive() && sensor != -1) {
        calTimer.stop();
        sensor.removeStream();
    }
    sum = 0;
    count = 0;
    sensor = s;
    target = t;
    sensor.requestStream();
    calTimer.start(MeasureMs);
}

void PressureUtils::stop()
{
    if (sensor == -1)
        return;
    calTimer.stop();
    sensor.removeStream();
    sensor = Sensor(-1);
    sum = 0;
    count = 0;
}

float PressureUtils::rawValue(float value, Sensor s)
{
    if (const ZeroOffsetRecord* rec = s.zeroOffset())
        return value + rec->offset;
    return value;
}

void PressureUtils::newSensorData(InputDataHdr inputData)
{
    if (sensor == -1 || sensor > Sensor::MAX - 1)
        return;
    const int n = inputData.sampleCount(sensor);
    for (int i = 0; i < n; ++i) {
        sum += inputData.data->samples[i];
        ++count;
    }
}

void PressureUtils::event_SlowSensors(Icc::SlowSensors slow)
{
    // Ids up to 12 are averaged from the fast sample blocks instead. The test also covers the idle
    // value -1.
    if (sensor <= 12)
        return;
    sum += sensor.getSlow(&slow);
    ++count;
}

void PressureUtils::commandReply(Icc::CmdReply reply)
{
    if (reply.id == 21)
        emit diffPressureStable();
}

void PressureUtils::calibrate()
{
    // Copies are taken because stop() resets the members, while the log, the status and the signal
    // still need them.
    const Sensor s = sensor;
    const int n = count;
    const char* name = s.name() ? s.name() : "(null)";
    ZeroOffsetRecord* rec = s.zeroOffset();
    if (!rec) {
        LOG(3, "sensor %s not supported", name);
        stop();
        if (isPaw(s))
            setPawStatus(PawFail);
        return;
    }

    bool ok = false;
    if (n == 0) {
        LOG(3, "no samples from sensor %s available", name);
    } else {
        const float mean = sum / n;
        // The readings already have the stored offset taken off, so it is added back first. With a
        // mean of 0.4, a stored offset of 1.0 and a target of 0 the new offset is 1.4.
        const float offset = mean + rec->offset - target;
        // A non-finite mean (a broken reading) must never become an offset.
        if (std::isfinite(offset) && std::fabs(offset) < MaxOffset) {
            rec->offset = offset;
            rec->valid = 1;
            if (IoManager* io = IoManager::instance()) {
                io->reportStatusMessage(LogEntry_Event(LogEntry_Event::CALIBRATION, name));
                ok = io->saveCalibration();
            }
        }
    }
    if (isPaw(s))
        setPawStatus(ok ? PawDone : PawFail);
    const float t = target;
    // The timer repeats, so this call limits the measurement to one run. It comes before the
    // signal so that a receiver can start the next measurement without having it cancelled here.
    stop();
    emit calibrationDone(s, t, ok, n);
}
