// The skin's context menu: its entries, screenshots in every language or
// German only, the language submenu, loading a translation file and the
// licence window.

#include <QDir>
#include <QPainter>
#include <QScopeGuard>
#include <QTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "basics/basics.h"
#include "basics/paths.h"
#include "screenshot.h"
#include "shellfixture.h"
#include "simulator/contextmenu.h"
#include "simulator/debugwindows.h"
#include "simulator/toolwindows.h"

namespace {

QStringList entryTexts(QMenu& menu)
{
    QStringList texts;
    for (QAction* a : menu.actions())
        texts << a->text();
    return texts;
}

int languageValue()
{
    return global::settingManager->getSetting(PATH::settings_language)->get();
}

// A display that shows the code of the language active when it is painted.
class LanguageDevice : public FakeDevice
{
public:
    using FakeDevice::FakeDevice;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::black);
        p.drawText(rect(), Qt::AlignCenter, global::io->basics().getActiveLanguage());
    }
};

} // namespace

class TestContextMenu : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void entries_data();
    void entries();
    void languageCode();
    void screenshotsGermanOnly();
    void screenshotsEveryLanguage();
    void unwritableTarget();
    void languageSubmenu();
    void loadTranslation();
    void nothingWhileOff();
    void dialogsMadeWithTheMenu();
    void licenseWindow_data();
    void licenseWindow();
    void licenseWindowReopened_data();
    void licenseWindowReopened();

private:
    Skin* makeSkin(bool tools);
    Skin* skin = nullptr;
};

void TestContextMenu::init()
{
    new RecordingSim();
    Skin::systemLocaleName = [] { return QStringLiteral("en_US"); };
}

void TestContextMenu::cleanup()
{
    delete skin;
    skin = nullptr;
    delete global::io;
}

Skin* TestContextMenu::makeSkin(bool tools)
{
    skin = new Skin(nullptr, QStringLiteral(":basic.xml"), tools, [](Skin* parent, SimIoManager* layer) {
        auto* d = new LanguageDevice(parent);
        emit layer->settingsAvailable();
        return d;
    });
    return skin;
}

void TestContextMenu::entries_data()
{
    QTest::addColumn<bool>("tools");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("plain") << false << QStringList{"save screenshots", "save screenshot (German only)"};
    QTest::newRow("tools") << true
                           << QStringList{"save screenshots", "save screenshot (German only)", "load translation",
                                          "run translationtest", "Set language", "show license information", "Simulate M4 errors",
                                          "Simulate slow Sensors"};
}

void TestContextMenu::entries()
{
    QFETCH(bool, tools);
    QFETCH(QStringList, texts);
    makeSkin(tools);
    QCOMPARE(entryTexts(skin->contextMenu()->contextMenu()), texts);
    QCOMPARE(skin->contextMenu()->languageSubmenu() != nullptr, tools);
    if (tools) {
        // The debug entries toggle their windows.
        QMenu& m = skin->contextMenu()->contextMenu();
        m.actions().at(7)->trigger();
        QVERIFY(skin->slowSensorsWindow()->isVisible());
        m.actions().at(6)->trigger();
        QVERIFY(skin->m4Window()->isVisible());
        m.actions().at(6)->trigger();
        m.actions().at(7)->trigger();
        QVERIFY(!skin->m4Window()->isVisible());
    }
}

void TestContextMenu::languageCode()
{
    QCOMPARE(ScreenshotSaver::languageCode(QStringLiteral("deDE")), QStringLiteral("de-DE"));
    QCOMPARE(ScreenshotSaver::languageCode(QStringLiteral("ptBR")), QStringLiteral("pt-BR"));
}

void TestContextMenu::screenshotsGermanOnly()
{
    makeSkin(false);
    QTemporaryDir dir;
    const int before = languageValue();
    skin->contextMenu()->screenshots().saveGermanOnly();
    QCOMPARE(skin->contextMenu()->screenshots().lastScreenshots().keys(), QStringList{"de-DE"});
    QVERIFY(skin->contextMenu()->screenshots().fileDialog()->isVisible());
    emit skin->contextMenu()->screenshots().fileDialog()->fileSelected(dir.filePath(QStringLiteral("x.png")));
    skin->contextMenu()->screenshots().fileDialog()->close();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"de-DE"});
    // The device's display as it was in German: its size, the language's
    // code in the middle.
    const QImage written(dir.filePath(QStringLiteral("de-DE/x.png")));
    QCOMPARE(written.size(), skin->device()->size());
    QVERIFY(Shot::inside(Shot::textInk(written, written.rect()), written.rect(), 100));
    QCOMPARE(languageValue(), before);
}

void TestContextMenu::screenshotsEveryLanguage()
{
    makeSkin(false);
    QTemporaryDir dir;
    const int before = languageValue();
    const QString activeBefore = global::io->basics().getActiveLanguage();
    skin->contextMenu()->screenshots().save();
    const QStringList codes = skin->contextMenu()->screenshots().lastScreenshots().keys();
    QVERIFY2(codes.size() >= 20, qPrintable(codes.join(',')));
    // A name with another extension still gets PNG data.
    emit skin->contextMenu()->screenshots().fileDialog()->fileSelected(dir.filePath(QStringLiteral("x.jpg")));
    skin->contextMenu()->screenshots().fileDialog()->close();
    for (const QString& code : codes) {
        QFile f(dir.filePath(code + QStringLiteral("/x.jpg")));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(code));
        QVERIFY(f.read(8).startsWith("\x89PNG"));
        f.seek(0);
        const QImage written = QImage::fromData(f.readAll(), "PNG");
        QCOMPARE(written.size(), skin->device()->size());
    }
    // Each picture was taken in its own language: the codes differ.
    QVERIFY(QImage(dir.filePath(QStringLiteral("de-DE/x.jpg")), "PNG") != QImage(dir.filePath(QStringLiteral("en-US/x.jpg")), "PNG"));
    QCOMPARE(languageValue(), before);
    QCOMPARE(global::io->basics().getActiveLanguage(), activeBefore);
}

void TestContextMenu::unwritableTarget()
{
    makeSkin(false);
    QTemporaryDir dir;
    // A file where the language folder would go.
    QFile blocker(dir.filePath(QStringLiteral("de-DE")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    skin->contextMenu()->screenshots().saveGermanOnly();
    StdoutCapture out;
    emit skin->contextMenu()->screenshots().fileDialog()->fileSelected(dir.filePath(QStringLiteral("x.png")));
    skin->contextMenu()->screenshots().fileDialog()->close();
    QVERIFY(out.text().contains("saving screenshot to " + dir.filePath(QStringLiteral("de-DE/x.png")).toUtf8() +
                                " failed\n"));
}

void TestContextMenu::languageSubmenu()
{
    makeSkin(true);
    QMenu* languages = skin->contextMenu()->languageSubmenu();
    const int count = languages->actions().size();
    QVERIFY(count >= 20);
    // A second switch-on fills it anew, not twice.
    skin->switchOnOff(false);
    skin->switchOnOff(true);
    QCOMPARE(skin->contextMenu()->languageSubmenu()->actions().size(), count);
    const Setting* lang = global::settingManager->getSetting(PATH::settings_language);
    const auto& map = lang->getValueDomain().getMap();
    const int last = map.rbegin()->first;
    languages->actions().last()->trigger();
    QCOMPARE(lang->get(), last);
}

void TestContextMenu::loadTranslation()
{
    makeSkin(true);
    TranslationLoader& loader = skin->contextMenu()->translations();
    loader.load();
    QCOMPARE(loader.fileDialog()->windowTitle(), QStringLiteral("open xml-file language file"));
    QVERIFY(loader.fileDialog()->isVisible());
    QSignalSpy changed(&global::io->basics(), &Basics::languageChanged);
    emit loader.fileDialog()->fileSelected(QStringLiteral(TRANSLATION_FILE));
    loader.fileDialog()->close();
    QCOMPARE(global::io->basics().getActiveLanguage(), QStringLiteral("fr-FR"));
    QVERIFY(!changed.isEmpty());
}

void TestContextMenu::nothingWhileOff()
{
    makeSkin(true);
    skin->switchOnOff(false);
    skin->contextMenu()->translations().load();
    QVERIFY(!skin->contextMenu()->translations().fileDialog()->isVisible());
    skin->contextMenu()->screenshots().save();
    QVERIFY(skin->contextMenu()->screenshots().lastScreenshots().isEmpty());
    QVERIFY(!skin->contextMenu()->screenshots().fileDialog()->isVisible());
}

// Both file dialogs are there, hidden and set up, before the first use;
// each use shows the same one again.
void TestContextMenu::dialogsMadeWithTheMenu()
{
    makeSkin(true);
    TranslationLoader& loader = skin->contextMenu()->translations();
    ScreenshotSaver& saver = skin->contextMenu()->screenshots();
    QFileDialog* translation = loader.fileDialog();
    QFileDialog* screenshot = saver.fileDialog();
    const QList<QFileDialog*> dialogs = skin->findChildren<QFileDialog*>();
    QCOMPARE(dialogs.size(), 2);
    QVERIFY(dialogs.contains(translation) && dialogs.contains(screenshot));
    for (QFileDialog* d : {translation, screenshot}) {
        QVERIFY(d->isHidden());
        QCOMPARE(d->parentWidget(), static_cast<QWidget*>(skin));
    }
    QCOMPARE(translation->windowTitle(), QStringLiteral("open xml-file language file"));
    QCOMPARE(translation->nameFilters(), QStringList{"language_?\?-?\?.xml"});
    QCOMPARE(translation->selectedFiles().value(0).section(QLatin1Char('/'), -1), QStringLiteral("language_en-US.xml"));
    QCOMPARE(screenshot->windowTitle(), QStringLiteral("save screenshot"));
    QCOMPARE(screenshot->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(screenshot->labelText(QFileDialog::Accept), QStringLiteral("save"));
    QCOMPARE(screenshot->nameFilters(), QStringList{"*.png"});
    QCOMPARE(screenshot->selectedFiles().value(0).section(QLatin1Char('/'), -1), QStringLiteral("screenshot.png"));

    loader.load();
    QVERIFY(translation->isVisible());
    QCOMPARE(translation->directory().absolutePath(), QDir::home().absolutePath());
    translation->close();
    saver.saveGermanOnly();
    QVERIFY(screenshot->isVisible());
    QCOMPARE(screenshot->windowModality(), Qt::WindowModal);
    screenshot->close();
    QCOMPARE(skin->findChildren<QFileDialog*>().size(), 2);
}

void TestContextMenu::licenseWindow_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("device");
    QTest::addColumn<QPoint>("patient");
    QTest::addColumn<QRect>("expected");
    // Outer geometries: the test platform gives every window a frame of 2
    // pixels, so the device window is 804 x 604, the patient window 253
    // wide and the licence window 604 x 304 around its 600 x 300.
    // Room right of the patient window: 10 pixels beyond it, level with the
    // device's top.
    QTest::newRow("1920 x 1080") << QRect(0, 0, 1920, 1080) << QPoint(115, 200) << QPoint(925, 200)
                                 << QRect(1188, 200, 604, 304);
    // The windows centred on 1600 x 1000: 265 columns left of the device,
    // 252 right of the patient window, 186 rows above, at most 176 below:
    // no side holds 604 x 304, nor do the 511 columns right of the device
    // over the patient window. Moved onto the screen from each side it
    // covers of the device 83 x 304 at the right edge, 604 x 94 at the foot,
    // 329 x 304 at the left edge, 604 x 118 at the top: the right edge.
    QTest::newRow("1600 x 1000") << QRect(0, 0, 1600, 1000) << QPoint(275, 186) << QPoint(1085, 186)
                                 << QRect(996, 186, 604, 304);
    // 1024 x 768, the device at (0, 84), the patient window reaching past
    // the right edge: no side holds it, 214 columns right of the device, 70
    // rows below and 74 above it. Over the device it covers 384 x 304 at
    // the right edge, 604 x 224 at the foot, 604 x 220 at the top, all of
    // it at the left: the right edge.
    QTest::newRow("1024 x 768") << QRect(0, 0, 1024, 768) << QPoint(0, 84) << QPoint(810, 84)
                                << QRect(420, 84, 604, 304);
    // A screen smaller than the window: the window fills it.
    QTest::newRow("smaller screen") << QRect(0, 0, 500, 250) << QPoint(0, 0) << QPoint(810, 0)
                                    << QRect(0, 0, 500, 250);
}

// "show license information" opens the licence text at 600 x 300 where the
// screen holds that: beside the device and the patient window where there
// is room, else over as little of the device as can be.
void TestContextMenu::licenseWindow()
{
    QFETCH(QRect, screen);
    QFETCH(QPoint, device);
    QFETCH(QPoint, patient);
    QFETCH(QRect, expected);
    if (!QFile::exists(QStringLiteral(":qt-lgpl")))
        QSKIP("this build has no licence notice to show");
    ToolWindows::setScreenArea(screen);
    const auto realScreen = qScopeGuard([] { ToolWindows::setScreenArea(QRect()); });
    makeSkin(true);
    skin->move(device);
    skin->show();
    skin->patientWindow()->move(patient);
    skin->patientWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(skin));
    QCOMPARE(skin->frameGeometry(), QRect(device, QSize(804, 604)));
    QCOMPARE(skin->patientWindow()->frameGeometry().topLeft(), patient);
    QCOMPARE(skin->patientWindow()->frameGeometry().width(), 253);

    const QTextEdit& license = skin->contextMenu()->licenseWindow();
    QVERIFY(!license.isVisible());
    QVERIFY(chooseFromContextMenu(skin, QStringLiteral("show license information")));
    QVERIFY(license.isVisible());
    QCOMPARE(license.windowTitle(), QStringLiteral("License information"));
    QCOMPARE(license.frameGeometry(), expected);
    if (screen.width() >= 604 && screen.height() >= 304)
        QCOMPARE(license.size(), QSize(600, 300));
    QVERIFY(license.toPlainText().contains(QLatin1String("GNU LESSER GENERAL PUBLIC LICENSE")));
}

void TestContextMenu::licenseWindowReopened_data()
{
    QTest::addColumn<QRect>("user");
    QTest::addColumn<QRect>("screenAtReopen");
    QTest::addColumn<QRect>("expected");
    // Client geometries; the test platform's frame is 2 pixels all round.
    QTest::newRow("moved and resized") << QRect(300, 150, 700, 420) << QRect(0, 0, 1920, 1080)
                                       << QRect(300, 150, 700, 420);
    QTest::newRow("partly past the right edge") << QRect(1700, 500, 600, 300) << QRect(0, 0, 1920, 1080)
                                                << QRect(1700, 500, 600, 300);
    // The screen became smaller while it was closed: none of it is left on
    // the screen, so it comes back at the user's size, in the corner.
    QTest::newRow("screen shrank under it") << QRect(1300, 800, 600, 300) << QRect(0, 0, 1024, 768)
                                            << QRect(422, 466, 600, 300);
    // Its top, where a title bar would be, above the screen: moved down.
    QTest::newRow("top above the screen") << QRect(400, -100, 600, 300) << QRect(0, 0, 1920, 1080)
                                          << QRect(400, 2, 600, 300);
}

// Opened again from the menu after the user closed it, the licence window
// keeps the place and size the user gave it; it comes back only where it
// could no longer be reached on the screen.
void TestContextMenu::licenseWindowReopened()
{
    QFETCH(QRect, user);
    QFETCH(QRect, screenAtReopen);
    QFETCH(QRect, expected);
    if (!QFile::exists(QStringLiteral(":qt-lgpl")))
        QSKIP("this build has no licence notice to show");
    ToolWindows::setScreenArea(QRect(0, 0, 1920, 1080));
    const auto realScreen = qScopeGuard([] { ToolWindows::setScreenArea(QRect()); });
    makeSkin(true);
    skin->move(115, 200);
    skin->show();
    QVERIFY(QTest::qWaitForWindowExposed(skin));

    QTextEdit& license = skin->contextMenu()->licenseWindow();
    QVERIFY(chooseFromContextMenu(skin, QStringLiteral("show license information")));
    QVERIFY(QTest::qWaitForWindowExposed(&license));
    const QRect placed = license.geometry();
    QCOMPARE(placed.size(), QSize(600, 300));
    QVERIFY(placed != user);

    license.setGeometry(user);
    QCOMPARE(license.geometry(), user);
    QVERIFY(license.close());
    QVERIFY(!license.isVisible());

    ToolWindows::setScreenArea(screenAtReopen);
    QVERIFY(chooseFromContextMenu(skin, QStringLiteral("show license information")));
    QVERIFY(license.isVisible());
    QCOMPARE(license.geometry(), expected);
}

QTEST_MAIN(TestContextMenu)
#include "tst_contextmenu.moc"
