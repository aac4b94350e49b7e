#pragma once

// The program's own window with the device root, for tests built with it.

#include <QtTest>

#include "device/main.h"
#include "device/ventilationmode.h"
#include "screens/startview.h"
#include "simulator/mainwindow.h"

// Shows `window` and waits until the device shows its start view; the
// device root, or null when it does not get there.
inline Main* showStartView(MainWindow& window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return nullptr;
    // The windows are placed 100 ms after the main window is made; a click
    // before that and one after it land at different screen positions.
    if (!QTest::qWaitFor([&window] { return !window.geometryTimer().isActive(); }))
        return nullptr;
    auto* main = qobject_cast<Main*>(window.skin()->device());
    if (!main)
        return nullptr;
    const bool shown = QTest::qWaitFor(
        [main] {
            VentilationMode* mode = main->getVentilationMode();
            return mode && mode->getStartView() && mode->getStartView()->isVisible();
        },
        10000);
    return shown ? main : nullptr;
}
