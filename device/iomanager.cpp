/*
 * Implements the base input/output layer that works with no hardware behind it: most operations do
 * nothing or return a fixed failure or empty value, and a derived layer overrides what it can
 * serve. What works here is the private data directory, the service port, local time, the
 * key-status check and the total uptime. The simulate slots share one path: they require
 * isSimulation, compare the request with vStatus, change a copy and pass it to publishStatus(),
 * which emits before it stores. The constructor only prepares the service port; settingsReady()
 * opens it later.
 */
#include "device/iomanager.h"

#include <limits>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "basics/log.h"
#include "basics/paths.h"
#include "operator/kaloprocess.h"
#include "settings/settingmanager.h"

namespace {

void registerMetaTypes()
{
    // The names must match the spelling used in signal signatures, because queued connections look
    // argument types up by name.
    qRegisterMetaType<Icc::Cmd>("Icc::Cmd");
    qRegisterMetaType<Icc::CmdReply>("Icc::CmdReply");
    qRegisterMetaType<Icc::VentilatorStatus>("Icc::VentilatorStatus");
    qRegisterMetaType<Icc::SlowSensors>("Icc::SlowSensors");
    qRegisterMetaType<Icc::BatteryInfo>("Icc::BatteryInfo");
    qRegisterMetaType<PowerInfo>("PowerInfo");
    qRegisterMetaType<InputDataHdr>("InputDataHdr");
    qRegisterMetaType<ML::OnState>("ML::OnState");
    qRegisterMetaType<Sensor>("Sensor");
}

// Creates `path` (and its parents) with only the owner allowed in. An
// existing directory is left as it is.
bool makePrivateDirectory(const QString& path)
{
    // Only the last component is made with mkdir(), since mkpath() takes no mode. The closing
    // exists() accepts a directory that another thread created between the first check and
    // mkdir(), while a plain file of that name still gives false.
    QDir dir(path);
    if (dir.exists())
        return true;
    const QString parent = QFileInfo(dir.absolutePath()).path();
    if (!QDir().mkpath(parent))
        return false;
    // mkdir with the mode itself: no moment in which the directory is open
    // to others.
    return ::mkdir(QFile::encodeName(dir.absolutePath()).constData(), S_IRWXU) == 0 || dir.exists();
}

} // namespace

IoManager::IoManager(const QString& bxmlFile, const QString& languagePrefix)
    : BasicIoManager(bxmlFile, languagePrefix), tcpConnections(this)
{
    registerMetaTypes();
    batteryInfo.valid = 0;
    // The command line can be read only through an application object; without one the interface
    // setting of tcpConnections stays at its default.
    if (QCoreApplication::instance())
        tcpConnections.setAnyInterface(QCoreApplication::arguments().contains(QStringLiteral("--service-any")));
    ASSERT(connect(&tcpConnections, SIGNAL(newServiceData(QIODevice&)), this, SIGNAL(newServiceData(QIODevice&))));
    // softwareVersion is a reference to this string, so it reads "-" up to here and the real
    // version afterwards.
    versions.epc = QString::fromLatin1(SOFTWARE_VERSION);
}

IoManager::~IoManager()
{
    // Cleared first, so that whatever resetDeviceError() sets off finds no device root.
    main = nullptr;
    resetDeviceError();
}

IoManager* IoManager::instance()
{
    // Also null when global::io holds an object that is not an IoManager.
    return qobject_cast<IoManager*>(global::io);
}

bool IoManager::isOnDeviceSimulation() const
{
    return isSimulation;
}

QString IoManager::dataDirectory() const
{
    return defaultDataDirectory();
}

QString IoManager::defaultDataDirectory()
{
    // An empty variable counts as unset. A directory named by the variable keeps the permissions
    // it already has.
    QString dir = qEnvironmentVariable("BREVANTO_DATA_DIR");
    if (dir.isEmpty()) {
        // Never the shared temporary directory: the settings hold the access
        // codes.
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/brevanto");
        // makePrivateDirectory() leaves an existing directory as it is, so one with wider
        // permissions is narrowed to the owner here.
        if (QFileInfo::exists(dir))
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // "/data//" becomes "/data", while a lone "/" is kept by the size check.
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    // A failure is only logged and the path is returned all the same, so callers notice it when
    // they open a file there.
    if (!makePrivateDirectory(dir))
        LOG(3, "cannot create the data directory %s", qPrintable(dir));
    return dir;
}

QString IoManager::sdCardPath() const
{
    return QString();
}

void IoManager::settingsReady()
{
    // The relay to newServiceData has been connected since construction, so data of the very first
    // connection are passed on.
    ASSERT(tcpConnections.listen());
}

void IoManager::playAlarmSound(int) {}
void IoManager::setAlarmLed(int) {}

uint32_t IoManager::readSerialMainboard() const
{
    return 0;
}

bool IoManager::writeSerialMainboard(uint32_t) const
{
    return false;
}

uint32_t IoManager::deviceId() const
{
    return 0;
}

uint32_t IoManager::generateDeviceId() const
{
    return 0;
}

void IoManager::setAlarmVolume(int) {}

bool IoManager::saveCalibration()
{
    return true;
}

// requestDiffPressure() and the default sendServiceCommand() both go through this method, so a
// layer that overrides it receives their commands too.
void IoManager::sendCommand(const Icc::Cmd&) {}

bool IoManager::sendServiceCommand(const Icc::Cmd& cmd)
{
    sendCommand(cmd);
    return true;
}

int IoManager::serviceCommandRoom() const
{
    // The default sendServiceCommand() passes each command on at once and queues none, so room
    // never runs out.
    return std::numeric_limits<int>::max();
}
void IoManager::readSpiRegister(int, int) {}
void IoManager::requestSensorStream(Sensor) {}
void IoManager::removeSensorStream(Sensor) {}
void IoManager::powerOff() {}
void IoManager::reboot() {}
void IoManager::prepareExit() {}
void IoManager::clearStatusLog() {}
void IoManager::prepareShutdown() {}
void IoManager::finishLogs() {}

int IoManager::mountUpdateImage(const QString&, const char**)
{
    return -1;
}

void IoManager::unmountUpdateImage() {}

bool IoManager::mountSdCard(bool mount, bool writable)
{
    return mount && writable;
}

bool IoManager::isSdCardMounted() const
{
    return false;
}

bool IoManager::isSdCardInserted() const
{
    return false;
}

int IoManager::systemCommand(const char*)
{
    return -1;
}

bool IoManager::setSystemTime(time_t)
{
    return false;
}

bool IoManager::currentTime(struct tm& out) const
{
    // localtime_r() fills the caller's struct instead of a shared static buffer, so calls from
    // several threads do not overwrite each other's result.
    const time_t now = time(nullptr);
    return localtime_r(&now, &out) != nullptr;
}

KaloProcess* IoManager::newProcess()
{
    return new KaloProcess();
}

BTAdapter* IoManager::getBTAdapter()
{
    return btAdapter;
}

void IoManager::takeScreenShot(QWidget*) {}
void IoManager::requestSlowSensors() {}
void IoManager::flushLogs() {}

int IoManager::totalUptime()
{
    return storedUptime() + int(uptimeMsecs() / 1000);
}

void IoManager::saveTotalUptime()
{
    setStoredUptime(totalUptime());
}

void IoManager::requestDiffPressure(float pa)
{
    // The on-state goes out before the pressure. withFloat() sends the bits of the float, not a
    // rounded integer: 1.0 travels as 0x3F800000.
    sendCommand(Icc::Cmd(106, ML::Service));
    sendCommand(Icc::Cmd::withFloat(121, pa));
}

bool IoManager::checkKeyStatus(const QString& pattern)
{
    return checkKeyStatus(pattern, QString::fromLatin1(keyStatusFile()));
}

bool IoManager::checkKeyStatus(const QString& pattern, const QString& statusFile)
{
    QFile file(statusFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // At most 256 bytes are taken, and simplified() trims the ends and collapses inner white
    // space: "  a   b\n" compares as "a b". An empty file gives an empty line, which equals only
    // an empty pattern.
    QByteArray line = file.readLine(256).simplified();
    // Text from the first NUL byte on is not compared.
    const int nul = line.indexOf('\0');
    if (nul >= 0)
        line.truncate(nul);
    return QString::fromLatin1(line) == pattern;
}

void IoManager::setOverallVersion(const OverallVersion& v)
{
    versions.approved = v.approved;
    versions.overall = v.name;
}

bool IoManager::simulationOnly()
{
    // The assertion reports the misuse; the returned flag lets the caller leave before it touches
    // the status record.
    ASSERT(isSimulation);
    return isSimulation;
}

void IoManager::publishStatus(StatusSignal signal, const Icc::VentilatorStatus& next)
{
    // Receivers still see the previous record through getVStatus().
    const Icc::VentilatorStatus copy = next;
    // Receivers called directly must not publish another status change from here: the assignment
    // below would put this older record back over theirs.
    emit(this->*signal)(copy);
    vStatus = copy;
}

void IoManager::simulateAlarms(uint32_t alarms, uint32_t remainingSecondsToPowerDown)
{
    // The alarm word alone decides whether there is a change; a different remaining time with the
    // same alarms is not published.
    if (!simulationOnly() || alarms == vStatus.alarms)
        return;
    Icc::VentilatorStatus next = vStatus;
    next.alarms = alarms;
    next.remainingSecondsToPowerDown = remainingSecondsToPowerDown;
    publishStatus(&IoManager::event_alarmsChanged, next);
}

// `word` selects the field to compare and replace, so `signal` must be the one that announces that
// same field.
void IoManager::simulateWord(uint32_t Icc::VentilatorStatus::*word, uint32_t value, StatusSignal signal)
{
    if (!simulationOnly() || vStatus.*word == value)
        return;
    Icc::VentilatorStatus next = vStatus;
    next.*word = value;
    publishStatus(signal, next);
}

void IoManager::simulateErrors(uint32_t errors)
{
    simulateWord(&Icc::VentilatorStatus::devErrBits, errors, &IoManager::event_devErrBitsChanged);
}

void IoManager::simulateServiceErrors(uint32_t errors)
{
    simulateWord(&Icc::VentilatorStatus::serviceBits, errors, &IoManager::event_serviceBitsChanged);
}

void IoManager::simulateDebugErrors(uint32_t errors)
{
    simulateWord(&Icc::VentilatorStatus::debugBits, errors, &IoManager::event_debugBitsChanged);
}

void IoManager::simulateOnState(ML::OnState os)
{
    if (!simulationOnly() || os == vStatus.onState)
        return;
    Icc::VentilatorStatus next = vStatus;
    next.onState = os;
    publishStatus(&IoManager::event_stateChanged, next);
}

void IoManager::simulateVentilationphase(bool stateInspiration)
{
    if (!simulationOnly())
        return;
    // From phase 0 or 5 only a request for expiration passes and gives 1; from 1 only a request
    // for inspiration passes and gives 5. The first accepted request after start is therefore
    // expiration, and repeated requests are dropped.
    const bool expiring = vStatus.ventPhase == 1;
    // A request for inspiration counts only while the phase is expiration.
    if (stateInspiration != expiring)
        return;
    Icc::VentilatorStatus next = vStatus;
    next.ventPhase = stateInspiration ? 5 : 1;
    publishStatus(&IoManager::event_ventPhaseChanged, next);
}

namespace {
Setting* uptimeSetting()
{
    // Looked up at each call rather than kept, since the setting manager may not exist yet; both
    // callers handle null.
    return global::settingManager ? global::settingManager->getSetting(PATH::settings_uptime, true) : nullptr;
}
} // namespace

int IoManager::storedUptime() const
{
    const Setting* s = uptimeSetting();
    return s ? s->get() : 0;
}

void IoManager::setStoredUptime(int seconds)
{
    if (Setting* s = uptimeSetting())
        s->set(seconds);
}
