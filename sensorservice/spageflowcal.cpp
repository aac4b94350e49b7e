/*
 * Leads the operator through the calibration of one flow sensor, as a state machine on step. At -1
 * the page waits for a pressure near zero and valid ambient values; from 0 on, each step measures
 * one point, from the highest flow to the lowest. Sample blocks feed a sliding window whose mean
 * serves both the no-flow check and the O2 pressures. userSelect() advances the step,
 * prepareNext() stores the finished point and sets up the next, and finish() cleans up and, unless
 * aborted, hands the points to FlowCalibration::saveFlowCal().
 */
#include "sensorservice/spageflowcal.h"

#include <QGridLayout>
#include <cmath>

#include "basics/log.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "settings/setting.h"
#include "settings/settingmanager.h"
#include "widgets/epwidget.h"
#include "widgets/menustyleconfig.h"
#include "widgets/resource.h"
#include "widgets/zoomwidget.h"

namespace {

enum : int { OnStateService = 7, NoFlowCommand = 120, FlowRangeMax = 2147483600 };
// Applied to both signs of the window mean.
constexpr float NoFlowLimit = 0.1f; // Pa

QString text(const BasicsPath& key)
{
    I18nString s(key);
    s.update();
    return s.toQString();
}

QString text(const BasicsPath& key, const QString& argument)
{
    I18nString s(key);
    s.arg(I18nString(argument));
    s.update();
    return s.toQString();
}

MenuStyleConfig editorStyle()
{
    const Resource* r = Resource::instance();
    MenuStyleConfig style;
    style.normalImage = r->epButtonImage;
    style.zoomImage = r->epZoomImage;
    style.cursorImage = r->epButtonFocusImage;
    style.textSize = 16;
    style.zoomTextSize = 16;
    style.valueSize = 21;
    style.zoomValueSize = 38;
    style.layoutKind = MenuStyleConfig::Parameter;
    style.spacing = r->spacing;
    style.fillerMargin = r->spacing;
    return style;
}

// Rounds instead of truncating, since a step such as 0.02f is slightly below 0.02 and would be cut
// to 1 instead of 2.
int hundredths(float value)
{
    return int(std::lround(double(value) * 100.0));
}

void sendNoFlowCommand()
{
    if (IoManager* io = IoManager::instance())
        io->sendCommand(Icc::Cmd(NoFlowCommand, 0));
}

} // namespace

SPageFlowCal::SPageFlowCal(QWidget* parent, bool o2)
    : QWidget(parent),
      points(o2 ? &flowO2CalPoints : &flowOutCalPoints),
      dialog(this, I18nString(), I18nString(), I18nString()),
      infoLabel(this),
      titleLabel(this),
      o2Section(o2)
{
    // A shared setting, not one of this page: prepareNext() narrows its range for each point and
    // finish() opens it again.
    flowSetting = global::settingManager->getSetting(PATH::settings_flow, true);
    const Resource* r = Resource::instance();
    setAutoFillBackground(true);
    setGeometry(r->screenRect);
    // The connect calls on this page stand inside ASSERT, so they depend on the macro evaluating
    // its argument.
    ASSERT(connect(&dialog, SIGNAL(userSelect(Dialog::Button)), this, SLOT(userSelect(Dialog::Button))));
    dialog.setLeftButtonSelectable(false);

    auto* grid = new QGridLayout(this);
    titleLabel.setFont(Resource::getFont(20));
    titleLabel.setFixedSize(460, 25);
    grid->addWidget(&titleLabel, 0, 0, 1, 2);

    // Requested once here and released once, by finish() or else by the destructor;
    // streamRequested keeps the two from both doing it.
    Sensor(streamId()).requestStream();
    titleLabel.setText(text(o2Section ? PATH::strings_flowcalibration_title_flow_o2
                                    : PATH::strings_flowcalibration_title_flow_out));
    setInfo(text(PATH::strings_flowcalibration_configure_for_stp));

    auto* container = new QWidget(this);
    container->setFixedSize(200, 200);
    // The field sizes itself from its images; a layout would squeeze it.
    flowEditor = new EPWidget(flowSetting, container, editorStyle());
    flowEditor->move((container->width() - flowEditor->width()) / 2,
                     (container->height() - flowEditor->height()) / 2);
    // Stays out of reach until a point is ready for input: prepareNext() shows it for O2,
    // diffPressureStable() for flow out.
    flowEditor->hide();
    dialog.button(Dialog::Center)->insertNext(flowEditor);
    flowEditor->setSelectable(false, false);

    infoLabel.setFont(Resource::getFont(16));
    infoLabel.setFixedSize(300, 170);
    infoLabel.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    infoLabel.setWordWrap(true);
    grid->addWidget(&infoLabel, 1, 0);
    grid->addWidget(container, 1, 1);
    // The button row spans the whole screen, wider than the grid's margins
    // allow: the grid only keeps its room, the row sits at the bottom edge.
    grid->addItem(new QSpacerItem(0, dialog.height(), QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 0, 1, 2);
    dialog.move(0, height() - dialog.height());

    IoManager* io = IoManager::instance();
    ASSERT(io);
    if (!io)
        return;
    ASSERT(connect(io, SIGNAL(newSensorData(const InputDataHdr&)), this, SLOT(newSensorData(InputDataHdr))));
    ASSERT(connect(io, SIGNAL(event_SlowSensors(const Icc::SlowSensors&)), this,
                   SLOT(event_SlowSensors(Icc::SlowSensors))));
    // Takes over the last known record at once, so the values are not left unset until the next
    // signal.
    event_SlowSensors(io->getSlowSensors());
}

SPageFlowCal::~SPageFlowCal()
{
    // A page released without finishing must not keep its stream running.
    if (streamRequested)
        Sensor(streamId()).removeStream();
}

void SPageFlowCal::setInfo(const QString& text)
{
    infoLabel.setText(text);
}

void SPageFlowCal::start()
{
    show();
    ButtonWidget* right = dialog.button(Dialog::Right);
    right->receiveFocus(2);
    right->passFocusOn();
    step = -1;
    dialog.setRightButtonText(I18nString(PATH::strings_dialog_start));
    dialog.setRightButtonSelectable(false);
    dialog.setCenterButtonText(I18nString(PATH::strings_dialog_back));
    EFWidget::getZoom()->hide();
    // Appends to the text already shown, so the setup instruction from the constructor stays
    // readable above the waiting notice.
    setInfo(infoLabel.text() + text(PATH::strings_flowcalibration_waiting_for_no_flow_condition));
    sendNoFlowCommand();
    // Discards the state taken earlier: the first step can only be released after a slow-sensor
    // record that arrives from now on.
    temperatureValid = false;
    pAmbValid = false;
}

void SPageFlowCal::event_SlowSensors(Icc::SlowSensors s)
{
    // The entries are indexed by sensor id relative to FirstId. Ids 15 and 25 are the ones the
    // sensor table labels p_amb and t_flowOut.
    const Icc::SlowSensorValue& amb = s.entries[15 - Icc::SlowSensors::FirstId];
    const Icc::SlowSensorValue& gas = s.entries[25 - Icc::SlowSensors::FirstId];
    pAmb = amb.value;
    // Only a calState of exactly 7 is accepted; any other state blocks the start and also the
    // evaluation in finish().
    pAmbValid = amb.calState == 7;
    temperature = gas.value;
    temperatureValid = gas.calState == 7;
}

void SPageFlowCal::newSensorData(InputDataHdr inputData)
{
    const int n = inputData.sampleCount(streamId());
    if (n == 0)
        return;
    for (int i = 0; i < n; ++i) {
        const float v = inputData.data->samples[i];
        // Keeps a running sum over the newest windowLength samples. The oldest value must leave
        // the sum before it leaves the window, and wherever the window is cleared the sum has to
        // be reset with it.
        if (int(window.size()) >= windowLength) {
            windowSum -= window.front();
            window.pop_front();
        }
        windowSum += v;
        window.push_back(v);
    }
    // During a measuring step the samples only feed the window. The checks below belong to the
    // waiting phase and need a full window.
    if (int(window.size()) != windowLength || step != -1)
        return;

    ButtonWidget* right = dialog.button(Dialog::Right);
    const float mean = windowSum / float(windowLength);
    // A mean of 0.05 Pa counts as no flow, while 0.12 or -0.12 does not.
    if (mean > NoFlowLimit || mean < -NoFlowLimit) {
        // Acts only when Start had already been released, so the text and focus change once and
        // not again with each block; before that the waiting notice stays.
        if (right->isSelectable()) {
            setInfo(text(PATH::strings_flowcalibration_pdiff_too_high, QString::number(double(mean), 'f', 2)));
            dialog.setRightButtonSelectable(false);
            right->receiveFocus(2);
            right->passFocusOn();
        }
    } else if (!pAmbValid || !temperatureValid) {
        setInfo(text(PATH::strings_flowcalibration_sensor_values_invalid));
        dialog.setRightButtonSelectable(false);
        dialog.setCenterButtonText(I18nString(PATH::strings_dialog_cancel));
    } else if (!right->isSelectable()) {
        // The first good block clears the text and releases the button; the next one finds the
        // text empty and puts the setup instruction back.
        setInfo(QString());
        dialog.setRightButtonSelectable(true);
        dialog.setRightButtonText(I18nString(PATH::strings_dialog_next));
        right->receiveFocus(2);
    } else if (infoLabel.text().isEmpty()) {
        setInfo(text(PATH::strings_flowcalibration_configure_for_stp));
    }
}

void SPageFlowCal::userSelect(Dialog::Button button)
{
    if (button == Dialog::Left)
        return;
    // finish() also sets step to -1, so after a completed or aborted run the centre button leaves
    // the page by this same branch.
    if (step == -1) {
        if (button == Dialog::Right) {
            step = 0;
            prepareNext();
        } else {
            finish(true);
            emit close();
        }
        return;
    }
    if (button == Dialog::Right) {
        // Counted up first because prepareNext() stores the point before step and sets up the
        // point at step.
        ++step;
        prepareNext();
        // After the last point prepareNext() has stored the entry and returned early, so the table
        // is complete when finish() reads it.
        if (step == int(points->size()))
            finish(false);
    } else {
        // finish() sets no text when aborted, so the notice follows it.
        finish(true);
        setInfo(text(PATH::strings_flowcalibration_calibration_aborted));
        dialog.button(Dialog::Center)->receiveFocus(2);
    }
}

void SPageFlowCal::prepareNext()
{
    const int rows = int(points->size());
    if (step > 0) {
        // The table ascends but is worked through from its end: with four rows, step 1 stores row
        // 3 and step 4 stores row 0.
        FlowCalPoint& done = (*points)[size_t(rows - step)];
        // Must be read before the setting gets its new range and value for the next point below.
        // With a scale factor of 100, a stored 12100 is a flow of 121.
        done.flowMeasured = float(flowSetting->get()) / flowSetting->getScaleFactor();
        // For flow out the pressure is the requested set point and stays as it is; only O2 takes
        // the measured mean.
        if (o2Section)
            done.pDiff = window.empty() ? 0.0f : windowSum / float(window.size());
    }
    dialog.setRightButtonText(I18nString(PATH::strings_dialog_next));
    dialog.setCenterButtonText(I18nString(PATH::strings_dialog_cancel));
    if (step == rows)
        return;

    // The counterpart to the index above: step 0 sets up row 3, which for flow out proposes 121
    // and requests 86 Pa.
    const FlowCalPoint& row = (*points)[size_t(rows - 1 - step)];
    EFWidget::getZoom()->hide();
    flowSetting->setMinMaxStepValue(hundredths(row.flowMin), hundredths(row.flowMax), hundredths(row.flowStep),
                                    hundredths(row.flowPreset));
    // Samples taken at the previous flow would otherwise distort the mean of this point.
    window.clear();
    windowSum = 0;

    QString instruction;
    // For O2 the operator sets the flow by hand and can go on at any time. For flow out the device
    // has to reach the pressure first, so input stays locked until diffPressureStable().
    if (o2Section) {
        flowEditor->show();
        flowEditor->setSelectable(true, false);
        I18nString unit = flowSetting->getUnit();
        unit.update();
        instruction = text(PATH::strings_flowcalibration_seto2flow,
                         QString::number(double(row.flowPreset), 'g', 6) + QLatin1Char(' ') + unit.toQString());
    } else {
        flowEditor->hide();
        dialog.setRightButtonSelectable(false);
        instruction = text(PATH::strings_flowcalibration_please_enter_flow);
        // Connected before the request so that an early reply is not missed, and only for this one
        // point, as diffPressureStable() disconnects again.
        ASSERT(connect(&pu, SIGNAL(diffPressureStable()), this, SLOT(diffPressureStable())));
        if (IoManager* io = IoManager::instance())
            io->requestDiffPressure(row.pDiff);
    }
    flowEditor->receiveFocus(2);
    ZoomWidget* zoom = EFWidget::getZoom();
    // Runs for each point, so the old connection is removed first; otherwise focusRight() would be
    // called once more per step taken.
    disconnect(zoom, SIGNAL(closed()), &dialog, SLOT(focusRight()));
    ASSERT(connect(zoom, SIGNAL(closed()), &dialog, SLOT(focusRight())));
    setInfo(instruction);
}

void SPageFlowCal::diffPressureStable()
{
    // Ends the wait for this request, so later reports cannot reset the window. The call has just
    // come through this connection, so there is one to remove.
    ASSERT(disconnect(&pu, nullptr, this, nullptr));
    window.clear();
    windowSum = 0;
    flowEditor->show();
    flowEditor->setSelectable(true, false);
    dialog.setRightButtonSelectable(true);
}

void SPageFlowCal::finish(bool aborted)
{
    // Undoes the narrow range of the last point, since the setting outlives the run.
    flowSetting->setMinMaxStepValue(0, FlowRangeMax, 100, 0);
    step = -1;
    dialog.setRightButtonText(I18nString());
    dialog.setCenterButtonText(I18nString(PATH::strings_dialog_back));
    flowEditor->hide();
    flowEditor->setSelectable(false, true);
    EFWidget::getZoom()->hide();
    sendNoFlowCommand();
    // Clearing the flag keeps a second finish(), as when leaving after a run, and the destructor
    // from releasing the stream twice.
    if (streamRequested) {
        Sensor(streamId()).removeStream();
        streamRequested = false;
    }
    // A pressure request still waiting must not reach a finished page.
    disconnect(&pu, nullptr, this, nullptr);
    // An aborted run leaves the stored calibration record alone, though points already entered
    // stay in the table.
    if (aborted)
        return;

    QString result;
    // The latest slow-sensor record decides, not the state at the start, because pAmb and
    // temperature go into the record with the points.
    if (!pAmbValid || !temperatureValid) {
        result = text(PATH::strings_flowcalibration_failed_invalid_sensors);
    } else {
        std::vector<float> pdiff;
        std::vector<float> flow;
        // Reading in table order gives ascending flows again, as FlowCalibration expects, although
        // they were measured in descending order.
        for (const FlowCalPoint& p : *points) {
            pdiff.push_back(p.pDiff);
            flow.push_back(p.flowMeasured);
        }
        // The return value is not needed here: the operator text in result already tells whether
        // the calibration is valid.
        FlowCalibration::saveFlowCal(pdiff, flow, pAmb, temperature, o2Section, result);
    }
    setInfo(result);
    dialog.button(Dialog::Center)->receiveFocus(2);
}

std::list<TLT::Test> SPageFlowCal::textLengthTests() const
{
    // Sizes and font sizes repeat those set in the constructor and must change together with them,
    // or the tests measure against the wrong box.
    const QSize title(460, 25);
    const QSize info(300, 170);
    const int titlePx = 20;
    const int infoPx = 16;
    // Word wrap is a separate property of the label and not part of its alignment, so it is added
    // by hand.
    const int infoFlags = int(infoLabel.alignment()) | Qt::TextWordWrap;
    const QString label = QStringLiteral("SPageFlowCal label");
    std::list<TLT::Test> tests;
    tests.emplace_back(PATH::strings_flowcalibration_title_flow_out, title, titlePx,
                       QStringLiteral("SPageFlowCal title out"), 0);
    tests.emplace_back(PATH::strings_flowcalibration_title_flow_o2, title, titlePx,
                       QStringLiteral("SPageFlowCal title o2"), 0);
    for (const BasicsPath& key :
         {PATH::strings_flowcalibration_configure_for_stp, PATH::strings_flowcalibration_calibration_aborted,
          PATH::strings_flowcalibration_failed_invalid_sensors, PATH::strings_flowcalibration_failed_to_save,
          PATH::strings_flowcalibration_please_enter_flow,
          PATH::strings_flowcalibration_save_invalid_flow_calibration,
          PATH::strings_flowcalibration_save_valid_flow_calibration})
        tests.emplace_back(key, info, infoPx, label, infoFlags);

    I18nString unit = flowSetting->getUnit();
    unit.update();
    I18nString setO2(PATH::strings_flowcalibration_seto2flow);
    // Texts with an argument are tested with a wide sample value in place of a real one.
    setO2.arg(I18nString(QStringLiteral("99.9 ") + unit.toQString()));
    tests.emplace_back(setO2, info, infoPx, label, infoFlags);
    tests.emplace_back(PATH::strings_flowcalibration_waiting_for_no_flow_condition, info, infoPx, label, infoFlags);
    I18nString tooHigh(PATH::strings_flowcalibration_pdiff_too_high);
    tooHigh.arg(I18nString(QStringLiteral("999.99")));
    tests.emplace_back(tooHigh, info, infoPx, label, infoFlags);
    tests.emplace_back(PATH::strings_flowcalibration_sensor_values_invalid, info, infoPx, label, infoFlags);

    auto with = [](const BasicsPath& key, const char* argument) {
        I18nString s(key);
        s.arg(I18nString(argument));
        return s;
    };
    // Mirrors a failed calibration, where several messages share the label: one of each rejection
    // kind plus the save error. The argument 19 is the last index of a 20-point record.
    TLT::Test errors(with(PATH::strings_flowcalibration_negative_pdiff_invalid, "19"), info, infoPx, label,
                     infoFlags);
    errors.texts << with(PATH::strings_flowcalibration_pdiff_invalid_value, "999.00")
                 << with(PATH::strings_flowcalibration_pdiff_too_high_invalid, "19")
                 << with(PATH::strings_flowcalibration_pdiff_invalid_value, "999.00")
                 << with(PATH::strings_flowcalibration_pdiff_not_monotonic_invalid, "19")
                 << with(PATH::strings_flowcalibration_pdiff_invalid_value1_compare, "999.00")
                 << with(PATH::strings_flowcalibration_pdiff_invalid_value2_compare, "999.00")
                 << I18nString(PATH::strings_flowcalibration_failed_to_save);
    tests.push_back(errors);

    // Left-aligned name and unit may use the gap up to the value's box:
    // nothing else is drawn there.
    EPField& field = flowEditor->getField();
    // Iterates over copies, so the widened size applies to this page's list only.
    for (TLT::Test t : field.textLengthTests()) {
        if (t.name == QLatin1String("menu/EPField/name") || t.name == QLatin1String("menu/EPField/unit"))
            t.size.setWidth(field.getValueRect().left() - field.getNameRect().left());
        tests.push_back(t);
    }

    // The page belongs to the service menu, which is always shown in English.
    const TLT::Test::MeasureFunction english =
        TLT::measureIn(SettingManager::getLanguageCode(PATH::settings_language_enUS));
    // Comes last so that the tests taken over from the field are measured in English too.
    for (TLT::Test& t : tests)
        t.measureFunction = english;
    return tests;
}
