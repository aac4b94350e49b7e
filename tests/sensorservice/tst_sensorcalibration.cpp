/*
 * Tests sensor calibration from streamed samples to the stored file. Sample blocks of several
 * sensors are first lined up by position. The pressure tests then start a measurement, feed it
 * through a fake layer, call calibrate directly and check the offset, setting, event entry and
 * signal. The flow tests fit a two-piece curve to four points, tabulate it as 20 points and check
 * limits, messages and the stored record. The last group writes calibration files, damages some
 * and loads them back. The layer and setting manager are rebuilt for each test, so calibrations do
 * not carry over.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <algorithm>
#include <iterator>
#include <limits>

#include "basics/logentry.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "mainscreensfixture.h"
#include "sampleblocks.h"
#include "sensorservice/calibrationstore.h"
#include "sensorservice/flowcalibration.h"
#include "sensorservice/pressureutils.h"
#include "sensorservice/sensorsynchroniser.h"
#include "settings/setting.h"

namespace {

// A layer whose calibration save can fail, recording event-log entries.
class CalibrationIo : public TestIoManager
{
public:
    bool saveCalibration() override
    {
        // Counted before the result is known, so saves is the number of attempts, failed ones
        // included.
        ++saves;
        return saveResult;
    }
    // Keeps the finished text line of each entry, so tests can look for its tab-separated fields.
    void reportStatusMessage(const LogEntry& entry) override
    {
        entries.append(QString::fromStdString(entry.getLine()));
    }
    void emitBlock(int sensorId, const QVector<float>& samples, int position)
    {
        emitSampleBlock(*this, sensorId, samples, position);
    }
    void emitSlow(int sensorId, float value)
    {
        // Starts from the current records and changes one entry, so values sent earlier for other
        // sensors survive. The records are stored before the signal goes out; a receiver that
        // reads them back from the layer sees the same data as the event.
        Icc::SlowSensors s = getSlowSensors();
        s.entries[sensorId - Icc::SlowSensors::FirstId].value = value;
        s.entries[sensorId - Icc::SlowSensors::FirstId].calState = 7;
        setSlowSensors(s);
        emit event_SlowSensors(s);
    }
    void emitReply(int id)
    {
        Icc::CmdReply r;
        r.id = id;
        emit event_commandReply(r);
    }

    // Set to false before the call under test to make the save fail.
    bool saveResult = true;
    int saves = 0;
    QStringList entries;
};

// Samples whose values are their positions.
SensorSampleBlock block(int sensorId, int first, int count)
{
    QVector<float> samples;
    for (int i = 0; i < count; ++i)
        samples << float(first + i);
    // The position handed on is one past the last sample: block(6, 100, 50) holds the values 100
    // to 149 and carries position 150.
    return sampleBlock(sensorId, samples, first + count);
}

using V = std::vector<float>;

// The language trees end lines with CR LF.
QString lf(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Field by field: the padding after a record's flag is never stored.
bool sameRecord(const ZeroOffsetRecord& a, const ZeroOffsetRecord& b)
{
    // Plain float comparison: a NaN in either record makes them unequal, so a NaN that slipped
    // through a load fails the test.
    return a.valid == b.valid && a.offset == b.offset;
}

bool sameRecord(const FlowCalibrationRecord& a, const FlowCalibrationRecord& b)
{
    return a.valid == b.valid && a.temperature == b.temperature && a.pAmb == b.pAmb &&
           std::equal(std::begin(a.pDiff), std::end(a.pDiff), std::begin(b.pDiff)) &&
           std::equal(std::begin(a.flow), std::end(a.flow), std::begin(b.flow));
}

} // namespace

// Lets V be used as a test data column and be read by QFETCH. The macro specialises a Qt template
// and so has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(V)

class TestSensorCalibration : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CalibrationIo> io;
    std::unique_ptr<SettingManager> manager;

    // State of the pAw calibration as the tests see it: 0 while no pAw zeroing has finished, 2
    // after a stored offset, 3 after a refused, empty or unsaved one.
    int paw() const { return global::settingManager->getSetting(PATH::settings_Paw, true)->get(); }

private slots:
    // Runs before each test and each data row. The layer is created before the setting manager,
    // and cleanup() releases them in the reverse order.
    void init()
    {
        io = std::make_unique<CalibrationIo>();
        io->echo = false;
        manager = std::make_unique<SettingManager>(false);
        // Messages are compared as text further down, so the language has to be fixed.
        global::settingManager->getSetting(PATH::settings_language, true)->set(1);
        // The point table is global and writable; setting this entry gives every test the same
        // starting value.
        flowOutCalPoints[3].pDiff = 86;
    }
    void cleanup()
    {
        manager.reset();
        io.reset();
    }

    // ---- synchroniser ---------------------------------------------------

    void synchroniserAlignsAndDrops()
    {
        SensorSynchroniser sync;
        // With no sensor stored the result is -1, which differs from the 0 returned when sensors
        // are there but share no positions.
        QCOMPARE(sync.alignStarts(), -1);
        sync.dropAligned();
        QVERIFY(sync.getSensors().empty());

        sync.addData(block(6, 100, 0));
        QVERIFY2(sync.getSensors().empty(), "an empty block creates no entry");

        sync.addData(block(6, 100, 50));
        sync.addData(block(7, 120, 80));
        // Sensor 6 covers 100 to 149 and sensor 7 covers 120 to 199. The common stretch is 120 to
        // 149, 30 samples; the 20 samples of sensor 6 before 120 are thrown away.
        QCOMPARE(sync.alignStarts(), 30);
        // These references are used through later drops and adds, so an emptied sensor has to keep
        // its entry.
        const auto& s6 = sync.getSensors().at(6);
        const auto& s7 = sync.getSensors().at(7);
        QCOMPARE(s6.getStart(), 120);
        QCOMPARE(s6.getEnd(), 150);
        QCOMPARE(s6.getData().front(), 120.0f);
        QCOMPARE(s7.getStart(), 120);
        QCOMPARE(s7.getEnd(), 200);

        // Removes the 30 common samples from both. Sensor 6 is left empty with start and end at
        // 150, while sensor 7 keeps its 50 samples from 150 on.
        sync.dropAligned();
        QVERIFY(s6.getData().empty());
        QCOMPARE(s6.getEnd(), 150);
        QCOMPARE(s7.getStart(), 150);
        QCOMPARE(s7.getEnd(), 200);

        // An emptied sensor takes the positions of its next block, also
        // when they do not continue the old ones.
        sync.addData(block(6, 170, 10));
        QCOMPARE(s6.getStart(), 170);
        QCOMPARE(s6.getEnd(), 180);
        QVERIFY(!io->logged("wrong position"));
        sync.addData(block(6, 175, 10)); // but a stored stretch must be continued
        QVERIFY(io->logged("wrong position for sensor pAw, expected 180, got 175", 3));
        // The misplaced block is logged but its ten samples are still appended. The end counts on
        // from the stored data, 180 + 10 = 190, and does not take the block's own 185.
        QCOMPARE(s6.getEnd(), 190);

        io->clearLog();
        sync.print();
        QVERIFY(io->logged("\" 7/  pDiffOut,   50, 150-200\"", 1));
    }

    void synchroniserWithoutOverlapKeepsData()
    {
        SensorSynchroniser sync;
        sync.addData(block(6, 0, 10));
        sync.addData(block(7, 20, 10));
        // Positions 0 to 9 and 20 to 29 have nothing in common, so nothing is aligned and the drop
        // that follows must leave both sensors untouched.
        QCOMPARE(sync.alignStarts(), 0);
        sync.dropAligned();
        QCOMPARE(int(sync.getSensors().at(6).getData().size()), 10);
        QCOMPARE(int(sync.getSensors().at(7).getData().size()), 10);
    }

    void synchroniserLogsWrongPosition()
    {
        SensorSynchroniser sync;
        sync.addData(block(6, 100, 10));
        sync.addData(block(6, 105, 10)); // repeats 105..109
        QVERIFY(io->logged("wrong position for sensor pAw, expected 110, got 105", 3));
        QCOMPARE(sync.getSensors().at(6).getStart(), 100);
        // All ten samples were appended although five repeat known positions: 110 + 10 = 120.
        QCOMPARE(sync.getSensors().at(6).getEnd(), 120);

        // Blocks without positions (all 0) still line up once emptied.
        SensorSynchroniser zero;
        // Each round leaves both sensors empty, so the next block's position is taken as it is. If
        // the old end still counted, the unchanged position 0 would be reported as wrong from the
        // second round on.
        for (int round = 0; round < 3; ++round) {
            zero.addData(sampleBlock(6, {1, 2}, 0));
            zero.addData(sampleBlock(7, {3, 4}, 0));
            QCOMPARE(zero.alignStarts(), 2);
            zero.dropAligned();
        }
    }

    // ---- pressure zeroing -----------------------------------------------

    void zeroPawStoresOffset()
    {
        // The old offset counts even though its flag is 0. The new one is mean plus old offset
        // minus target: the four samples of sensor 6 average 0.3, so 0.3 + 0.1 - 0 = 0.4.
        io->calibration.pAwOffset = {0, 0.1f};
        PressureUtils pu;
        QSignalSpy done(&pu, &PressureUtils::calibrationDone);
        pu.startZeroAdjust(Sensor(6), 0.0f);
        QVERIFY(pu.isMeasuring());
        QCOMPARE(io->streamRequests, QVector<int>{6});
        io->emitBlock(6, {0.2f, 0.4f}, 2);
        io->emitBlock(7, {50.0f}, 1); // another stream
        io->emitBlock(6, {0.3f, 0.3f}, 4);
        // Called by name in the same thread, so it has finished before the checks below. A renamed
        // slot would not fail to compile here; the call would just not happen.
        QMetaObject::invokeMethod(&pu, "calibrate");

        QVERIFY(!pu.isMeasuring());
        QCOMPARE(io->streamRemovals, QVector<int>{6});
        QCOMPARE(io->calibration.pAwOffset.valid, uint8_t(1));
        QVERIFY(std::fabs(io->calibration.pAwOffset.offset - 0.4f) < 1e-5f);
        QCOMPARE(io->entries.size(), 1);
        QVERIFY2(io->entries[0].contains(QStringLiteral("\tSensor calibrated\tpAw")), qPrintable(io->entries[0]));
        QCOMPARE(paw(), 2);
        QCOMPARE(done.size(), 1);
        QCOMPARE(done[0][2].toBool(), true);
        // Four samples from two blocks; the block of sensor 7 in between is neither averaged nor
        // counted.
        QCOMPARE(done[0][3].toInt(), 4);
    }

    void zeroOffsetLimit_data()
    {
        QTest::addColumn<float>("mean");
        QTest::addColumn<bool>("stored");
        QTest::newRow("179.9 accepted") << 179.9f << true;
        QTest::newRow("180 refused") << 180.0f << false;
        QTest::newRow("-180 refused") << -180.0f << false;
        QTest::newRow("nan refused") << std::nanf("") << false;
    }
    void zeroOffsetLimit()
    {
        QFETCH(float, mean);
        QFETCH(bool, stored);
        // Old offset and target are both 0.5 and cancel out, so the new offset equals the mean and
        // each row tests the limit directly. Limits are exclusive: 179.9 is stored, 180 and -180
        // are not.
        io->calibration.pAwOffset = {1, 0.5f};
        PressureUtils pu;
        QSignalSpy done(&pu, &PressureUtils::calibrationDone);
        pu.startZeroAdjust(Sensor(6), 0.5f);
        io->emitBlock(6, {mean}, 1);
        QMetaObject::invokeMethod(&pu, "calibrate");
        QCOMPARE(done.size(), 1);
        QCOMPARE(done[0][2].toBool(), stored);
        // A refused result must leave the earlier offset in force, and no event entry is written
        // for it.
        QCOMPARE(io->calibration.pAwOffset.offset, stored ? mean : 0.5f);
        QCOMPARE(paw(), stored ? 2 : 3);
        QCOMPARE(io->entries.size(), stored ? 1 : 0);
    }

    void zeroPambUsesSlowRecords()
    {
        PressureUtils pu;
        QSignalSpy done(&pu, &PressureUtils::calibrationDone);
        pu.startZeroAdjust(Sensor(15), 1013.0f);
        // Ambient pressure comes with the slow records, so no fast stream may be requested for it.
        QVERIFY(io->streamRequests.isEmpty());
        io->emitSlow(15, 1010.0f);
        io->emitSlow(15, 1012.0f);
        QMetaObject::invokeMethod(&pu, "calibrate");
        QCOMPARE(done.size(), 1);
        // The signal carries the target here, not the measured mean, which is 1011.
        QCOMPARE(done[0][1].toFloat(), 1013.0f);
        QCOMPARE(done[0][3].toInt(), 2);
        // Mean 1011 plus old offset 0 minus target 1013 gives -2.
        QCOMPARE(io->calibration.pAmbOffset.offset, -2.0f);
        // Only zeroing pAw writes this setting, so it keeps its first value.
        QCOMPARE(paw(), 0);
    }

    void zeroFailures()
    {
        // No samples: not ok, pAw fails.
        PressureUtils pu;
        QSignalSpy done(&pu, &PressureUtils::calibrationDone);
        pu.startZeroAdjust(Sensor(6), 0.0f);
        QMetaObject::invokeMethod(&pu, "calibrate");
        QVERIFY(io->logged("no samples from sensor pAw available", 3));
        QCOMPARE(done.size(), 1);
        QCOMPARE(done[0][2].toBool(), false);
        QCOMPARE(paw(), 3);

        // Unsupported sensor: logged, no result.
        pu.startZeroAdjust(Sensor(7), 0.0f);
        QMetaObject::invokeMethod(&pu, "calibrate");
        QVERIFY(io->logged("sensor pDiffOut not supported", 3));
        // Still the one signal from the run before: an unsupported sensor ends the measurement
        // without reporting a result.
        QCOMPARE(done.size(), 1);
        QVERIFY(!pu.isMeasuring());

        // Save fails: offset kept in memory, result not ok.
        io->saveResult = false;
        pu.startZeroAdjust(Sensor(6), 0.0f);
        io->emitBlock(6, {1.0f}, 1);
        QMetaObject::invokeMethod(&pu, "calibrate");
        QCOMPARE(done.size(), 2);
        QCOMPARE(done[1][2].toBool(), false);
        // The flag stays 1 after the failed save, so the offset is used until the program ends. A
        // flow record is treated differently: there a failed save clears the flag.
        QCOMPARE(io->calibration.pAwOffset.valid, uint8_t(1));
        QCOMPARE(paw(), 3);
    }

    void restartDiscardsFirstMeasurement()
    {
        PressureUtils pu;
        QSignalSpy done(&pu, &PressureUtils::calibrationDone);
        pu.startZeroAdjust(Sensor(6), 0.0f);
        io->emitBlock(6, {100.0f}, 1);
        pu.startZeroAdjust(Sensor(6), 0.0f);
        io->emitBlock(6, {1.0f}, 2);
        QMetaObject::invokeMethod(&pu, "calibrate");
        QCOMPARE(done.size(), 1);
        QCOMPARE(done[0][3].toInt(), 1);
        // Only the sample after the restart counts. With the first one kept, the mean would be
        // 50.5 and the count 2.
        QCOMPARE(io->calibration.pAwOffset.offset, 1.0f);
        QCOMPARE(io->streamRequests, (QVector<int>{6, 6}));
        // The restart gives its stream back before asking again, so requests and removals stay in
        // pairs.
        QCOMPARE(io->streamRemovals, (QVector<int>{6, 6}));
    }

    void destroyedWhileMeasuringReleasesStream()
    {
        {
            // The inner scope destroys the object in the middle of a measurement; its destructor
            // has to give the stream back.
            PressureUtils pu;
            pu.startZeroAdjust(Sensor(6), 0.0f);
        }
        QCOMPARE(io->streamRemovals, QVector<int>{6});
    }

    void reply21ReachesEveryInstance()
    {
        PressureUtils idle;
        PressureUtils busy;
        busy.startZeroAdjust(Sensor(15), 0.0f);
        QSignalSpy a(&idle, &PressureUtils::diffPressureStable);
        QSignalSpy b(&busy, &PressureUtils::diffPressureStable);
        // Reply 21 is passed on whether or not the instance is measuring. Reply 6 is not, so both
        // counts stay at one.
        io->emitReply(21);
        io->emitReply(6);
        QCOMPARE(a.size(), 1);
        QCOMPARE(b.size(), 1);
    }

    void rawValueAddsOffset()
    {
        io->calibration.pAwOffset = {0, 0.5f};
        // The offset is added although its flag is 0: 0.25 + 0.5 = 0.75. Sensor 20 has no zero
        // offset and its value comes back unchanged.
        QCOMPARE(PressureUtils::rawValue(0.25f, Sensor(14)), 0.75f);
        QCOMPARE(PressureUtils::rawValue(0.25f, Sensor(20)), 0.25f);
    }

    // ---- flow calibration model -----------------------------------------

    void fitInterpolatesExactly()
    {
        const V x{10, 40, 80, 120};
        const V y{1, 10, 38, 80};
        const FlowCalibration m(x, y);
        // Both pieces pass through the points they were fitted to.
        for (size_t i = 0; i < x.size(); ++i)
            QVERIFY2(std::fabs(m.eval(x[i]) - y[i]) < 1e-3f, qPrintable(QString::number(double(m.eval(x[i])))));
        // Just below the threshold the low piece is used, from 40 on the high one. Both pass
        // through (40, 10), so the curve has no step there.
        QVERIFY(std::fabs(m.eval(39.999f) - 10.0f) < 1e-2f);
        // The constant term is zero: the low piece is tied to the origin, so no flow gives no
        // pressure.
        QCOMPARE(m.low()[0], 0.0f);
        QCOMPARE(m.getThreshold(), 40.0f);
        QVERIFY(m.print().startsWith(QStringLiteral("for x < 40.000000:  ")));
    }

    void parabolaThroughOriginIsValid()
    {
        // p = x^2 / 180: 125 Pa at 150 l/min, within the limit.
        const V flow{10, 40, 80, 120};
        V pdiff;
        for (float x : flow)
            pdiff.push_back(x * x / 180.0f);
        QString message = QStringLiteral("old text");
        QVERIFY(FlowCalibration::saveFlowCal(pdiff, flow, 1013, 24.5f, false, message));
        QCOMPARE(lf(message), QStringLiteral("Successfully saved valid\nflow calibration."));
        const FlowCalibrationRecord& r = io->calibration.flowOut;
        QCOMPARE(r.valid, uint8_t(1));
        QCOMPARE(r.pAmb, 1013.0f);
        QCOMPARE(r.temperature, 24.5f);
        QCOMPARE(r.flow[0], 0.0f);
        QCOMPARE(r.pDiff[0], 0.0f);
        // Flows are spaced by the square of the point number: 150 * (1 / 19)^2 = 0.4155. Points
        // therefore lie closer together at low flow.
        QVERIFY(std::fabs(r.flow[1] - 0.4155f) < 1e-3f);
        QCOMPARE(r.flow[19], 150.0f);
        QVERIFY(std::fabs(r.pDiff[19] - 125.0f) < 0.1f);
        QCOMPARE(io->saves, 1);
        QCOMPARE(io->entries.size(), 1);
        QVERIFY(io->entries[0].contains(QStringLiteral("\tSensor calibrated\tflowOutSTPD_slow")));
    }

    void calibrationResults_data()
    {
        QTest::addColumn<bool>("o2");
        QTest::addColumn<V>("flow");
        QTest::addColumn<V>("pdiff");
        QTest::addColumn<bool>("saveOk");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("tail");
        // Number of " INVALID!" marks expected in the message. A negative value skips the check,
        // for rows where only the start and end of the text are fixed.
        QTest::addColumn<int>("shownErrors");
        QTest::addColumn<float>("last"); // pDiff of point 19; NaN: not checked
        QTest::addColumn<QString>("logLine");

        const V out{10, 40, 80, 120};
        const V o2{2, 5, 9, 15};
        auto scaled = [](const V& x, float k) {
            V y;
            for (float v : x)
                y.push_back(k * v * v);
            return y;
        };
        const QString savingInvalid = QStringLiteral("INVALID!\n\nSaving invalid flow calibration.");
        const float nan = std::nanf("");

        // x^2 / 180: 125 Pa at 150 l/min, within the limit.
        QTest::newRow("accepted") << false << out << scaled(out, 1 / 180.0f) << true << true
                                  << "Successfully saved valid\nflow calibration."
                                  << "Successfully saved valid\nflow calibration." << 0 << 125.0f
                                  << "calibration succeeded, polynome for x < 40.000000:  ";
        // The curve itself is good, yet the row expects an invalid result: a calibration that
        // could not be saved does not count.
        QTest::newRow("accepted, save failed")
            << false << out << scaled(out, 1 / 180.0f) << false << false << "\nFailed to save flow calibration."
            << "\nFailed to save flow calibration." << 0 << 125.0f << "failed to save calibration, polynome for x < ";
        // 2 x^2: point 18 (16.873 l/min) is 569.41 Pa; point 19 (706.88 Pa)
        // has no upper limit.
        QTest::newRow("o2 point 18 too high")
            << true << o2 << scaled(o2, 2) << true << false
            << "pDiff node 18 too high:\n569.41 Pa INVALID!\n\nSaving invalid flow calibration."
            << "pDiff node 18 too high:\n569.41 Pa INVALID!\n\nSaving invalid flow calibration." << 1 << 706.88f
            << "569.41 Pa INVALID!\r\n, polynome for x < 5.000000:  ";
        // x^2 / 50: points 15 to 19 (93.5 l/min and up) above 133 Pa; the
        // operator reads the first three.
        QTest::newRow("five too high, three shown")
            << false << out << scaled(out, 1 / 50.0f) << true << false << "pDiff node 15 too high:\n"
            << "pDiff node 17 too high:\n288.40 Pa " + savingInvalid
            << 3 << 450.0f << ", polynome for x < ";
        // Rises to 29 l/min, then falls until the high piece takes over at 40.
        QTest::newRow("falling model") << false << out << V{20, 30, 30, 31} << true << false
                                       << "pDiff node " << savingInvalid << -1 << nan << " non-monotonic:";
        // The first two flows are equal, so the low piece has no unique solution.
        QTest::newRow("coinciding flows") << false << V{10, 10, 80, 120} << V{1, 10, 38, 80} << true << false
                                          << "pDiff node " << savingInvalid << -1 << nan << ", polynome ";
        // x^2 / 100: 144.2, 181.24 and 225 Pa at points 17 to 19.
        QTest::newRow("rejected, save failed")
            << false << out << scaled(out, 1 / 100.0f) << false << false << "pDiff node 17 too high:\n"
            << "pDiff node 19 too high:\n225.00 Pa INVALID!\n\nFailed to save flow calibration." << 3 << 225.0f
            << "failed to save calibration, polynome ";
    }
    void calibrationResults()
    {
        QFETCH(bool, o2);
        QFETCH(V, flow);
        QFETCH(V, pdiff);
        QFETCH(bool, saveOk);
        QFETCH(bool, valid);
        QFETCH(QString, head);
        QFETCH(QString, tail);
        QFETCH(int, shownErrors);
        QFETCH(float, last);
        QFETCH(QString, logLine);

        const Sensor sensor(o2 ? 22 : 20);
        FlowCalibrationRecord& stored = o2 ? io->calibration.flowO2 : io->calibration.flowOut;
        // A valid calibration in force before.
        stored.valid = 1;
        stored.temperature = 0;
        stored.pAmb = 0;
        // Filled with 42 so that a value left over from the old record would show up in the checks
        // below.
        for (int i = 0; i < FlowCalibrationRecord::Points; ++i) {
            stored.flow[i] = 42.0f;
            stored.pDiff[i] = 42.0f;
        }
        io->saveResult = saveOk;
        // The text from before has to be replaced, not added to; the check of the message start
        // would notice it.
        QString message = QStringLiteral("old text");
        QCOMPARE(FlowCalibration::saveFlowCal(pdiff, flow, 1013, 21.5f, o2, message), valid);

        const QString shown = lf(message);
        QVERIFY2(shown.startsWith(head), qPrintable(shown));
        QVERIFY2(shown.endsWith(tail), qPrintable(shown));
        if (shownErrors >= 0)
            QCOMPARE(shown.count(QStringLiteral(" INVALID!")), shownErrors);

        // The new record replaces the old one whatever the result.
        QCOMPARE(stored.valid, uint8_t(valid ? 1 : 0));
        // The Sensor object reads the same record, so a rejected or unsaved calibration is at once
        // out of use there too.
        QCOMPARE(sensor.hasCalibration(), valid);
        QCOMPARE(stored.temperature, 21.5f);
        QCOMPARE(stored.pAmb, 1013.0f);
        QCOMPARE(stored.flow[19], o2 ? 18.8f : 150.0f);
        // 361 is 19 squared: point 1 of the table lies at (1 / 19)^2 of the last flow.
        QVERIFY(std::fabs(stored.flow[1] - (o2 ? 18.8f : 150.0f) / 361.0f) < 1e-5f);
        if (!std::isnan(last))
            QVERIFY2(std::fabs(stored.pDiff[19] - last) < 0.01f, qPrintable(QString::number(double(stored.pDiff[19]))));

        // Persisted once and logged as an event, valid or not.
        QCOMPARE(io->saves, 1);
        QCOMPARE(io->entries.size(), 1);
        QVERIFY2(io->entries[0].contains(QStringLiteral("\t5002\tevent\tSensor calibrated\t") + QLatin1String(sensor.name())),
                 qPrintable(io->entries[0]));
        QVERIFY(io->logged(logLine.toUtf8().constData(), 2));
        // The success line may appear only for a valid result; a failed save or a rejected curve
        // has its own wording.
        QCOMPARE(io->logged("calibration succeeded, polynome", 2), valid);
    }

    // Coinciding flows (a technician's "setflowcalibration out 0 0 0 0 0 0
    // 0 0") divide by zero in the fit: the record is rejected and stored,
    // with finite values only and the table's flows in place.
    void coincidingFlowsGiveAFiniteInvalidRecord_data()
    {
        QTest::addColumn<V>("flow");
        QTest::addColumn<V>("pdiff");
        QTest::addColumn<bool>("o2");
        QTest::newRow("flow out, all zero") << V{0, 0, 0, 0} << V{0, 0, 0, 0} << false;
        // Here only the second and third flows coincide, so the division by zero arises in the
        // high piece, while the low one through 2 and 5 can still be solved.
        QTest::newRow("O2, two equal flows") << V{2, 5, 5, 15} << V{1, 2, 3, 4} << true;
    }
    void coincidingFlowsGiveAFiniteInvalidRecord()
    {
        QFETCH(V, flow);
        QFETCH(V, pdiff);
        QFETCH(bool, o2);
        QString message;
        QVERIFY(!FlowCalibration::saveFlowCal(pdiff, flow, 1013, 22, o2, message));
        QVERIFY2(lf(message).endsWith(QStringLiteral("\nSaving invalid flow calibration.")), qPrintable(message));
        QCOMPARE(io->saves, 1);
        const FlowCalibrationRecord& r = o2 ? io->calibration.flowO2 : io->calibration.flowOut;
        QCOMPARE(r.valid, uint8_t(0));
        QCOMPARE(r.temperature, 22.0f);
        QCOMPARE(r.pAmb, 1013.0f);
        for (int i = 0; i < FlowCalibrationRecord::Points; ++i)
            QVERIFY2(std::isfinite(r.pDiff[i]), qPrintable(QString("point %1").arg(i)));
        // The flows come from the fixed spacing and not from the fit, so they are right even when
        // the fit fails.
        QCOMPARE(r.flow[19], o2 ? 18.8f : 150.0f);
    }

    void o2LastPointHasNoUpperLimit()
    {
        // Point 19 (18.8 l/min) above 500 Pa, point 18 below.
        const V flow{2, 5, 9, 15};
        V pdiff;
        for (float x : flow)
            pdiff.push_back(1.5f * x * x);
        QString message;
        QVERIFY(FlowCalibration::saveFlowCal(pdiff, flow, 1000, 20, true, message));
        // 1.5 * 18.8^2 is about 530 Pa, above the limit, and accepted at the last point. Point 18
        // at 16.873 l/min gives about 427 Pa and does have to pass it.
        QVERIFY(io->calibration.flowO2.pDiff[19] > 500.0f);
        QVERIFY(io->calibration.flowO2.pDiff[18] < 500.0f);
        QCOMPARE(io->calibration.flowO2.flow[19], 18.8f);
    }

    void o2NegativeLowPointIsNoted()
    {
        // Steep low piece through the origin dipping below zero at point 1.
        QString message;
        // The low piece through the origin, (2, -1) and (5, 50) is 3.5 x^2 - 7.5 x. At point 1,
        // 18.8 / 361 = 0.052 l/min, that is about -0.38 Pa, so this point heads the message. Point
        // 0 is exactly 0 and not reported.
        QVERIFY(!FlowCalibration::saveFlowCal(V{2, 5, 9, 15}, V{-1, 50, 162, 450}, 1000, 20, true, message));
        QVERIFY(io->logged("pdiff < 0: ", 2));
        QVERIFY2(lf(message).startsWith(QStringLiteral("pDiff node 1 negative:\n")), qPrintable(message));
    }

    // ---- calibration file ------------------------------------------------

    void calibrationFileRoundTrip()
    {
        QTemporaryDir dir;
        const QString file = CalibrationStore::fileIn(dir.path());
        CalibrationData data;
        data.pAwOffset = {1, 0.25f};
        data.pAmbOffset = {0, -3.5f};
        data.flowO2.valid = 1;
        data.flowO2.pDiff[19] = 512.5f;
        data.flowOut.flow[3] = 3.75f;
        QVERIFY(CalibrationStore::save(data, file));
        // Header, two offsets of 5 bytes, two flow tables of 169 bytes and a 2-byte checksum: 358
        // bytes. A change to the record layout changes this sum and the offsets used in
        // unusableRecordIsDroppedAlone_data().
        QCOMPARE(QFileInfo(file).size(), qint64(8 + 10 + 338 + 2));
        CalibrationData back;
        QVERIFY(CalibrationStore::load(back, file));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&back.flowO2), sizeof back.flowO2),
                 QByteArray(reinterpret_cast<const char*>(&data.flowO2), sizeof data.flowO2));
        QCOMPARE(back.pAwOffset.offset, 0.25f);
        QCOMPARE(back.pAmbOffset.offset, -3.5f);
        QCOMPARE(back.flowOut.flow[3], 3.75f);
    }

    void damagedCalibrationFileChangesNothing_data()
    {
        QTest::addColumn<int>("damage"); // 0 truncate, 1 flip a byte, 3 no file
        QTest::addColumn<QString>("error");
        QTest::newRow("truncated") << 0 << "is no calibration file";
        QTest::newRow("flipped byte") << 1 << "damaged";
        QTest::newRow("missing") << 3 << "cannot read";
    }
    void damagedCalibrationFileChangesNothing()
    {
        QFETCH(int, damage);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString file = CalibrationStore::fileIn(dir.path());
        CalibrationData saved;
        saved.pAwOffset = {1, 9.0f};
        QVERIFY(CalibrationStore::save(saved, file));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The intact bytes are read first and the file is closed, so that each case can remove or
        // rewrite it.
        QByteArray bytes = f.readAll();
        f.close();
        if (damage == 0)
            bytes.chop(1);
        // The length stays right and the checksum is left as it was, so only the checksum
        // comparison can notice the change.
        if (damage == 1)
            bytes[20] = char(bytes[20] ^ 0x40);
        if (damage == 3)
            QVERIFY(QFile::remove(file));
        else {
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
            f.close();
        }
        CalibrationData current;
        current.pAwOffset = {1, 0.5f};
        QString message;
        QVERIFY(!CalibrationStore::load(current, file, &message));
        QVERIFY2(message.contains(error), qPrintable(message));
        // The load must not touch the caller's data before the whole file has been checked: 0.5
        // stays, and the 9.0 from the file does not appear.
        QCOMPARE(current.pAwOffset.offset, 0.5f);
    }

    // A record the store cannot use (from an older version that stored a
    // rejected calibration's NaN points, or edited by hand) is dropped
    // alone: the others are loaded, the dropped one stays as it was.
    void unusableRecordIsDroppedAlone_data()
    {
        QTest::addColumn<int>("offset"); // of the damaged bytes in the file
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("record");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        const QByteArray nanBytes(reinterpret_cast<const char*>(&nan), 4);
        const QByteArray infBytes(reinterpret_cast<const char*>(&inf), 4);
        // Header 8 bytes; offsets of 5 bytes, flow tables of 169 (flag,
        // temperature, pAmb, 20 pressures, 20 flows).
        QTest::newRow("pAw flag 2") << 8 << QByteArray(1, 2) << "pAw offset";
        QTest::newRow("pAmb offset NaN") << 14 << nanBytes << "pAmb offset";
        // The flow-out table starts at 18. Flag, temperature and pAmb take 9 bytes, so the
        // pressures start at 27 and point 5 is at 47.
        QTest::newRow("flow-out point 5 NaN") << 18 + 9 + 5 * 4 << nanBytes << "flow-out table";
        // The O2 table follows at 18 + 169 = 187, with its temperature one byte later, after the
        // flag.
        QTest::newRow("O2 temperature infinite") << 187 + 1 << infBytes << "O2 flow table";
    }
    void unusableRecordIsDroppedAlone()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, record);
        QTemporaryDir dir;
        const QString file = CalibrationStore::fileIn(dir.path());
        CalibrationData saved;
        saved.pAwOffset = {1, 1.25f};
        saved.pAmbOffset = {1, -2.5f};
        saved.flowOut.valid = 1;
        saved.flowOut.pDiff[19] = 120.0f;
        saved.flowO2.valid = 1;
        saved.flowO2.flow[19] = 18.8f;
        QVERIFY(CalibrationStore::save(saved, file));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray content = f.readAll();
        content.replace(offset, bytes.size(), bytes);
        // The checksum covers everything except its own two bytes and is stored low byte first. It
        // is renewed so that the file passes as whole and the load gets as far as checking single
        // records.
        const quint16 sum = qChecksum(content.constData(), uint(content.size() - 2));
        content[content.size() - 2] = char(sum & 0xff);
        content[content.size() - 1] = char(sum >> 8);
        // Reading left the position at the end. The content has kept its length, so writing from
        // the start replaces the file completely.
        QVERIFY(f.seek(0));
        QCOMPARE(f.write(content), qint64(content.size()));
        f.close();

        CalibrationData current; // never calibrated
        // A copy of the untouched state, against which the dropped record is compared after the
        // load.
        const CalibrationData before = current;
        QStringList dropped;
        QString error;
        // Dropping a record is no failure: the load succeeds and names the record in the list
        // instead.
        QVERIFY2(CalibrationStore::load(current, file, &error, &dropped), qPrintable(error));
        QCOMPARE(dropped, QStringList{record});
        QVERIFY(sameRecord(current.pAwOffset, record == "pAw offset" ? before.pAwOffset : saved.pAwOffset));
        QVERIFY(sameRecord(current.pAmbOffset, record == "pAmb offset" ? before.pAmbOffset : saved.pAmbOffset));
        QVERIFY(sameRecord(current.flowOut, record == "flow-out table" ? before.flowOut : saved.flowOut));
        QVERIFY(sameRecord(current.flowO2, record == "O2 flow table" ? before.flowO2 : saved.flowO2));
    }

    // A record holding values that are not finite reaches the file flagged
    // invalid with 0 in their place; the file stays whole.
    void storedRecordsAreFinite()
    {
        QTemporaryDir dir;
        const QString file = CalibrationStore::fileIn(dir.path());
        CalibrationData data;
        data.pAwOffset = {1, 0.75f};
        data.flowOut.valid = 1;
        data.flowOut.temperature = std::numeric_limits<float>::infinity();
        data.flowOut.pDiff[3] = std::numeric_limits<float>::quiet_NaN();
        data.flowOut.pDiff[4] = 7.0f;
        data.flowO2.valid = 1;
        data.flowO2.pDiff[2] = 3.0f;
        QVERIFY(CalibrationStore::save(data, file));
        CalibrationData back;
        QStringList dropped;
        QVERIFY(CalibrationStore::load(back, file, nullptr, &dropped));
        // The save has already replaced the bad values, so the load finds nothing to drop.
        QVERIFY(dropped.isEmpty());
        QCOMPARE(back.pAwOffset.offset, 0.75f);
        // One bad value is enough to clear the flag of the whole record, but its finite values,
        // such as the 7 at point 4, are kept.
        QCOMPARE(back.flowOut.valid, uint8_t(0));
        QCOMPARE(back.flowOut.temperature, 0.0f);
        QCOMPARE(back.flowOut.pDiff[3], 0.0f);
        QCOMPARE(back.flowOut.pDiff[4], 7.0f);
        // The other flow table is judged on its own and stays valid.
        QCOMPARE(back.flowO2.valid, uint8_t(1));
        QCOMPARE(back.flowO2.pDiff[2], 3.0f);
    }

    void pointTables()
    {
        QCOMPARE(int(flowOutCalPoints.size()), 4);
        QCOMPARE(int(flowO2CalPoints.size()), 4);
        QCOMPARE(flowOutCalPoints[0].flowPreset, 10.8f);
        // This is the value init() sets before each test.
        QCOMPARE(flowOutCalPoints[3].pDiff, 86.0f);
        QCOMPARE(flowO2CalPoints[3].flowMax, 17.0f);
    }
};

// QTEST_MAIN supplies main() with an application object, then runs the private slots in the order
// they are declared.
QTEST_MAIN(TestSensorCalibration)
#include "tst_sensorcalibration.moc"
