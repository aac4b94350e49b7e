/*
 * Gives operator tests a ready widget environment, built from the input/output layer up to the
 * shown root and taken down in a fixed order. Tests reach settings through S(), feed the knob
 * filter with key() and push(), and ask holder() which widget has the knob afterwards.
 */
#pragma once

// The device's basics tree on a recording input/output layer with a
// switchable SD card and simulation flag, the setting manager in English, a
// fixed clock and a 480 x 272 root widget with the knob filter.

#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "basics/paths.h"
#include "fakeclock.h"
#include "recordingiomanager.h"
#include "settings/settingmanager.h"
#include "widgets/efwidget.h"

class OperatorTestIo : public RecordingIoManager
{
public:
    bool isOnDeviceSimulation() const override { return simulation; }
    bool mountSdCard(bool mount, bool writable) override
    {
        Q_UNUSED(writable);
        // Unmounting succeeds whatever the card flag says; mounting succeeds only while
        // cardInserted is set.
        return !mount || cardInserted;
    }
    QString sdCardPath() const override { return cardDir; }
    void setBattery(const Icc::BatteryInfo& b) { batteryInfo = b; }

    bool simulation = false;
    bool cardInserted = false;
    QString cardDir;
};

class OperatorFixture
{
public:
    OperatorFixture() : clock(QDateTime(QDate(2030, 3, 10), QTime(9, 30)))
    {
        io = std::make_unique<OperatorTestIo>();
        io->echo = false;
        manager = std::make_unique<SettingManager>(false);
        S(PATH::settings_language)->set(1);
        root = new QWidget;
        root->resize(480, 272);
        EFWidget::installFilter(root);
        EFWidget::setRootWidget(root);
        root->show();
    }
    ~OperatorFixture()
    {
        // The shared widget set is dropped before the root and again after it, because widgets on
        // their way out can make a new one.
        EFWidget::setRootWidget(nullptr);
        delete root;
        EFWidget::setRootWidget(nullptr);
        manager.reset();
        io.reset();
    }
    OperatorFixture(const OperatorFixture&) = delete;
    OperatorFixture& operator=(const OperatorFixture&) = delete;

    static Setting* S(const BasicsPath& gid) { return global::settingManager->getSetting(gid, true); }
    qint64 now() const { return clock.secondsSince1970(); }

    static void key(int k)
    {
        // The event is handed straight to the filter, not posted, so the press has been handled
        // when key() returns.
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        EFWidget::getFilter()->eventFilter(nullptr, &e);
    }
    static void push() { key(Qt::Key_W); }
    static EFWidget* holder() { return EFWidget::getFilter()->holder(); }

    // A widget painted as the screen shows it, on black.
    static QImage render(QWidget* widget)
    {
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and DrawChildren alone does not paint the widget's
        // window background.
        image.fill(Qt::black);
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // Declared first, so the clock is constructed before the other members and destroyed after
    // them.
    FakeClock clock;
    std::unique_ptr<OperatorTestIo> io;
    std::unique_ptr<SettingManager> manager;
    QWidget* root = nullptr;
};

inline void flushDeletes()
{
    // Naming the event type carries out pending deleteLater() requests now and leaves other posted
    // events queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
