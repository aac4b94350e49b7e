#include "screens/modepopup.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "basics/log.h"
#include "basics/paths.h"
#include "settings/settingmanager.h"
#include "widgets/epwidget.h"
#include "widgets/resource.h"

namespace {

Setting* modeSetting()
{
    return global::settingManager->getSetting(PATH::settings_ventilationMode, true);
}

QString modeText(const Setting& s, int value)
{
    const I18nString& text = s.getValueDomain().getAttributes(value).text;
    text.update();
    return text.toQString();
}

} // namespace

ModusPopup::ModusPopup(QWidget* parent)
    : QWidget(parent), timeout(this), image(Resource::instance()->modePopupImage)
{
    timeout.setInterval(2000);
    timeout.setSingleShot(true);
    ASSERT(connect(&timeout, SIGNAL(timeout()), this, SLOT(prepareHide())));
    ASSERT(connect(modeSetting(), SIGNAL(changed(BasicSetting, int)), this, SLOT(show(BasicSetting, int))));
}

ModusPopup::~ModusPopup() = default;

void ModusPopup::show(const BasicSetting&, int old)
{
    EPWidget::setInputBlocked(true);
    oldValue = old;
    timeout.start();
    resize(image.size());
    raise();
    QWidget::show();
    update();
}

void ModusPopup::prepareHide()
{
    EPWidget::setInputBlocked(false);
    hide();
}

void ModusPopup::paintEvent(QPaintEvent*)
{
    const Setting* mode = modeSetting();
    QPainter painter(this);
    painter.drawPixmap(0, 0, image.getPix());
    painter.setPen(Qt::black);
    if (oldValue != 0) {
        const QString text = modeText(*mode, oldValue);
        if (!text.isEmpty()) {
            painter.setFont(Resource::getFont(fontSizeFor(text)));
            painter.drawText(oldModeRect(), Qt::AlignCenter, text);
        }
    }
    const QString text = modeText(*mode, mode->get(Setting::CURRENT, PatientPresets::NOPRESET));
    painter.setFont(Resource::getFont(fontSizeFor(text)));
    painter.drawText(newModeRect(), Qt::AlignCenter, text);
}

int ModusPopup::fontSizeFor(const QString& text)
{
    const int height = oldModeRect().height();
    int size = Resource::instance()->modePopupFontSize;
    // Some scripts reach further above or below the line than the base
    // font's own letters; the box clips them.
    for (; size > 12; --size) {
        const QFont font = Resource::getFont(size);
        const QFontMetrics metrics(font);
        const int baseline = (height - metrics.height()) / 2 + metrics.ascent();
        // The outline, not the metrics: it includes glyphs of fallback fonts.
        QPainterPath outline;
        outline.addText(0, baseline, font, text);
        // One row spare each side for the edge pixels of antialiasing.
        const QRectF ink = outline.boundingRect();
        if (std::floor(ink.top()) >= 1 && std::ceil(ink.bottom()) <= height - 1)
            break;
    }
    return size;
}

std::list<TLT::Test> ModusPopup::textLengthTests() const
{
    std::list<TLT::Test> tests;
    for (const auto& entry : modeSetting()->getValueDomain().getMap())
        // One centred line whose line box is a pixel taller than the box;
        // what counts is whether the glyphs stay inside.
        tests.emplace_back(entry.second.path, oldModeRect().size(), fontSizeFor(modeText(*modeSetting(), entry.first)),
                           QStringLiteral("mode popup"), int(Qt::AlignCenter), TLT::measureDrawnHeight);
    return tests;
}
