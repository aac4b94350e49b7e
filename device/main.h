#pragma once

#include <QTimer>
#include <QWidget>

#include "basics/i18nstring.h"
#include "basics/keycombinationdetector.h"
#include "device/icc.h"
#include "screens/infooverlay.h"
#include "service/serviceinterpreter.h"
#include "settings/settingmanager.h"

class BasicSetting;
class VentilationMode;

// The device software's root widget, the 480 x 272 display. Its host (the
// skin) creates it once the input/output layer exists and deletes it when
// the device is switched off. It owns the setting manager and the service
// interpreter, starts the device, shows one of: a slide show, the
// ventilation root, the operator or service menu, or the update screen, and
// turns the co-processor's status and the settings' changes into event-log
// entries.
class Main : public QWidget
{
    Q_OBJECT
public:
    explicit Main(QWidget* parent);
    ~Main() override;

    // For the host and for tests.
    VentilationMode* getVentilationMode() const { return ventilationMode; }
    QWidget* getOperatingMode() const { return operatingMode; }
    bool isServiceMenuOpen() const { return operatingMode && operatingModeIsService; }
    QWidget* getUpdateMode() const { return updateMode; }
    InfoOverlay& getInfoOverlay() { return infoOverlay; }
    QTimer& getInfoOverlayTimer() { return infoOverlayTimer; }
    int getBlowerRuntime() const { return blowerRuntime; }
    int getFilterRuntime() const { return filterRuntime; }
    ServiceInterpreter& getServiceInterpreter() { return serviceInterpreter; }

    // The status pattern of the key-status file that asks for the operator
    // menu at start: four keys, "1" held.
    static constexpr const char* operatorMenuKeyPattern = "0110";

    // What the end of a software update writes: total uptime, settings, and
    // the power event 1003. Public for the update screen's factory.
    void fwUpdateDone();

signals:
    void rebooted();

public slots:
    QWidget* fwUpdate(I18nString title, QString fwFile);
    QWidget* fwUpdate(I18nString title);
    void enterOMode(bool isServiceMode);
    void enterVMode();
    void setInfoOverlayText();
    void saveSettings() const;
    void debugBitsChanged(Icc::VentilatorStatus s);
    void serviceBitsChanged(Icc::VentilatorStatus s);
    void errorBitsChanged(Icc::VentilatorStatus s);

private slots:
    void updateAllWidgets();
    void stateChanged(Icc::VentilatorStatus v);
    void screenshot();
    void start();
    void onBlowerAged();
    void onFilterAged();
    void settingChanged(const BasicSetting& setting, int oldVal);
    void powerLedsChanged(Icc::VentilatorStatus ventStatus);

protected:
    void keyPressEvent(QKeyEvent* e) override;

    // Where the screens of the menus and the update are built. Each returns
    // the new screen as a child of this widget, already shown, with its
    // signals connected (close() to enterVMode() and saveSettings(),
    // fwUpdate(title) to fwUpdate(title); rebooted() to rebooted(),
    // fwUpdateDone(bool) to the update's end below); null while this build
    // has no such screen, which leads back to the ventilation root.
    virtual QWidget* createOperatorMode(bool isServiceMode);
    virtual QWidget* createUpdateMode(const I18nString& title, const QString& fwFile);

private:
    void releaseScreens();
    void logNewBits(uint32_t oldBits, uint32_t newBits, int kind);

    SettingManager settingManager;
    ServiceInterpreter serviceInterpreter;
    KeyCombinationDetector keyCombinationDetector;
    InfoOverlay infoOverlay;
    VentilationMode* ventilationMode = nullptr;
    QWidget* operatingMode = nullptr;
    bool operatingModeIsService = false;
    QWidget* updateMode = nullptr;
    Icc::VentilatorStatus lastStatus;
    int blowerRuntime = 0;
    int filterRuntime = 0;
    QTimer infoOverlayTimer;
};
