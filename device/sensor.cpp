/*
 * Maps sensor ids to names and units and goes through the IoManager for the rest: slow values,
 * calibration states, calibration records and fast streams. A Sensor holds nothing but its id, and
 * each method that needs the IoManager looks it up anew. Slow ids index the entries of the
 * slow-sensor record, shifted by FirstSlow. Without an IoManager those lookups give 0 or null and
 * the stream calls do nothing.
 */
#include "device/sensor.h"

#include <cstring>

#include "basics/log.h"
#include "device/icc.h"
#include "device/iomanager.h"

namespace {

struct SensorInfo
{
    const char* name;
    const char* unit;
};

// Ids 6 .. 40; id 13 names no sensor.
const SensorInfo sensors[] = {
    {"pAw", "hPa"},
    {"pDiffOut", "Pa"},
    {"pDiffO2", "Pa"},
    {"flowOutSTPD", "l/min"},
    {"flowO2STPD", "l/min"},
    {"aux0", ""},
    {"aux1", ""},
    {nullptr, nullptr},
    {"pAw_slow", "hPa"},
    {"pAmb_slow", "hPa"},
    {"nBlow_slow", "1/min"},
    {"pBlow_slow", "hPa"},
    {"pDiffOut_slow", "Pa"},
    {"pDiffO2_slow", "Pa"},
    {"flowOutSTPD_slow", "l/min"},
    {"flowOutATPD_slow", "l/min"},
    {"flowO2STPD_slow", "l/min"},
    {"aux0_slow", ""},
    {"aux1_slow", ""},
    {"tempGasOut_slow", "\xc2\xb0" "C"},
    {"tempGasIn_slow", "\xc2\xb0" "C"},
    {"tempMotor_slow", "\xc2\xb0" "C"},
    {"tempDevice_slow", "\xc2\xb0" "C"},
    {"vBlower_slow", "V"},
    {"iBlower_slow", "A"},
    {"vtiMand_slow", "mL"},
    {"fiO2_slow", "1"},
    {"flowO2Set_slow", "l/min"},
    {"PMBlow_slow", "W"},
    {"PLossBlow_slow", "W"},
    {"keDev_slow", "percent"},
    {"mvi_slow", "l/min"},
    {"pInsp_slow", "hPa"},
    {"fTotal_slow", "1/min"},
    {"fSpont_slow", "1/min"},
};
constexpr int firstId = 6;
constexpr int lastId = firstId + int(sizeof sensors / sizeof sensors[0]) - 1;
// The position in the table is the id, so an entry added or dropped shifts all ids after it. 35
// entries from id 6 end at 6 + 35 - 1 = 40; the check catches a wrong total, not a wrong order.
static_assert(lastId == Sensor::LastSlow, "one entry per id 6..40");

const SensorInfo* info(int id)
{
    return id >= firstId && id <= lastId ? &sensors[id - firstId] : nullptr;
}

bool isSlow(int id)
{
    return id >= Sensor::FirstSlow && id <= Sensor::LastSlow;
}

const char* printable(const char* text)
{
    return text ? text : "(null)";
}

} // namespace

Sensor::Sensor(const QString& name) : m_id(Unknown)
{
    const QByteArray utf8 = name.toUtf8();
    for (int id = firstId; id <= lastId; ++id) {
        const char* n = sensors[id - firstId].name;
        // The gap at id 13 has a null name, which must not reach the comparison. Without a match
        // m_id keeps Unknown from the initializer.
        if (n && utf8 == n) {
            m_id = id;
            return;
        }
    }
}

const char* Sensor::name() const
{
    const SensorInfo* i = info(m_id);
    return i ? i->name : nullptr;
}

const char* Sensor::unit() const
{
    const SensorInfo* i = info(m_id);
    return i ? i->unit : nullptr;
}

float Sensor::getSlow(const Icc::SlowSensors* s) const
{
    if (isSlow(m_id)) {
        if (!s) {
            const IoManager* io = IoManager::instance();
            if (!io)
                return 0;
            s = &io->getSlowSensors();
        }
        // Id 14 reads entry 0 and id 40 reads entry 26.
        return s->entries[m_id - FirstSlow].value;
    }
    // The log entry is written for 5 to 13, 41 and -1; other ids outside the slow range, such as 3
    // or 50, give 0 silently.
    if ((m_id >= MIN && m_id <= MAX) || m_id == LastSlow + 1 || m_id == Unknown)
        LOG(3, "sensor %d (%s) not supported", m_id, printable(name()));
    return 0;
}

uint32_t Sensor::calibrationState() const
{
    if (isSlow(m_id)) {
        const IoManager* io = IoManager::instance();
        return io ? io->getSlowSensors().entries[m_id - FirstSlow].calState : 0;
    }
    LOG(3, "sensor %d (%s) not supported", m_id, printable(name()));
    return 0;
}

ZeroOffsetRecord* Sensor::zeroOffset() const
{
    IoManager* io = IoManager::instance();
    if (!io)
        return nullptr;
    // A stream and its slow form share one record, as pAw does with ids 6 and 14. The pointer
    // leads into the IoManager's own calibration data, so a write through it changes the layer's
    // record.
    switch (m_id) {
    case 6:
    case 14:
        return &io->calibration.pAwOffset;
    case 15:
        return &io->calibration.pAmbOffset;
    default:
        return nullptr;
    }
}

FlowCalibrationRecord* Sensor::calibrationData() const
{
    IoManager* io = IoManager::instance();
    if (!io)
        return nullptr;
    switch (m_id) {
    case 9:
    case 20:
    case 21: // the ATPD flow shares the flowOut calibration
        return &io->calibration.flowOut;
    case 10:
    case 22:
        return &io->calibration.flowO2;
    default:
        return nullptr;
    }
}

bool Sensor::hasCalibration() const
{
    if (const ZeroOffsetRecord* z = zeroOffset())
        return z->valid;
    // No id has both kinds of record, so the order of the two tests does not matter.
    if (const FlowCalibrationRecord* f = calibrationData())
        return f->valid;
    return true;
}

void Sensor::requestStream() const
{
    if (m_id > 12)
        return;
    if (IoManager* io = IoManager::instance())
        io->requestSensorStream(*this);
}

void Sensor::removeStream() const
{
    if (m_id > 12)
        return;
    if (IoManager* io = IoManager::instance())
        io->removeSensorStream(*this);
}
