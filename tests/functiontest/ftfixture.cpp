/*
 * Prepares the surroundings in which the self-test pages run, feeds them key events and checks
 * their pictures for missing text. The interface and the setting manager have to exist before
 * settings are written or widgets built, and teardown goes the other way round. Knob keys are
 * handed to the filter directly, other keys take Qt's normal delivery. A picture passes only if it
 * shows at least one text and none is cut off or missing.
 */
#include "ftfixture.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "basics/basics.h"
#include "widgetfixture.h"
#include "widgets/buttonwidget.h"
#include "widgets/efwidget.h"

namespace {

const QDateTime start(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);

} // namespace

FtFixture::FtFixture() : clock(start)
{
    io = std::make_unique<FtIoManager>();
    // The interface keeps its own time apart from `clock`; both have to start at the same instant.
    io->clockNow = start;
    manager = std::make_unique<SettingManager>(false);
    io->basics().setActiveLanguage(QStringLiteral("en-US"));
    root = new QWidget;
    root->resize(480, 272);
    EFWidget::installFilter(root);
    EFWidget::setRootWidget(root);
    root->show();
    // Writes through the global setting manager, so it can only run once `manager` exists.
    nothingDue();
}

FtFixture::~FtFixture()
{
    EFWidget::setRootWidget(nullptr);
    delete root;
    // Runs deletions the widgets left pending while the manager and the interface still exist.
    flushDeletes();
    EFWidget::setRootWidget(nullptr);
    manager.reset();
    io.reset();
}

void FtFixture::nothingDue()
{
    const int year = 365 * 86400;
    set(PATH::settings_maintenanceTimeT, int(now()) + year);
    set(PATH::settings_safetyCheckTimeT, int(now()) + year);
    set(PATH::settings_maintenanceSuppressed, 0);
    set(PATH::settings_safetyCheckEnabled, 1);
    set(PATH::settings_blowerRuntime, 0);
    set(PATH::settings_filterRuntime, 0);
    set(PATH::settings_filterServiceLifeTimeT, int(now()) + 100 * 86400);
    Icc::BatteryInfo battery;
    battery.batteryPresent = 1;
    battery.rsoc = 80;
    battery.cycleCount = 10;
    // Packed date: years since 1980 from bit 9, month from bit 5, day below. 45, 6 and 1 give
    // 23233, 1 June 2025.
    battery.manufactureDate = uint16_t(((2025 - 1980) << 9) | (6 << 5) | 1);
    io->setBatteryInfo(battery);
    io->clockValid = true;
}

void FtFixture::knob(int k)
{
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    EFWidget::getFilter()->eventFilter(nullptr, &e);
}

bool FtFixture::key(QWidget* target, int k)
{
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, QString(QChar(k)));
    QApplication::sendEvent(target, &e);
    // Qt passes an ignored key on to the parents, so true may also mean that an ancestor took it.
    return e.isAccepted();
}

QImage FtFixture::shoot(QWidget* widget, const QString& name)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    if (saveScreenshot(image, name).isEmpty())
        return image;
    int texts = 0;
    for (const QWidget* w : widget->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(widget))
            continue;
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(w))
            text = label->text();
        else if (const auto* button = qobject_cast<const ButtonWidget*>(w))
            text = button->getText().toQString();
        if (text.trimmed().isEmpty())
            continue;
        // Greyed texts stand out less than black ones.
        const QRect box = Shot::boxOf(w, widget);
        const QRect ink = Shot::textInk(image, box, 40);
        const QString cut = Shot::cutText(widget, box);
        if (!cut.isEmpty()) {
            QTest::qFail(qPrintable(name + QStringLiteral(": ") + cut), __FILE__, __LINE__);
            return image;
        }
        if (!Shot::inside(ink, box)) {
            QTest::qFail(qPrintable(QStringLiteral("%1: \"%2\" not shown in %3 (ink %4)")
                                        .arg(name, text.left(40), Shot::describe(box), Shot::describe(ink))),
                         __FILE__, __LINE__);
            return image;
        }
        ++texts;
    }
    // Without this a blank page would pass, as the loop had nothing to check.
    if (texts == 0)
        QTest::qFail(qPrintable(name + QStringLiteral(": no text shown")), __FILE__, __LINE__);
    return image;
}

void flushDeletes()
{
    // processEvents leaves deferred deletions alone, so they are asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
