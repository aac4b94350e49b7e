// The device root opens the operator and service menus through the
// factory: the screen is shown, its back item returns to ventilation and
// saves the settings, the software update request reaches the root, and
// switching off with a menu open releases everything cleanly.

#include <QFile>
#include <QtTest>
#include <memory>

#include "../device/tst_mainio.h"
#include "device/main.h"
#include "device/ventilationmode.h"
#include "operator/operatormode.h"
#include "widgets/menuitem.h"
#include "widgets/menuwidget.h"

namespace {

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestOperatorHook : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<MainTestIo> io;
    std::unique_ptr<Main> main;

    OperatorMode* openMenu(bool service)
    {
        main->enterOMode(service);
        return qobject_cast<OperatorMode*>(main->getOperatingMode());
    }
    QString settingsFile() const { return io->dataDirectory() + QStringLiteral("/brSettings.xml"); }

private slots:
    void init()
    {
        io = std::make_unique<MainTestIo>();
        main = std::make_unique<Main>(nullptr);
    }
    void cleanup()
    {
        main.reset();
        flushDeletes();
        if (io)
            io->watchdog.disable();
        QCOMPARE(io->fatalCalls, 0);
        io.reset();
    }

    void menusOpenShown_data()
    {
        QTest::addColumn<bool>("service");
        QTest::newRow("operator") << false;
        QTest::newRow("service") << true;
    }
    void menusOpenShown()
    {
        QFETCH(bool, service);
        OperatorMode* mode = openMenu(service);
        QVERIFY(mode);
        QCOMPARE(mode->isServiceMode(), service);
        QCOMPARE(mode->parentWidget(), main.get());
        QVERIFY(mode->isVisibleTo(main.get()));
        QVERIFY(mode->getMenu()->hasEncoderFocus());
        QVERIFY(!main->getVentilationMode());
        QCOMPARE(main->isServiceMenuOpen(), service);
    }

    void backItemReturnsToVentilationAndSaves()
    {
        OperatorMode* mode = openMenu(false);
        QVERIFY(mode);
        QFile::remove(settingsFile());
        MenuWidget* menu = mode->getMenu();
        QVERIFY(menu->setActiveItem(menu->getItems().back()->gid));
        menu->encoderEvent(EFWidget::Push);
        QVERIFY(main->getVentilationMode());
        QVERIFY(!main->getOperatingMode());
        QVERIFY(QFile::exists(settingsFile()));
    }

    void updateRequestReachesTheRoot()
    {
        OperatorMode* mode = openMenu(false);
        QVERIFY(mode);
        QPointer<OperatorMode> guard(mode);
        emit mode->fwUpdate(I18nString(PATH::menus_operator_update));
        // The root released the menu for the update screen.
        QVERIFY(main->getOperatingMode() != mode);
        QCOMPARE(S(PATH::settings_settingsClosed), 1);
        flushDeletes();
        QVERIFY(guard.isNull());
    }

    // The root deletes its members before its children: the menu screen must
    // not reach for the settings then.
    void switchingOffWithPresetMenuOpen()
    {
        OperatorMode* mode = openMenu(false);
        QVERIFY(mode);
        MenuWidget* menu = mode->getMenu();
        QVERIFY(menu->setActiveItem(PATH::menus_operator_preset));
        menu->encoderEvent(EFWidget::Push);
        MenuWidget* presets = menu->innermostMenu();
        QVERIFY(presets->setActiveItem(PATH::menus_operator_preset_menu_pAdult));
        presets->encoderEvent(EFWidget::Push);
        QCOMPARE(menu->innermostMenu()->getGid(), PATH::menus_operator_preset_menu_pAdult_menu);
        main.reset();
        flushDeletes();
    }

private:
    static int S(const BasicsPath& gid) { return global::settingManager->getSetting(gid, true)->get(); }
};

QTEST_MAIN(TestOperatorHook)
#include "tst_operatorhook.moc"
