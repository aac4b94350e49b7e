#pragma once

#include <QImage>
#include <QPair>
#include <QTemporaryDir>
#include <QString>
#include <QWidget>
#include <memory>

#include "basics/paths.h"
#include "settings/settingmanager.h"
#include "testiomanager.h"

// The device's basics tree on a test IoManager (log recorded, fatal counted),
// the setting manager with English texts, and a 480 x 272 root widget with
// the knob filter, the focus frame and the zoom view.
class MainScreensFixture
{
public:
    // With `patch` the device tree is rebuilt from its XML with the first
    // occurrence of patch.first replaced by patch.second.
    explicit MainScreensFixture(const QPair<QString, QString>& patch = {});
    ~MainScreensFixture();
    MainScreensFixture(const MainScreensFixture&) = delete;
    MainScreensFixture& operator=(const MainScreensFixture&) = delete;

    static Setting* S(const BasicsPath& gid) { return global::settingManager->getSetting(gid, true); }
    // A widget painted the way the screen shows it.
    static QImage render(QWidget* widget);

    bool isValid() const { return io != nullptr; }

    std::unique_ptr<TestIoManager> io;
    std::unique_ptr<SettingManager> manager;
    QWidget* root = nullptr;

private:
    QTemporaryDir dir;
};
