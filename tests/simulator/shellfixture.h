#pragma once

#include <QByteArray>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <QWidget>
#include <cstdio>

#include "device/icc.h"
#include "screenshot.h" // saveScreenshot
#include "settings/settingmanager.h"
#include "simulator/simiomanager.h"
#include "simulator/skin.h"

// A simulated layer whose log lines and fatal calls are recorded; the model
// is never started.
class RecordingSim : public SimIoManager
{
    Q_OBJECT
public:
    void log(unsigned level, const char* location, const char* message) override;
    void fatal() override { ++fatalCalls; }
    bool logged(const QByteArray& part) const;
    bool slowOverride() const { return slowSensorsOverride; }

    QList<QByteArray> lines;
    int fatalCalls = 0;
};

// Stands in for the device root: owns a setting manager (no settings file)
// and records what the shell hands it.
class FakeDevice : public QWidget
{
    Q_OBJECT
public:
    explicit FakeDevice(QWidget* parent);
    ~FakeDevice() override;

    // Emits rebooted() and uses itself afterwards, as a screen that ends an
    // update would.
    void finishUpdate();

    SettingManager settings{false};
    QVector<Icc::VentilatorStatus> serviceCalls, errorCalls, debugCalls, stateCalls;
    int saveCalls = 0;
    int afterReboot = 0;
    // The shutdown record the layer emitted, seen before destruction.
    static int shutdownsSeen;
    static int destroyed;

signals:
    void rebooted();

public slots:
    void serviceBitsChanged(Icc::VentilatorStatus s) { serviceCalls.append(s); }
    void errorBitsChanged(Icc::VentilatorStatus s) { errorCalls.append(s); }
    void debugBitsChanged(Icc::VentilatorStatus s) { debugCalls.append(s); }
    void saveSettings() { ++saveCalls; }
    void stateChanged(Icc::VentilatorStatus s);
};

// Builds FakeDevice roots and reports the layer's settings as available.
Skin::DeviceFactory fakeDeviceFactory();

// Records key presses and releases that reach any object.
class KeyRecorder : public QObject
{
    Q_OBJECT
public:
    struct Key
    {
        QObject* receiver;
        QEvent::Type type;
        int key;
    };
    KeyRecorder();
    ~KeyRecorder() override;
    bool eventFilter(QObject* o, QEvent* e) override;
    QVector<Key> keys;

private:
    // The last event seen, by content: a freed event's memory is reused by
    // the next one, so its address says nothing.
    struct Seen
    {
        QEvent::Type type = QEvent::None;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat = false;
        ulong timestamp = 0;
        QPointer<QObject> receiver;
    };
    Seen last;
};

// Redirects standard output (the descriptor) into a temporary file; when the
// running test has failed, its text goes out at the end after all.
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();
    QByteArray text();

private:
    std::FILE* file = nullptr;
    int saved = -1;
};

// Gives the keyboard focus to a slider of the patient window, as a click
// there would; whether it got it.
bool focusPatientWindow(Skin* skin);

// Right-clicks the skin and clicks `entry` in the menu that opens, as the
// user chooses it; whether the menu had the entry.
bool chooseFromContextMenu(Skin* skin, const QString& entry);

// A pointer whose events all carry one timestamp, as input tools that send
// their events straight to a window deliver them. The events go through the
// window system layer, so Qt itself turns every second click at one spot
// into a double click, however long the pause between them.
class StampedMouse : public QObject
{
    Q_OBJECT
public:
    // Each pointer takes its own time, far from the last one's, so that its
    // first click never pairs with an earlier pointer's.
    explicit StampedMouse(QWidget* target);
    ~StampedMouse() override;
    // Moves there first when the pointer is elsewhere.
    void click(const QPoint& at, Qt::MouseButton button = Qt::LeftButton);
    void press(const QPoint& at, Qt::MouseButton button = Qt::LeftButton);
    void release(const QPoint& at, Qt::MouseButton button = Qt::LeftButton);
    bool eventFilter(QObject* o, QEvent* e) override;

    // Double clicks the target was handed.
    int doubleClicks = 0;

private:
    void send(QEvent::Type type, const QPoint& at, Qt::MouseButton button);

    QPointer<QWidget> target;
    int stamp;
    QPoint pointer{-1000, -1000};
    Qt::MouseButtons held;
};
