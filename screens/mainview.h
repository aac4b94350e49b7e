#pragma once

#include <QTimer>
#include <QWidget>
#include <list>

#include "basics/basicspath.h"
#include "basics/i18nstring.h"
#include "device/ml.h"
#include "operator/datetimemanager.h"
#include "screens/bargraph.h"
#include "screens/encoderfields.h"
#include "screens/measurefields.h"
#include "screens/modepopup.h"
#include "simulator/tlt.h"

class MenuWidget;

// The ventilation screen: pressure bar graph, measured values, the six
// knob-editable settings and the mode popup; "D" opens the user menu with
// the emergency restart, the mode change with its confirmation, the alarm
// limits and the device settings (mainmenu.cpp).
class MainView : public QWidget
{
    Q_OBJECT
public:
    explicit MainView(QWidget* parent);
    ~MainView() override;

    std::list<TLT::Test> textLengthTests();

    // For screens and tests.
    MenuWidget* getMainMenu() const { return mainMenu; }
    MenuWidget* getConfirmPresetsMenu() const { return confirmPresetsMenu; }
    EncoderFields& getEncoderFields() { return encoderFields; }
    MeasureFields& getMeasureFields() { return measureFields; }
    ModusPopup& getModusPopup() { return modusPopup; }
    QTimer& getMainMenuTimer() { return mainMenuT; }
    QTimer& getConfirmPresetsMenuTimer() { return confirmPresetsMenuT; }
    QTimer& getMuteButtonPressTimer() { return muteButtonPressTimer; }

public slots:
    // Shows the view for ventilation; called once after construction.
    void show();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void longMuteButtonPress();
    void closeMainMenu();
    void mainMenuItemSelected(const BasicsPath& gid);
    void handleEmergencySelection(const BasicsPath& p);
    void handleMainMenuSubMenuOpened(const BasicsPath& path);
    void loadEmergency();
    void confirmPresets(ML::VentMode vModeNew, const I18nString& title);
    void confirmPresetsItemSelected(const BasicsPath& gid);
    void closeConfirmPresetsMenu(bool confirm);
    void closePresetsMenu();

private:
    void updateEncoderFields();
    // The first visible field, or the next selectable one after it: a field
    // that only stands in its place (vt in CPAP + PS) shows no focus.
    void focusEncoderField();
    void updateHighFrequencyLimit(bool fromMeasurement);
    void openMainMenu();
    MenuWidget* createMainMenu();
    MenuWidget* createConfirmPresetsMenu(const I18nString& title);

    ModusPopup modusPopup;
    EncoderFields encoderFields;
    MenuWidget* mainMenu = nullptr;
    MenuWidget* confirmPresetsMenu = nullptr;
    QTimer mainMenuT;
    QTimer confirmPresetsMenuT;
    MeasureFields measureFields;
    Bargraph bargraph;
    DateTimeManager dateTimeManager;
    QTimer muteButtonPressTimer;
};
