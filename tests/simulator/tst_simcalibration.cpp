// Flow calibration on the simulated layer with the real model: what the
// model measures with after a rejected calibration is the same live and
// after a restart, and a rejected record costs no other record.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "sensorservice/flowcalibration.h"
#include "settings/settingmanager.h"
#include "simulator/simiomanager.h"
#include "stderrcapture.h"

namespace {

class CalibrationSim : public SimIoManager
{
public:
    void fatal() override { ++fatalCalls; }
    using SimIoManager::model;
    int fatalCalls = 0;
};

using V = std::vector<float>;

bool sameTable(const FlowCalibrationTable& a, const FlowCalibrationTable& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Field by field: the padding after the record's flag is never stored.
bool sameRecord(const FlowCalibrationRecord& a, const FlowCalibrationRecord& b)
{
    return a.valid == b.valid && a.temperature == b.temperature && a.pAmb == b.pAmb &&
           std::equal(std::begin(a.pDiff), std::end(a.pDiff), std::begin(b.pDiff)) &&
           std::equal(std::begin(a.flow), std::end(a.flow), std::begin(b.flow));
}

} // namespace

class TestSimCalibration : public QObject
{
    Q_OBJECT

private slots:
    void init() { savedDataDirectory = qgetenv("BREVANTO_DATA_DIR"); }
    void cleanup()
    {
        delete settings;
        settings = nullptr;
        delete sim;
        sim = nullptr;
        qputenv("BREVANTO_DATA_DIR", savedDataDirectory);
        QVERIFY(!global::io);
    }

    void rejectedFlowCalibration()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        start(dir.path());
        const ModelInputs& in = sim->model.inputs;
        const FlowCalibrationTable ownOut = in.flowCalibration[0];
        const FlowCalibrationTable ownO2 = in.flowCalibration[1];
        QCOMPARE(ownOut.valid, uint8_t(1));

        // Calibrated: the pAw sensor zeroed, both flow sensors on a parabola
        // through the origin (x^2 / 180 Pa and 1.2 x^2 Pa, within their limits).
        sim->calibration.pAwOffset = {1, 1.5f};
        QString message;
        QVERIFY(FlowCalibration::saveFlowCal(V{100.0f / 180, 1600.0f / 180, 6400.0f / 180, 14400.0f / 180},
                                             V{10, 40, 80, 120}, 1013, 24, false, message));
        QVERIFY(FlowCalibration::saveFlowCal(V{4.8f, 30, 97.2f, 270}, V{2, 5, 9, 15}, 1013, 24, true, message));
        const FlowCalibrationRecord o2 = sim->calibration.flowO2;
        QCOMPARE(in.flowCalibration[0].valid, uint8_t(1));
        QCOMPARE(in.flowCalibration[0].breakpoints[19], sim->calibration.flowOut.pDiff[19]);
        QCOMPARE(in.flowCalibration[1].flows[19], 18.8f);
        QCOMPARE(in.airwayPressureOffset, 1.5f);

        // A technician's typo: coinciding flows. The record is stored
        // invalid and the model measures with the device's own table again.
        QVERIFY(!FlowCalibration::saveFlowCal(V{0, 0, 0, 0}, V{0, 0, 0, 0}, 1013, 24, false, message));
        const FlowCalibrationRecord rejected = sim->calibration.flowOut;
        QCOMPARE(rejected.valid, uint8_t(0));
        QVERIFY(sameTable(in.flowCalibration[0], ownOut));
        QVERIFY(!sameTable(in.flowCalibration[1], ownO2));

        // After a restart: every other record as it was, the same table.
        const QByteArray log = start(dir.path());
        QVERIFY2(log.contains("calibration loaded from"), log.constData());
        QVERIFY(!log.contains("dropped"));
        const ModelInputs& again = sim->model.inputs;
        QCOMPARE(sim->calibration.pAwOffset.valid, uint8_t(1));
        QCOMPARE(sim->calibration.pAwOffset.offset, 1.5f);
        QVERIFY(sameRecord(sim->calibration.flowO2, o2));
        QVERIFY(sameRecord(sim->calibration.flowOut, rejected));
        QVERIFY(sameTable(again.flowCalibration[0], ownOut));
        QCOMPARE(again.flowCalibration[1].valid, uint8_t(1));
        QCOMPARE(again.flowCalibration[1].breakpoints[19], o2.pDiff[19]);
        QCOMPARE(again.airwayPressureOffset, 1.5f);
        QCOMPARE(sim->fatalCalls, 0);
    }

    // A file written before records were kept finite: the rejected table
    // holds NaN points. It is dropped alone at start, and said so.
    void fileWithANonFiniteTableKeepsTheOthers()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        start(dir.path());
        const FlowCalibrationTable ownOut = sim->model.inputs.flowCalibration[0];
        sim->calibration.pAwOffset = {1, 2.5f};
        sim->calibration.flowOut.valid = 0;
        sim->calibration.flowOut.flow[19] = 150.0f;
        QVERIFY(sim->saveCalibration());
        QFile f(sim->calibrationFile());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        // pDiff[0] of the flow-out table: header 8, two offsets of 5, flag,
        // temperature and pAmb of the table.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        bytes.replace(8 + 10 + 9, 4, QByteArray(reinterpret_cast<const char*>(&nan), 4));
        const quint16 sum = qChecksum(bytes.constData(), uint(bytes.size() - 2));
        bytes[bytes.size() - 2] = char(sum & 0xff);
        bytes[bytes.size() - 1] = char(sum >> 8);
        QVERIFY(f.seek(0));
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
        f.close();

        const QByteArray log = start(dir.path());
        QVERIFY2(log.contains("calibration: flow-out table in '" + sim->calibrationFile().toUtf8() +
                              "' holds values out of range, dropped"),
                 log.constData());
        QVERIFY(log.contains("calibration loaded from"));
        QCOMPARE(sim->calibration.pAwOffset.offset, 2.5f);
        QCOMPARE(sim->model.inputs.airwayPressureOffset, 2.5f);
        QCOMPARE(sim->calibration.flowOut.flow[19], 0.0f);
        QVERIFY(sameTable(sim->model.inputs.flowCalibration[0], ownOut));
        QVERIFY(QFileInfo::exists(sim->calibrationFile()));
    }

private:
    // A new layer on `dataDirectory`, as at program start; what it logged
    // while being built.
    QByteArray start(const QString& dataDirectory)
    {
        delete settings;
        delete sim;
        qputenv("BREVANTO_DATA_DIR", dataDirectory.toUtf8());
        StderrCapture capture;
        sim = new CalibrationSim;
        settings = new SettingManager(false);
        return capture.stop();
    }

    CalibrationSim* sim = nullptr;
    SettingManager* settings = nullptr;
    QByteArray savedDataDirectory;
};

QTEST_GUILESS_MAIN(TestSimCalibration)
#include "tst_simcalibration.moc"
