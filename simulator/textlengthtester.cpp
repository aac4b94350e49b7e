/*
 * Builds the device's screens one after another and gathers from each the records of its texts and
 * the fields they must fit. collectTests() does the building, with an Isolation object keeping
 * focus and outputs apart from the running device and lifting that only while the caller's
 * callback runs. The constructor keeps the records and looks up each translatable path in them
 * through findTest(), which yields the covered and uncovered lists. debug() measures the records
 * in the language active when it is called, so its result can differ between languages.
 */
#include "simulator/textlengthtester.h"

#include <memory>

#include "alarms/alarmmanager.h"
#include "alarms/alarmnotifier.h"
#include "basics/basiciomanager.h"
#include "basics/log.h"
#include "device/iomanager.h"
#include "device/statusline.h"
#include "device/ventilationmode.h"
#include "functiontest/functiontestblower.h"
#include "functiontest/functiontestbuttons.h"
#include "functiontest/functiontestresults.h"
#include "functiontest/functiontestsound.h"
#include "operator/maintenancedialog.h"
#include "operator/operatormode.h"
#include "operator/updatemode.h"
#include "screens/bargraph.h"
#include "screens/filterwear.h"
#include "screens/mainview.h"
#include "screens/measurefields.h"
#include "screens/modepopup.h"
#include "screens/patientconfig.h"
#include "screens/startview.h"
#include "sensorservice/spageflowcal.h"
#include "simulator/patientwindow.h"
#include "widgets/dialog.h"
#include "widgets/efwidget.h"
#include "widgets/numbereditor.h"
#include "widgets/resource.h"

namespace TLT {

namespace {

// splice() relinks the records instead of copying them and leaves `more` empty.
void append(Tests& all, Tests&& more)
{
    all.splice(all.end(), more);
}

// Builds one screen, takes its records and destroys it before the next.
template <typename Screen, typename Hook>
void take(Tests& all, Screen* screen, Hook hook)
{
    // The screen is destroyed when this function returns, after its records have moved into `all`,
    // so a record must not depend on the screen being alive.
    const std::unique_ptr<Screen> owned(screen);
    append(all, hook(*owned));
}

// The screens are the device's own and act on the layer as they would on
// screen: the ventilation root asks for the standby on-state, the blower
// test's end for standby again, the menus write event-log entries, each
// screen takes the knob focus. None of that may reach the running device.
class Isolation
{
public:
    Isolation() { enter(); }
    ~Isolation() { leave(); }
    Isolation(const Isolation&) = delete;
    Isolation& operator=(const Isolation&) = delete;

    // Notes the stack's depth before pushing its own entry, so that leave() knows where to stop. A
    // second enter() without a leave() between them would lose the first depth.
    void enter()
    {
        if (IoManager* io = IoManager::instance())
            io->holdScreenOutputs(true);
        EFWidget::Filter* filter = EFWidget::getFilter();
        depth = filter->stack().size();
        filter->pushFocus();
    }
    void leave()
    {
        // An editor that a screen opened and never closed left its own entry
        // above ours.
        EFWidget::Filter* filter = EFWidget::getFilter();
        // With a depth of 2 on entry, our entry makes 3 and an editor left open makes 4: the loop
        // pops one, the `if` below another, and 2 remain. If our entry is already gone, neither
        // condition holds and the device's own entries stay.
        while (filter->stack().size() > depth + 1)
            filter->popFocus();
        if (filter->stack().size() == depth + 1)
            filter->popFocus();
        if (IoManager* io = IoManager::instance())
            io->holdScreenOutputs(false);
    }

private:
    int depth = 0;
};

} // namespace

QWidget* TextLengthTester::hiddenParent()
{
    // Screens deleted after their turn drop out of this parent's child list, so repeated
    // collections do not pile up children here.
    static EFWidget* parent = nullptr;
    if (!parent) {
        parent = new EFWidget(nullptr);
        parent->setFocusPolicy(Qt::StrongFocus);
    }
    return parent;
}

Tests TextLengthTester::collectTests(const std::function<void()>& between)
{
    QWidget* parent = hiddenParent();
    const I18nString empty;
    Tests all;
    // Starts before the first screen is built and ends on return, when the last one is already
    // gone, so the screens' constructors and destructors both run with the outputs held.
    Isolation isolation;
    // Let the device run between two screens, as itself.
    auto pause = [&] {
        if (!between)
            return;
        // The focus stack may change while `between` runs, so enter() has to note the depth
        // afresh; with the old value leave() could pop too much or too little.
        isolation.leave();
        between();
        isolation.enter();
    };

    take(all, new StartView(parent), [](StartView& w) { return w.textLengthTests(); });
    pause();
    take(all, new StatusLine(parent, false), [](StatusLine& w) { return w.textLengthTests(); });
    pause();
    take(all, new AlarmManager(), [](AlarmManager& w) { return w.textLengthTests(); });
    pause();
    take(all, new Dialog(parent, empty, empty, empty), [](Dialog& w) { return w.textLengthTests(); });
    pause();

    // The service menu switches to English; the operator menu is built in
    // the language of the collection again.
    const QString language = global::io ? global::io->basics().getActiveLanguage() : QString();
    take(all, new OperatorMode(parent, true), [](OperatorMode& w) { return w.textLengthTests(); });
    // Put back before pause(), so that `between` already sees the caller's language again.
    if (global::io && global::io->basics().getActiveLanguage() != language)
        global::io->basics().setActiveLanguage(language);
    pause();
    take(all, new OperatorMode(parent, false), [](OperatorMode& w) { return w.textLengthTests(); });
    pause();

    take(all, new UpdateMode(parent, I18nString(BasicsPath("menus/operator/update"))),
         [](UpdateMode& w) { return w.textLengthTests(); });
    pause();
    take(all, new ModusPopup(parent), [](ModusPopup& w) { return w.textLengthTests(); });
    pause();
    // A static call gives these records, so there is no screen to build or destroy.
    append(all, NumberEditor::textLengthTests());
    take(all, new FunctionTestBlower(parent), [](FunctionTestBlower& w) { return FunctionTestBlower::textLengthTests(w); });
    pause();
    take(all, new FunctionTestLED(parent), [](FunctionTestLED& w) { return FunctionTestLED::textLengthTests(w); });
    pause();
    {
        // The static function takes no widget, so take() does not fit here; the indicator is alive
        // while the records are gathered and gone before the pause.
        const std::unique_ptr<FilterWearIndicator> indicator(new FilterWearIndicator(parent));
        append(all, FilterWearIndicator::textLengthTests());
    }
    pause();
    take(all, new FunctionTestSound(parent), [](FunctionTestSound& w) { return FunctionTestSound::textLengthTests(w); });
    pause();
    {
        // The buttons page reports into a results page, which lives as long.
        const std::unique_ptr<FunctionTestResults> results(new FunctionTestResults(parent));
        // take() destroys the buttons page before it returns, and so before `results` goes at the
        // end of the block.
        take(all, new FunctionTestButtons(parent, *results),
             [](FunctionTestButtons& w) { return FunctionTestButtons::textLengthTests(w); });
    }
    pause();
    take(all, new FunctionTestResults(parent),
         [](FunctionTestResults& w) { return FunctionTestResults::textLengthTests(w); });
    pause();
    take(all,
         new MaintenanceDialog(parent, I18nString(BasicsPath("menus/operator/settings/menu/extendMaintenance")),
                               empty, empty, empty),
         [](MaintenanceDialog& w) { return w.textLengthTests(); });
    pause();
    take(all, new Bargraph(parent), [](Bargraph& w) { return Bargraph::textLengthTests(w); });
    pause();
    take(all, new MeasureFields(parent), [](MeasureFields& w) { return MeasureFields::textLengthTests(w); });
    pause();
    take(all, new PatientSimulator(parent, QStringLiteral(":basic_patient.xml")),
         [](PatientSimulator& w) { return w.textLengthTests(); });
    pause();
    take(all, new PatientConfig(parent), [](PatientConfig& w) { return w.textLengthTests(); });
    pause();
    take(all, new MainView(parent), [](MainView& w) { return w.textLengthTests(); });
    pause();
    take(all, new SPageFlowCal(parent, true), [](SPageFlowCal& w) { return w.textLengthTests(); });
    pause();
    take(all, new AlarmNotifier(parent, Qt::WindowFlags()), [](AlarmNotifier& w) { return w.textLengthTests(); });
    pause();
    take(all, new VentilationMode(parent), [](VentilationMode& w) { return w.textLengthTests(); });
    pause();
    return all;
}

// The records are gathered before the store is looked at: without a store they are kept and the
// path lists stay empty.
TextLengthTester::TextLengthTester() : tests(collectTests())
{
    if (!global::io || !global::io->hasBasics())
        return;
    translatables = global::io->basics().getAllTranslatables();
    for (const BasicsPath& path : translatables) {
        // findTest() signals "not found" by a record without texts, so a non-empty list means that
        // some record draws the path.
        if (!findTest(path).texts.isEmpty()) {
            coveredPaths.append(path);
            continue;
        }
        // A path whose text is empty in the active language goes into neither list.
        const I18nString text{path};
        if (!text.toQString().isEmpty())
            uncoveredPaths.append(path);
    }
}

// Searches in collection order and returns a copy. Fixed texts are passed over before their key is
// asked for.
Test TextLengthTester::findTest(const BasicsPath& path) const
{
    for (const Test& test : tests) {
        for (const I18nString& text : test.texts) {
            if (text.isTranslatable() && text.getKey() == path)
                return test;
        }
    }
    // The constructor puts one text into the record, here an empty one, so the list has to be
    // cleared to give the result that callers test for.
    Test none(I18nString(), QSize(-1, -1), 0, QString(), 0);
    none.texts.clear();
    return none;
}

void TextLengthTester::debug() const
{
    LOG(3, "\"Tests:\"");
    for (const Test& test : tests)
        LOG(1, "\"(%3d,%3d) %2d %s\"", test.size.width(), test.size.height(), test.pixelSize,
            qUtf8Printable(test.keys(QStringLiteral(" ,"))));
    LOG(3, "\"Covered paths:\"");
    for (const BasicsPath& path : coveredPaths)
        LOG(1, "\"%s\"", path.c_str());
    LOG(3, "\"Uncovered paths:\"");
    for (const BasicsPath& path : uncoveredPaths)
        LOG(1, "\"%s\"", path.c_str());

    LOG(3, "\"Tests:\"");
    const QFont font = Resource::instance()->font;
    const QString language = global::io && global::io->hasBasics() ? global::io->basics().getActiveLanguage() : QString();
    for (const Test& test : tests) {
        // A text that exactly fills its field fits. One of 120x18 in a field of 100x20 is logged
        // as "(120,18) > (100,20)", since one side too large is enough.
        const QSize measured = test.measure(font);
        if (test.size.width() < measured.width() || test.size.height() < measured.height())
            LOG(3, "\"(%3d,%2d) > (%3d,%2d) %s '%s' (%s)\"", measured.width(), measured.height(), test.size.width(),
                test.size.height(), qUtf8Printable(language), qUtf8Printable(test.text(QStringLiteral("+"))),
                qUtf8Printable(test.keys(QStringLiteral(" ,"))));
    }
}

} // namespace TLT
