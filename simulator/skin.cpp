#include "simulator/skin.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cstdio>

#include "basics/basicspath.h"
#include "basics/basics.h"
#include "basics/log.h"
#include "basics/paths.h"
#include "settings/settingmanager.h"
#include "simulator/contextmenu.h"
#include "simulator/debugwindows.h"
#include "simulator/deviceroot.h"
#include "simulator/patientwindow.h"
#include "simulator/simiomanager.h"
#include "simulator/skinfile.h"
#include "simulator/toolwindows.h"

std::function<QString()> Skin::systemLocaleName = [] { return QLocale::system().name(); };

Skin::Skin(QWidget* parent, const QString& skinFile, bool tools, DeviceFactory factory)
    : QWidget(parent), deviceFactory(factory ? std::move(factory) : DeviceFactory(createDeviceRoot))
{
    initShellResources();
    popupMenu = new PopupMenuController(this, tools);
    if (!global::io)
        new SimIoManager();
    cursorNames = skinCursorNames();
    loadSkin(skinFile);
    ASSERT(connect(&powerTimer, SIGNAL(timeout()), this, SLOT(powerButtonTimer())));

    patientContainer = new QWidget();
    auto* layout = new QHBoxLayout(patientContainer);
    layout->setContentsMargins(0, 0, 0, 0);
    patient = new PatientSimulator(patientContainer, QStringLiteral(":basic_patient.xml"));
    layout->addWidget(patient);
    patientContainer->setWindowTitle(QStringLiteral("Patient Simulator"));
    patientContainer->show();
    popupMenu->textLengthTest().setScreenOf(this);

    switchOnOff(true);

    m4Widget = new BRSimM4Widget(this, nullptr);
    slowSensorsWidget = new BRSimSlowSensorsWidget(this, nullptr);
}

Skin::~Skin()
{
    areas.clear();
    if (mainWidget) {
        QMetaObject::invokeMethod(mainWidget, "saveSettings", Qt::DirectConnection);
        deleteDevice();
    }
    delete global::io;
    // Closed and deleted by the main window normally; whatever is left goes here.
    delete m4Widget;
    delete slowSensorsWidget;
    delete patientContainer;
}

SimIoManager* Skin::layer() const
{
    return qobject_cast<SimIoManager*>(static_cast<QObject*>(global::io));
}

void Skin::loadSkin(const QString& skinFile)
{
    if (!QFile(skinFile).open(QIODevice::ReadOnly)) {
        FATAL("Failed to open skin file");
        return;
    }
    SkinDescription d;
    readSkinDescription(skinFile, d);
    viewRect = QRect(d.imageNumber(QStringLiteral("viewX")), d.imageNumber(QStringLiteral("viewY")),
                     d.imageNumber(QStringLiteral("viewW")), d.imageNumber(QStringLiteral("viewH")));
    for (const SkinArea& a : d.areas) {
        if (!a.hasKey) {
            if (a.name == QLatin1String("PowerLED"))
                powerLed = a.rect;
            else if (a.name == QLatin1String("BatteryLED"))
                batteryLed = a.rect;
            else if (a.name == QLatin1String("AlarmLED"))
                alarmLedRect = a.rect;
            continue;
        }
        KeyArea k;
        k.name = a.name;
        k.rect = a.rect;
        const QKeySequence seq(a.key, QKeySequence::PortableText);
        if (seq.count() == 1) {
            k.key = seq[0];
        } else {
            std::fprintf(stderr, "Invalid key code for area '%s'\n", qPrintable(a.name));
            k.key = 0;
        }
        k.cursor = skinCursor(cursorNames, a.cursor);
        if (a.name == QLatin1String("PowerButton"))
            powerArea = areas.size();
        areas.append(k);
    }
    if (d.images.isEmpty())
        return;
    const QString up = QStringLiteral(":") + d.images.value(QStringLiteral("up"));
    const QString down = QStringLiteral(":") + d.images.value(QStringLiteral("down"));
    if (!upImage.load(up))
        FATAL("Could not load skin image %s.", qPrintable(up));
    if (!downImage.load(down))
        FATAL("Could not load skin down image %s.", qPrintable(down));
    if (!upImage.isNull())
        setFixedSize(upImage.size());
    setMouseTracking(true);
}

int Skin::areaAt(const QPoint& p) const
{
    for (int i = 0; i < areas.size(); ++i)
        if (areas.at(i).rect.contains(p))
            return i;
    return -1;
}

void Skin::postKey(QEvent::Type type, int key)
{
    if (key == 0 || !mainWidget)
        return;
    QWidget* target = QApplication::focusWidget();
    if (!target) {
        std::printf("No widget has the focus!\n");
        std::fflush(stdout);
        target = mainWidget;
    } else if (target != mainWidget && !mainWidget->isAncestorOf(target)) {
        // The focus is in another window: the patient window or a tool
        // window the user clicked last, or the device window's activation
        // has not arrived yet. The device only sees keys that reach its
        // root, so the key goes to the device window's own focus widget.
        QWidget* own = window()->focusWidget();
        target = own && (own == mainWidget || mainWidget->isAncestorOf(own)) ? own : mainWidget.data();
    }
    QCoreApplication::postEvent(target, new QKeyEvent(type, key, Qt::NoModifier, QString(), false, 1));
}

void Skin::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton) {
        popupMenu->showMenu(e->globalPos());
        return;
    }
    // A second button pressed while one is held: the held key is let go
    // first, so that every press the device sees has its own release.
    releaseHeldArea();
    pressPos = e->pos();
    const int index = areaAt(e->pos());
    if (index < 0)
        return;
    pressedArea = index;
    heldKey = areas.at(index).key;
    update(areas.at(index).rect);
    postKey(QEvent::KeyPress, heldKey);
    if (pressedArea == powerArea) {
        if (mainWidget)
            powerTimer.start(powerOffMs);
        else
            switchOnOff(true);
    }
}

// Qt turns the second of two presses at one spot within the double-click
// time into this event and delivers no press for it. Input tools that stamp
// every event alike make that every second click, however slow. For the
// device it is one more press of the key under the pointer.
void Skin::mouseDoubleClickEvent(QMouseEvent* e)
{
    mousePressEvent(e);
}

void Skin::mouseReleaseEvent(QMouseEvent*)
{
    releaseHeldArea();
}

void Skin::releaseHeldArea()
{
    if (pressedArea < 0)
        return;
    const int area = pressedArea;
    pressedArea = -1;
    postKey(QEvent::KeyRelease, heldKey);
    heldKey = 0;
    update(areas.at(area).rect);
    powerTimer.stop();
}

void Skin::mouseMoveEvent(QMouseEvent* e)
{
    const int index = areaAt(e->pos());
    if (index >= 0) {
        if (index != hoveredArea) {
            hoveredArea = index;
            setCursor(areas.at(index).cursor);
        }
    } else if (hoveredArea >= 0) {
        hoveredArea = -1;
        setCursor(Qt::ArrowCursor);
    }
}

void Skin::wheelEvent(QWheelEvent* e)
{
    const int index = areaAt(e->position().toPoint());
    const int key = index < 0 ? 0 : areas.at(index).key;
    if (key != Qt::Key_1 && key != Qt::Key_2 && key != Qt::Key_W) {
        e->ignore();
        return;
    }
    e->accept();
    // A notch is one knob step: a press of its turn key and no release, as
    // the device's knob acts on presses alone. A sideways turn counts in its
    // own direction. Fine-grained wheels and touch pads add up to a notch; a
    // turn back drops what was short of one.
    const QPoint angle = e->angleDelta();
    const int delta = qAbs(angle.x()) > qAbs(angle.y()) ? angle.x() : angle.y();
    if ((delta > 0 && wheelTravel < 0) || (delta < 0 && wheelTravel > 0))
        wheelTravel = 0;
    wheelTravel += delta;
    constexpr int notch = QWheelEvent::DefaultDeltasPerStep;
    while (wheelTravel >= notch || wheelTravel <= -notch) {
        const int turn = wheelTravel > 0 ? Qt::Key_1 : Qt::Key_2;
        wheelTravel += wheelTravel > 0 ? -notch : notch;
        postKey(QEvent::KeyPress, turn);
    }
}

void Skin::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const QRect u = e->rect();
    const QRect pressed = pressedArea >= 0 ? areas.at(pressedArea).rect : QRect();
    if (pressedArea >= 0 && u == pressed) {
        p.drawImage(u, downImage, u);
        return;
    }
    p.drawImage(u, upImage, u);
    auto lit = [&](const QRect& r) {
        const QRect part = r.intersected(u);
        if (!part.isEmpty())
            p.drawImage(part, downImage, part);
    };
    lit(pressed);
    lit(batteryLed);
    lit(powerLed);
    if (mainWidget && alarmLed)
        lit(alarmLedRect);
    if (!mainWidget)
        p.fillRect(viewRect.intersected(u), Qt::black);
}

void Skin::lightAlarmLed(bool on)
{
    alarmLed = on;
    update(alarmLedRect);
}

void Skin::setPowerHoldTimes(int offMs, int quitMsIn)
{
    powerOffMs = offMs;
    quitMs = quitMsIn;
}

void Skin::powerButtonTimer()
{
    if (mainWidget) {
        switchOnOff(false);
        powerTimer.start(quitMs);
    } else {
        QCoreApplication::exit(0);
    }
}

QString Skin::languageForLocale(const QString& localeName, const QStringList& valueNames)
{
    const QString exact = QString(localeName).remove(QLatin1Char('_'));
    if (valueNames.contains(exact))
        return exact;
    const QString prefix = localeName.left(2);
    for (const QString& name : valueNames)
        if (name.startsWith(prefix))
            return name;
    return QStringLiteral("enUS");
}

void Skin::chooseLanguageFromLocale()
{
    if (!global::settingManager || !global::settingManager->defaultSettings)
        return;
    Setting* language = global::settingManager->getSetting(PATH::settings_language, false);
    if (!language)
        return;
    QStringList names;
    for (const auto& v : language->getValueDomain().getMap())
        names.append(v.second.path.name().toQString());
    const QString chosen = languageForLocale(systemLocaleName(), names);
    language->set(PATH::settings_language + BasicsPath(chosen), Setting::CURRENT);
}

void Skin::switchOnOff(bool on)
{
    if (on) {
        if (mainWidget)
            return;
        if (!global::io)
            new SimIoManager();
        SimIoManager* io = layer();
        ASSERT(connect(io, SIGNAL(lightAlarmLed(bool)), this, SLOT(lightAlarmLed(bool))));
        ASSERT(connect(patient, SIGNAL(updateLungResistance(int)), io, SLOT(updateLungResistance(int))));
        ASSERT(connect(patient, SIGNAL(updateLungCompliance(int)), io, SLOT(updateLungCompliance(int))));
        ASSERT(connect(patient, SIGNAL(kalotriggerPressed(bool)), io, SLOT(kalotriggerPressed(bool))));
        ASSERT(connect(patient, SIGNAL(updateFreqSpont(int)), io, SLOT(updateFreqSpont(int))));
        ASSERT(connect(patient->getValveWheel(), SIGNAL(newFlowValue(float)), io, SLOT(updateFlowValue(float))));
        ASSERT(connect(io, SIGNAL(settingsAvailable()), patient, SLOT(settingsAvailable())));
        ASSERT(connect(io, SIGNAL(kalotriggerLEDchanged(bool)), patient, SLOT(kalotriggerLEDchanged(bool))));
        ASSERT(connect(io, SIGNAL(settingsAvailable()), popupMenu, SLOT(addLanguagesToContextMenu())));
        mainWidget = deviceFactory(this, io);
        mainWidget->setGeometry(viewRect);
        chooseLanguageFromLocale();
        // Queued: the device root emits rebooted() from inside its own
        // screens, which reboot() deletes.
        if (mainWidget->metaObject()->indexOfSignal("rebooted()") >= 0)
            ASSERT(connect(mainWidget, SIGNAL(rebooted()), this, SLOT(reboot()), Qt::QueuedConnection));
        ASSERT(connect(popupMenu, SIGNAL(newTranslationFile(QString)), &io->basics(),
                       SLOT(replaceTranslation(QString))));
        mainWidget->show();
        update();
    } else {
        if (mainWidget) {
            Icc::VentilatorStatus s;
            s.devState = 4;
            s.shutdown = 1;
            if (SimIoManager* io = layer())
                emit io->event_stateChanged(s);
            deleteDevice();
            delete global::io;
        }
        update();
    }
}

void Skin::deleteDevice()
{
    QWidget* w = mainWidget;
    mainWidget = nullptr;
    if (SimIoManager* io = layer())
        io->main = nullptr;
    delete w;
}

void Skin::reboot()
{
    if (mainWidget)
        deleteDevice();
    delete global::io;
    switchOnOff(false);
}

void Skin::simulateM4Errors()
{
    toggleToolWindow(m4Widget);
}

void Skin::simulateSlowSensors()
{
    toggleToolWindow(slowSensorsWidget);
}

void Skin::toggleToolWindow(QWidget* tool)
{
    if (tool->isVisible()) {
        tool->hide();
        return;
    }
    // Beside the device where the screen has room, never off the screen.
    // The M4 window opens whole, its names readable, over the patient
    // window or part of the device where it must.
    if (tool == m4Widget)
        ToolWindows::placeWhole(tool, this, patientContainer);
    else
        ToolWindows::placeBeside(tool, this, patientContainer);
    tool->show();
    ToolWindows::keepOnScreen(tool);
}
