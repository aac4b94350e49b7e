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

// The model's inputs as the layer starts it: the simulated device's own
// tables and offsets.
const ModelInputs& ownInputs()
{
    static const ModelInputs inputs = [] {
        ModelInputs in;
        setDefaultInputs(in);
        return in;
    }();
    return inputs;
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
    QStringList dropped;
    if (CalibrationStore::load(calibration, file, &error, &dropped)) {
        for (const QString& record : dropped)
            LOG(3, "calibration: %s in '%s' holds values out of range, dropped", record.toUtf8().constData(),
                file.toUtf8().constData());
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

// One rule, at start and after every save: a valid record is what the
// model measures with; for an invalid one (never made, or rejected) the
// model has the simulated device's own table or offset, as at start. A
// rejected calibration thus neither keeps the previous table in force nor
// takes the device's calibration away.
void SimIoManager::handCalibrationToModel()
{
    ModelInputs& in = model.inputs;
    const ModelInputs& own = ownInputs();
    if (calibration.pAwOffset.valid) {
        in.airwayPressureOffset = calibration.pAwOffset.offset;
        in.airwayPressureOffsetValid = 1;
    } else {
        in.airwayPressureOffset = own.airwayPressureOffset;
        in.airwayPressureOffsetValid = own.airwayPressureOffsetValid;
    }
    if (calibration.pAmbOffset.valid) {
        in.ambientOffset = calibration.pAmbOffset.offset;
        in.ambientOffsetValid = 1;
    } else {
        in.ambientOffset = own.ambientOffset;
        in.ambientOffsetValid = own.ambientOffsetValid;
    }
    if (calibration.flowOut.valid)
        copyTable(calibration.flowOut, in.flowCalibration[0]);
    else
        in.flowCalibration[0] = own.flowCalibration[0];
    if (calibration.flowO2.valid)
        copyTable(calibration.flowO2, in.flowCalibration[1]);
    else
        in.flowCalibration[1] = own.flowCalibration[1];
}
