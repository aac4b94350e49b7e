#pragma once

#include <QMainWindow>
#include <QStringList>
#include <QTimer>

class Skin;

// The simulator's main window: the skin as central widget, the tool-mode
// switches, and the placement of the main and the patient window.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // `arguments` defaults to the application's own.
    explicit MainWindow(const QStringList& arguments = QStringList());
    ~MainWindow() override;

    // "--tr" or "--debug" (exact, case-sensitive).
    static bool isToolMode(const QStringList& arguments);
    // Where the main window goes: ((A.w - W) - P) / 2 and (A.h - H) / 2.
    static QPoint mainWindowPosition(const QRect& available, const QSize& mainSize, int patientWidth);

    Skin* skin() const { return skinWidget; }
    bool toolMode() const { return tools; }
    QTimer& geometryTimer() { return setGeometryTimer; }

protected:
    void closeEvent(QCloseEvent* e) override;

private slots:
    void setWindowPositions();

private:
    bool tools;
    Skin* skinWidget = nullptr;
    QTimer setGeometryTimer;
};
