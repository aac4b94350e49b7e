/*
 * Carries out the service commands that act on the input/output layer and, through it, on the
 * co-processor. CoprocessorCommand::execute() refuses the request when there is no layer and
 * otherwise calls run(), which checks arguments and on-state as the command needs. A request to
 * the co-processor is a number with an integer or float argument put into a queue, so answer 0
 * means that it was queued, not that it has taken effect. CmdGetInfoBitVector has another base
 * class and can stay active, sending a line whenever status bits change.
 */
#include "service/coprocessorcommands.h"

#include <cmath>

#include "basics/eventtexts.h"
#include "basics/log.h"
#include "device/iomanager.h"
#include "device/ml.h"
#include "device/sensor.h"

namespace {

// The co-processor's test commands; command number 1000 + index.
const char* const m4CommandNames[] = {
    "forcePawError",    "forcePambError",  "forcePo2Error", "forcePoutError", "forceServiceBits",
    "forceDevErrBits", "forceDebugBits", "invalidateCrc", "triggerWatchdog",
};

const char* const notInService = "# m4 is not in onState Service";

// Bits 0 .. n-1.
constexpr uint32_t lowBits(unsigned n)
{
    // Shifting a 32-bit value by 32 is undefined, so the full word gets its own case. For n = 21
    // the result is (1 << 21) - 1 = 0x1FFFFF.
    return n >= 32 ? ~0u : (1u << n) - 1u;
}

IoManager& layer()
{
    // Dereferences without a test, so the layer must exist. CoprocessorCommand::execute() sees to
    // that before run(); code reached another way has to check for itself.
    return *IoManager::instance();
}

int onState()
{
    return layer().getVStatus().onState;
}

// Service commands queue behind the device's own, in a bounded queue;
// false when it is full.
[[nodiscard]] bool sendCmd(uint16_t number, uint32_t argument)
{
    return layer().sendServiceCommand(Icc::Cmd(number, argument));
}

[[nodiscard]] bool sendFloat(uint16_t number, float value)
{
    return layer().sendServiceCommand(Icc::Cmd::withFloat(number, value));
}

const char* const queueFull = "#too many commands waiting for the co-processor, try again later";

// A number argument; NaN would reach the co-processor as a set point, so it
// counts as no number.
bool readNumber(const CommandLine& args, int i, float& value)
{
    if (!args.isFloat(i))
        return false;
    value = args.getFloat(i);
    // toFloat() also accepts "inf", which passes here. CmdSetPoint refuses it by its limits, while
    // setpowerelectronic counts it as a number above 1.
    return !std::isnan(value);
}

} // namespace

// ---- common ----------------------------------------------------------------

const ServiceCommand::Reply CoprocessorCommand::execute()
{
    if (!IoManager::instance())
        return Reply(*this, 6, "#no input/output layer");
    return run();
}

// ---- raw co-processor commands ---------------------------------------------

CmdSendToM4::CmdSendToM4() : CoprocessorCommand("sendm4", 1, 2, "Send command to M4")
{
    longHelp = QStringLiteral("Available commands are: ");
    // The help text is built from the same table that run() searches, so the two cannot drift
    // apart.
    for (const char* m4Name : m4CommandNames)
        longHelp += QLatin1String(m4Name) + QLatin1Char(' ');
}

const ServiceCommand::Reply CmdSendToM4::run()
{
    const QString word = args.getString(0);
    for (unsigned i = 0; i < sizeof m4CommandNames / sizeof *m4CommandNames; ++i) {
        // The spelling must match the table exactly, upper and lower case included.
        if (word != QLatin1String(m4CommandNames[i]))
            continue;
        // Stays 0 when the client leaves the second argument out.
        uint32_t argument = 0;
        if (args.argCount() == 2) {
            if (!args.isInt(1))
                return Reply(*this, 3, "Second argument must be an integer.");
            // Negative numbers travel as their bit pattern: -1 becomes 0xFFFFFFFF. The word is
            // read as a signed int, so "0xFFFFFFFF" itself does not parse, and a mask with bit 31
            // set has to be given as a negative number.
            argument = uint32_t(args.getInt(1));
        }
        // The table position makes the command number: "forceServiceBits" at index 4 gives 1004,
        // the number that forceallm4servicebits sends as well. A name inserted in the middle would
        // renumber all those behind it, so new names belong at the end.
        if (!sendCmd(uint16_t(1000 + i), argument))
            return Reply(*this, 3, "%s", queueFull);
        return Reply(*this, 0);
    }
    // Reached when no name matched: the answer explains the usage, beginning with the command word
    // as the client typed it.
    const QString help = longHelp.isNull() ? QString::fromLatin1(shortHelp) : longHelp;
    const QString usage = QStringLiteral(" Usage: ") + args.commandName() +
                          QStringLiteral(" <command> [integer argument]. ") + help;
    return Reply(*this, 3, "%s", usage.toUtf8().constData());
}

// Subclasses differ only in name, help, number and mask; the shared run() sends the mask as the
// command's argument, whatever the on-state.
CmdForceM4Bits::CmdForceM4Bits(const char* name, const char* shortHelp, uint16_t number, uint32_t mask)
    : CoprocessorCommand(name, 0, 0, shortHelp), number(number), mask(mask)
{
}

const ServiceCommand::Reply CmdForceM4Bits::run()
{
    if (!sendCmd(number, mask))
        return Reply(*this, 3, "%s", queueFull);
    return Reply(*this, 0);
}

// Sends the number of "forceDevErrBits" in the table above with bits 0 to 20 set.
CmdForceM4DevErrs::CmdForceM4DevErrs()
    : CmdForceM4Bits("forceallm4devicebits", "Force all M4 device error bits to be set", 1005, lowBits(21))
{
}

// Bits 0 to 22, that is 0x7FFFFF.
CmdForceM4SerErrs::CmdForceM4SerErrs()
    : CmdForceM4Bits("forceallm4servicebits", "Force all M4 service error bits to be set", 1004, lowBits(23))
{
}

// The mask covers bits 0 to 14, the same as lowBits(15).
CmdForceM4DebErrs::CmdForceM4DebErrs()
    : CmdForceM4Bits("forceallm4debugbits", "Force all M4 debug bits to be set", 1006, 0x7FFF)
{
}

CmdForceSPI_COMMError::CmdForceSPI_COMMError()
    : CoprocessorCommand("forcespicommerror", 0, 0, "Forces SPI_COMM error by trying to read from WO register")
{
}

const ServiceCommand::Reply CmdForceSPI_COMMError::run()
{
    // Reading a write-only register provokes the communication error.
    layer().readSpiRegister(1002, 0);
    // The value read is of no interest and is dropped, so the answer is 0 whatever the read
    // returned.
    return Reply(*this, 0);
}

// ---- battery -----------------------------------------------------------------

CmdEnableBatteryCharge::CmdEnableBatteryCharge()
    : CoprocessorCommand("enablebatcharge", 1, 1, "enable/disable battery charging")
{
    longHelp = QStringLiteral("Enable/disable battery charging\r\nArgument: 1 to enable, 0 to disable");
}

const ServiceCommand::Reply CmdEnableBatteryCharge::run()
{
    if (onState() != ML::Service)
        return Reply(*this, 3, "%s", notInService);
    // A word that is no integer reads as 0 and therefore means disable; any value other than 0
    // enables.
    const int v = args.getInt(0);
    // The co-processor's argument 1 switches charging off.
    if (!sendCmd(130, v == 0 ? 1 : 0))
        return Reply(*this, 3, "%s", queueFull);
    return Reply(*this, 0, "battery charging %s", v != 0 ? "enabled" : "disabled");
}

CmdEnableBatteryLED::CmdEnableBatteryLED()
    : CoprocessorCommand("enablebatled", 1, 1, "enable/disable battery led")
{
    longHelp = QStringLiteral("Enable/disable battery led\r\nArgument: 1 to enable, 0 to disable");
}

const ServiceCommand::Reply CmdEnableBatteryLED::run()
{
    if (onState() != ML::Service)
        return Reply(*this, 3, "%s", notInService);
    // Only exactly 1 switches the LED on. A 2 switches it off here, whereas enablebatcharge would
    // take it as enable.
    const bool on = args.getInt(0) == 1;
    if (!sendCmd(129, on ? 1 : 0))
        return Reply(*this, 3, "%s", queueFull);
    return Reply(*this, 0, "battery led %s", on ? "enabled" : "disabled");
}

// ---- alarm output ------------------------------------------------------------

CmdSetAlarmEpc::CmdSetAlarmEpc()
    : CoprocessorCommand("setalarmepc", 1, 1, "switch alarm-led and -speaker on or off via embedded pc")
{
    longHelp = QStringLiteral("Switch alarm-led and -speaker on or off via embedded pc.\r\nArgument: 1 for on, 0 for off");
}

const ServiceCommand::Reply CmdSetAlarmEpc::run()
{
    if (!args.isInt(0))
        return Reply(*this, 3, "#failed to parse first argument");
    // Both outputs are driven through the layer directly and not through the command queue, so
    // this works in any on-state and has no queue-full answer.
    const bool on = args.getInt(0) != 0;
    layer().playAlarmSound(on ? 4 : 5); // speaker test tone, silence
    layer().setAlarmLed(on ? 1 : 2);    // LED on, off
    return Reply(*this, 0, "#alarm-led and -speaker have been switched %s", on ? "on" : "off");
}

CmdSetAlarmVol::CmdSetAlarmVol() : CoprocessorCommand("setalarmvol", 1, 1, "set alarm volume")
{
    longHelp = QStringLiteral("Set alarm volume\r\nFirst argument: alarm volume (0-100%)");
}

const ServiceCommand::Reply CmdSetAlarmVol::run()
{
    if (!args.isInt(0))
        return Reply(*this, 3, "#failed to parse argument");
    // Passed on as given; the layer makes of it what its output can do.
    const int volume = args.getInt(0);
    layer().setAlarmVolume(volume);
    return Reply(*this, 0, "#alarm volume set to %d", volume);
}

CmdSetAlarmM4::CmdSetAlarmM4() : CoprocessorCommand("setalarmm4", 0, 0, "play alarm test pattern via M4") {}

const ServiceCommand::Reply CmdSetAlarmM4::run()
{
    // Here the co-processor plays the pattern, so unlike setalarmepc the command is tied to
    // on-state Service.
    if (onState() != ML::Service)
        return Reply(*this, 3, "%s", notInService);
    if (!sendCmd(127, 0))
        return Reply(*this, 3, "%s", queueFull);
    return Reply(*this, 0, "#Alarm given");
}

// ---- blower and flow set points ----------------------------------------------

CmdSetPoint::CmdSetPoint(const char* name, const char* shortHelp, const Limits& limits)
    : CoprocessorCommand(name, 1, 1, shortHelp), limits(limits)
{
}

const ServiceCommand::Reply CmdSetPoint::run()
{
    // The on-state is tested either here or after the range checks, never twice. The place decides
    // only which complaint a client gets when both the state and the value are wrong; nothing is
    // sent in either case.
    if (limits.onStateFirst && onState() != ML::Service)
        return Reply(*this, 3, "%s", notInService);
    float value = 0;
    if (!readNumber(args, 0, value))
        return Reply(*this, 3, "#failed to read %s", limits.quantity);
    // Zero passes in spite of the wording of the message; it is the lower end of the range.
    if (value < 0)
        return Reply(*this, 3, "#%s must be positive", limits.quantity);
    // The limit itself is still accepted: a pressure of 100 passes, 100.5 is refused with
    // "#pressure must be <= 100".
    if (value > limits.upperLimit)
        return Reply(*this, 3, "#%s must be <= %g", limits.quantity, double(limits.upperLimit));
    if (!limits.onStateFirst && onState() != ML::Service)
        return Reply(*this, 3, "%s", notInService);
    // The limits were applied to the number as typed; what goes out is the result of sentValue().
    if (!sendFloat(limits.number, sentValue(value)))
        return Reply(*this, 3, "%s", queueFull);
    return Reply(*this, 0);
}

// The braces hold the quantity named in messages, the upper limit, whether the on-state is tested
// first, and the command number. Outside Service, "setflowinsp 250" is therefore answered with the
// on-state message and not with the limit of 200.
CmdSetFlowInsp::CmdSetFlowInsp()
    : CmdSetPoint("setflowinsp", "set flowInsp BTPS (sum of flow out and flow o2) [l / min]", {"flow", 200, true, 128})
{
}

// With false the value is judged first: outside Service, "setblowerpressure 150" complains about
// the limit of 100, and only a valid pressure gets the on-state message.
CmdSetBlowerPressure::CmdSetBlowerPressure()
    : CmdSetPoint("setblowerpressure", "set blower to given pressure [hPa]", {"pressure", 100, false, 123})
{
}

CmdSetBlowerVoltage::CmdSetBlowerVoltage()
    : CmdSetPoint("setblowervoltage", "set blower to given voltage [V]", {"voltage", 40, false, 125})
{
}

CmdSetBlowerRatio::CmdSetBlowerRatio()
    : CmdSetPoint("setblowerratio", "set blower to given voltage ratio [1]", {"ratio", 10, false, 126})
{
}

CmdSetBlowerSpeed::CmdSetBlowerSpeed()
    : CmdSetPoint("setblowerspeed", "set blower to given speed [1/min]", {"speed", 80000, false, 124})
{
}

CmdGetBlowerVoltage::CmdGetBlowerVoltage()
    : CoprocessorCommand("getblowervoltage", 0, 0, "get blower voltage [V]")
{
}

const ServiceCommand::Reply CmdGetBlowerVoltage::run()
{
    // Reads the sensor's slow value without asking the co-processor anything, so no on-state is
    // required. Three decimals are sent: 12.3456 becomes "12.346".
    return Reply(*this, 0, "%.3f", double(Sensor(29).getSlow())); // vBlower_slow
}

CmdSetPowerElectronic::CmdSetPowerElectronic()
    : CoprocessorCommand("setpowerelectronic", 1, 1, "enable(1) or disable(0) power electronics if in service mode.")
{
    longHelp = QString::fromLatin1(shortHelp);
}

const ServiceCommand::Reply CmdSetPowerElectronic::run()
{
    // Any number below 1 disables, so 0.5 and -3 act like 0; 1 and above enable. A word that is no
    // number is refused, whereas enablebatcharge reads it as 0.
    float value = 0;
    if (!readNumber(args, 0, value))
        return Reply(*this, 3, "#failed to read argument");
    if (onState() != ML::Service)
        return Reply(*this, 3, "%s", notInService);
    // The co-processor's 1.0 switches the power electronics off.
    if (!sendFloat(132, value < 1 ? 1.0f : 0.0f))
        return Reply(*this, 3, "%s", queueFull);
    return Reply(*this, 0);
}

CmdSetStairSetpoint::CmdSetStairSetpoint()
    : CoprocessorCommand("setstairsetpoint", 1, 1,
                         "redefine setblowerpressure etc. to stair function if argument is 'stair'")
{
    longHelp = QStringLiteral(
        "redefine behavior of setblowerspeed, setblowerpressure and setflowinsp to predefined stairs.");
}

const ServiceCommand::Reply CmdSetStairSetpoint::run()
{
    // Any word other than "stair" switches the stair function off again; there is no error for an
    // unknown word and no on-state test.
    const bool stair = args.getString(0) == QLatin1String("stair");
    if (!sendFloat(131, stair ? 1.0f : 0.0f))
        return Reply(*this, 3, "%s", queueFull);
    return Reply(*this, 0, "stair: %d", stair ? 1 : 0);
}

// ---- status bits -------------------------------------------------------------

CmdGetInfoBitVector::CmdGetInfoBitVector()
    : DelayedServiceCommand("getinfobitvector", 0, 1, "get bit vectors with service bits", true)
{
    longHelp = QStringLiteral("getinfobitvector <cont>\r\n<cont> can be cont: sample data continuously\r\n");
    returnHelp = QStringLiteral("currently active bits as string");
}

const char* CmdGetInfoBitVector::alarmBitName(unsigned bit)
{
    // The event log's descriptions of the alarm bits.
    const char* name = getAlarmIdDescription(bit);
    // The placeholder keeps a bit without a description visible in the line, as "+?" or "-?".
    return name ? name : "?";
}

const ServiceCommand::Reply CmdGetInfoBitVector::run()
{
    // This class does not derive from CoprocessorCommand, so its execute() does not guard this
    // method. The test has to come before the first use of layer().
    if (!IoManager::instance())
        return Reply(*this, 6, "#no input/output layer");
    // Clearing the remembered words makes each bit that is set now count as a change, so the first
    // line lists them all with '+'. It also lets a repeated call start afresh.
    lastAlarms = lastDeviceErrors = lastServiceBits = lastDebugBits = 0;
    // Every bit set now, as one line before the answer.
    vectorChanged(layer().getVStatus());
    // Any other argument is ignored and gives the single snapshot.
    if (args.getString(0) == QLatin1String("cont"))
        return Reply(*this, 1, "#waiting for data"); // setUp() follows
    return Reply(*this, 0);
}

void CmdGetInfoBitVector::setUp()
{
    // All four signals lead to one slot that compares all four words. When one status raises
    // several signals, the first call reports every change and the later ones find nothing new. A
    // change between run() and this point is not lost either: it appears with the next signal.
    IoManager* io = &layer();
    ASSERT(connect(io, SIGNAL(event_alarmsChanged(Icc::VentilatorStatus)), this,
                   SLOT(vectorChanged(Icc::VentilatorStatus))));
    ASSERT(connect(io, SIGNAL(event_devErrBitsChanged(Icc::VentilatorStatus)), this,
                   SLOT(vectorChanged(Icc::VentilatorStatus))));
    ASSERT(connect(io, SIGNAL(event_serviceBitsChanged(Icc::VentilatorStatus)), this,
                   SLOT(vectorChanged(Icc::VentilatorStatus))));
    ASSERT(connect(io, SIGNAL(event_debugBitsChanged(Icc::VentilatorStatus)), this,
                   SLOT(vectorChanged(Icc::VentilatorStatus))));
}

void CmdGetInfoBitVector::tearDown()
{
    // The layer may be gone by now, so the instance is tested instead of going through layer().
    // The null signal and slot stand for all connections from the layer to this object.
    if (IoManager* io = IoManager::instance())
        disconnect(io, nullptr, this, nullptr);
}

void CmdGetInfoBitVector::vectorChanged(Icc::VentilatorStatus s)
{
    struct Word
    {
        // A reference to the member, so the loop below can store the new word in it even though
        // the array is const.
        uint32_t& last;
        uint32_t now;
        const char* (*name)(unsigned bit);
    };
    // In the order of the line: debug, service, device-error, alarm word.
    const Word words[] = {
        {lastDebugBits, s.debugBits, [](unsigned bit) { return getDebugIdStr(bit).tag; }},
        {lastServiceBits, s.serviceBits, [](unsigned bit) { return getServiceIdStr(bit).tag; }},
        {lastDeviceErrors, s.devErrBits, [](unsigned bit) { return getDevErrIdStr(bit).tag; }},
        {lastAlarms, s.alarms, &CmdGetInfoBitVector::alarmBitName},
    };
    QByteArray text;
    for (const Word& word : words) {
        // Exclusive or leaves just the bits that differ. With last = 0101 and now = 0110 the
        // result is 0011: bit 0 is reported with '-' because it went off, bit 1 with '+' because
        // it came on.
        const uint32_t changed = word.last ^ word.now;
        word.last = word.now;
        for (unsigned bit = 0; bit < 32; ++bit) {
            if (!(changed & (1u << bit)))
                continue;
            // The sign also separates the entries, since nothing else is put between two names.
            text += (word.now & (1u << bit)) ? '+' : '-';
            text += word.name(bit);
        }
    }
    // A signal that brings no difference in these four words sends no line.
    if (!text.isEmpty())
        send(Reply(*this, 2, "%s", text.constData()));
}

// ---- on-state ------------------------------------------------------------------

CmdGetOnState::CmdGetOnState() : CoprocessorCommand("getonstate", 0, 0, "get OnState of ventilation machine")
{
    returnHelp = QStringLiteral("OnState OnState #int string");
}

const ServiceCommand::Reply CmdGetOnState::run()
{
    const int state = onState();
    const char* name = OnStateMap().nameOf(ML::OnState(state));
    // A state without a name still goes out as its number, followed by an empty name.
    return Reply(*this, 0, "%d %s", state, name ? name : "");
}

CmdSetOnState::CmdSetOnState()
    : CoprocessorCommand("setonstate", 1, 1, "request OnState of ventilation machine [OnState]")
{
    longHelp = QStringLiteral("Request OnState of ventilation machine. Possible states are:");
    for (const QString& stateName : onStates.names())
        longHelp += QLatin1Char(' ') + stateName;
}

const ServiceCommand::Reply CmdSetOnState::run()
{
    ML::OnState state = ML::Undefined;
    bool found = false;
    // A number counts only if the map knows it; otherwise the word is tried as a name. Either way
    // the state sent is one that onStates holds, and an unknown one is refused before anything is
    // queued.
    if (args.isInt(0)) {
        state = ML::OnState(args.getInt(0));
        found = onStates.count(state) != 0;
    }
    if (!found)
        found = onStates.find(args.getString(0), state);
    if (!found)
        return Reply(*this, 3, "#failed to read OnState");
    // Only a request: the on-state changes when the co-processor reports it.
    if (!sendCmd(106, uint32_t(state)))
        return Reply(*this, 3, "%s", queueFull);
    return Reply(*this, 0, "#OnState set to %s", onStates.nameOf(state));
}

// ---- watchdog ------------------------------------------------------------------

CmdSuppressWDHeartbeatM4::CmdSuppressWDHeartbeatM4()
    : CoprocessorCommand("suppresswdheartbeatm4", 0, 0, "suppress watchdog heartbeat messages sent from M4 via SPI to EPC")
{
}

const ServiceCommand::Reply CmdSuppressWDHeartbeatM4::run()
{
    // The co-processor has to stop its own heartbeat, so this one is a queued command that can
    // fail on a full queue; the opposite direction below is only a flag in the layer.
    if (!sendCmd(108, 0))
        return Reply(*this, 3, "%s", queueFull);
    return Reply(*this, 0, "#sent m4 command to suppress watchdog heartbeat");
}

CmdSuppressWDHeartbeatEPC::CmdSuppressWDHeartbeatEPC()
    : CoprocessorCommand("suppresswdheartbeatepc", 0, 0, "suppress watchdog heartbeat messages sent from EPC via SPI to M4")
{
}

const ServiceCommand::Reply CmdSuppressWDHeartbeatEPC::run()
{
    // The commands here only set this flag; none of them clears it again.
    layer().watchdog.suppressHeartbeat = true;
    return Reply(*this, 0, "#suppressing watchdog heartbeats from EPC to M4");
}

CmdVisualizeWatchdog::CmdVisualizeWatchdog()
    : CoprocessorCommand("visualizewatchdogepc", 0, 0,
                         "visualize watchdog heartbeats sent to M4 and heartbeats received by EPC")
{
}

const ServiceCommand::Reply CmdVisualizeWatchdog::run()
{
    layer().watchdog.visualize = true;
    return Reply(*this, 0, "#visualizing watchdog heartbeats sent to M4 and heartbeats received by EPC");
}

// ---- trigger accessory ---------------------------------------------------------

CmdGetStatusKalotrigger::CmdGetStatusKalotrigger()
    : CoprocessorCommand("getstatuskalotrigger", 0, 0, "get status of kalotrigger")
{
    returnHelp = QStringLiteral("connected (1 = kalotrigger, 2 = loop, 3 = flowcheck) button_pressed #int bool");
}

const ServiceCommand::Reply CmdGetStatusKalotrigger::run()
{
    const Icc::VentilatorStatus& s = layer().getVStatus();
    const int connected = s.accessoryDevice;
    // State 3 is the pressed button. setkalotriggerleds takes 2 and 3 as plugged in, which leaves
    // 2 for plugged in but not pressed.
    const int pressed = s.triggerState == 3 ? 1 : 0;
    // Stays in place for any number other than 1 to 3, while the number itself is still sent. A
    // pressed trigger on its own cable gives "1 1#kalotrigger cable connected, pressed".
    const char* connection = "not connected";
    switch (connected) {
    case 1:
        connection = "kalotrigger cable connected";
        break;
    case 2:
        connection = "loopback connected";
        break;
    case 3:
        connection = "flowcheck cable connected";
        break;
    default:
        break;
    }
    return Reply(*this, 0, "%d %d#%s, %s", connected, pressed, connection, pressed ? "pressed" : "not pressed");
}

CmdSetKALOtriggerLED::CmdSetKALOtriggerLED()
    : CoprocessorCommand("setkalotriggerleds", 1, 1, "set kalotrigger leds")
{
    longHelp = QStringLiteral("enable(1) or disable(0) kalotrigger leds. onState has to be FcnTest.");
}

const ServiceCommand::Reply CmdSetKALOtriggerLED::run()
{
    if (!args.isInt(0))
        return Reply(*this, 3, "#failed to parse first argument");
    const Icc::VentilatorStatus& s = layer().getVStatus();
    // The accessory is checked before the on-state, so a client without one is told that first.
    if (s.triggerState != 2 && s.triggerState != 3)
        return Reply(*this, 3, "#KALOtrigger not plugged");
    // This command needs FcnTest, not Service as the blower and battery commands do; in Service it
    // is refused.
    if (s.onState != ML::FcnTest)
        return Reply(*this, 3, "# m4 is not in onState FcnTest");
    const int value = args.getInt(0);
    // The number is passed on unchanged, not reduced to 0 or 1; the answer calls every value other
    // than 0 "on".
    if (!sendCmd(152, uint32_t(value)))
        return Reply(*this, 3, "%s", queueFull);
    return Reply(*this, 0, "#switched kalotrigger leds %s", value != 0 ? "on" : "off");
}

// ---- registration ----------------------------------------------------------------

void addCoprocessorCommands(ServiceCommandPool& commands)
{
    // The order here does not set the order of the final table: createServiceCommands() sorts by
    // name through registrationOrder. A new command needs an entry there as well, or it is logged
    // and placed last.
    commands.push_back(new CmdSendToM4);
    commands.push_back(new CmdForceM4DevErrs);
    commands.push_back(new CmdForceM4SerErrs);
    commands.push_back(new CmdForceM4DebErrs);
    commands.push_back(new CmdForceSPI_COMMError);
    commands.push_back(new CmdEnableBatteryCharge);
    commands.push_back(new CmdEnableBatteryLED);
    commands.push_back(new CmdSetAlarmEpc);
    commands.push_back(new CmdSetAlarmVol);
    commands.push_back(new CmdSetAlarmM4);
    commands.push_back(new CmdSetBlowerSpeed);
    commands.push_back(new CmdGetBlowerVoltage);
    commands.push_back(new CmdSetBlowerPressure);
    commands.push_back(new CmdSetBlowerVoltage);
    commands.push_back(new CmdSetBlowerRatio);
    commands.push_back(new CmdSetPowerElectronic);
    commands.push_back(new CmdSetFlowInsp);
    commands.push_back(new CmdSetStairSetpoint);
    commands.push_back(new CmdGetInfoBitVector);
    commands.push_back(new CmdGetOnState);
    commands.push_back(new CmdSetOnState);
    commands.push_back(new CmdSuppressWDHeartbeatM4);
    commands.push_back(new CmdSuppressWDHeartbeatEPC);
    commands.push_back(new CmdVisualizeWatchdog);
    commands.push_back(new CmdGetStatusKalotrigger);
    commands.push_back(new CmdSetKALOtriggerLED);
}
