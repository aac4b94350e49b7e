#pragma once

// Small helpers of the ventilation screen tests.
#include <QCoreApplication>
#include <QTimer>
#include <QtTest>

#include "mainscreensfixture.h"

namespace mainviewtest {

inline Setting* S(const BasicsPath& gid)
{
    return MainScreensFixture::S(gid);
}

// The current value, without preview or preset.
inline int value(const BasicsPath& gid)
{
    return S(gid)->get(Setting::CURRENT, PatientPresets::NOPRESET);
}

inline void set(const BasicsPath& gid, int v)
{
    QVERIFY(S(gid)->set(v, Setting::CURRENT, PatientPresets::NOPRESET));
}

// Runs what a timer does when it expires, without waiting for it.
inline void fire(QTimer& timer)
{
    QVERIFY(QMetaObject::invokeMethod(&timer, "timeout"));
}

// Menus and views are released with deleteLater.
inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace mainviewtest
