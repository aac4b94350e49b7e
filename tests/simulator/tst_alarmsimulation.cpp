// Alarm tones: which file a request plays, and the files themselves. No
// sound device is needed: the player is replaced by a recorder.

#include <QtTest>

#include "simulator/alarmsimulation.h"
#include "testbasiciomanager.h"

// Where a case needs a log, its recorder is declared before the simulation, so it is destroyed
// after it and outlives everything the simulation may write.
class TestAlarmSimulation : public QObject
{
    Q_OBJECT
private slots:
    void tonesArePlayedFromTheirCopies_data();
    void tonesArePlayedFromTheirCopies();
    void unknownTonesAreLogged_data();
    void unknownTonesAreLogged();
    void tonesAreWaveFilesWithTheirPatterns_data();
    void tonesAreWaveFilesWithTheirPatterns();
    void copiesGoWithThePlayer();
    void withoutSoundDevicePlayingFailsQuietly();
};

void TestAlarmSimulation::tonesArePlayedFromTheirCopies_data()
{
    QTest::addColumn<int>("tone");
    QTest::addColumn<int>("file"); // -1: nothing
    QTest::newRow("1 low") << 1 << int(AlarmSimulation::Low);
    QTest::newRow("2 medium") << 2 << int(AlarmSimulation::Medium);
    QTest::newRow("3 high") << 3 << int(AlarmSimulation::High);
    // Shares the file of tone 1, so four audible requests need just three files.
    QTest::newRow("4 speaker test") << 4 << int(AlarmSimulation::Low);
    // A known request that plays nothing, unlike the unknown numbers tested below.
    QTest::newRow("5 silent") << 5 << -1;
}

void TestAlarmSimulation::tonesArePlayedFromTheirCopies()
{
    QFETCH(int, tone);
    QFETCH(int, file);
    TestBasicIoManager io(TestBasicIoManager::sinkOnly);
    AlarmSimulation sim;
    QStringList played;
    sim.setPlayer([&](const QString& f) { played << f; });
    sim.play(tone);
    if (file < 0) {
        QVERIFY(played.isEmpty());
        // Leaves before -1 could be cast to a Tone.
        return;
    }
    QCOMPARE(played.size(), 1);
    QCOMPARE(played[0], sim.fileName(AlarmSimulation::Tone(file)));
    // A native copy of the embedded tone.
    QFile copy(played[0]), resource(AlarmSimulation::resourceName(AlarmSimulation::Tone(file)));
    QVERIFY(copy.open(QIODevice::ReadOnly) && resource.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), resource.readAll());
    QVERIFY(!io.logged("unknown alarm sound"));
}

void TestAlarmSimulation::unknownTonesAreLogged_data()
{
    QTest::addColumn<int>("tone");
    // 0 and 6 are the direct neighbours of the valid range 1 to 5; -1 covers negative input.
    QTest::newRow("0") << 0;
    QTest::newRow("6") << 6;
    QTest::newRow("-1") << -1;
}

void TestAlarmSimulation::unknownTonesAreLogged()
{
    QFETCH(int, tone);
    TestBasicIoManager io(TestBasicIoManager::sinkOnly);
    AlarmSimulation sim;
    QStringList played;
    sim.setPlayer([&](const QString& f) { played << f; });
    sim.play(tone);
    QVERIFY(played.isEmpty());
    QVERIFY(io.logged(QByteArray("ignoring request to play unknown alarm sound ") + QByteArray::number(tone), 3));
    // Looks at the last line only, so the warning must also be the final thing logged.
    QVERIFY(io.lines.last().location.contains("void AlarmSimulation::play(int)"));
}

void TestAlarmSimulation::tonesAreWaveFilesWithTheirPatterns_data()
{
    QTest::addColumn<int>("tone");
    QTest::addColumn<int>("pulses");
    QTest::newRow("low: two pulses") << int(AlarmSimulation::Low) << 2;
    QTest::newRow("medium: three pulses") << int(AlarmSimulation::Medium) << 3;
    // Counted as single pulses: 2 x 5 = 10.
    QTest::newRow("high: two bursts of five") << int(AlarmSimulation::High) << 10;
}

void TestAlarmSimulation::tonesAreWaveFilesWithTheirPatterns()
{
    QFETCH(int, tone);
    QFETCH(int, pulses);
    QFile f(AlarmSimulation::resourceName(AlarmSimulation::Tone(tone)));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray wav = f.readAll();
    // Guards the fixed offsets read below, all of which lie within the first 44 bytes.
    QVERIFY(wav.size() > 44);
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
    // Joins two bytes, low one first. The uchar casts keep bytes from 0x80 up from turning
    // negative: 0x44, 0xAC gives 0xAC44 = 44100.
    auto u16 = [&](int at) { return int(uchar(wav[at])) | int(uchar(wav[at + 1])) << 8; };
    QCOMPARE(u16(20), 1);  // PCM
    QCOMPARE(u16(22), 1);  // mono
    QCOMPARE(u16(34), 16); // 16 bit
    // With the data chunk's name at 36 and its four-byte size after it, the samples start at 44.
    QCOMPARE(wav.mid(36, 4), QByteArray("data"));

    // Count the sounding stretches: runs of loud samples separated by at
    // least 40 ms of silence.
    const int rate = u16(24) | u16(26) << 16;
    // Mono with 16 bits means two bytes for each sample.
    const int samples = (wav.size() - 44) / 2;
    // Starts as if a full second of silence had passed, so a pulse beginning at the very first
    // sample is counted.
    int count = 0, quiet = rate;
    for (int i = 0; i < samples; ++i) {
        // u16 yields 0 to 65535; the cast restores the sign, so 65535 becomes -1.
        const int v = qint16(u16(44 + 2 * i));
        if (qAbs(v) > 1000) {
            // A 25th of a second is 40 ms, 1764 samples at 44100 Hz. Shorter dips, such as the
            // wave passing through zero, stay inside the same pulse.
            if (quiet >= rate / 25)
                ++count;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    QCOMPARE(count, pulses);
}

void TestAlarmSimulation::copiesGoWithThePlayer()
{
    TestBasicIoManager io(TestBasicIoManager::sinkOnly);
    QString name;
    {
        // The inner scope destroys the simulation before the last check, which expects its file to
        // be gone.
        AlarmSimulation sim;
        name = sim.fileName(AlarmSimulation::Medium);
        QVERIFY(QFileInfo::exists(name));
        // Other users of the machine may neither read nor write the copy.
        QVERIFY(!(QFile::permissions(name) & (QFile::ReadOther | QFile::WriteOther)));
    }
    QVERIFY(!QFileInfo::exists(name));
}

void TestAlarmSimulation::withoutSoundDevicePlayingFailsQuietly()
{
    TestBasicIoManager io(TestBasicIoManager::sinkOnly);
    AlarmSimulation sim;
    // A machine without sound output: nothing is handed to the sound
    // player, which would otherwise keep the program from ending.
    int asked = 0;
    sim.setOutputProbe([&asked] {
        ++asked;
        return false;
    });
    sim.play(1);
    sim.play(3);
    sim.play(4);
    // Three requests but one probe: the negative answer is remembered, and the message is logged
    // once as well.
    QCOMPARE(asked, 1);
    QCOMPARE(io.count("no sound output: alarm tones stay silent", 2), 1);
    QCOMPARE(io.count(""), 1);

    // A player of its own is used without asking for the sound output.
    AlarmSimulation withPlayer;
    int played = 0;
    withPlayer.setPlayer([&played](const QString&) { ++played; });
    // Shares the counter with the first simulation, so it must still stand at 1 at the end.
    withPlayer.setOutputProbe([&asked] {
        ++asked;
        return false;
    });
    withPlayer.play(2);
    QCOMPARE(played, 1);
    QCOMPARE(asked, 1);
}

// The Q_OBJECT class is defined in this source file, so its moc output has to be included after
// it.
QTEST_MAIN(TestAlarmSimulation)
#include "tst_alarmsimulation.moc"
