// The software update screen: version rule, output parser and its six-line
// window, the simulated run, installations through the layer's image mount
// and process (success, every failure, report and log files on the card),
// the image list, and the factory that wires it to the device root.

#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "basics/basics.h"
#include "basics/clock.h"
#include "basics/paths.h"
#include "cardio.h"
#include "device/main.h"
#include "operator/dirmodel.h"
#include "operator/exportpath.h"
#include "operator/modefactory.h"
#include "operator/updatemode.h"
#include "settings/settingmanager.h"
#include "widgetfixture.h"
#include "widgets/buttonwidget.h"
#include "widgets/brprogressbar.h"
#include "widgets/tabularview.h"

namespace {

// Works only while a SettingManager is alive, because the lookup goes through the global pointer.
// A test that resets the manager has to stop calling this until another one exists.
Setting* S(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

// Creates an empty file, or empties an existing one. The tests need only its name and presence. A
// QVERIFY that fails here returns from this helper alone: the test is marked as failed, yet the
// caller runs on.
void touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// The one moment all tests live in. The expected date line of the report and the name of the log
// file are spelled out from it, so changing it means changing those strings too.
QDateTime fixedNow()
{
    return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
}

// Asks the shared filter which widget would take the next press. Tests compare it with the button
// or list that should be in focus before they send a key.
EFWidget* holder()
{
    return EFWidget::getFilter()->holder();
}

// Starts with a line feed because it is appended to the last step line. It adds three lines to the
// window (SUCCESS, a blank one and the prompt), which is why the earliest lines are gone from the
// label after a successful run.
const QString successText = QStringLiteral("\nSUCCESS\n\nPlease press the navigation knob to restart");
const QString errorText = QStringLiteral("\nFAILURE: the update has detected an error\n");

} // namespace

// Each test gets a fresh CardIo, settings and 480 x 272 root from init(), then sets up the fake
// card, script or failure, and only then calls build(). start() reports its result later through
// fwUpdateDone, so tests wait for that signal or for io->lastProcess. A test with a script then
// calls play(), which delivers the scripted output and the exit before it returns.
class TestUpdateMode : public QObject
{
    Q_OBJECT

private slots:
    // The clock source is global and is set once for the whole run. cleanupTestCase() takes it
    // away again.
    void initTestCase() { Clock::setSource(fixedNow); }
    void cleanupTestCase() { Clock::setSource(nullptr); }
    void init()
    {
        // CardIo comes first and the settings second; cleanup() takes them down in the opposite
        // order.
        io = std::make_unique<CardIo>();
        manager = std::make_unique<SettingManager>(false);
        QVERIFY(io->basics().setActiveLanguage(QStringLiteral("en-US")));
        // This number comes back in the report's serial number line, in the path of the report and
        // as BRS1234 in the log file name.
        S(PATH::settings_serialDevice)->set(1234);
        root = std::make_unique<QWidget>();
        root->resize(480, 272);
        EFWidget::installFilter(root.get());
        EFWidget::setRootWidget(root.get());
        root->show();
        // The parser state is static and outlives the screen. Without this reset, a step
        // recognised in one test would still count in the next, and the row "nothing recognised"
        // would depend on the order of the tests.
        UpdateMode::resetOutputParser();
    }
    void cleanup()
    {
        // The screen is a child of root and is deleted with it, so the plain pointer is cleared
        // first and never deleted here.
        mode = nullptr;
        // As the widget fixture: drop the shared set, then the root, then
        // the set its widgets made on their way out.
        EFWidget::setRootWidget(nullptr);
        root.reset();
        EFWidget::setRootWidget(nullptr);
        // Widgets that asked for a deferred delete are destroyed now, while the settings and
        // CardIo still exist. Left in the queue, they would go later, after both are gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        manager.reset();
        io.reset();
    }

    // The rule compares major and minor of the file with the running version and refuses only a
    // lower minor within the same major. With file 3.1, current 3.4.2 is refused since 1 < 4,
    // while 2.9.9 and 4.0.0 are both allowed because the major differs.
    void versionRule_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("lower minor") << "/sd/BRS1001_3.1.hex" << "3.4.2" << false;
        QTest::newRow("higher minor") << "/sd/BRS1001_3.1.hex" << "3.0.9" << true;
        QTest::newRow("higher major") << "/sd/BRS1001_3.1.hex" << "4.0.0" << true;
        QTest::newRow("lower major") << "/sd/BRS1001_3.1.hex" << "2.9.9" << true;
        // 3.1.0 against 3.1.5 is equal in the two numbers that count, so the lower third number
        // does not block it.
        QTest::newRow("third number ignored") << "/sd/BRS1001_3.1.0.hex" << "3.1.5" << true;
        // When either side yields no major.minor pair there is nothing to compare, and the update
        // is allowed. The next row shows the same for the current version.
        QTest::newRow("file without version") << "/sd/BRS1001.hex" << "3.4.2" << true;
        QTest::newRow("current without dot") << "/sd/BRS1001_3.1.hex" << "34" << true;
        // The version is searched in the whole path and the first match counts: 1.2 from the
        // folder against 1.4 is refused. The 3.9 in the file name would have been allowed, as its
        // major differs.
        QTest::newRow("folder decides") << "/sd_1.2/BRS1001_3.9.hex" << "1.4" << false;
    }
    void versionRule()
    {
        QFETCH(QString, file);
        QFETCH(QString, current);
        QFETCH(bool, allowed);
        QCOMPARE(UpdateMode::isUpdateAllowed(file, current), allowed);
    }

    void layout()
    {
        build();
        QCOMPARE(mode->geometry(), QRect(0, 0, 480, 272));
        QCOMPARE(mode->getTitleLabel().geometry(), QRect(10, 10, 460, 28));
        QCOMPARE(mode->getTitleLabel().text(), QStringLiteral("Software update"));
        QCOMPARE(mode->getProgressBar().parentWidget(), root.get());
        QCOMPARE(mode->getProgressBar().geometry(), QRect(10, 68, 460, 34));
        QVERIFY(mode->getProgressBar().isHidden());
        // The dialog's height is read from the widget, not fixed here, so the checks below hold
        // for whatever height its buttons need.
        const int dialogHeight = mode->getDialog().height();
        // The label starts 10 below the bar (68 + 34 + 10 = 112) and its height leaves another 10
        // above the dialog: its lower edge is 262 - dialogHeight, the dialog's top 272 -
        // dialogHeight.
        QCOMPARE(mode->getTextLabel().geometry(), QRect(10, 112, 460, 272 - 68 - 34 - dialogHeight - 20));
        QCOMPARE(mode->getDialog().pos(), QPoint(0, 272 - dialogHeight));
        // The list takes the full width and reaches the bottom edge, 37 + 235 = 272.
        QCOMPARE(mode->getFileDialog().geometry(), QRect(0, 37, 480, 235));
        // The title follows the language.
        QVERIFY(io->basics().setActiveLanguage(QStringLiteral("de-DE")));
        QVERIFY(mode->getTitleLabel().text() != QStringLiteral("Software update"));
        QVERIFY(!mode->getTitleLabel().text().isEmpty());
        QVERIFY(io->basics().setActiveLanguage(QStringLiteral("en-US")));
        QCOMPARE(mode->getTitleLabel().text(), QStringLiteral("Software update"));
        const auto tests = mode->textLengthTests();
        QCOMPARE(int(tests.size()), 1);
        // The size offered for the text length check has to match the title label's real size
        // above, or translations would be measured against the wrong box.
        QCOMPARE(tests.front().size, QSize(460, 28));
        QCOMPARE(tests.front().name, QStringLiteral("update mode title"));
    }

    // The window keeps the last six lines. Appending "\ng" to a..f makes seven, so "a" is dropped;
    // a line feed at the very end opens no line of its own and costs none.
    void window_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("after");
        QTest::newRow("seventh line drops the first") << "a\nb\nc\nd\ne\nf" << "\ng" << "b\nc\nd\ne\nf\ng";
        QTest::newRow("six lines stay") << "a\nb\nc\nd\ne" << "\nf" << "a\nb\nc\nd\ne\nf";
        // A carriage return goes back to the start of the current line only: "cd" is replaced by
        // "ef" and "ab" above it stays. Progress output that rewrites its own line therefore does
        // not fill the window.
        QTest::newRow("carriage return overwrites") << "" << "ab\ncd\ref" << "ab\nef";
        QTest::newRow("trailing line feed not counted") << "a\nb\nc\nd\ne" << "\nf\n" << "a\nb\nc\nd\ne\nf\n";
    }
    void window()
    {
        QFETCH(QString, before);
        QFETCH(QString, added);
        QFETCH(QString, after);
        build();
        mode->getTextLabel().setText(before);
        mode->appendOutput(added);
        QCOMPARE(mode->getTextLabel().text(), after);
    }

    // Chunks separated by "|"; the label starts with "Use x\n".
    void parser_data()
    {
        QTest::addColumn<QString>("chunks");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("bar");
        // A percentage counts only after a known step has been announced. Here none has, so label
        // and bar stay as they were.
        QTest::newRow("nothing recognised") << "45% done" << "Use x\n" << 0;
        // With the co-processor involved, each of the three steps fills a third of the bar: 45 / 3
        // = 15. The name of the tool and the percentage may arrive in different chunks.
        QTest::newRow("download") << "dfu-util 0.9|Download 45%" << "Use x\n\nStep 1: Updating M4 45%" << 15;
        QTest::newRow("download goes on") << "dfu-util|Download 45%|78%" << "Use x\n\nStep 1: Updating M4 78%" << 26;
        // Only the first match is taken, and the third is rounded down: 10 / 3 gives 3.
        QTest::newRow("first percentage of a chunk") << "dfu-util|Download 10% 20%" << "Use x\n\nStep 1: Updating M4 10%"
                                                     << 3;
        // The closing message sets the label to 100% but leaves the bar at 45 / 3 = 15; the next
        // step's percentage moves it on.
        QTest::newRow("download done") << "dfu-util|Download 45%|Download done." << "Use x\n\nStep 1: Updating M4 100%"
                                       << 15;
        // A second "dfu-util" followed by "Upload" means the verify step, which starts at 33: 33 +
        // 60 / 3 = 53. The first step's line keeps its last value, 99%.
        QTest::newRow("verify") << "dfu-util|Download 99%|dfu-util|Upload 60%"
                                << "Use x\n\nStep 1: Updating M4 99%\nStep 2: Verifying M4 60%" << 53;
        // The third step starts at 66, so 30% gives 66 + 10 = 76. It is still called step 3 though
        // no verify step was seen.
        QTest::newRow("file system after the co-processor")
            << "dfu-util|Download 100%|flashing rootfs|30%"
            << "Use x\n\nStep 1: Updating M4 100%\nStep 3: Updating Filesystem 30%" << 76;
        // Without a co-processor step before it, the file system has the whole bar to itself, 30%
        // being 30, and its line carries no step number.
        QTest::newRow("file system alone") << "flashing rootfs|30%" << "Use x\nUpdating Filesystem 30%" << 30;
        QTest::newRow("flashing done") << "flashing rootfs|30%|Flashing successful."
                                       << "Use x\nUpdating Filesystem 100%" << 100;
        // Parsing ends at the zero byte, so the chunk is just "12" without a percent sign. That is
        // no percentage, and the label keeps its empty place.
        QTest::newRow("up to the zero byte") << QString("flashing rootfs|12") + QChar(0) + "%"
                                             << "Use x\nUpdating Filesystem " << 0;
    }
    void parser()
    {
        QFETCH(QString, chunks);
        QFETCH(QString, label);
        QFETCH(int, bar);
        build();
        mode->getTextLabel().setText(QStringLiteral("Use x\n"));
        mode->getProgressBar().setValue(0);
        // Each chunk is a separate call, as with output read piece by piece from a process. What
        // one call recognised must be remembered for the next.
        for (const QString& chunk : chunks.split(QLatin1Char('|')))
            mode->parseOutput(chunk.toUtf8());
        QCOMPARE(mode->getTextLabel().text(), label);
        QCOMPARE(mode->getProgressBar().getValue(), bar);
    }

    void simulatedRun()
    {
        io->isSimulation = true;
        touch(io->card + QStringLiteral("/BRS1001_1.0.hex"));
        build();
        QSignalSpy done(mode, SIGNAL(fwUpdateDone(bool)));
        // The string form of SIGNAL is matched at run time, so a renamed signal still compiles and
        // shows up only as a failing spy.
        QSignalSpy rebooted(mode, SIGNAL(rebooted()));
        mode->start(QStringLiteral("BRS1001_1.0.hex"));
        // Not before the caller could connect.
        QCOMPARE(done.count(), 0);
        // The run needs the event loop, which QTRY_COMPARE keeps turning until the signal has come
        // or its timeout ends.
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(done.first().at(0).toBool(), true);
        // The "Use" line has scrolled out of the six.
        QCOMPARE(mode->getTextLabel().text(), QStringLiteral("Step 1: Updating M4 100%\nStep 2: Verifying M4 100%"
                                                             "\nStep 3: Updating Filesystem 100%") +
                                                  successText);
        QCOMPARE(mode->getProgressBar().getValue(), 100);
        QVERIFY(mode->getProgressBar().isVisible());
        QVERIFY(mode->getFileDialog().isHidden());
        QCOMPARE(mode->getMmcTimer().isActive(), false);
        QCOMPARE(mode->getFileDialog().getModel()->rowCount(), 0);
        // Nothing installed, logged, mounted or written.
        QVERIFY(io->entriesWithUid(5000).isEmpty());
        // An empty list proves that a simulated run never asked for the image to be mounted,
        // although the file is there.
        QVERIFY(io->images.isEmpty());
        QCOMPARE(S(PATH::settings_updateFailure)->get(), 0);
        QCOMPARE(QDir(io->card).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"BRS1001_1.0.hex"});
        ButtonWidget* reboot = mode->getDialog().button(Dialog::Right);
        QVERIFY(mode->getDialog().isVisible());
        QCOMPARE(holder(), static_cast<EFWidget*>(reboot));
        QCOMPARE(reboot->getText().toQString(), QStringLiteral("Reboot"));
        const QImage shot = root->grab().toImage();
        QVERIFY(!saveScreenshot(shot, QStringLiteral("updatemode-simulated")).isEmpty());
        // The steps' text inside its label, the bar filled to its end, the
        // reboot button with its text.
        QString fault = Shot::textShown(shot, root.get(), Shot::boxOf(&mode->getTextLabel(), root.get()));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        const QRect bar = Shot::boxOf(&mode->getProgressBar(), root.get());
        // Samples the last fifth of the bar, inset by two pixels at top, bottom and right to keep
        // the frame out of the average. A filled bar is clearly redder than blue there; one that
        // stopped at 80% would show its empty ground.
        const QColor end = Shot::average(shot, QRect(bar.right() - bar.width() / 5, bar.top() + 2, bar.width() / 5 - 2,
                                                     bar.height() - 4));
        QVERIFY2(end.red() > end.blue() + 80, qPrintable(end.name()));
        fault = Shot::textShown(shot, root.get(), Shot::boxOf(reboot, root.get()), 4);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        // W stands for the press of the knob and goes to the focused widget, so this works only
        // because the reboot button was found to hold the focus above.
        QTest::keyClick(root.get(), Qt::Key_W);
        QCOMPARE(rebooted.count(), 1);
        QCOMPARE(io->reboots, 1);
        QCOMPARE(io->logFinishes, 1);
    }

    // A relative name must lie on the card.
    void simulatedRunRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("missing") << "BRS1001_1.0.hex";
        QTest::newRow("outside the card") << "../BRS1001_1.0.hex";
        // The placeholder is needed because Qt Test calls the data function before init(), when no
        // CardIo exists to give its directory. The test puts in the real path.
        QTest::newRow("absolute, missing") << "@data/none.hex";
        QTest::newRow("absolute, a folder") << "@data";
    }
    void simulatedRunRefused()
    {
        QFETCH(QString, file);
        io->isSimulation = true;
        // The image exists, but in the data directory and not on the card, so the relative names
        // have to fail even though a file of that name is present.
        touch(io->dataDirectory() + QStringLiteral("/BRS1001_1.0.hex"));
        file.replace(QStringLiteral("@data"), io->dataDirectory());
        build();
        QSignalSpy done(mode, SIGNAL(fwUpdateDone(bool)));
        mode->start(file);
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(done.first().at(0).toBool(), false);
        QCOMPARE(mode->getTextLabel().text(), QStringLiteral("file does not exist.\n") + errorText);
    }

    // A file the caller names by its absolute path is used wherever it is.
    void givenFileElsewhere()
    {
        const QString file = io->dataDirectory() + QStringLiteral("/BRS1001_1.0.hex");
        touch(file);
        io->script = {"flashing rootfs 90%", "Flashing successful."};
        build();
        QSignalSpy done(mode, SIGNAL(fwUpdateDone(bool)));
        mode->start(file);
        QTRY_VERIFY(io->lastProcess);
        // The absolute path reaches the mount unchanged, without the card's path put in front.
        QCOMPARE(io->images, QStringList{file});
        io->lastProcess->play();
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.first().at(0).toBool(), true);
    }

    void installation()
    {
        touch(io->card + QStringLiteral("/BRS1001_1.0.hex"));
        io->script = {"dfu-util", "Download 50%", "Download done.", "flashing rootfs 90%", "Flashing successful."};
        build();
        QSignalSpy done(mode, SIGNAL(fwUpdateDone(bool)));
        mode->start(QStringLiteral("BRS1001_1.0.hex"));
        // Logged and flagged before the image is touched.
        QTRY_COMPARE(io->entriesWithUid(5000).size(), 1);
        QCOMPARE(io->entriesWithUid(5000).first().column(6), QStringLiteral("BRS1001_1.0.hex"));
        QCOMPARE(S(PATH::settings_updateFailure)->get(), 1);
        QTRY_VERIFY(io->lastProcess);
        QCOMPARE(io->images, QStringList{io->card + QStringLiteral("/BRS1001_1.0.hex")});
        // The script is handed to the shell as an argument and comes from the mounted image, not
        // from the card itself.
        QCOMPARE(io->lastProcess->arguments, (QStringList{"/bin/sh", "/mnt/image/update.sh"}));
        io->lastProcess->play();
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.first().at(0).toBool(), true);
        // The "Use" line was the seventh and has scrolled out. The leading line feed is the blank
        // line that preceded step 1, now the first of the six.
        QCOMPARE(mode->getTextLabel().text(), QStringLiteral("\nStep 1: Updating M4 100%"
                                                             "\nStep 3: Updating Filesystem 100%") +
                                                  successText);
        QCOMPARE(mode->getProgressBar().getValue(), 100);
        // The flag was 1 during the run and is cleared only by success; failedScript() shows the
        // other outcome.
        QCOMPARE(S(PATH::settings_updateFailure)->get(), 0);
        QCOMPARE(io->mountCalls.last(), qMakePair(false, false));
        QVERIFY(io->imageUnmounts >= 2);

        // Builds the report's path with the same helper and the serial number from init().
        const ExportPath path(io->card, "brs", "BREVANTO Ulvaren", "1234");
        QFile report(path.filePath("update", "txt"));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray text = report.readAll();
        // The report is Latin-1 with CR LF line ends: the u umlaut is the single byte FC, where
        // UTF-8 would need two. The escape ends at "h", which is no hex digit.
        QVERIFY(text.startsWith("\r\nSoftwareupdate durchgef\xfchrt / software update performed:\r\n"
                                "Datum / date: 2026-03-04 05:06:07\r\n"
                                "Seriennummer / serial number: 1234\r\n"
                                "Updatedatei / update file: BRS1001_1.0.hex\r\n"));
        QVERIFY(text.endsWith("Unterschrift / signature:\r\n\r\n\r\n\r\n"));
    }

    void failedScript()
    {
        touch(io->card + QStringLiteral("/BRS1001_1.0.hex"));
        io->script = {"flashing rootfs 10%", "error: disk full\n"};
        // Any percentage reached does not matter: the exit code decides that the update failed.
        io->scriptExit = 3;
        build();
        QSignalSpy done(mode, SIGNAL(fwUpdateDone(bool)));
        mode->start(QStringLiteral("BRS1001_1.0.hex"));
        QTRY_VERIFY(io->lastProcess);
        io->lastProcess->play();
        QCOMPARE(done.first().at(0).toBool(), false);
        QVERIFY(mode->getTextLabel().text().endsWith(errorText));
        QVERIFY(io->logged("update failed", 1));
        // The device keeps the failure flag of a script that ran.
        QCOMPARE(S(PATH::settings_updateFailure)->get(), 1);
        QFile log(io->card + QStringLiteral("/updateLog-BRS1234-2026-03-04_05-06-07.txt"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The log holds the raw output exactly as it came, chunks joined with nothing between
        // them. That is why "10%" runs straight into "error".
        QCOMPARE(log.readAll(), QByteArray("flashing rootfs 10%error: disk full\n"));
        QCOMPARE(holder(), static_cast<EFWidget*>(mode->getDialog().button(Dialog::Right)));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("fromList");
        QTest::addColumn<int>("imageResult");
        QTest::addColumn<int>("startResult");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("logLine");
        // Refused before anything else happens: the text has no "Use" line and no mount message.
        // With 1.4.0 installed, 1.0 has the same major and a lower minor.
        QTest::newRow("downdate") << "BRS1001_1.0.hex" << true << 0 << 0 << "Downdate is not allowed." << QByteArray();
        QTest::newRow("missing image") << "BRS1001_9.9.hex" << false << 0 << 0
                                       << "Use BRS1001_9.9.hex\nfile does not exist.\nFailed to mount image."
                                       << QByteArray("file does not exist");
        // The "Use" line shows only the file name, while the check looks at the whole relative
        // path.
        QTest::newRow("path out of the card")
            << "../BRS1001_1.5.hex" << false << 0 << 0
            << "Use BRS1001_1.5.hex\nfile does not exist.\nFailed to mount image." << QByteArray("file does not exist");
        // Result 22 of the image mount gets its own message about the checksum. Any other failure,
        // such as 5 in the next row, leaves just the general mount text.
        QTest::newRow("checksum") << "BRS1001_1.5.hex" << false << 22 << 0
                                  << "Use BRS1001_1.5.hex\nwrong checksum, not started.\nFailed to mount image."
                                  << QByteArray("MD5 sum error.");
        QTest::newRow("other mount failure") << "BRS1001_1.5.hex" << false << 5 << 0
                                             << "Use BRS1001_1.5.hex\nFailed to mount image." << QByteArray();
        QTest::newRow("not started") << "BRS1001_1.5.hex" << false << 0 << -1
                                     << "Use BRS1001_1.5.hex\nfailed to start the update"
                                     << QByteArray("the update script reported an error=0(e.g. crashed)");
    }
    void failures()
    {
        QFETCH(QString, file);
        QFETCH(bool, fromList);
        QFETCH(int, imageResult);
        QFETCH(int, startResult);
        QFETCH(QString, text);
        QFETCH(QByteArray, logLine);
        // Chosen so that 1.0 counts as a downdate while 1.5 passes the version rule and gets as
        // far as the failure its row sets up.
        io->versions.overall = QStringLiteral("1.4.0");
        io->imageResult = imageResult;
        io->scriptStart = startResult;
        touch(io->card + QStringLiteral("/BRS1001_1.0.hex"));
        touch(io->card + QStringLiteral("/BRS1001_1.5.hex"));
        touch(io->dataDirectory() + QStringLiteral("/BRS1001_1.5.hex"));
        build();
        QSignalSpy done(mode, SIGNAL(fwUpdateDone(bool)));
        // An empty name makes start() show the list, and fileSelected() then stands in for the
        // user's choice. A given name skips the list.
        if (fromList) {
            mode->start(QString());
            mode->fileSelected(file);
        } else {
            mode->start(file);
        }
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(done.first().at(0).toBool(), false);
        QCOMPARE(mode->getTextLabel().text(), text + errorText);
        if (!logLine.isEmpty())
            QVERIFY(io->logged(logLine));
        QVERIFY(io->logged("update failed", 1));
        // The script never ran: the device is not left flagged.
        QCOMPARE(S(PATH::settings_updateFailure)->get(), 0);
        QVERIFY(mode->getDialog().isVisible());
        QVERIFY(mode->getFileDialog().isHidden());
    }

    void imageList()
    {
        // Two of the four names count. BRS9999 has the right pattern but is not among the known
        // product numbers, and notes.txt does not match at all.
        for (const char* name : {"BRS1001_1.0.hex", "BRS1032_2.0.hex", "BRS9999_1.0.hex", "notes.txt"})
            touch(io->card + QLatin1Char('/') + QLatin1String(name));
        QCOMPARE(UpdateMode::firmwareFileNames(QStringLiteral("3.1")).size(), 13);
        QCOMPARE(UpdateMode::firmwareFileNames(QStringLiteral("3.1")).first(), QStringLiteral("BRS1001_3.1.hex"));
        QCOMPARE(UpdateMode::firmwareFileCount(), 2);
        QCOMPARE(io->mountCalls.last(), qMakePair(true, false));
        // A card that cannot be mounted counts as having no images, although the files are still
        // in the folder.
        io->mountResult = false;
        QCOMPARE(UpdateMode::firmwareFileCount(), 0);
        io->mountResult = true;

        build();
        QSignalSpy done(mode, SIGNAL(fwUpdateDone(bool)));
        QSignalSpy rebooted(mode, SIGNAL(rebooted()));
        mode->start(QString());
        QVERIFY(mode->getMmcTimer().isActive());
        QCOMPARE(mode->getMmcTimer().interval(), 500);
        QCOMPARE(mode->getFileDialog().getModel()->rowCount(), 2);
        QCOMPARE(holder(), static_cast<EFWidget*>(&mode->getFileDialog()));
        QCOMPARE(mode->getFileDialog().selectedRow(), 0);
        const QImage list = root->grab().toImage();
        QVERIFY(!saveScreenshot(list, QStringLiteral("updatemode-filelist")).isEmpty());
        // Both files' names inside their rows, the first one chosen.
        QTableView* table = mode->getFileDialog().getView().table();
        for (int r = 0; r < 2; ++r) {
            // visualRect() is relative to the table's viewport, so it is moved into root
            // coordinates to fit the screenshot, which was taken of root.
            const QRect row = table->visualRect(table->model()->index(r, 0))
                                  .translated(table->viewport()->mapTo(root.get(), QPoint(0, 0)));
            const QString fault = Shot::textShown(list, root.get(), row, 2);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            const QColor ground = Shot::average(list, row);
            // The chosen row has a reddish ground and the other has not. The comparison fails both
            // when row 0 is unmarked and when row 1 is marked.
            QCOMPARE(ground.red() > ground.blue() + 80, r == 0);
        }

        // The poll: no card empties the list; a card that comes back fills it.
        io->inserted = false;
        // Called directly instead of waiting for the 500 ms timer, which keeps the test quick and
        // the moment of each check exact.
        mode->readMMC();
        QCOMPARE(mode->getFileDialog().getModel()->rowCount(), 0);
        QVERIFY(!mode->getFileDialog().isSelectable());
        io->inserted = true;
        mode->readMMC();
        QCOMPARE(mode->getFileDialog().getModel()->rowCount(), 2);

        // Cancel ends without an installation.
        mode->getDialog();
        mode->getFileDialog().getDialog().button(Dialog::Right)->receiveFocus(2);
        QTest::keyClick(root.get(), Qt::Key_W);
        QCOMPARE(done.count(), 1);
        // Cancelling still counts as an end: the caller gets false once, and rebooted() follows at
        // once without a further press.
        QCOMPARE(done.first().at(0).toBool(), false);
        QCOMPARE(rebooted.count(), 1);
        QVERIFY(io->logged("Update process aborted", 2));
        QVERIFY(!mode->getMmcTimer().isActive());
        QVERIFY(io->entriesWithUid(5000).isEmpty());
    }

    // The factory builds the screen in the device root and wires its end.
    void factory()
    {
        // The fixture's settings and root must be gone before Main is built, as it is the device
        // root here and takes their place. The members stay null, so cleanup() has nothing left to
        // delete.
        manager.reset();
        // As the widget fixture: drop the shared set, then the root, then
        // the set its widgets made on their way out.
        EFWidget::setRootWidget(nullptr);
        root.reset();
        EFWidget::setRootWidget(nullptr);
        io->isSimulation = true;
        io->watchdog.setIntervals(600000, 600000);
        touch(io->card + QStringLiteral("/BRS1001_1.0.hex"));
        Main main(nullptr);
        QSignalSpy rebooted(&main, SIGNAL(rebooted()));
        // Drops whatever building Main has recorded, so that the single entry 1003 awaited below
        // can come only from the update.
        io->clearRecords();
        QWidget* screen = main.fwUpdate(I18nString(PATH::menus_operator_update), QStringLiteral("BRS1001_1.0.hex"));
        auto* update = qobject_cast<UpdateMode*>(screen);
        QVERIFY(update);
        QCOMPARE(update->parentWidget(), static_cast<QWidget*>(&main));
        // The end of the update wrote the power event 1003.
        QTRY_COMPARE(io->entriesWithUid(1003).size(), 1);
        QVERIFY(update->getTextLabel().text().endsWith(successText));
        // The push goes straight to the button, so this checks how the end is wired to Main and
        // does not depend on focus or key handling.
        update->getDialog().button(Dialog::Right)->encoderEvent(EFWidget::Push);
        QCOMPARE(rebooted.count(), 1);
    }

private:
    // A separate step and not part of init(), so that a test can set simulation, files, script and
    // results first.
    void build()
    {
        mode = new UpdateMode(root.get(), I18nString(PATH::menus_operator_update));
    }

    std::unique_ptr<CardIo> io;
    std::unique_ptr<SettingManager> manager;
    std::unique_ptr<QWidget> root;
    // Not owned: root deletes the screen. It stays null until build() runs.
    UpdateMode* mode = nullptr;
};

QTEST_MAIN(TestUpdateMode)
#include "tst_updatemode.moc"
