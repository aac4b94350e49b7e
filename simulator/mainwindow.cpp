/*
 * Sets up the main window around the skin and places it together with the patient window.
 * Placement runs once from a short timer after construction, and closing the window destroys the
 * skin.
 */
#include "simulator/mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopWidget>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>

#include "basics/log.h"
#include "device/overallversion.h"
#include "simulator/debugwindows.h"
#include "simulator/skin.h"
#include "simulator/toolwindows.h"

MainWindow::MainWindow(const QStringList& arguments)
    : tools(isToolMode(arguments.isEmpty() ? QCoreApplication::arguments() : arguments))
{
    skinWidget = new Skin(this, QStringLiteral(":basic.xml"), tools);
    if (tools) {
        const QString version = QString::fromLatin1(SOFTWARE_VERSION).split(QLatin1Char('.')).first();
        statusBar()->addWidget(new QLabel(QStringLiteral("%1").arg(version)));
    }
    ASSERT(connect(&setGeometryTimer, SIGNAL(timeout()), this, SLOT(setWindowPositions())));
    setCentralWidget(skinWidget);
    setWindowTitle(QStringLiteral("Brevanto"));
    setGeometryTimer.setSingleShot(true);
    // The delay lets the window be shown and laid out first, so that size() in
    // setWindowPositions() is the real one.
    setGeometryTimer.start(100);
}

MainWindow::~MainWindow() = default;

bool MainWindow::isToolMode(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--tr")) || arguments.contains(QStringLiteral("--debug"));
}

// Centres both windows as a pair. With 1920 x 1080 available, a main window of 800 x 600 and a
// patient width of 300, this gives (410, 240); the patient window then starts at 410 + 800 + 10 =
// 1220.
QPoint MainWindow::mainWindowPosition(const QRect& available, const QSize& mainSize, int patientWidth)
{
    return QPoint(((available.width() - mainSize.width()) - patientWidth) / 2,
                  (available.height() - mainSize.height()) / 2);
}

void MainWindow::setWindowPositions()
{
    const QRect available = ToolWindows::availableFor(nullptr);
    QWidget* patient = skinWidget ? skinWidget->patientWindow() : nullptr;
    const QPoint at = mainWindowPosition(available, size(), patient ? patient->width() : 0);
    move(at);
    if (patient)
        patient->move(at.x() + width() + 10, at.y());
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    if (skinWidget) {
        QWidget* windows[] = {skinWidget->patientWindow(), skinWidget->m4Window(), skinWidget->slowSensorsWindow()};
        for (QWidget* w : windows)
            if (w)
                w->close();
        Skin* s = skinWidget;
        // Cleared before the delete, so skin() does not return a half-destroyed object and a
        // second close event skips this block.
        skinWidget = nullptr;
        // The skin deletes the three with itself, after saving the settings.
        delete s;
    }
    e->accept();
}
