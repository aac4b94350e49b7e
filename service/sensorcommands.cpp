/*
 * Implements the sensor and calibration commands: reading single or aligned samples, regulating a
 * differential pressure, and reading or storing offsets and flow calibration data. Simple commands
 * finish inside run(). Those that wait for a result check and store their arguments there, connect
 * to signals in setUp(), answer from a slot and disconnect in tearDown(). The slots work from
 * members that run() has set, such as the sensor list or the target pressure, so run() must have
 * accepted the request first.
 */
#include "service/sensorcommands.h"

#include <cmath>

#include "basics/log.h"
#include "device/iomanager.h"
#include "service/commandgroups.h"

namespace {

IoManager* layer()
{
    return IoManager::instance();
}

// The returned array lives until the end of the full expression, so its constData() may go
// straight into a Reply but must not be stored in a pointer.
QByteArray latin1(const QString& s)
{
    return s.toLatin1();
}

// The zero-offset record named by a service word ("pAw" or "pAmb").
ZeroOffsetRecord* offsetRecord(const QString& word)
{
    if (word == QLatin1String("pAw"))
        return Sensor(6).zeroOffset();
    if (word == QLatin1String("pAmb"))
        return Sensor(15).zeroOffset();
    // An unknown word gives null, which the callers answer with "not found". The match is
    // case-sensitive, so "paw" is unknown.
    return nullptr;
}

// A number argument; NaN and infinities are no numbers for a calibration.
bool readNumber(const CommandLine& args, int i, float& value)
{
    if (!args.isFloat(i))
        return false;
    // Written before the check, so after a false result `value` may hold NaN or infinity and must
    // not be used.
    value = args.getFloat(i);
    return std::isfinite(value);
}

} // namespace

// ---- getsensor ----------------------------------------------------------

CmdGetSensor::CmdGetSensor() : DelayedServiceCommand("getsensor", 1, 2, "read sensor value")
{
    longHelp = QStringLiteral("Read one burst of sensor values from given sensors.\r\n"
                              "If second argument is given all values will be transmitted.\r\n"
                              "available sensors are: ");
    // Names are listed without the suffix because run() appends it: the word "pAmb" is looked up
    // as "pAmb_slow".
    for (int id = Sensor::FirstSlow; id <= Sensor::LastSlow; ++id)
        longHelp += QLatin1Char(' ') + QString::fromLatin1(Sensor(id).name()).remove(QStringLiteral("_slow"));
    returnHelp = QStringLiteral("mean[ (abscounter, count) valuelist] #float[varies by sensor]");
}

const ServiceCommand::Reply CmdGetSensor::run()
{
    const QString word = args.getString(0);
    sensor = Sensor(word + QStringLiteral("_slow"));
    if (sensor == -1)
        return Reply(*this, 3, "#sensor '%s' not found", latin1(word).constData());
    send(Reply(*this, 1));
    send(Reply(*this, 2, "%.4f#[%s] ML::CalState: %d", double(sensor.getSlow()), sensor.unit(),
               int(sensor.calibrationState())));
    return Reply(*this, 0);
}

void CmdGetSensor::setUp()
{
    // The slot takes the header by value while the signal passes a const reference. Qt normalises
    // both to the same signature, so the string-based connect matches.
    ASSERT(connect(layer(), SIGNAL(newSensorData(const InputDataHdr&)), this, SLOT(newSensorData(InputDataHdr))));
    sensor.requestStream();
}

void CmdGetSensor::tearDown()
{
    disconnect(layer(), nullptr, this, nullptr);
    // Counterpart of requestStream() in setUp(); the two calls have to stay paired.
    sensor.removeStream();
}

void CmdGetSensor::newSensorData(InputDataHdr inputData)
{
    const int n = inputData.sampleCount(sensor);
    // A block's id is BlockIdBase plus the sensor number. Blocks of other sensors are passed over
    // and the request goes on waiting.
    if (inputData.kind != InputDataHdr::SampleBlock || !inputData.data ||
        inputData.data->blockId != uint32_t(SensorSampleBlock::BlockIdBase + sensor))
        return;
    float sum = 0;
    for (int i = 0; i < n; ++i)
        sum += inputData.data->samples[i];
    // A block without samples is reported as 0.00 instead of dividing by zero.
    QString text = QString::asprintf("%.2f", n ? double(sum / n) : 0.0);
    // The mere presence of a second argument counts, not its content. Samples 1, 2 and 4.5 at
    // position 300 give "2.50 (300 3), 1.0000, 2.0000, 4.5000"; without the argument only "2.50"
    // is sent.
    if (args.argCount() > 1) {
        text += QString::asprintf(" (%u %d)", unsigned(inputData.data->position), n);
        for (int i = 0; i < n; ++i)
            text += QString::asprintf(", %.4f", double(inputData.data->samples[i]));
    }
    send(Reply(*this, 2, "%s#[%s]", latin1(text).constData(), sensor.unit()));
    // The first matching block closes the request, so one request yields one burst.
    commandDone(Reply(*this, 0));
}

// ---- getsensors ---------------------------------------------------------

CmdGetSensors::CmdGetSensors()
    : DelayedServiceCommand("getsensors", 3, 11, "get synchronised continuous data from given sensors")
{
    longHelp = QStringLiteral("Get syncronised continuous data from given sensors.\r\n"
                              "arguments: numSamples divider SENSOR1 [ SENSOR2 ... [ SENSORS10 ] ]\r\n"
                              "Requesting zero samples results in infinite samples.\r\n"
                              "A divider of 1 results in one sample each 10 ms.\r\n"
                              "Available sensors are:");
    // The upper limit has to agree with the one tested in run(), or the help would offer sensors
    // that are refused.
    for (int id = 6; id <= 12; ++id)
        longHelp += QLatin1Char(' ') + QString::fromLatin1(Sensor(id).name());
    returnHelp = QStringLiteral("counter value1 [ value2 [ value3 ... ] ] #float");
}

const ServiceCommand::Reply CmdGetSensors::run()
{
    // Emptied here and at each refusal in the loop below, so that no partial list is left behind.
    sensors.clear();
    if (!args.isInt(0))
        return Reply(*this, 3, "#failed to parse number of samples");
    // Zero, and likewise a negative count, never passes the `numSamples > 0` test in
    // newSensorData(), so rows are sent until the request is ended from elsewhere.
    numSamples = args.getInt(0);
    if (!args.isInt(1))
        return Reply(*this, 3, "#failed to parse divider");
    divider = args.getInt(1);
    // newSensorData() takes a remainder by this value, and a remainder by zero is undefined.
    if (divider <= 0)
        return Reply(*this, 3, "#divider must be greater 0");
    for (int i = 2; i < args.argCount(); ++i) {
        const QString word = args.getString(i);
        const Sensor s(word);
        if (s == -1 || s > 12) {
            sensors.clear();
            return Reply(*this, 3, "#sensor '%s' not found or not supported", latin1(word).constData());
        }
        // A sensor named twice would share one read position, which would then move two samples
        // per row and run past the aligned data.
        for (const Sensor& known : sensors)
            if (known == s) {
                sensors.clear();
                return Reply(*this, 3, "#every sensor must be listes only once");
            }
        sensors.push_back(s);
    }
    return Reply(*this, 1);
}

void CmdGetSensors::setUp()
{
    ASSERT(connect(layer(), SIGNAL(newSensorData(const InputDataHdr&)), this, SLOT(newSensorData(InputDataHdr))));
    for (const Sensor& s : sensors)
        s.requestStream();
    startTimer.start();
    startMs = clock ? clock() : 0;
    // With both counters at 0 the first row after the start delay is sent, and it carries the
    // number 0.
    sampleCount = 0;
    dividerCount = 0;
}

void CmdGetSensors::tearDown()
{
    disconnect(layer(), nullptr, this, nullptr);
    for (const Sensor& s : sensors)
        s.removeStream();
    sensors.clear();
    // Samples left here would be mixed into the rows of the next request.
    synchroniser.clear();
}

void CmdGetSensors::newSensorData(InputDataHdr inputData)
{
    if (inputData.kind != InputDataHdr::SampleBlock || !inputData.data)
        return;
    // Both sides are converted to int first, so an id below the base turns negative and matches no
    // sensor instead of wrapping to a huge unsigned number.
    const int id = int(inputData.data->blockId) - int(SensorSampleBlock::BlockIdBase);
    bool requested = false;
    for (const Sensor& s : sensors)
        requested = requested || s == id;
    if (!requested)
        return;
    // Blocks are collected during the start delay too, but no row is sent yet. This gives the
    // sensors time to deliver; one that has no data afterwards appears as "-".
    synchroniser.addData(inputData);
    if (sinceStart() <= startDelayMs)
        return;

    const int rows = synchroniser.alignStarts();
    SensorSynchroniser::Map& data = synchroniser.getSensors();
    // Read positions are set anew for each block, and only after the alignment has settled where
    // the lists begin.
    for (auto& entry : data)
        entry.second.help_iter = entry.second.getData().begin();
    for (int row = 0; row < rows; ++row) {
        char line[LineBufferSize];
        int used = qsnprintf(line, sizeof line, "%d", sampleCount);
        for (const Sensor& s : sensors) {
            const auto found = data.find(s);
            const int room = int(sizeof line) - used;
            // With one byte left there is room only for the terminating zero, so the remaining
            // columns are dropped.
            if (room <= 1)
                break;
            int n;
            if (found == data.end()) {
                n = qsnprintf(line + used, size_t(room), " -");
            } else {
                n = qsnprintf(line + used, size_t(room), " %.4f", double(*found->second.help_iter));
                // Moves on for every row, including those the divider leaves out; otherwise the
                // next row would repeat old values.
                ++found->second.help_iter;
            }
            // qsnprintf() may return the length it would have needed, or a negative value on
            // failure. The clamp keeps `used` inside the buffer: with 100 bytes, 95 used and a
            // result of 8, it becomes 99 and not 103.
            used = qMin(used + qMax(n, 0), int(sizeof line) - 1);
        }
        // With a divider of 3, rows 0, 3 and 6 are sent under the numbers 0, 1 and 2. The count
        // carries on from block to block, so block borders do not disturb the spacing.
        if (dividerCount == 0) {
            ++sampleCount;
            send(Reply(*this, 2, "%s", line));
            if (numSamples > 0 && sampleCount >= numSamples) {
                commandDone(Reply(*this, 0));
                // Leaves both loops at once, because tearDown() clears the sensor list and the
                // synchroniser they walk through.
                return;
            }
        }
        dividerCount = (dividerCount + 1) % divider;
    }
    // The rows handled above are removed, so the next block does not send them again.
    synchroniser.dropAligned();
}

// ---- setzeroadjust ------------------------------------------------------

CmdSetZeroAdjust::CmdSetZeroAdjust()
    : DelayedServiceCommand("setzeroadjust", 1, 1, "auto zero adjust pressure sensor", false)
{
}

const ServiceCommand::Reply CmdSetZeroAdjust::run()
{
    const QString word = args.getString(0);
    sensor = Sensor(word);
    if (sensor == -1)
        return Reply(*this, 3, "#sensor '%s' not found", latin1(word).constData());
    // Without an offset record the measurement would never report; answer
    // at once instead of blocking the interpreter.
    if (!sensor.zeroOffset())
        return Reply(*this, 6, "#error %f %d", 0.0, 0);
    // tearDown() only disconnects and does not stop a measurement, so one begun by an earlier
    // request can still be running.
    if (pu.isMeasuring())
        return Reply(*this, 6, "#sensor '%s' busy", latin1(word).constData());
    return Reply(*this, 1, "#waiting for stabilisation");
}

void CmdSetZeroAdjust::setUp()
{
    // Connected before the start, so that a result given at once is not lost.
    ASSERT(connect(&pu, SIGNAL(calibrationDone(Sensor, float, bool, int)), this,
                   SLOT(calibrationDone(Sensor, float, bool, int))));
    pu.startZeroAdjust(sensor, 0.0f);
}

void CmdSetZeroAdjust::tearDown()
{
    disconnect(&pu, nullptr, this, nullptr);
}

void CmdSetZeroAdjust::calibrationDone(Sensor, float value, bool ok, int sampleCount)
{
    // Value and sample count are sent in both cases; a client tells them apart by the code and the
    // first word.
    if (ok)
        commandDone(Reply(*this, 0, "#done %f %d", double(value), sampleCount));
    else
        commandDone(Reply(*this, 6, "#error %f %d", double(value), sampleCount));
}

// ---- setdiffpressure ----------------------------------------------------

CmdSetDiffPressure::CmdSetDiffPressure()
    : DelayedServiceCommand("setdiffpressure", 1, 2, "set constant differential pressure", false),
      nodes(flowOutCalPoints)
{
    // Single shot, since a timeout closes exactly one request; setUp() starts it again for the
    // next.
    t.setSingleShot(true);
    t.setInterval(StableTimeoutMs);
    ASSERT(connect(&t, SIGNAL(timeout()), this, SLOT(timeout())));
    longHelp = QStringLiteral("Activate differential pressure regulator. The pressure can be given either directly "
                              "in Pa or as a fixed node.\r\nSupported nodes are:");
    for (size_t i = 0; i < nodes.size(); ++i)
        longHelp += QStringLiteral("\r\nnode %1 -> %2 Pa").arg(i).arg(double(nodes[i].pDiff));
    longHelp += QStringLiteral("\r\nWhen using a fixed node the first argument must be \"node\", the second the node "
                               "number.\r\nWhen using pressure the only argument must be the pressure in Pa.");
}

const ServiceCommand::Reply CmdSetDiffPressure::run()
{
    pressure = 0;
    // Taking the first and last node as limits requires a table that is not empty and ascends by
    // pressure.
    const float first = nodes.front().pDiff;
    const float last = nodes.back().pDiff;
    if (args.argCount() == 1 && args.isFloat(0)) {
        const float v = args.getFloat(0);
        // Zero is taken before the range test, so it is accepted even when the first node lies
        // above it. NaN fails both comparisons and ends in the range reply.
        if (v == 0) {
            pressure = 0;
        } else if (v >= first && v <= last) {
            // The target is kept in whole Pa: 12.6 becomes 13.
            pressure = int(std::lround(double(v)));
        } else {
            return Reply(*this, 3, "#pressure must be in range (%f,%f)", double(first), double(last));
        }
    } else {
        // A single argument that is no number also arrives here and is refused because of the
        // count.
        if (args.argCount() != 2 || args.getString(0) != QLatin1String("node") || !args.isInt(1))
            return Reply(*this, 3, "# wrong args");
        const int i = args.getInt(1);
        if (i < 0 || i >= int(nodes.size()))
            return Reply(*this, 3, "#invalid sampling point, must be in range 0 ... %d", int(nodes.size()) - 1);
        pressure = int(nodes[size_t(i)].pDiff);
    }
    return Reply(*this, 1, "#waiting for stabilisation");
}

void CmdSetDiffPressure::setUp()
{
    ASSERT(connect(&pu, SIGNAL(diffPressureStable()), this, SLOT(diffPressureStable())));
    // The signal and the timer are both ready before the pressure is requested, so an early report
    // finds its receiver.
    t.start();
    if (IoManager* io = layer())
        io->requestDiffPressure(float(pressure));
}

void CmdSetDiffPressure::tearDown()
{
    // A timer left running could close a later request. The requested pressure itself is not
    // withdrawn here.
    t.stop();
    disconnect(&pu, nullptr, this, nullptr);
}

void CmdSetDiffPressure::diffPressureStable()
{
    commandDone(Reply(*this, 0, "#differential pressure is now stable"));
}

void CmdSetDiffPressure::timeout()
{
    commandDone(Reply(*this, 6, "#differential pressure did not stabilise within %d ms", t.interval()));
}

// Leads to the same two endings as the signal and the timer, chosen by a flag.
void CmdSetDiffPressure::done(bool ok)
{
    if (ok)
        diffPressureStable();
    else
        timeout();
}

// ---- getpneudata, getpno2data -------------------------------------------

CmdGetPneuData::CmdGetPneuData() : CmdGetPneuData("getpneudata", "get pneumatic data for flow out cal", false) {}

CmdGetPneuData::CmdGetPneuData(const char* name, const char* shortHelp, bool o2)
    : DelayedServiceCommand(name, 0, 0, shortHelp), o2(o2)
{
}

// Differs from its base only in name, help text and the flag, which picks the oxygen sensors in
// new_SlowSensors().
CmdGetPnO2Data::CmdGetPnO2Data() : CmdGetPneuData("getpno2data", "get pneumatic data for flow o2 cal", true) {}

const ServiceCommand::Reply CmdGetPneuData::run()
{
    return Reply(*this, 1, "#waiting for data");
}

void CmdGetPneuData::setUp()
{
    IoManager* io = layer();
    // Connected before the request goes out, so its answer cannot slip by.
    ASSERT(connect(io, SIGNAL(event_SlowSensors(const Icc::SlowSensors&)), this,
                   SLOT(new_SlowSensors(Icc::SlowSensors))));
    io->requestSlowSensors();
}

void CmdGetPneuData::tearDown()
{
    disconnect(layer(), nullptr, this, nullptr);
}

void CmdGetPneuData::new_SlowSensors(Icc::SlowSensors s)
{
    // Reads one sensor from the record passed in, scales it and rounds by adding 0.5: a reading of
    // 23.46 with factor 10 gives 235.1 and so 235. Readings that are not finite or exceed 1e9
    // after scaling yield 0, which keeps the conversion within a 32-bit int.
    auto field = [&s](const char* name, float k) {
        const double x = double(Sensor(QString::fromLatin1(name)).getSlow(&s)) * double(k) + 0.5;
        // A broken reading must not turn into an undefined conversion.
        if (!std::isfinite(x) || std::fabs(x) > 1e9)
            return 0;
        return int(x);
    };
    const int tempOut = field("tempGasOut_slow", 10);
    // The oxygen variant reports the lower of the two gas temperatures, in tenths. 2730 is added
    // when it is written, so 25.0 becomes 250 and then 2980, and the unsigned field stays positive
    // down to -273.0.
    const int temp = o2 ? qMin(tempOut, field("tempGasIn_slow", 10)) : tempOut;
    // Twelve fields follow each other without separators, 53 characters when all fit, so a reader
    // has to cut by width. "%+05d" writes 123 as "+0123". A number too wide for its field shifts
    // all that follow, so order, widths and factors belong together. The oxygen variant fills the
    // fourth field with 0 to keep the layout.
    commandDone(Reply(*this, 0, "%05d%+05d%+05d%+05d%+06d%04d%04d%03d%+04d%04d%+04d%+04d",
                      field("nBlow_slow", 1), field("pBlow_slow", 10),
                      field(o2 ? "flowO2STPD_slow" : "flowOutSTPD_slow", 10),
                      o2 ? 0 : field("flowOutATPD_slow", 10),
                      field(o2 ? "pDiffO2_slow" : "pDiffOut_slow", 100), field("pAmb_slow", 1), temp + 2730,
                      field("vBlower_slow", 10), field("PMBlow_slow", 10), field("tempMotor_slow", 10) + 2730,
                      field("iBlower_slow", 100), field("PLossBlow_slow", 10)));
}

// ---- setoffset, getsensoroffset -----------------------------------------

CmdSetOffset::CmdSetOffset() : ServiceCommand("setoffset", 1, 2, "set offset of a (pressure) sensor")
{
    longHelp = QStringLiteral("Set offset for the given sensor. First argument is the name of the sensor, second the "
                              "current offset (0 if omitted).\r\nSupported sensors are: pAw pAmb");
}

const ServiceCommand::Reply CmdSetOffset::run()
{
    // Stays 0 when only the sensor is given. A given offset is checked before the record is looked
    // up, so a refused request changes nothing.
    float offset = 0.0f;
    if (args.argCount() == 2 && !readNumber(args, 1, offset))
        return Reply(*this, 3, "#failed to read offset");
    ZeroOffsetRecord* rec = offsetRecord(args.getString(0));
    if (!rec)
        return Reply(*this, 3, "#sensor '%s' not found", latin1(args.getString(0)).constData());
    // The record is changed in place, and both fields must be set before saveCalibration() is
    // called.
    rec->valid = 1;
    rec->offset = offset;
    if (!layer()->saveCalibration()) {
        commandDone(Reply(*this, 6, "failed to save calibration data"));
        return Reply(*this, 6, "failed to save calibration data");
    }
    return Reply(*this, 0, "%f#[hPa]", double(offset));
}

CmdGetSensorOffset::CmdGetSensorOffset() : ServiceCommand("getsensoroffset", 1, 1, "read sensor offset")
{
    longHelp = QStringLiteral("Read offset of given sensor.\r\nAvailable sensors are: pAw pAmb");
    returnHelp = QStringLiteral("sensoroffset #float[hPa]");
}

const ServiceCommand::Reply CmdGetSensorOffset::run()
{
    const ZeroOffsetRecord* rec = offsetRecord(args.getString(0));
    if (!rec)
        return Reply(*this, 3, "#sensor '%s' not found", latin1(args.getString(0)).constData());
    return Reply(*this, 0, "%f#[hPa]", double(rec->offset));
}

// ---- getflowcalibration, setflowcalibration -----------------------------

CmdGetFlowCalibration::CmdGetFlowCalibration()
    : ServiceCommand("getflowcalibration", 1, 1, "get stored flow calibration data.")
{
    longHelp = QStringLiteral("Get stored flow calibration data.\r\n To query FlowOut, pass 'out' as argument.\r\n To "
                              "query FlowO2, pass 'o2' as argument.");
    returnHelp = QStringLiteral("table with flowcalibration data");
}

const ServiceCommand::Reply CmdGetFlowCalibration::run()
{
    // Only the exact word "o2" names the oxygen section; any other the out
    // section.
    const bool o2 = args.getString(0) == QLatin1String("o2");
    const FlowCalibrationRecord* rec = Sensor(o2 ? 22 : 20).calibrationData();
    if (!rec)
        return Reply(*this, 6, "#no calibration data");
    send(Reply(*this, 2, "%.1f # temp [degC]", double(rec->temperature)));
    send(Reply(*this, 2, "%.1f # p_amb [hPa]", double(rec->pAmb)));
    // Point 3 with 12.5 Pa and a flow of 8 starts as " 3 =  12.500 8.0".
    for (int i = 0; i < FlowCalibrationRecord::Points; ++i)
        send(Reply(*this, 2, "%2d = %7.3f %3.1f # pDiff [Pa] flowSTPD[l/min]", i, double(rec->pDiff[i]),
                   double(rec->flow[i])));
    return Reply(*this, 0);
}

CmdSetFlowCalibration::CmdSetFlowCalibration()
    : ServiceCommand("setflowcalibration", 2 * int(flowO2CalPoints.size()) + 1, 2 * int(flowO2CalPoints.size()) + 1,
                     "calculate and store flow calibration")
{
    longHelp = QStringLiteral("Calculate and store flow calibration. \r\nFlow is expected in STP. Parameters are:\r\n"
                              "1. 'o2' / 'out': select flow section\r\n%1 flow / diffpressure pairs follow\r\n")
                   .arg(flowO2CalPoints.size());
}

const ServiceCommand::Reply CmdSetFlowCalibration::run()
{
    const QString section = args.getString(0);
    if (section != QLatin1String("o2") && section != QLatin1String("out"))
        return Reply(*this, 3, "# invalid flow section");
    const bool o2 = section == QLatin1String("o2");
    // The node count is the same for both sections and matches the constructor, which demands
    // exactly one section word and two numbers per node: ten nodes would need 21 arguments.
    const size_t n = flowO2CalPoints.size();
    std::vector<float> flow(n);
    std::vector<float> pdiff(n);
    // Word 0 is the section, so pair 0 sits in words 1 and 2, pair 1 in words 3 and 4. Nothing is
    // stored until all pairs have passed.
    for (size_t i = 0; i < n; ++i) {
        // A word that is no number would silently become a 0 node.
        if (!readNumber(args, int(2 * i + 1), flow[i]) || !readNumber(args, int(2 * i + 2), pdiff[i]))
            return Reply(*this, 3, "# pair %d: flow and diffpressure must be numbers", int(i) + 1);
        // Equal neighbours pass, only a drop is refused: 1, 2, 2, 3 is accepted, 1, 3, 2 is not.
        if (i > 0 && (flow[i] < flow[i - 1] || pdiff[i] < pdiff[i - 1]))
            return Reply(*this, 6, "# %s", "Flow and diffpressure should be monotonic increasing");
    }
    // Both slow values below are read from this one record.
    const Icc::SlowSensors& slow = layer()->getSlowSensors();
    QString message;
    // saveFlowCal() takes the pressures before the flows, the reverse of the order in the
    // arguments. Both are float vectors, so a swap would compile without a warning.
    const bool ok = FlowCalibration::saveFlowCal(pdiff, flow, Sensor(15).getSlow(&slow), Sensor(25).getSlow(&slow),
                                                 o2, message);
    // %s takes UTF-8; the reply goes on the wire in Latin-1.
    return Reply(*this, ok ? 0 : 6, "# %s", message.simplified().toUtf8().constData());
}

// The objects are created here and left to the pool; nothing in this function frees them. The
// order does not affect the help listing, which sorts by name.
void addSensorCommands(ServiceCommandPool& commands)
{
    commands.push_back(new CmdGetSensor);
    commands.push_back(new CmdGetSensorOffset);
    commands.push_back(new CmdGetSensors);
    commands.push_back(new CmdSetDiffPressure);
    commands.push_back(new CmdSetOffset);
    commands.push_back(new CmdGetFlowCalibration);
    commands.push_back(new CmdSetFlowCalibration);
    commands.push_back(new CmdSetZeroAdjust);
    commands.push_back(new CmdGetPneuData);
    commands.push_back(new CmdGetPnO2Data);
}
