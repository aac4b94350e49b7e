/*
 * Checks the co-processor service commands by feeding request lines to a ServiceInterpreter and
 * comparing both the reply bytes and what reaches a recording input/output layer. Each test first
 * puts a device state into that layer, then passes its request through send, which returns the
 * reply, and then looks at the recorded commands, tones, LED modes, volumes or register reads. The
 * layer, the interpreter and the connection are rebuilt before each test row and unlocked there,
 * so a row starts with empty recordings. Most cases are table rows: a slot ending in _data
 * supplies them and the slot of the same name without the suffix runs once per row.
 */
#include <QtTest>
#include <memory>

#include "fakeconnection.h"
#include "recordingiomanager.h"
#include "service/interfacecommands.h"
#include "basics/eventtexts.h"
#include "service/coprocessorcommands.h"
#include "service/serviceinterpreter.h"

namespace {

// Also records the alarm volume and the register reads.
class CoprocessorIo : public RecordingIoManager
{
public:
    CoprocessorIo() : RecordingIoManager(QString()) { echo = false; }
    // Stores the number as it arrives, without clamping, so rows such as 150 and -1 show exactly
    // what the command passed on.
    void setAlarmVolume(int percent) override { volumes.append(percent); }
    // Keeps address and value together in call order, so a test sees both the content and the
    // number of reads.
    void readSpiRegister(int address, int value) override { spiReads.append({address, value}); }
    QVector<int> volumes;
    QVector<QPair<int, int>> spiReads;
};

// A command as "number:argument" with the argument in hex, so integer and
// float arguments compare alike.
QString cmd(int number, uint32_t argument)
{
    // The argument is padded to eight hex digits: cmd(1000, 16) gives "1000:00000010", and an
    // argument of -1 taken as unsigned gives "1007:ffffffff".
    return QStringLiteral("%1:%2").arg(number).arg(argument, 8, 16, QLatin1Char('0'));
}
QString fcmd(int number, float value)
{
    // Takes the argument word from withFloat itself, so an expected float is encoded by the same
    // function as in Icc::Cmd and the comparison is exact, with no tolerance.
    return cmd(number, Icc::Cmd::withFloat(uint16_t(number), value).argument);
}

} // namespace

// QtTest finds the tests through the private slots, so a new test must be a slot here; init and
// cleanup are reserved names that it calls around each test row.
class TestCoprocessorCommands : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each row of a data-driven test, not once per test function. A failed comparison
    // in here keeps the row itself from running.
    void init()
    {
        // The layer is created before the interpreter and its commands, and cleanup releases it
        // after them, so it exists for as long as they do.
        io.reset(new CoprocessorIo);
        // This group alone behind unlock and help, as the table registers them.
        ServiceCommandPool table{new CmdUnlock("unlock", 1, 1, "unlock", QStringLiteral("pw1")),
                                 new CmdHelp("help", 0, 1, "help")};
        // Appends the group to the table, which must be complete before the interpreter is built
        // from it in the next step.
        addCoprocessorCommands(table);
        interpreter.reset(new ServiceInterpreter(table));
        conn.reset(new FakeConnection);
        // Every later request depends on this unlock, so it is checked here. The reply shows the
        // password as "*", never as typed.
        QCOMPARE(send("unlock pw1\r\n"), QByteArray("a:unlock *:\r\n"));
    }
    // Releases in the order interpreter, connection, layer: the interpreter was handed the
    // connection by reference and goes first, while the objects it worked with still exist.
    void cleanup()
    {
        interpreter.reset();
        conn.reset();
        io.reset();
    }

    // Reply and commands sent for one request in a given co-processor state.
    void requests_data()
    {
        // The column types must match the streamed values exactly, because QtTest compares type
        // ids and aborts on a mismatch. That is why the rows wrap their texts in QByteArray and
        // QStringList instead of passing plain literals.
        QTest::addColumn<int>("onState");
        QTest::addColumn<int>("triggerState");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("sent");

        // Copied into int so that streaming them fits the int column; the enumerators themselves
        // would be streamed with their own type.
        const int service = ML::Service, standby = ML::Standby, fcnTest = ML::FcnTest;
        // The echoed argument is in lower case because the one row using this text sends it that
        // way. The blank before the line end belongs to the reply, since a blank follows each name
        // in the list.
        const QByteArray usage = "!:sendm4 forcepawerror: Usage: sendm4 <command> [integer argument]. Available "
                                 "commands are: forcePawError forcePambError forcePo2Error forcePoutError "
                                 "forceServiceBits forceDevErrBits forceDebugBits invalidateCrc triggerWatchdog \r\n";
        // Starts with the colon that follows the echoed request, so a row only puts "!:" and its
        // own request line in front.
        const QByteArray notService = ":# m4 is not in onState Service\r\n";
        auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };

        // Without a second argument the command carries 0. The standby state here also shows that
        // sendm4 does not ask for the service state.
        row("sendm4 one argument") << standby << 0 << QByteArray("sendm4 triggerWatchdog")
                                   << QByteArray("a:sendm4 triggerWatchdog:\r\n") << QStringList{cmd(1008, 0)};
        row("sendm4 hex argument") << standby << 0 << QByteArray("sendm4 forcePawError 0x10")
                                   << QByteArray("a:sendm4 forcePawError 0x10:\r\n") << QStringList{cmd(1000, 16)};
        // A negative number is accepted and sent as its two's complement: -1 becomes 0xFFFFFFFF.
        row("sendm4 negative argument") << standby << 0 << QByteArray("sendm4 invalidateCrc -1")
                                        << QByteArray("a:sendm4 invalidateCrc -1:\r\n")
                                        << QStringList{cmd(1007, 0xFFFFFFFFu)};
        // A refused request must leave the list of sent commands empty, so each refusal row checks
        // the layer as well as the text.
        row("sendm4 second argument no integer") << standby << 0 << QByteArray("sendm4 forcePawError x")
                                                 << QByteArray("!:sendm4 forcePawError x:Second argument must be an integer.\r\n")
                                                 << QStringList{};
        // Command names are matched with their case, so "forcepawerror" is unknown and the reply
        // is the usage text with the list of names.
        row("sendm4 name in other case") << standby << 0 << QByteArray("sendm4 forcepawerror") << usage
                                         << QStringList{};
        // Each of these three requests sets an unbroken run of bits from bit 0: 21 bits (0x1FFFFF)
        // for the device word, 23 (0x7FFFFF) for the service word and 15 (0x7FFF) for the debug
        // word. If a word gains a bit, its mask here has to grow too.
        row("device bits") << standby << 0 << QByteArray("forceallm4devicebits")
                           << QByteArray("a:forceallm4devicebits:\r\n") << QStringList{cmd(1005, 0x1FFFFF)};
        row("service bits") << standby << 0 << QByteArray("forceallm4servicebits")
                            << QByteArray("a:forceallm4servicebits:\r\n") << QStringList{cmd(1004, 0x7FFFFF)};
        row("debug bits") << standby << 0 << QByteArray("forceallm4debugbits")
                          << QByteArray("a:forceallm4debugbits:\r\n") << QStringList{cmd(1006, 0x7FFF)};

        // The state may be given as a number or as a name. Both forms send the number, and the
        // reply shows the name, so 7 and "Service" end in the same command.
        row("setonstate number") << standby << 0 << QByteArray("setonstate 7")
                                 << QByteArray("a:setonstate 7:#OnState set to Service\r\n") << QStringList{cmd(106, 7)};
        row("setonstate name") << standby << 0 << QByteArray("setonstate Service")
                               << QByteArray("a:setonstate Service:#OnState set to Service\r\n")
                               << QStringList{cmd(106, 7)};
        // Hex is read as well: 0xA is 10, which is SimVentilation, the highest state number with a
        // name.
        row("setonstate hex") << standby << 0 << QByteArray("setonstate 0xA")
                              << QByteArray("a:setonstate 0xA:#OnState set to SimVentilation\r\n")
                              << QStringList{cmd(106, 10)};
        // 11 is the first number past the named states 0 to 10. It is refused before anything is
        // sent.
        row("setonstate no key") << standby << 0 << QByteArray("setonstate 11")
                                 << QByteArray("!:setonstate 11:#failed to read OnState\r\n") << QStringList{};
        row("setonstate other case") << standby << 0 << QByteArray("setonstate service")
                                     << QByteArray("!:setonstate service:#failed to read OnState\r\n") << QStringList{};
        row("getonstate") << service << 0 << QByteArray("getonstate") << QByteArray("a:getonstate:7 Service\r\n")
                          << QStringList{};
        // A reported state without a name is no error: the number is printed, followed by the
        // separating blank and an empty name.
        row("getonstate unknown") << 11 << 0 << QByteArray("getonstate") << QByteArray("a:getonstate:11 \r\n")
                                  << QStringList{};

        // 250 breaks the limit and standby breaks the state rule, so this row fixes which check
        // answers first: for the flow it is the on-state.
        row("flow: on-state first") << standby << 0 << QByteArray("setflowinsp 250")
                                    << QByteArray("!:setflowinsp 250" + notService) << QStringList{};
        row("flow above limit") << service << 0 << QByteArray("setflowinsp 250")
                                << QByteArray("!:setflowinsp 250:#flow must be <= 200\r\n") << QStringList{};
        // The limit itself is allowed: 200 is sent, as a float argument.
        row("flow at limit") << service << 0 << QByteArray("setflowinsp 200")
                             << QByteArray("a:setflowinsp 200:\r\n") << QStringList{fcmd(128, 200)};
        // Here the order is the reverse of the flow command: 20 is too large and the state is
        // wrong, yet the limit is what gets reported. The next row, with a valid ratio of 2,
        // reaches the state check.
        row("ratio: limits first") << standby << 0 << QByteArray("setblowerratio 20")
                                   << QByteArray("!:setblowerratio 20:#ratio must be <= 10\r\n") << QStringList{};
        row("ratio within limits outside Service") << standby << 0 << QByteArray("setblowerratio 2")
                                                   << QByteArray("!:setblowerratio 2" + notService) << QStringList{};
        row("pressure negative") << service << 0 << QByteArray("setblowerpressure -0.5")
                                 << QByteArray("!:setblowerpressure -0.5:#pressure must be positive\r\n")
                                 << QStringList{};
        // Zero passes although the refusal text above says "positive"; the refusal is for values
        // below zero.
        row("pressure zero") << service << 0 << QByteArray("setblowerpressure 0")
                             << QByteArray("a:setblowerpressure 0:\r\n") << QStringList{fcmd(123, 0)};
        // The decimal separator is a point, so "12,5" is unreadable as a whole and is not cut down
        // to 12.
        row("voltage no number") << service << 0 << QByteArray("setblowervoltage 12,5")
                                 << QByteArray("!:setblowervoltage 12,5:#failed to read voltage\r\n") << QStringList{};
        // Every ordered comparison with NaN is false, so range checks of the form "value > limit"
        // would let it through; it has to be refused as unreadable.
        row("voltage not a number") << service << 0 << QByteArray("setblowervoltage nan")
                                    << QByteArray("!:setblowervoltage nan:#failed to read voltage\r\n")
                                    << QStringList{};
        row("voltage exponent") << service << 0 << QByteArray("setblowervoltage 1.25e1")
                                << QByteArray("a:setblowervoltage 1.25e1:\r\n") << QStringList{fcmd(125, 12.5f)};
        // A speed under 500 is not refused but replaced by 0: 499.9 sends 0, while 500 in the next
        // row goes out unchanged. The reply does not mention the replacement.
        row("speed below 500 stops") << service << 0 << QByteArray("setblowerspeed 499.9")
                                     << QByteArray("a:setblowerspeed 499.9:\r\n") << QStringList{fcmd(124, 0)};
        row("speed 500") << service << 0 << QByteArray("setblowerspeed 500")
                         << QByteArray("a:setblowerspeed 500:\r\n") << QStringList{fcmd(124, 500)};
        row("speed at limit") << service << 0 << QByteArray("setblowerspeed 80000")
                              << QByteArray("a:setblowerspeed 80000:\r\n") << QStringList{fcmd(124, 80000)};
        // The check works on the fraction, not on a rounded number: 80000.5 is refused while 80000
        // passes.
        row("speed above limit") << service << 0 << QByteArray("setblowerspeed 80000.5")
                                 << QByteArray("!:setblowerspeed 80000.5:#speed must be <= 80000\r\n")
                                 << QStringList{};

        // The sent value is the inverse of the request: 1 switches on and sends 0, whereas 0.5
        // counts as off and sends 1.
        row("power electronics off") << service << 0 << QByteArray("setpowerelectronic 0.5")
                                     << QByteArray("a:setpowerelectronic 0.5:\r\n") << QStringList{fcmd(132, 1)};
        row("power electronics on") << service << 0 << QByteArray("setpowerelectronic 1")
                                    << QByteArray("a:setpowerelectronic 1:\r\n") << QStringList{fcmd(132, 0)};
        // The argument is read before the state is checked: this row is in standby, yet the reply
        // is about the unreadable argument.
        row("power electronics no number") << standby << 0 << QByteArray("setpowerelectronic on")
                                           << QByteArray("!:setpowerelectronic on:#failed to read argument\r\n")
                                           << QStringList{};
        row("power electronics outside Service") << standby << 0 << QByteArray("setpowerelectronic 1")
                                                 << QByteArray("!:setpowerelectronic 1" + notService)
                                                 << QStringList{};
        // The word "stair" sends 1. Another word is not refused but sends 0, and the match is
        // case-sensitive, as "Stair" in the next row shows.
        row("stair") << standby << 0 << QByteArray("setstairsetpoint stair")
                     << QByteArray("a:setstairsetpoint stair:stair: 1\r\n") << QStringList{fcmd(131, 1)};
        row("stair other case") << standby << 0 << QByteArray("setstairsetpoint Stair")
                                << QByteArray("a:setstairsetpoint Stair:stair: 0\r\n") << QStringList{fcmd(131, 0)};

        // For the LED 2 counts as disabled, and the sent value has the same sense as the request:
        // 0 for disabled, 1 for enabled.
        row("battery led 2") << service << 0 << QByteArray("enablebatled 2")
                             << QByteArray("a:enablebatled 2:battery led disabled\r\n") << QStringList{cmd(129, 0)};
        row("battery led 1") << service << 0 << QByteArray("enablebatled 1")
                             << QByteArray("a:enablebatled 1:battery led enabled\r\n") << QStringList{cmd(129, 1)};
        row("battery led outside Service") << standby << 0 << QByteArray("enablebatled 1")
                                           << QByteArray("!:enablebatled 1" + notService) << QStringList{};
        // Charging differs from the LED in two ways: 2 counts as enabled, and the sent value is
        // inverted, with 0 for enabled and 1 for disabled.
        row("charging 2") << service << 0 << QByteArray("enablebatcharge 2")
                          << QByteArray("a:enablebatcharge 2:battery charging enabled\r\n")
                          << QStringList{cmd(130, 0)};
        // An unreadable argument is not refused here. It is taken as 0, which disables charging
        // and therefore sends 1.
        row("charging word counts as 0") << service << 0 << QByteArray("enablebatcharge on")
                                         << QByteArray("a:enablebatcharge on:battery charging disabled\r\n")
                                         << QStringList{cmd(130, 1)};

        row("alarm via M4") << service << 0 << QByteArray("setalarmm4") << QByteArray("a:setalarmm4:#Alarm given\r\n")
                            << QStringList{cmd(127, 0)};
        row("alarm via M4 outside Service") << fcnTest << 0 << QByteArray("setalarmm4")
                                            << QByteArray("!:setalarmm4" + notService) << QStringList{};
        // Unlike the alarm above, this command goes out in standby too.
        row("M4 heartbeat") << standby << 0 << QByteArray("suppresswdheartbeatm4")
                            << QByteArray("a:suppresswdheartbeatm4:#sent m4 command to suppress watchdog heartbeat\r\n")
                            << QStringList{cmd(108, 0)};

        // The trigger state is 2, which counts as plugged, so the on-state is the sole reason left
        // for the refusal.
        row("trigger leds: on-state") << service << 2 << QByteArray("setkalotriggerleds 1")
                                      << QByteArray("!:setkalotriggerleds 1:# m4 is not in onState FcnTest\r\n")
                                      << QStringList{};
        row("trigger leds: not plugged") << fcnTest << 0 << QByteArray("setkalotriggerleds 1")
                                         << QByteArray("!:setkalotriggerleds 1:#KALOtrigger not plugged\r\n")
                                         << QStringList{};
        // State and plug are both wrong here as well, so the row shows that the argument is parsed
        // before either is looked at.
        row("trigger leds: no integer") << standby << 0 << QByteArray("setkalotriggerleds x")
                                        << QByteArray("!:setkalotriggerleds x:#failed to parse first argument\r\n")
                                        << QStringList{};
        // The number is passed through unchanged, so 5 is sent as 5 and reported simply as "on"; 0
        // in the next row is reported as "off".
        row("trigger leds on") << fcnTest << 3 << QByteArray("setkalotriggerleds 5")
                               << QByteArray("a:setkalotriggerleds 5:#switched kalotrigger leds on\r\n")
                               << QStringList{cmd(152, 5)};
        row("trigger leds off") << fcnTest << 2 << QByteArray("setkalotriggerleds 0")
                                << QByteArray("a:setkalotriggerleds 0:#switched kalotrigger leds off\r\n")
                                << QStringList{cmd(152, 0)};
        // The count is checked by the argument range the command was registered with, so the speed
        // "1" is never evaluated.
        row("argument count") << service << 0 << QByteArray("setblowerspeed 1 2")
                              << QByteArray("!:setblowerspeed 1 2:#wrong number of arguments min: 1 max: 1\r\n")
                              << QStringList{};
    }
    void requests()
    {
        QFETCH(int, onState);
        QFETCH(int, triggerState);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, sent);
        Icc::VentilatorStatus s;
        s.onState = onState;
        s.triggerState = triggerState;
        // The status must be in the layer before the request is sent, because the commands judge
        // the state at the moment they run.
        io->setVStatus(s);
        QCOMPARE(send(line + "\r\n"), reply);
        QStringList commands;
        // Number and argument are joined into one text per command, so the comparison covers order
        // and count too, and a failure message shows readable values.
        for (const Icc::Cmd& c : io->commands)
            commands << cmd(c.number, c.argument);
        QCOMPARE(commands, sent);
        // These requests finish within the call. One that stayed active would show up here even if
        // its reply were right.
        QVERIFY(!interpreter->getActiveCommand());
    }

    void triggerStatus_data()
    {
        QTest::addColumn<int>("accessory");
        QTest::addColumn<int>("triggerState");
        QTest::addColumn<QByteArray>("reply");
        // The text about the cable follows the accessory number alone, and the pressed flag
        // follows the trigger state: 3 is pressed, 2 and 0 are not.
        QTest::newRow("cable") << 1 << 2 << QByteArray("1 0#kalotrigger cable connected, not pressed");
        QTest::newRow("loopback pressed") << 2 << 3 << QByteArray("2 1#loopback connected, pressed");
        QTest::newRow("flow check") << 3 << 0 << QByteArray("3 0#flowcheck cable connected, not pressed");
        // An accessory number without a name, such as 7, is still printed as it is, with the text
        // "not connected".
        QTest::newRow("other") << 7 << 3 << QByteArray("7 1#not connected, pressed");
    }
    void triggerStatus()
    {
        QFETCH(int, accessory);
        QFETCH(int, triggerState);
        QFETCH(QByteArray, reply);
        Icc::VentilatorStatus s;
        s.accessoryDevice = accessory;
        s.triggerState = triggerState;
        io->setVStatus(s);
        QCOMPARE(send("getstatuskalotrigger\r\n"), "a:getstatuskalotrigger:" + reply + "\r\n");
    }

    void alarmOutput_data()
    {
        // What the layer gets: tones and LED modes for setalarmepc, the
        // volume for setalarmvol; nothing for a refused request.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QVector<int>>("tones");
        QTest::addColumn<QVector<int>>("leds");
        QTest::addColumn<QVector<int>>("volumes");
        const QVector<int> none;
        // Switching on gives one tone 4 and one LED mode 1, switching off tone 5 and mode 2. The
        // lists also prove that each is requested exactly once.
        QTest::newRow("epc on") << QByteArray("setalarmepc 1")
                                << QByteArray("a:setalarmepc 1:#alarm-led and -speaker have been switched on")
                                << QVector<int>{4} << QVector<int>{1} << none;
        QTest::newRow("epc off") << QByteArray("setalarmepc 0")
                                 << QByteArray("a:setalarmepc 0:#alarm-led and -speaker have been switched off")
                                 << QVector<int>{5} << QVector<int>{2} << none;
        QTest::newRow("epc word") << QByteArray("setalarmepc on")
                                  << QByteArray("!:setalarmepc on:#failed to parse first argument") << none << none
                                  << none;
        // Any number other than 0 is on.
        QTest::newRow("epc -1") << QByteArray("setalarmepc -1")
                                << QByteArray("a:setalarmepc -1:#alarm-led and -speaker have been switched on")
                                << QVector<int>{4} << QVector<int>{1} << none;
        QTest::newRow("epc 2") << QByteArray("setalarmepc 2")
                               << QByteArray("a:setalarmepc 2:#alarm-led and -speaker have been switched on")
                               << QVector<int>{4} << QVector<int>{1} << none;
        QTest::newRow("vol 0") << QByteArray("setalarmvol 0") << QByteArray("a:setalarmvol 0:#alarm volume set to 0")
                               << none << none << QVector<int>{0};
        QTest::newRow("vol 100") << QByteArray("setalarmvol 100")
                                 << QByteArray("a:setalarmvol 100:#alarm volume set to 100") << none << none
                                 << QVector<int>{100};
        // Hex is accepted and the reply shows the decimal value: 0x32 is 50.
        QTest::newRow("vol 0x32") << QByteArray("setalarmvol 0x32")
                                  << QByteArray("a:setalarmvol 0x32:#alarm volume set to 50") << none << none
                                  << QVector<int>{50};
        // The volume goes to the layer as given, whatever its size.
        QTest::newRow("vol 150") << QByteArray("setalarmvol 150")
                                 << QByteArray("a:setalarmvol 150:#alarm volume set to 150") << none << none
                                 << QVector<int>{150};
        QTest::newRow("vol -1") << QByteArray("setalarmvol -1") << QByteArray("a:setalarmvol -1:#alarm volume set to -1")
                                << none << none << QVector<int>{-1};
        // 2147483647 is the largest 32-bit int, so this is the upper edge of what the parser can
        // return.
        QTest::newRow("vol int max") << QByteArray("setalarmvol 0x7fffffff")
                                     << QByteArray("a:setalarmvol 0x7fffffff:#alarm volume set to 2147483647") << none
                                     << none << QVector<int>{2147483647};
        // A trailing "%" makes the whole argument unreadable; the leading 5 is not used and no
        // volume is set.
        QTest::newRow("vol percent sign") << QByteArray("setalarmvol 5%")
                                          << QByteArray("!:setalarmvol 5%:#failed to parse argument") << none << none
                                          << none;
    }
    void alarmOutput()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reply);
        QFETCH(QVector<int>, tones);
        QFETCH(QVector<int>, leds);
        QFETCH(QVector<int>, volumes);
        QCOMPARE(send(line + "\r\n"), reply + "\r\n");
        QCOMPARE(io->tones, tones);
        QCOMPARE(io->ledModes, leds);
        QCOMPARE(io->volumes, volumes);
        // These alarms go through calls on the layer; none of them may turn into a command to the
        // co-processor.
        QVERIFY(io->commands.isEmpty());
    }

    void hardwareFlags()
    {
        QCOMPARE(send("forcespicommerror\r\n"), QByteArray("a:forcespicommerror:\r\n"));
        // The request shows up as a single register access with address 1002 and value 0, not as a
        // sent command; the last check of this test covers the latter.
        QCOMPARE(io->spiReads, (QVector<QPair<int, int>>{{1002, 0}}));

        // Both flags must start cleared, otherwise the checks after each request would prove
        // nothing.
        QVERIFY(!io->watchdog.suppressHeartbeat && !io->watchdog.visualize);
        QCOMPARE(send("suppresswdheartbeatepc\r\n"),
                 QByteArray("a:suppresswdheartbeatepc:#suppressing watchdog heartbeats from EPC to M4\r\n"));
        // The first request sets its own flag and leaves the other alone; the two are independent.
        QVERIFY(io->watchdog.suppressHeartbeat && !io->watchdog.visualize);
        QCOMPARE(send("visualizewatchdogepc\r\n"),
                 QByteArray("a:visualizewatchdogepc:#visualizing watchdog heartbeats sent to M4 and heartbeats "
                            "received by EPC\r\n"));
        QVERIFY(io->watchdog.visualize);

        Icc::SlowSensors slow;
        // The entries are indexed by sensor id minus FirstId, so id 29 must be shifted before it
        // is used as an index.
        slow.entries[29 - Icc::SlowSensors::FirstId] = {12.3456f, ML::CalValid};
        io->setSlowSensors(slow);
        // The voltage is rounded to three decimals: 12.3456 is shown as 12.346.
        QCOMPARE(send("getblowervoltage\r\n"), QByteArray("a:getblowervoltage:12.346\r\n"));
        QVERIFY(io->commands.isEmpty());
    }

    void bitVectorOnce()
    {
        // With no bit set there is no "c:" data line at all, only the closing reply.
        QCOMPARE(send("getinfobitvector\r\n"), QByteArray("a:getinfobitvector:\r\n"));
        Icc::VentilatorStatus s;
        // The shift binds tighter than the "|", so this sets two separate bits. Bit 30 stands for
        // an alarm without a name.
        s.alarms = 1u << ML::PatientDisconnected | 1u << 30;
        s.debugBits = 1u << 1;
        s.devErrBits = 1u << 0;
        io->setVStatus(s);
        // Debug, service, device-error and alarm word, each from bit 0 up;
        // an alarm bit without a name shows as "?".
        const QByteArray debug1 = getDebugIdStr(1).tag;
        // The tags are looked up instead of written out, so a changed event text does not break
        // this test.
        const QByteArray devErr0 = getDevErrIdStr(0).tag;
        // An argument other than "cont" is accepted and gives a single sample. The names are
        // joined in one data line: debug bit 1, then device error bit 0, then the two alarms; the
        // service word is empty and adds nothing.
        QCOMPARE(send("getinfobitvector x\r\n"),
                 "c::+" + debug1 + "+" + devErr0 + "+Patient disconnection+?\r\na:getinfobitvector x:\r\n");
        QVERIFY(!interpreter->getActiveCommand());
    }

    void bitVectorContinuous()
    {
        io->isSimulation = true;
        // The alarm is raised before the request, so the first sample has to report a bit that is
        // already set, and does so ahead of the "A:" reply.
        io->simulateAlarms(1u << ML::Apnea);
        QCOMPARE(send("getinfobitvector cont\r\n"),
                 QByteArray("c::+Apnea\r\nA:getinfobitvector cont:#waiting for data\r\n"));
        // The command stays active and goes on writing by itself, so from here on the output is
        // read with take() and no further request is needed.
        QVERIFY(interpreter->getActiveCommand());

        const QByteArray devErr0 = getDevErrIdStr(0).tag;
        io->simulateErrors(1);
        QCOMPARE(conn->take(), "c::+" + devErr0 + "\r\n");
        // A status signal that changes none of the four words writes nothing.
        io->simulateOnState(ML::Service);
        QVERIFY(conn->take().isEmpty());
        io->simulateErrors(0);
        io->simulateAlarms(0);
        // Two status changes give two lines, in the order in which the bits were cleared; "-"
        // marks a bit that went away.
        QCOMPARE(conn->take(), "c::-" + devErr0 + "\r\nc::-Apnea\r\n");

        QCOMPARE(send("abort\r\n"), QByteArray("a:abort:#aborted command 'getinfobitvector'\r\n"));
        // Changes the alarm word once more after the abort; a command still listening to the
        // status would write a line now.
        io->simulateAlarms(1);
        QVERIFY(conn->take().isEmpty());
    }

    void help_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("reply");
        // A help text is made of the name, the argument range, the description and the return
        // value. A command without a description of its return value gets the fixed closing
        // sentence.
        QTest::newRow("sendm4") << QByteArray("sendm4")
                                << QByteArray("sendm4 [1-2]\r\nAvailable commands are: forcePawError forcePambError "
                                              "forcePo2Error forcePoutError forceServiceBits forceDevErrBits "
                                              "forceDebugBits invalidateCrc triggerWatchdog \r\ncommand has no return value");
        QTest::newRow("setonstate") << QByteArray("setonstate")
                                    << QByteArray("setonstate [1-1]\r\nRequest OnState of ventilation machine. Possible "
                                                  "states are: Undefined NoRequest Selftest Standby Ventilation FcnTest "
                                                  "DeviceError Service RCP SimStandby SimVentilation\r\n"
                                                  "command has no return value");
        QTest::newRow("getinfobitvector")
            << QByteArray("getinfobitvector")
            << QByteArray("getinfobitvector [0-1]\r\ngetinfobitvector <cont>\r\n<cont> can be cont: sample data "
                          "continuously\r\n\r\nreturn value:\r\ncurrently active bits as string");
        QTest::newRow("setalarmvol") << QByteArray("setalarmvol")
                                     << QByteArray("setalarmvol [1-1]\r\nSet alarm volume\r\nFirst argument: alarm "
                                                   "volume (0-100%)\r\ncommand has no return value");
        QTest::newRow("getstatuskalotrigger")
            << QByteArray("getstatuskalotrigger")
            << QByteArray("getstatuskalotrigger [0-0]\r\nget status of kalotrigger\r\nreturn value:\r\nconnected (1 = "
                          "kalotrigger, 2 = loop, 3 = flowcheck) button_pressed #int bool");
        QTest::newRow("setpowerelectronic")
            << QByteArray("setpowerelectronic")
            << QByteArray("setpowerelectronic [1-1]\r\nenable(1) or disable(0) power electronics if in service mode."
                          "\r\ncommand has no return value");
    }
    void help()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, reply);
        // Help answers in two parts: an "A:" line that carries the text and an "a:" line that ends
        // the request.
        QCOMPARE(send("help " + command + "\r\n"),
                 "A:help " + command + ":" + reply + "\r\na:help " + command + ":\r\n");
    }

    void registered()
    {
        // Every command of the group with its argument range and class.
        const struct
        {
            // The names and ranges are what service scripts rely on, so a changed entry must be
            // changed here on purpose; a new command needs a row of its own.
            const char* name;
            const char* className;
            int minArgs, maxArgs;
        } expected[] = {
            {"sendm4", "CmdSendToM4", 1, 2},
            {"forceallm4devicebits", "CmdForceM4DevErrs", 0, 0},
            {"forceallm4servicebits", "CmdForceM4SerErrs", 0, 0},
            {"forceallm4debugbits", "CmdForceM4DebErrs", 0, 0},
            {"forcespicommerror", "CmdForceSPI_COMMError", 0, 0},
            {"enablebatcharge", "CmdEnableBatteryCharge", 1, 1},
            {"enablebatled", "CmdEnableBatteryLED", 1, 1},
            {"setalarmepc", "CmdSetAlarmEpc", 1, 1},
            {"setalarmvol", "CmdSetAlarmVol", 1, 1},
            {"setalarmm4", "CmdSetAlarmM4", 0, 0},
            {"setblowerspeed", "CmdSetBlowerSpeed", 1, 1},
            {"getblowervoltage", "CmdGetBlowerVoltage", 0, 0},
            {"setblowerpressure", "CmdSetBlowerPressure", 1, 1},
            {"setblowervoltage", "CmdSetBlowerVoltage", 1, 1},
            {"setblowerratio", "CmdSetBlowerRatio", 1, 1},
            {"setpowerelectronic", "CmdSetPowerElectronic", 1, 1},
            {"setflowinsp", "CmdSetFlowInsp", 1, 1},
            {"setstairsetpoint", "CmdSetStairSetpoint", 1, 1},
            {"getinfobitvector", "CmdGetInfoBitVector", 0, 1},
            {"getonstate", "CmdGetOnState", 0, 0},
            {"setonstate", "CmdSetOnState", 1, 1},
            {"suppresswdheartbeatm4", "CmdSuppressWDHeartbeatM4", 0, 0},
            {"suppresswdheartbeatepc", "CmdSuppressWDHeartbeatEPC", 0, 0},
            {"visualizewatchdogepc", "CmdVisualizeWatchdog", 0, 0},
            {"getstatuskalotrigger", "CmdGetStatusKalotrigger", 0, 0},
            {"setkalotriggerleds", "CmdSetKALOtriggerLED", 1, 1},
        };
        for (const auto& e : expected) {
            const ServiceCommand* c = interpreter->findCommand(e.name);
            // The loop has no data rows, so the name is given as the message to tell which entry
            // failed. The check also returns before a null pointer is used below.
            QVERIFY2(c, e.name);
            // QCOMPARE compares the text of two C strings, not their addresses. The class name
            // comes from the meta object, so a command class without Q_OBJECT would report the
            // name of its base class.
            QCOMPARE(c->metaObject()->className(), e.className);
            QCOMPARE(c->minArgs, e.minArgs);
            QCOMPARE(c->maxArgs, e.maxArgs);
        }
        // The cast gives null if the command is missing or of another kind, and the check below
        // tests that before it reads abortable. Being abortable is what lets "abort" end the
        // continuous mode.
        auto* bits = dynamic_cast<DelayedServiceCommand*>(interpreter->findCommand("getinfobitvector"));
        QVERIFY(bits && bits->abortable);
    }

private:
    // Feeds the bytes, lets the interpreter handle them and returns what was written meanwhile.
    // The caller supplies the line end, and output written later, by a status signal, has to be
    // fetched with conn->take().
    QByteArray send(const QByteArray& bytes)
    {
        conn->feed(bytes);
        interpreter->newServiceData(*conn);
        return conn->take();
    }

    // Owned here but filled anew by init for each row, so no recorded call or active command
    // carries over to the next.
    std::unique_ptr<CoprocessorIo> io;
    std::unique_ptr<ServiceInterpreter> interpreter;
    std::unique_ptr<FakeConnection> conn;
};

// Runs with a QCoreApplication, so no display is needed. The moc include that follows is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCoprocessorCommands)
#include "tst_coprocessorcmd.moc"
