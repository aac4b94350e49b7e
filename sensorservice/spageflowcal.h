#pragma once

#include <QLabel>
#include <QWidget>
#include <deque>
#include <vector>

#include "device/icc.h"
#include "sensorservice/flowcalibration.h"
#include "sensorservice/pressureutils.h"
#include "simulator/tlt.h"
#include "widgets/dialog.h"

class EPWidget;
class Setting;

// Service page that calibrates one flow sensor (flow out, or O2 with
// `o2Section`): waits for a no-flow condition, takes four points from the
// sensor's point table (last row first) and saves the computed record.
class SPageFlowCal : public QWidget
{
    Q_OBJECT
public:
    enum : int { WindowLength = 100 };

    SPageFlowCal(QWidget* parent, bool o2Section);
    ~SPageFlowCal() override;

    // Shows the page and starts waiting for no flow.
    void start();

    std::list<TLT::Test> textLengthTests() const;

    // For tests and the owner.
    int getStep() const { return step; }
    Dialog& getDialog() { return dialog; }
    QLabel& getInfoLabel() { return infoLabel; }
    QLabel& getTitleLabel() { return titleLabel; }
    EPWidget* getFlowEditor() const { return flowEditor; }
    bool isStreamRequested() const { return streamRequested; }
    bool isO2() const { return o2Section; }
    const std::deque<float>& getWindow() const { return window; }

signals:
    void close();

private slots:
    void userSelect(Dialog::Button button);
    void event_SlowSensors(Icc::SlowSensors s);
    void diffPressureStable();
    void newSensorData(InputDataHdr inputData);

private:
    void prepareNext();
    void finish(bool aborted);
    int streamId() const { return o2Section ? 8 : 7; }
    void setInfo(const QString& text);

    std::vector<FlowCalPoint>* points;
    int step = -1;
    Dialog dialog;
    QLabel infoLabel;
    QLabel titleLabel;
    EPWidget* flowEditor = nullptr;
    Setting* flowSetting = nullptr;
    PressureUtils pu;
    bool temperatureValid = false;
    bool pAmbValid = false;
    float temperature = 0;
    float pAmb = 0;
    bool o2Section;
    int windowLength = WindowLength;
    std::deque<float> window;
    float windowSum = 0;
    bool streamRequested = true;
};
