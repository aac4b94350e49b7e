#pragma once

#include <QString>
#include <QStringList>

#include "device/calibrationrecords.h"

// The calibration records of the input/output layer as one file: a fixed
// header, the four records little-endian in their record order, and a
// checksum. Writing goes through QSaveFile, so a failed write leaves the
// previous file; reading checks everything before it changes the records,
// so a damaged file leaves the calibration in memory as it was.
namespace CalibrationStore {

inline constexpr const char* FileName = "calibration.bin";

// FileName in `directory`.
QString fileIn(const QString& directory);

// A record holding a value that is not finite is written flagged invalid,
// with 0 for such values: the file never holds a record load() would drop.
bool save(const CalibrationData& data, const QString& file, QString* error = nullptr);
// False with `error` set (and `data` untouched) when the file is missing,
// damaged or no calibration file. A record that holds values no
// calibration can have is dropped alone: its entry in `data` stays as it
// was, the others are taken, and `dropped` names it.
bool load(CalibrationData& data, const QString& file, QString* error = nullptr, QStringList* dropped = nullptr);

} // namespace CalibrationStore
