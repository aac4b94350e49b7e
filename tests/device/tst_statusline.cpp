// The status line: battery pictures, charging, clock, maintenance symbol and
// its start-up event, the mode button and the reduced form.

#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "alarms/alarm.h"
#include "basics/basics.h"
#include "basics/paths.h"
#include "device/statusline.h"
#include "fakeclock.h"
#include "recordingiomanager.h"
#include "settings/settingmanager.h"
#include "widgets/buttonwidget.h"
#include "widgetfixture.h"
#include "widgets/resource.h"

namespace {

// Drives StatusLine through the signals, settings and slots it depends on and checks the outcome
// by picture names, texts and rendered pixels. Battery records and LED states are emitted from a
// RecordingIoManager, times come from a FakeClock, and the private helpers tick() and blink()
// invoke the timer slots directly, so the tests need not wait for real timers. Several effects are
// delayed by design of the checks: alarms and LEDs show with the next battery record, and the
// maintenance symbol needs a tick before a blink. The io object also records the log lines and
// events that the tests count.
Setting* S(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

// A new QImage has undefined content, so the fill gives pixels that the widget leaves alone the
// same value in each shot. Without it two renders of the same state could differ and the image
// comparisons would mean nothing.
QImage render(StatusLine& line)
{
    QImage image(line.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    line.render(&image);
    return image;
}

QString saveShot(const QImage& image, const QString& name)
{
    return saveScreenshot(image, QStringLiteral("statusline-") + name);
}

// The charge is narrowed to eight bits: 101 and 255 arrive as they are and can test the range
// check, but 256 would arrive as 0.
Icc::BatteryInfo battery(int rsoc, bool valid = true)
{
    Icc::BatteryInfo b;
    b.rsoc = uint8_t(rsoc);
    b.valid = valid ? 1 : 0;
    return b;
}

} // namespace

// Each test gets a new set of objects from init(), so settings, records and blink phase do not
// carry over from one data row to the next.
class TestStatusLine : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // One second before a full minute, so that advance(1) in clockDisplay() is enough to
        // change the shown minute. The clock, the io object and the settings are created before
        // the line, which shows the time, the battery record and the mode as soon as it is built.
        clock = std::make_unique<FakeClock>(QDateTime(QDate(2021, 6, 15), QTime(7, 5, 59)));
        io = std::make_unique<RecordingIoManager>();
        io->echo = false;
        manager = std::make_unique<SettingManager>(false);
        QVERIFY(io->basics().setActiveLanguage(QStringLiteral("en-US")));
        // The second argument chooses the form: false is the full line with the mode button, true
        // the reduced one.
        line = std::make_unique<StatusLine>(nullptr, false);
        // Charging is shared by all status lines: start from "not charging".
        setLeds(0, 0);
        // Drops what the setup recorded, so that the tests count their own entries alone.
        io->clearRecords();
    }
    void cleanup()
    {
        // Taken down in reverse order of creation. The line goes before the alarms because
        // alarmChanged() was given raw pointers to them.
        line.reset();
        alarms.clear();
        manager.reset();
        io.reset();
        clock.reset();
    }

    // Pins the state the other tests start from: full form, maintenance symbol hidden, no gas
    // type, no mute, and the failure picture until a record arrives.
    void construction()
    {
        QCOMPARE(line->size(), QSize(480, 34));
        QCOMPARE(line->modeButton()->geometry(), QRect(0, 0, 120, 34));
        QVERIFY(line->modeButton()->isVisibleTo(line.get()));
        QVERIFY(line->maintenanceHidden);
        QVERIFY(!line->gasTypeVisible);
        QVERIFY(!line->isMuteShown());
        // No battery record yet.
        QCOMPARE(line->batteryPicture().name(), QStringLiteral(":battery-fail"));
        QCOMPARE(line->modeButton()->getText().getKey(), BasicsPath("strings/vModes/IPPV"));
    }

    void batteryLevels_data()
    {
        QTest::addColumn<int>("rsoc");
        QTest::addColumn<QString>("picture");
        // Both ends of each picture's range. The bounds fit rsoc * 6 / 100 rounded down, with 100
        // held at 5: 16 gives 0.96 and picture 0, 17 gives 1.02 and picture 1, 49 gives 2.94 and
        // picture 2, 50 gives 3.
        const QList<QPair<int, int>> levels = {{0, 0},  {16, 0}, {17, 1}, {33, 1}, {34, 2}, {49, 2},
                                               {50, 3}, {66, 3}, {67, 4}, {83, 4}, {84, 5}, {100, 5}};
        for (const auto& l : levels)
            QTest::newRow(qPrintable(QString::number(l.first))) << l.first << QStringLiteral(":battery-%1").arg(l.second);
        // Above 100 the charge counts as empty, not as full, and is logged as well.
        QTest::newRow("101") << 101 << ":battery-0";
        QTest::newRow("255") << 255 << ":battery-0";
    }
    void batteryLevels()
    {
        QFETCH(int, rsoc);
        QFETCH(QString, picture);
        emit io->event_BatteryInfo(battery(rsoc));
        QCOMPARE(line->batteryPicture().name(), picture);
        // Compared with a bool, so the rows up to 100 also prove that no such line is logged.
        QCOMPARE(io->logged("battery reports wrong capacity, out of range 0..100", 3), rsoc > 100);
    }

    void invalidBatteryRecord()
    {
        // Both records carry 80, so the change of picture can come from the valid flag alone.
        emit io->event_BatteryInfo(battery(80));
        emit io->event_BatteryInfo(battery(80, false));
        QCOMPARE(line->batteryPicture().name(), QStringLiteral(":battery-fail"));
        // The last record of the layer at construction.
        io->setBatteryInfo(battery(60));
        // This line receives no signal after it is built; picture 3 for 60 % must come from the
        // record the io object keeps.
        StatusLine other(nullptr, true);
        QCOMPARE(other.batteryPicture().name(), QStringLiteral(":battery-3"));
    }

    // Battery alarms take effect with the next record, not at once.
    void batteryAlarms_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("picture");
        // The records carry 100 %, which alone gives picture 5. A lower picture therefore comes
        // from the alarm, and the row for 4000 shows that other codes leave the charge in command.
        QTest::newRow("4006 weak") << 4006 << ":battery-1";
        QTest::newRow("4003 near empty") << 4003 << ":battery-0";
        QTest::newRow("4001 defective") << 4001 << ":battery-fail";
        QTest::newRow("4002 defective") << 4002 << ":battery-fail";
        QTest::newRow("4000 other") << 4000 << ":battery-5";
    }
    void batteryAlarms()
    {
        QFETCH(int, code);
        QFETCH(QString, picture);
        emit io->event_BatteryInfo(battery(100));
        Alarm* a = alarm(uint32_t(code));
        a->activate();
        line->alarmChanged(a);
        // A null alarm has to be tolerated and must not undo the one reported just before, as the
        // next record shows.
        line->alarmChanged(nullptr);
        QCOMPARE(line->batteryPicture().name(), QStringLiteral(":battery-5"));
        emit io->event_BatteryInfo(battery(100));
        QCOMPARE(line->batteryPicture().name(), picture);
    }

    void charging_data()
    {
        QTest::addColumn<int>("mains");
        QTest::addColumn<int>("batteryLed");
        QTest::addColumn<QString>("picture");
        // The charge picture needs both values, mains 2 and battery 4. Each following row breaks
        // one or both of these conditions and keeps the plain picture; 40 % gives picture 2
        // throughout.
        QTest::newRow("green, blinking green") << 2 << 4 << ":battery-2-charge";
        QTest::newRow("green, green") << 2 << 2 << ":battery-2";
        QTest::newRow("red, blinking green") << 1 << 4 << ":battery-2";
        QTest::newRow("off, blinking red green") << 0 << 6 << ":battery-2";
    }
    void charging()
    {
        QFETCH(int, mains);
        QFETCH(int, batteryLed);
        QFETCH(QString, picture);
        emit io->event_BatteryInfo(battery(40));
        setLeds(mains, batteryLed);
        // The LED change alone leaves the picture as it was; the next record brings it up to date.
        QCOMPARE(line->batteryPicture().name(), QStringLiteral(":battery-2"));
        emit io->event_BatteryInfo(battery(40));
        QCOMPARE(line->batteryPicture().name(), picture);
        // Shared by every status line.
        StatusLine other(nullptr, true);
        QCOMPARE(other.getBatImage(battery(40)).name(), picture);
    }

    void clockDisplay()
    {
        QCOMPARE(line->clockText(), QStringLiteral("07:05"));
        // QRect built from two points includes both corners: 354 to 419 is 66 pixels wide, 0 to 33
        // is the full height of 34.
        QCOMPARE(line->clockRect(), QRect(QPoint(354, 0), QPoint(419, 33)));
        // Read every second, so the minute shows within a second.
        QVERIFY(line->clockTimer().isActive());
        QCOMPARE(line->clockTimer().interval(), 1000);
        QVERIFY(line->blinkTimer().isActive());
        QCOMPARE(line->blinkTimer().interval(), 500);
        // From 07:05:59 to 07:06:00. The slot is invoked by name and, within one thread, runs
        // before invokeMethod() returns, so the text can be checked at once.
        clock->advance(1);
        QMetaObject::invokeMethod(line.get(), "updateTimeDisplay");
        QCOMPARE(line->clockText(), QStringLiteral("07:06"));
        clock->set(QDateTime(QDate(2021, 6, 15), QTime(23, 59, 0)));
        QMetaObject::invokeMethod(line.get(), "updateTimeDisplay");
        QCOMPARE(line->clockText(), QStringLiteral("23:59"));
    }

    // The start-up event of the maintenance symbol: 5016 for a due
    // maintenance, else 5018 for a due safety check, nothing when only the
    // battery or the blower requires service; once per start.
    void maintenanceEvent_data()
    {
        QTest::addColumn<bool>("maintenanceDue");
        QTest::addColumn<bool>("safetyDue");
        QTest::addColumn<bool>("blowerOver");
        // A positive uid is the event expected, 0 means the symbol shows without an event, and -1
        // means that no service is required and no symbol shows.
        QTest::addColumn<int>("uid");
        // Both dates are past here, which proves that 5016 takes precedence and that 5018 is not
        // logged in addition.
        QTest::newRow("maintenance") << true << true << false << 5016;
        QTest::newRow("safety check") << false << true << false << 5018;
        QTest::newRow("blower") << false << false << true << 0;
        QTest::newRow("nothing") << false << false << false << -1;
    }
    void maintenanceEvent()
    {
        QFETCH(bool, maintenanceDue);
        QFETCH(bool, safetyDue);
        QFETCH(bool, blowerOver);
        QFETCH(int, uid);
        const int now = int(clock->secondsSince1970());
        // One day in the past counts as due; 100 days ahead is far enough not to. The times are
        // taken from the fake clock, so the result does not depend on the day of the run.
        S(PATH::settings_maintenanceTimeT)->set(maintenanceDue ? now - 86400 : now + 100 * 86400);
        S(PATH::settings_safetyCheckTimeT)->set(safetyDue ? now - 86400 : now + 100 * 86400);
        S(PATH::settings_blowerRuntime)->set(blowerOver ? 10800000 : 0);
        // Must follow the settings, so that nothing recorded while they changed is counted as a
        // maintenance event.
        io->clearRecords();

        // Hidden (main view): neither event nor symbol.
        tick();
        QVERIFY(io->entries.isEmpty());
        QVERIFY(!line->isMaintenanceVisible());

        // Start view.
        line->maintenanceHidden = false;
        tick();
        // The second tick would log a second event if the first had not been remembered.
        tick();
        const bool required = uid >= 0;
        QCOMPARE(line->isMaintenanceVisible(), required);
        // The setting turns from 1 to 0 as soon as the symbol is required, even in the blower row,
        // where no event is logged.
        QCOMPARE(S(PATH::settings_logMaintenanceVisible)->get(), required ? 0 : 1);
        QCOMPARE(io->entries.size(), uid > 0 ? 1 : 0);
        if (uid > 0) {
            QCOMPARE(io->entries[0].column(3), QString::number(uid));
            QCOMPARE(io->entries[0].column(6), QString());
        }

        // Back to the main view: hidden again; a later start view logs no more.
        line->maintenanceHidden = true;
        tick();
        QVERIFY(!line->isMaintenanceVisible());
        line->maintenanceHidden = false;
        tick();
        // A line built later must not repeat the event either. tick() reaches the member line
        // alone, so the slot of this one is invoked directly.
        StatusLine second(nullptr, false);
        second.maintenanceHidden = false;
        QMetaObject::invokeMethod(&second, "handleMaintenanceVisibility");
        QCOMPARE(io->entries.size(), uid > 0 ? 1 : 0);
    }

    // The symbol blinks on a device and never shows in the simulator.
    void maintenanceSymbol()
    {
        line->maintenanceHidden = false;
        // No setting is changed here: with the defaults and the fake date, service already counts
        // as required.
        tick();
        QVERIFY(line->isMaintenanceVisible());
        // Visible but in the dark phase of the blink, which makes this the reference for the later
        // shots.
        const QImage blank = render(*line);
        blink();
        QVERIFY(line->isMaintenanceBlinkOn());
        const QImage shown = render(*line);
        QVERIFY(shown != blank);
        // The symbol must not touch the left 180 pixels, where the mode button and the gas type
        // are drawn.
        QCOMPARE(shown.copy(0, 0, 180, 34), blank.copy(0, 0, 180, 34));
        blink();
        QCOMPARE(render(*line), blank);

        io->isSimulation = true;
        // The phase still turns on in the simulator; it is the drawing that is left out.
        blink();
        QVERIFY(line->isMaintenanceBlinkOn());
        QCOMPARE(render(*line), blank);

        // Hidden: the blink stops where it is.
        io->isSimulation = false;
        line->maintenanceHidden = true;
        blink();
        // The phase was on before hiding; a blink that still toggled would have turned it off.
        QVERIFY(line->isMaintenanceBlinkOn());
    }

    void modeButton_data()
    {
        QTest::addColumn<QString>("language");
        for (const char* l : {"en-US", "de-DE", "ru-RU", "pt-BR", "fa-IR", "zh-CN"})
            QTest::newRow(l) << QString::fromLatin1(l);
    }
    void modeButton()
    {
        QFETCH(QString, language);
        QVERIFY(io->basics().setActiveLanguage(language));
        const QRect box(0, 0, 120, 34);
        const Setting* mode = S(PATH::settings_ventilationMode);
        // Walks the whole value domain, so a mode added later is covered without a change here,
        // provided its text has a key under strings/vModes named like its path.
        for (const auto& value : mode->getValueDomain().getMap()) {
            QVERIFY(S(PATH::settings_ventilationMode)->set(value.first));
            const BasicsPath key = PATH::strings_vModes + value.second.path.name();
            QCOMPARE(line->modeButton()->getText().getKey(), key);
            const QString text = I18nString(key).toQString();
            // The button must use the size that fittingFont() finds for this text, starting from
            // 22. The two limits below hold the result between 16 and 22, so that a long
            // translation neither overflows unnoticed nor becomes unreadably small.
            QCOMPARE(line->modeButton()->font().pixelSize(), Resource::fittingFont(box, 22, text).pixelSize());
            QVERIFY(line->modeButton()->font().pixelSize() <= 22);
            QVERIFY(line->modeButton()->font().pixelSize() >= 16);
        }
        // Another setting changes nothing.
        const BasicsPath before = line->modeButton()->getText().getKey();
        S(PATH::settings_freq)->set(20);
        QCOMPARE(line->modeButton()->getText().getKey(), before);
    }

    void modusSelected()
    {
        QSignalSpy spy(line.get(), &StatusLine::modusSelected);
        // The push goes to the button, not to the line, so this checks the connection that passes
        // it on, and that it arrives once.
        line->modeButton()->encoderEvent(EFWidget::Push);
        QCOMPARE(spy.size(), 1);
    }

    void reducedForm()
    {
        line->gasTypeVisible = true;
        StatusLine reduced(nullptr, true);
        QVERIFY(!reduced.modeButton()->isVisibleTo(&reduced));
        reduced.setGasTypeVisible(true);
        // Taken with the gas type already switched on; the later shots must equal it, as the
        // reduced form stores such states but does not draw them.
        const QImage plain = render(reduced);
        reduced.setMuteIcon(true);
        QVERIFY(reduced.isMuteShown());
        QCOMPARE(render(reduced), plain);
        // A mode change keeps the button hidden.
        S(PATH::settings_ventilationMode)->set(4);
        QVERIFY(!reduced.modeButton()->isVisibleTo(&reduced));
        QCOMPARE(render(reduced), plain);

        // The full form draws the mute state and the gas type.
        reduced.setReduced(false);
        QVERIFY(reduced.modeButton()->isVisibleTo(&reduced));
        const QImage full = render(reduced);
        // The 111 pixels right of the button hold the gas type and the mute symbol, both switched
        // on while the line was reduced: the stored states appear without being set again.
        QVERIFY(full.copy(120, 0, 111, 34) != plain.copy(120, 0, 111, 34));
        reduced.setMuteIcon(false);
        // Narrowed to x 200 to 230, the place of the mute symbol, so that the gas type beside it
        // cannot cause the difference.
        QVERIFY(render(reduced).copy(200, 0, 31, 34) != full.copy(200, 0, 31, 34));
        reduced.setReduced(true);
        QVERIFY(!reduced.modeButton()->isVisibleTo(&reduced));
    }

    void gasType()
    {
        line->setGasTypeVisible(true);
        const QImage o2100 = render(*line);
        // The line is not told of the change by the test; the next render must pick up the new
        // setting by itself.
        S(PATH::settings_gasType)->set(1);
        const QImage o293 = render(*line);
        QVERIFY(o2100.copy(120, 0, 60, 34) != o293.copy(120, 0, 60, 34));
        line->setGasTypeVisible(false);
        QVERIFY(render(*line).copy(120, 0, 60, 34) != o293.copy(120, 0, 60, 34));
    }

    void textLengthTests()
    {
        const std::list<TLT::Test> tests = line->textLengthTests();
        const Setting* mode = S(PATH::settings_ventilationMode);
        // Checked before the loop, which steps through both containers together: with equal sizes
        // the iterator is not read past the end of the map.
        QCOMPARE(tests.size(), mode->getValueDomain().getMap().size());
        auto value = mode->getValueDomain().getMap().begin();
        for (const TLT::Test& t : tests) {
            QCOMPARE(t.name, QStringLiteral("statusline"));
            QCOMPARE(t.size, QSize(120, 34));
            QCOMPARE(t.flags, 0);
            QCOMPARE(t.keys(QStringLiteral(" ")), (PATH::strings_vModes + value->second.path.name()).toQString());
            // The size announced for the text check has to be the one the button really uses,
            // found with the same box and the same upper limit of 22.
            QCOMPARE(t.pixelSize, Resource::fittingFont(QRect(0, 0, 120, 34), 22, t.text(QStringLiteral(" "))).pixelSize());
            ++value;
        }
    }

    void screenshots()
    {
        // The mode's name inside its button and the time inside its box.
        auto texts = [](StatusLine& l, const QImage& image) {
            QString fault = Shot::textShown(image, &l, Shot::boxOf(l.modeButton(), &l), 3);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            fault = Shot::textShown(image, &l, l.clockRect());
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        };
        // The crossed-out bell's red.
        auto redPixels = [](const QImage& image) {
            return Shot::count(image, image.rect(), QColor(230, 0, 0), 60);
        };
        emit io->event_BatteryInfo(battery(70));
        line->setGasTypeVisible(true);
        QImage image = render(*line);
        QVERIFY(!saveShot(image, QStringLiteral("start")).isEmpty());
        texts(*line, image);
        // The control for the muted shot below: nothing else in the line may be this red, or the
        // count there would prove nothing.
        QCOMPARE(redPixels(image), 0);

        // The LEDs come before the record, since the picture follows them only with the next one.
        // In the same way tick() has to make the symbol visible before blink() can turn it on.
        setLeds(2, 4);
        emit io->event_BatteryInfo(battery(30));
        line->setMuteIcon(true);
        S(PATH::settings_gasType)->set(1);
        S(PATH::settings_ventilationMode)->set(3);
        line->maintenanceHidden = false;
        tick();
        blink();
        image = render(*line);
        QVERIFY(!saveShot(image, QStringLiteral("muted-charging-maintenance")).isEmpty());
        texts(*line, image);
        QVERIFY(redPixels(image) > 20);

        QVERIFY(io->basics().setActiveLanguage(QStringLiteral("de-DE")));
        S(PATH::settings_ventilationMode)->set(8);
        image = render(*line);
        QVERIFY(!saveShot(image, QStringLiteral("de-cpr")).isEmpty());
        texts(*line, image);

        // No mode button: its place shows nothing but the ground.
        StatusLine reduced(nullptr, true);
        image = render(reduced);
        QVERIFY(!saveShot(image, QStringLiteral("reduced")).isEmpty());
        QVERIFY(!reduced.modeButton() || reduced.modeButton()->isHidden());
        const QString fault = Shot::textShown(image, &reduced, reduced.clockRect());
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // The area lies inside the 120 by 34 pixels of the button, with a margin of at least 4, so
        // an edge line does not count as text.
        QVERIFY(Shot::textInk(image, QRect(4, 4, 110, image.height() - 8)).isNull());
    }

private:
    // The vector keeps ownership, and the returned pointer stays valid until cleanup() even if the
    // vector grows, because the alarms themselves do not move.
    Alarm* alarm(uint32_t code)
    {
        alarms.emplace_back(new Alarm(Alarm::Medium, I18nString("Battery"), code));
        return alarms.back().get();
    }
    // Reports both LEDs in one status, as the signal carries them together. It does not refresh
    // the picture, so a battery record has to follow.
    void setLeds(int mains, int batteryLed)
    {
        Icc::VentilatorStatus s;
        s.powerLeds.mains = uint32_t(mains);
        s.powerLeds.battery = uint32_t(batteryLed);
        emit io->event_powerLedsChanged(s);
    }
    // One clock tick: time, then the maintenance visibility.
    void tick()
    {
        QMetaObject::invokeMethod(line.get(), "updateTimeDisplay");
        QMetaObject::invokeMethod(line.get(), "handleMaintenanceVisibility");
    }
    // Half a blink period: from the dark phase one call shows the symbol and a second hides it,
    // provided tick() has made it visible.
    void blink() { QMetaObject::invokeMethod(line.get(), "maintenanceTimeoutEvent"); }
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<RecordingIoManager> io;
    std::unique_ptr<SettingManager> manager;
    std::unique_ptr<StatusLine> line;
    // Without the explicit resets in cleanup() the alarms would be destroyed before the line, as
    // members go in reverse order of declaration.
    std::vector<std::unique_ptr<Alarm>> alarms;
};

QTEST_MAIN(TestStatusLine)
#include "tst_statusline.moc"
