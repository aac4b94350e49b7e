#include <cstring>

#include "basics/log.h"
#include "basics/safefile.h"
#include "sensorservice/calibrationstore.h"
#include "simulator/simiomanager.h"

namespace {

void copyTable(const FlowCalibrationRecord& record, FlowCalibrationTable& table)
{
    static_assert(sizeof record.pDiff == sizeof table.breakpoints, "flow table points");
    static_assert(sizeof record.flow == sizeof table.flows, "flow table points");
    table.valid = 1;
    table.referenceTemperature = record.temperature;
    std::memcpy(table.breakpoints, record.pDiff, sizeof table.breakpoints);
    std::memcpy(table.flows, record.flow, sizeof table.flows);
}

} // namespace

QString SimIoManager::calibrationFile() const
{
    return CalibrationStore::fileIn(dataDirectory());
}

void SimIoManager::loadCalibration()
{
    const QString file = calibrationFile();
    if (SafeFile::kindOf(file) == SafeFile::Missing)
        return;
    QString error;
    if (CalibrationStore::load(calibration, file, &error)) {
        LOG(2, "calibration loaded from '%s'", file.toUtf8().constData());
        handCalibrationToModel();
        return;
    }
    QString asideError;
    const QString kept = SafeFile::setAside(file, &asideError);
    if (kept.isNull())
        LOG(3, "calibration not loaded: %s; the file could not be kept aside: %s", error.toUtf8().constData(),
            asideError.toUtf8().constData());
    else
        LOG(3, "calibration not loaded: %s; kept as '%s'", error.toUtf8().constData(), kept.toUtf8().constData());
}

bool SimIoManager::saveCalibration()
{
    QString error;
    if (!CalibrationStore::save(calibration, calibrationFile(), &error)) {
        LOG(3, "failed to save calibration: %s", error.toUtf8().constData());
        return false;
    }
    handCalibrationToModel();
    return true;
}

// Only valid records reach the model: an invalid one would take away the
// simulated device's own calibration and raise its calibration fault.
void SimIoManager::handCalibrationToModel()
{
    ModelInputs& in = model.inputs;
    if (calibration.pAwOffset.valid) {
        in.airwayPressureOffset = calibration.pAwOffset.offset;
        in.airwayPressureOffsetValid = 1;
    }
    if (calibration.pAmbOffset.valid) {
        in.ambientOffset = calibration.pAmbOffset.offset;
        in.ambientOffsetValid = 1;
    }
    if (calibration.flowOut.valid)
        copyTable(calibration.flowOut, in.flowCalibration[0]);
    if (calibration.flowO2.valid)
        copyTable(calibration.flowO2, in.flowCalibration[1]);
}
