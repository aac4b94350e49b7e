#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

#include <QObject>
#include <QString>

#include "basics/basiciomanager.h"
#include "device/calibrationrecords.h"
#include "device/icc.h"
#include "device/ml.h"
#include "device/overallversion.h"
#include "device/sensor.h"
#include "device/watchdog.h"
#include "service/tcpconnections.h"

class BTAdapter;
class KaloProcess;
class LogEntry;
class LogEntry_Error;
class Main;
class QIODevice;
class QWidget;

// Identity and versions of the device.
struct VersionInfo
{
    uint32_t deviceId = 0;  // filled by a hardware layer; Main logs it at start
    uint32_t mainboard = 0; // mainboard serial number
    QString epc = QStringLiteral("-");     // this software's version ("2_1" once built)
    QString m4 = QStringLiteral("-");      // co-processor firmware version
    QString overall = QStringLiteral("-"); // name of the chosen version-table row
    bool approved = false;                 // that row is marked approved
};

// The device software's one door to the hardware: co-processor commands and
// records, sound, LEDs, clock, SD card, processes and the service port. Every
// operation here is the inert default of a device without hardware; an
// input/output layer derives from it and overrides what it can serve.
//
// Status signals carry a copy of the record that already holds the new
// value; the stored record is replaced only after the emission returns, so
// receivers use the argument, not getVStatus().
class IoManager : public BasicIoManager
{
    Q_OBJECT
public:
    explicit IoManager(const QString& bxmlFile = QStringLiteral(":basics.bxml"),
                       const QString& languagePrefix = QStringLiteral(":language"));
    ~IoManager() override;

    // global::io as an IoManager; null while there is none.
    static IoManager* instance();

    // Logs device error 2503, calls prepareExit() and ends the program with
    // exit code -1.
    void fatal() override;
    quint64 uptimeSeconds() { return uptimeMsecs() / 1000; }

    // The event-log sink: the entry's line at level 0 behind "[status A]",
    // "[status B]" or "[status C]". May be called from the copy thread.
    virtual void reportStatusMessage(const LogEntry& entry);
    virtual bool isOnDeviceSimulation() const;
    // Private per-user data directory (mode 0700), or $BREVANTO_DATA_DIR;
    // created when missing. Safe from any thread.
    virtual QString dataDirectory() const;
    // What the default dataDirectory() returns.
    static QString defaultDataDirectory();
    virtual QString sdCardPath() const;
    // Called once when the settings exist: opens the service port.
    virtual void settingsReady();
    // 1 low, 2 medium, 3 high, 4 speaker test, 5 silent.
    virtual void playAlarmSound(int tone);
    // 0 blink, 1 on, 2 off.
    virtual void setAlarmLed(int mode);
    virtual uint32_t readSerialMainboard() const;
    virtual bool writeSerialMainboard(uint32_t serial) const;
    virtual uint32_t deviceId() const;
    virtual uint32_t generateDeviceId() const;
    virtual void setAlarmVolume(int percent);
    virtual bool saveCalibration();
    virtual void sendCommand(const Icc::Cmd& cmd);
    // A co-processor command asked for over the service port. It must never
    // hold up the device's own commands; false when it is refused because
    // too many such commands wait already.
    virtual bool sendServiceCommand(const Icc::Cmd& cmd);
    // How many more such commands sendServiceCommand would take now; the
    // service interpreter reads no further request while there is no room.
    virtual int serviceCommandRoom() const;
    virtual void readSpiRegister(int address, int value);
    virtual void requestSensorStream(Sensor sensor);
    virtual void removeSensorStream(Sensor sensor);
    virtual void powerOff();
    virtual void reboot();
    virtual void prepareExit();
    virtual void clearStatusLog();
    virtual void prepareShutdown();
    virtual void finishLogs();
    // 0 mounted (`mountDirectory` set), 22 checksum error, else failure. The
    // default mounts nothing and returns -1.
    virtual int mountUpdateImage(const QString& image, const char** mountDirectory);
    virtual void unmountUpdateImage();
    // (true, false) read-only, (true, true) writable, (false, false) unmount.
    virtual bool mountSdCard(bool mount, bool writable);
    virtual bool isSdCardMounted() const;
    virtual bool isSdCardInserted() const;
    // Returns the exit status; the default runs nothing and returns -1. No
    // layer of this program hands the text to a shell.
    virtual int systemCommand(const char* command);
    virtual bool setSystemTime(time_t secondsSince1970);
    // Local time of the system clock; true when the clock holds a time.
    virtual bool currentTime(struct tm& out) const;
    // A new process object without parent, owned by the caller.
    virtual KaloProcess* newProcess();
    virtual BTAdapter* getBTAdapter();

    const Icc::VentilatorStatus& getVStatus() const { return vStatus; }
    const Icc::BatteryInfo& getBatteryInfo() const { return batteryInfo; }
    const Icc::SlowSensors& getSlowSensors() const { return slowSensors; }

    // "settings/uptime" plus the whole seconds since construction.
    int totalUptime();
    // Command 106 with on-state Service, then 121 with `pa` as float.
    void requestDiffPressure(float pa);
    // Whether the collapsed first line of the key-status file equals
    // `pattern`; false when the file cannot be read.
    static bool checkKeyStatus(const QString& pattern);
    static bool checkKeyStatus(const QString& pattern, const QString& statusFile);
    static const char* keyStatusFile() { return "/sys/class/input/input0/status"; }

    // Takes the result of a version-table lookup.
    void setOverallVersion(const OverallVersion& v);

    // While held, what screens send out is dropped: co-processor commands,
    // sensor-stream requests, tones, the alarm LED, event-log entries and
    // device errors. A tool that builds screens only to read their texts
    // holds them, so the running device stays as it was.
    void holdScreenOutputs(bool hold) { screenOutputsHeld = hold; }
    bool areScreenOutputsHeld() const { return screenOutputsHeld; }

    VersionInfo versions;
    // This software's version as the settings file and the power entries
    // write it ("2_1"; "-" while the layer is being built).
    const QString& softwareVersion{versions.epc};
    // The flow calibration and zero-offset records, reached through Sensor.
    CalibrationData calibration;
    bool isLiveSystem = false;
    bool isSimulation = false;
    // The device root, set by whoever creates it.
    Main* main = nullptr;
    // Disabled until enable(); Main::start enables it on a device.
    Watchdog watchdog;

public slots:
    virtual void takeScreenShot(QWidget* widget);
    virtual void requestSlowSensors();
    virtual void flushLogs();

    // Adds the whole seconds since construction to "settings/uptime".
    void saveTotalUptime();
    // Records a device error of the 2500 series; emits deviceError once per
    // new code.
    void reportDeviceError(const LogEntry_Error& e);
    // The device error in force, null when none was reported.
    const LogEntry_Error* isDeviceError() const { return currentDeviceError; }

signals:
    void timeChanged(const tm& time);
    void deviceError(const LogEntry_Error& e);
    void newSensorData(const InputDataHdr& inputData);
    void event_commandReply(const Icc::CmdReply& reply);
    void event_WDfeed();
    void event_blowerAged();
    void event_alarmsChanged(const Icc::VentilatorStatus& s);
    void event_serviceBitsChanged(const Icc::VentilatorStatus& s);
    void event_debugBitsChanged(const Icc::VentilatorStatus& s);
    void event_devErrBitsChanged(const Icc::VentilatorStatus& s);
    void event_stateChanged(const Icc::VentilatorStatus& s);
    void event_profInfoChanged(const Icc::VentilatorStatus& s);
    void event_ventPhaseChanged(const Icc::VentilatorStatus& s);
    void event_kaloTriggerChanged(const Icc::VentilatorStatus& s);
    void event_accessoryDeviceChanged(const Icc::VentilatorStatus& s);
    void event_powerLedsChanged(const Icc::VentilatorStatus& s);
    void event_inspSourceChanged(const Icc::VentilatorStatus& s);
    void event_BatteryInfo(const Icc::BatteryInfo& info);
    void event_SlowSensors(const Icc::SlowSensors& sensors);
    void event_powerinfo(const PowerInfo& p);
    void newServiceData(QIODevice& io);
    // A waiting service command went on to the co-processor: there is room
    // for another.
    void event_serviceCommandTaken();
    void metronomePlayDone(int count);

protected slots:
    // Entry points of a simulated layer; each requires isSimulation and
    // publishes only a change.
    void simulateVentilationphase(bool stateInspiration);
    void simulateAlarms(uint32_t alarms, uint32_t remainingSecondsToPowerDown = 0);
    void simulateErrors(uint32_t errors);
    void simulateServiceErrors(uint32_t errors);
    void simulateDebugErrors(uint32_t errors);
    void simulateOnState(ML::OnState os);
    void resetDeviceError();

protected:
    using StatusSignal = void (IoManager::*)(const Icc::VentilatorStatus&);
    // Emits `signal` with `next`, then makes `next` the stored record.
    void publishStatus(StatusSignal signal, const Icc::VentilatorStatus& next);

    // The persisted total uptime: "settings/uptime" of the setting manager
    // (0 and no effect while there is none).
    virtual int storedUptime() const;
    virtual void setStoredUptime(int seconds);

    Icc::VentilatorStatus vStatus;
    Icc::BatteryInfo batteryInfo;
    Icc::SlowSensors slowSensors;
    BTAdapter* btAdapter = nullptr;
    TcpConnections tcpConnections;

private:
    bool simulationOnly();
    // Publishes `value` as the new `word` when it differs.
    void simulateWord(uint32_t Icc::VentilatorStatus::*word, uint32_t value, StatusSignal signal);

    LogEntry_Error* currentDeviceError = nullptr;
    // Read by the copy thread's event-log entries too.
    std::atomic<bool> screenOutputsHeld{false};
};
