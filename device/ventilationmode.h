#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <list>

#include "alarms/alarmmanager.h"
#include "alarms/alarmnotifier.h"
#include "basics/logentries.h"
#include "device/icc.h"
#include "device/ml.h"
#include "device/statusline.h"
#include "settings/patientpresets.h"
#include "simulator/tlt.h"

class BasicSetting;
class MainView;
class NumberEditor;
class StartView;

// The root widget of the ventilation side: status line, alarm bar and one
// view below them (start view, main view, function test, code entry). While
// the input/output layer holds a device error it shows no view and paints
// the yellow device-error screen instead. It owns every alarm.
//
// Access codes, all compared as the base-36 number of four cells:
//   operator code  "settings/pinOpMode" written as four decimal digits
//   master code    configuration value "settings/opModeMasterCode" (event 5001)
//   service code   "settings/pinSMode"
class VentilationMode : public QWidget
{
    Q_OBJECT
public:
    explicit VentilationMode(QWidget* parent);
    ~VentilationMode() override;

    // The start view, or the device-error screen while an error is held.
    void showInitialView();
    void showStartView();
    // Stores the last patient's values while the main view is open.
    void saveLastPatient();
    static void storeLastPatient();

    // Sets the patient type and the ventilation mode, then loads every
    // setting's emergency preset (its IPPV entry) for that patient type.
    // The mode only sets the mode setting.
    static void applyPatientPresets(PatientPresets::PATIENT type, ML::VentMode mode);
    // Carries every setting from the old to the new mode for the current
    // patient type, then re-runs the limit rules of a mode change. With
    // previews open the changes land in the previews.
    static void applyModeChange(ML::VentMode oldMode, ML::VentMode newMode);

    std::list<TLT::Test> textLengthTests() const;

    // The master code as the code entry reads it; -1 when none is configured.
    static int masterCodeValue();
    // The error numbers the yellow screen shows: the device error's codes,
    // then 2000 + each set bit of `devErrBits`, at most six.
    static QStringList errorNumbers(const std::list<int>& codes, uint32_t devErrBits);

    // For the device root and for tests.
    StatusLine& getStatusLine() { return statusLine; }
    AlarmManager& getAlarmManager() { return m_alarmManager; }
    AlarmNotifier& getAlarmNotifier() { return m_alarmNotifier; }
    StartView* getStartView() const { return startView; }
    MainView* getMainView() const { return mainView; }
    QWidget* getFunctionTestView() const { return functionTestView; }
    NumberEditor* getCodeDialog() const { return codeDialog; }
    QLabel& getMessageLabel() { return messageLabel; }
    QLabel& getInstructionsIcon() { return instructionsIcon; }
    QLabel& getServiceIcon() { return serviceIcon; }
    QLabel& getErrorNumbersLabel() { return errorNumbersLabel; }
    QTimer& getEnterCodeTimer() { return enterCodeTimer; }
    QTimer& getOnStateCheckTimer() { return onStateCheckTimer; }
    // 10000 ms on the device; tests shorten it.
    int onStateCheckDelay = 10000;

signals:
    void enterOMode(bool isServiceMode);

public slots:
    void openCodeDialog();

private slots:
    void showFunctionTest();
    void showMainView();
    void enterDeviceError(const LogEntry_Error& error);
    void reopenStartView();
    void checkVentilationOnState(const Icc::VentilatorStatus& ventilatorStatus);
    void verifyCode(bool successful);
    void logKaloTriggerChanged(const Icc::VentilatorStatus& ventilatorStatus);
    void logVModeChange(const BasicSetting& setting, int oldValue);
    void startOnStateSupervision();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // Builds the device self test and connects its finished() to
    // reopenStartView(); null while this build has none, which leads back
    // to the start view.
    virtual QWidget* createFunctionTest();

private:
    void removeViews();
    void deleteStartView();

    StatusLine statusLine;
    AlarmManager m_alarmManager;
    AlarmNotifier m_alarmNotifier;
    StartView* startView = nullptr;
    MainView* mainView = nullptr;
    QWidget* functionTestView = nullptr;
    NumberEditor* codeDialog = nullptr;
    QLabel messageLabel;
    QLabel instructionsIcon;
    QLabel serviceIcon;
    QLabel errorNumbersLabel;
    QTimer enterCodeTimer;
    QTimer onStateCheckTimer;
    // Uptime in ms of the last mute-key press; -1 before the first.
    qint64 mutePressTime = -1;
    bool onStateSupervised = false;
};
