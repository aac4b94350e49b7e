/*
 * Shows the measured oxygen, minute volume and breathing rates in a row of three fields, plus an
 * oxygen set point panel in manual mode. Each sensor message is clamped and compared with the
 * stored values, and a difference marks just the affected field for repainting. Painting formats
 * the stored values through the text methods and asks for the ventilation mode each time. The
 * boxes computed in the constructor are shared by painting and by the text length tests.
 */
#include "screens/measurefields.h"

#include <QPainter>
#include <cmath>

#include "basics/log.h"
#include "basics/paths.h"
#include "device/icc.h"
#include "device/iomanager.h"
#include "device/ml.h"
#include "settings/settingmanager.h"
#include "widgets/resource.h"

namespace {

enum SlowId : int { FiO2 = 32, FlowO2Set = 33, Mvi = 37, FTotal = 39, FSpont = 40 };

// The id must lie within the range that starts at FirstId; the index is not checked.
const Icc::SlowSensorValue& entry(const Icc::SlowSensors& s, int id)
{
    return s.entries[id - Icc::SlowSensors::FirstId];
}

// Clamps into [low, high]; a value that is not a number gives low.
float clamp(float v, float low, float high)
{
    // Written as a negated comparison because each comparison with a NaN is false, which sends a
    // NaN into this branch.
    if (!(v > low))
        return low;
    return v > high ? high : v;
}

int roundHalfUp(float v)
{
    // Halves go up: 14.5 becomes 15 and 14.4 becomes 14.
    return int(std::floor(v + 0.5f));
}

const int centred = Qt::AlignHCenter | Qt::AlignVCenter;

bool isManualMode()
{
    return global::settingManager->getSetting(PATH::settings_ventilationMode, true)->get(
               Setting::CURRENT, PatientPresets::NOPRESET) == ML::CprManu;
}

QString text(const BasicsPath& key)
{
    return I18nString(key).toQString();
}

} // namespace

MeasureFields::MeasureFields(QWidget* parent) : QWidget(parent)
{
    const Resource* r = Resource::instance();
    fieldSize = r->measureFieldImage.size();
    const int W = fieldSize.width();
    const int H = fieldSize.height();
    const int labelRows = H / 4 + 2;

    o2Origin = QPoint(0, 0);
    mviField = QRect(W, 0, W, H);
    rateField = QRect(2 * W, 0, W, H);
    o2Field = QRect(o2Origin, fieldSize);
    o2LabelBox = QRect(0, 0, W / 2, labelRows);
    // The unit takes the odd pixel: a width of 121 splits into 60 for the label and 61 for the
    // unit.
    o2UnitBox = QRect(W / 2, 0, W - W / 2, labelRows);
    // Both corners are inclusive, which makes the box H / 2 rows high. Example: H = 80 gives rows
    // 22 to 61, which are 40 rows.
    o2ValueBox = QRect(QPoint(0, labelRows), QPoint(W - 1, H / 4 + 1 + H / 2));
    // The panel boxes are absolute pixels, not derived from the field size, so they have to be
    // changed together with the set point background image.
    panelTitleBox = QRect(QPoint(120, 80), QPoint(239, 98));
    panelValueBox = QRect(QPoint(120, 110), QPoint(194, 157));
    panelUnitBox = QRect(QPoint(120, 170), QPoint(239, 188));
    mviLabelBox = o2LabelBox.translated(W, 0);
    mviUnitBox = o2UnitBox.translated(W, 0);
    mviValueBox = o2ValueBox.translated(W, 0);

    labelFont = Resource::getFont(r->measureFontSizes[6]);
    unitFont = Resource::getFont(r->measureFontSizes[5]);
    valueFont = Resource::getFont(r->measureFontSizes[2]);
    spontaneousFont = Resource::getFont(r->measureFontSizes[3]);

    move(W, 0);
    // The fields fill one row of height H; the rows below leave room for the panel of the manual
    // mode.
    resize(3 * W, 3 * H);
    ASSERT(connect(IoManager::instance(), SIGNAL(event_SlowSensors(const Icc::SlowSensors&)), this,
                   SLOT(newSensorValues(const Icc::SlowSensors&))));
}

int MeasureFields::fTotal() const
{
    return roundHalfUp(totalRate);
}

// Oxygen and minute volume are stored when a valid value changes or when the validity flips; while
// a value stays invalid, its changes cause no repaint, since "---" is shown anyway. The clamped
// values are never NaN. A stored NaN would differ from itself and cause a repaint with each
// message.
void MeasureFields::newSensorValues(const Icc::SlowSensors& values)
{
    const Icc::SlowSensorValue& o2 = entry(values, FiO2);
    float v = clamp(o2.value, 0.21f, 1.0f);
    bool invalid = !o2.isValid();
    if ((v != oxygenFraction && !invalid) || invalid != oxygenInvalid) {
        oxygenInvalid = invalid;
        oxygenFraction = v;
        // o2Field has the size of the background last painted, so in manual mode this also covers
        // the panel.
        update(o2Field);
    }

    // Rounds up to a whole number: 4.2 is shown as 5.
    float setPoint = std::ceil(entry(values, FlowO2Set).value);
    // Not a number, or beyond what an int holds, shows as 0.
    if (!(std::fabs(setPoint) < 1e9f))
        setPoint = 0.0f;
    if (setPoint != o2SetPoint) {
        o2SetPoint = setPoint;
        update(o2Field);
    }

    const Icc::SlowSensorValue& mvi = entry(values, Mvi);
    v = clamp(mvi.value, 0.0f, 999.9f);
    invalid = !mvi.isValid();
    if ((v != minuteVolume && !invalid) || invalid != minuteVolumeInvalid) {
        minuteVolumeInvalid = invalid;
        minuteVolume = v;
        update(mviField);
    }

    // The bounds keep the rounded rate within 0 to 140 for fTotal(), which MainView uses as the
    // base of the upper rate limit.
    v = clamp(entry(values, FTotal).value, 0.0f, 140.0f);
    if (v != totalRate) {
        totalRate = v;
        update(rateField);
    }
    v = clamp(entry(values, FSpont).value, 0.0f, 140.0f);
    if (v != spontaneousRate) {
        spontaneousRate = v;
        update(rateField);
    }
}

QString MeasureFields::o2Text() const
{
    // The stored fraction lies between 0.21 and 1, so a valid text runs from "21" to "100"; 0.404
    // gives "40".
    return oxygenInvalid ? QStringLiteral("---") : QString::number(100.0 * double(oxygenFraction), 'f', 0);
}

QString MeasureFields::mviText() const
{
    return minuteVolumeInvalid ? QStringLiteral("---") : QString::number(double(minuteVolume), 'f', 1);
}

QString MeasureFields::totalRateText() const
{
    return QStringLiteral("%1").arg(fTotal());
}

QString MeasureFields::spontaneousRateText() const
{
    return QStringLiteral("(%1)").arg(roundHalfUp(spontaneousRate));
}

QString MeasureFields::setPointText() const
{
    return QString::number(int(o2SetPoint));
}

// Draws the complete widget each time; Qt clips the output to the area marked by update(). The
// oxygen background goes first, so the other two fields paint over it wherever it reaches into
// their area. Labels are looked up again on each paint and not stored.
void MeasureFields::paintEvent(QPaintEvent*)
{
    const Resource* r = Resource::instance();
    const bool manual = isManualMode();
    QPainter painter(this);
    painter.setPen(Qt::white);

    // O2i, with the oxygen panel below it in the manual mode.
    const QPixmap& o2Background = manual ? r->o2SetpointMeasureFieldImage.getPix() : r->measureFieldImage.getPix();
    painter.drawPixmap(o2Origin, o2Background);
    // Remembers the size actually drawn for the next update(), as the two backgrounds may differ
    // in size.
    o2Field = QRect(o2Origin, o2Background.size());
    painter.setFont(labelFont);
    painter.drawText(o2LabelBox, centred, text(PATH::strings_measureFields_o2i));
    painter.setFont(unitFont);
    painter.drawText(o2UnitBox, centred, text(PATH::strings_units_percent));
    painter.setFont(valueFont);
    painter.drawText(o2ValueBox, centred, o2Text());

    if (manual) {
        painter.setFont(labelFont);
        // Without a horizontal flag the text starts at the left edge of its box.
        painter.drawText(panelTitleBox, Qt::AlignVCenter, text(PATH::strings_mainview_o2_setpoint_max_percent_o2));
        painter.setFont(valueFont);
        const QPen pen = painter.pen();
        painter.setPen(QColor(0x48, 0x9F, 0xBD));
        painter.drawText(panelValueBox, centred, setPointText());
        // Puts the white pen back; the fields drawn next rely on it.
        painter.setPen(pen);
        painter.setFont(unitFont);
        painter.drawText(panelUnitBox, Qt::AlignVCenter, text(PATH::strings_units_literPerMinute));
    }

    // MVi.
    painter.drawPixmap(mviField.topLeft(), r->measureFieldImage.getPix());
    painter.setFont(labelFont);
    painter.drawText(mviLabelBox, centred, text(PATH::strings_measureFields_mvi));
    painter.drawText(mviUnitBox, centred, text(PATH::strings_units_literPerMinute));
    painter.setFont(valueFont);
    painter.drawText(mviValueBox, centred, mviText());

    // Rates; empty in the manual mode.
    if (manual) {
        painter.drawPixmap(rateField.topLeft(), r->measureFieldImage.getPix());
        return;
    }
    painter.drawPixmap(rateField.topLeft(), r->measureFieldAlarmImage.getPix());
    // The rate field lies one field width to the right of the MVi field, so it reuses the MVi
    // boxes, shifted.
    const int shift = mviField.width();
    const QRect valueBox = mviValueBox.translated(shift, 0);
    // The total rate gets the left half and the spontaneous rate the rest, including an odd pixel.
    const int half = valueBox.width() / 2;
    painter.setFont(labelFont);
    painter.drawText(mviLabelBox.translated(shift, 0), centred, text(PATH::strings_measureFields_ffsp));
    painter.drawText(mviUnitBox.translated(shift, 0), centred, text(PATH::strings_units_perMinute));
    painter.setFont(valueFont);
    painter.drawText(QRect(valueBox.left(), valueBox.top(), half, valueBox.height()), centred, totalRateText());
    painter.setFont(spontaneousFont);
    painter.drawText(QRect(valueBox.left() + half, valueBox.top(), valueBox.width() - half, valueBox.height()),
                     centred, spontaneousRateText());
    painter.setFont(unitFont);
    const int fHigh = global::settingManager->getSetting(PATH::settings_fHigh, true)->get(Setting::CURRENT,
                                                                                        PatientPresets::NOPRESET);
    // Moves the unit box down to the lower right of the field for the upper rate limit. Example: H
    // = 80 with a 22-row box gives 80 - 22 + 1 = 59, the new top row.
    const int down = fieldSize.height() - mviUnitBox.height() + 1;
    painter.drawText(mviUnitBox.translated(shift, down), centred, QStringLiteral("%1").arg(fHigh));
}

std::list<TLT::Test> MeasureFields::textLengthTests(const MeasureFields& f)
{
    std::list<TLT::Test> tests;
    // pixelSize() returns -1 for a font set in points, so these tests depend on fonts that were
    // set in pixels.
    const int label = f.labelFont.pixelSize();
    const int unit = f.unitFont.pixelSize();
    tests.emplace_back(PATH::strings_measureFields_o2i, f.o2LabelBox.size(), label,
                       QStringLiteral("measure fields o2i label"), 0);
    tests.emplace_back(PATH::strings_units_percent, f.o2UnitBox.size(), unit, QStringLiteral("measure fields o2i unit"),
                       0);
    tests.emplace_back(PATH::strings_mainview_o2_setpoint_max_percent_o2, f.panelTitleBox.size(), label,
                       QStringLiteral("measure fields o2i setpoint text"), 0);
    tests.emplace_back(PATH::strings_units_literPerMinute, f.panelUnitBox.size(), unit,
                       QStringLiteral("measure fields o2i setpoint unit text"), 0);
    tests.emplace_back(PATH::strings_measureFields_mvi, f.mviLabelBox.size(), label,
                       QStringLiteral("measure fields mvi label"), 0);
    tests.emplace_back(PATH::strings_units_literPerMinute, f.mviUnitBox.size(), unit,
                       QStringLiteral("measure fields mvi unit"), 0);
    // The rate field's boxes are shifted copies of the MVi boxes, so the sizes of those are used
    // here.
    tests.emplace_back(PATH::strings_measureFields_ffsp, f.mviLabelBox.size(), label,
                       QStringLiteral("measure fields fsp label"), 0);
    tests.emplace_back(PATH::strings_units_perMinute, f.mviUnitBox.size(), unit,
                       QStringLiteral("measure fields fsp unit"), 0);
    return tests;
}
