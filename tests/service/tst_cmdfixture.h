#pragma once

// What the command-group tests share: a layer that records what the
// commands ask of it, an unlocked interpreter with the full command table
// over an in-memory connection, and a device root for the commands that
// open screens.

#include <QApplication>
#include <QStringList>
#include <ctime>
#include <memory>
#include <optional>

#include "device/main.h"
#include "fakeconnection.h"
#include "service/commandtable.h"
#include "service/serviceconfig.h"
#include "service/serviceinterpreter.h"
#include "settings/settingmanager.h"
#include "testiomanager.h"

// The defaults of the input/output layer, except where a test sets a field.
class CommandTestIo : public TestIoManager
{
public:
    CommandTestIo()
    {
        echo = false;
        // No port, no watchdog: nothing here talks to hardware.
        isSimulation = true;
    }

    void settingsReady() override {}

    QString sdCardPath() const override { return cardPath; }
    bool isSdCardInserted() const override { return cardInserted; }
    bool mountSdCard(bool mount, bool writable) override
    {
        calls << QStringLiteral("mount %1%2").arg(mount).arg(writable);
        return mount ? mountWorks : true;
    }
    bool writeSerialMainboard(uint32_t serial) const override
    {
        calls << QStringLiteral("writeSerial %1").arg(serial);
        return serialWritable;
    }
    uint32_t generateDeviceId() const override { return generatedId; }
    uint32_t deviceId() const override { return id; }
    uint32_t readSerialMainboard() const override { return serial; }
    bool currentTime(struct tm& out) const override
    {
        if (!clock)
            return IoManager::currentTime(out);
        out = *clock;
        return clockValid;
    }
    bool setSystemTime(time_t seconds) override
    {
        calls << QStringLiteral("setSystemTime %1").arg(qint64(seconds));
        return clockSettable;
    }
    void prepareShutdown() override { calls << QStringLiteral("prepareShutdown"); }
    void finishLogs() override { calls << QStringLiteral("finishLogs"); }
    void reboot() override { calls << QStringLiteral("reboot"); }
    void clearStatusLog() override { calls << QStringLiteral("clearStatusLog"); }

    using IoManager::batteryInfo;

    QString cardPath;
    bool cardInserted = false;
    bool mountWorks = true;
    bool serialWritable = false;
    uint32_t generatedId = 0;
    uint32_t id = 0;
    uint32_t serial = 0;
    std::optional<struct tm> clock;
    bool clockValid = true;
    bool clockSettable = false;
    mutable QStringList calls;
};

inline const char* commandTestPassword()
{
    return "Svc4Tests";
}

// Writes `line` to the connection and returns what the interpreter wrote.
inline QByteArray exchange(ServiceInterpreter& interpreter, FakeConnection& conn, const QByteArray& line)
{
    conn.feed(line);
    interpreter.newServiceData(conn);
    return conn.take();
}

// The full command table on its own setting manager (nothing loaded).
class CommandRig
{
public:
    CommandRig() : settings(false), interpreter(createServiceCommands(QString::fromLatin1(commandTestPassword())))
    {
        exchange(interpreter, conn, QByteArray("unlock ") + commandTestPassword() + "\r\n");
    }

    QByteArray send(const QByteArray& line) { return exchange(interpreter, conn, line); }

    SettingManager settings;
    ServiceInterpreter interpreter;
    FakeConnection conn;
};

// The update screen as the command sees it: a widget that reports the end
// of its update.
class UpdateStandIn : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

signals:
    void fwUpdateDone(bool ok);
};

// A device root whose menu and update screens are plain stand-ins; its own
// interpreter, unlocked on `conn`.
class CommandTestMain : public Main
{
    Q_OBJECT
public:
    CommandTestMain() : Main(nullptr)
    {
        exchange(getServiceInterpreter(), conn, "unlock " + ServiceConfig::password().toLatin1() + "\r\n");
    }

    QByteArray send(const QByteArray& line) { return exchange(getServiceInterpreter(), conn, line); }

    FakeConnection conn;
    QStringList updateFiles;
    UpdateStandIn* lastUpdate = nullptr;
    bool provideUpdate = true;

protected:
    QWidget* createOperatorMode(bool) override
    {
        auto* w = new QWidget(this);
        w->show();
        return w;
    }
    QWidget* createUpdateMode(const I18nString&, const QString& fwFile) override
    {
        updateFiles << fwFile;
        lastUpdate = provideUpdate ? new UpdateStandIn(this) : nullptr;
        return lastUpdate;
    }
};
