// The skin: its description, key areas, clicks and wheel turns, the power
// area's hold times, the deferred reboot and the language from the locale.

#include <QEventLoop>
#include <QKeySequence>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "basics/paths.h"
#include "screenshot.h"
#include "shellfixture.h"
#include "stderrcapture.h"
#include "simulator/contextmenu.h"
#include "simulator/patientwindow.h"

namespace {

QString writeSkin(const QTemporaryDir& dir, const QByteArray& body)
{
    const QString path = dir.filePath(QStringLiteral("skin.xml"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(body);
    return path;
}

const QPoint knob(330, 460);
const QPoint power(660, 500);
const QPoint mute(670, 150);

} // namespace

class TestSkin : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void deviceSkinAreas();
    void descriptionErrors_data();
    void descriptionErrors();
    void unopenableFileIsFatal();
    void clicksPostKeys_data();
    void clicksPostKeys();
    void keysGoToTheFocusWidget();
    void keysReachTheDeviceWhileAnotherWindowHasTheFocus();
    void clicksAtOnePosition();
    void everyPressHasItsOwnRelease();
    void wheel_data();
    void wheel();
    void nothingWhileOff();
    void shortPowerPressKeepsTheDeviceOn();
    void holdingPowerSwitchesOffThenQuits();
    void pressWhileOffSwitchesOn();
    void rebootIsDeferred();
    void languageForLocale_data();
    void languageForLocale();
    void languageFromTheLocaleAtSwitchOn();
    void alarmLedAndBlackDisplay();

private:
    Skin* makeSkin(const QString& file = QStringLiteral(":basic.xml"));
    QWidget* focusedDeviceField();
    RecordingSim* sim = nullptr;
    Skin* skin = nullptr;
};

// A field of the device that holds the keyboard focus; null when it does
// not get it.
QWidget* TestSkin::focusedDeviceField()
{
    auto* field = new QWidget(skin->device());
    field->setFocusPolicy(Qt::StrongFocus);
    field->show();
    QApplication::setActiveWindow(skin);
    field->setFocus();
    return QTest::qWaitFor([field] { return QApplication::focusWidget() == field; }) ? field : nullptr;
}

void TestSkin::init()
{
    sim = new RecordingSim();
    Skin::systemLocaleName = [] { return QStringLiteral("en_US"); };
}

void TestSkin::cleanup()
{
    delete skin;
    skin = nullptr;
    delete global::io;
    sim = nullptr;
}

Skin* TestSkin::makeSkin(const QString& file)
{
    skin = new Skin(nullptr, file, false, fakeDeviceFactory());
    skin->setPowerHoldTimes(40, 40);
    skin->show();
    if (!QTest::qWaitForWindowExposed(skin))
        qWarning("skin not exposed");
    return skin;
}

void TestSkin::deviceSkinAreas()
{
    makeSkin();
    QCOMPARE(skin->displayRect(), QRect(93, 80, 480, 272));
    QCOMPARE(skin->size(), QSize(800, 600));
    QCOMPARE(skin->device()->geometry(), QRect(93, 80, 480, 272));
    QCOMPARE(skin->patientWindow()->windowTitle().isEmpty(), false);
    const QList<Skin::KeyArea>& a = skin->keyAreas();
    QCOMPARE(a.size(), 6);
    const struct
    {
        const char* name;
        int key;
        Qt::CursorShape cursor;
        QRect rect;
    } expected[] = {{"EncoderRbutton", Qt::Key_W, Qt::PointingHandCursor, QRect(306, 437, 53, 53)},
                    {"EncoderR-", Qt::Key_2, Qt::SizeFDiagCursor, QRect(237, 405, 71, 116)},
                    {"EncoderR+", Qt::Key_1, Qt::SizeBDiagCursor, QRect(359, 405, 71, 116)},
                    {"MuteButton", Qt::Key_O, Qt::PointingHandCursor, QRect(629, 120, 83, 64)},
                    {"MenuButton", Qt::Key_D, Qt::PointingHandCursor, QRect(638, 243, 83, 64)},
                    {"PowerButton", Qt::Key_P, Qt::PointingHandCursor, QRect(608, 463, 113, 93)}};
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(a.at(i).name, QString::fromLatin1(expected[i].name));
        QCOMPARE(a.at(i).key, expected[i].key);
        QCOMPARE(a.at(i).cursor, expected[i].cursor);
        QCOMPARE(a.at(i).rect, expected[i].rect);
    }
    // The artwork covers every area.
    for (const Skin::KeyArea& k : a)
        QVERIFY(QRect(QPoint(), skin->size()).contains(k.rect));
    QImage up(QStringLiteral(":device.png")), down(QStringLiteral(":device_down_lights.png"));
    QCOMPARE(up.size(), down.size());
    QVERIFY(up.rect().contains(QRect(714, 0, 61, 247)));
}

void TestSkin::descriptionErrors_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("areas");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("cursor");
    const QByteArray images = "<skinimages up=\"device.png\" down=\"device_down_lights.png\" viewX=\"x\" viewY=\"5\"/>";
    QTest::newRow("invalid key") << "<brevantoSkin>" + images + "<area name=\"Bad\" key=\"\"><rect x=\"0\" y=\"0\" w=\"9\" h=\"9\"/></area></brevantoSkin>"
                                 << QByteArray("Invalid key code for area 'Bad'") << 1 << 0 << int(Qt::PointingHandCursor);
    QTest::newRow("two keys") << "<brevantoSkin>" + images + "<area name=\"Two\" key=\"a,b\" cursor=\"Cross\"><rect x=\"0\" y=\"0\" w=\"9\" h=\"9\"/></area></brevantoSkin>"
                              << QByteArray("Invalid key code for area 'Two'") << 1 << 0 << int(Qt::CrossCursor);
    QTest::newRow("unknown cursor") << "<brevantoSkin>" + images + "<area name=\"K\" key=\"m\" cursor=\"Nope\"><rect x=\"0\" y=\"0\" w=\"9\" h=\"9\"/><rect x=\"1\" y=\"1\" w=\"9\" h=\"9\"/></area></brevantoSkin>"
                                    << QByteArray() << 1 << int(Qt::Key_M) << int(Qt::ArrowCursor);
    QTest::newRow("wrong root") << "<otherSkin>" + images + "<area name=\"K\" key=\"m\"/></otherSkin>"
                                << QByteArray("Expected 'brevantoSkin' element") << 0 << 0 << 0;
    QTest::newRow("parse error") << QByteArray("<brevantoSkin><area>")
                                 << QByteArray("Error reading skin file at line") << 0 << 0 << 0;
}

void TestSkin::descriptionErrors()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, message);
    QFETCH(int, areas);
    QTemporaryDir dir;
    const QString file = writeSkin(dir, body);
    if (!message.isEmpty() && !message.startsWith("Invalid"))
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QRegularExpression::escape(QString::fromLatin1(message))));
    StderrCapture err;
    skin = new Skin(nullptr, file, false, fakeDeviceFactory());
    const QByteArray text = err.stop();
    if (message.startsWith("Invalid"))
        QVERIFY2(text.contains(message), text.constData());
    QCOMPARE(skin->keyAreas().size(), areas);
    if (areas) {
        QFETCH(int, key);
        QFETCH(int, cursor);
        QCOMPARE(skin->keyAreas().first().key, key);
        QCOMPARE(int(skin->keyAreas().first().cursor), cursor);
        // A missing or bad number reads as 0; the last rect counts.
        QCOMPARE(skin->displayRect(), QRect(0, 5, 0, 0));
        if (QByteArray(QTest::currentDataTag()) == "unknown cursor")
            QCOMPARE(skin->keyAreas().first().rect, QRect(1, 1, 9, 9));
    }
    QCOMPARE(sim->fatalCalls, 0);
}

void TestSkin::unopenableFileIsFatal()
{
    skin = new Skin(nullptr, QStringLiteral("/nonexistent/skin.xml"), false, fakeDeviceFactory());
    QCOMPARE(sim->fatalCalls, 1);
    QVERIFY(sim->logged("Failed to open skin file"));
}

void TestSkin::clicksPostKeys_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("key");
    QTest::newRow("outside") << QPoint(20, 20) << 0;
    QTest::newRow("LED area") << QPoint(650, 25) << 0;
    QTest::newRow("display") << QPoint(300, 200) << 0;
    QTest::newRow("knob push") << knob << int(Qt::Key_W);
    QTest::newRow("knob left zone") << QPoint(250, 420) << int(Qt::Key_2);
    QTest::newRow("knob right zone") << QPoint(420, 420) << int(Qt::Key_1);
    QTest::newRow("mute") << mute << int(Qt::Key_O);
    QTest::newRow("menu") << QPoint(680, 270) << int(Qt::Key_D);
}

void TestSkin::clicksPostKeys()
{
    QFETCH(QPoint, at);
    QFETCH(int, key);
    makeSkin();
    KeyRecorder rec;
    StdoutCapture out;
    QTest::mouseClick(skin, Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
    if (!key) {
        QVERIFY(rec.keys.isEmpty());
        return;
    }
    QCOMPARE(rec.keys.size(), 2);
    QCOMPARE(rec.keys.at(0).type, QEvent::KeyPress);
    QCOMPARE(rec.keys.at(1).type, QEvent::KeyRelease);
    QCOMPARE(rec.keys.at(0).key, key);
    // No focus widget: the device root gets it, with a note.
    QCOMPARE(rec.keys.at(0).receiver, static_cast<QObject*>(skin->device()));
    QVERIFY(out.text().contains("No widget has the focus!\n"));
}

void TestSkin::keysGoToTheFocusWidget()
{
    makeSkin();
    QWidget* field = focusedDeviceField();
    QVERIFY(field);
    KeyRecorder rec;
    QTest::mouseClick(skin, Qt::LeftButton, Qt::NoModifier, knob);
    QCoreApplication::processEvents();
    QVERIFY(!rec.keys.isEmpty());
    QCOMPARE(rec.keys.at(0).receiver, static_cast<QObject*>(field));
    // A right click opens the menu and posts nothing.
    rec.keys.clear();
    QTimer::singleShot(0, [this] { skin->contextMenu()->contextMenu().close(); });
    QTest::mousePress(skin, Qt::RightButton, Qt::NoModifier, knob);
    QTest::mouseRelease(skin, Qt::RightButton, Qt::NoModifier, knob);
    QCoreApplication::processEvents();
    QVERIFY(rec.keys.isEmpty());
}

void TestSkin::keysReachTheDeviceWhileAnotherWindowHasTheFocus()
{
    makeSkin();
    QWidget* field = focusedDeviceField();
    QVERIFY(field);

    // The user clicked into the patient window last: its slider has the
    // focus, and without a window manager the device window is activated
    // only after the first click on it has been handled.
    QVERIFY(focusPatientWindow(skin));
    QWidget* slider = QApplication::focusWidget();

    KeyRecorder rec;
    StdoutCapture out;
    // Three clicks at one position and a wheel notch: every one reaches the
    // device's own focus widget.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(skin, Qt::LeftButton, Qt::NoModifier, QPoint(250, 420));
    QWheelEvent e(knob, skin->mapToGlobal(knob), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(skin, &e);
    QCoreApplication::processEvents();
    QCOMPARE(rec.keys.size(), 7);
    for (const KeyRecorder::Key& k : rec.keys)
        QCOMPARE(k.receiver, static_cast<QObject*>(field));
    QCOMPARE(rec.keys.last().key, int(Qt::Key_1));
    QCOMPARE(QApplication::focusWidget(), slider);
    QVERIFY(out.text().isEmpty());
}

namespace {

// What the device sees, in order: "W+" a press of W, "W-" its release.
QStringList keyTrace(const QVector<KeyRecorder::Key>& keys)
{
    QStringList out;
    for (const KeyRecorder::Key& k : keys)
        out << QKeySequence(k.key).toString() + (k.type == QEvent::KeyPress ? "+" : "-");
    return out;
}

QStringList steps(const QString& key, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << key + "+" << key + "-";
    return out;
}

// Knob steps as the wheel sends them: presses alone.
QStringList presses(const QString& key, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << key + "+";
    return out;
}

} // namespace

// Clicks delivered as a tool does that stamps all its events alike: every
// second click at one spot reaches the skin as a double click. Each click is
// still one press and one release of its key, and the wheel right after a
// push at the knob's centre is one step, a press without release.
void TestSkin::clicksAtOnePosition()
{
    makeSkin();
    KeyRecorder rec;
    StdoutCapture out;
    StampedMouse mouse(skin);
    const QPoint arrow(250, 420);
    mouse.click(knob);
    for (int i = 0; i < 3; ++i)
        mouse.click(arrow);
    mouse.click(knob);
    mouse.click(knob);
    QWheelEvent e(knob, skin->mapToGlobal(knob), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(skin, &e);
    QCoreApplication::processEvents();
    QCOMPARE(mouse.doubleClicks, 2);
    QCOMPARE(keyTrace(rec.keys), steps("W", 1) + steps("2", 3) + steps("W", 2) + presses("1", 1));
    for (const KeyRecorder::Key& k : rec.keys)
        QCOMPARE(k.receiver, static_cast<QObject*>(skin->device()));
}

// A wheel notch while a key is held posts its knob step alone and leaves
// the held key to its release; a second button pressed before the first is
// let go: the device still sees each clicked key released after its own
// press, and the held key released at the end.
void TestSkin::everyPressHasItsOwnRelease()
{
    makeSkin();
    KeyRecorder rec;
    StdoutCapture out;
    const QPoint menu(680, 270);
    QTest::mousePress(skin, Qt::LeftButton, Qt::NoModifier, menu);
    QWheelEvent e(knob, skin->mapToGlobal(knob), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(skin, &e);
    QTest::mouseRelease(skin, Qt::LeftButton, Qt::NoModifier, menu);
    QCoreApplication::processEvents();
    QCOMPARE(keyTrace(rec.keys), QStringList({"D+", "2+", "D-"}));

    rec.keys.clear();
    QTest::mousePress(skin, Qt::LeftButton, Qt::NoModifier, QPoint(250, 420));
    QTest::mousePress(skin, Qt::MiddleButton, Qt::NoModifier, knob);
    QTest::mouseRelease(skin, Qt::MiddleButton, Qt::NoModifier, knob);
    QTest::mouseRelease(skin, Qt::LeftButton, Qt::NoModifier, QPoint(250, 420));
    QCoreApplication::processEvents();
    QCOMPARE(keyTrace(rec.keys), QStringList({"2+", "2-", "W+", "W-"}));
}

void TestSkin::wheel_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QVector<QPoint>>("deltas");
    QTest::addColumn<QStringList>("keys");
    const auto up = [](int d) { return QPoint(0, d); };
    QTest::newRow("up over the knob") << knob << QVector<QPoint>{up(120)} << presses("1", 1);
    QTest::newRow("down over the knob") << knob << QVector<QPoint>{up(-120)} << presses("2", 1);
    QTest::newRow("up over a turn zone") << QPoint(250, 420) << QVector<QPoint>{up(120)} << presses("1", 1);
    QTest::newRow("two notches at once") << knob << QVector<QPoint>{up(-240)} << presses("2", 2);
    QTest::newRow("three notches one by one") << knob << QVector<QPoint>{up(120), up(120), up(120)} << presses("1", 3);
    QTest::newRow("fine wheel adds up") << knob << QVector<QPoint>{up(40), up(40), up(40), up(40)} << presses("1", 1);
    QTest::newRow("fine wheel short of a notch") << knob << QVector<QPoint>{up(60), up(50)} << QStringList();
    QTest::newRow("turning back drops the part") << knob << QVector<QPoint>{up(60), up(-60), up(-60)} << presses("2", 1);
    // Sideways the horizontal delta counts, with the same signs; a turn
    // mostly sideways counts as sideways.
    QTest::newRow("sideways positive") << knob << QVector<QPoint>{QPoint(120, 0)} << presses("1", 1);
    QTest::newRow("sideways negative") << knob << QVector<QPoint>{QPoint(-120, 0)} << presses("2", 1);
    QTest::newRow("mostly sideways") << knob << QVector<QPoint>{QPoint(-120, 60)} << presses("2", 1);
    QTest::newRow("mostly upwards") << knob << QVector<QPoint>{QPoint(-60, 120)} << presses("1", 1);
    QTest::newRow("fine sideways adds up") << QPoint(420, 420) << QVector<QPoint>{QPoint(-60, 0), QPoint(-60, 0)}
                                           << presses("2", 1);
    QTest::newRow("no turn") << knob << QVector<QPoint>{QPoint(0, 0)} << QStringList();
    QTest::newRow("over mute") << mute << QVector<QPoint>{up(120)} << QStringList();
    QTest::newRow("sideways over mute") << mute << QVector<QPoint>{QPoint(120, 0)} << QStringList();
    QTest::newRow("outside") << QPoint(10, 10) << QVector<QPoint>{up(120)} << QStringList();
}

// Each notch over the knob is one knob step: a press of its turn key, never
// a release.
void TestSkin::wheel()
{
    QFETCH(QPoint, at);
    QFETCH(QVector<QPoint>, deltas);
    QFETCH(QStringList, keys);
    makeSkin();
    KeyRecorder rec;
    StdoutCapture out;
    QVector<bool> taken;
    for (const QPoint& delta : deltas) {
        QWheelEvent e(at, skin->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(skin, &e);
        taken << e.isAccepted();
    }
    QCoreApplication::processEvents();
    QCOMPARE(keyTrace(rec.keys), keys);
    // Taken over the knob, left to the window elsewhere.
    const bool overKnob = QRect(237, 405, 193, 116).contains(at);
    QCOMPARE(taken, QVector<bool>(deltas.size(), overKnob));
}

void TestSkin::nothingWhileOff()
{
    makeSkin();
    skin->switchOnOff(false);
    QVERIFY(!skin->device());
    QVERIFY(!global::io);
    KeyRecorder rec;
    QTest::mouseClick(skin, Qt::LeftButton, Qt::NoModifier, knob);
    QWheelEvent e(knob, skin->mapToGlobal(knob), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(skin, &e);
    QCoreApplication::processEvents();
    QVERIFY(rec.keys.isEmpty());
}

void TestSkin::shortPowerPressKeepsTheDeviceOn()
{
    makeSkin();
    // Far beyond the press, so a loaded machine cannot turn it into a hold.
    skin->setPowerHoldTimes(5000, 5000);
    QPointer<QWidget> device = skin->device();
    KeyRecorder rec;
    QTest::mousePress(skin, Qt::LeftButton, Qt::NoModifier, power);
    QTest::qWait(20);
    QTest::mouseRelease(skin, Qt::LeftButton, Qt::NoModifier, power);
    QTest::qWait(300);
    QCOMPARE(rec.keys.size(), 2);
    QCOMPARE(rec.keys.at(0).key, int(Qt::Key_P));
    QCOMPARE(rec.keys.at(1).type, QEvent::KeyRelease);
    QVERIFY(device);
    QCOMPARE(skin->device(), device.data());
}

void TestSkin::holdingPowerSwitchesOffThenQuits()
{
    makeSkin();
    // The quit hold must outlast the checks below, so that it ends the loop
    // the test runs and not an earlier poll.
    skin->setPowerHoldTimes(40, 1500);
    FakeDevice::shutdownsSeen = 0;
    FakeDevice::destroyed = 0;
    QPointer<QWidget> device = skin->device();
    QTest::mousePress(skin, Qt::LeftButton, Qt::NoModifier, power);
    // Off after the first hold time: the shutdown record reached the device
    // root before it was deleted, the layer is gone.
    QTRY_VERIFY(!device);
    QCOMPARE(FakeDevice::shutdownsSeen, 1);
    QCOMPARE(FakeDevice::destroyed, 1);
    QVERIFY(!global::io);
    // Still held: the event loop ends with 0.
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&loop] { loop.exit(7); });
    guard.start(10000);
    QCOMPARE(loop.exec(), 0);
    QTest::mouseRelease(skin, Qt::LeftButton, Qt::NoModifier, power);
}

void TestSkin::pressWhileOffSwitchesOn()
{
    makeSkin();
    QPointer<SimIoManager> first(skin->layer());
    skin->switchOnOff(false);
    QVERIFY(!global::io);
    QVERIFY(!first);
    QTest::mouseClick(skin, Qt::LeftButton, Qt::NoModifier, power);
    QVERIFY(skin->device());
    QVERIFY(skin->layer());
    // Released before the hold time: stays on.
    QTest::qWait(100);
    QVERIFY(skin->device());
}

void TestSkin::rebootIsDeferred()
{
    makeSkin();
    QPointer<FakeDevice> device = qobject_cast<FakeDevice*>(skin->device());
    QVERIFY(device);
    device->finishUpdate();
    QVERIFY(device);
    QVERIFY(device->afterReboot > 0);
    QTRY_VERIFY(!device);
    QVERIFY(!global::io);
    QVERIFY(!skin->device());
    // Off until the power area is pressed.
    QTest::mouseClick(skin, Qt::LeftButton, Qt::NoModifier, power);
    QVERIFY(skin->device());
}

void TestSkin::languageForLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("language");
    QTest::newRow("exact") << "de_DE" << "deDE";
    QTest::newRow("fr_CA") << "fr_CA" << "frFR";
    QTest::newRow("ja_JP") << "ja_JP" << "enUS";
    QTest::newRow("de_AT") << "de_AT" << "deDE";
    QTest::newRow("pt_AO") << "pt_AO" << "ptBR";
    QTest::newRow("pt_PT") << "pt_PT" << "ptPT";
    QTest::newRow("C") << "C" << "enUS";
}

void TestSkin::languageForLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, language);
    // In ascending value order, as the language setting holds them.
    const QStringList names = {"deDE", "enUS", "frFR", "ptBR", "ptPT", "esES"};
    QCOMPARE(Skin::languageForLocale(locale, names), language);
}

void TestSkin::languageFromTheLocaleAtSwitchOn()
{
    Skin::systemLocaleName = [] { return QStringLiteral("fr_CA"); };
    makeSkin();
    const Setting* lang = global::settingManager->getSetting(PATH::settings_language);
    QCOMPARE(lang->getValueDomain().getAttributes(lang->get()).path.name().toQString(), QStringLiteral("frFR"));
    skin->switchOnOff(false);
    Skin::systemLocaleName = [] { return QStringLiteral("ja_JP"); };
    skin->switchOnOff(true);
    lang = global::settingManager->getSetting(PATH::settings_language);
    QCOMPARE(lang->getValueDomain().getAttributes(lang->get()).path.name().toQString(), QStringLiteral("enUS"));
}

void TestSkin::alarmLedAndBlackDisplay()
{
    makeSkin();
    const QPoint ledPoint(744, 120);
    const QColor dark = skin->grab().toImage().pixelColor(ledPoint);
    emit skin->layer()->lightAlarmLed(true);
    QVERIFY(skin->alarmLedOn());
    const QImage on = skin->grab().toImage();
    QVERIFY(!saveScreenshot(on, QStringLiteral("skin-on")).isEmpty());
    const QColor lit = on.pixelColor(ledPoint);
    QVERIFY(lit != dark);
    skin->switchOnOff(false);
    const QImage off = skin->grab().toImage();
    QVERIFY(!saveScreenshot(off, QStringLiteral("skin-off")).isEmpty());
    QCOMPARE(off.pixelColor(300, 200), QColor(Qt::black));
    // The alarm LED is drawn only while the device is on.
    QCOMPARE(off.pixelColor(ledPoint), dark);
}

QTEST_MAIN(TestSkin)
#include "tst_skin.moc"
