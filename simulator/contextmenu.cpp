/*
 * Fills the right-click menu and carries out what its entries start. A screenshot run switches the
 * device through its languages, keeps the grabbed pictures in a map and opens a dialog; the chosen
 * name arrives later in a slot that writes one file per picture. A picked translation file is
 * handed on from signal to signal until it leaves the menu controller. The device, its settings
 * and the input/output layer may be absent while the device is off, so they are looked up at the
 * moment of use and checked for null.
 */
#include "simulator/contextmenu.h"
#include "simulator/toolwindows.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

#include "basics/basiciomanager.h"
#include "basics/basics.h"
#include "basics/log.h"
#include "basics/paths.h"
#include "basics/safefile.h"
#include "settings/settingmanager.h"
#include "simulator/skin.h"

namespace {

// The language setting while the device is on, else null.
Setting* languageSetting()
{
    if (!global::settingManager)
        return nullptr;
    return global::settingManager->getSetting(PATH::settings_language, false);
}

} // namespace

ScreenshotSaver::ScreenshotSaver(QWidget* skin) : widget(skin), dialog(skin), lastDirectory(QDir::home())
{
    dialog.setWindowTitle(QStringLiteral("save screenshot"));
    dialog.selectFile(QStringLiteral("screenshot.png"));
    dialog.setNameFilter(QStringLiteral("*.png"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("save"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setWindowModality(Qt::WindowModal);
    connect(&dialog, SIGNAL(fileSelected(QString)), this, SLOT(fileSelected(QString)));
}

QString ScreenshotSaver::languageCode(const QString& valueName)
{
    // The position is fixed, so the value name has to begin with a two-letter language followed
    // directly by the country.
    return QString(valueName).insert(2, QLatin1Char('-'));
}

void ScreenshotSaver::save()
{
    grab(false);
}

void ScreenshotSaver::saveGermanOnly()
{
    grab(true);
}

// Switches to one language after another, grabs the device each time and puts the old setting
// back. Nothing is written here: the pictures wait in the map until the dialog reports a file
// name.
void ScreenshotSaver::grab(bool germanOnly)
{
    // Cleared before the checks, so a call that gives up early leaves an empty map and not the
    // pictures of the previous run.
    screenshots.clear();
    auto* skin = qobject_cast<Skin*>(widget);
    Setting* language = languageSetting();
    // Switched off: nothing to grab and no language to switch.
    if (!skin || !skin->device() || !language || !global::io)
        return;
    // The loop overwrites the setting, so the user's value has to be read before it starts.
    const int remembered = language->get();
    for (const auto& v : language->getValueDomain().getMap()) {
        const QString code = languageCode(v.second.path.name().toQString());
        if (germanOnly && code != QLatin1String("de-DE"))
            continue;
        // The language is activated before the setting changes. If that fails, the language is
        // skipped with the setting untouched, and the map has no entry for it.
        if (!global::io->basics().setActiveLanguage(code)) {
            std::printf("failed to activate language %s\n", qPrintable(code));
            std::fflush(stdout);
            continue;
        }
        language->set(v.first);
        screenshots.insert(code, skin->device()->grab());
    }
    // Without this the setting would stay at the last language grabbed.
    language->set(remembered);
    dialog.setDirectory(lastDirectory.absolutePath());
    // Returns at once; cancelling writes nothing, and the pictures stay in the map until the next
    // run.
    dialog.open();
}

// Writes the waiting pictures below the directory of the chosen file. With /tmp/shot.png chosen,
// the picture under "de-DE" goes to /tmp/de-DE/shot.png. A failure is printed and the loop goes on
// with the next language.
void ScreenshotSaver::fileSelected(QString file)
{
    const QFileInfo chosen(file);
    const QDir target = chosen.absoluteDir();
    for (auto it = screenshots.constBegin(); it != screenshots.constEnd(); ++it) {
        const QString path = target.absoluteFilePath(it.key() + QLatin1Char('/') + chosen.fileName());
        bool ok = target.mkpath(it.key());
        if (ok) {
            // QSaveFile writes to a temporary file first. The commit is reached only after the PNG
            // was written in full, so a failed save leaves an existing picture of that name as it
            // was.
            QSaveFile out(path);
            ok = out.open(QIODevice::WriteOnly) && it.value().save(&out, "PNG", 50) && SafeFile::commit(out);
        }
        if (ok) {
            // Remembered only after a successful write, so the next dialog does not start in a
            // directory that could not be used.
            lastDirectory = dialog.directory();
        } else {
            std::printf("saving screenshot to %s failed\n", qPrintable(path));
            std::fflush(stdout);
        }
    }
}

TranslationLoader::TranslationLoader(QWidget* skin) : dialog(skin), lastDirectory(QDir::home())
{
    dialog.setWindowTitle(QStringLiteral("open xml-file language file"));
    dialog.selectFile(QStringLiteral("language_en-US.xml"));
    dialog.setNameFilter(QStringLiteral("language_?\?-?\?.xml"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    ASSERT(connect(&dialog, SIGNAL(fileSelected(QString)), this, SIGNAL(newTranslationFile(QString))));
}

void TranslationLoader::load()
{
    if (!global::io)
        return;
    dialog.setDirectory(lastDirectory.absolutePath());
    dialog.open();
}

PopupMenuController::PopupMenuController(QWidget* skin, bool tools)
    : QObject(skin), menu(skin), translationLoader(skin), screenshotSaver(skin)
{
    connect(menu.addAction(QStringLiteral("save screenshots")), SIGNAL(triggered()), &screenshotSaver,
            SLOT(save()));
    connect(menu.addAction(QStringLiteral("save screenshot (German only)")), SIGNAL(triggered()),
            &screenshotSaver, SLOT(saveGermanOnly()));
    // Without tools the menu ends after the two screenshot entries and languageMenu stays null,
    // which addLanguagesToContextMenu() relies on.
    if (!tools)
        return;
    ASSERT(connect(menu.addAction(QStringLiteral("load translation")), SIGNAL(triggered()), &translationLoader,
                   SLOT(load())));
    ASSERT(connect(&translationLoader, SIGNAL(newTranslationFile(QString)), this,
                   SIGNAL(newTranslationFile(QString))));
    ASSERT(connect(menu.addAction(QStringLiteral("run translationtest")), SIGNAL(triggered()),
                   &textLengthTestDialogController, SLOT(runTests())));
    languageMenu = menu.addMenu(QStringLiteral("Set language"));
    // The resource has to be registered before this constructor runs; if it cannot be opened, the
    // licence entry is left out and the rest of the menu is still built.
    QFile license(QStringLiteral(":qt-lgpl"));
    if (license.open(QIODevice::ReadOnly)) {
        licenseText.setWindowTitle(QStringLiteral("License information"));
        licenseText.setPlainText(QString::fromUtf8(license.readAll()));
        licenseText.setReadOnly(true);
        // A local of the constructor, so the lambda below captures it by value; it runs long after
        // the constructor has returned.
        const QSize licenseSize(600, 300);
        licenseText.resize(licenseSize);
        ASSERT(connect(menu.addAction(QStringLiteral("show license information")), &QAction::triggered, this,
                       [this, skin, licenseSize] {
                           // The first time at its size, beside the device
                           // where there is room, else where it covers the
                           // least of it. Later where the user left it.
                           if (licensePlaced) {
                               licenseText.show();
                               ToolWindows::keepReachable(&licenseText);
                               return;
                           }
                           const auto* owner = qobject_cast<Skin*>(skin);
                           ToolWindows::placeWhole(&licenseText, licenseSize, skin,
                                                   owner ? owner->patientWindow() : nullptr);
                           licenseText.show();
                           ToolWindows::keepOnScreen(&licenseText);
                           licensePlaced = true;
                       }));
    } else {
        LOG(3, "\"Error loading license text\"");
    }
    ASSERT(connect(menu.addAction(QStringLiteral("Simulate M4 errors")), SIGNAL(triggered()), this,
                   SLOT(simulateM4Errors())));
    ASSERT(connect(menu.addAction(QStringLiteral("Simulate slow Sensors")), SIGNAL(triggered()), this,
                   SLOT(simulateSlowSensors())));
}

void PopupMenuController::showMenu(const QPoint& pos)
{
    menu.exec(pos);
}

void PopupMenuController::addLanguagesToContextMenu()
{
    if (!languageMenu)
        return;
    Setting* language = languageSetting();
    if (!language)
        return;
    // Each switch-on fills the menu anew, in the language of that moment.
    languageMenu->clear();
    for (const auto& v : language->getValueDomain().getMap()) {
        // Captured by value, so each action keeps the number of its own language after the loop
        // has moved on.
        const int value = v.first;
        QAction* a = languageMenu->addAction(v.second.text.toQString());
        connect(a, &QAction::triggered, this, [this, value] { loadLanguage(value); });
    }
}

void PopupMenuController::loadLanguage(int langValue)
{
    // Looked up again at the click, since the device may have been switched off after the submenu
    // was filled.
    if (Setting* language = languageSetting())
        language->set(langValue);
}

void PopupMenuController::simulateSlowSensors()
{
    // The parent is the widget given to the constructor; if it is not a Skin, the entry does
    // nothing.
    if (auto* skin = qobject_cast<Skin*>(parent()))
        skin->simulateSlowSensors();
}

void PopupMenuController::simulateM4Errors()
{
    if (auto* skin = qobject_cast<Skin*>(parent()))
        skin->simulateM4Errors();
}
