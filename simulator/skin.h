#pragma once

#include <QEvent>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>

class BRSimM4Widget;
class BRSimSlowSensorsWidget;
class PatientSimulator;
class PopupMenuController;
class SimIoManager;

// The picture of the device housing with the device's display in it. Clicks
// and wheel turns on its key areas become key events for the device, its
// LEDs are painted over the picture, and the power area switches the
// simulated device on and off (held 2000 ms) and quits (held 1000 ms
// longer). It owns the input/output layer and the device root while the
// device is on, and creates the patient window and the debug windows.
class Skin : public QWidget
{
    Q_OBJECT
public:
    struct KeyArea
    {
        QString name;
        QRect rect;
        int key = 0;
        Qt::CursorShape cursor = Qt::PointingHandCursor;
    };

    // Builds the device root in the display rectangle of `skin`; the
    // default makes `Main` (a black placeholder in builds without it).
    using DeviceFactory = std::function<QWidget*(Skin* skin, SimIoManager* layer)>;

    Skin(QWidget* parent, const QString& skinFile, bool tools, DeviceFactory factory = DeviceFactory());
    ~Skin() override;

    void switchOnOff(bool on);
    void simulateM4Errors();
    void simulateSlowSensors();

    // The device language for a system locale ("de_AT") among the language
    // setting's value names in ascending value order ("deDE", "enUS", ...):
    // the exact name, else the first with the same two letters, else "enUS".
    static QString languageForLocale(const QString& localeName, const QStringList& valueNames);

    // The device root while the device is on, else null.
    QWidget* device() const { return mainWidget; }
    SimIoManager* layer() const;
    QWidget* patientWindow() const { return patientContainer; }
    PatientSimulator* patientSimulator() const { return patient; }
    BRSimM4Widget* m4Window() const { return m4Widget; }
    BRSimSlowSensorsWidget* slowSensorsWindow() const { return slowSensorsWidget; }
    PopupMenuController* contextMenu() const { return popupMenu; }
    const QList<KeyArea>& keyAreas() const { return areas; }
    QRect displayRect() const { return viewRect; }
    bool alarmLedOn() const { return alarmLed; }

    // Hold times of the power area (tests shorten them).
    void setPowerHoldTimes(int offMs, int quitMs);

    // Where the locale's name comes from (tests pin it).
    static std::function<QString()> systemLocaleName;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private slots:
    void powerButtonTimer();
    void reboot();
    void lightAlarmLed(bool on);

private:
    void loadSkin(const QString& skinFile);
    int areaAt(const QPoint& p) const;
    void postKey(QEvent::Type type, int key);
    // Ends the press of the held area: posts its key's release.
    void releaseHeldArea();
    // Shows a debug window (placed on the screen) or hides it.
    void toggleToolWindow(QWidget* tool);
    void chooseLanguageFromLocale();
    void deleteDevice();

    QImage upImage;
    QImage downImage;
    QRect viewRect;
    QList<KeyArea> areas;
    int powerArea = -1;
    QRect powerLed;
    QRect batteryLed;
    QRect alarmLedRect;
    QMap<QString, Qt::CursorShape> cursorNames;
    int pressedArea = -1;
    int hoveredArea = -1;
    // The key posted at the held area's press; its release posts the same key.
    int heldKey = 0;
    // Wheel travel (eighths of a degree) short of a whole notch.
    int wheelTravel = 0;
    QPoint pressPos;
    bool alarmLed = false;
    QTimer powerTimer;
    int powerOffMs = 2000;
    int quitMs = 1000;
    DeviceFactory deviceFactory;
    QPointer<QWidget> mainWidget;
    QWidget* patientContainer = nullptr;
    PatientSimulator* patient = nullptr;
    BRSimM4Widget* m4Widget = nullptr;
    BRSimSlowSensorsWidget* slowSensorsWidget = nullptr;
    PopupMenuController* popupMenu = nullptr;
};
