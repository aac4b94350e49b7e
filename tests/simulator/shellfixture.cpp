#include "shellfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <unistd.h>

void RecordingSim::log(unsigned level, const char* location, const char* message)
{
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
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
        return false;
    // An unhandled key event travels on to other receivers: count it once.
    // The address alone does not tell: a new event may reuse a freed one's,
    // but it starts again at a receiver the last one started at.
    const bool passedOn = e == lastEvent && e->type() == lastType && o != firstReceiver;
    if (passedOn)
        return false;
    lastEvent = e;
    lastType = e->type();
    firstReceiver = o;
    keys.append(Key{o, e->type(), static_cast<QKeyEvent*>(e)->key()});
    return false;
}

StdoutCapture::StdoutCapture()
{
    std::fflush(stdout);
    file = std::tmpfile();
    saved = dup(1);
    dup2(fileno(file), 1);
}

StdoutCapture::~StdoutCapture()
{
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::fclose(file);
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
    std::fseek(file, 0, SEEK_END);
    return out;
}

QString shellScreenshotPath(const QString& name)
{
    QString dir = qEnvironmentVariable("BREVANTO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::currentPath();
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}
