#pragma once

#include <QDir>
#include <QFileDialog>
#include <QMap>
#include <QMenu>
#include <QObject>
#include <QPixmap>
#include <QTextEdit>

#include "simulator/textlengthwindow.h"

class Skin;

// Grabs the device display in every language (or German only) and writes
// the pictures as PNG to <chosen dir>/<language code>/<chosen name>.
class ScreenshotSaver : public QObject
{
    Q_OBJECT
public:
    explicit ScreenshotSaver(QWidget* skin);

    const QMap<QString, QPixmap>& lastScreenshots() const { return screenshots; }
    QFileDialog* fileDialog() { return &dialog; }

    // "deDE" -> "de-DE".
    static QString languageCode(const QString& valueName);

public slots:
    void save();
    void saveGermanOnly();

private slots:
    void fileSelected(QString file);

private:
    void grab(bool germanOnly);

    QWidget* widget;
    QMap<QString, QPixmap> screenshots;
    QFileDialog dialog;
    QDir lastDirectory;
};

// Lets the user pick a translation file and hands its name on.
class TranslationLoader : public QObject
{
    Q_OBJECT
public:
    explicit TranslationLoader(QWidget* skin);
    QFileDialog* fileDialog() { return &dialog; }

public slots:
    void load();

signals:
    void newTranslationFile(QString file);

private:
    QFileDialog dialog;
    QDir lastDirectory;
};

// The skin's right-click menu: screenshots always; with the tools flag also
// translation loading, the language submenu, the licence text and the two
// debug windows.
class PopupMenuController : public QObject
{
    Q_OBJECT
public:
    PopupMenuController(QWidget* skin, bool tools);

    QMenu& contextMenu() { return menu; }
    QMenu* languageSubmenu() const { return languageMenu; }
    ScreenshotSaver& screenshots() { return screenshotSaver; }
    TranslationLoader& translations() { return translationLoader; }
    TextLengthTestDialogController& textLengthTest() { return textLengthTestDialogController; }
    QTextEdit& licenseWindow() { return licenseText; }

    // Runs the menu at a screen position until it closes.
    void showMenu(const QPoint& pos);

signals:
    void newTranslationFile(QString filename);

public slots:
    void addLanguagesToContextMenu();

private slots:
    void simulateSlowSensors();
    void simulateM4Errors();
    void loadLanguage(int langValue);

private:
    QMenu menu;
    QMenu* languageMenu = nullptr;
    TranslationLoader translationLoader;
    ScreenshotSaver screenshotSaver;
    TextLengthTestDialogController textLengthTestDialogController;
    QTextEdit licenseText;
    // Once placed, the licence window keeps what the user makes of it.
    bool licensePlaced = false;
};
