#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "device/icc.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QScrollArea;
class Skin;

// Sends chosen service, device-error and debug bits straight to the device
// root's bit handlers (not through the input/output layer). Always acts on
// the device root that is on at the moment of the click.
class BRSimM4Widget : public QWidget
{
    Q_OBJECT
public:
    BRSimM4Widget(Skin* skin, QWidget* parent);

    // The check boxes of the three groups, in bit order.
    const QList<QCheckBox*>& serviceBoxes() const { return boxes[0]; }
    const QList<QCheckBox*>& errorBoxes() const { return boxes[1]; }
    const QList<QCheckBox*>& debugBoxes() const { return boxes[2]; }
    QSize sizeHint() const override;

private slots:
    void sendServiceBits();
    void sendErrorBits();
    void sendDebugBits();

private:
    void send(int group, uint32_t Icc::VentilatorStatus::*word, const char* handler);

    Skin* skin;
    QScrollArea* scroll = nullptr;
    QWidget* columns = nullptr;
    QList<QCheckBox*> boxes[3];
};

// One row of the slow-sensor window: a name and a number.
class BRSimSlowSensorsItem : public QWidget
{
    Q_OBJECT
public:
    BRSimSlowSensorsItem(const QString& name, QWidget* parent);
    QDoubleSpinBox* spinBox() const { return spin; }

signals:
    void valueChanged(QString sensor, float value);

private slots:
    void onValueChanged(double value);

private:
    QLabel* label;
    QDoubleSpinBox* spin;
};

// Replaces four slow sensor values of the current layer while shown.
class BRSimSlowSensorsWidget : public QWidget
{
    Q_OBJECT
public:
    BRSimSlowSensorsWidget(Skin* skin, QWidget* parent);

    const Icc::SlowSensors& record() const { return sensors; }
    BRSimSlowSensorsItem* item(int row) const { return items.value(row); }

    // Entries of the record (sensor id minus the first slow id).
    enum : int { FiO2 = 32 - Icc::SlowSensors::FirstId, Mvi = 37 - Icc::SlowSensors::FirstId,
                 FTotal = 39 - Icc::SlowSensors::FirstId, FSpont = 40 - Icc::SlowSensors::FirstId };

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private slots:
    void onValueChanged(QString sensor, float value);

private:
    void publish();

    Skin* skin;
    Icc::SlowSensors sensors;
    QList<BRSimSlowSensorsItem*> items;
};
