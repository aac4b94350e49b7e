// The alarm bar: pictures and text colours by priority, tones, LED, flashing
// and the two-minute mute (driven through a shortened mute timer).

#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "alarms/alarmnotifier.h"
#include "basics/basics.h"
#include "basics/paths.h"
#include "recordingiomanager.h"
#include "widgetfixture.h"
#include "widgets/resource.h"

// Lets a priority be stored in a QVariant, which addColumn() and QFETCH need for the data tables.
// It has to stand at global scope, ahead of its first use there.
Q_DECLARE_METATYPE(Alarm::Priority)

namespace {

// The colours are compared exactly with single pixels: gray is the bar without an alarm, cyan,
// yellow and red are Low, Medium, and High and above.
const QColor gray(223, 223, 223);
const QColor cyan(0, 222, 255);
const QColor yellow(253, 196, 0);
const QColor red(230, 0, 4);
// The ground inside the frame in the dark flash phase.
const QColor darkBlue(0, 0, 31);

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // False passes the event on, so the watched widget still paints.
        return false;
    }
    int paints = 0;
};

QImage render(AlarmNotifier& bar)
{
    QImage image(bar.size(), QImage::Format_RGB32);
    // Magenta is none of the expected colours, so a pixel the bar leaves unpainted cannot pass for
    // a painted one. The bar declares itself opaque and must fill its whole area.
    image.fill(Qt::magenta);
    bar.render(&image);
    return image;
}

// Pixels of exactly `colour` inside the bar, away from the 3-pixel frame.
int countInside(const QImage& image, const QColor& colour)
{
    // For the 480x34 bar this looks at columns 4 to 475 and rows 4 to 29. Only exact matches
    // count, so the blended edge pixels of smooth text are left out; callers therefore ask for
    // more than 20 pixels and not for a fixed number.
    int n = 0;
    for (int y = 4; y < image.height() - 4; ++y)
        for (int x = 4; x < image.width() - 4; ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

// The callers take an empty result as a failure to save.
QString saveShot(const QImage& image, const QString& name)
{
    return saveScreenshot(image, QStringLiteral("alarmbar-") + name);
}

} // namespace

class TestAlarmNotifier : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so no test sees the bar, alarms or records
    // of another. The records are cleared last, so that a test starts with empty lists whatever
    // the set-up wrote.
    void init()
    {
        io = std::make_unique<RecordingIoManager>();
        io->echo = false;
        bar = std::make_unique<AlarmNotifier>();
        io->clearRecords();
    }
    void cleanup()
    {
        // The bar goes first: its destruction still sets the LED through io (see
        // destructorSwitchesLedOff), so io has to outlive it.
        bar.reset();
        alarms.clear();
        io.reset();
    }

    void construction()
    {
        QCOMPARE(bar->size(), QSize(480, 34));
        QVERIFY(bar->testAttribute(Qt::WA_OpaquePaintEvent));
        QVERIFY(bar->testAttribute(Qt::WA_NoSystemBackground));
        QVERIFY(!bar->flashTimer().isActive());
        QVERIFY(!bar->soundTimer().isActive());
        QVERIFY(!bar->isMuted());
        // The two minutes of the mute, in milliseconds; single shot, so one mute ends once.
        QCOMPARE(bar->muteTimer().interval(), 120000);
        QVERIFY(bar->muteTimer().isSingleShot());
        QCOMPARE(bar->flashTimer().timerType(), Qt::PreciseTimer);
        QVERIFY(io->tones.isEmpty());
        QVERIFY(io->ledModes.isEmpty());
        // Nothing current: the same "no alarm" again changes nothing.
        bar->alarmChanged(nullptr);
        QVERIFY(io->ledModes.isEmpty());
    }

    // The first alarm of each priority from a time without alarms.
    void firstAlarm_data()
    {
        QTest::addColumn<Alarm::Priority>("priority");
        QTest::addColumn<int>("tone");
        QTest::addColumn<int>("soundMs");
        QTest::addColumn<int>("flashMs"); // 0: not flashing
        QTest::addColumn<int>("led");
        QTest::addColumn<QColor>("solid");
        // An invalid colour marks a priority without a dark phase; firstAlarm() branches on
        // isValid().
        QTest::addColumn<QColor>("flashText"); // text colour of the dark phase
        QTest::newRow("Low") << Alarm::Low << 1 << 60000 << 0 << 2 << cyan << QColor();
        QTest::newRow("Medium") << Alarm::Medium << 2 << 14000 << 833 << 2 << yellow << QColor(255, 213, 0);
        QTest::newRow("High") << Alarm::High << 3 << 6000 << 500 << 0 << red << QColor(255, 0, 0);
        QTest::newRow("Higher") << Alarm::Higher << 3 << 6000 << 500 << 0 << red << QColor(255, 0, 0);
        QTest::newRow("Highest") << Alarm::Highest << 3 << 6000 << 500 << 0 << red << QColor(255, 0, 0);
    }
    void firstAlarm()
    {
        QFETCH(Alarm::Priority, priority);
        QFETCH(int, tone);
        QFETCH(int, soundMs);
        QFETCH(int, flashMs);
        QFETCH(int, led);
        QFETCH(QColor, solid);
        QFETCH(QColor, flashText);

        bar->alarmChanged(alarm(priority));
        QCOMPARE(io->tones, QVector<int>{tone});
        QCOMPARE(io->ledModes, QVector<int>{led});
        QVERIFY(bar->soundTimer().isActive());
        QCOMPARE(bar->soundTimer().interval(), soundMs);
        QCOMPARE(bar->flashTimer().isActive(), flashMs != 0);
        if (flashMs)
            QCOMPARE(bar->flashTimer().interval(), flashMs);

        // Solid picture with black text first.
        QVERIFY(!bar->flashPhase());
        QImage image = render(*bar);
        QCOMPARE(image.pixelColor(1, 1), solid);
        // Still within the 3-pixel frame (rows 0 to 2), at the middle of the top edge.
        QCOMPARE(image.pixelColor(240, 2), solid);
        QVERIFY(countInside(image, Qt::black) > 20);

        // Each sound tick plays the tone again; the LED is set only once.
        QMetaObject::invokeMethod(bar.get(), "playSound");
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(io->tones, (QVector<int>{tone, tone}));
        QCOMPARE(io->ledModes, QVector<int>{led});

        // A flash tick shows the dark picture with the coloured frame and text.
        QMetaObject::invokeMethod(bar.get(), "toggleColors");
        image = render(*bar);
        if (flashText.isValid()) {
            QCOMPARE(image.pixelColor(1, 1), solid);
            QCOMPARE(image.pixelColor(10, 10), darkBlue);
            QVERIFY(countInside(image, flashText) > 20);
            // No black left means that the text itself changed colour, not just the ground behind
            // it.
            QCOMPARE(countInside(image, Qt::black), 0);
        } else {
            // Low has no dark picture, so even a forced tick leaves the ground in the solid
            // colour.
            QCOMPARE(image.pixelColor(10, 10), solid);
        }
    }

    // Changes between alarms: a new priority value sounds at once and sets
    // the new periods; the same value changes neither tone, timers nor LED.
    void change_data()
    {
        QTest::addColumn<Alarm::Priority>("from");
        QTest::addColumn<Alarm::Priority>("to");
        // Tones and LED modes hold only what the change itself causes, as change() clears the
        // records after the first alarm. An empty list means that nothing was sent.
        QTest::addColumn<QVector<int>>("tones");
        QTest::addColumn<QVector<int>>("leds");
        QTest::addColumn<int>("soundMs");
        QTest::addColumn<int>("flashMs");
        QTest::newRow("High to Medium") << Alarm::High << Alarm::Medium << QVector<int>{2} << QVector<int>{2}
                                        << 14000 << 833;
        // LED mode 2 is expected again although Medium had already set it: a new priority writes
        // the LED even when the mode stays the same.
        QTest::newRow("Medium to Low") << Alarm::Medium << Alarm::Low << QVector<int>{1} << QVector<int>{2}
                                       << 60000 << 0;
        QTest::newRow("Low to High") << Alarm::Low << Alarm::High << QVector<int>{3} << QVector<int>{0} << 6000
                                     << 500;
        // Tone, periods and LED are equal for both priorities, yet all are sent again. The
        // priority value decides, not the resulting settings.
        QTest::newRow("High to Highest") << Alarm::High << Alarm::Highest << QVector<int>{3} << QVector<int>{0}
                                         << 6000 << 500;
        QTest::newRow("High rotation") << Alarm::High << Alarm::High << QVector<int>{} << QVector<int>{} << 6000
                                       << 500;
        QTest::newRow("Medium rotation") << Alarm::Medium << Alarm::Medium << QVector<int>{} << QVector<int>{}
                                         << 14000 << 833;
    }
    void change()
    {
        QFETCH(Alarm::Priority, from);
        QFETCH(Alarm::Priority, to);
        QFETCH(QVector<int>, tones);
        QFETCH(QVector<int>, leds);
        QFETCH(int, soundMs);
        QFETCH(int, flashMs);

        bar->alarmChanged(alarm(from));
        io->clearRecords();
        // Taken before the switch, because each change to another alarm is expected to flip the
        // phase, also between two alarms of equal priority.
        const bool phase = bar->flashPhase();
        // A second object even when the priority is the same. That makes it a rotation, unlike the
        // repeated pointer further down, which must change nothing.
        Alarm* next = alarm(to);
        bar->alarmChanged(next);
        QCOMPARE(bar->currentAlarm(), next);
        QCOMPARE(io->tones, tones);
        QCOMPARE(io->ledModes, leds);
        QCOMPARE(bar->soundTimer().interval(), soundMs);
        QVERIFY(bar->soundTimer().isActive());
        QCOMPARE(bar->flashTimer().isActive(), flashMs != 0);
        if (flashMs)
            QCOMPARE(bar->flashTimer().interval(), flashMs);
        QCOMPARE(bar->flashPhase(), !phase);
        // The same alarm again is no change at all.
        bar->alarmChanged(next);
        QCOMPARE(io->tones, tones);
        QCOMPARE(bar->flashPhase(), !phase);
    }

    void lastAlarmEnds()
    {
        bar->setText(I18nString("Ready"));
        bar->alarmChanged(alarm(Alarm::High));
        bar->mute();
        // Drops the records of the first alarm and the mute, so the single LED mode checked below
        // comes from the end of the alarm.
        io->clearRecords();
        bar->alarmChanged(nullptr);
        QVERIFY(!bar->flashTimer().isActive());
        QVERIFY(!bar->soundTimer().isActive());
        QCOMPARE(io->ledModes, QVector<int>{2});
        QVERIFY(io->tones.isEmpty());
        // The end of the last alarm does not lift a mute; it stays for alarms that follow.
        QVERIFY(bar->isMuted());
        const QImage image = render(*bar);
        QCOMPARE(image.pixelColor(1, 1), gray);
        // The text set at the start shows again in black, now on the gray bar.
        QVERIFY(countInside(image, Qt::black) > 20);
        // The next alarm starts on the solid picture again.
        bar->alarmChanged(alarm(Alarm::Medium));
        QVERIFY(!bar->flashPhase());
    }

    void muteAndUnmuteByTimer()
    {
        bar->alarmChanged(alarm(Alarm::High));
        io->clearRecords();
        // Created before the first toggle, so that it catches both the mute and its end.
        QSignalSpy spy(bar.get(), &AlarmNotifier::muteStateChanged);
        // Shortened from two minutes before the mute starts, so that the timer runs out within the
        // test.
        bar->setMuteInterval(30);
        bar->toggleMute();
        QVERIFY(bar->isMuted());
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].toBool(), true);
        QVector<RecordingIoManager::Entry> events = io->entriesWithUid(5011);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].statusClass, 2);
        QCOMPARE(events[0].column(5), QStringLiteral("Alarms muted"));
        QCOMPARE(events[0].column(6), QStringLiteral("muted"));
        QCOMPARE(io->count("\"Alarms muted.\"", 1), 1);

        // Muted: ticks are silent; flashing, sound timer and LED go on.
        QMetaObject::invokeMethod(bar.get(), "playSound");
        // The tone of the alarm's arrival was cleared above, so an empty list shows that this tick
        // was silent.
        QVERIFY(io->tones.isEmpty());
        QVERIFY(bar->flashTimer().isActive());
        QVERIFY(bar->soundTimer().isActive());
        QVERIFY(io->ledModes.isEmpty());

        // The mute ends by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!bar->isMuted(), 2000);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy[1][0].toBool(), false);
        events = io->entriesWithUid(5011);
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[1].column(6), QStringLiteral("unmuted"));
        QCOMPARE(io->count("\"Alarms unmuted.\"", 1), 1);
        QMetaObject::invokeMethod(bar.get(), "playSound");
        // High sounds with tone 3 again at the next tick, without a new alarm.
        QCOMPARE(io->tones, QVector<int>{3});
    }

    // Works without any alarm: muting does not depend on one. The second toggle ends the mute by
    // hand and leaves the same signals and records as the timer does.
    void toggleTwice()
    {
        QSignalSpy spy(bar.get(), &AlarmNotifier::muteStateChanged);
        bar->toggleMute();
        bar->toggleMute();
        QVERIFY(!bar->isMuted());
        QCOMPARE(spy.size(), 2);
        QCOMPARE(io->entriesWithUid(5011).size(), 2);
        QCOMPARE(io->count("\"Alarms muted.\"", 1), 1);
        QCOMPARE(io->count("\"Alarms unmuted.\"", 1), 1);
    }

    // The device-error alarm sounds through a mute.
    void highestSoundsWhileMuted()
    {
        bar->alarmChanged(alarm(Alarm::High));
        bar->mute();
        io->clearRecords();
        bar->alarmChanged(alarm(Alarm::Highest));
        // The change to Highest sounds at once, and the tick after it sounds too, both while the
        // mute is still on.
        QCOMPARE(io->tones, QVector<int>{3});
        QMetaObject::invokeMethod(bar.get(), "playSound");
        QCOMPARE(io->tones, (QVector<int>{3, 3}));
        // A change to a lower alarm while muted is silent.
        bar->alarmChanged(alarm(Alarm::Medium));
        QCOMPARE(io->tones, (QVector<int>{3, 3}));
        // The new period is set although the change was silent, so ticks keep Medium's rhythm once
        // the mute ends.
        QCOMPARE(bar->soundTimer().interval(), 14000);
    }

    void setTextRepaints()
    {
        bar->show();
        // Paint events reach only a window that is really shown, so the counting has to wait for
        // the exposure.
        QVERIFY(QTest::qWaitForWindowExposed(bar.get()));
        PaintCounter counter;
        bar->installEventFilter(&counter);
        bar->setText(I18nString("Function check"));
        QTRY_VERIFY(counter.paints > 0);

        // The text already shown: no repaint.
        counter.paints = 0;
        bar->setText(I18nString("Function check"));
        // A repaint is only queued by the call that asks for it. Running the event loop for a
        // moment gives an unwanted one the chance to arrive before the count is checked.
        QTest::qWait(20);
        QCOMPARE(counter.paints, 0);

        // While an alarm is shown a new text is kept for later.
        bar->alarmChanged(alarm(Alarm::Low));
        // Waits for the alarm's own repaint before the counter is reset; otherwise it would be
        // counted against the text below.
        QTRY_VERIFY(counter.paints > 0);
        counter.paints = 0;
        bar->setText(I18nString("Later"));
        QTest::qWait(20);
        QCOMPARE(counter.paints, 0);
        QCOMPARE(bar->text().toQString(), QStringLiteral("Later"));

        // The alarm's new display text repaints.
        alarms.back()->notifyChangedDisplayText();
        QTRY_VERIFY(counter.paints > 0);
    }

    void languageChange()
    {
        Basics& basics = io->basics();
        QVERIFY(basics.setActiveLanguage(QStringLiteral("en-US")));
        // Made here and not through alarm(), whose fixed text would read the same in every
        // language. This text is a key that is looked up in the active language.
        Alarm* a = new Alarm(Alarm::Medium, I18nString(PATH::strings_alarms_apnea), 4000);
        alarms.emplace_back(a);
        bar->alarmChanged(a);
        const QImage english = render(*bar);
        QVERIFY(basics.setActiveLanguage(QStringLiteral("de-DE")));
        // Neither the text nor the alarm is set again, so the bar has to pick up the new language
        // by itself. No event loop runs between the pictures, so the flash timer cannot flip the
        // phase and spoil the comparison.
        const QImage german = render(*bar);
        QVERIFY(basics.setActiveLanguage(QStringLiteral("en-US")));
        QVERIFY(english != german);
        QCOMPARE(english, render(*bar));
    }

    void destroyedAlarmPaintsAsNoAlarm()
    {
        bar->alarmChanged(alarm(Alarm::High));
        alarms.clear();
        // Nobody told the bar that the alarm is gone; its pointer has to turn null when the object
        // is destroyed.
        QVERIFY(!bar->currentAlarm());
        QCOMPARE(render(*bar).pixelColor(1, 1), gray);
        // Silent ticks, and "no alarm" afterwards still ends timers and LED.
        io->clearRecords();
        QMetaObject::invokeMethod(bar.get(), "playSound");
        QVERIFY(io->tones.isEmpty());
        // In construction() the same call does nothing, as there was no alarm before. Here the
        // current alarm is null as well, but the timers still run, so the call has to count as the
        // end of an alarm.
        bar->alarmChanged(nullptr);
        QVERIFY(!bar->soundTimer().isActive());
        QVERIFY(!bar->flashTimer().isActive());
        QCOMPARE(io->ledModes, QVector<int>{2});
        // A new alarm after it sounds as a first alarm.
        bar->alarmChanged(alarm(Alarm::High));
        QCOMPARE(io->tones, QVector<int>{3});
        QVERIFY(!bar->flashPhase());
    }

    void destructorSwitchesLedOff()
    {
        bar->alarmChanged(alarm(Alarm::High));
        io->clearRecords();
        // Destroys the bar early; the reset in cleanup() then finds an empty pointer and does
        // nothing.
        bar.reset();
        QCOMPARE(io->ledModes, QVector<int>{2});
        QVERIFY(io->tones.isEmpty());
    }

    void unknownPriorityIsFatal()
    {
        // The cast makes a value outside the named priorities. The fatal call is counted by io and
        // does not end the program, so the test can go on to check the log.
        bar->alarmChanged(alarm(Alarm::Priority(250)));
        QVERIFY(io->fatalCalls > 0);
        QVERIFY(io->logged("Assertion \"false\" failed.", 4));
    }

    void textLengthTests()
    {
        const std::list<TLT::Test> tests = bar->textLengthTests();
        QCOMPARE(int(tests.size()), 1);
        const TLT::Test& t = tests.front();
        QCOMPARE(t.size, QSize(480, 34));
        QCOMPARE(t.pixelSize, 22);
        QCOMPARE(t.name, QStringLiteral("functioncheck title"));
        QCOMPARE(t.flags, 0);
        // The separator does not show, as the record holds a single key.
        QCOMPARE(t.keys(QStringLiteral(" ")), QStringLiteral("strings/functiontest/title"));
    }

    void screenshots()
    {
        QVERIFY(io->basics().setActiveLanguage(QStringLiteral("en-US")));
        bar->setText(I18nString(PATH::strings_functiontest_title));
        // Each picture: the frame in the priority's colour, the text inside
        // the bar within the frame.
        auto check = [&](const QImage& image, const QColor& frame) {
            // A failed check returns only from this lambda. The test is marked as failed, but the
            // remaining pictures are still taken and saved.
            QCOMPARE(image.pixelColor(1, 1), frame);
            // Returns a description of what is wrong, empty when the text is shown as it should
            // be.
            const QString fault = Shot::textShown(image, bar.get(), image.rect(), 3, 60);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        };
        QImage image = render(*bar);
        QVERIFY(!saveShot(image, QStringLiteral("none")).isEmpty());
        check(image, gray);
        struct Picture
        {
            Alarm::Priority priority;
            BasicsPath text;
            const char* name;
            QColor frame;
        };
        const Picture shots[] = {{Alarm::Low, PATH::strings_alarms_batteryOperation, "low", cyan},
                                 {Alarm::Medium, PATH::strings_alarms_apnea, "medium", yellow},
                                 {Alarm::High, PATH::strings_alarms_pMaxExceeded, "high", red}};
        for (const Picture& s : shots) {
            Alarm* a = new Alarm(s.priority, I18nString(s.text), 4000);
            alarms.emplace_back(a);
            // From no alarm, so each starts on its solid picture.
            bar->alarmChanged(nullptr);
            bar->alarmChanged(a);
            image = render(*bar);
            QVERIFY(!saveShot(image, QString::fromLatin1(s.name) + QStringLiteral("-1")).isEmpty());
            check(image, s.frame);
            // Relies on Low being the smallest of the priorities used here; those above it flash
            // and get a second picture.
            if (s.priority > Alarm::Low) {
                QMetaObject::invokeMethod(bar.get(), "toggleColors");
                image = render(*bar);
                QVERIFY(!saveShot(image, QString::fromLatin1(s.name) + QStringLiteral("-2")).isEmpty());
                // The dark phase: the frame stays, the ground inside is dark.
                check(image, s.frame);
                QCOMPARE(image.pixelColor(10, 10), darkBlue);
            }
        }
    }

private:
    // Makes an alarm that the fixture owns. The vector holds pointers, so earlier alarms stay
    // where they are when it grows, and the returned pointer is valid until alarms is cleared. The
    // newest is alarms.back().
    Alarm* alarm(Alarm::Priority priority)
    {
        alarms.emplace_back(new Alarm(priority, I18nString("Alarm text"), 4000));
        return alarms.back().get();
    }

    std::unique_ptr<RecordingIoManager> io;
    std::unique_ptr<AlarmNotifier> bar;
    std::vector<std::unique_ptr<Alarm>> alarms;
};

// Provides main() with an application object and runs the private slots as tests. The moc file
// included after it is needed because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestAlarmNotifier)
#include "tst_alarmnotifier.moc"
