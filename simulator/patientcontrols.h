#pragma once

#include <QLabel>
#include <QMetaType>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QSlider>
#include <QStackedLayout>
#include <QWidget>

#include "basics/basicspath.h"
#include "basics/i18nstring.h"

// The lung condition of the patient window; 0 chooses nothing.
enum LungDesease : quint8 { LungNone = 0, LungNormal = 1, LungCOPD = 2, LungARDS = 3 };
Q_DECLARE_METATYPE(LungDesease)

// A labelled slider with its value and unit; texts follow the language
// while the device is on.
class SliderWidget : public QWidget
{
    Q_OBJECT
public:
    SliderWidget(I18nString name, BasicsPath unit, QWidget* parent);

    void setValue(int v) { slider->setValue(v); }
    QSlider* getSlider() const { return slider; }
    QLabel* getNameLabel() const { return nameLabel; }
    QLabel* getValueLabel() const { return valueLabel; }
    QLabel* getUnitLabel() const { return unitLabel; }
    const I18nString& getName() const { return name; }
    const I18nString& getUnit() const { return unit; }
    // Name, value and unit in the active language; nothing while the device
    // is off.
    void updateLang();

    // The three boxes and the two gaps fill the 239-px row exactly, so that
    // no box reaches into its neighbour: a name drawn from the right (a
    // right-to-left language) then ends a gap away from its value.
    const QSize nameLabelSize{123, 20};
    // A long name is drawn smaller, down to the smallest size.
    static constexpr int LargestNamePx = 16;
    static constexpr int SmallestNamePx = 12;
    const QSize valueLabelSize{34, 20};
    const QSize unitLabelSize{70, 20};
    static constexpr int gap = 6;
    // The name's font: 16 px, smaller where a long name or one whose marks
    // reach far above or below the line needs it to fit `box` (not below
    // 12 px).
    static QFont nameFontFor(const QString& text, const QSize& box);

signals:
    void valueChanged(int val);

private slots:
    void setValueLabel(int val);
    void paintEvent(QPaintEvent* e) override;

private:
    QLabel* nameLabel;
    I18nString name;
    QSlider* slider;
    QLabel* valueLabel;
    QLabel* unitLabel;
    I18nString unit;
};

// The oxygen flow wheel: twelve flows around a circle, the current one at
// the top under the mark.
class ValveWheel : public QWidget
{
    Q_OBJECT
public:
    explicit ValveWheel(QWidget* parent);

    int getPosition() const { return position; }
    float currentFlow() const { return flows[position]; }
    static QPoint labelPoint(int i);
    // The text of the label drawn at place i (0 at the top, clockwise).
    QString labelText(int i) const;

signals:
    void newFlowValue(float val);

public slots:
    void rotate(int n);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int position = 0;
    static const float flows[12];
    QPixmap marker;
};

// A label whose lines keep their ink apart: scripts with marks above and
// below the letters (Thai stacks tone marks over its vowels) reach past the
// font's line height and would touch the line above. A single line is
// drawn as any label draws it.
class LinesLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
    // Pixels of clear space between the ink of two lines at least.
    static constexpr int Clearance = 2;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// One entry of the patient-type list: a picture with a bold text over it.
class PatientTypeWidget : public QWidget
{
    Q_OBJECT
public:
    PatientTypeWidget(const BasicsPath& text, const QPixmap& image, QWidget* parent, quint8 type);

    virtual void updateLang();
    // The picture less the text's margins.
    QSize textArea() const;
    QLabel* getTextLabel() const { return textLabel; }
    QLabel* getImageLabel() const { return imageLabel; }

    BasicsPath textKey;
    quint8 type;
    quint8 resistancePreset = 0;
    quint8 compliancePreset = 0;

signals:
    void clicked(PatientTypeWidget* w);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

    QLabel* textLabel;

private:
    QStackedLayout* stack;
    QLabel* imageLabel;
};

// The entry that shows the current patient type, with a prefix line.
class CurrentPatientTypeWidget : public PatientTypeWidget
{
    Q_OBJECT
public:
    using PatientTypeWidget::PatientTypeWidget;
    void updateLang() override;
};

// A radio-style selector for one lung condition.
class SimBrevantoRadioButton : public QWidget
{
    Q_OBJECT
public:
    SimBrevantoRadioButton(I18nString text, LungDesease ld, QWidget* parent);
    void setSelected(bool on);
    bool isSelected() const { return selected; }
    QLabel* getCircleLabel() const { return circleLabel; }
    QLabel* getTextLabel() const { return textLabel; }

signals:
    void activated(LungDesease ld);

protected:
    void mousePressEvent(QMouseEvent* e) override;

private slots:
    void updateLang();

private:
    QLabel* circleLabel;
    bool selected = false;
    LungDesease desease;
    I18nString text;
    QLabel* textLabel;
};
