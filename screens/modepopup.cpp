#include "screens/modepopup.h"

#include <QPainter>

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
    painter.setFont(Resource::getFont(Resource::instance()->modePopupFontSize));
    if (oldValue != 0) {
        const QString text = modeText(*mode, oldValue);
        if (!text.isEmpty())
            painter.drawText(oldModeRect(), Qt::AlignCenter, text);
    }
    painter.drawText(newModeRect(), Qt::AlignCenter, modeText(*mode, mode->get(Setting::CURRENT, PatientPresets::NOPRESET)));
}

std::list<TLT::Test> ModusPopup::textLengthTests() const
{
    std::list<TLT::Test> tests;
    for (const auto& entry : modeSetting()->getValueDomain().getMap())
        // One centred line whose line box is a pixel taller than the box;
        // what counts is whether the glyphs stay inside.
        tests.emplace_back(entry.second.path, oldModeRect().size(), Resource::instance()->modePopupFontSize,
                           QStringLiteral("mode popup"), int(Qt::AlignCenter), TLT::measureDrawnHeight);
    return tests;
}
