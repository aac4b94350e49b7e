/*
 * Declares the window that stands for the patient and the links by which it talks to the simulator
 * layer. User input leaves through four signals whose names and arguments match slots of
 * SimIoManager, while the trigger LED and the news that settings are available come back through
 * the two public slots. Mouse, wheel and paint events are overridden on a QLabel, and keyed
 * rectangles describe the places that react.
 */
#pragma once

#include <QImage>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QRect>
#include <QStackedLayout>

#include "simulator/patientcontrols.h"
#include "simulator/skinfile.h"
#include "simulator/tlt.h"

class QComboBox;

// The "Patient Simulator" window: the patient type with its lung presets, a
// lung condition, compliance, resistance, spontaneous rate, the oxygen valve
// wheel and the manual trigger with its LED. It never writes a device
// setting; what it sets reaches the model through its signals.
class PatientSimulator : public QLabel
{
    Q_OBJECT
public:
    PatientSimulator(QWidget* parent, const QString& skinFile);
    ~PatientSimulator() override;

    ValveWheel* getValveWheel() const { return valveWheel; }
    TLT::Tests textLengthTests() const;

    bool loadSkin(const QString& skinFile);
    QWidget* createLungDeseaseOptions();

    // For tests and the text-length tool.
    SliderWidget* compliance() const { return complianceSlider; }
    SliderWidget* resistance() const { return resistanceSlider; }
    SliderWidget* frequency() const { return frequencySlider; }
    QComboBox* lungCombo() const { return cbLungParam; }
    CurrentPatientTypeWidget* currentType() const { return patientTypeWidgetCurrent; }
    PatientTypeWidget* typeEntry(int type) const;
    // The first of the four stacks answers for the page shown. It must exist before the call,
    // because typePages starts as null pointers.
    int typePage() const { return typePages[0]->currentIndex(); }
    bool triggerLed() const { return triggerLedOn; }
    QRect triggerLedArea() const { return ledArea; }

    struct Area
    {
        QString name;
        QRect rect;
        QString key;
        Qt::CursorShape cursor;
    };
    // The reference stays tied to the window's own list, so it must not outlive the window.
    const QList<Area>& keyedAreas() const { return areas; }

signals:
    void kalotriggerPressed(bool pressed);
    void updateLungResistance(int r);
    void updateLungCompliance(int c);
    void updateFreqSpont(int f);

public slots:
    // SimIoManager emits its signal of this name on every settingsReady(), so this slot has to
    // stand repeated calls.
    void settingsAvailable();
    void kalotriggerLEDchanged(bool on);

private slots:
    // The overload further down takes a LungDesease, so a string-based connect has to spell out
    // the argument type.
    void setLungDeseaseParams(int index);
    void handleComplianceChange();
    void handleResistanceChange();
    void handleFreqChange();
    void openPatientTypeDropdown();
    void closePatientTypeDropdown();
    void pickNewPatientType(PatientTypeWidget* w);
    void changePatientType();
    void setLungDeseaseParams(LungDesease desease);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    const Area* areaAt(const QPoint& p) const;
    void showType(const PatientTypeWidget* w);
    void refreshTexts();
    void connectCurrentEntry(const char* slot);

    ValveWheel* valveWheel = nullptr;
    // These are plain pointers, not copies: an element of a QList loses its address when the list
    // is refilled or reallocated, so a pointer into areas must be cleared before that list
    // changes.
    const Area* pressedArea = nullptr;
    const Area* hoveredArea = nullptr;
    bool triggerHeld = false;
    QList<Area> areas;
    QRect ledArea;
    QMap<QString, Qt::CursorShape> cursorNames;
    SliderWidget* complianceSlider = nullptr;
    SliderWidget* resistanceSlider = nullptr;
    SliderWidget* frequencySlider = nullptr;
    QString upFile;
    QString downFile;
    QImage upImage;
    QImage downImage;
    QString typeFiles[4]; // no preset, adult, child, infant
    QPixmap typeImages[4];
    CurrentPatientTypeWidget* patientTypeWidgetCurrent = nullptr;
    PatientTypeWidget* patientTypeWidgetNone = nullptr;
    PatientTypeWidget* patientTypeWidgetAdult = nullptr;
    PatientTypeWidget* patientTypeWidgetChild = nullptr;
    PatientTypeWidget* patientTypeWidgetInfant = nullptr;
    QStackedLayout* typePages[4] = {};
    QLabel* lungLabel = nullptr;
    QComboBox* cbLungParam = nullptr;
    bool settingControls = false;
    bool triggerLedOn = false;
};
