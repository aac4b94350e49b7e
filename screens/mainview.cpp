/*
 * Assembles the ventilation screen and handles its keys, its focus and the automatic upper rate
 * limit. show() fits the encoder fields to the current mode before the view appears and sends the
 * ventilation command through IoManager. The menu methods call updateEncoderFields() again after
 * settling a mode, and it sets flags, lays out and focuses in that order. The menu pointers and
 * their timers are shared with mainmenu.cpp.
 */
#include "screens/mainview.h"

#include <QKeyEvent>
#include <QPainter>

#include "basics/basics.h"
#include "basics/log.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "settings/settingmanager.h"
#include "widgets/epwidget.h"
#include "widgets/menuwidget.h"
#include "widgets/resource.h"

namespace {

Setting* S(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

} // namespace

MainView::MainView(QWidget* parent)
    : QWidget(parent),
      modusPopup(this),
      encoderFields(PATH::efMain, this),
      measureFields(this),
      bargraph(this),
      dateTimeManager(this)
{
    // Done in the body because members are built in declaration order: the bar graph does not
    // exist yet when the popup is constructed.
    modusPopup.move(bargraph.width(), 0);
    hide();
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The timers are connected once here and get their intervals where they are started.
    ASSERT(connect(&mainMenuT, SIGNAL(timeout()), this, SLOT(closeMainMenu())));
    ASSERT(connect(&confirmPresetsMenuT, SIGNAL(timeout()), this, SLOT(closePresetsMenu())));
    ASSERT(connect(&muteButtonPressTimer, SIGNAL(timeout()), this, SLOT(longMuteButtonPress())));
}

// Members only; open setting previews stay as they are.
MainView::~MainView() = default;

void MainView::show()
{
    updateEncoderFields();
    modusPopup.show(*S(PATH::settings_ventilationMode), 0);
    IoManager* io = IoManager::instance();
    io->sendCommand(Icc::Cmd(106, uint32_t(io->isSimulation ? ML::SimVentilation : ML::Ventilation)));
    bargraph.show();
    QWidget::show();
    updateHighFrequencyLimit(false);
}

// Separates two questions: whether a field can be edited in this mode, and whether it is on
// screen. If vt is hidden in the mode, it becomes unselectable but keeps its place outside
// CprManu; in CprManu it disappears.
void MainView::updateEncoderFields()
{
    const auto mode = static_cast<ML::VentMode>(S(PATH::settings_ventilationMode)->get(Setting::CURRENT,
                                                                                     PatientPresets::NOPRESET));
    Setting* vt = S(PATH::settings_vt);
    Setting* freq = S(PATH::settings_freq);
    Setting* peep = S(PATH::settings_peep);
    Setting* pMax = S(PATH::settings_pMax);
    Setting* dpPS = S(PATH::settings_dpPS);
    Setting* trigger = S(PATH::settings_triggerInspSimple);

    const bool vtOn = !vt->isHidden(mode);
    const bool freqOn = !freq->isHidden(mode);
    const bool peepOn = !peep->isHidden(mode);
    // CPAP + PS always offers the pressure limit, support and trigger.
    const bool cpapPs = mode == ML::CPAP_PS;
    const bool pMaxOn = cpapPs || !pMax->isHidden(mode);
    const bool dpPSOn = cpapPs || !dpPS->isHidden(mode);
    const bool triggerOn = cpapPs || !trigger->isHidden(mode);

    encoderFields.setSelectable(*vt, vtOn);
    encoderFields.setSelectable(*freq, freqOn);
    encoderFields.setSelectable(*peep, peepOn);
    encoderFields.setSelectable(*pMax, pMaxOn);
    encoderFields.setSelectable(*dpPS, dpPSOn);
    encoderFields.setSelectable(*trigger, triggerOn);

    // Outside manual ventilation every field stays on screen.
    const bool manual = mode == ML::CprManu;
    encoderFields.setVisible(*peep, !manual || peepOn);
    encoderFields.setVisible(*vt, !manual || vtOn);
    encoderFields.setVisible(*freq, !manual || freqOn);
    encoderFields.setVisible(*pMax, !manual || pMaxOn);
    encoderFields.setVisible(*dpPS, !manual || dpPSOn);
    encoderFields.setVisible(*trigger, !manual || triggerOn);

    // Needs the final visibility flags, since it gives places to visible fields alone; the focus
    // comes last for the same reason.
    encoderFields.layoutFields();
    focusEncoderField();
}

void MainView::focusEncoderField()
{
    encoderFields.focusFirstVisible();
    // The holder is asked for after the focus was given, so this is normally the field just
    // focused. If something other than the six fields holds it, the loop changes nothing.
    EFWidget* holder = EFWidget::getFilter()->holder();
    for (const BasicsPath* gid : {&PATH::settings_vt, &PATH::settings_freq, &PATH::settings_peep,
                                  &PATH::settings_pMax, &PATH::settings_dpPS, &PATH::settings_triggerInspSimple}) {
        EPWidget* w = encoderFields.getEPWidget(*S(*gid));
        // The cast to the base class makes both pointers comparable as EFWidget.
        if (w && static_cast<EFWidget*>(w) == holder) {
            w->passFocusOn();
            return;
        }
    }
}

void MainView::updateHighFrequencyLimit(bool fromMeasurement)
{
    const int base = fromMeasurement ? measureFields.fTotal()
                                     : S(PATH::settings_freq)->get(Setting::PREV, PatientPresets::NOPRESET);
    const int limit = base * 130 / 100;
    Setting* fHigh = S(PATH::settings_fHigh);
    // A result outside the setting's range is dropped, not clamped, and the previous limit stays.
    if (limit < fHigh->getMin() || limit > fHigh->getMax())
        return;
    fHigh->set(limit, Setting::PREV, PatientPresets::NOPRESET);
}

void MainView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_D) {
        if (mainMenu)
            closeMainMenu();
        else
            openMainMenu();
        event->accept();
    } else if (event->key() == Qt::Key_O) {
        // The owner turns a short press into the mute toggle.
        muteButtonPressTimer.start(1000);
        // An ignored key event travels on to the parent widget, which is how the owner gets to see
        // it.
        event->ignore();
    } else {
        event->ignore();
    }
}

void MainView::keyReleaseEvent(QKeyEvent* event)
{
    muteButtonPressTimer.stop();
    event->ignore();
}

void MainView::longMuteButtonPress()
{
    // Starts from a fresh menu whatever was open before, so that mainMenu is not null when the
    // submenu is opened.
    closeMainMenu();
    openMainMenu();
    mainMenu->openSubmenu(PATH::menus_main_alarmLimits_menu);
}

void MainView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The widget is declared opaque, so Qt clears nothing beforehand and the exposed area has to
    // be filled here.
    painter.fillRect(event->rect(), Resource::instance()->backgroundColor);
}

std::list<TLT::Test> MainView::textLengthTests()
{
    MenuWidget* menu = createMainMenu();
    std::list<TLT::Test> tests = menu->textLengthTests();
    NameValueList entries;
    IoManager::instance()->basics().getTagList(PATH::menus_main, entries);
    for (const NameValue& entry : entries) {
        if (entry.name == QLatin1String("emergency"))
            continue;
        MenuWidget* confirm = createConfirmPresetsMenu(I18nString(PATH::menus_main + BasicsPath(entry.name)));
        tests.splice(tests.end(), confirm->textLengthTests());
        confirm->deleteLater();
    }
    // splice() moves the list nodes over instead of copying them.
    tests.splice(tests.end(), encoderFields.textLengthTests());
    return tests;
}
