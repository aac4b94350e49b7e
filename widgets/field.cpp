/*
 * Holds the default behaviour of a field and the drawing its subclasses share. Stepping and
 * adjusting return the value unchanged and toggle() declines the push, so a subclass overrides
 * just what its setting needs. Backgrounds are chosen from the style by look, cursor and limit
 * hint, and markers are placed relative to the style image.
 */
#include "widgets/field.h"

#include <QPainter>

#include "basics/basics.h"
#include "settings/settinglimits.h"
#include "widgets/resource.h"

bool hasPixmap(const AlternateImage& image)
{
    return !image.isEmpty() && image.hasValidPixmap();
}

// Null and empty differ here: an empty but non-null string counts as set, so no number takes its
// place.
bool hasText(const I18nString& text)
{
    return text.isTranslatable() || !text.toQString().isNull();
}

Field::Field(const BasicsPath& path_, Setting* setting_, const MenuStyleConfig& style_)
    : style(style_), path(path_), setting(setting_)
{
}

Field::~Field() = default;

void Field::setText(const QString&)
{
}

int Field::stepUp(int v)
{
    return v;
}

int Field::stepDown(int v)
{
    return v;
}

int Field::adjustValue(int v)
{
    return v;
}

bool Field::toggle()
{
    return false;
}

void Field::paint(QPainter& painter, const QPoint& pos, bool zoom, int, bool cursor)
{
    paintBackground(painter, pos, zoom, cursor);
}

std::list<TLT::Test> Field::textLengthTests()
{
    return {};
}

// The size follows the setting's current value, so it can change when that value does.
QRect Field::getSize(bool zoom) const
{
    if (setting && !style.useNumVal) {
        const SValue::VAttr& a =
            setting->getValueDomain().getAttributes(setting->get(previewMode, getEditPreset()));
        const AlternateImage& own = zoom ? a.imgE : a.imgN;
        if (hasPixmap(own))
            return own.rect();
    }
    return (zoom ? style.zoomImage : style.normalImage).rect();
}

// The cursor look wins over both limit hints. Hint 1 changes the zoom look only and hint 2 the
// normal look only; outside PREV mode both are ignored while a preview is active.
const AlternateImage& Field::backgroundImage(bool zoom, bool cursor) const
{
    if (cursor)
        return style.cursorImage;
    if (setting && (previewMode == Setting::PREV || !setting->isPreviewActive())) {
        if (zoom && setting->getLimitHint() == 1)
            return style.warnImage;
        if (!zoom && setting->getLimitHint() == 2)
            return style.limitImage;
    }
    return zoom ? style.zoomImage : style.normalImage;
}

void Field::paintBackground(QPainter& painter, const QPoint& pos, bool zoom, bool cursor)
{
    const AlternateImage& image = backgroundImage(zoom, cursor);
    if (hasPixmap(image))
        painter.drawPixmap(pos, image.getPix());
}

void Field::paintMarker(QPainter& painter, const QPoint& pos, bool zoom, bool)
{
    const QSize size = (zoom ? style.zoomImage : style.normalImage).size();
    const int right = pos.x() + size.width();
    // With y 10 and height 21 the rows run from 10 to 30 and centre is (10 + 10 + 20) / 2 = 20. A
    // marker 12 wide and 13 high at right 200 then starts at x 171, y 14 and ends in column 182.
    const int centre = (pos.y() + pos.y() + size.height() - 1) / 2;
    // The last column of a marker is right - 18.
    auto place = [&](const QSize& b) {
        return QRect(right - 17 - b.width(), centre - (b.height() - 1) / 2, b.width(), b.height());
    };
    ushort character = 0;
    switch (marker) {
    case RadioSelected:
        character = 0x25CF;
        break;
    case RadioNotSelected:
        character = 0x25CB;
        break;
    case BoxTicked:
        character = 0x2611;
        break;
    case BoxEmpty:
        character = 0x2610;
        break;
    case Done:
    case Failed: {
        const Resource* r = Resource::instance();
        const QPixmap& pix =
            (marker == Done ? r->menuOptionEnabledImage : r->menuOptionDisabledImage).getPix();
        painter.drawPixmap(place(pix.size()), pix);
        return;
    }
    // The marker is a plain int, so NoMarker and unknown numbers end here undrawn.
    default:
        return;
    }
    const QString text(1, QChar(character));
    // Measured with the painter's current font, so the caller sets font and pen first.
    const QRect bounds = painter.boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop, text);
    painter.drawText(place(bounds.size()), Qt::AlignCenter, text);
}
