// Results page: the verdict over the result word and the page results, the
// message, symbols and hint list with its order and fitting, the
// function-check entry and the stored time, and finishing or repeating.
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "basics/basics.h"
#include "ftfixture.h"
#include "functiontest/functiontestresults.h"
#include "screens/textlabels.h"
#include "widgets/buttonwidget.h"
#include "widgets/resource.h"

namespace {

// Thirteen checks of two bits each make 26 bits; the value 3 in a field means ok.
const uint32_t allOk = 0x3FFFFFF;
const int day = 86400;

// All checks ok but check k, which reads `code`.
uint32_t withCode(int k, uint32_t code)
{
    // Clears the two bits of check k, then puts the code there: for k 1 and code 1, 0x3FFFFFF
    // becomes 0x3FFFFF3 and then 0x3FFFFF7. The code must stay within 0 to 3, or it would spill
    // into the next check.
    return (allOk & ~(3u << (2 * k))) | (code << (2 * k));
}

// Resolves the key in the language active at the call, so an expected text has to be built after a
// language change and not before it.
QString item(const QString& key)
{
    return QStringLiteral("<li>") + I18nString(BasicsPath(key)).toQString() + QStringLiteral("</li>");
}

// Keys in data tables (resolved only once the store is there).
QString message(const char* name)
{
    // Returns the key and not the text because Qt Test calls a _data function before init(), when
    // the test has no fixture yet.
    return QStringLiteral("strings/functiontest_result_message/") + QLatin1String(name);
}

QString hint(const char* name)
{
    return QStringLiteral("strings/functiontest_result_hint/") + QLatin1String(name);
}

QStringList items(const QStringList& keys)
{
    QStringList list;
    for (const QString& key : keys)
        list << item(key);
    return list;
}

// The day is taken in local time; near midnight a date in UTC could differ by one from the one
// shown.
QString dateOf(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime).toString(QStringLiteral("dd.MM.yyyy"));
}

EFWidget* holder()
{
    return EFWidget::getFilter()->holder();
}

// One bit for each page result, so that several failures fit in one number: Led and Keys together
// are 12.
enum Page { Config = 1, Sound = 2, Led = 4, Keys = 8, Trigger = 16, Filter = 32 };

} // namespace

// The usual path of a test is condition(), then collect(), then show(). The page forms its verdict
// when it is shown, so everything that the verdict depends on has to be in place by then.
class TestFunctionTestResults : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FtFixture> fx;

    FtIoManager& io() { return *fx->io; }

    // A results page that has collected `word` and the page results (each
    // bit of `failedPages` false).
    std::unique_ptr<FunctionTestResults> collect(uint32_t word, int failedPages)
    {
        // The page is built before the reply because it takes the word from reply 51 while still
        // hidden; a reply sent earlier would find no receiver.
        auto page = std::make_unique<FunctionTestResults>(fx->root);
        page->resize(480, 204);
        // A set bit means failed, so each setter gets the negation; 0 makes all six page results
        // true.
        page->setDeviceConfigStatus(!(failedPages & Config));
        page->setAlarmSoundStatus(!(failedPages & Sound));
        page->setAlarmLEDStatus(!(failedPages & Led));
        page->setButtonStatus(!(failedPages & Keys));
        page->setKALOtriggerStatus(!(failedPages & Trigger));
        page->setFilterWearStatus(!(failedPages & Filter));
        io().reply(51, word);
        return page;
    }

    void condition(const QString& c)
    {
        const int now = int(fx->now());
        // A copy of the current record: the battery branches change one or two fields of it or
        // replace it, and the end of the function writes it back. Other names, the empty one
        // included, write it back unchanged.
        Icc::BatteryInfo battery = io().getBatteryInfo();
        if (c == "clock invalid")
            io().clockValid = false;
        else if (c == "clock 2016")
            io().clockNow = QDateTime(QDate(2016, 12, 31), QTime(12, 0), Qt::UTC);
        else if (c == "blower at limit")
            FtFixture::set(PATH::settings_blowerRuntime, 10260000);
        else if (c == "blower below limit")
            FtFixture::set(PATH::settings_blowerRuntime, 10259999);
        else if (c == "maintenance in 60 days") {
            // The safety check is switched off so that maintenance alone decides. Sixty days ahead
            // still gives a hint; the next branch, with 61 days for both deadlines, gives none.
            FtFixture::set(PATH::settings_safetyCheckEnabled, 0);
            FtFixture::set(PATH::settings_maintenanceTimeT, now + 60 * day);
        } else if (c == "both in 61 days") {
            FtFixture::set(PATH::settings_maintenanceTimeT, now + 61 * day);
            FtFixture::set(PATH::settings_safetyCheckTimeT, now + 61 * day);
        } else if (c == "both in 30 days") {
            FtFixture::set(PATH::settings_maintenanceTimeT, now + 30 * day);
            // One hour later than maintenance, which dueDate() allows for with its tolerance of
            // 3600 s.
            FtFixture::set(PATH::settings_safetyCheckTimeT, now + 30 * day + 3600);
        } else if (c == "maintenance first") {
            FtFixture::set(PATH::settings_maintenanceTimeT, now + 20 * day);
            FtFixture::set(PATH::settings_safetyCheckTimeT, now + 30 * day);
        } else if (c == "suppressed") {
            FtFixture::set(PATH::settings_maintenanceTimeT, now + 30 * day);
            FtFixture::set(PATH::settings_maintenanceSuppressed, 1);
        } else if (c == "maintenance overdue")
            FtFixture::set(PATH::settings_maintenanceTimeT, now - 2 * day);
        else if (c == "battery due")
            battery.cycleCount = 301;
        else if (c == "battery soon")
            battery.cycleCount = 295;
        else if (c == "battery low")
            battery.rsoc = 19;
        else if (c == "battery soon and low") {
            // Each value would give a hint on its own, 295 for replacing soon and 5 for charging;
            // the verdict table expects the first one only.
            battery.cycleCount = 295;
            battery.rsoc = 5;
        } else if (c == "no battery")
            battery = Icc::BatteryInfo();
        io().setBatteryInfo(battery);
    }

private slots:
    void init() { fx = std::make_unique<FtFixture>(); }
    void cleanup()
    {
        for (const auto& line : io().lines)
            if (line.level >= 3)
                qWarning("%s %s", line.location.constData(), line.message.constData());
        QCOMPARE(io().fatalCalls, 0);
        fx.reset();
    }

    void fields_data()
    {
        // 0 and 3 pass, 1 and 2 fail: a check that was not run does not count against the device.
        // Check 12 sits in bits 24 and 25, the top of the used range, so the last row shows that
        // bits 26 to 31 do not disturb it.
        QTest::addColumn<uint32_t>("word");
        QTest::addColumn<int>("k");
        QTest::addColumn<bool>("passed");
        QTest::newRow("ok") << 3u << 0 << true;
        QTest::newRow("not tested") << 0u << 0 << true;
        QTest::newRow("code 1") << 1u << 0 << false;
        QTest::newRow("code 2") << 2u << 0 << false;
        QTest::newRow("field 12 failed") << withCode(12, 1) << 12 << false;
        QTest::newRow("bits above 25 ignored") << (allOk | 0xFC000000u) << 12 << true;
    }
    void fields()
    {
        QFETCH(uint32_t, word);
        QFETCH(int, k);
        QFETCH(bool, passed);
        QCOMPARE(FunctionTestResults::fieldPassed(word, k), passed);
    }

    void verdict_data()
    {
        // A row fails when the word, a page result or a battery due for replacement says so.
        // Clock, blower runtime, deadlines and a low battery add hints but leave the verdict at
        // passed.
        QTest::addColumn<uint32_t>("word");
        QTest::addColumn<int>("failedPages");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<QStringList>("hints");
        // "failed" (repair), "rerun" or "" (message hidden)
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("service");
        // Buttons under the details: 0 stop and repeat, 1 finish only, -1
        // no details at all.
        QTest::addColumn<int>("details");

        const QStringList none;
        // Details 0 goes with the rerun message alone; a repair or a pass with hints ends in the
        // single finish button, and without hints the overview button finishes at once.
        QTest::newRow("all ok") << allOk << 0 << "" << true << none << "" << false << -1;
        QTest::newRow("nothing tested") << 0u << 0 << "" << true << none << "" << false << -1;
        QTest::newRow("blower code 1") << withCode(1, 1) << 0 << "" << false
                                       << QStringList{message("hose_system_error")} << "rerun" << false << 0;
        QTest::newRow("blower code 2") << withCode(1, 2) << 0 << "" << false
                                       << QStringList{message("hose_system_error")} << "rerun" << false << 0;
        // Checks 0 and 12 ask for repair and show the service symbol; the other failed checks in
        // this table, 1, 3 and 7, offer a rerun.
        QTest::newRow("power electronics") << withCode(0, 1) << 0 << "" << false
                                           << QStringList{hint("service_due")} << "failed" << true << 1;
        QTest::newRow("paw accuracy") << withCode(12, 2) << 0 << "" << false << QStringList{hint("service_due")}
                                      << "failed" << true << 1;
        QTest::newRow("oxygen") << withCode(3, 1) << 0 << "" << false << QStringList{message("o2_error")} << "rerun"
                                << false << 0;
        QTest::newRow("oxygen inlet") << withCode(7, 1) << 0 << "" << false << QStringList{message("o2Inlet_error")}
                                      << "rerun" << false << 0;
        QTest::newRow("device configuration") << allOk << int(Config) << "" << false
                                              << QStringList{hint("service_required")} << "rerun" << false << 0;
        QTest::newRow("alarm tone") << allOk << int(Sound) << "" << false << QStringList{message("alarm_failed")}
                                    << "rerun" << false << 0;
        QTest::newRow("alarm light and keys")
            << allOk << int(Led | Keys) << "" << false
            << QStringList({message("alarm_failed"), message("buttons_failed")}) << "rerun" << false << 0;
        QTest::newRow("trigger") << allOk << int(Trigger) << "" << false
                                 << QStringList{message("replace_kalotrigger")} << "rerun" << false << 0;
        QTest::newRow("filter") << allOk << int(Filter) << "" << false << QStringList{message("replace_filter")}
                                << "rerun" << false << 0;
        QTest::newRow("clock invalid") << allOk << 0 << "clock invalid" << true
                                       << QStringList{hint("check_date_time")} << "" << false << 1;
        QTest::newRow("clock in 2016") << allOk << 0 << "clock 2016" << true << QStringList{hint("check_date_time")}
                                       << "" << false << 1;
        // The limit itself already counts: 10260000 gives the hint and 10259999 in the next row
        // does not.
        QTest::newRow("blower at its limit") << allOk << 0 << "blower at limit" << true
                                             << QStringList{hint("service_blower")} << "" << false << 1;
        QTest::newRow("blower below its limit") << allOk << 0 << "blower below limit" << true << none << "" << false
                                                << -1;
        QTest::newRow("both in 61 days") << allOk << 0 << "both in 61 days" << true << none << "" << false << -1;
        QTest::newRow("maintenance suppressed") << allOk << 0 << "suppressed" << true << none << "" << false << -1;
        QTest::newRow("maintenance overdue") << allOk << 0 << "maintenance overdue" << true
                                             << QStringList{hint("service_due")} << "" << true << 1;
        // The one row where word and page results are fine and the verdict still fails; two
        // entries come from the single cause.
        QTest::newRow("battery due") << allOk << 0 << "battery due" << false
                                     << QStringList({message("replace_battery"), hint("service_due")} ) << "failed"
                                     << true << 1;
        QTest::newRow("battery soon") << allOk << 0 << "battery soon" << true
                                      << QStringList{hint("replace_battery_soon")} << "" << false << 1;
        QTest::newRow("battery low") << allOk << 0 << "battery low" << true << QStringList{hint("charge_battery")}
                                     << "" << false << 1;
        QTest::newRow("battery soon wins over low") << allOk << 0 << "battery soon and low" << true
                                                    << QStringList{hint("replace_battery_soon")} << "" << false << 1;
        // The record means nothing without a battery.
        QTest::newRow("no battery") << allOk << 0 << "no battery" << true << none << "" << false << -1;
        // Failures from the word come first, then those of the pages, then the clock's hint, so
        // causes of three kinds are mixed here to pin that order.
        QTest::newRow("order") << withCode(7, 1) << int(Filter | Trigger) << "clock invalid" << false
                               << QStringList({message("o2Inlet_error"), message("replace_kalotrigger"),
                                               message("replace_filter"), hint("check_date_time")})
                               << "rerun" << false << 0;
    }
    void verdict()
    {
        QFETCH(uint32_t, word);
        QFETCH(int, failedPages);
        QFETCH(QString, condition);
        QFETCH(bool, passed);
        QFETCH(QStringList, hints);
        QFETCH(QString, message);
        QFETCH(bool, service);
        QFETCH(int, details);
        // Called through this-> because the local string hides the function of the same name.
        this->condition(condition);
        auto page = collect(word, failedPages);
        QSignalSpy finished(page.get(), &FunctionTestInterface::finished);
        page->show();

        QCOMPARE(page->currentPage(), 0);
        QCOMPARE(page->passed(), passed);
        QCOMPARE(page->titleLabel()->text(),
                 I18nString(passed ? PATH::strings_functiontest_result_title_passed
                                   : PATH::strings_functiontest_result_title_failed)
                     .toQString());
        QCOMPARE(page->messageLabel()->isVisible(), !passed);
        if (message == "failed")
            QCOMPARE(page->messageLabel()->text(),
                     I18nString(PATH::strings_functiontest_result_overview_message_failed).toQString());
        else if (message == "rerun")
            QCOMPARE(page->messageLabel()->text(),
                     I18nString(PATH::strings_functiontest_result_overview_message_failed_rerun).toQString());
        QCOMPARE(page->hints(), items(hints));
        QCOMPARE(page->hintsPresent(), !hints.isEmpty());
        // Attention and instructions follow from having hints at all; the service symbol follows
        // its own rule and can be off while they are on.
        QCOMPARE(page->serviceSymbol()->isVisible(), service);
        QCOMPARE(page->attentionSymbol()->isVisible(), !hints.isEmpty());
        QCOMPARE(page->instructionsSymbol()->isVisible(), !hints.isEmpty());
        // The same button stops when there is nothing more to show and opens the details when
        // there is, which decides what the push below does.
        QCOMPARE(page->overviewButton()->getText().toQString(),
                 I18nString(hints.isEmpty() ? PATH::strings_dialog_stop : PATH::strings_functiontest_result_title_details)
                     .toQString());
        QCOMPARE(holder(), page->overviewButton());

        // Logged once per showing; a pass stores its time.
        QCOMPARE(io().uids(), QStringList{passed ? "6000" : "6001"});
        QCOMPARE(io().entries.last().column(4), QStringLiteral("fcheck"));
        QCOMPARE(io().entries.last().column(5), QString(passed ? "ok" : "failed"));
        // Column 23 carries check 7 alone, so it can read ok in a failed entry: blower code 1
        // gives failed in column 5 and ok here.
        QCOMPARE(io().entries.last().column(23), QString(FunctionTestResults::fieldPassed(word, 7) ? "ok" : "failed"));
        // After a failure the stored time is still 0, so only a pass leaves a time behind.
        QCOMPARE(FtFixture::S(PATH::settings_lastFunctioncheck)->get(), passed ? int(fx->now()) : 0);

        FtFixture::push();
        if (details < 0) {
            QCOMPARE(finished.count(), 1);
            QCOMPARE(finished.at(0).at(0).toBool(), true);
            QCOMPARE(page->currentPage(), 0);
            return;
        }
        QCOMPARE(finished.count(), 0);
        QCOMPARE(page->currentPage(), 1);
        QCOMPARE(page->detailsButtonIndex(), details);
        if (details == 1)
            QCOMPARE(holder(), page->finishButton());
        else
            QCOMPARE(holder(), page->finishRerunButtons()->button(Dialog::Right));
    }

    void dueDate_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("deadlineDays");
        QTest::newRow("maintenance in 60 days, no safety check") << "maintenance in 60 days" << 60;
        QTest::newRow("both within 60 days: the safety check") << "both in 30 days" << 30;
        QTest::newRow("maintenance earlier") << "maintenance first" << 20;
    }
    void dueDate()
    {
        QFETCH(QString, condition);
        QFETCH(int, deadlineDays);
        this->condition(condition);
        const int deadline = condition == "maintenance first" || condition == "maintenance in 60 days"
                                 ? FtFixture::S(PATH::settings_maintenanceTimeT)->get()
                                 : FtFixture::S(PATH::settings_safetyCheckTimeT)->get();
        // Checks the test's own setup: the chosen setting must lie the stated days ahead, give or
        // take an hour, before it serves as the expected value.
        QVERIFY(qAbs(deadline - (int(fx->now()) + deadlineDays * day)) <= 3600);
        QCOMPARE(FunctionTestResults::serviceDueDate(), dateOf(deadline));
        auto page = collect(allOk, 0);
        page->show();
        I18nString expected(PATH::strings_functiontest_result_hint_service_due_date);
        expected.arg(I18nString(dateOf(deadline)));
        QCOMPARE(page->hints(), QStringList{QStringLiteral("<li>") + expected.toQString() + QStringLiteral("</li>")});
        QVERIFY(page->passed());
    }

    void finishAndRepeat()
    {
        // One failure from the word and one from a page give two hints, which lets the later steps
        // tell which of them went away.
        auto page = collect(withCode(2, 1), Sound);
        QSignalSpy finished(page.get(), &FunctionTestInterface::finished);
        QSignalSpy rerun(page.get(), &FunctionTestResults::rerunRequested);
        page->show();
        FtFixture::shoot(page.get(), QStringLiteral("functiontest-results-failed"));
        FtFixture::push();
        QCOMPARE(holder(), page->finishRerunButtons()->button(Dialog::Right));
        FtFixture::shoot(page.get(), QStringLiteral("functiontest-results-details"));

        // A late result word is stored but shown only after a language change.
        io().reply(51, allOk);
        QCOMPARE(page->hints().size(), 2);
        // The language change rebuilds the list from the stored word: check 2 now passes and the
        // tone's failure remains, in German. It is no new showing, so the log still has one entry.
        QVERIFY(io().basics().setActiveLanguage(QStringLiteral("de-DE")));
        QCOMPARE(page->hints(), QStringList{item(message("alarm_failed"))});
        QVERIFY(io().basics().setActiveLanguage(QStringLiteral("en-US")));
        QCOMPARE(io().uids(), QStringList{"6001"});

        FtFixture::push(); // Repeat
        QCOMPARE(rerun.count(), 1);
        QCOMPARE(finished.count(), 0);
        // Repeat clears the word and the page results, so nothing from the first run can pass the
        // second. The device configuration keeps its result, which the loop below relies on by
        // leaving it out.
        QCOMPARE(page->resultWord(), 0u);
        QVERIFY(page->deviceConfigStatus());
        QVERIFY(!page->alarmSoundStatus() && !page->alarmLEDStatus() && !page->buttonStatus());
        QVERIFY(!page->kaloTriggerStatus() && !page->filterWearStatus());

        // The second run passes; showing again logs again.
        page->hide();
        // The setters share one signature, so their member pointers can be looped over. No new
        // word arrives: it is still 0, which counts as not tested and passes.
        for (auto set : {&FunctionTestResults::setAlarmSoundStatus, &FunctionTestResults::setAlarmLEDStatus,
                         &FunctionTestResults::setButtonStatus, &FunctionTestResults::setKALOtriggerStatus,
                         &FunctionTestResults::setFilterWearStatus})
            (page.get()->*set)(true);
        // An invalid clock is a hint without a failure, which leads to the details with the single
        // finish button.
        io().clockValid = false;
        page->show();
        QCOMPARE(page->currentPage(), 0);
        QCOMPARE(io().uids(), QStringList({"6001", "6000"}));
        FtFixture::shoot(page.get(), QStringLiteral("functiontest-results-passed-with-hint"));
        FtFixture::push();
        QCOMPARE(holder(), page->finishButton());
        FtFixture::shoot(page.get(), QStringLiteral("functiontest-results-details-finish"));
        FtFixture::push();
        QCOMPARE(finished.count(), 1);
        // The single finish button reports false although this run passed, and Stop in the next
        // part reports true although that one failed, so a receiver must not read the value as the
        // verdict.
        QCOMPARE(finished.at(0).at(0).toBool(), false);

        // Stop on the dialog finishes with true.
        page->hide();
        page->setAlarmSoundStatus(false);
        page->show();
        FtFixture::push();
        page->finishRerunButtons()->button(Dialog::Left)->receiveFocus(2);
        FtFixture::push();
        QCOMPARE(finished.count(), 2);
        QCOMPARE(finished.at(1).at(0).toBool(), true);
    }

    void passedScreen()
    {
        auto page = collect(allOk, 0);
        page->show();
        FtFixture::shoot(page.get(), QStringLiteral("functiontest-results-passed"));
        QVERIFY(!page->hintsPresent());
    }

    void hintListFitsItsBox()
    {
        io().clockValid = false;
        // Together with the invalid clock this adds device entries to the failures below, so that
        // more hints arise than the box can hold.
        condition("battery due");
        // ANDing works because each word with code 1 has just one bit cleared: bits 3, 7 and 15
        // go, and 0x3FF7F77 is left, with code 1 in checks 1, 3 and 7.
        auto page = collect(withCode(1, 1) & withCode(3, 1) & withCode(7, 1), Config | Sound | Keys | Trigger | Filter);
        page->show();
        const QStringList shown = page->hints();
        // Guards against cutting too much: an empty list would fit as well.
        QVERIFY(shown.size() >= 3);
        QCOMPARE(shown.first(), item(message("hose_system_error")));
        // Late entries go first.
        QVERIFY(!shown.contains(item(hint("check_date_time"))));
        const QString html = QStringLiteral("<ul>") + shown.join(QString()) + QStringLiteral("</ul>");
        // Measured again from the list that is shown, with the box's size and font, so the check
        // does not rely on the page's own fitting. The tags matter, as list items take indents and
        // line breaks of their own.
        TLT::Test fit(I18nString(html), page->hintList()->size(), 13, QString(), 0, TLT::measureRichText);
        QVERIFY(fit.measure(page->hintList()->font()).height() <= page->hintList()->height());
        FtFixture::push();
        FtFixture::shoot(page.get(), QStringLiteral("functiontest-results-details-long"));
    }

    void textLengthRecords()
    {
        FunctionTestResults page(fx->root);
        page.resize(480, 204);
        page.show();
        const auto tests = FunctionTestResults::textLengthTests(page);
        QStringList names;
        for (const TLT::Test& t : tests)
            names << t.name;
        // A title, hint or message record added or lost changes these counts, so they have to be
        // updated together with the texts.
        QCOMPARE(names.count("Function test result titles"), 3);
        QCOMPARE(names.count("Function test result hints"), 8);
        QCOMPARE(names.count("Function test result messages"), 8);
        QCOMPARE(names.count("Function test result overview message fail"), 1);
        QCOMPARE(names.count("Function test result overview message fail rerun"), 1);
        for (const TLT::Test& t : tests) {
            if (t.keys(QStringLiteral(",")).contains(QLatin1String("service_due_date")))
                QCOMPARE(t.text(QStringLiteral(" ")), QStringLiteral("Service is due on 11.11.2019."));
            if (t.name == QLatin1String("Function test result titles"))
                QCOMPARE(t.pixelSize, 23);
            if (t.name == QLatin1String("Function test result hints")) {
                QCOMPARE(t.pixelSize, 13);
                QCOMPARE(t.size, page.titleLabel()->size());
            }
        }
    }
};

// Widgets need the QApplication this creates. The moc file is included below because the test
// class has no header.
QTEST_MAIN(TestFunctionTestResults)
#include "tst_functiontestresults.moc"
