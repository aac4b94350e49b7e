/*
 * Stores four calibration records in a fixed-size binary file and reads them back. The file holds
 * a magic, the records and a checksum, little-endian with 4-byte floats. save and load must go
 * through the records in the same order, since nothing in the file tells them apart. load decodes
 * into a temporary, checks the whole file first and then takes over each usable record on its own.
 */
#include "sensorservice/calibrationstore.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <cmath>

#include "basics/safefile.h"

namespace {

const char magic[8] = {'B', 'R', 'C', 'A', 'L', 'I', 'B', '1'};
// Header, 2 offset records of 5 bytes, 2 flow records of 169 bytes, checksum.
constexpr int payloadSize = 8 + 2 * 5 + 2 * (1 + 2 * 4 + 2 * 4 * FlowCalibrationRecord::Points);
// With 20 points a flow record is 1 + 8 + 160 = 169 bytes, so the payload is 8 + 10 + 338 = 356
// bytes and the file 358.
constexpr int fileSize = payloadSize + 2;

float finiteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

void writeRecord(QDataStream& out, const ZeroOffsetRecord& r)
{
    // An unusable record is still written at full length, with flag 0 and zero in place of a
    // non-finite value, because readRecord rejects a record holding NaN or infinity.
    const bool usable = std::isfinite(r.offset);
    out << quint8(usable && r.valid ? 1 : 0) << finiteOrZero(r.offset);
}

void writeRecord(QDataStream& out, const FlowCalibrationRecord& r)
{
    bool usable = std::isfinite(r.temperature) && std::isfinite(r.pAmb);
    for (int i = 0; i < FlowCalibrationRecord::Points; ++i)
        usable = usable && std::isfinite(r.pDiff[i]) && std::isfinite(r.flow[i]);
    out << quint8(usable && r.valid ? 1 : 0) << finiteOrZero(r.temperature) << finiteOrZero(r.pAmb);
    for (float p : r.pDiff)
        out << finiteOrZero(p);
    for (float f : r.flow)
        out << finiteOrZero(f);
}

bool readRecord(QDataStream& in, ZeroOffsetRecord& r)
{
    quint8 valid = 0;
    in >> valid >> r.offset;
    r.valid = valid;
    // A flag byte other than 0 or 1 makes the record unusable, even if its value is finite.
    return valid <= 1 && std::isfinite(r.offset);
}

bool readRecord(QDataStream& in, FlowCalibrationRecord& r)
{
    quint8 valid = 0;
    in >> valid >> r.temperature >> r.pAmb;
    r.valid = valid;
    bool finite = std::isfinite(r.temperature) && std::isfinite(r.pAmb);
    // Reading goes on after a bad value so that the stream ends up at the start of the next
    // record.
    for (float& p : r.pDiff) {
        in >> p;
        finite = finite && std::isfinite(p);
    }
    for (float& f : r.flow) {
        in >> f;
        finite = finite && std::isfinite(f);
    }
    return valid <= 1 && finite;
}

void prepare(QDataStream& s)
{
    s.setByteOrder(QDataStream::LittleEndian);
    // Without this, QDataStream would write each float as 8 bytes and the size would no longer
    // match fileSize.
    s.setFloatingPointPrecision(QDataStream::SinglePrecision);
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QString CalibrationStore::fileIn(const QString& directory)
{
    return QDir(directory).filePath(QLatin1String(FileName));
}

bool CalibrationStore::save(const CalibrationData& data, const QString& file, QString* error)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        prepare(out);
        out.writeRawData(magic, sizeof magic);
        writeRecord(out, data.pAwOffset);
        writeRecord(out, data.pAmbOffset);
        writeRecord(out, data.flowOut);
        writeRecord(out, data.flowO2);
        // Computed before its own two bytes are appended, so it covers just the 356 payload bytes
        // that load checks.
        out << qChecksum(bytes.constData(), uint(bytes.size()));
    }
    QString reason;
    if (!SafeFile::write(file, bytes, &reason, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(error, QStringLiteral("cannot write '%1': %2").arg(file, reason));
    return true;
}

bool CalibrationStore::load(CalibrationData& data, const QString& file, QString* error, QStringList* dropped)
{
    QByteArray bytes;
    QString reason;
    const SafeFile::ReadResult read = SafeFile::read(file, fileSize, bytes, &reason);
    if (read == SafeFile::NotFound || read == SafeFile::Unreadable)
        return fail(error, QStringLiteral("cannot read '%1': %2").arg(file, reason));
    if (read != SafeFile::Read || bytes.size() != fileSize || !bytes.startsWith(QByteArray(magic, sizeof magic)))
        return fail(error, QStringLiteral("'%1' is no calibration file").arg(file));

    QDataStream in(bytes);
    prepare(in);
    in.skipRawData(sizeof magic);
    CalibrationData stored;
    const bool pAwUsable = readRecord(in, stored.pAwOffset);
    const bool pAmbUsable = readRecord(in, stored.pAmbOffset);
    const bool flowOutUsable = readRecord(in, stored.flowOut);
    const bool flowO2Usable = readRecord(in, stored.flowO2);
    quint16 checksum = 0;
    in >> checksum;
    if (in.status() != QDataStream::Ok || checksum != qChecksum(bytes.constData(), payloadSize))
        return fail(error, QStringLiteral("'%1' is damaged (checksum)").arg(file));

    // One record out of range (written by an older version, or by hand)
    // costs that record, never the others.
    auto take = [dropped](bool usable, auto& target, const auto& source, const char* name) {
        if (usable)
            target = source;
        else if (dropped)
            dropped->append(QString::fromLatin1(name));
    };
    // Usable means readable, not valid: a record stored with flag 0 still replaces the target. A
    // rejected one leaves the caller's record untouched and, if a list was passed, adds its name
    // there.
    take(pAwUsable, data.pAwOffset, stored.pAwOffset, "pAw offset");
    take(pAmbUsable, data.pAmbOffset, stored.pAmbOffset, "pAmb offset");
    take(flowOutUsable, data.flowOut, stored.flowOut, "flow-out table");
    take(flowO2Usable, data.flowO2, stored.flowO2, "O2 flow table");
    // Also reached when all four records were rejected; only the dropped list tells the caller.
    return true;
}
