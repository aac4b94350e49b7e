#pragma once

#include "widgets/dialog.h"
#include "widgets/efwidget.h"

class IoManager;
class Setting;
class BasicsPath;

// Base of every page of the self test. A page does its per-visit work in
// showEvent and undoes it in hideEvent, because the sequence shows each
// page again on a rerun. It reports its own verdict once per visit with
// finished(); cancelled() abandons the whole test.
class FunctionTestInterface : public EFWidget
{
    Q_OBJECT
public:
    explicit FunctionTestInterface(QWidget* parent);

signals:
    void cancelled();
    void finished(bool passed);

protected slots:
    // Yes/no pages: the right key passes, the left one fails.
    void finishFromYesNo(Dialog::Button button);
    // Runs on every language change, visible or not.
    virtual void updateText() = 0;
};

// The device-configuration check: never shown. It runs once, on the first
// pass of the event loop after construction, and passes when the device has
// a serial number (always in a simulation).
class FunctionTestDeviceConfig : public FunctionTestInterface
{
    Q_OBJECT
public:
    explicit FunctionTestDeviceConfig(QWidget* parent);

protected slots:
    void updateText() override {}

private slots:
    void runTest();
};

namespace functiontest {

// The one input/output layer.
IoManager* io();
// A setting that must exist.
Setting* setting(const BasicsPath& gid);

} // namespace functiontest
