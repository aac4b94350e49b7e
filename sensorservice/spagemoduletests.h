#pragma once

#include <QWidget>

#include "basics/basicspath.h"
#include "sensorservice/pressureutils.h"
#include "simulator/tlt.h"

class FocusSelector;
class MenuWidget;
class ModuleTestInfoModel;
class SPageFlowCal;
class TabularView;

// Service page of live sensor values ("Module tests"): the sensor table on
// the left, the service sensor menu on the right, the knob on one side at a
// time. From the menu: zero pAw, set pAmb, flow calibrations, blower set
// points and clearing the capacitor error. Emits close() when the menu's
// top level is left; the owner then releases the page (deferred).
class SPageModuleTests : public QWidget
{
    Q_OBJECT
public:
    explicit SPageModuleTests(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
    ~SPageModuleTests() override;

    static std::list<TLT::Test> textLengthTests(const SPageModuleTests* page);

    // For tests.
    FocusSelector* focusSelector() const { return m_focusSelector; }
    MenuWidget* menu() const { return rightMenu; }
    TabularView* table() const { return deviceInfo; }
    ModuleTestInfoModel* model() const { return infoModel; }
    SPageFlowCal* flowCalPage() const { return flowCal; }
    PressureUtils& pressureUtils() { return pu; }
    bool isPambArmed() const { return pambArmed; }

signals:
    void close();

private slots:
    void focusChanged(bool leftSide);
    void itemSelected(BasicsPath path);
    void subMenuChanged(BasicsPath path);
    void closeFlowCal();
    void pambConfirmed();

private:
    void setPoint(const BasicsPath& setting);
    void openFlowCal(bool o2Section);

    FocusSelector* m_focusSelector;
    SPageFlowCal* flowCal = nullptr;
    PressureUtils pu;
    MenuWidget* rightMenu = nullptr;
    TabularView* deviceInfo = nullptr;
    ModuleTestInfoModel* infoModel = nullptr;
    bool pambArmed = false;
    // The item whose zoom view is open, so a confirmation can be told apart.
    BasicsPath editedItem;
};
