/*
 * Gives the self-test pages their common font, language updates and yes/no verdict, and checks
 * that a real device has a non-zero serial number.
 */
#include "functiontest/functiontestinterface.h"

#include <QTimer>

#include "basics/basics.h"
#include "basics/log.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "settings/settingmanager.h"
#include "widgets/resource.h"

namespace functiontest {

IoManager* io()
{
    return IoManager::instance();
}

Setting* setting(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

} // namespace functiontest

FunctionTestInterface::FunctionTestInterface(QWidget* parent) : EFWidget(parent)
{
    setFont(Resource::getFont(Resource::instance()->functionTestFontSize));
    // The slot is virtual, so the subclass's override runs. Nothing calls it during construction;
    // a subclass must set its first texts itself.
    ASSERT(connect(&functiontest::io()->basics(), &Basics::languageChanged, this,
                   &FunctionTestInterface::updateText));
}

void FunctionTestInterface::finishFromYesNo(Dialog::Button button)
{
    switch (button) {
    case Dialog::Right:
        emit finished(true);
        break;
    case Dialog::Left:
        emit finished(false);
        break;
    default:
        ASSERT(false);
        break;
    }
}

FunctionTestDeviceConfig::FunctionTestDeviceConfig(QWidget* parent) : FunctionTestInterface(parent)
{
    // Deferred to the event loop so that the creator can connect finished() first; emitted from
    // the constructor, the verdict would reach nobody.
    QTimer::singleShot(0, this, &FunctionTestDeviceConfig::runTest);
}

void FunctionTestDeviceConfig::runTest()
{
    const bool configured = functiontest::io()->isSimulation
                            || functiontest::setting(PATH::settings_serialDevice)->get() != 0;
    emit finished(configured);
}
