#pragma once

// The input/output layer of the update and SD-card tests: a recording layer
// with an SD card in a directory of the test's data directory, switchable
// insertion and mount results, a scripted update image and scripted update
// processes. Runs nothing on the host.

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QPair>
#include <QStringList>

#include "operator/kaloprocess.h"
#include "recordingiomanager.h"

// A process that plays back chunks of output, then ends with `code`.
class ScriptedProcess : public KaloProcess
{
public:
    int start(const QStringList& args) override
    {
        arguments = args;
        return startResult;
    }
    QByteArray output() override { return chunks.isEmpty() ? QByteArray() : chunks.takeFirst(); }
    int finish() override
    {
        ++finishes;
        return 0;
    }
    int exitCode() override { return code; }

    // Delivers every queued chunk and then the end.
    void play()
    {
        while (!chunks.isEmpty())
            emit activated(0);
        emit activated(0);
    }

    QList<QByteArray> chunks;
    QStringList arguments;
    int startResult = 0;
    int code = 0;
    int finishes = 0;
};

class CardIo : public RecordingIoManager
{
public:
    CardIo()
    {
        echo = false;
        card = dataDirectory() + QStringLiteral("/card");
        QDir(card).removeRecursively();
        QDir().mkpath(card);
    }

    QString sdCardPath() const override { return card; }
    bool isSdCardInserted() const override { return inserted; }
    bool isSdCardMounted() const override { return mounted; }
    bool mountSdCard(bool mount, bool writable) override
    {
        mountCalls.append(qMakePair(mount, writable));
        if (!mount) {
            mounted = false;
            return unmountResult;
        }
        mounted = inserted && mountResult;
        return mounted;
    }
    int mountUpdateImage(const QString& image, const char** mountDirectory) override
    {
        images << image;
        if (imageResult == 0)
            *mountDirectory = "/mnt/image";
        return imageResult;
    }
    void unmountUpdateImage() override { ++imageUnmounts; }
    KaloProcess* newProcess() override
    {
        // The screen owns what it gets; the test keeps the script.
        auto* p = new ScriptedProcess;
        p->chunks = script;
        p->code = scriptExit;
        p->startResult = scriptStart;
        lastProcess = p;
        return p;
    }
    void reboot() override { ++reboots; }
    // No service port in these tests.
    void settingsReady() override {}
    void finishLogs() override { ++logFinishes; }

    QString card;
    bool inserted = true;
    bool mounted = false;
    bool mountResult = true;
    bool unmountResult = true;
    QList<QPair<bool, bool>> mountCalls;
    int imageResult = 0;
    QStringList images;
    int imageUnmounts = 0;
    QList<QByteArray> script;
    int scriptExit = 0;
    int scriptStart = 0;
    ScriptedProcess* lastProcess = nullptr;
    int reboots = 0;
    int logFinishes = 0;
};
