#include "simulator/alarmsimulation.h"

#include <QAudioDeviceInfo>
#include <QFile>
#include <QSound>
#include <QTemporaryFile>

#include "basics/log.h"

namespace {

bool defaultOutputPresent()
{
    static const bool present = !QAudioDeviceInfo::defaultOutputDevice().isNull();
    return present;
}

} // namespace

static void initAlarmToneResources()
{
    // The tones live in this static library; without a reference its
    // resource initialiser would be dropped by the linker.
    Q_INIT_RESOURCE(alarm_tones);
}

AlarmSimulation::AlarmSimulation()
{
    initAlarmToneResources();
    for (int t = 0; t < ToneCount; ++t) {
        QFile resource(QString::fromLatin1(resourceName(Tone(t))));
        // A private temporary file of the user's own (QTemporaryFile picks
        // an unpredictable name and mode 0600).
        QTemporaryFile* copy = QTemporaryFile::createNativeFile(resource);
        if (!copy) {
            LOG(3, "cannot copy %s to a file; the tone stays silent", resourceName(Tone(t)));
            continue;
        }
        copy->setParent(this);
        files[t] = copy;
    }
}

AlarmSimulation::~AlarmSimulation()
{
    // The children (the temporary files) remove themselves from the disk.
}

const char* AlarmSimulation::resourceName(Tone tone)
{
    switch (tone) {
    case Low:
        return ":alarm_low.wav";
    case Medium:
        return ":alarm_medium.wav";
    case High:
        return ":alarm_high.wav";
    default:
        return "";
    }
}

QString AlarmSimulation::fileName(Tone tone) const
{
    if (tone < 0 || tone >= ToneCount || !files[tone])
        return QString();
    return files[tone]->fileName();
}

void AlarmSimulation::setPlayer(Player p)
{
    player = std::move(p);
}

void AlarmSimulation::setOutputProbe(OutputProbe probe)
{
    outputProbe = std::move(probe);
    output = Output::Unknown;
}

// Without a sound output (a headless machine) the sound player never
// finishes loading and blocks the program's exit, so nothing is played.
bool AlarmSimulation::soundOutputAvailable()
{
    if (output == Output::Unknown) {
        const bool present = outputProbe ? outputProbe() : defaultOutputPresent();
        output = present ? Output::Present : Output::Absent;
        if (!present)
            LOG(2, "no sound output: alarm tones stay silent");
    }
    return output == Output::Present;
}

void AlarmSimulation::play(int tone)
{
    switch (tone) {
    case 1:
    case 4: // the speaker test sounds like the low tone
        playFile(Low);
        break;
    case 2:
        playFile(Medium);
        break;
    case 3:
        playFile(High);
        break;
    case 5:
        break;
    default:
        LOG(3, "ignoring request to play unknown alarm sound %d", tone);
        break;
    }
}

void AlarmSimulation::playFile(Tone tone)
{
    const QString name = fileName(tone);
    if (name.isEmpty())
        return;
    if (player)
        player(name);
    else if (soundOutputAvailable())
        QSound::play(name);
}
