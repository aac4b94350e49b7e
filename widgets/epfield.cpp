#include "widgets/epfield.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "settings/settinglimits.h"
#include "settings/settingmanager.h"
#include "widgets/resource.h"

EPField::EPField(Setting* setting_, Setting* checkboxSetting, const MenuStyleConfig& style_,
                 Setting::PREVIEW previewMode_)
    : Field(BasicsPath(), setting_ ? setting_ : checkboxSetting, style_),
      checkbox(checkboxSetting != nullptr)
{
    previewMode = previewMode_;
    if (setting)
        path = setting->getGid();
}

bool EPField::isSelectable() const
{
    return checkbox || Field::isSelectable();
}

int EPField::stepUp(int v)
{
    if (!setting)
        return v;
    if (checkbox && v == 1)
        return 1;
    return SettingLimits::stepUp(*setting, v);
}

int EPField::stepDown(int v)
{
    return setting ? SettingLimits::stepDown(*setting, v) : v;
}

int EPField::adjustValue(int v)
{
    return setting ? SettingLimits::adjustValue(*setting, v) : v;
}

bool EPField::toggle()
{
    if (!checkbox || !setting)
        return false;
    const PatientPresets::PATIENT preset = getEditPreset();
    const int old = setting->get(Setting::CURRENT, preset);
    setting->set(old == 1 ? 0 : 1, Setting::CURRENT, preset);
    return true;
}

QString EPField::valueTextOf(int v) const
{
    const I18nString& text = setting->getValueDomain().getAttributes(v).text;
    if (hasText(text))
        return text.toQString();
    const int scale = setting->getScale();
    if (scale != 0)
        return QString::number(v / double(setting->getScaleFactor()), 'f', scale);
    return QString::number(v);
}

int EPField::maxValueWidth() const
{
    const SValue& domain = setting->getValueDomain();
    const QRect screen = Resource::instance()->screenRect;
    const QFontMetrics metrics(valueFont);
    const int current = setting->get(previewMode, getEditPreset());
    if (!hasText(domain.getAttributes(current).text))
        return metrics.boundingRect(screen, valueFlags, QString::number(setting->getMax())).width();
    int widest = 0;
    for (const auto& entry : domain.getMap())
        widest = std::max(widest,
                          metrics.boundingRect(screen, valueFlags, entry.second.text.toQString()).width());
    return widest;
}

void EPField::layout(bool zoom, int value, const QPoint& pos)
{
    if (!setting)
        return;
    valueText = valueTextOf(value);
    shownValue = value;
    nameText = setting->getText().toQString();
    unitText = setting->getUnit().toQString();

    const QRect r = getSize(zoom).translated(pos);
    const int L = r.left();
    const int T = r.top();
    const int w = r.width();
    const int h = r.height();
    const int left = Qt::AlignLeft | Qt::AlignVCenter;

    if (checkbox) {
        marker = value == 1 ? BoxTicked : BoxEmpty;
        nameFont = Resource::getFont(style.textSize);
        nameFlags = left;
        int x = L + style.textOffset;
        if (x == 0)
            x = 2;
        nameRect = QRect(x, T, w - 48 - style.textOffset, h - 2);
    } else if (style.layoutKind == MenuStyleConfig::Wide || style.layoutKind == MenuStyleConfig::Split) {
        nameFont = Resource::getFont(style.textSize);
        unitFont = nameFont;
        const int valueSize = zoom ? style.zoomValueSize : style.valueSize;
        valueFont = Resource::getFont(valueSize);
        nameFlags = valueFlags = unitFlags = left;
        const int x0 = style.textOffset ? style.textOffset : 2;
        const int N = w - 66 - x0;
        const int n = N * 70 / 100;
        const int valueWidth = unitText.isEmpty() ? N - n + 60 : N - n;
        nameRect = QRect(L + x0, T, n, h);
        valueRect = QRect(L + x0 + n + 2, T, valueWidth, h);
        unitRect = unitText.isEmpty() ? QRect() : QRect(L + w - 62, T, 58, h);
        valueFont = Resource::fittingFont(valueRect, valueSize, valueText);
    } else if (zoom) {
        nameFont = Resource::getFont(style.zoomTextSize);
        unitFont = nameFont;
        valueFont = Resource::getFont(style.zoomValueSize);
        nameFlags = unitFlags = left;
        valueFlags = Qt::AlignRight | Qt::AlignVCenter;
        // The zoom view paints at its origin, so pos is (0, 0) there.
        const int q = (h - 4) / 4;
        nameRect = QRect(L + 4, T + 2, w - 8, q);
        valueRect = QRect(L + 4, T + q + 1, w - 8, 2 * q);
        unitRect = QRect(L + 4, T + 3 * q + 2, w - 8, q);
    } else {
        nameFont = Resource::getFont(style.textSize);
        unitFont = nameFont;
        valueFont = Resource::getFont(style.valueSize);
        nameFlags = Qt::AlignLeft | Qt::AlignBottom;
        unitFlags = Qt::AlignLeft | Qt::AlignTop;
        valueFlags = Qt::AlignRight | Qt::AlignVCenter;
        const int m = maxValueWidth();
        const int k = (h - 6) / 2;
        nameRect = QRect(L + 4, T + 2, w - m - 12, k);
        unitRect = QRect(L + 4, T + h / 2 + 1, w - m - 12, k);
        valueRect = QRect(L + w - 4 - m, T + 2, m, h - 4);
        // A name (with its unit) wider than the room left of the value is
        // drawn smaller, so that it never runs into the value; one without
        // a unit may also take two lines of the item's height. An empty
        // value (a status not yet set) leaves the whole item to the name.
        const int width = valueText.isEmpty() ? w - 8 : w - m - 12;
        const auto oneLine = [](const QFont& f, const QString& text) {
            return QFontMetrics(f).horizontalAdvance(text);
        };
        if (unitText.isEmpty()) {
            nameRect = QRect(L + 4, T + 2, width, h - 4);
            nameFlags = left;
            int px = style.textSize;
            while (px > SmallestLinePx && oneLine(nameFont, nameText) > width)
                nameFont = Resource::getFont(--px);
            if (oneLine(nameFont, nameText) > width) {
                // Two lines: at the largest size whose lines the item holds.
                const QRect twoLines(L + 4, T + 1, width, h - 2);
                const int wrapped = left | Qt::TextWordWrap;
                nameRect = twoLines;
                nameFlags = wrapped;
                for (px = style.textSize; px >= SmallestNamePx; --px) {
                    nameFont = Resource::getFont(px);
                    if (twoLines.contains(QFontMetrics(nameFont).boundingRect(twoLines, wrapped, nameText)))
                        break;
                }
                if (px < SmallestNamePx)
                    nameFont = Resource::getFont(SmallestNamePx);
            }
        } else if (QFontMetrics(nameFont).height() > std::min(k + 2, h / 2 - 1)) {
            // Name above the middle, unit below it: in a low item (a 28-px
            // service row) a line of the style's size would reach over the
            // item's edges, so there the unit follows the name on one line.
            const QString line = nameText + QLatin1Char(' ') + unitText;
            for (int px = style.textSize; px > SmallestNamePx && oneLine(nameFont, line) > width;)
                nameFont = Resource::getFont(--px);
            unitFont = nameFont;
            const QFontMetrics metrics(nameFont);
            nameRect = QRect(L + 4, T + 2, width, h - 4);
            nameFlags = left;
            const int x = nameRect.left() + metrics.horizontalAdvance(nameText) + metrics.horizontalAdvance(QLatin1Char(' '));
            unitRect = QRect(x, T + 2, std::max(0, nameRect.right() + 1 - x), h - 4);
            unitFlags = left;
        }
    }
    penColor = (!checkbox && !isSelectable()) ? QColor(Qt::darkGray) : QColor(Qt::black);
}

void EPField::paintTexts(QPainter& painter, const QPoint& pos, bool zoom, int value, bool cursor)
{
    if (!setting)
        return;
    const SValue& domain = setting->getValueDomain();
    int shown = value;
    const AlternateImage* image = nullptr;
    if (zoom) {
        image = &domain.getAttributes(value).imgE;
    } else {
        shown = setting->get(previewMode, getEditPreset());
        const SValue::VAttr& a = domain.getAttributes(shown);
        image = cursor ? &a.imgC : &a.imgN;
    }
    layout(zoom, shown, pos);
    painter.setPen(penColor);
    if (checkbox) {
        painter.setFont(nameFont);
        painter.drawText(nameRect, nameFlags, nameText);
        return;
    }
    // In the two-line look the name and unit boxes are half an item high
    // and only anchor the texts (name above the middle, unit below it): a
    // line of the font is taller than such a box, and so is a unit like
    // "l/min" wider than the room the value column leaves, so clipping to
    // the box would cut glyphs off.
    const bool twoLine = !zoom && style.layoutKind != MenuStyleConfig::Wide
                         && style.layoutKind != MenuStyleConfig::Split;
    const int noClip = twoLine ? int(Qt::TextDontClip) : 0;
    painter.setFont(unitFont);
    painter.drawText(unitRect, unitFlags | noClip, unitText);
    painter.setFont(nameFont);
    painter.drawText(nameRect, nameFlags | noClip, nameText);
    if (hasPixmap(*image) && !style.useNumVal) {
        const QPixmap& pix = image->getPix();
        const int h = getSize(zoom).height();
        painter.drawPixmap(pos.x(), pos.y() + (h - pix.height()) / 2, pix);
    } else {
        painter.setFont(valueFont);
        painter.drawText(valueRect, valueFlags, valueText);
    }
}

void EPField::paintValueWell(QPainter& painter, const QPoint& pos)
{
    // The item pictures carry no well, so that rows without a value show
    // none; a full-width row that shows one gets a recessed box behind its
    // value and unit: the value column starts at x0 + N * 70 / 100 + 2 with
    // x0 = 2 and N = w - 66 - x0, the unit ends at w - 5.
    const QRect r = getSize(false).translated(pos);
    const int x0 = 2;
    const int valueLeft = x0 + (r.width() - 66 - x0) * 70 / 100 + 2;
    const QRectF well(r.left() + valueLeft - 2.5, r.top() + 4.5, r.width() - valueLeft - 0.5, r.height() - 9);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    painter.setBrush(QColor(255, 255, 255, 128));
    painter.drawRoundedRect(well, 3, 3);
    painter.restore();
}

bool EPField::showsValueWell(bool zoom) const
{
    // Narrow rows (the service pages) have no room for a box beside the name.
    const int minimumWidth = 200;
    return !zoom && !checkbox && setting
           && (style.layoutKind == MenuStyleConfig::TwoLine || style.layoutKind == MenuStyleConfig::Wide)
           && getSize(false).width() >= minimumWidth;
}

void EPField::paint(QPainter& painter, const QPoint& pos, bool zoom, int value, bool cursor)
{
    paintBackground(painter, pos, zoom, cursor);
    if (showsValueWell(zoom))
        paintValueWell(painter, pos);
    paintTexts(painter, pos, zoom, value, cursor);
    paintMarker(painter, pos, zoom, cursor);
}

std::list<TLT::Test> EPField::textLengthTests()
{
    std::list<TLT::Test> tests;
    if (!setting)
        return tests;
    const SValue& domain = setting->getValueDomain();
    const bool zoomable = !checkbox && isEditable();
    auto record = [&](const I18nString& text, const QRect& rect, const QFont& font, const char* name,
                      int flags) {
        tests.emplace_back(text, rect.size(), font.pixelSize(), QString::fromLatin1(name), flags);
    };

    auto variant = [&]() {
        const I18nString name = setting->getText();
        const I18nString unit = setting->getUnit();
        const int current = setting->get(previewMode, getEditPreset());
        if (!hasText(domain.getAttributes(current).text)) {
            if (name.toQString().isEmpty())
                return;
            const int maximum = setting->getMax();
            if (zoomable) {
                layout(true, maximum);
                record(name, nameRect, nameFont, "menu/EPField/name(zoom)", nameFlags);
                if (!unitText.isEmpty())
                    record(unit, unitRect, unitFont, "menu/EPField/unit(zoom)", unitFlags);
            }
            layout(false, maximum);
            record(name, nameRect, nameFont, "menu/EPField/name", nameFlags);
            if (!unitText.isEmpty())
                record(unit, unitRect, unitFont, "menu/EPField/unit", unitFlags);
            return;
        }
        for (const auto& entry : domain.getMap()) {
            const int v = entry.first;
            const SValue::VAttr& a = entry.second;
            if (zoomable) {
                layout(true, v);
                if (hasText(a.text) && !(hasPixmap(a.imgE) && !style.useNumVal))
                    record(a.text, valueRect, valueFont, "menu/EPField/value(zoom)", valueFlags);
                record(name, nameRect, nameFont, "menu/EPField/name(zoom)", nameFlags);
            }
            layout(false, v);
            const SValue::VAttr& now = domain.getAttributes(setting->get(previewMode, getEditPreset()));
            if (hasText(a.text) && !(hasPixmap(now.imgN) && !style.useNumVal))
                record(a.text, valueRect, valueFont, "menu/EPField/value", valueFlags);
            record(name, nameRect, nameFont, "menu/EPField/name", nameFlags);
            if (!unitText.isEmpty())
                record(unit, unitRect, unitFont, "menu/EPField/unit", unitFlags);
        }
    };

    const Setting* unitSetting = setting->getUnitSetting();
    Setting* unitOwner = (unitSetting && global::settingManager)
                             ? global::settingManager->getSetting(unitSetting->getGid(), false)
                             : nullptr;
    if (unitOwner && hasText(unitOwner->getValueDomain().getAttributes(unitOwner->get()).text)) {
        // Each unit text is measured with the unit setting at that value;
        // the user's unit is set back afterwards so every receiver ends on it.
        const int previous = unitOwner->get();
        for (const auto& entry : unitOwner->getValueDomain().getMap()) {
            unitOwner->set(entry.first);
            variant();
        }
        unitOwner->set(previous);
    } else {
        variant();
    }
    return tests;
}
