/*
 * Turns the filter's runtime and the end of its service life into a count of lit segments, and
 * paints that count as a stack with a face and, when it is low, a message. The count is the single
 * piece of state: a change of either setting recomputes it, and a different result schedules a
 * repaint and emits the signal. Painting relies on the stored count and does not read the
 * settings.
 */
#include "screens/filterwear.h"

#include <QPainter>
#include <cmath>

#include "basics/clock.h"
#include "basics/log.h"
#include "basics/paths.h"
#include "settings/settingmanager.h"
#include "widgets/resource.h"

namespace {

const qint64 lifeDays = 180;
const float lifeRuntime = 86400.0f;
const int textFlags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap;
const QRect textBox(3, 7, 145, 40);
const int textPixelSize = 16;

Setting* setting(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

} // namespace

FilterWearIndicator::FilterWearIndicator(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(151, 170);
    ASSERT(connect(setting(PATH::settings_filterRuntime), SIGNAL(changed(const BasicSetting&, int)), this,
                   SLOT(updateFilterWear())));
    ASSERT(connect(setting(PATH::settings_filterServiceLifeTimeT), SIGNAL(changed(const BasicSetting&, int)), this,
                   SLOT(updateFilterWear())));
    // Replaces the initial count of 0, which isFilterWorn() would report as a worn filter.
    updateFilterWear();
}

// The smaller of the two remaining fractions decides. Example: runtime 43200 leaves 0.5 and 100
// days leave about 0.56, so 0.5 * 12 lights 6 segments. With 36 hours left, (36 + 12) / 24 gives 2
// days; with 11 hours left, 23 / 24 gives 0 days and so 0 segments.
unsigned FilterWearIndicator::computeSegments(qint64 runtime, qint64 end, qint64 now)
{
    // Integer divisions truncate toward zero: a positive remainder of hours
    // rounds to the nearest day.
    const qint64 days = ((end - now) / 3600 + 12) / 24;
    const float calendar = float(days) / float(lifeDays);
    const float used = 1.0f - float(runtime) / lifeRuntime;
    const float fraction = calendar < used ? calendar : used;
    if (!(fraction > 0.0f))
        return 0;
    // Rounding up keeps one segment lit as long as a positive fraction remains; 0 is left to mean
    // worn.
    const float lit = std::ceil(fraction * float(Segments));
    // The cap matters when both fractions exceed 1, as with a negative runtime and an end more
    // than 180 days ahead.
    return lit >= float(Segments) ? unsigned(Segments) : unsigned(lit);
}

void FilterWearIndicator::updateFilterWear()
{
    const qint64 runtime = setting(PATH::settings_filterRuntime)->get(Setting::CURRENT, PatientPresets::NOPRESET);
    const qint64 end = setting(PATH::settings_filterServiceLifeTimeT)->get(Setting::CURRENT, PatientPresets::NOPRESET);
    const unsigned count = computeSegments(runtime, end, Clock::now().toSecsSinceEpoch());
    if (count == segments)
        return;
    segments = count;
    update();
    emit filterWearChanged();
}

void FilterWearIndicator::paintEvent(QPaintEvent*)
{
    const Resource* r = Resource::instance();
    QPainter painter(this);
    if (segments == 0) {
        painter.drawPixmap(0, 0, r->filterWearReplaceImage.getPix());
    } else {
        const bool good = segments >= 4;
        const QPixmap& lit = good ? r->filterWearGreenImage.getPix() : r->filterWearYellowImage.getPix();
        const QPixmap& unlit = r->filterWearEmptyImage.getPix();
        int y = 0;
        // Goes from the top segment down to number 2; number 1 has its own bottom image below.
        // With a count of 3, segments 12 to 4 are unlit, 3 and 2 are yellow, and the bottom is
        // yellow too.
        for (unsigned n = Segments; n >= 2; --n) {
            const QPixmap& segment = n <= segments ? lit : unlit;
            painter.drawPixmap(0, y, segment);
            y += segment.height();
        }
        const AlternateImage& bottom = segments == 1 ? r->filterWearRedBottomImage
                                       : good        ? r->filterWearGreenBottomImage
                                                     : r->filterWearYellowBottomImage;
        painter.drawPixmap(0, 154, bottom.getPix());
    }

    const AlternateImage& face = segments <= 1 ? r->filterWearBadImage
                                 : segments <= 3 ? r->filterWearMediumImage
                                                 : r->filterWearGoodImage;
    painter.drawPixmap(QRect(32, 41, 87, 87), face.getPix());

    if (segments <= 2) {
        painter.setPen(Qt::white);
        painter.setFont(Resource::getFont(textPixelSize));
        painter.drawText(textBox, textFlags, I18nString(PATH::strings_functiontest_filterwear_change_filter).toQString());
    }
}

std::list<TLT::Test> FilterWearIndicator::textLengthTests()
{
    std::list<TLT::Test> tests;
    tests.emplace_back(PATH::strings_functiontest_filterwear_change_filter, textBox.size(), textPixelSize,
                       QStringLiteral("Function check Filter message"), textFlags);
    return tests;
}
