/*
 * Draws the airway pressure as a vertical bar with a peak marker and the pMax limit. Each pressure
 * block is averaged and passed to setValue(), which drops small changes, tracks the peak and
 * repaints the off-screen buffer before asking for an update. A new ventilation phase restarts the
 * peak, and changes of limit or mode force a redraw of the same value. In CPAP mode peak and limit
 * are left out and the bar keeps its normal fill.
 */
#include "screens/bargraph.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

#include "basics/basiciomanager.h"
#include "basics/basics.h"
#include "basics/log.h"
#include "basics/paths.h"
#include "device/icc.h"
#include "device/iomanager.h"
#include "device/ml.h"
#include "settings/settingmanager.h"
#include "widgets/resource.h"

namespace {

// The airway pressure stream (sensor 6).
const uint32_t pressureBlockId = 2001;
// Measured against the value on display: with 10.0 shown, 10.1 is dropped and 10.2 is drawn.
const float minimumChange = 0.15f;
// Above this the peak number goes below the peak line, so it stays on the
// scale near the top.
const float peakTextFlip = 40.0f;

Setting* setting(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

int currentMode()
{
    return setting(PATH::settings_ventilationMode)->get(Setting::CURRENT, PatientPresets::NOPRESET);
}

} // namespace

Bargraph::Bargraph(QWidget* parent)
    : DoubleBufferWidget(parent, Resource::instance()->bargraphBgImage.rect()),
      labelFont(Resource::getFont(12))
{
    // Must come before the two boxes, which are computed from width().
    resize(Resource::instance()->bargraphBgImage.size());
    labelBox = QRect(QPoint(50, 0), QPoint(width() - 5, 20));
    unitBox = QRect(QPoint(50, 178), QPoint(width() - 5, 200));

    IoManager* io = IoManager::instance();
    ASSERT(connect(io, SIGNAL(newSensorData(const InputDataHdr&)), this, SLOT(newSensorData(const InputDataHdr&))));
    ASSERT(connect(io, SIGNAL(event_ventPhaseChanged(const Icc::VentilatorStatus&)), this,
                   SLOT(ventPhaseChanged(const Icc::VentilatorStatus&))));
    Setting* pMax = setting(PATH::settings_pMax);
    ASSERT(connect(pMax, SIGNAL(changed(const BasicSetting&, int)), this, SLOT(pmax_changed(const BasicSetting&))));
    ASSERT(connect(setting(PATH::settings_ventilationMode), SIGNAL(changed(const BasicSetting&, int)), this,
                   SLOT(ventilationModeChanged())));
    // Read once here, because changed() reports later changes only.
    pressureLimit = pMax->get(Setting::CURRENT, PatientPresets::NOPRESET);
}

// The scale has two slopes: pressures up to the knee get twice the height per unit, those above it
// the single one. Both formulas agree at the knee, so the bar doesn't jump. With a scale of 1 and
// a knee of 20, 10 would give 20 and 30 would give 50. A negative pressure gives a negative
// height, drawn below the zero line.
int Bargraph::barHeight(float p) const
{
    const float h = p > knee ? 2 * scale * knee + scale * (p - knee) : 2 * scale * p;
    return int(std::lround(h));
}

QString Bargraph::peakText() const
{
    // Rounded to a whole number first, so 23.6 is shown as "24".
    return QString::number(double(std::round(phasePeak)), 'g', 6);
}

void Bargraph::newSensorData(const InputDataHdr& inputData)
{
    if (inputData.kind != InputDataHdr::SampleBlock || !inputData.data || inputData.data->blockId != pressureBlockId)
        return;
    const int n = inputData.data->sampleCount();
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += inputData.data->samples[i];
    // An empty block counts as pressure 0 and avoids the division by zero.
    const float mean = n > 0 ? float(sum / n) : 0.0f;
    // A broken sample must not turn into a bar of undefined height.
    if (!std::isfinite(mean))
        return;
    setValue(mean, false);
}

void Bargraph::ventPhaseChanged(const Icc::VentilatorStatus&)
{
    // Lower than the displayed pressure is expected to be, so the forced setValue() below lifts
    // the peak to the current value at once and the new phase starts from there.
    phasePeak = -100.0f;
    setValue(shownValue, true);
}

// The limit is stored in either case; redraw false just leaves the picture as it is until the next
// drawing.
void Bargraph::pmax_changed(const BasicSetting& s, bool redraw)
{
    pressureLimit = s.get();
    if (redraw)
        setValue(shownValue, true);
}

void Bargraph::ventilationModeChanged()
{
    // The value is unchanged, so without force the small-change filter would drop the call and the
    // peak and limit marks would not appear or vanish.
    setValue(shownValue, true);
}

void Bargraph::setValue(float value, bool force)
{
    // A dropped value does not raise the peak either. Since the comparison uses the shown value
    // and not the last sample, a slow drift adds up and is drawn in the end.
    if (std::fabs(value - shownValue) < minimumChange && !force)
        return;
    if (buffer.isNull())
        return;
    shownValue = value;
    if (value > phasePeak)
        phasePeak = value;
    draw();
    update();
}

void Bargraph::draw()
{
    const Resource* r = Resource::instance();
    const int mode = currentMode();
    const bool cpap = mode == ML::CPAP;
    const bool overLimit = shownValue > float(pressureLimit);
    ++drawCount;

    QPainter painter(&buffer);
    painter.drawPixmap(0, 0, r->bargraphBgImage.getPix());

    const int h = barHeight(shownValue);
    // Positive heights grow up from the zero line, negative ones down from it. Height 0 gives an
    // empty rectangle and no bar.
    const QRect band = h > 0 ? QRect(0, ZeroLine - h, width(), h) : QRect(0, ZeroLine, width(), -h);
    if (!band.isEmpty()) {
        const QPixmap& fill = overLimit && !cpap ? r->bargraphFillRedImage.getPix() : r->bargraphFillImage.getPix();
        // Source and target rectangle are the same, so the bar uncovers a fixed part of the fill
        // image instead of stretching it.
        painter.drawPixmap(band, fill, band);
    }

    if (!cpap) {
        const QFont peakFont = Resource::getFont(55);
        painter.setFont(peakFont);
        const QString text = peakText();
        const QPixmap& marker = r->bargraphMaxUpImage.getPix();
        const int mh = marker.height();
        // Centres the marker on the peak's height; adding mh / 2 again below gives that line back.
        const int markerTop = ZeroLine - barHeight(phasePeak) - mh / 2;
        painter.drawPixmap(0, markerTop, marker);

        const QRect bounds = QFontMetrics(peakFont).boundingRect(text);
        const int x = (width() - 50) - bounds.width() / 2;
        // y is the text's baseline: one pixel above the peak line, or a text height below it once
        // the peak exceeds 40.
        const int y = phasePeak > peakTextFlip ? markerTop + mh / 2 + bounds.height() : markerTop + mh / 2 - 1;
        painter.drawText(QPoint(x, y), text);

        // The limit line switches to the white image under the same condition that gives the bar
        // its red fill, so that the two stay distinct.
        const QPixmap& line = overLimit ? r->bargraphPmaxWhiteImage.getPix() : r->bargraphPmaxRedImage.getPix();
        painter.drawPixmap(24, ZeroLine - barHeight(float(pressureLimit)), line);
    }

    painter.setFont(labelFont);
    const int flags = Qt::AlignRight | Qt::AlignVCenter;
    const I18nString label(PATH::strings_misc_pAW);
    painter.drawText(labelBox, flags, label.toQString());
    const Setting* unit = setting(PATH::settings_pressureUnit);
    const I18nString& unitText = unit->getValueDomain().getAttributes(unit->get()).text;
    unitText.update();
    painter.drawText(unitBox, flags, unitText.toQString());
}

// Pairs the label and each pressure unit with the box and font size that draw() uses, so the check
// covers what is really painted.
std::list<TLT::Test> Bargraph::textLengthTests(const Bargraph& graph)
{
    std::list<TLT::Test> tests;
    const int pixelSize = graph.labelFont.pixelSize();
    tests.emplace_back(PATH::strings_misc_pAW, graph.labelBox.size(), pixelSize, QStringLiteral("Bargraph top label"), 0);
    NameValueList units;
    global::io->basics().getTagList(PATH::settings_pressureUnit, units);
    for (const NameValue& nv : units)
        tests.emplace_back(PATH::settings_pressureUnit + BasicsPath(nv.name), graph.unitBox.size(), pixelSize,
                           QStringLiteral("Bargraph pressure units"), 0);
    return tests;
}
