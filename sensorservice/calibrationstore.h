#pragma once

#include <QString>

#include "device/calibrationrecords.h"

// The calibration records of the input/output layer as one file: a fixed
// header, the four records little-endian in their record order, and a
// checksum. Writing goes through QSaveFile, so a failed write leaves the
// previous file; reading checks everything before it changes the records,
// so a damaged file leaves the calibration in memory as it was.
namespace CalibrationStore {

// "calibration.bin" in `directory`.
QString fileIn(const QString& directory);

bool save(const CalibrationData& data, const QString& file, QString* error = nullptr);
// False with `error` set (and `data` untouched) when the file is missing,
// damaged or holds values no calibration can have.
bool load(CalibrationData& data, const QString& file, QString* error = nullptr);

} // namespace CalibrationStore
