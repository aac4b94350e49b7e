/*
 * Runs the software update screen from the choice of an image to the reboot. start() either polls
 * the SD card and shows the file list, or passes the given file to startUpdate() from the event
 * loop; both ways then mount the image and start its script through startProcess(). Output chunks
 * drive the parser, the text label and the bar until a null chunk ends the process. Refusals,
 * failed starts and finished scripts meet in updateProcessFinished(), which shows the result,
 * writes to the card, unmounts it and emits fwUpdateDone. The updateFailure setting is 1 from just
 * before the script until the run succeeds or turns out never to have started.
 */
#include "operator/updatemode.h"

#include <QDir>
#include <QFileInfo>
#include <QRegExp>

#include "basics/basics.h"
#include "basics/clock.h"
#include "basics/log.h"
#include "basics/logentries.h"
#include "basics/paths.h"
#include "device/iomanager.h"
#include "device/main.h"
#include "operator/cardpath.h"
#include "operator/exportpath.h"
#include "operator/kaloprocess.h"
#include "operator/modefactory.h"
#include "settings/settingmanager.h"
#include "widgets/resource.h"

namespace {

// Progress of the script's output, kept for the whole program run.
int parseStep = 0;
// Set once the M4 phase has appeared. The filesystem step then becomes step 3 and fills just the
// last third of the bar; without an M4 phase it gets the whole bar.
bool m4Seen = false;

// The device variants' article numbers, one image name each.
const char* const articleNumbers[] = {"BRS1001", "BRS1002", "BRS1003", "BRS1004", "BRS1005",
                                      "BRS1011", "BRS1012", "BRS1013", "BRS1014", "BRS1021",
                                      "BRS1022", "BRS1031", "BRS1032"};

IoManager* io()
{
    return IoManager::instance();
}

Setting* setting(const BasicsPath& gid)
{
    return global::settingManager->getSetting(gid, true);
}

// A failed save is logged and nothing more: the update goes on.
void saveSettingsReported()
{
    if (!global::settingManager->saveXML(QString(), false))
        LOG(3, "call \"%s\" returned %d.", "!global::settingManager->saveXML()", 1);
}

QString baseName(const QString& file)
{
    // Without a slash lastIndexOf() gives -1, so mid(0) returns the whole name.
    return file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
}

// UTF-8 up to the first zero byte.
QString decodeChunk(const QByteArray& chunk)
{
    const int end = chunk.indexOf('\0');
    return QString::fromUtf8(chunk.constData(), end < 0 ? chunk.size() : end);
}

// The first "<digits>%" of `text` and its number; -1 when there is none.
int firstPercentage(const QString& text, QString& match)
{
    QRegExp re(QStringLiteral("\\d+\\%"));
    if (re.indexIn(text) < 0)
        return -1;
    match = re.cap(0);
    // Drops the percent sign before the conversion: "42%" gives 42.
    return match.left(match.size() - 1).toInt();
}

} // namespace

// The progress bar is created as a child of the parent, not of this widget, so it has to be raised
// to be seen above this screen and deleted separately in the destructor.
UpdateMode::UpdateMode(QWidget* parent, const I18nString& title)
    : QWidget(parent),
      title(title),
      titleRect(Resource::instance()->updateTitleRect),
      titleLabel(this),
      textLabel(this),
      progressBar(new BRProgressBar(parent ? parent : this)),
      dialog(this, I18nString(), I18nString(), I18nString()),
      fDialog(this, QRect(QPoint(0, 37), QPoint(479, 271)))
{
    const Resource* r = Resource::instance();
    titleLabel.setFont(Resource::getFont(20));
    titleLabel.setGeometry(titleRect);
    titleLabel.show();
    this->title.update();
    titleLabel.setText(this->title.toQString());

    ASSERT(connect(&global::io->basics(), SIGNAL(languageChanged()), this, SLOT(updateLanguage())));
    ASSERT(connect(&dialog, SIGNAL(userSelect(Dialog::Button)), this, SLOT(userSelect(Dialog::Button))));
    ASSERT(connect(&mmcTimer, SIGNAL(timeout()), this, SLOT(readMMC())));

    setGeometry(r->screenRect);
    const int w = r->screenRect.width();
    const int h = r->screenRect.height();
    progressBar->setValue(0);
    progressBar->setGeometry(10, 68, w - 20, 34);
    progressBar->hide();
    textLabel.move(10, progressBar->y() + progressBar->height() + 10);
    textLabel.setFont(Resource::getFont(16));
    // What is left of the height after the bar's top (68), the bar (34), the dialog and two gaps
    // of 10.
    textLabel.resize(w - 20, h - 68 - 34 - dialog.height() - 20);
    textLabel.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    dialog.move(0, h - dialog.height());
    setAutoFillBackground(true);
}

UpdateMode::~UpdateMode()
{
    // The parent may already have deleted the bar; the QPointer is null then and the delete does
    // nothing.
    delete progressBar.data();
    delete updateProcess;
}

void UpdateMode::start(const QString& fwFile)
{
    fDialog.showList();
    show();
    saveSettingsReported();
    io()->prepareShutdown();
    ASSERT(connect(&fDialog, SIGNAL(fileSelected(const QString&)), this, SLOT(fileSelected(const QString&))));
    // Null, not empty, means that no file was given. The flag later lets an absolute path outside
    // the card through, which a name picked from the list never gets.
    fileGiven = !fwFile.isNull();
    if (fwFile.isNull()) {
        showFileList();
        return;
    }
    // From the event loop: whoever asked for the update (the service port)
    // connects to fwUpdateDone only after this returns, and a simulated run
    // ends at once.
    QTimer::singleShot(0, this, [this, fwFile] { startUpdate(fwFile, true); });
}

void UpdateMode::showFileList()
{
    // Polls twice a second for a card being inserted or removed; the forced read below fills the
    // list at once instead of after the first tick.
    mmcTimer.start(500);
    readMMC(true);
    fDialog.setFont(Resource::getFont(12));
    fDialog.showList();
    fDialog.receiveFocus(2);
    fDialog.passFocusOn();
}

// The timer calls this with forceReading false. An inserted card that is already mounted is then
// left alone, so the list is not refilled while the user moves through it. After a failed mount
// the list is empty and the next tick tries again.
void UpdateMode::readMMC(bool forceReading)
{
    IoManager* layer = io();
    if (layer->isSdCardInserted()) {
        if (!forceReading && layer->isSdCardMounted())
            return;
        layer->mountSdCard(true, true);
        if (layer->isSdCardMounted())
            fDialog.setFolder(layer->sdCardPath(), firmwareFileNames(QStringLiteral("*")));
        else
            fDialog.setFolder(QString(), QStringList());
    } else {
        layer->mountSdCard(false, false);
        fDialog.clear();
    }
}

void UpdateMode::fileSelected(QString name)
{
    // Once the script runs, a late choice must not start a second update or reboot the device
    // under it.
    if (processRunning)
        return;
    // Stops the polling before the update uses the card; a tick could otherwise mount it again or
    // refill the list.
    mmcTimer.stop();
    // A null name is the list's way of saying that nothing was chosen. Leaving the list this way
    // still reboots, since start() has already called prepareShutdown().
    if (name.isNull()) {
        emit fwUpdateDone(false);
        LOG(2, "Update process aborted");
        restart();
        return;
    }
    startUpdate(io()->sdCardPath() + QLatin1Char('/') + name, false);
}

void UpdateMode::userSelect(Dialog::Button button)
{
    if (button == Dialog::Right)
        restart();
}

void UpdateMode::restart()
{
    // The logs are finished before the reboot, so the order of these calls matters.
    io()->finishLogs();
    io()->reboot();
    emit rebooted();
}

void UpdateMode::detachFileList()
{
    fDialog.hide();
    // Cuts all connections from the list, so it can't trigger another fileSelected() during or
    // after the update.
    disconnect(&fDialog, nullptr, nullptr, nullptr);
}

// Checks the file and prepares the run; the script itself starts later in startProcess(). A
// simulated layer leaves early in both cases: with a successful mock run if the file is
// installable, otherwise with the same failure path as a real missing file.
void UpdateMode::startUpdate(const QString& file, bool skipVersionCheck)
{
    progressBar->show();
    progressBar->raise();
    const QString name = baseName(file);
    // A name from the list, or a relative one, must stay on the card: a path
    // that leads elsewhere counts as a missing file. A caller that names a
    // file by its absolute path gets that file, wherever it is.
    const QString card = io()->sdCardPath();
    const QString path = fileGiven && QFileInfo(file).isAbsolute() ? QDir::cleanPath(file)
                                                                   : CardPath::confine(card, file);

    if (io()->isSimulation) {
        if (isInstallable(path)) {
            simulateUpdate(name);
            return;
        }
    }

    updateOk = false;
    detachFileList();
    dialog.hide();
    textLabel.clear();

    if (io()->isSimulation) {
        LOG(3, "file does not exist: %s", file.toLatin1().constData());
        appendOutput(QStringLiteral("file does not exist.\n"));
        updateProcessFinished(-1, QProcess::NormalExit);
        return;
    }

    // Applies to files picked from the list; a file passed to start() skips the rule and may be
    // older.
    if (!skipVersionCheck && !isUpdateAllowed(file, io()->versions.overall)) {
        appendOutput(QStringLiteral("Downdate is not allowed."));
        updateProcessFinished(-1, QProcess::NormalExit);
        return;
    }

    io()->reportStatusMessage(LogEntry_Event(LogEntry_Event::SW_UPDATE, name.toLatin1().toStdString()));
    io()->flushLogs();
    // Saved before the script starts, so the 1 is already stored if the device stops in the middle
    // of the update. updateProcessFinished() sets it back to 0 on success or if the script never
    // ran.
    setting(PATH::settings_updateFailure)->set(1);
    saveSettingsReported();

    // A path that leaves the card stays as given, so that the mount step
    // names it and refuses it.
    updateFile = path.isNull() ? file : path;
    appendOutput(QStringLiteral("Use ") + name + QLatin1Char('\n'));
    // Returns to the event loop first, which lets the "Use ..." line be painted before the mount
    // begins.
    QTimer::singleShot(1, this, SLOT(startProcess()));
}

// Compares the numbers after the underscore in the file name with the running version, as
// integers. With 2.5.1 running, "BRS1001_2.3.hex" is refused (same major, 3 < 5), while 2.10 and
// 1.9 pass, the latter because its major differs. The third number is matched but not compared. If
// either version can't be read, the update is allowed.
bool UpdateMode::isUpdateAllowed(const QString& file, const QString& currentVersion)
{
    const QString version = QStringLiteral("(\\d+)(?:\\.)(\\d+)(?:\\.?)(\\d*)");
    QRegExp fileRe(QStringLiteral("(?:_)") + version);
    QRegExp currentRe(version);
    if (fileRe.indexIn(file) < 0 || currentRe.indexIn(currentVersion) < 0)
        return true;
    const int fileMajor = fileRe.cap(1).toInt();
    const int fileMinor = fileRe.cap(2).toInt();
    const int major = currentRe.cap(1).toInt();
    const int minor = currentRe.cap(2).toInt();
    return !(fileMajor == major && fileMinor < minor);
}

void UpdateMode::startProcess()
{
    const char* mountDirectory = cryptoMount(updateFile);
    if (!mountDirectory) {
        appendOutput(QStringLiteral("Failed to mount image."));
        updateProcessFinished(-1, QProcess::NormalExit);
        return;
    }
    // The layer's process: the simulated layer's one never starts anything.
    delete updateProcess;
    updateProcess = io()->newProcess();
    // Connected before start(), so that no early output is missed.
    ASSERT(connect(updateProcess, SIGNAL(activated(int)), this, SLOT(readUpdateStandardOutput())));
    const QStringList arguments{QStringLiteral("/bin/sh"),
                                QString::fromLocal8Bit(mountDirectory) + QStringLiteral("/update.sh")};
    // A non-zero result means that nothing runs. The pointer is cleared before the error is
    // reported, and the run ends as a failure with exit code -1.
    if (updateProcess->start(arguments) != 0) {
        delete updateProcess;
        updateProcess = nullptr;
        updateProcessError(QProcess::FailedToStart);
        return;
    }
    processRunning = true;
}

bool UpdateMode::isInstallable(const QString& file) const
{
    if (file.isEmpty())
        return false;
    if (CardPath::isFileInside(io()->sdCardPath(), file))
        return true;
    // The one exception to the card rule: it needs both a file passed to start() and an absolute
    // path. A relative name that isn't on the card is refused.
    return fileGiven && QFileInfo(file).isAbsolute() && QFileInfo(file).isFile();
}

// Unmounts any earlier image first, then mounts this one. A missing file and a checksum error add
// their own line to the text; other mount errors return null without one, and startProcess() adds
// the general message in each case. The returned string comes from the layer and is not freed
// here.
const char* UpdateMode::cryptoMount(const QString& file)
{
    if (!isInstallable(file)) {
        LOG(3, "file does not exist: %s", file.toLatin1().constData());
        appendOutput(QStringLiteral("file does not exist.\n"));
        return nullptr;
    }
    io()->unmountUpdateImage();
    const char* mountDirectory = nullptr;
    const int result = io()->mountUpdateImage(file, &mountDirectory);
    if (result == 0)
        return mountDirectory;
    if (result == 22) {
        LOG(3, "MD5 sum error.");
        appendOutput(QStringLiteral("wrong checksum, not started.\n"));
    }
    return nullptr;
}

void UpdateMode::readUpdateStandardOutput()
{
    if (!updateProcess)
        return;
    const QByteArray chunk = updateProcess->output();
    // A null chunk marks the end of the process; an empty but non-null one does not.
    if (chunk.isNull()) {
        endProcess();
        return;
    }
    // The layer's processes have one output channel: all of it goes to the
    // update log, the markers to the progress display.
    keepErrorOutput(chunk);
    parseOutput(chunk);
}

// Runs inside a signal of the process itself, so the object is released with deleteLater() rather
// than deleted. The member is cleared first, which makes any further activated() signal a no-op in
// readUpdateStandardOutput(). The exit code is read after finish().
void UpdateMode::endProcess()
{
    KaloProcess* process = updateProcess;
    updateProcess = nullptr;
    processRunning = false;
    process->finish();
    const int code = process->exitCode();
    process->deleteLater();
    updateProcessFinished(code, QProcess::NormalExit);
}

void UpdateMode::keepErrorOutput(const QByteArray& chunk)
{
    errorLog += decodeChunk(chunk);
}

// A small state machine over the output. parseStep remembers the phase between chunks: 0 nothing
// yet, 1 dfu-util seen, 2 download, 3 upload, 4 filesystem. A marker in the chunk switches the
// phase; a chunk without one continues the current phase, and before the first marker it is
// ignored.
void UpdateMode::parseOutput(const QByteArray& bytes)
{
    const QString chunk = decodeChunk(bytes);
    enum { Skip, M4Phase, M4Progress, FsProgress } next = Skip;
    if (chunk.contains(QLatin1String("dfu-util"))) {
        // Back to 1 on each dfu-util marker, so a later "Upload" can open step 2 after the
        // download of step 1.
        parseStep = 1;
        next = M4Phase;
    } else if (chunk.contains(QLatin1String("flashing rootfs"))) {
        if (m4Seen)
            appendOutput(QStringLiteral("\nStep 3: "));
        appendOutput(QStringLiteral("Updating Filesystem "));
        parseStep = 4;
        next = FsProgress;
    } else {
        switch (parseStep) {
        case 1:
            next = M4Phase;
            break;
        case 2:
        case 3:
            next = M4Progress;
            break;
        case 4:
            next = FsProgress;
            break;
        default:
            return;
        }
    }

    if (next == M4Phase) {
        m4Seen = true;
        if (chunk.contains(QLatin1String("Download"))) {
            appendOutput(QStringLiteral("\nStep 1: Updating M4 "));
            parseStep = 2;
        } else if (chunk.contains(QLatin1String("Upload"))) {
            appendOutput(QStringLiteral("\nStep 2: Verifying M4 "));
            parseStep = 3;
        } else {
            return;
        }
        // The chunk that opens a step may already hold a percentage, so it goes on to the progress
        // part.
        next = M4Progress;
    }

    QString match;
    const int p = firstPercentage(chunk, match);
    if (next == M4Progress) {
        if (p >= 0) {
            replacePercentage(match);
            // Download fills 0 to 33 and upload 33 to 66: 50% gives 16 in the first and 49 in the
            // second.
            progressBar->setValue(parseStep == 2 ? p / 3 : p / 3 + 33);
        }
        if (chunk.contains(QLatin1String("Download done.")) || chunk.contains(QLatin1String("Upload done.")))
            replacePercentage(QStringLiteral("100%"));
        return;
    }
    if (p >= 0) {
        replacePercentage(match);
        // After an M4 phase the filesystem takes the last third: 50% gives 82, and 100% gives 99.
        // The success marker below brings the bar to 100.
        progressBar->setValue(m4Seen ? p / 3 + 66 : p);
    }
    if (chunk.contains(QLatin1String("Flashing successful."))) {
        replacePercentage(QStringLiteral("100%"));
        progressBar->setValue(100);
    }
}

void UpdateMode::resetOutputParser()
{
    parseStep = 0;
    m4Seen = false;
}

// Overwrites a percentage at the very end of the text, so "Updating M4 7%" becomes "Updating M4
// 12%". If the text ends otherwise, the new one is simply appended, as for the first percentage of
// a step.
void UpdateMode::replacePercentage(const QString& text)
{
    QString current = textLabel.text();
    const int length = current.size();
    const auto endsWith = [&](const char* pattern, int width) {
        QRegExp re{QLatin1String(pattern)};
        const int at = re.lastIndexIn(current);
        return at >= 0 && at + width == length;
    };
    // Longest pattern first: "100%" also matches the one-digit pattern, which would chop two
    // characters and leave "10".
    if (endsWith("\\d{3}\\%", 4))
        current.chop(4);
    else if (endsWith("\\d{2}\\%", 3))
        current.chop(3);
    else if (endsWith("\\d\\%", 2))
        current.chop(2);
    textLabel.setText(current + text);
}

// Adds text and keeps the last six lines. The final character is left out of the count, so a
// closing newline doesn't count as a line. With 7 inner newlines there are 8 lines, and section()
// starts at index 2.
void UpdateMode::appendOutput(const QString& text)
{
    QString result = textLabel.text() + text;
    const int lines = result.left(result.size() - 1).count(QLatin1Char('\n'));
    if (lines > 5)
        result = result.section(QLatin1Char('\n'), lines - 5);
    // Treats a carriage return as a terminal would: "a\nfoo\rbar" becomes "a\nbar". It handles at
    // most two per call, and the first line, which has no newline before it, stays as it is.
    for (int i = 0; i < 2; ++i) {
        const int cr = result.lastIndexOf(QLatin1Char('\r'));
        if (cr < 0)
            break;
        const int lf = result.lastIndexOf(QLatin1Char('\n'), cr);
        if (lf >= 0)
            result.remove(lf + 1, cr - lf);
    }
    textLabel.setText(result);
}

void UpdateMode::updateProcessError(QProcess::ProcessError error)
{
    LOG(3, "the update script reported an error=%d(e.g. crashed)", int(error));
    // Other errors are just logged here; a failed start has to end the run itself, since no end of
    // output will follow.
    if (error == QProcess::FailedToStart) {
        appendOutput(QStringLiteral("failed to start the update"));
        updateProcessFinished(-1, QProcess::NormalExit);
    }
}

void UpdateMode::updateProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    updateOk = false;
    QString result;
    if (exitStatus == QProcess::CrashExit) {
        result = QStringLiteral("\nFAILURE: the update has crashed\n");
        LOG(1, "update crashed");
    } else if (exitCode != 0) {
        result = QStringLiteral("\nFAILURE: the update has detected an error\n");
        LOG(1, "update failed");
        // -1 is the code passed by the refusals and failed starts in this class: the script did
        // not run, so the failure mark is taken back. Other error codes leave it at 1.
        if (exitCode == -1)
            setting(PATH::settings_updateFailure)->set(0);
    } else {
        updateOk = true;
        result = QStringLiteral("\nSUCCESS\n\nPlease press the navigation knob to restart");
        setting(PATH::settings_updateFailure)->set(0);
        LOG(1, "update successful");
    }
    appendOutput(result);
    showRebootButton();
    // The image is unmounted first, then the report or log is written, and the card is unmounted
    // last because both go to it.
    io()->unmountUpdateImage();
    if (updateOk)
        writeUpdateReport();
    else
        writeUpdateLog();
    io()->mountSdCard(false, false);
    emit fwUpdateDone(updateOk);
}

void UpdateMode::showRebootButton()
{
    dialog.setRightButtonText(I18nString(PATH::strings_dialog_reboot));
    // The new button text can change the dialog's size, so it is resized first and then placed at
    // the bottom edge.
    dialog.adjustSize();
    dialog.move(0, height() - dialog.height());
    dialog.show();
    dialog.raise();
    ButtonWidget* reboot = dialog.button(Dialog::Right);
    // Gives the button the knob, so that a press leads to userSelect() and the reboot.
    reboot->receiveFocus(2);
    reboot->passFocusOn();
}

void UpdateMode::writeUpdateReport()
{
    const QString card = io()->sdCardPath();
    const ExportPath path = ExportPath::forDevice(card);
    const QString date = Clock::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString text = QStringLiteral("\r\nSoftwareupdate durchgeführt / software update performed:\r\nDatum / date: ") +
                         date + QStringLiteral("\r\nSeriennummer / serial number: ") + path.serialNumber +
                         QStringLiteral("\r\nUpdatedatei / update file: ") + baseName(updateFile) +
                         QStringLiteral("\r\n\r\n\r\nUnterschrift / signature:\r\n\r\n\r\n\r\n");
    // Without the device's directory no report is written; the update still counts as successful.
    if (!CardPath::makeDirectoryInside(card, path.deviceDirectory()))
        return;
    CardPath::appendFile(card, path.filePath(QStringLiteral("update"), QStringLiteral("txt")), text.toLatin1());
}

// Stores the collected script output under the serial number and the time, so failed runs at
// different times get separate files. The text is empty if the script never produced any output.
void UpdateMode::writeUpdateLog()
{
    const QString card = io()->sdCardPath();
    const QString serial = QString::number(setting(PATH::settings_serialDevice)->get());
    const QString time = Clock::now().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
    const QString file = card + QStringLiteral("/updateLog-BRS%1-%2.txt").arg(serial, time);
    CardPath::appendFile(card, file, errorLog.toLatin1());
}

// Shows the final text of a successful run at once. It starts no process, writes no file and
// leaves the settings untouched.
void UpdateMode::simulateUpdate(const QString& fileName)
{
    detachFileList();
    dialog.hide();
    textLabel.clear();
    progressBar->setValue(100);
    appendOutput(QStringLiteral("Use ") + fileName + QLatin1Char('\n'));
    appendOutput(QStringLiteral("\nStep 1: Updating M4 100%"));
    appendOutput(QStringLiteral("\nStep 2: Verifying M4 100%"));
    appendOutput(QStringLiteral("\nStep 3: Updating Filesystem 100%"));
    appendOutput(QStringLiteral("\nSUCCESS\n\nPlease press the navigation knob to restart"));
    showRebootButton();
    emit fwUpdateDone(true);
}

QStringList UpdateMode::firmwareFileNames(const QString& version)
{
    QStringList names;
    for (const char* article : articleNumbers)
        names << QStringLiteral("%1_%2.hex").arg(QLatin1String(article), version);
    return names;
}

int UpdateMode::firmwareFileCount()
{
    IoManager* layer = io();
    // The card stays mounted after the count. Symbolic links are not counted.
    if (!layer->mountSdCard(true, false))
        return 0;
    return QDir(layer->sdCardPath()).entryList(firmwareFileNames(QStringLiteral("*")), QDir::Files | QDir::NoSymLinks).size();
}

void UpdateMode::updateLanguage()
{
    title.update();
    titleLabel.setText(title.toQString());
}

std::list<TLT::Test> UpdateMode::textLengthTests() const
{
    return {TLT::Test(title, titleRect.size(), 20, QStringLiteral("update mode title"), 0)};
}

// Connects the signals before start(), as the caller needs them for the whole run. The success
// flag is dropped: main is told that the update is over, whatever the result. The screen is a
// child of main, which therefore owns it.
QWidget* newUpdateMode(Main* main, const I18nString& title, const QString& fwFile)
{
    auto* mode = new UpdateMode(main, title);
    ASSERT(QObject::connect(mode, SIGNAL(rebooted()), main, SIGNAL(rebooted())));
    ASSERT(QObject::connect(mode, &UpdateMode::fwUpdateDone, main, [main](bool) { main->fwUpdateDone(); }));
    mode->start(fwFile);
    main->raise();
    return mode;
}
