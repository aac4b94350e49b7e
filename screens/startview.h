#pragma once

#include <QWidget>
#include <list>

#include "basics/basicspath.h"
#include "simulator/tlt.h"

class MenuWidget;
class PatientConfig;

// The first ventilation screen: emergency start for infant, child or
// adult, a new patient's configuration, and the function check. It only
// asks for the next screen; its owner replaces it.
class StartView : public QWidget
{
    Q_OBJECT
public:
    explicit StartView(QWidget* parent);
    ~StartView() override;

    // Lays out and shows the start menu with the adult entry preselected and
    // the knob focus on it.
    void showStartMenu();

    std::list<TLT::Test> textLengthTests();

    MenuWidget* getMenu() const { return menu; }
    PatientConfig* getPatientConfig() const { return patConfig; }

signals:
    void showFunctionTest();
    void showMainView();

private slots:
    void itemSelected(const BasicsPath& gid);
    void abortPatientConfig();

private:
    MenuWidget* menu = nullptr;
    PatientConfig* patConfig = nullptr;
};
