// Event-log entries and their lines, the event texts and status-bit names,
// the header of the exported log and the alarm name table.

#include <QtConcurrent>
#include <QtTest>
#include <memory>

#include "basics/clock.h"
#include "basics/eventtexts.h"
#include "basics/logentries.h"
#include "basics/paths.h"
#include "settings/settingmanager.h"
#include "testiomanager.h"

// Qt Test stores column values as QVariant, so these enums need a metatype before addColumn and
// QFETCH can use them. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(LogEntry_Power::POWER_UID)
Q_DECLARE_METATYPE(LogEntry_State::STATE_UID)

namespace {
// A fixed time makes the date and time columns of a line predictable; initTestCase installs it as
// the clock source.
QDateTime fixedNow()
{
    return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
}

// The columns after the five leading ones, without the final tab.
QString columnsOf(const LogEntry& e)
{
    // Indexes 0 to 3 are date, time, sequence and uid, so the result starts with the category.
    // Each line ends in a tab, which makes split return an empty last part; 4 + 1 is therefore
    // taken off the size.
    const QStringList parts = QString::fromLatin1(e.getLine().c_str()).split('\t');
    return parts.mid(4, parts.size() - 5).join('\t');
}

QList<int> codesOf(const std::vector<LogEntry::Event>& events)
{
    QList<int> codes;
    for (const auto& e : events)
        codes << e.code;
    return codes;
}
} // namespace

class TestLogEntries : public QObject
{
    Q_OBJECT

private slots:
    // Has to stay ahead of header(), which also asks for the header: once it has been built, there
    // is no race left to test. Qt Test calls initTestCase before any test function, wherever it is
    // declared.
    void headerBuiltOnceAcrossThreads();
    void initTestCase();
    void cleanupTestCase();
    void init();

    void lineColumns();
    void power_data();
    void power();
    void state_data();
    void state();
    void functionCheck_data();
    void functionCheck();
    void errorEntries();
    void missingCodes();
    void allEventsOrder();
    void header();
    void bitNames();
    void unnamedBitReportsDeviceError_data();
    void unnamedBitReportsDeviceError();
    void alarmTable();

private:
    std::unique_ptr<TestIoManager> io;
    std::unique_ptr<SettingManager> settings;
};

void TestLogEntries::headerBuiltOnceAcrossThreads()
{
    // Runs first: both threads race for the first build.
    QFuture<const std::string*> a = QtConcurrent::run([] { return &LogEntry::getHeader(); });
    QFuture<const std::string*> b = QtConcurrent::run([] { return &LogEntry::getHeader(); });
    // result() waits for each thread. Equal addresses prove that both got the same string object,
    // not just equal text.
    QCOMPARE(a.result(), b.result());
    QCOMPARE(a.result(), &LogEntry::getHeader());
    QCOMPARE(QString::fromStdString(LogEntry::getHeader()).count('\n'), 8);
}

void TestLogEntries::initTestCase()
{
    Clock::setSource(&fixedNow);
    io = std::make_unique<TestIoManager>();
    io->echo = false;
    io->isSimulation = true;
    settings = std::make_unique<SettingManager>(false);
}

void TestLogEntries::cleanupTestCase()
{
    // Torn down in the reverse of the order in which initTestCase created them.
    settings.reset();
    io.reset();
    Clock::setSource(nullptr);
}

// Qt Test calls this before each test function and each data row, so the counts of log lines and
// reported errors below start from zero every time.
void TestLogEntries::init()
{
    io->clearLog();
    io->resetDeviceError();
}

void TestLogEntries::lineColumns()
{
    // The third column is taken from this setting, so the value 7 set here must turn up in the
    // line.
    QVERIFY(settings->getSetting(PATH::settings_powerCycles)->set(7));
    // An empty extra text still keeps its column, which is why the expected line ends in two tabs.
    const LogEntry_Event e(LogEntry_Event::ALARM_MUTE, "");
    QCOMPARE(QByteArray(e.getLine().c_str()), QByteArray("2026-03-04\t05:06:07\t7\t5011\tevent\tAlarms muted\t\t"));
    QCOMPARE(e.getLevel(), 2);

    const LogEntry_Event muted(LogEntry_Event::ALARM_MUTE, "muted");
    QVERIFY(QByteArray(muted.getLine().c_str()).endsWith("\tevent\tAlarms muted\tmuted\t"));
}

void TestLogEntries::power_data()
{
    QTest::addColumn<LogEntry_Power::POWER_UID>("uid");
    QTest::addColumn<uint>("mains");
    QTest::addColumn<uint>("battery");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("leds");

    QTest::newRow("on") << LogEntry_Power::PWR_ON << 2u << 2u << 2 << "Device was powered on" << "green\tgreen";
    QTest::newRow("update") << LogEntry_Power::PWR_OFF_SW_UPDATE_MODE << 0u << 6u << 1
                            << "Powered off from software update" << "off\tblink red green";
    // No event exists for 1007, so the text becomes a question mark and the level 2, but the uid
    // column still says 1007. State and event entries differ: they print -1 there.
    QTest::newRow("missing code keeps its uid") << LogEntry_Power::POWER_UID(1007) << 1u << 0u << 2 << "?"
                                                << "red\tnone";
    // An LED code past the end of its table gives a fallback text and leaves the other LED column
    // intact.
    QTest::newRow("mains out of table") << LogEntry_Power::PWR_ON << 3u << 2u << 2 << "Device was powered on"
                                        << "unexpected state\tgreen";
    QTest::newRow("battery out of table") << LogEntry_Power::PWR_ON << 2u << 7u << 2 << "Device was powered on"
                                          << "green\tunexpected sequence";
}

void TestLogEntries::power()
{
    QFETCH(LogEntry_Power::POWER_UID, uid);
    QFETCH(uint, mains);
    QFETCH(uint, battery);
    QFETCH(int, level);
    QFETCH(QString, event);
    QFETCH(QString, leds);

    Icc::BatteryInfo info;
    info.serialNumber = 4711;
    info.cellTemp = 23.5f;
    info.fcc = 3000;
    info.remainingCapacity = 1500;
    info.rsoc = 85;
    // Printed as four hex digits: 192 is 0x00c0.
    info.status = 192;
    // Must come before the entry is built: the constructor receives only the uid and the LEDs, so
    // the battery columns can come only from the manager.
    io->setBatteryInfo(info);

    Icc::PowerLEDs pl;
    pl.mains = mains;
    pl.battery = battery;
    const LogEntry_Power e(uid, pl);
    QCOMPARE(e.getLevel(), level);
    const QStringList parts = QString::fromLatin1(e.getLine().c_str()).split('\t');
    QCOMPARE(parts.value(3), QString::number(int(uid)));
    QCOMPARE(columnsOf(e), QString("power\t%1\t%2\t4711\t23.5\t3000\t1500\t85\t0x00c0\t%3")
                               .arg(event, io->softwareVersion, leds));
    QVERIFY(QByteArray(e.getLine().c_str()).endsWith('\t'));
    // The line has been requested three times by now, yet the missing code is reported once: the
    // lookup is not repeated for each line.
    QCOMPARE(io->count("no entry for", 3), event == "?" ? 1 : 0);
}

void TestLogEntries::state_data()
{
    QTest::addColumn<LogEntry_State::STATE_UID>("uid");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("columns");

    QTest::newRow("ventilation IPPV") << LogEntry_State::STATE_VENTILATION << 1 << 2 << 8004
                                      << "state\tventilation\tIPPV";
    QTest::newRow("ventilation CprManu") << LogEntry_State::STATE_VENTILATION << 8 << 2 << 8004
                                         << "state\tventilation\tCprManu";
    // Only the ventilation state shows a mode; here mode 3 is passed and the column still holds a
    // dash.
    QTest::newRow("start screen ignores mode") << LogEntry_State::STATE_START_SCREEN << 3 << 2 << 8002
                                               << "state\tstart screen\t-";
    QTest::newRow("service menu") << LogEntry_State::STATE_SERVICE_MENU << 0 << 0 << 8000
                                  << "state\tservice menu\t-";
    // A code without an entry gives -1 in the uid column, not the 8010 that was asked for.
    QTest::newRow("missing") << LogEntry_State::STATE_UID(8010) << 1 << 2 << -1 << "state\t?\t-";
}

void TestLogEntries::state()
{
    QFETCH(LogEntry_State::STATE_UID, uid);
    QFETCH(int, mode);
    QFETCH(int, level);
    QFETCH(int, code);
    QFETCH(QString, columns);

    const LogEntry_State e(uid, mode);
    QCOMPARE(e.getLevel(), level);
    QCOMPARE(QString::fromLatin1(e.getLine().c_str()).split('\t').value(3), QString::number(code));
    QCOMPARE(columnsOf(e), columns);
}

void TestLogEntries::functionCheck_data()
{
    QTest::addColumn<bool>("result");
    QTest::addColumn<uint>("testStates");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("columns");

    // The test states are packed two bits per test; the value 0 means not tested. A line has
    // twelve such columns.
    const QString notTested = QStringList(QVector<QString>(12, "not tested").toList()).join('\t');
    QTest::newRow("failed, nothing tested") << false << 0u << 6001
                                            << "fcheck\tfailed\tok\tok\tok\tok\t" + notTested + "\tok\tfailed";
    // Sets bits 14 and 15, which are pair 7. The expected line is the same as in the row above.
    QTest::newRow("pair 7 is not written") << false << (3u << 14) << 6001
                                           << "fcheck\tfailed\tok\tok\tok\tok\t" + notTested + "\tok\tfailed";
    // Pairs 0 ok, 1 failed (1), 2 failed (2), 8 ok (the seventh column), 12 ok (the last).
    QStringList mixed = QVector<QString>(12, "not tested").toList();
    mixed[0] = "ok";
    mixed[1] = "failed";
    mixed[2] = "failed";
    // Pairs 0 to 6 go to indexes 0 to 6. Pair 7 has no column, so pair 8 lands at index 7 and pair
    // 12 at index 11.
    mixed[7] = "ok";
    mixed[11] = "ok";
    // A pair reads 3 for ok and 1 or 2 for failed. The overall result is passed separately: it is
    // true here, giving code 6000, although two pairs failed.
    QTest::newRow("mixed pairs") << true << (3u | 1u << 2 | 2u << 4 | 3u << 16 | 3u << 24) << 6000
                                 << "fcheck\tok\tok\tok\tok\tok\t" + mixed.join('\t') + "\tok\tfailed";
}

void TestLogEntries::functionCheck()
{
    QFETCH(bool, result);
    QFETCH(uint, testStates);
    QFETCH(int, code);
    QFETCH(QString, columns);

    // The four flags before testStates fill the columns ahead of the twelve tests, the two after
    // it the last columns, hence the closing ok and failed.
    const LogEntry_FCheck e(result, true, true, true, true, testStates, true, false);
    // The level is 1 whether the check passed or failed; only the code tells them apart.
    QCOMPARE(e.getLevel(), 1);
    QCOMPARE(QString::fromLatin1(e.getLine().c_str()).split('\t').value(3), QString::number(code));
    QCOMPARE(columnsOf(e), columns);
}

void TestLogEntries::errorEntries()
{
    // An entry built from an error code records that code in codes; one built from a status bit,
    // below, leaves the list empty.
    const LogEntry_Error fromCode(LogEntry_Error::ERR_SPI_COMMUNICATION, "extra");
    QCOMPARE(fromCode.getLevel(), 0);
    QCOMPARE(fromCode.codes, std::list<int>{2504});
    QCOMPARE(columnsOf(fromCode),
             QString("error\terror in spi communication\tEPC communication to M4 controller failed\textra"));

    // The name comes from bit 2, while 5 is the whole status word with bits 0 and 2 set. The word
    // is only logged, as eight hex digits, and does not appear in the line.
    const LogEntry_Error fromBit(getDevErrIdStr(2), 5);
    QVERIFY(fromBit.codes.empty());
    QCOMPARE(fromBit.getLevel(), 0);
    QCOMPARE(columnsOf(fromBit), QString("error\tCalibDatInvalid\tLack of valid calibration data"));
    QVERIFY(io->logged("error description: CalibDatInvalid, error bits: 0x00000005", 2));

    // Bit 31 is set in the word as well, but the entry names only the bit that was looked up.
    const LogEntry_Debug debug(getDebugIdStr(2), 0x80000004u);
    QCOMPARE(debug.getLevel(), 2);
    // The trailing space belongs to the description.
    QCOMPARE(columnsOf(debug), QString("debug\tFlowInspMeasFail\tNo accurate flow measurement "));
    QVERIFY(io->logged("debug description: FlowInspMeasFail, debug bits: 0x80000004", 2));

    const LogEntry_Service service(getServiceIdStr(22), 1u << 22);
    QCOMPARE(service.uid, -1);
    QCOMPARE(columnsOf(service), QString("service\tBatteryHot\tBattery LED is red due to high battery temperature"));
}

void TestLogEntries::missingCodes()
{
    // The table has no row 5027, so the default record comes back: level 2, code -1 and question
    // marks. The miss is logged once as a warning that names the code.
    const LogEntry::Event e = LogEntry::getEvent(LogEntry_Event::EVENT_UID(5027), LogEntry_Event::eventTable());
    QCOMPARE(e.level, 2);
    QCOMPARE(e.code, -1);
    QCOMPARE(QByteArray(e.tag), QByteArray("?"));
    QCOMPARE(QByteArray(e.text), QByteArray("?"));
    QCOMPARE(io->count("\"no entry for 5027\"", 3), 1);

    const LogEntry_Event entry(LogEntry_Event::EVENT_UID(5015), "x");
    QCOMPARE(entry.getLevel(), 2);
    QCOMPARE(QString::fromLatin1(entry.getLine().c_str()).split('\t').value(3), QString("-1"));
    // The extra text survives even when the event itself is unknown.
    QCOMPARE(columnsOf(entry), QString("event\t?\tx"));
}

void TestLogEntries::allEventsOrder()
{
    const auto events = LogEntry::allEvents();
    // Runs of one category with their first code and length.
    QStringList runs;
    QString category;
    int length = 0;
    int first = 0;
    // Ends the current run. The length check keeps the first change of category, from the empty
    // start value, from adding a bogus run.
    auto close = [&] {
        if (length)
            runs << QString("%1 %2 %3").arg(category).arg(first).arg(length);
    };
    for (const auto& e : events) {
        if (e.first != category) {
            close();
            category = e.first;
            first = e.second.code;
            length = 0;
        }
        ++length;
    }
    // The loop closes a run only when the next begins, so the last one needs this call.
    close();
    // Each run is category, first code and length. A category split in two would show up as two
    // runs. The 29 errors are 21 status bits, 2000 to 2020, plus the 8 table codes 2500 to 2507.
    const QStringList expected = {"power 1000 7", "error 2000 29", "service 3000 26", "alarm 4000 25",
                                  "event 5000 28", "fcheck 6000 2", "debug 7000 15", "state 8000 5"};
    QCOMPARE(runs, expected);

    // Inside a category: the bits, then the table, each ascending.
    QList<int> errors;
    for (const auto& e : events)
        if (e.first == "error")
            errors << e.second.code;
    // Index 19 is code 2019, so these four entries straddle the step from the bits to the table.
    QCOMPARE(errors.mid(19, 4), (QList<int>{2019, 2020, 2500, 2501}));
    QCOMPARE(errors.last(), 2507);
}

void TestLogEntries::header()
{
    const QStringList lines = QString::fromStdString(LogEntry::getHeader()).split('\n');
    // Eight lines, each ending in a newline, split into nine parts, the last of them empty.
    QCOMPARE(lines.size(), 9);
    QCOMPARE(lines.last(), QString());
    QCOMPARE(lines.first(), QString("#date\ttime\tsequence\tuid\tpower\tpowerevent\tSW version\tbattery SN\t"
                                    "battery T\tbattery FCC\tbattery RC\tbattery RSOC\tbattery status\t"
                                    "mains LED\tbattery LED"));
    QCOMPARE(lines[7], QString("#date\ttime\tsequence\tuid\tstate\tdevice state\tventilation mode"));
    QStringList order;
    // Index 4 is the category column, so this collects the order of the header lines.
    for (int i = 0; i < 8; ++i)
        order << lines[i].section('\t', 4, 4);
    QCOMPARE(order, (QStringList{"power", "error", "service", "alarm", "event", "fcheck", "debug", "state"}));
    QCOMPARE(QString::fromStdString(eventLogHeaderLine("fcheck")), lines[5]);
    // An unknown category gives an empty string rather than some default header.
    QVERIFY(eventLogHeaderLine("nothing").empty());
}

void TestLogEntries::bitNames()
{
    // 5 has bits 0 and 2 set, and a code is the base of its word plus the bit number: 2000 and
    // 2002. In the same way 0x400001 gives 3000 and 3022, and 0x4002 gives 7001 and 7014.
    const auto two = getDevErrIdStrs(5);
    QCOMPARE(codesOf(two), (QList<int>{2000, 2002}));
    QCOMPARE(QByteArray(two[0].tag), QByteArray("BlowerCommutationError"));
    QCOMPARE(QByteArray(two[1].tag), QByteArray("CalibDatInvalid"));
    QCOMPARE(two[0].level, 0);
    QCOMPARE(two[1].level, 0);
    QVERIFY(getDevErrIdStrs(0).empty());
    QCOMPARE(codesOf(getServiceIdStrs(0x400001)), (QList<int>{3000, 3022}));
    QCOMPARE(codesOf(getDebugIdStrs(0x4002)), (QList<int>{7001, 7014}));

    const LogEntry::Event hot = getServiceIdStr(22);
    QCOMPARE(QByteArray(hot.tag), QByteArray("BatteryHot"));
    QCOMPARE(hot.code, 3022);
    QCOMPARE(hot.level, 1);

    // Bits 8 and 9 share their description.
    const auto pair = getDevErrIdStrs(3u << 8);
    QCOMPARE(QByteArray(pair[0].tag), QByteArray("InvalidVentilationParameter"));
    QCOMPARE(QByteArray(pair[1].tag), QByteArray("InvalidVmmParameter"));
    QCOMPARE(QByteArray(pair[0].text), QByteArray(pair[1].text));

    // The sizes also mark the first bit without a name: 21, 23 and 15. The next test uses the last
    // two of these for its service and debug rows.
    QCOMPARE(getAllDevErrIdStrs().size(), size_t(21));
    QCOMPARE(getAllServiceIdStrs().size(), size_t(23));
    QCOMPARE(getAllDebugIdStrs().size(), size_t(15));
    QCOMPARE(getAllDebugIdStrs().back().code, 7014);
    // Every bit looked up so far has a name, so no lookup may have complained.
    QCOMPARE(io->count("Unknown"), 0);
}

void TestLogEntries::unnamedBitReportsDeviceError_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<uint>("bit");
    QTest::addColumn<QByteArray>("text");
    // The first column picks the status word: 0 device error, 1 service, 2 debug.
    QTest::newRow("debug 15") << 2 << 15u << QByteArray("Unknown DebugId_str bit (index out of bound) 15");
    QTest::newRow("service 23") << 1 << 23u << QByteArray("Unknown ServiceId_str bit (index out of bound) 23");
    QTest::newRow("device error 31") << 0 << 31u << QByteArray("Unknown DevErrId_str bit (index out of bound) 31");
}

void TestLogEntries::unnamedBitReportsDeviceError()
{
    QFETCH(int, word);
    QFETCH(uint, bit);
    QFETCH(QByteArray, text);

    QList<QByteArray> reported;
    // The slot runs during the lookup, so reported is filled when the lookup returns. A failing
    // QCOMPARE in here marks the test as failed but leaves only the lambda.
    auto connection = connect(io.get(), &IoManager::deviceError, this, [&](const LogEntry_Error& e) {
        QCOMPARE(e.codes, std::list<int>{2504});
        reported << QByteArray(e.getLine().c_str());
    });
    // The conditional needs all three lookups to have the same signature.
    const auto lookup = word == 0 ? getDevErrIdStr : word == 1 ? getServiceIdStr : getDebugIdStr;
    const LogEntry::Event e = lookup(bit);
    // The lambda holds a reference to the local list while io outlives this function, so the
    // connection must not stay.
    disconnect(connection);

    QCOMPARE(e.level, 2);
    QCOMPARE(e.code, -1);
    QCOMPARE(QByteArray(e.tag), QByteArray("?"));
    QCOMPARE(reported.size(), 1);
    // The entry has the code and text of an SPI communication error; the unknown bit is named in
    // its extra column.
    QVERIFY(reported[0].endsWith("\t2504\terror\terror in spi communication\t"
                                 "EPC communication to M4 controller failed\t" + text + "\t"));
    QCOMPARE(io->count(text, 0), 1);

    // A set-bit walk contributes the default record for it.
    io->resetDeviceError();
    const auto lookups = word == 0 ? getDevErrIdStrs : word == 1 ? getServiceIdStrs : getDebugIdStrs;
    // Bit 0 has a name in each word, so the first event is a real one and the second the default
    // record. The walk does not skip the unnamed bit.
    const auto events = lookups((1u << bit) | 1u);
    QCOMPARE(events.size(), size_t(2));
    QCOMPARE(events[1].code, -1);
}

void TestLogEntries::alarmTable()
{
    const auto& table = LogEntry_Alarm::getAlarmText();
    QCOMPARE(table.size(), size_t(25));
    QCOMPARE(QByteArray(table.at(4000).tag), QByteArray("Apnea"));
    QCOMPARE(QByteArray(table.at(4013).tag), QByteArray("PatientDisconnected"));
    QCOMPARE(QByteArray(table.at(4022).text), QByteArray("No plug on oxygen inlet"));
    QCOMPARE(QByteArray(table.at(4500).tag), QByteArray("EPC Alarm"));
    QCOMPARE(QByteArray(table.at(4500).text), QByteArray("RTC clock not set"));
    QCOMPARE(QByteArray(table.at(4501).text), QByteArray("Device Error (yellow screen)"));
    for (const auto& row : table) {
        QCOMPARE(row.second.level, 1);
        // The map key repeats the code in the row; the two must agree for a lookup by code to
        // return the right alarm.
        QCOMPARE(uint32_t(row.second.code), row.first);
    }
    // Filling the table activated nothing.
    QCOMPARE(io->count("activated"), 0);
    // Gives queued work a chance to run, so that an activation that was merely postponed would be
    // seen by the second count.
    QCoreApplication::processEvents();
    QCOMPARE(io->count("activated"), 0);
}

QTEST_MAIN(TestLogEntries)
#include "tst_logentries.moc"
