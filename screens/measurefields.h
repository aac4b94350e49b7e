#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <list>

#include "simulator/tlt.h"

namespace Icc {
struct SlowSensors;
}

// The measured values at the top of the ventilation screen: O2i (with the
// oxygen panel of the manual mode below it), MVi, and the total rate with
// the spontaneous rate and the upper rate limit. Fed by the slow sensor
// records; a field repaints only when what it shows changes.
class MeasureFields : public QWidget
{
    Q_OBJECT
public:
    explicit MeasureFields(QWidget* parent);

    // The total rate rounded to the nearest integer, halves up.
    int fTotal() const;

    float getOxygenFraction() const { return oxygenFraction; }
    bool isOxygenInvalid() const { return oxygenInvalid; }
    float getMinuteVolume() const { return minuteVolume; }
    bool isMinuteVolumeInvalid() const { return minuteVolumeInvalid; }
    float getO2SetPoint() const { return o2SetPoint; }
    float getTotalRate() const { return totalRate; }
    float getSpontaneousRate() const { return spontaneousRate; }
    const QRect& getO2Field() const { return o2Field; }
    const QRect& getMviField() const { return mviField; }
    const QRect& getRateField() const { return rateField; }

    // The texts a paint shows, by the same rules as the paint.
    QString o2Text() const;
    QString mviText() const;
    QString totalRateText() const;
    QString spontaneousRateText() const;
    QString setPointText() const;

    static std::list<TLT::Test> textLengthTests(const MeasureFields& fields);

public slots:
    void newSensorValues(const Icc::SlowSensors& values);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize fieldSize;
    QPoint o2Origin;
    QRect mviField;
    QRect rateField;
    QRect o2Field;
    QRect o2LabelBox;
    QRect o2UnitBox;
    QRect o2ValueBox;
    QRect panelTitleBox;
    QRect panelValueBox;
    QRect panelUnitBox;
    QRect mviLabelBox;
    QRect mviUnitBox;
    QRect mviValueBox;
    float oxygenFraction = 0.0f;
    float minuteVolume = 0.0f;
    bool oxygenInvalid = true;
    bool minuteVolumeInvalid = true;
    float o2SetPoint = 0.0f;
    float totalRate = 0.0f;
    float spontaneousRate = 0.0f;

    QFont labelFont;
    QFont unitFont;
    QFont valueFont;
    QFont spontaneousFont;
};
