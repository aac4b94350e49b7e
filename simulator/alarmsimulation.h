#pragma once

#include <functional>

#include <QObject>
#include <QString>

class QTemporaryFile;

// Plays the alarm tones on the PC's sound output. The sound player reads
// only files of the file system, so the embedded tones are copied to
// temporary files once, at construction.
class AlarmSimulation : public QObject
{
    Q_OBJECT
public:
    enum Tone { Low = 0, Medium = 1, High = 2, ToneCount = 3 };

    // Plays one file, asynchronously and once.
    using Player = std::function<void(const QString& fileName)>;

    AlarmSimulation();
    ~AlarmSimulation() override;

    // 1 low, 2 medium, 3 high, 4 speaker test (low), 5 silent; any other
    // value is logged and ignored.
    void play(int tone);

    // The file of a tone; empty when its resource could not be copied.
    QString fileName(Tone tone) const;

    // Replaces the sound output (tests, machines without sound). A null
    // player restores QSound.
    void setPlayer(Player player);

    // Whether the PC has a sound output, asked once before the first tone
    // that QSound would play.
    using OutputProbe = std::function<bool()>;
    // Replaces that question (tests: a machine without sound output).
    void setOutputProbe(OutputProbe probe);

    static const char* resourceName(Tone tone);

private:
    void playFile(Tone tone);
    bool soundOutputAvailable();

    QTemporaryFile* files[ToneCount] = {};
    Player player;
    OutputProbe outputProbe;
    enum class Output { Unknown, Present, Absent } output = Output::Unknown;
};
