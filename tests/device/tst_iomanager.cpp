// The input/output interface: simulation entry points, inert defaults, key
// status, uptime, data directory and the process interface.

#include <sys/stat.h>

#include <QtTest>

#include "basics/logentry.h"
#include "device/iomanager.h"
#include "basics/paths.h"
#include "operator/kaloprocess.h"
#include "settings/settingmanager.h"
#include "testiomanager.h"

using Status = Icc::VentilatorStatus;
using Slot = void (TestIoManager::*)(uint32_t);
// The three member pointer types travel through the data columns of bitWords(), and QTest can
// store and fetch a type in a column only when it is a known metatype.
Q_DECLARE_METATYPE(Slot)
using StatusField = uint32_t Status::*;
Q_DECLARE_METATYPE(StatusField)
using Signal = void (IoManager::*)(const Status&);
Q_DECLARE_METATYPE(Signal)

class TestIoManagerDefaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void receiversSeeNewValueBeforeStore();
    void unchangedOnStatePublishesNothing();
    void bitWords_data();
    void bitWords();
    void alarmsIgnoreSecondsAlone();
    void alarmWordAloneByName();
    void ventilationPhase();
    void simulationSlotsNeedSimulation();

    void reportStatusMessage_data();
    void reportStatusMessage();
    void mountSdCard_data();
    void mountSdCard();
    void inertDefaults();
    void versions();
    void requestDiffPressure();
    void checkKeyStatus_data();
    void checkKeyStatus();
    void totalUptime();
    void uptimeSettingOfTheManager();
    void dataDirectoryOverride();
    void dataDirectoryDefaultIsPrivate();
    void kaloProcessBase();

private:
    // Owned by the fixture. A test may delete it and put another in its place, as
    // uptimeSettingOfTheManager() does, because cleanup() deletes whatever the pointer holds then.
    TestIoManager* io = nullptr;
};

void TestIoManagerDefaults::init()
{
    io = new TestIoManager(QString());
    io->echo = false;
    // The simulate slots refuse to work without this flag. Tests of the other case clear it
    // themselves, after the construction.
    io->isSimulation = true;
}

// QTest calls this after a failed test as well, so the manager goes even when a QVERIFY left the
// test function early.
void TestIoManagerDefaults::cleanup()
{
    delete io;
    io = nullptr;
}

// Fixes the order inside the manager: the signal carries the new status while getVStatus() still
// returns the old one, so a receiver can compare the two. Storing before emitting would break such
// receivers.
void TestIoManagerDefaults::receiversSeeNewValueBeforeStore()
{
    // Both start at -1, so that a signal that is not emitted fails the comparisons below. Sender
    // and receiver share a thread, hence the lambda has run by the time simulateOnState() returns.
    int seenArgument = -1;
    int seenStored = -1;
    connect(io, &IoManager::event_stateChanged, this, [&](const Status& s) {
        seenArgument = s.onState;
        seenStored = io->getVStatus().onState;
    });
    io->simulateOnState(ML::SimStandby);
    QCOMPARE(seenArgument, int(ML::SimStandby));
    QCOMPARE(seenStored, int(ML::Undefined));
    QCOMPARE(io->getVStatus().onState, int(ML::SimStandby));
}

void TestIoManagerDefaults::unchangedOnStatePublishesNothing()
{
    QSignalSpy spy(io, &IoManager::event_stateChanged);
    // A new manager already stores Undefined, so this call changes nothing. Of the two equal calls
    // that follow, the first alone is a change.
    io->simulateOnState(ML::Undefined);
    QCOMPARE(spy.count(), 0);
    io->simulateOnState(ML::SimVentilation);
    io->simulateOnState(ML::SimVentilation);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].value<Status>().onState, int(ML::SimVentilation));
}

void TestIoManagerDefaults::bitWords_data()
{
    QTest::addColumn<Slot>("slot");
    QTest::addColumn<Signal>("signal");
    QTest::addColumn<StatusField>("field");
    // The conversions give the values the exact type of their column, which QTest compares when a
    // row is filled.
    QTest::newRow("device errors") << Slot(&TestIoManager::simulateErrors)
                                   << Signal(&IoManager::event_devErrBitsChanged) << &Status::devErrBits;
    QTest::newRow("service bits") << Slot(&TestIoManager::simulateServiceErrors)
                                  << Signal(&IoManager::event_serviceBitsChanged) << &Status::serviceBits;
    QTest::newRow("debug bits") << Slot(&TestIoManager::simulateDebugErrors)
                                << Signal(&IoManager::event_debugBitsChanged) << &Status::debugBits;
}

// One body serves three words: the row names the slot that sets a word, the signal that must
// announce it and the status field it ends up in.
void TestIoManagerDefaults::bitWords()
{
    QFETCH(Slot, slot);
    QFETCH(Signal, signal);
    QFETCH(StatusField, field);
    uint32_t seenArgument = 0;
    uint32_t seenStored = 0;
    int emissions = 0;
    connect(io, signal, this, [&](const Status& s) {
        ++emissions;
        seenArgument = s.*field;
        seenStored = io->getVStatus().*field;
    });
    (io->*slot)(0);
    // Zero is what a new manager stores, so setting it is no change.
    QCOMPARE(emissions, 0);
    (io->*slot)(0x105);
    QCOMPARE(emissions, 1);
    QCOMPARE(seenArgument, 0x105u);
    // As with the on-state, the stored word is still the old one while the signal is being
    // delivered.
    QCOMPARE(seenStored, 0u);
    QCOMPARE(io->getVStatus().*field, 0x105u);
    (io->*slot)(0x105);
    QCOMPARE(emissions, 1);
}

void TestIoManagerDefaults::alarmsIgnoreSecondsAlone()
{
    QSignalSpy spy(io, &IoManager::event_alarmsChanged);
    io->simulateAlarms(0x2001, 0);
    // The word is the same and just the seconds differ, so there is neither a signal nor a store:
    // the seconds read 0 afterwards, not 5.
    io->simulateAlarms(0x2001, 5);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(io->getVStatus().remainingSecondsToPowerDown, 0u);
    // Now the word changes from 0x2001 to 0x1, and the 7 seconds are taken over with it.
    io->simulateAlarms(0x1, 7);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(io->getVStatus().remainingSecondsToPowerDown, 7u);
    QVERIFY(io->getVStatus().isAlarmActive(ML::Apnea));
    QVERIFY(!io->getVStatus().isAlarmActive(ML::PatientDisconnected));
}

void TestIoManagerDefaults::alarmWordAloneByName()
{
    io->simulateAlarms(0x4, 9);
    // The form with one argument must be found by name through the meta-object. It also sets the
    // seconds back, here from 9 to 0.
    QVERIFY(QMetaObject::invokeMethod(io, "simulateAlarms", Q_ARG(uint32_t, 0x8u)));
    QCOMPARE(io->getVStatus().alarms, 0x8u);
    QCOMPARE(io->getVStatus().remainingSecondsToPowerDown, 0u);
}

// Walks the stored phase through 0, 1, 5 and 1. An argument that repeats the present half of the
// breath changes nothing, which is why five effective or idle steps after the first give three
// changes in all.
void TestIoManagerDefaults::ventilationPhase()
{
    QSignalSpy spy(io, &IoManager::event_ventPhaseChanged);
    io->simulateVentilationphase(true); // phase 0: inspiration needs expiration first
    QCOMPARE(spy.count(), 0);
    QCOMPARE(io->getVStatus().ventPhase, 0);
    io->simulateVentilationphase(false);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(io->getVStatus().ventPhase, 1);
    io->simulateVentilationphase(false);
    QCOMPARE(spy.count(), 1);
    // Out of expiration, phase 1, inspiration is accepted and gives phase 5. The same call was
    // ignored in phase 0.
    io->simulateVentilationphase(true);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy[1][0].value<Status>().ventPhase, 5);
    io->simulateVentilationphase(true);
    QCOMPARE(spy.count(), 2);
    io->simulateVentilationphase(false);
    QCOMPARE(io->getVStatus().ventPhase, 1);
}

// A failed assertion is counted here and the slot returns to the test, so each slot also has to
// leave without emitting or storing anything.
void TestIoManagerDefaults::simulationSlotsNeedSimulation()
{
    io->isSimulation = false;
    QSignalSpy spy(io, &IoManager::event_stateChanged);
    io->simulateOnState(ML::SimStandby);
    io->simulateErrors(1);
    io->simulateVentilationphase(false);
    QCOMPARE(io->fatalCalls, 3);
    QCOMPARE(io->count("Assertion \"isSimulation\" failed.", 4), 3);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(io->getVStatus().onState, 0);
    QCOMPARE(io->getVStatus().devErrBits, 0u);
    QCOMPARE(io->getVStatus().ventPhase, 0);
}

void TestIoManagerDefaults::reportStatusMessage_data()
{
    QTest::addColumn<int>("statusClass");
    QTest::addColumn<QByteArray>("location");
    QTest::newRow("A") << 0 << QByteArray("[status A]");
    QTest::newRow("B") << 1 << QByteArray("[status B]");
    QTest::newRow("C") << 2 << QByteArray("[status C]");
    // Classes outside 0 to 2 have no letter, and the expected location then ends right after the
    // blank, without a closing bracket.
    QTest::newRow("other") << 3 << QByteArray("[status ");
    QTest::newRow("negative") << -1 << QByteArray("[status ");
}

void TestIoManagerDefaults::reportStatusMessage()
{
    QFETCH(int, statusClass);
    QFETCH(QByteArray, location);
    struct Entry : LogEntry
    {
        Entry(int statusClass, const char* text)
        {
            level = statusClass;
            line = text;
        }
    };
    // Names and sizes of what the data directory holds.
    const auto contents = [this] {
        QStringList seen;
        // Names with sizes reveal a log file that has grown as well as a new one, and hidden files
        // are included.
        for (const QFileInfo& f : QDir(io->dataDirectory()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            seen << f.fileName() + QLatin1Char(' ') + QString::number(f.size());
        return seen;
    };
    const QStringList before = contents();
    io->reportStatusMessage(Entry(statusClass, "2026-12-17\t01:00:00\t3\t1000\tpower\t"));
    QCOMPARE(io->lines.size(), 1);
    // The class does not become the level of the log line: it is 0 in all rows, and the class
    // shows in the location alone. The text, with its tabs and the one at its end, passes
    // unchanged.
    QCOMPARE(io->lines[0].level, 0u);
    QCOMPARE(io->lines[0].location, location);
    QCOMPARE(io->lines[0].message, QByteArray("2026-12-17\t01:00:00\t3\t1000\tpower\t"));
    // The base only logs: keeping the log in files is a layer's business.
    QCOMPARE(contents(), before);
}

void TestIoManagerDefaults::mountSdCard_data()
{
    QTest::addColumn<bool>("mount");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("result");
    QTest::newRow("read-only") << true << false << false;
    // Mounting reports success only when writing is asked for as well; unmounting gives false.
    QTest::newRow("writable") << true << true << true;
    QTest::newRow("unmount") << false << false << false;
}

void TestIoManagerDefaults::mountSdCard()
{
    QFETCH(bool, mount);
    QFETCH(bool, writable);
    QFETCH(bool, result);
    // The qualified name selects the base implementation, whatever the test manager overrides.
    QCOMPARE(io->IoManager::mountSdCard(mount, writable), result);
}

void TestIoManagerDefaults::inertDefaults()
{
    IoManager& base = *io;
    // A return value of -1 alone would not show that nothing ran. The command would create this
    // file, so its absence at the end is the proof; a leftover from an earlier run is removed
    // first.
    const QString marker = base.dataDirectory() + QStringLiteral("/ran");
    QFile::remove(marker);
    const QByteArray command = "touch " + QFile::encodeName(marker);
    QCOMPARE(base.systemCommand(command.constData()), -1);
    // The output parameter must keep its value when no image is mounted.
    const char* mountDirectory = "untouched";
    QCOMPARE(base.mountUpdateImage(marker, &mountDirectory), -1);
    QCOMPARE(QByteArray(mountDirectory), QByteArray("untouched"));
    QVERIFY(!QFile::exists(marker));

    QVERIFY(!base.isSdCardMounted());
    QVERIFY(!base.isSdCardInserted());
    QVERIFY(base.sdCardPath().isEmpty());
    QVERIFY(!base.setSystemTime(0));
    QVERIFY(!base.writeSerialMainboard(42));
    QCOMPARE(base.readSerialMainboard(), 0u);
    QCOMPARE(base.deviceId(), 0u);
    QCOMPARE(base.generateDeviceId(), 0u);
    // Unlike the setters above, this default reports success although the base has nothing to
    // save.
    QVERIFY(base.saveCalibration());
    QVERIFY(!base.getBTAdapter());
    QVERIFY(!base.isDeviceError());
    QVERIFY(!base.main);
    QVERIFY(!base.isLiveSystem);
    QCOMPARE(base.isOnDeviceSimulation(), true); // follows isSimulation
    io->isSimulation = false;
    QCOMPARE(base.isOnDeviceSimulation(), false);
    QCOMPARE(int(base.getBatteryInfo().valid), 0);

    struct tm now = {};
    // Reading the time works in the base too. As tm_year counts from 1900, the zeroed structure
    // would give 1900 and fail the next check.
    QVERIFY(base.currentTime(now));
    QVERIFY(now.tm_year + 1900 >= 2020);
}

void TestIoManagerDefaults::versions()
{
    QCOMPARE(io->versions.epc, QStringLiteral("2_1"));
    QCOMPARE(io->softwareVersion, QStringLiteral("2_1"));
    // Parts that are not known yet show a dash, and nothing counts as approved before a lookup has
    // said so.
    QCOMPARE(io->versions.m4, QStringLiteral("-"));
    QCOMPARE(io->versions.overall, QStringLiteral("-"));
    QVERIFY(!io->versions.approved);
    QCOMPARE(io->versions.deviceId, 0u);
    // A lookup in the embedded table: "2_0_19" matches the unapproved row
    // "2.0.19" on the first part of its build identifier; this software's
    // own version is left alone.
    io->setOverallVersion(OverallVersion::get(true, QStringLiteral("2_0_19"), QStringLiteral("6383")));
    QCOMPARE(io->versions.overall, QStringLiteral("2.0.19"));
    QVERIFY(!io->versions.approved);
    QCOMPARE(io->softwareVersion, QStringLiteral("2_1"));
    // The lenient lookup of this software's version: no row, approved.
    io->setOverallVersion(OverallVersion::get(true, io->softwareVersion, QString()));
    QCOMPARE(io->versions.overall, QStringLiteral("2.1"));
    QVERIFY(io->versions.approved);
}

void TestIoManagerDefaults::requestDiffPressure()
{
    // Two commands must leave in this order: 106 with Service as its argument, then 121 with the
    // pressure. The value 12.5 has an exact binary form, so nothing is lost on its way through the
    // 32 bit argument.
    io->requestDiffPressure(12.5f);
    QCOMPARE(io->commands.size(), 2);
    QCOMPARE(io->commands[0].number, uint16_t(106));
    QCOMPARE(io->commands[0].argument, uint32_t(ML::Service));
    QCOMPARE(io->commands[1].number, uint16_t(121));
    QCOMPARE(io->commands[1].floatArgument(), 12.5f);
}

void TestIoManagerDefaults::checkKeyStatus_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("result");
    QTest::newRow("plain line") << QByteArray("0101\n") << "0101" << true;
    QTest::newRow("surrounding white space") << QByteArray(" \t0101  \r\n") << "0101" << true;
    QTest::newRow("no line end") << QByteArray("1100") << "1100" << true;
    // White space is trimmed at the ends and each inner run shrinks to one blank, but it does not
    // vanish: "0 1 0 1" is not "0101".
    QTest::newRow("blanks between keys") << QByteArray("0 1 0 1\n") << "0101" << false;
    QTest::newRow("inner runs collapse") << QByteArray("0  1\t0\n") << "0 1 0" << true;
    // The literal is split because "\011" would be read as a single octal escape. The length is
    // given since a NUL would end the text: four digits, the NUL, two digits and the line end make
    // 8.
    QTest::newRow("up to the first NUL") << QByteArray("0101\0" "11\n", 8) << "0101" << true;
    QTest::newRow("only the first line") << QByteArray("0000\n0101\n") << "0101" << false;
    QTest::newRow("case-sensitive") << QByteArray("abcd\n") << "ABCD" << false;
    QTest::newRow("longer line") << QByteArray("01011\n") << "0101" << false;
}

void TestIoManagerDefaults::checkKeyStatus()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, pattern);
    QFETCH(bool, result);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("status"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing writes out the buffer; checkKeyStatus() opens the file by its name and would
    // otherwise find it empty.
    file.close();
    QCOMPARE(IoManager::checkKeyStatus(pattern, path), result);
    // A status file that does not exist matches no pattern of the table.
    QVERIFY(!IoManager::checkKeyStatus(pattern, dir.filePath(QStringLiteral("missing"))));
}

void TestIoManagerDefaults::totalUptime()
{
    io->uptimeSetting = 100;
    // Milliseconds are cut to whole seconds: 1500 count as 1, so the total is 100 + 1 = 101.
    io->setUptime(1500);
    QCOMPARE(io->totalUptime(), 101);
    QCOMPARE(io->uptimeSeconds(), 1u);
    io->saveTotalUptime();
    QCOMPARE(*io->uptimeSetting, 101);
    io->setUptime(3999);
    io->saveTotalUptime(); // adds the full time since construction again
    // The stored total is now 101, and 3999 ms count as 3 seconds: 101 + 3 = 104, not 100 + 3.
    QCOMPARE(*io->uptimeSetting, 104);
}

void TestIoManagerDefaults::uptimeSettingOfTheManager()
{
    delete io;
    io = new TestIoManager(); // with the store, for the settings
    io->echo = false;
    io->setUptime(2500);
    QCOMPARE(io->totalUptime(), 2); // no setting manager yet
    // Without a setting manager there is no place to store the total, and the call has to cope
    // with that.
    io->saveTotalUptime();
    {
        // The block ends the manager before cleanup() deletes io. While it lives, the total is 100
        // from the setting plus 2 from the 2500 ms.
        SettingManager settings(false);
        Setting* uptime = settings.getSetting(PATH::settings_uptime);
        QVERIFY(uptime);
        QVERIFY(uptime->set(100));
        QCOMPARE(io->totalUptime(), 102);
        io->saveTotalUptime();
        QCOMPARE(uptime->get(), 102);
    }
}

void TestIoManagerDefaults::dataDirectoryOverride()
{
    const QByteArray saved = qgetenv("BREVANTO_DATA_DIR");
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/a/b");
    // Neither a nor b exists yet, so the whole path has to be created, and the slash at the end
    // must not come back in the result.
    qputenv("BREVANTO_DATA_DIR", QFile::encodeName(dir + QStringLiteral("/")));
    QCOMPARE(io->dataDirectory(), dir);
    QVERIFY(QFileInfo(dir).isDir());
    QCOMPARE(QFileInfo(dir).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    qputenv("BREVANTO_DATA_DIR", saved);
}

void TestIoManagerDefaults::dataDirectoryDefaultIsPrivate()
{
    const QByteArray saved = qgetenv("BREVANTO_DATA_DIR");
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    QTemporaryDir home;
    qunsetenv("BREVANTO_DATA_DIR");
    // Points the default into a temporary directory, so that the test leaves the real data of the
    // user running it alone.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const QString expected = home.path() + QStringLiteral("/brevanto");

    QCOMPARE(io->dataDirectory(), expected);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(expected).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
    // The directory must not be a fixed name right below the shared temporary directory. The one
    // used here lies a level deeper, inside home.
    QVERIFY(!expected.startsWith(QDir::tempPath() + QStringLiteral("/brevanto")));

    // An existing directory that others could read is closed again.
    ::chmod(QFile::encodeName(expected).constData(), 0755);
    // Asking for the directory is enough to bring 0755 back to 0700.
    QCOMPARE(io->dataDirectory(), expected);
    QCOMPARE(::stat(QFile::encodeName(expected).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0700));

    qputenv("BREVANTO_DATA_DIR", saved);
    // qgetenv() returns a null array for a variable that was not set. Such a variable is removed
    // again rather than left behind empty.
    if (savedXdg.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedXdg);
}

void TestIoManagerDefaults::kaloProcessBase()
{
    // The new process has no parent, so the caller owns it and the unique_ptr does not compete
    // with a QObject parent for its deletion.
    std::unique_ptr<KaloProcess> p(io->IoManager::newProcess());
    QVERIFY(p);
    QVERIFY(!p->parent());
    QSignalSpy activated(p.get(), &KaloProcess::activated);
    // The base starts no program: start() and write() fail with -1, the outputs are null rather
    // than just empty, and activated() is not emitted. Ending it still gives 0.
    QCOMPARE(p->start({QStringLiteral("dfu-util"), QStringLiteral("-l")}), -1);
    QCOMPARE(p->write("x"), -1);
    QVERIFY(p->output().isNull());
    QVERIFY(p->readOutput().isNull());
    QCOMPARE(p->finish(), 0);
    QCOMPARE(p->exitCode(), 0);
    QCOMPARE(activated.count(), 0);
}

QTEST_GUILESS_MAIN(TestIoManagerDefaults)
#include "tst_iomanager.moc"
