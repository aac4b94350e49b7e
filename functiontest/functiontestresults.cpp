/*
 * Gathers the verdicts of the self test and turns them into a result display, a list of hints and
 * a log entry. Page verdicts arrive through the setters as flags, the device's own as a packed
 * word through onCommandReply. They should be in before the page is shown, since showEvent builds
 * the display, logs the outcome and, on a pass, stores the time of the check. From the overview
 * the user moves to the details if there is something to tell, and there ends the test or asks for
 * a rerun, which clears the verdicts that will be collected again.
 */
#include "functiontest/functiontestresults.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <ctime>

#include "basics/basics.h"
#include "basics/log.h"
#include "basics/logentries.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "operator/maintenance.h"
#include "screens/textlabels.h"
#include "settings/settingmanager.h"
#include "widgets/buttonwidget.h"
#include "widgets/resource.h"

using functiontest::io;
using functiontest::setting;

namespace {

// The result word carries fields 0 to 12. The four named below and the nine breathing circuit
// fields cover them all without overlap, so a new field also needs a place in one of these groups,
// or its failure would show no hint.
constexpr int fieldCount = 13;
constexpr int powerElectronicsField = 0;
constexpr int oxygenField = 3;
constexpr int oxygenInletField = 7;
constexpr int pawAccurateField = 12;
// Fields whose failure points at the breathing circuit.
constexpr int breathingCircuitFields[] = {1, 2, 4, 5, 6, 8, 9, 10, 11};
// These indexes must match the order in which the constructor adds the pages to m_mainStack; the
// two after them do the same for m_buttonStack.
constexpr int overviewPage = 0;
constexpr int detailsPage = 1;
constexpr int finishRerunIndex = 0;
constexpr int finishOnlyIndex = 1;
constexpr int dateHintDays = 60;
constexpr int lowBatteryPercent = 20;
// Shared by fitHints and textLengthTests, so that hints are measured under the same alignment and
// wrapping in both.
const int hintFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
const char* const dateFormat = "dd.MM.yyyy";

QString text(const BasicsPath& key)
{
    return I18nString(key).toQString();
}

// The list is shown as rich text, so the text is escaped first; a "<" or "&" in a translation
// would otherwise be read as markup.
QString entry(const QString& text)
{
    return QStringLiteral("<li>") + text.toHtmlEscaped() + QStringLiteral("</li>");
}

QString bulletList(const QStringList& entries)
{
    return QStringLiteral("<ul>") + entries.join(QString()) + QStringLiteral("</ul>");
}

QFrame* horizontalLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameStyle(QFrame::HLine | QFrame::Plain);
    line->setLineWidth(2);
    return line;
}

QLabel* symbol(QWidget* parent, const AlternateImage& image)
{
    auto* label = new QLabel(parent);
    label->setPixmap(image.getPix());
    return label;
}

QVBoxLayout* plainColumn(QWidget* widget)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// A background picture under a content widget, both in view.
QWidget* layered(QWidget* parent, QLabel* background, QWidget* content)
{
    auto* widget = new QWidget(parent);
    auto* stack = new QStackedLayout(widget);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // Both widgets are created without a parent; this hands their ownership to the new container.
    background->setParent(widget);
    content->setParent(widget);
    stack->addWidget(background);
    stack->addWidget(content);
    // StackAll keeps both widgets visible, and the current one is raised to the top. Without this
    // call the background, added first, would stay current and cover the content.
    stack->setCurrentWidget(content);
    return widget;
}

// The keys of one text group of the basics tree, in tree order.
QList<BasicsPath> groupKeys(const BasicsPath& group)
{
    QList<BasicsPath> keys;
    NameValueList list;
    if (io() && io()->hasBasics() && io()->basics().getTagList(group, list, "string"))
        for (const NameValue& nv : list)
            keys.append(group + BasicsPath(nv.name));
    return keys;
}

int value(const BasicsPath& gid)
{
    return setting(gid)->get();
}

} // namespace

// Builds both pages once and leaves the texts empty where they depend on the verdict. Everything
// that changes from run to run is set later by updateText and updateStatus, so the same widgets
// serve every rerun.
FunctionTestResults::FunctionTestResults(QWidget* parent) : FunctionTestInterface(parent)
{
    const Resource* r = Resource::instance();

    // Overview: verdict, message and symbols over the background.
    auto* overviewContent = new QWidget;
    auto* overviewColumn = new QVBoxLayout(overviewContent);
    overviewColumn->setContentsMargins(40, 0, 40, 0);
    overviewColumn->setSpacing(0);
    overviewColumn->addStretch(1);
    m_title = new QLabel(overviewContent);
    m_title->setFont(Resource::getFont(r->functionTestResultTitleSize));
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    m_title->setMinimumSize(400, 10);
    overviewColumn->addWidget(m_title);
    overviewColumn->addWidget(horizontalLine(overviewContent));
    m_message = new QLabel(overviewContent);
    m_message->setFont(Resource::getFont(r->functionTestFontSize));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setMinimumSize(400, 60);
    overviewColumn->addWidget(m_message);
    auto* symbolRow = new QWidget(overviewContent);
    auto* symbols = new QHBoxLayout(symbolRow);
    symbols->setContentsMargins(0, 0, 0, 0);
    symbols->addStretch(1);
    m_attention = symbol(symbolRow, r->symbolAttentionImage);
    m_instructions = symbol(symbolRow, r->symbolGaImage);
    m_service = symbol(symbolRow, r->symbolServiceImage);
    symbols->addWidget(m_attention);
    symbols->addWidget(m_instructions);
    symbols->addWidget(m_service);
    symbols->addStretch(1);
    overviewColumn->addWidget(symbolRow);
    overviewColumn->addStretch(1);

    auto* overview = new QWidget(this);
    QVBoxLayout* overviewLayout = plainColumn(overview);
    m_overviewBackground = new QLabel;
    // Only a starting picture; updateStatus replaces it, and the one on the details page, to suit
    // the verdict.
    m_overviewBackground->setPixmap(r->resultsFailedImage.getPix());
    overviewLayout->addWidget(layered(overview, m_overviewBackground, overviewContent));
    m_overviewButton = new ButtonWidget(overview, r->bigMenuButtonNoScrollbarImage,
                                        r->bigMenuButtonFocusNoScrollbarImage, I18nString(PATH::strings_dialog_ok));
    overviewLayout->addWidget(m_overviewButton);

    // Details: findings and hints, then finish or repeat.
    auto* detailsContent = new QWidget;
    auto* detailsColumn = new QVBoxLayout(detailsContent);
    detailsColumn->setContentsMargins(40, 0, 40, 0);
    detailsColumn->setSpacing(0);
    m_detailsTitle = new QLabel(detailsContent);
    m_detailsTitle->setFont(Resource::getFont(r->functionTestFontSize));
    m_detailsTitle->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    detailsColumn->addWidget(m_detailsTitle);
    detailsColumn->addWidget(horizontalLine(detailsContent));
    m_hintList = new BRTextBrowser(detailsContent);
    m_hintList->setFont(Resource::getFont(r->functionTestResultTextSize));
    m_hintList->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_hintList->setContentsMargins(-30, 0, 0, 0);
    m_hintList->setMinimumSize(400, 10);
    detailsColumn->addWidget(m_hintList);
    detailsColumn->addStretch(1);

    auto* details = new QWidget(this);
    QVBoxLayout* detailsLayout = plainColumn(details);
    m_detailsBackground = new QLabel;
    m_detailsBackground->setPixmap(r->resultsFailedImage.getPix());
    detailsLayout->addWidget(layered(details, m_detailsBackground, detailsContent));
    auto* buttonArea = new QWidget(details);
    buttonArea->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Two alternatives share one place: repeat and stop, or stop alone.
    // onOverviewPageButtonPressed picks one when it opens the details.
    m_buttonStack = new QStackedLayout(buttonArea);
    m_buttonStack->setContentsMargins(0, 0, 0, 0);
    // As the click handler expects, the first text, repeat, sits on the right key and stop on the
    // left.
    m_finishRerunButtons = new Dialog(buttonArea, I18nString(PATH::strings_dialog_repeat), I18nString(),
                                      I18nString(PATH::strings_dialog_stop));
    m_finishButton = new ButtonWidget(buttonArea, r->bigMenuButtonNoScrollbarImage,
                                      r->bigMenuButtonFocusNoScrollbarImage, I18nString(PATH::strings_dialog_stop));
    m_buttonStack->addWidget(m_finishRerunButtons);
    m_buttonStack->addWidget(m_finishButton);
    detailsLayout->addWidget(buttonArea);

    m_mainStack = new QStackedLayout(this);
    m_mainStack->setContentsMargins(0, 0, 0, 0);
    m_mainStack->setSpacing(0);
    m_mainStack->addWidget(overview);
    m_mainStack->addWidget(details);

    ASSERT(connect(m_overviewButton, &ButtonWidget::userSelect, this,
                   &FunctionTestResults::onOverviewPageButtonPressed));
    ASSERT(connect(m_finishRerunButtons, &Dialog::userSelect, this,
                   &FunctionTestResults::onDetailsPageButtonPressed));
    ASSERT(connect(m_finishButton, &ButtonWidget::userSelect, this, &FunctionTestResults::onFinishButtonPressed));
    // Connected for the life of the page, not per visit, because the reply can arrive while
    // another page is still in view.
    ASSERT(connect(io(), &IoManager::event_commandReply, this, &FunctionTestResults::onCommandReply));
}

// Each field takes two bits, field 0 lowest. Codes 0 and 3 pass, 1 and 2 fail. With word 0x80 and
// k = 3 the shift is 6 and the code 2, so the oxygen field fails; all the other fields read 0 and
// pass.
bool FunctionTestResults::fieldPassed(uint32_t word, int k)
{
    const uint32_t code = (word >> (2 * k)) & 3u;
    return code == 0 || code == 3;
}

bool FunctionTestResults::breathingCircuitOk() const
{
    for (int k : breathingCircuitFields)
        if (!fieldPassed(m_resultWord, k))
            return false;
    return true;
}

bool FunctionTestResults::allPageResults() const
{
    return m_deviceConfig && m_alarmSound && m_alarmLED && m_buttons && m_trigger && m_filterWear;
}

// The overall verdict needs every field, every page flag and a battery that is not due. Low
// charge, a doubtful clock and an approaching service date only add hints and leave a pass
// standing.
bool FunctionTestResults::passed() const
{
    for (int k = 0; k < fieldCount; ++k)
        if (!fieldPassed(m_resultWord, k))
            return false;
    return allPageResults() && !isBatteryDue();
}

// Drives the service symbol and the service hint. It is wider than the verdict:
// isServiceRequired() alone makes it true without failing the test, while either of the two fields
// does both.
bool FunctionTestResults::serviceDue() const
{
    return isServiceRequired() || !fieldPassed(m_resultWord, powerElectronicsField)
           || !fieldPassed(m_resultWord, pawAccurateField);
}

// Compares against the setting's default, not its current value. A default of 5000 hours gives
// 5000 x 342000 / 100 = 17100000 seconds, which is 4750 hours; from that runtime on the hint
// appears.
bool FunctionTestResults::blowerServiceSoon()
{
    // 95 % of the shipped blower life, hours to seconds: x 3600 x 95 / 100.
    const int32_t limit = setting(PATH::settings_remainingBlowerLifeTime)->getDefault() * 342000 / 100;
    return value(PATH::settings_blowerRuntime) >= limit;
}

// Returns the nearer of the two deadlines as a date, or an empty string when neither lies within
// 60 days or maintenance hints are suppressed. With 45 days to the safety check and 30 to
// maintenance, the maintenance date is returned.
QString FunctionTestResults::serviceDueDate()
{
    if (value(PATH::settings_maintenanceSuppressed) != 0)
        return QString();
    const int safetyDeadline = value(PATH::settings_safetyCheckTimeT);
    const int maintenanceDeadline = value(PATH::settings_maintenanceTimeT);
    // A disabled safety check counts as 61 days away. That is just past the limit, so it cannot
    // raise the hint itself, and any maintenance deadline within 60 days is nearer and wins below.
    const int safetyDays = value(PATH::settings_safetyCheckEnabled) == 0 ? dateHintDays + 1 : daysUntil(safetyDeadline);
    const int maintenanceDays = daysUntil(maintenanceDeadline);
    if (safetyDays > dateHintDays && maintenanceDays > dateHintDays)
        return QString();
    const int deadline = maintenanceDays < safetyDays ? maintenanceDeadline : safetyDeadline;
    return QDateTime::fromSecsSinceEpoch(deadline, Qt::LocalTime).toString(QLatin1String(dateFormat));
}

bool FunctionTestResults::batteryLow()
{
    // The record's fields mean nothing while no battery is present.
    const Icc::BatteryInfo& battery = io()->getBatteryInfo();
    // The limit itself is not low: 19 percent gives the hint, 20 does not.
    return battery.batteryPresent && battery.rsoc < lowBatteryPercent;
}

bool FunctionTestResults::clockDoubtful()
{
    struct tm now = {};
    // tm_year counts from 1900, so 116 stands for 2016. A clock that cannot be read, or that shows
    // 2016 or earlier, is taken as not set.
    return !io()->currentTime(now) || now.tm_year <= 116;
}

int FunctionTestResults::currentPage() const
{
    return m_mainStack->currentIndex();
}

int FunctionTestResults::detailsButtonIndex() const
{
    return m_buttonStack->currentIndex();
}

// This setter and the five after it only store a verdict and request an update. The flags are
// evaluated together when the page is shown.
void FunctionTestResults::setDeviceConfigStatus(bool passed)
{
    m_deviceConfig = passed;
    update();
}

void FunctionTestResults::setAlarmSoundStatus(bool passed)
{
    m_alarmSound = passed;
    update();
}

void FunctionTestResults::setAlarmLEDStatus(bool passed)
{
    m_alarmLED = passed;
    update();
}

void FunctionTestResults::setButtonStatus(bool passed)
{
    m_buttons = passed;
    update();
}

void FunctionTestResults::setKALOtriggerStatus(bool passed)
{
    m_trigger = passed;
    update();
}

void FunctionTestResults::setFilterWearStatus(bool passed)
{
    m_filterWear = passed;
    update();
}

void FunctionTestResults::onCommandReply(const Icc::CmdReply& reply)
{
    // The signal carries replies to other commands too; only this id brings the result word, and
    // each such reply replaces the whole word.
    if (reply.id != 51)
        return;
    m_resultWord = reply.value;
    update();
}

// Rebuilds all texts from the current verdicts, so it also serves a language change while the page
// is open. The order of the entries below is their priority, because fitHints drops them from the
// end.
void FunctionTestResults::updateText()
{
    const bool ok = passed();
    m_title->setText(text(ok ? PATH::strings_functiontest_result_title_passed
                             : PATH::strings_functiontest_result_title_failed));
    // On a pass the old message text stays in the label; updateStatus hides it.
    if (!ok) {
        // These causes will not go away by repeating the test, so they select the message without
        // a rerun. They win even if a repeatable check failed as well.
        const bool repairOnly = !fieldPassed(m_resultWord, powerElectronicsField)
                                || !fieldPassed(m_resultWord, pawAccurateField) || isBatteryDue();
        m_message->setText(text(repairOnly ? PATH::strings_functiontest_result_overview_message_failed
                                           : PATH::strings_functiontest_result_overview_message_failed_rerun));
    }

    QStringList entries;
    if (!ok) {
        if (!breathingCircuitOk())
            entries << entry(text(PATH::strings_functiontest_result_message_hose_system_error));
        if (!fieldPassed(m_resultWord, oxygenField))
            entries << entry(text(PATH::strings_functiontest_result_message_o2_error));
        if (!fieldPassed(m_resultWord, oxygenInletField))
            entries << entry(text(PATH::strings_functiontest_result_message_o2Inlet_error));
        if (!m_deviceConfig)
            entries << entry(text(PATH::strings_functiontest_result_hint_service_required));
        if (!m_alarmSound || !m_alarmLED)
            entries << entry(text(PATH::strings_functiontest_result_message_alarm_failed));
        if (!m_buttons)
            entries << entry(text(PATH::strings_functiontest_result_message_buttons_failed));
        if (!m_trigger)
            entries << entry(text(PATH::strings_functiontest_result_message_replace_kalotrigger));
    }
    if (isBatteryDue())
        entries << entry(text(PATH::strings_functiontest_result_message_replace_battery));
    const QString dueDate = serviceDueDate();
    // At most one service hint is shown, the most urgent first: service due now, then blower life
    // nearly used up, then a date coming near.
    if (serviceDue()) {
        entries << entry(text(PATH::strings_functiontest_result_hint_service_due));
    } else if (blowerServiceSoon()) {
        entries << entry(text(PATH::strings_functiontest_result_hint_service_blower));
    } else if (!dueDate.isEmpty()) {
        I18nString hint(PATH::strings_functiontest_result_hint_service_due_date);
        hint.arg(I18nString(dueDate));
        entries << entry(hint.toQString());
    }
    if (isBatteryDueSoon())
        entries << entry(text(PATH::strings_functiontest_result_hint_replace_battery_soon));
    else if (batteryLow())
        entries << entry(text(PATH::strings_functiontest_result_hint_charge_battery));
    if (!m_filterWear)
        entries << entry(text(PATH::strings_functiontest_result_message_replace_filter));
    if (clockDoubtful())
        entries << entry(text(PATH::strings_functiontest_result_hint_check_date_time));

    m_detailsTitle->setText(text(PATH::strings_functiontest_result_title_details));

    I18nString buttonText;
    // Each cause of a failed verdict adds an entry above, so an empty list implies a pass. The
    // button then ends the test instead of opening the details.
    if (entries.isEmpty()) {
        m_hintsPresent = false;
        buttonText = I18nString(PATH::strings_dialog_stop);
    } else {
        // Must come before fitHints, which activates the layout and measures against the size the
        // list gets there.
        m_hintList->setMinimumSize(400, 120);
        fitHints(entries);
        // Set whatever fitHints leaves over: the details stay reachable even if entries had to be
        // dropped.
        m_hintsPresent = true;
        m_hintList->setText(bulletList(entries));
        buttonText = I18nString(PATH::strings_functiontest_result_title_details);
    }
    // Keeps the list after fitting, so m_hints holds only what is displayed.
    m_hints = entries;
    m_overviewButton->setText(buttonText);
    if (!buttonText.toQString().isEmpty())
        m_overviewButton->setSelectable(true, true);
    m_overviewButton->update();
}

// Shortens the list until its rendered height fits the text box. If five entries measure 150
// pixels in a box of 120 and the first four measure 118, only the fifth is dropped. An entry that
// does not fit even alone leaves the list empty, which ends the loop.
void FunctionTestResults::fitHints(QStringList& entries) const
{
    // The details page may never have been laid out yet.
    if (QLayout* details = m_mainStack->widget(detailsPage)->layout()) {
        // The stack gives a page its size when it is laid out; resizing and activating by hand
        // gives the list its real size before it is measured.
        m_mainStack->widget(detailsPage)->resize(size());
        details->activate();
    }
    const QSize box = m_hintList->size();
    // Captures the entries by reference, so each call measures the list as shortened so far.
    auto height = [&] {
        TLT::Test test(I18nString(bulletList(entries)), box, m_hintList->font().pixelSize(),
                       QStringLiteral("Function test result hints"), hintFlags, TLT::measureRichText);
        return test.measure(m_hintList->font()).height();
    };
    // Entries late in the order go first.
    while (!entries.isEmpty() && height() > box.height())
        entries.removeLast();
}

void FunctionTestResults::updateStatus()
{
    // Has to run first: it sets m_hintsPresent, which decides below whether the attention and
    // instruction symbols are visible.
    updateText();
    const bool ok = passed();
    const AlternateImage& background =
        ok ? Resource::instance()->resultsPassedImage : Resource::instance()->resultsFailedImage;
    m_overviewBackground->setPixmap(background.getPix());
    m_detailsBackground->setPixmap(background.getPix());
    m_message->setVisible(!ok);
    m_service->setVisible(serviceDue());
    m_attention->setVisible(m_hintsPresent);
    m_instructions->setVisible(m_hintsPresent);
}

// Runs on every visit. It returns to the overview, since the last visit may have ended on the
// details, and then evaluates the verdicts. Each show adds one log entry, so a rerun is logged
// separately from the run before it.
void FunctionTestResults::showEvent(QShowEvent* event)
{
    FunctionTestInterface::showEvent(event);
    m_mainStack->setCurrentIndex(overviewPage);
    m_overviewButton->receiveFocus(2);
    m_overviewButton->passFocusOn();
    updateStatus();

    const bool ok = passed();
    // The two alarm checks are logged as one combined result, while the oxygen inlet field is
    // passed on its own in addition to the whole result word.
    io()->reportStatusMessage(LogEntry_FCheck(ok, m_alarmSound && m_alarmLED, m_buttons, m_filterWear, m_trigger,
                                              m_resultWord, m_deviceConfig,
                                              fieldPassed(m_resultWord, oxygenInletField)));
    // Only a passed check moves the stored time; after a failure the time of the last good check
    // remains.
    if (ok)
        setting(PATH::settings_lastFunctioncheck)->set(int(maintenance::now()));
}

void FunctionTestResults::onOverviewPageButtonPressed()
{
    // A pass can still carry hints, such as a low battery; then the details are shown before the
    // test can end.
    if (passed() && !m_hintsPresent) {
        emit finished(true);
        return;
    }
    m_mainStack->setCurrentIndex(detailsPage);
    // True when everything a repeat could change has already passed. What remains is the power
    // electronics field, the field for pawAccurateField, a battery that is due, or mere hints. A
    // battery that is due therefore offers only stop, while a failed button check offers repeat,
    // with the focus on it.
    const bool rerunCannotHelp = breathingCircuitOk() && fieldPassed(m_resultWord, oxygenField)
                                 && fieldPassed(m_resultWord, oxygenInletField) && allPageResults();
    if (rerunCannotHelp) {
        m_buttonStack->setCurrentIndex(finishOnlyIndex);
        m_finishButton->receiveFocus(2);
    } else {
        m_buttonStack->setCurrentIndex(finishRerunIndex);
        m_finishRerunButtons->focusRight();
    }
}

void FunctionTestResults::onDetailsPageButtonPressed(Dialog::Button button)
{
    switch (button) {
    case Dialog::Left:
        emit finished(true);
        break;
    case Dialog::Right:
        // The device configuration is checked once per sequence.
        m_resultWord = 0;
        // Cleared so that a verdict from the last run cannot count in the next; each page has to
        // report again.
        m_alarmSound = m_alarmLED = m_buttons = m_trigger = m_filterWear = false;
        // Emitted after the reset: a directly connected receiver runs inside this call, and any
        // verdict it delivered would be erased if the reset came later.
        emit rerunRequested();
        break;
    default:
        ASSERT(false);
        break;
    }
}

void FunctionTestResults::onFinishButtonPressed()
{
    emit finished(false);
}

// Lists the translated texts of this page with the box and font each must fit. The boxes come from
// the page passed in, so it has to be laid out at its real size beforehand.
std::list<TLT::Test> FunctionTestResults::textLengthTests(const FunctionTestResults& page)
{
    std::list<TLT::Test> tests;
    const QSize titleBox = page.m_title->size();
    const int titleSize = page.m_title->font().pixelSize();
    const int hintSize = page.m_hintList->font().pixelSize();
    for (const BasicsPath& key : groupKeys(PATH::strings_functiontest_result_title))
        tests.emplace_back(key, titleBox, titleSize, QStringLiteral("Function test result titles"), 0);
    const QString exampleDate = QDate(2019, 11, 11).toString(QLatin1String(dateFormat));
    for (const BasicsPath& key : groupKeys(PATH::strings_functiontest_result_hint)) {
        I18nString hint(key);
        // This hint has a placeholder for the date. It is filled with an example, 11.11.2019, so
        // that the text is measured at the length the user will see.
        if (key == PATH::strings_functiontest_result_hint_service_due_date)
            hint.arg(I18nString(exampleDate));
        tests.emplace_back(hint, titleBox, hintSize, QStringLiteral("Function test result hints"), hintFlags,
                           TLT::measureRichText);
    }
    // Single messages and hints are measured against the title's box, but in the font size of the
    // hint list.
    for (const BasicsPath& key : groupKeys(PATH::strings_functiontest_result_message))
        tests.emplace_back(key, titleBox, hintSize, QStringLiteral("Function test result messages"), hintFlags,
                           TLT::measureRichText);
    const QSize messageBox = page.m_message->size();
    const int messageSize = page.m_message->font().pixelSize();
    // The two overview messages appear in their own label, so they are checked against its size
    // and font.
    tests.emplace_back(PATH::strings_functiontest_result_overview_message_failed, messageBox, messageSize,
                       QStringLiteral("Function test result overview message fail"), 0);
    tests.emplace_back(PATH::strings_functiontest_result_overview_message_failed_rerun, messageBox, messageSize,
                       QStringLiteral("Function test result overview message fail rerun"), 0);
    return tests;
}
