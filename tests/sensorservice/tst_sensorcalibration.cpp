#include <QSignalSpy>
#include <QtTest>
#include <cmath>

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
        ++saves;
        return saveResult;
    }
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
    return sampleBlock(sensorId, samples, first + count);
}

using V = std::vector<float>;

// The language trees end lines with CR LF.
QString lf(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

Q_DECLARE_METATYPE(V)

class TestSensorCalibration : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CalibrationIo> io;
    std::unique_ptr<SettingManager> manager;

    int paw() const { return global::settingManager->getSetting(PATH::settings_Paw, true)->get(); }

private slots:
    void init()
    {
        io = std::make_unique<CalibrationIo>();
        io->echo = false;
        manager = std::make_unique<SettingManager>(false);
        global::settingManager->getSetting(PATH::settings_language, true)->set(1);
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
        QCOMPARE(sync.alignStarts(), -1);
        sync.dropAligned();
        QVERIFY(sync.getSensors().empty());

        sync.addData(block(6, 100, 0));
        QVERIFY2(sync.getSensors().empty(), "an empty block creates no entry");

        sync.addData(block(6, 100, 50));
        sync.addData(block(7, 120, 80));
        QCOMPARE(sync.alignStarts(), 30);
        const auto& s6 = sync.getSensors().at(6);
        const auto& s7 = sync.getSensors().at(7);
        QCOMPARE(s6.getStart(), 120);
        QCOMPARE(s6.getEnd(), 150);
        QCOMPARE(s6.getData().front(), 120.0f);
        QCOMPARE(s7.getStart(), 120);
        QCOMPARE(s7.getEnd(), 200);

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
        QCOMPARE(sync.getSensors().at(6).getEnd(), 120);

        // Blocks without positions (all 0) still line up once emptied.
        SensorSynchroniser zero;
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
        io->calibration.pAwOffset = {0, 0.1f};
        PressureUtils pu;
        QSignalSpy done(&pu, &PressureUtils::calibrationDone);
        pu.startZeroAdjust(Sensor(6), 0.0f);
        QVERIFY(pu.isMeasuring());
        QCOMPARE(io->streamRequests, QVector<int>{6});
        io->emitBlock(6, {0.2f, 0.4f}, 2);
        io->emitBlock(7, {50.0f}, 1); // another stream
        io->emitBlock(6, {0.3f, 0.3f}, 4);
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
        io->calibration.pAwOffset = {1, 0.5f};
        PressureUtils pu;
        QSignalSpy done(&pu, &PressureUtils::calibrationDone);
        pu.startZeroAdjust(Sensor(6), 0.5f);
        io->emitBlock(6, {mean}, 1);
        QMetaObject::invokeMethod(&pu, "calibrate");
        QCOMPARE(done.size(), 1);
        QCOMPARE(done[0][2].toBool(), stored);
        QCOMPARE(io->calibration.pAwOffset.offset, stored ? mean : 0.5f);
        QCOMPARE(paw(), stored ? 2 : 3);
        QCOMPARE(io->entries.size(), stored ? 1 : 0);
    }

    void zeroPambUsesSlowRecords()
    {
        PressureUtils pu;
        QSignalSpy done(&pu, &PressureUtils::calibrationDone);
        pu.startZeroAdjust(Sensor(15), 1013.0f);
        QVERIFY(io->streamRequests.isEmpty());
        io->emitSlow(15, 1010.0f);
        io->emitSlow(15, 1012.0f);
        QMetaObject::invokeMethod(&pu, "calibrate");
        QCOMPARE(done.size(), 1);
        QCOMPARE(done[0][1].toFloat(), 1013.0f);
        QCOMPARE(done[0][3].toInt(), 2);
        QCOMPARE(io->calibration.pAmbOffset.offset, -2.0f);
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
        QCOMPARE(done.size(), 1);
        QVERIFY(!pu.isMeasuring());

        // Save fails: offset kept in memory, result not ok.
        io->saveResult = false;
        pu.startZeroAdjust(Sensor(6), 0.0f);
        io->emitBlock(6, {1.0f}, 1);
        QMetaObject::invokeMethod(&pu, "calibrate");
        QCOMPARE(done.size(), 2);
        QCOMPARE(done[1][2].toBool(), false);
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
        QCOMPARE(io->calibration.pAwOffset.offset, 1.0f);
        QCOMPARE(io->streamRequests, (QVector<int>{6, 6}));
        QCOMPARE(io->streamRemovals, (QVector<int>{6, 6}));
    }

    void destroyedWhileMeasuringReleasesStream()
    {
        {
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
        io->emitReply(21);
        io->emitReply(6);
        QCOMPARE(a.size(), 1);
        QCOMPARE(b.size(), 1);
    }

    void rawValueAddsOffset()
    {
        io->calibration.pAwOffset = {0, 0.5f};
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
        QVERIFY(std::fabs(m.eval(39.999f) - 10.0f) < 1e-2f);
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
        QVERIFY(std::fabs(r.flow[1] - 0.4155f) < 1e-3f);
        QCOMPARE(r.flow[19], 150.0f);
        QVERIFY(std::fabs(r.pDiff[19] - 125.0f) < 0.1f);
        QCOMPARE(io->saves, 1);
        QCOMPARE(io->entries.size(), 1);
        QVERIFY(io->entries[0].contains(QStringLiteral("\tSensor calibrated\tflowOutSTPD_slow")));
    }

    void rejectedPointsKeepOldCalibration_data()
    {
        QTest::addColumn<bool>("o2");
        QTest::addColumn<V>("flow");
        QTest::addColumn<V>("pdiff");
        QTest::addColumn<QString>("firstLines");
        QTest::addColumn<int>("shownErrors");

        // x^2 / 100: 225 Pa at 150 l/min; too high from point 18 (134.6 l/min).
        QTest::newRow("out too high") << false << V{10, 40, 80, 120} << V{1, 16, 64, 144}
                                      << QStringLiteral("pDiff node 17 too high:\n") << 3;
        // 2 x^2 at 18.8 is 706.9 Pa (point 19, no limit), point 18 is 638 Pa.
        QTest::newRow("o2 point 18 too high") << true << V{2, 5, 9, 15} << V{8, 50, 162, 450}
                                              << QStringLiteral("pDiff node 18 too high:\n") << 1;
        QTest::newRow("falling model") << false << V{10, 40, 80, 120} << V{20, 30, 30, 31}
                                       << QStringLiteral("pDiff node ") << -1;
        QTest::newRow("coinciding flows") << false << V{10, 10, 80, 120} << V{1, 10, 38, 80}
                                          << QStringLiteral("pDiff node ") << -1;
    }
    void rejectedPointsKeepOldCalibration()
    {
        QFETCH(bool, o2);
        QFETCH(V, flow);
        QFETCH(V, pdiff);
        QFETCH(QString, firstLines);
        QFETCH(int, shownErrors);

        FlowCalibrationRecord& stored = o2 ? io->calibration.flowO2 : io->calibration.flowOut;
        stored.valid = 1;
        stored.pDiff[5] = 42.0f;
        const QByteArray before(reinterpret_cast<const char*>(&stored), sizeof stored);
        QString message = QStringLiteral("old text");
        QVERIFY(!FlowCalibration::saveFlowCal(pdiff, flow, 1013, 20, o2, message));
        QVERIFY2(lf(message).startsWith(firstLines), qPrintable(message));
        QVERIFY(lf(message).endsWith(QStringLiteral("\nFailed to save flow calibration.")));
        QVERIFY(!message.contains(QStringLiteral("old text")));
        if (shownErrors > 0)
            QCOMPARE(message.count(QStringLiteral(" INVALID!")), shownErrors);
        QVERIFY(message.count(QStringLiteral(" INVALID!")) <= 3);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&stored), sizeof stored), before);
        QCOMPARE(io->saves, 0);
        QVERIFY(io->entries.isEmpty());
        QVERIFY(io->logged("polynome for x < ", 2));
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
        QVERIFY(io->calibration.flowO2.pDiff[19] > 500.0f);
        QVERIFY(io->calibration.flowO2.pDiff[18] < 500.0f);
        QCOMPARE(io->calibration.flowO2.flow[19], 18.8f);
    }

    void o2NegativeLowPointIsNoted()
    {
        // Steep low piece through the origin dipping below zero at point 1.
        QString message;
        QVERIFY(!FlowCalibration::saveFlowCal(V{2, 5, 9, 15}, V{-1, 50, 162, 450}, 1000, 20, true, message));
        QVERIFY(io->logged("pdiff < 0: ", 2));
        QVERIFY2(lf(message).startsWith(QStringLiteral("pDiff node 1 negative:\n")), qPrintable(message));
    }

    void failedSaveKeepsOldCalibration()
    {
        io->saveResult = false;
        io->calibration.flowOut.valid = 1;
        io->calibration.flowOut.pDiff[3] = 7.0f;
        const V flow{10, 40, 80, 120};
        V pdiff;
        for (float x : flow)
            pdiff.push_back(x * x / 180.0f);
        QString message;
        QVERIFY(!FlowCalibration::saveFlowCal(pdiff, flow, 1013, 20, false, message));
        QCOMPARE(lf(message), QStringLiteral("\nFailed to save flow calibration."));
        QCOMPARE(io->calibration.flowOut.pDiff[3], 7.0f);
        QCOMPARE(io->calibration.flowOut.valid, uint8_t(1));
        QVERIFY(io->logged("failed to save calibration, polynome", 2));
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
        QTest::addColumn<int>("damage"); // 0 truncate, 1 flip a byte, 2 bad flag, 3 no file
        QTest::addColumn<QString>("error");
        QTest::newRow("truncated") << 0 << "is no calibration file";
        QTest::newRow("flipped byte") << 1 << "damaged";
        QTest::newRow("flag 2 with checksum") << 2 << "out of range";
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
        QByteArray bytes = f.readAll();
        f.close();
        if (damage == 0)
            bytes.chop(1);
        if (damage == 1)
            bytes[20] = char(bytes[20] ^ 0x40);
        if (damage == 2) {
            bytes[8] = 2;
            const quint16 sum = qChecksum(bytes.constData(), uint(bytes.size() - 2));
            bytes[bytes.size() - 2] = char(sum & 0xff);
            bytes[bytes.size() - 1] = char(sum >> 8);
        }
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
        QCOMPARE(current.pAwOffset.offset, 0.5f);
    }

    void pointTables()
    {
        QCOMPARE(int(flowOutCalPoints.size()), 4);
        QCOMPARE(int(flowO2CalPoints.size()), 4);
        QCOMPARE(flowOutCalPoints[0].flowPreset, 10.8f);
        QCOMPARE(flowOutCalPoints[3].pDiff, 86.0f);
        QCOMPARE(flowO2CalPoints[3].flowMax, 17.0f);
    }
};

QTEST_MAIN(TestSensorCalibration)
#include "tst_sensorcalibration.moc"
