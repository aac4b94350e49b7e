/*
 * Two debug windows that feed made-up states into the running device. The first turns ticked boxes
 * into a bit word and calls a handler of the device root by name. The second keeps a record of
 * slow sensor values, switches the layer's override on while it is shown and publishes the whole
 * record at every change. Both ask the skin for the device or layer at the moment of use, so they
 * can stay open across a switch-off and then do nothing.
 */
#include "simulator/debugwindows.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "basics/log.h"
#include "simulator/simiomanager.h"
#include "simulator/skin.h"

namespace {

// The position in the list is the bit number: BatteryComInvalid is bit 0 (value 1),
// nBlowerControlFail bit 3 (value 8). A name added or removed in the middle shifts all bits after
// it. The null ends the list for the constructor's loop, and the 32-bit word limits it to 32
// names. The same holds for the two lists below.
const char* const serviceBitNames[] = {
    "BatteryComInvalid", "BatteryDataImplausible", "BlowerCommutationUnreliable", "nBlowerControlFail",
    "PO2OrPAwComInvalid", "POutPAmbComInvalid", "VBlowerControlFail", "PConverterFail", "PCDisabledHW",
    "SelftestNBlowerFail", "SelftestNBlowerCalFail", "SelftestVBlowerFail", "SelftestCalDataSubmittedFail",
    "SelftestIBlowerCalFail", "SelftestNControlFail", "SelftestPCDisabledHW", "DeviceTempHighBat",
    "DeviceTempHighMotor", "DeviceTempHighDevice", "DeviceTempLowBat", "DeviceTempLowDevice",
    "BatteryLowVoltage", "BatteryHot", nullptr};
const char* const errorBitNames[] = {
    "BlowerCommutationError", "BlowerControlImpossible", "CalibDatInvalid", "DeviceTempHighCritBat",
    "DeviceTempHighCritMotor", "DeviceTempHighCritDevice", "DeviceTempLowCritBat", "DeviceTempLowCritDevice",
    "InvalidVentilationParameter", "InvalidVmmParameter", "PawControlImpossible", "pBlowerControlImpossible",
    "PO2OrPAwDefective", "POutpAmbDefective", "TempAirInInvalid", "TempMotorInvalid", "TempOutInvalid",
    "SelftestError", "OnStateInvalid", "TempDeviceInvalid", "BlowerPressureHigh", nullptr};
const char* const debugBitNames[] = {
    "CancelStroke", "FlowControlImpossible", "FlowInspMeasFail", "TriggerInspFail", "RCPOnStateActive",
    "pBlowerControlFail", "NoVentilation", "VPConverterLow", "PCUndervoltage", "BatteryWeakRsoc",
    "BatteryWeakVoltage", "PrvcMinStroke", "VTiHigh", "FlowCalibrationDataInvalid", "CtrlHoseDisconnected",
    nullptr};

} // namespace

BRSimM4Widget::BRSimM4Widget(Skin* skinIn, QWidget* parent) : QWidget(parent), skin(skinIn)
{
    struct Group
    {
        const char* title;
        const char* button;
        const char* const* names;
        const char* slot;
    };
    // The order matters: the index becomes the index into `boxes`, and the send slots pass 0, 1
    // and 2 for service, error and debug.
    const Group groups[3] = {{"Service Bits", "Send Service Bits", serviceBitNames, SLOT(sendServiceBits())},
                             {"Error Bits", "Send Error Bits", errorBitNames, SLOT(sendErrorBits())},
                             {"Debug Bits", "Send Debug Bits", debugBitNames, SLOT(sendDebugBits())}};
    setWindowTitle(QStringLiteral("Simulate M4 errors"));
    // The three columns scroll when the screen is smaller than they are.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    columns = new QWidget(scroll);
    auto* row = new QHBoxLayout(columns);
    for (int g = 0; g < 3; ++g) {
        auto* box = new QGroupBox(QString::fromLatin1(groups[g].title), columns);
        auto* column = new QVBoxLayout(box);
        for (const char* const* n = groups[g].names; *n; ++n) {
            auto* check = new QCheckBox(QString::fromLatin1(*n), box);
            column->addWidget(check);
            // Appended in list order, so the index of a box equals its bit number in send().
            boxes[g].append(check);
        }
        auto* button = new QPushButton(QString::fromLatin1(groups[g].button), box);
        column->addWidget(button);
        // The slot comes from the table as a string, which is why the string form of connect is
        // used.
        ASSERT(connect(button, SIGNAL(clicked()), this, groups[g].slot));
        row->addWidget(box);
    }
    scroll->setWidget(columns);
}

QSize BRSimM4Widget::sizeHint() const
{
    // All of it, where the screen has room.
    const int bar = scroll->verticalScrollBar()->sizeHint().width();
    // A scroll area limits its own size hint, so the hint is taken from the columns. The bar's
    // width is added both ways: columns of 600 x 500 with a bar of 15 give 615 x 515.
    return columns->sizeHint() + QSize(bar, bar);
}

// Builds the word from the boxes as they are now and hands it to the device root. Boxes 0 and 3
// ticked give 1 | 8 = 9. `word` selects the member to fill, so the three slots share this code.
void BRSimM4Widget::send(int group, uint32_t Icc::VentilatorStatus::*word, const char* handler)
{
    // A new record for each click, so a box that has been unticked since the last one is not
    // carried over.
    Icc::VentilatorStatus s;
    for (int i = 0; i < boxes[group].size(); ++i)
        if (boxes[group].at(i)->isChecked())
            s.*word |= 1u << i;
    // The device root of this moment; none while the device is off.
    if (QWidget* device = skin->device())
        QMetaObject::invokeMethod(device, handler, Qt::DirectConnection, Q_ARG(Icc::VentilatorStatus, s));
}

void BRSimM4Widget::sendServiceBits()
{
    send(0, &Icc::VentilatorStatus::serviceBits, "serviceBitsChanged");
}

void BRSimM4Widget::sendErrorBits()
{
    send(1, &Icc::VentilatorStatus::devErrBits, "errorBitsChanged");
}

void BRSimM4Widget::sendDebugBits()
{
    send(2, &Icc::VentilatorStatus::debugBits, "debugBitsChanged");
}

BRSimSlowSensorsItem::BRSimSlowSensorsItem(const QString& name, QWidget* parent)
    : QWidget(parent), label(new QLabel(name, this)), spin(new QDoubleSpinBox(this))
{
    spin->setRange(-9999.99, 9999.99);
    spin->setDecimals(2);
    spin->setSingleStep(1);
    auto* row = new QHBoxLayout(this);
    row->addWidget(label);
    row->addWidget(spin);
    ASSERT(connect(spin, SIGNAL(valueChanged(double)), this, SLOT(onValueChanged(double))));
}

void BRSimSlowSensorsItem::onValueChanged(double value)
{
    // The label text doubles as the sensor's key, so it has to match the strings compared in
    // BRSimSlowSensorsWidget::onValueChanged().
    emit valueChanged(label->text(), float(value));
}

BRSimSlowSensorsWidget::BRSimSlowSensorsWidget(Skin* skinIn, QWidget* parent) : QWidget(parent), skin(skinIn)
{
    setWindowTitle(QStringLiteral("SimSlowSensors"));
    auto* column = new QVBoxLayout(this);
    // These names are compared literally in onValueChanged(); a row with a name unknown there
    // would change nothing.
    for (const char* name : {"O2i", "MVi", "Freq", "Fsp"}) {
        auto* item = new BRSimSlowSensorsItem(QString::fromLatin1(name), this);
        column->addWidget(item);
        items.append(item);
        ASSERT(connect(item, SIGNAL(valueChanged(QString, float)), this, SLOT(onValueChanged(QString, float))));
    }
}

// Takes over the slow sensors: the override goes on first, then the record is published with the
// four values set back to 0. With the device off there is no layer, and neither happens.
void BRSimSlowSensorsWidget::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    SimIoManager* layer = skin->layer();
    if (!layer)
        return;
    layer->setSlowSensorsOverride(true);
    sensors.entries[FiO2] = {0.0f, 7};
    sensors.entries[Mvi] = {0.0f, 7};
    sensors.entries[FTotal].value = 0.0f;
    sensors.entries[FSpont].value = 0.0f;
    layer->publishSlowSensors(sensors);
}

// Ends the override that showEvent() began, on whichever layer the skin has now.
void BRSimSlowSensorsWidget::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    if (SimIoManager* layer = skin->layer())
        layer->setSlowSensorsOverride(false);
}

void BRSimSlowSensorsWidget::onValueChanged(QString sensor, float value)
{
    // Entered in percent, stored as a fraction: 21 becomes 0.21. The other three values are stored
    // as entered.
    if (sensor == QLatin1String("O2i"))
        sensors.entries[FiO2].value = value / 100;
    else if (sensor == QLatin1String("MVi"))
        sensors.entries[Mvi].value = value;
    else if (sensor == QLatin1String("Freq"))
        sensors.entries[FTotal].value = value;
    else if (sensor == QLatin1String("Fsp"))
        sensors.entries[FSpont].value = value;
    else
        return;
    publish();
}

void BRSimSlowSensorsWidget::publish()
{
    // The whole record goes out, so the other values are repeated along with the changed one.
    if (SimIoManager* layer = skin->layer())
        layer->publishSlowSensors(sensors);
}
