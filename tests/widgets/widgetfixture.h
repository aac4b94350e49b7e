#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "screenshot.h" // saveScreenshot
#include "settings/settingmanager.h"
#include "widgets/menustyleconfig.h"
#include "testbasiciomanager.h"

// The device's basics tree with a few settings of the tests' own added
// ("settings/tstScaled" and friends) and a menu of test items ("menus/tstItems"), a test BasicIoManager on it, the
// setting manager, and a 480 x 272 root widget that carries the key filter,
// the focus frame and the zoom view.
class WidgetFixture
{
public:
    WidgetFixture();
    ~WidgetFixture();
    WidgetFixture(const WidgetFixture&) = delete;
    WidgetFixture& operator=(const WidgetFixture&) = delete;

    bool isValid() const { return manager != nullptr; }
    static Setting* S(const BasicsPath& gid) { return global::settingManager->getSetting(gid, true); }

    std::unique_ptr<TestBasicIoManager> io;
    std::unique_ptr<SettingManager> manager;
    QWidget* root = nullptr;

private:
    QTemporaryDir dir;
};

class MenuWidget;

// The rows `menu` shows in `shot` (a picture of `root`): each with a text or
// a setting has ink inside its row, clear of the row's edges. The first
// fault found, or an empty string; `rows` counts the rows checked.
QString checkMenuRows(const QImage& shot, const MenuWidget* menu, const QWidget* root, int* rows = nullptr);
// The same, and the row under the cursor is in the focus colour (orange).
QString checkMenuRowsAndCursor(const QImage& shot, const MenuWidget* menu, const QWidget* root);

// Encoder-field look: 120 x 68 keys, 120 x 100 zoom, parameter layout.
MenuStyleConfig encoderFieldStyle();
// Menu rows: 456 x 34 items of the given layout kind, text offset 15.
MenuStyleConfig menuRowStyle(int layoutKind);
// The widget painted on white, without its background.
QImage renderOnWhite(QWidget* widget);
// A picture in the format renderOnWhite() gives.
QImage pixOf(const AlternateImage& image);
