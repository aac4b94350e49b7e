// Co-processor records, enumerations and sensor ids.

#include <QtTest>

#include "device/icc.h"
#include "device/ml.h"
#include "device/sensor.h"
#include "testiomanager.h"

// Checks the lookups and small calculations on co-processor records: ventilation mode names,
// sample counts, command arguments, and what a Sensor id gives access to. Sensor objects are built
// from an id or a name and hold no reference to a layer that the tests hand over; they find the
// TestIoManager that exists at the time of the call. Tests therefore create a local io first, fill
// its slow sensors or calibration, and then compare what Sensor returns or what io has recorded.
// Ids 6 to 12 are streams and 14 to 40 are slow sensors, with 13 as a gap.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void ventModeName_data();
    void ventModeName();
    void ventModeFromName_data();
    void ventModeFromName();
    void sampleCount_data();
    void sampleCount();
    void inputDataHdrIgnoresOtherBlocks();
    void commandArguments();
    void batteryFlagHasBothNames();

    void sensorFromName_data();
    void sensorFromName();
    void sensorNamesAndUnits();
    void getSlow();
    void getSlowWarnsForNonSlowIds_data();
    void getSlowWarnsForNonSlowIds();
    void calibrationState();
    void calibrationRecords();
    void streams();
};

// The values -2, -1 and 0 share the name "!", while numbers outside the known range, here -3 and
// 9, give "?".
void TestRecords::ventModeName_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("-3") << -3 << QByteArray("?");
    QTest::newRow("no mode") << -2 << QByteArray("!");
    QTest::newRow("all modes") << -1 << QByteArray("!");
    QTest::newRow("no vent") << 0 << QByteArray("!");
    QTest::newRow("IPPV") << 1 << QByteArray("IPPV");
    QTest::newRow("CPAP_PS") << 3 << QByteArray("CPAP_PS");
    QTest::newRow("CprManu") << 8 << QByteArray("CprManu");
    QTest::newRow("9") << 9 << QByteArray("?");
}

void TestRecords::ventModeName()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, name);
    QCOMPARE(QByteArray(ML::ventModeName(mode)), name);
}

// The comparison is exact, including case and blanks, and a name that is not found gives -2. The
// shown name "!" is not accepted either, so modes -1 and 0 do not survive a trip through
// ventModeName() and back.
void TestRecords::ventModeFromName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("mode");
    QTest::newRow("IPPV") << QByteArray("IPPV") << 1;
    QTest::newRow("lower case") << QByteArray("ippv") << -2;
    QTest::newRow("AllModes") << QByteArray("AllModes") << -1;
    QTest::newRow("NoVent") << QByteArray("NoVent") << 0;
    QTest::newRow("PCV") << QByteArray("PCV") << 7;
    QTest::newRow("CprManu") << QByteArray("CprManu") << 8;
    QTest::newRow("trailing blank") << QByteArray("SIMV ") << -2;
    QTest::newRow("empty") << QByteArray("") << -2;
    QTest::newRow("shown name of no mode") << QByteArray("!") << -2;
}

void TestRecords::ventModeFromName()
{
    QFETCH(QByteArray, name);
    QFETCH(int, mode);
    QCOMPARE(ML::ventModeFromName(name.constData()), mode);
    QCOMPARE(ML::ventModeFromName(nullptr), -2);
}

// The count is limited by both byteCount and length, at 4 bytes a sample, with 4 bytes of length
// not counting as samples. For the full block, 600 / 4 = 150 is cut to (504 - 4) / 4 = 125. A
// partial sample is dropped, so 7 bytes give 1. A length of 0 must give 0 rather than wrap around
// in unsigned arithmetic, and a length of 100000 is still held to 125.
void TestRecords::sampleCount_data()
{
    QTest::addColumn<int>("byteCount");
    QTest::addColumn<uint>("length");
    QTest::addColumn<int>("samples");
    QTest::newRow("full block") << 600 << 504u << 125;
    QTest::newRow("two samples") << 8 << 504u << 2;
    QTest::newRow("no samples carried") << 600 << 4u << 0;
    QTest::newRow("nothing collected") << 0 << 504u << 0;
    QTest::newRow("partial sample") << 7 << 504u << 1;
    QTest::newRow("length below header") << 600 << 0u << 0;
    QTest::newRow("length beyond the block") << 2000 << 100000u << 125;
}

void TestRecords::sampleCount()
{
    QFETCH(int, byteCount);
    QFETCH(uint, length);
    QFETCH(int, samples);
    SensorSampleBlock block;
    block.blockId = 2001;
    block.byteCount = uint16_t(byteCount);
    block.length = length;
    QCOMPARE(block.sampleCount(), samples);
    // Block id 2001 belongs to sensor 6, so the header must report the same count as the block
    // itself.
    const InputDataHdr hdr{InputDataHdr::SampleBlock, &block};
    QCOMPARE(hdr.sampleCount(6), samples);
}

void TestRecords::inputDataHdrIgnoresOtherBlocks()
{
    SensorSampleBlock block;
    block.blockId = 2002; // pDiffOut
    block.byteCount = 8;
    block.length = 12;
    // The extra parentheses keep the preprocessor from splitting the macro arguments at the comma
    // inside the braces. Only a matching type, sensor and non-null block give a count: (12 - 4) /
    // 4 = 2.
    QCOMPARE((InputDataHdr{1, &block}.sampleCount(7)), 2);
    QCOMPARE((InputDataHdr{1, &block}.sampleCount(6)), 0);
    QCOMPARE((InputDataHdr{2, &block}.sampleCount(7)), 0);
    QCOMPARE((InputDataHdr{1, nullptr}.sampleCount(7)), 0);
}

void TestRecords::commandArguments()
{
    const Icc::Cmd cmd = Icc::Cmd::withFloat(121, 12.5f);
    QCOMPARE(cmd.number, uint16_t(121));
    // The argument carries the bits of the float, not a converted integer: 12.5 is 1.5625 * 2^3,
    // which is 0x41480000 in IEEE 754 single precision.
    QCOMPARE(cmd.argument, 0x41480000u);
    QCOMPARE(cmd.floatArgument(), 12.5f);
    // The reply id is the command number minus 100. For 50 this gives -50, which wraps to 65536 -
    // 50 = 65486.
    QCOMPARE(Icc::CmdReply::idFor(150), 50);
    QCOMPARE(Icc::CmdReply::idFor(106), 6);
    QCOMPARE(Icc::CmdReply::idFor(50), 65486); // 16 bits
}

// Both names refer to the same storage, so a write through one is read through the other. Byte 17
// pins its place in the record; moving or resizing a field before it breaks this check.
void TestRecords::batteryFlagHasBothNames()
{
    Icc::BatteryInfo info;
    QCOMPARE(int(info.valid), 0);
    info.batteryPresent = 1;
    QCOMPARE(int(info.valid), 1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&info);
    QCOMPARE(int(bytes[17]), 1);
}

void TestRecords::sensorFromName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("id");
    QTest::newRow("pAw") << "pAw" << 6;
    QTest::newRow("case differs") << "paw" << -1;
    QTest::newRow("aux1") << "aux1" << 12;
    QTest::newRow("first slow") << "pAw_slow" << 14;
    QTest::newRow("last slow") << "fSpont_slow" << 40;
    QTest::newRow("pAmb alone") << "pAmb" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestRecords::sensorFromName()
{
    QFETCH(QString, name);
    QFETCH(int, id);
    QCOMPARE(Sensor(name).id(), id);
}

void TestRecords::sensorNamesAndUnits()
{
    for (int id = 6; id <= 40; ++id) {
        if (id == 13)
            continue;
        QVERIFY2(Sensor(id).name(), qPrintable(QString::number(id)));
        // The round trip also catches a name used for two ids, since the lookup can return only
        // one of them.
        QCOMPARE(Sensor(QString::fromUtf8(Sensor(id).name())).id(), id);
        QVERIFY(Sensor(id).unit());
    }
    for (int id : {-1, 5, 13, 41})
        QVERIFY(!Sensor(id).name() && !Sensor(id).unit());
    // An empty unit is still a non-null pointer, unlike the null returned for ids without a
    // sensor.
    QCOMPARE(QByteArray(Sensor(11).unit()), QByteArray(""));
    QCOMPARE(QString::fromUtf8(Sensor(25).unit()), QString::fromUtf8("\u00b0C"));
    QCOMPARE(QByteArray(Sensor(36).unit()), QByteArray("percent"));
}

// A slow sensor is stored at index id - 14, so ids 14 and 40 use entries 0 and 26.
void TestRecords::getSlow()
{
    Icc::SlowSensors record;
    record.entries[0].value = 1.5f;
    record.entries[26].value = 12.0f;
    QCOMPARE(Sensor(14).getSlow(&record), 1.5f);
    QCOMPARE(Sensor(40).getSlow(&record), 12.0f);

    // Must run before io is created below, as it checks the 0 returned while no layer exists.
    QCOMPARE(Sensor(14).getSlow(), 0.0f); // no layer

    TestIoManager io{QString()};
    Icc::SlowSensors layer;
    layer.entries[29 - 14].value = 24.5f;
    io.setSlowSensors(layer);
    QCOMPARE(Sensor(29).getSlow(), 24.5f);
    // A record passed in takes precedence over the layer: its entry 15 was never set, so the
    // result is 0 and not 24.5.
    QCOMPARE(Sensor(29).getSlow(&record), 0.0f);
}

// Streams and the ids 5, 13 and 41 next to the valid ranges log a warning, while 2 and 100 return
// 0 without one.
void TestRecords::getSlowWarnsForNonSlowIds_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("stream pAw") << 6 << QByteArray("sensor 6 (pAw) not supported");
    QTest::newRow("stream bound") << 5 << QByteArray("sensor 5 (");
    QTest::newRow("13") << 13 << QByteArray("sensor 13 (");
    QTest::newRow("41") << 41 << QByteArray("sensor 41 (");
    QTest::newRow("unknown") << -1 << QByteArray("sensor -1 (");
    QTest::newRow("2 is silent") << 2 << QByteArray();
    QTest::newRow("100 is silent") << 100 << QByteArray();
}

void TestRecords::getSlowWarnsForNonSlowIds()
{
    QFETCH(int, id);
    QFETCH(QByteArray, message);
    TestIoManager io{QString()};
    io.echo = false;
    QCOMPARE(Sensor(id).getSlow(), 0.0f);
    if (message.isEmpty()) {
        QVERIFY(io.lines.isEmpty());
    } else {
        QCOMPARE(io.lines.size(), 1);
        QCOMPARE(io.lines[0].level, 3u);
        QVERIFY2(io.lines[0].message.contains(message), io.lines[0].message.constData());
        QVERIFY(io.lines[0].location.startsWith("[float Sensor::getSlow(const Icc::SlowSensors*) const, "));
    }
}

void TestRecords::calibrationState()
{
    TestIoManager io{QString()};
    io.echo = false;
    Icc::SlowSensors layer;
    layer.entries[15 - 14].calState = ML::CalInvalid;
    layer.entries[20 - 14].calState = ML::CalValid;
    io.setSlowSensors(layer);
    QCOMPARE(Sensor(15).calibrationState(), 1u);
    QCOMPARE(Sensor(20).calibrationState(), 7u);
    // Checked before the next call, because calibrationState() logs a warning for id 2, although
    // getSlow() stays silent for it.
    QVERIFY(io.lines.isEmpty());
    QCOMPARE(Sensor(2).calibrationState(), 0u);
    QVERIFY(io.logged("sensor 2 ((null)) not supported", 3));
}

// Addresses are compared, not values, so Sensor must hand out the layer's own records. Several ids
// share one record, for example 6 and 14 the pAwOffset.
void TestRecords::calibrationRecords()
{
    TestIoManager io{QString()};
    CalibrationData& c = io.calibration;
    QCOMPARE(Sensor(6).zeroOffset(), &c.pAwOffset);
    QCOMPARE(Sensor(14).zeroOffset(), &c.pAwOffset);
    QCOMPARE(Sensor(15).zeroOffset(), &c.pAmbOffset);
    QVERIFY(!Sensor(7).zeroOffset());
    QCOMPARE(Sensor(9).calibrationData(), &c.flowOut);
    QCOMPARE(Sensor(20).calibrationData(), &c.flowOut);
    QCOMPARE(Sensor(21).calibrationData(), &c.flowOut); // ATPD shares the flowOut record
    QCOMPARE(Sensor(10).calibrationData(), &c.flowO2);
    QCOMPARE(Sensor(22).calibrationData(), &c.flowO2);
    QVERIFY(!Sensor(8).calibrationData());

    QVERIFY(!Sensor(6).hasCalibration());
    QVERIFY(!Sensor(21).hasCalibration());
    c.pAwOffset.valid = 1;
    c.flowOut.valid = 1;
    // Only the shared records were marked valid, yet the slow ids 14 and 21 see it. Id 22 uses
    // flowO2, which is still unmarked, and id 25 counts as calibrated because there is no record
    // to check.
    QVERIFY(Sensor(14).hasCalibration());
    QVERIFY(Sensor(21).hasCalibration());
    QVERIFY(!Sensor(22).hasCalibration());
    QVERIFY(Sensor(25).hasCalibration()); // has no record
}

// Requests and removals reach the layer only for stream ids. The slow ids 25 and 40 and the gap at
// 13 leave no trace in either list.
void TestRecords::streams()
{
    TestIoManager io{QString()};
    Sensor(6).requestStream();
    Sensor(12).requestStream();
    Sensor(25).requestStream();
    Sensor(13).requestStream();
    Sensor(6).removeStream();
    Sensor(40).removeStream();
    QCOMPARE(io.streamRequests, (QVector<int>{6, 12}));
    QCOMPARE(io.streamRemovals, (QVector<int>{6}));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
