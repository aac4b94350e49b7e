#pragma once

#include <QFont>
#include <QRect>
#include <list>

#include "simulator/tlt.h"
#include "widgets/doublebufferwidget.h"

class BasicSetting;
struct InputDataHdr;
namespace Icc {
struct VentilatorStatus;
}

// The airway pressure as a vertical bar on a two-slope scale, with the
// highest pressure of the current breath phase (marker and number) and the
// pMax limit line. Everything is drawn into the off-screen buffer and
// reaches the screen as one copy.
class Bargraph : public DoubleBufferWidget
{
    Q_OBJECT
public:
    enum : int { ZeroLine = 178 };

    explicit Bargraph(QWidget* parent);

    // Signed bar height in pixels of a pressure: 10/3 pixels per unit up to
    // the knee, 5/3 above it.
    int barHeight(float pressure) const;

    float getShownValue() const { return shownValue; }
    float getPhasePeak() const { return phasePeak; }
    int getPressureLimit() const { return pressureLimit; }
    // The phase peak as the graph prints it.
    QString peakText() const;
    const QRect& getLabelBox() const { return labelBox; }
    const QRect& getUnitBox() const { return unitBox; }
    // Number of draws into the buffer so far.
    int getDrawCount() const { return drawCount; }

    static std::list<TLT::Test> textLengthTests(const Bargraph& graph);

public slots:
    void newSensorData(const InputDataHdr& inputData);
    void ventPhaseChanged(const Icc::VentilatorStatus& s);
    void pmax_changed(const BasicSetting& setting, bool redraw = true);
    void ventilationModeChanged();

private:
    void setValue(float value, bool force);
    void draw();

    float shownValue = -5.0f;
    float phasePeak = 0.0f;
    int pressureLimit = 0;
    float scale = 1.6666666f;
    int knee = 30;
    QRect labelBox;
    QRect unitBox;
    QFont labelFont;
    int drawCount = 0;
};
