/*
 * Test doubles and input helpers for driving the simulator shell and checking what it did. A
 * log-recording layer is meant to exist before a fake device is built, because the device
 * subscribes to the layer's state changes in its constructor. Key and mouse observers sit in Qt's
 * event filters and let every event pass. The stdout capture swaps descriptor 1 for its own
 * lifetime, so captures must end in reverse order of their start.
 */
#include "shellfixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QSlider>
#include <QWindow>
#include <QtTest>
#include <unistd.h>

#include "simulator/contextmenu.h"


void RecordingSim::log(unsigned level, const char* location, const char* message)
{
    // Level, a space, then location and message with nothing between them: level 3, "f()" and "x"
    // give "3 f()x".
    lines.append(QByteArray::number(level) + ' ' + location + message);
}

bool RecordingSim::logged(const QByteArray& part) const
{
    for (const QByteArray& l : lines)
        if (l.contains(part))
            return true;
    return false;
}

int FakeDevice::shutdownsSeen = 0;
int FakeDevice::destroyed = 0;

FakeDevice::FakeDevice(QWidget* parent) : QWidget(parent)
{
    // Without a layer at this moment nothing is connected, and a layer created later is not picked
    // up.
    if (IoManager* io = IoManager::instance())
        connect(io, &IoManager::event_stateChanged, this, &FakeDevice::stateChanged);
}

FakeDevice::~FakeDevice()
{
    ++destroyed;
}

void FakeDevice::stateChanged(Icc::VentilatorStatus s)
{
    stateCalls.append(s);
    // The count is static, so a test can still read it after the device that saw the record is
    // deleted.
    if (s.shutdown == 1 && s.devState == 4)
        ++shutdownsSeen;
}

void FakeDevice::finishUpdate()
{
    emit rebooted();
    // Still alive: the skin must not have deleted this object inside the
    // emission.
    afterReboot = stateCalls.size() + 1;
}

Skin::DeviceFactory fakeDeviceFactory()
{
    return [](Skin* skin, SimIoManager* layer) {
        auto* d = new FakeDevice(skin);
        // Emitted only once the device exists, since the device owns the setting manager that
        // listeners may use.
        emit layer->settingsAvailable();
        return d;
    };
}

KeyRecorder::KeyRecorder()
{
    qApp->installEventFilter(this);
}

KeyRecorder::~KeyRecorder()
{
    qApp->removeEventFilter(this);
}

bool KeyRecorder::eventFilter(QObject* o, QEvent* e)
{
    // Checked before the cast below, which is valid only for key events.
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
        return false;
    const auto* k = static_cast<QKeyEvent*>(e);
    // An unhandled key event travels on to the parents: the same event
    // arriving at an ancestor of its last receiver is counted once.
    bool propagated = last.type == e->type() && last.key == k->key() && last.modifiers == k->modifiers()
                      && last.text == k->text() && last.autoRepeat == k->isAutoRepeat()
                      && last.timestamp == k->timestamp() && last.receiver;
    if (propagated) {
        // The search starts at the parent, so an identical event sent again to the same receiver
        // counts as new. With a slider inside a panel, slider then panel is one key; slider then
        // slider is two.
        const QObject* up = last.receiver->parent();
        while (up && up != o)
            up = up->parent();
        propagated = up == o;
    }
    // Stored for propagated events too, so the next ancestor is compared with the latest receiver.
    last = Seen{e->type(), k->key(), k->modifiers(), k->text(), k->isAutoRepeat(), k->timestamp(), o};
    if (!propagated)
        keys.append(Key{o, e->type(), k->key()});
    return false;
}

StdoutCapture::StdoutCapture()
{
    // Text buffered earlier must leave through the real output before the descriptor is swapped.
    std::fflush(stdout);
    file = std::tmpfile();
    saved = dup(1);
    dup2(fileno(file), 1);
}

StdoutCapture::~StdoutCapture()
{
    // QtTest writes its failure and location lines to standard output too:
    // a failed test shows what it captured.
    const QByteArray failed = QTest::currentTestFailed() ? text() : QByteArray();
    // Flushed while descriptor 1 still points at the file; otherwise leftover captured text would
    // appear on the real output.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::fclose(file);
    if (!failed.isEmpty()) {
        std::fwrite(failed.constData(), 1, size_t(failed.size()), stdout);
        std::fflush(stdout);
    }
}

QByteArray StdoutCapture::text()
{
    std::fflush(stdout);
    QByteArray out;
    std::rewind(file);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0)
        out.append(buf, int(n));
    // Descriptor 1 shares its offset with this file, so the rewind moved the write position as
    // well. Back at the end, later output is appended and a further call returns everything from
    // the start.
    std::fseek(file, 0, SEEK_END);
    return out;
}

bool focusPatientWindow(Skin* skin)
{
    QWidget* patient = skin->patientWindow();
    auto* slider = patient->findChild<QSlider*>();
    if (!slider)
        return false;
    QApplication::setActiveWindow(patient);
    slider->setFocus();
    return QTest::qWaitFor([slider] { return QApplication::focusWidget() == slider; });
}

bool chooseFromContextMenu(Skin* skin, const QString& entry)
{
    QMenu& menu = skin->contextMenu()->contextMenu();
    bool found = false;
    // Runs inside the menu's own event loop, the menu shown.
    QTimer::singleShot(0, &menu, [&menu, &entry, &found] {
        for (QAction* a : menu.actions()) {
            if (a->text() == entry) {
                found = true;
                QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(a).center());
                break;
            }
        }
        // Also ends the menu's loop when no entry matched; otherwise the right-click below would
        // not return.
        menu.close();
    });
    QTest::mouseClick(skin, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    return found;
}

StampedMouse::StampedMouse(QWidget* t) : target(t)
{
    static int next = 100000;
    // Stamps are milliseconds: pointers get 100000, 200000 and so on, 100 seconds apart.
    stamp = next;
    next += 100000;
    target->installEventFilter(this);
}

StampedMouse::~StampedMouse()
{
    if (target)
        target->removeEventFilter(this);
}

bool StampedMouse::eventFilter(QObject* o, QEvent* e)
{
    if (o == target && e->type() == QEvent::MouseButtonDblClick)
        ++doubleClicks;
    return false;
}

void StampedMouse::send(QEvent::Type type, const QPoint& at, Qt::MouseButton button)
{
    QWidget* top = target->window();
    QWindow* window = top->windowHandle();
    // The target's window needs its native window already; on failure this leaves only send(), and
    // the caller carries on.
    QVERIFY(window);
    const QPoint local = target->mapTo(top, at);
    qt_handleMouseEvent(window, local, window->mapToGlobal(local), held, button, type, Qt::NoModifier, stamp);
    QCoreApplication::processEvents();
}

void StampedMouse::press(const QPoint& at, Qt::MouseButton button)
{
    if (at != pointer) {
        pointer = at;
        send(QEvent::MouseMove, at, Qt::NoButton);
    }
    // The button state sent is the one after the event: a press includes its button, a release no
    // longer does. The move above still carries the earlier state.
    held |= button;
    send(QEvent::MouseButtonPress, at, button);
}

void StampedMouse::release(const QPoint& at, Qt::MouseButton button)
{
    held &= ~button;
    send(QEvent::MouseButtonRelease, at, button);
}

void StampedMouse::click(const QPoint& at, Qt::MouseButton button)
{
    press(at, button);
    release(at, button);
}
