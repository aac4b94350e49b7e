/*
 * Turns selections in the right-hand menu into sensor zeroing, blower commands or a calibration
 * page laid over this one. The menu reports each choice as a path, and itemSelected compares it
 * with paths built from the same root as the menu. Blower choices all pass through setPoint, which
 * first puts the settings in agreement and then sends the device two commands. Zeroing pAmb takes
 * two steps, because its value must first be confirmed in the zoom view. One flow calibration page
 * can be open at a time, and closing it returns the focus to the menu.
 */
#include "sensorservice/spagemoduletests.h"

#include "basics/log.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "sensorservice/moduletestinfomodel.h"
#include "sensorservice/spageflowcal.h"
#include "settings/setting.h"
#include "settings/settingmanager.h"
#include "widgets/focusselector.h"
#include "widgets/menustyleconfig.h"
#include "widgets/menuwidget.h"
#include "widgets/resource.h"
#include "widgets/tabularview.h"
#include "widgets/zoomwidget.h"

namespace {

enum : int {
    OnStateService = 7,
    CmdOnState = 106,
    CmdDiffPressure = 121,
    CmdBlowerPressure = 123,
    CmdBlowerSpeed = 124,
    PawBusy = 1,
};

const BasicsPath menuRoot("menus/service_sensors");

BasicsPath item(const char* name)
{
    return menuRoot + BasicsPath(name);
}

// Callers use the returned pointer without a null check, so a gid must name an existing setting.
Setting* setting(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

// Takes the stored integer without applying the setting's scale; setPoint does the conversion to a
// physical value.
void set(const BasicsPath& gid, int value)
{
    setting(gid)->set(value, Setting::CURRENT, PatientPresets::NOPRESET);
}

int get(const BasicsPath& gid)
{
    return setting(gid)->get(Setting::CURRENT, PatientPresets::NOPRESET);
}

MenuStyleConfig menuStyle()
{
    const Resource* r = Resource::instance();
    const int h = r->moduleTestLeftImage.getPix().height();
    MenuStyleConfig style;
    style.normalImage = r->moduleTestButtonImage;
    style.zoomImage = r->moduleTestButtonZoomImage;
    style.cursorImage = r->moduleTestButtonFocusImage;
    // The style's further item image is the warning look: the service
    // settings have no warning limits, so it stays the plain item. No filler
    // goes between the last item and "Back": it would read as an empty key.
    style.warnImage = r->moduleTestButtonImage;
    style.backgroundImage = r->moduleTestBackgroundImage;
    style.titleImage = r->moduleTestTitleImage;
    // Minimum and maximum are equal, which fixes the height. An image 100 pixels high gives 2 *
    // (134 - 100) = 68, and h has to stay below 134 for the result to be positive.
    style.minHeight = 2 * (134 - h);
    style.maxHeight = 2 * (134 - h);
    style.bottomInset = h + r->spacing;
    style.textSize = 14;
    style.zoomTextSize = 12;
    style.valueSize = 14;
    style.zoomValueSize = 24;
    style.serviceStyle = true;
    return style;
}

} // namespace

SPageModuleTests::SPageModuleTests(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_focusSelector(new FocusSelector(this))
{
    const Resource* r = Resource::instance();
    setGeometry(r->screenRect);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::white));
    setPalette(p);
    m_focusSelector->setGeometry(r->screenRect);

    deviceInfo = new TabularView(this);
    deviceInfo->setScrollBarEnabled(false);
    ASSERT(connect(deviceInfo, SIGNAL(completed()), m_focusSelector, SLOT(toggleFocus())));

    infoModel = new ModuleTestInfoModel();
    infoModel->setImages(r->moduleTestLeftButtonTitleImage.getPix(), r->moduleTestLeftButtonImage.getPix(),
                         r->moduleTestLeftButtonBackFocusImage.getPix());
    // The model was created without a parent; this hands it to the table, which deletes it as its
    // child.
    infoModel->setParent(deviceInfo);
    deviceInfo->setModel(infoModel);

    m_focusSelector->setLeftWidget(deviceInfo, r->moduleTestLeftFocusImage, r->moduleTestLeftImage,
                                   r->moduleTestLeftScrollUpImage, r->moduleTestLeftScrollDownImage);

    rightMenu = new MenuWidget(menuRoot, this, menuStyle(), I18nString());
    ASSERT(connect(rightMenu, SIGNAL(itemSelected(BasicsPath)), this, SLOT(itemSelected(BasicsPath))));
    ASSERT(connect(rightMenu, SIGNAL(closed()), this, SIGNAL(close())));
    ASSERT(connect(rightMenu, SIGNAL(subMenuClosed(BasicsPath)), this, SLOT(subMenuChanged(BasicsPath))));
    m_focusSelector->setRightWidget(rightMenu, r->moduleTestRightFocusImage, r->moduleTestRightImage,
                                    r->moduleTestRightScrollUpImage, r->moduleTestRightScrollDownImage);

    rightMenu->innermostMenu()->show();
    show();

    // Connected only once both sides are in place, so the starting state is set by hand in the
    // next line.
    ASSERT(connect(m_focusSelector, SIGNAL(focusChanged(bool)), this, SLOT(focusChanged(bool))));
    infoModel->setTableFocused(false);
    // The qualified name picks the plain Qt focus call; FocusSelector has a setFocus of its own
    // that takes a side, as closeFlowCal uses it.
    m_focusSelector->QWidget::setFocus(Qt::NoFocusReason);
}

SPageModuleTests::~SPageModuleTests() = default;

void SPageModuleTests::focusChanged(bool leftSide)
{
    infoModel->setTableFocused(leftSide);
}

// The path is stored before the dispatch because pambConfirmed later needs to know which item was
// chosen last. A path that matches no branch has no further effect.
void SPageModuleTests::itemSelected(BasicsPath path)
{
    editedItem = path;
    if (path == item("calibration/menu/0paw")) {
        // Choosing the item again during a running measurement does nothing, so the measurement is
        // not restarted.
        if (!pu.isMeasuring()) {
            set(PATH::settings_Paw, PawBusy);
            pu.startZeroAdjust(Sensor(6), 0.0f);
        }
    } else if (path == item("calibration/menu/adjPamb")) {
        // The connection is made on the first choice and then kept. A second one would make Qt
        // call pambConfirmed twice for each confirmation.
        if (!pambArmed) {
            pambArmed = true;
            ASSERT(connect(EFWidget::getZoom(), SIGNAL(itemConfirmed()), this, SLOT(pambConfirmed())));
        }
    } else if (path == item("adjnBlower")) {
        setPoint(PATH::settings_nBlower);
    } else if (path == item("adjpBlower")) {
        setPoint(PATH::settings_pBlower);
    } else if (path == item("adjpDiffOut")) {
        setPoint(PATH::settings_pDiffOut);
    } else if (path == item("adjBlowerOnOff")) {
        // The on/off value must be read before setPoint, which rewrites it from the speed.
        // Switching on with a maximum of 500 stores 500 as speed, clears the other two set points,
        // leaves on/off at 1 and sends the speed; switching off stores and sends 0.
        Setting* speed = setting(PATH::settings_nBlower);
        set(PATH::settings_nBlower, get(PATH::settings_blowerOnOff) == 1 ? speed->getMax() : 0);
        setPoint(PATH::settings_nBlower);
    } else if (path == item("calibration/menu/flowOut")) {
        openFlowCal(false);
    } else if (path == item("calibration/menu/flowO2")) {
        Setting* gas = setting(PATH::settings_gasTypeOverride);
        // Calibrating O2 needs a gas override that differs from its default. While it still has
        // the default, the choice opens the gas submenu instead, and the user has to select the
        // calibration again afterwards.
        if (get(PATH::settings_gasTypeOverride) == gas->getDefault(PatientPresets::NOPRESET)) {
            set(PATH::settings_gasTypeOverride, 0);
            rightMenu->innermostMenu()->openSubmenu(BasicsPath("menus/gasTypeOverride"));
        } else {
            openFlowCal(true);
        }
    } else if (path == item("resetCapacitorError")) {
        set(PATH::settings_capacitorState, 0);
    }
}

// The zoom view is shared and the connection stays, so this also runs when other values are
// confirmed. Those are told apart by the last chosen item, and a measurement in progress is left
// alone.
void SPageModuleTests::pambConfirmed()
{
    // The zoom view has stored "settings/Pamb" just before.
    if (editedItem != item("calibration/menu/adjPamb") || pu.isMeasuring())
        return;
    pu.startZeroAdjust(Sensor(15), float(get(PATH::settings_Pamb)));
}

// Makes gid the one active blower set point. It reads the value from the setting, so the caller or
// the menu must have stored it before.
void SPageModuleTests::setPoint(const BasicsPath& gid)
{
    static const BasicsPath setPoints[] = {PATH::settings_nBlower, PATH::settings_pBlower, PATH::settings_pDiffOut};
    // At most one of the three set points may be nonzero, so the other two are cleared before the
    // new one is sent.
    for (const BasicsPath& other : setPoints)
        if (!(other == gid))
            set(other, 0);
    Setting* s = setting(gid);
    const int value = s->get(Setting::CURRENT, PatientPresets::NOPRESET);
    set(PATH::settings_blowerOnOff, value != 0 ? 1 : 0);

    // Without an IoManager the settings are still updated, but nothing is sent.
    IoManager* io = IoManager::instance();
    if (!io)
        return;
    // Goes out ahead of the set point, also when the value is 0.
    io->sendCommand(Icc::Cmd(CmdOnState, OnStateService));
    float argument = float(value);
    // The scale is the number of decimals in the stored integer: 125 with scale 1 becomes 12.5,
    // with scale 2 it becomes 1.25.
    for (int i = 0; i < s->getScale(); ++i)
        argument *= 0.1f;
    // The last case takes whatever is neither speed nor pressure, so a fourth set point would need
    // its own branch here and an entry in setPoints.
    const uint16_t command = gid == PATH::settings_nBlower   ? CmdBlowerSpeed
                             : gid == PATH::settings_pBlower ? CmdBlowerPressure
                                                             : CmdDiffPressure;
    io->sendCommand(Icc::Cmd::withFloat(command, argument));
}

// The new page is a child of this one, so it is also deleted if this page goes first. flowCal
// stays set until closeFlowCal, which blocks a second page meanwhile.
void SPageModuleTests::openFlowCal(bool o2Section)
{
    ASSERT(flowCal == nullptr);
    if (flowCal)
        return;
    flowCal = new SPageFlowCal(this, o2Section);
    flowCal->start();
    flowCal->raise();
    ASSERT(connect(flowCal, SIGNAL(close()), this, SLOT(closeFlowCal())));
}

// Passes a knob push to the menu that is innermost at that moment, as if the user had pressed it.
// This happens for the calibration menu alone; other submenus close without it.
void SPageModuleTests::subMenuChanged(BasicsPath path)
{
    if (path == item("calibration/menu"))
        rightMenu->innermostMenu()->encoderEvent(EFWidget::Push);
}

void SPageModuleTests::closeFlowCal()
{
    if (!flowCal)
        return;
    // The slot runs inside a signal sent by the page itself, so deleting it directly would destroy
    // the sender during its own emit. Deletion waits for the event loop, hence the hide first;
    // clearing the pointer allows the next page and makes a repeated close harmless.
    flowCal->hide();
    flowCal->deleteLater();
    flowCal = nullptr;
    m_focusSelector->setFocus(FocusSelector::Right);
}

// Adds the two calibration state texts to the table's own tests, measured against the width of
// column 1 and the font of row 1. The page must not be null.
std::list<TLT::Test> SPageModuleTests::textLengthTests(const SPageModuleTests* page)
{
    std::list<TLT::Test> tests = page->deviceInfo->textLengthTests();
    const QSize box(page->deviceInfo->columnWidth(1), 25);
    const int px = page->deviceInfo->rowFont(1).pixelSize();
    tests.emplace_back(PATH::strings_service_module_test_calibrated, box, px,
                       QStringLiteral("SPageModuleTests calibrated string"), 0);
    tests.emplace_back(PATH::strings_service_module_test_not_calibrated, box, px,
                       QStringLiteral("SPageModuleTests NOT calibrated string"), 0);
    return tests;
}
