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
constexpr int fileSize = payloadSize + 2;

void writeRecord(QDataStream& out, const ZeroOffsetRecord& r)
{
    out << quint8(r.valid) << r.offset;
}

void writeRecord(QDataStream& out, const FlowCalibrationRecord& r)
{
    out << quint8(r.valid) << r.temperature << r.pAmb;
    for (float p : r.pDiff)
        out << p;
    for (float f : r.flow)
        out << f;
}

bool readRecord(QDataStream& in, ZeroOffsetRecord& r)
{
    quint8 valid = 0;
    in >> valid >> r.offset;
    r.valid = valid;
    return valid <= 1 && std::isfinite(r.offset);
}

bool readRecord(QDataStream& in, FlowCalibrationRecord& r)
{
    quint8 valid = 0;
    in >> valid >> r.temperature >> r.pAmb;
    r.valid = valid;
    bool finite = std::isfinite(r.temperature) && std::isfinite(r.pAmb);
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
    return QDir(directory).filePath(QStringLiteral("calibration.bin"));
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
        out << qChecksum(bytes.constData(), uint(bytes.size()));
    }
    QString reason;
    if (!SafeFile::write(file, bytes, &reason, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(error, QStringLiteral("cannot write '%1': %2").arg(file, reason));
    return true;
}

bool CalibrationStore::load(CalibrationData& data, const QString& file, QString* error)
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
    CalibrationData loaded;
    bool plausible = readRecord(in, loaded.pAwOffset);
    plausible = readRecord(in, loaded.pAmbOffset) && plausible;
    plausible = readRecord(in, loaded.flowOut) && plausible;
    plausible = readRecord(in, loaded.flowO2) && plausible;
    quint16 checksum = 0;
    in >> checksum;
    if (in.status() != QDataStream::Ok || checksum != qChecksum(bytes.constData(), payloadSize))
        return fail(error, QStringLiteral("'%1' is damaged (checksum)").arg(file));
    if (!plausible)
        return fail(error, QStringLiteral("'%1' holds values out of range").arg(file));
    data = loaded;
    return true;
}
