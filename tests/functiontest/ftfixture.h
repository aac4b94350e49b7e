#pragma once

#include <QDateTime>
#include <QImage>
#include <QKeyEvent>
#include <QString>
#include <QWidget>
#include <ctime>
#include <memory>

#include "basics/paths.h"
#include "fakeclock.h"
#include "recordingiomanager.h"
#include "settings/settingmanager.h"

// A recording input/output layer that answers the self test's commands the
// way the simulated layer does: from inside sendCommand, 106 (standby or
// function test) with reply 6, 150 and 151 with replies 50 and 51 carrying
// `resultWord`. 152 gets no reply.
class FtIoManager : public RecordingIoManager
{
public:
    FtIoManager() { echo = false; }

    void sendCommand(const Icc::Cmd& cmd) override
    {
        RecordingIoManager::sendCommand(cmd);
        if (!autoReply)
            return;
        if ((cmd.number == 106 && (cmd.argument == 3 || cmd.argument == 5)) || cmd.number == 150
            || cmd.number == 151)
            reply(Icc::CmdReply::idFor(cmd.number), cmd.number == 106 ? 0 : resultWord);
    }
    void reply(int id, uint32_t value = 0)
    {
        Icc::CmdReply r;
        r.id = id;
        r.value = value;
        emit event_commandReply(r);
    }
    bool currentTime(struct tm& out) const override
    {
        if (!clockValid)
            return false;
        const time_t t = clockNow.toSecsSinceEpoch();
        return localtime_r(&t, &out) != nullptr;
    }
    // Commands as "number/argument", oldest first.
    QStringList commandList() const
    {
        QStringList list;
        for (const Icc::Cmd& c : commands)
            list << QStringLiteral("%1/%2").arg(c.number).arg(c.argument);
        return list;
    }
    QStringList uids() const
    {
        QStringList list;
        for (const Entry& e : entries)
            list << e.column(3);
        return list;
    }

    bool autoReply = true;
    // Every check ok.
    uint32_t resultWord = 0x3FFFFFF;
    bool clockValid = true;
    QDateTime clockNow;
};

// The device's basics tree in English on the layer above, the setting
// manager, a fixed clock (17 Dec 2026, noon UTC) and a shown 480 x 272 root
// widget with the knob filter.
class FtFixture
{
public:
    FtFixture();
    ~FtFixture();
    FtFixture(const FtFixture&) = delete;
    FtFixture& operator=(const FtFixture&) = delete;

    static Setting* S(const BasicsPath& gid) { return global::settingManager->getSetting(gid, true); }
    static void set(const BasicsPath& gid, int value) { S(gid)->set(value); }
    // Puts the settings the results page reads into a state with nothing due.
    void nothingDue();

    // Knob keys through the filter; other keys to the widget holding the
    // Qt focus (or to `target`).
    static void knob(int key);
    static void turnRight() { knob(Qt::Key_2); }
    static void turnLeft() { knob(Qt::Key_1); }
    static void push() { knob(Qt::Key_W); }
    static bool key(QWidget* target, int key);

    // The widget painted as the screen shows it, written to the screenshot
    // directory under `name`. The picture must show the text of every label
    // and button shown inside that widget's box; the running test fails
    // where it does not, or where the picture was not written.
    static QImage shoot(QWidget* widget, const QString& name);

    qint64 now() const { return clock.secondsSince1970(); }

    FakeClock clock;
    std::unique_ptr<FtIoManager> io;
    std::unique_ptr<SettingManager> manager;
    QWidget* root = nullptr;
};

// Pending deferred deletions, run now.
void flushDeletes();
