#pragma once

#include <QRect>
#include <QTimer>
#include <QWidget>
#include <list>

#include "device/icc.h"
#include "simulator/tlt.h"
#include "widgets/alternateimage.h"

class Alarm;
class BasicSetting;
class ButtonWidget;
class QPainter;

// The 480 x 34 strip at the top of the ventilation screens and of the
// operator and service menus. Left to right: the ventilation mode on a
// button, the oxygen gas type, the blinking maintenance symbol, the alarm
// mute state, the clock and the battery with its charging state.
//
// The reduced form (operator and service menus, function test) hides the mode
// button and draws neither mute state nor gas type.
class StatusLine : public QWidget
{
    Q_OBJECT
public:
    StatusLine(QWidget* parent, bool reduced);
    ~StatusLine() override;

    void setReduced(bool reduced);
    bool isReduced() const { return reduced; }

    // The battery picture for a record, by state of charge and the battery
    // alarms; the "-charge" form while charging is indicated.
    const AlternateImage& getBatImage(const Icc::BatteryInfo& bi) const;
    void drawGasType(QPainter& painter) const;
    // One record per ventilation mode for the mode button.
    std::list<TLT::Test> textLengthTests() const;

    // State for the owner and for tests.
    ButtonWidget* modeButton() const { return modus; }
    const AlternateImage& batteryPicture() const { return batteryImage; }
    bool isMuteShown() const { return muted; }
    bool isMaintenanceVisible() const { return maintenanceVisible; }
    bool isMaintenanceBlinkOn() const { return maintenanceBlink; }
    // "hh:mm" as painted.
    QString clockText() const;
    QRect clockRect() const;
    const QTimer& clockTimer() const { return m_clockTimer; }
    const QTimer& blinkTimer() const { return maintenanceTimer; }
    static bool isChargingIndicated() { return chargingIndicated; }

    // Set directly by the ventilation root, which repaints afterwards.
    // While set the maintenance symbol is neither shown nor blinking.
    bool maintenanceHidden = true;
    bool gasTypeVisible = false;

signals:
    void modusSelected();

public slots:
    void setMuteIcon(bool yes);
    void setGasTypeVisible(bool visible);
    // Follows the battery alarms 4001, 4002, 4003 and 4006; takes effect
    // with the next battery record.
    void alarmChanged(Alarm* alarm);

private slots:
    void chargingStatusChanged(const Icc::VentilatorStatus& status);
    void updateTimeDisplay();
    void maintenanceTimeoutEvent();
    void settingChanged(const BasicSetting& s, int oldValue = 0);
    void batteryChanged(const Icc::BatteryInfo& bi);
    void handleMaintenanceVisibility();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ButtonWidget* modus;
    bool muted = false;
    QRect muteRect;
    QRect maintenanceRect;
    AlternateImage batteryImage;
    QRect batteryRect;
    QTimer m_clockTimer;
    QTimer maintenanceTimer;
    bool maintenanceBlink = false;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool reduced;
    bool batteryNearEmpty = false;
    bool batteryWeak = false;
    bool batteryDefective = false;
    bool batteryDefectiveNoBN = false;
    bool maintenanceVisible = false;

    // Shared by every status line: the last power-LED event showed charging.
    static bool chargingIndicated;
};
