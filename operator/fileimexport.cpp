/*
 * Moves logs and the configuration between the device and an SD card, split between an object on
 * the GUI thread and a worker thread. start() fills the worker's fields, prepares the device-side
 * files for the chosen mode and then starts the thread; run() mounts the card, copies, unmounts
 * and clears `success` on failure. The thread's finished() signal leads to copyDone(), which loads
 * an imported configuration, sets the marker and emits close(). The shared fields have no lock, so
 * they are written only before the thread starts, and `success` is read only after it has ended.
 */
#include "operator/fileimexport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include "basics/log.h"
#include "basics/logentries.h"
#include "basics/logentry.h"
#include "basics/safefile.h"
#include "device/iomanager.h"
#include "operator/cardpath.h"
#include "operator/exportpath.h"
#include "settings/settingmanager.h"
#include "widgets/field.h"

namespace {

// One file of a log export. `kind` and `extension` go into the name on the card; `first` and
// `second` are the device files joined into it, in that order.
struct LogStep
{
    const char* kind;
    const char* extension;
    const char* first;
    const char* second;
    bool header;        // none for the debug log
    bool functionCheck; // the function-check header, else the status header
    const char* logLine;
};

// The rows run from top to bottom and the first failure ends the export, so later rows are not
// tried while files already written stay on the card. A row whose two sources are both missing
// counts as done. In each row the "-2" file goes in front of the "-1" file.
const LogStep logSteps[] = {
    {"debug", "zqvx", "debug-2.zqvx", "debug-1.zqvx", false, false, "failed to copy debug log"},
    {"status_A", "txt", "status_A-2.txt", "status_A-1.txt", true, false, "failed to copy status_A log"},
    {"status_B", "txt", "status_B-2.txt", "status_B-1.txt", true, false, "failed to copy status_B log"},
    {"status_C", "txt", "status_C-2.txt", "status_C-1.txt", true, false, "failed to copy status_C log"},
    {"fcheck", "txt", "fcheck-2.txt", "fcheck-1.txt", true, true, "failed to copy fcheck log"},
};

const QString& fcheckHeader()
{
    // Built on the first call and kept, as the header text is searched only once. The result is
    // the one matching column line with its line end put back, because split() removed it.
    static const QString header = [] {
        const QStringList lines = QString::fromStdString(LogEntry::getHeader()).split(QLatin1Char('\n'));
        for (const QString& line : lines)
            if (line.startsWith(QLatin1String("#date\ttime\tsequence\tuid\tfcheck\t")))
                return line + QLatin1Char('\n');
        return QString();
    }();
    return header;
}

LogEntry_Event::EVENT_UID eventOf(CopyMode mode)
{
    switch (mode) {
    case LogExport:
        return LogEntry_Event::LOG_EXPORT;
    case ConfExport:
        return LogEntry_Event::CONF_EXPORT;
    case ConfImport:
        return LogEntry_Event::CONF_IMPORT;
    }
    // Reached only by a value outside the enumeration; it is logged as a log export.
    return LogEntry_Event::LOG_EXPORT;
}

IoManager* io()
{
    return IoManager::instance();
}

// Appends the contents of `source` to `out`; with `dropComments` the lines
// that begin with "#" are left out.
bool appendSource(QSaveFile& out, const QString& source, bool dropComments)
{
    // copyFile() marks a missing source with an empty name, so there is nothing to append and that
    // is no failure.
    if (source.isEmpty())
        return true;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    if (!dropComments) {
        // Reading in blocks of 64 KiB keeps the memory use constant however long the log is.
        while (!in.atEnd()) {
            const QByteArray block = in.read(64 * 1024);
            // read() returns an empty array both at the end and on an error; only error() tells
            // the two apart.
            if (block.isEmpty() && in.error() != QFileDevice::NoError)
                return false;
            // A short write, for instance on a full card, must fail the copy, or a cut-off file
            // would be committed.
            if (out.write(block) != block.size())
                return false;
        }
        return true;
    }
    while (!in.atEnd()) {
        // readLine() keeps the line end, so the lines that pass the test are written unchanged.
        const QByteArray line = in.readLine();
        if (line.startsWith('#'))
            continue;
        if (out.write(line) != line.size())
            return false;
    }
    return true;
}

} // namespace

FIECopyThread::FIECopyThread(CopyMode mode) : mode(mode) {}

FIECopyThread::~FIECopyThread()
{
    // run() uses the members of this object, and destroying a QThread that still runs aborts the
    // program.
    wait();
}

void FIECopyThread::event(const char* text) const
{
    io()->reportStatusMessage(LogEntry_Event(eventOf(mode), text));
}

void FIECopyThread::failEnd()
{
    // The result of this unmount is not looked at, since the transfer has already failed.
    success = false;
    io()->mountSdCard(false, false);
}

void FIECopyThread::unmountAfterCopy(const char* failText)
{
    // A copy counts only once the card is released. When the first unmount fails, the event is
    // written, the transfer is marked as failed and one more attempt is made, whose result changes
    // nothing.
    if (!io()->mountSdCard(false, false)) {
        event(failText);
        success = false;
        io()->mountSdCard(false, false);
    }
}

void FIECopyThread::run()
{
    // Without a card no event is written; only the cleared `success` tells copyDone() of the
    // failure.
    if (!io()->isSdCardInserted()) {
        success = false;
        io()->mountSdCard(false, false);
        return;
    }
    switch (mode) {
    case ConfExport:
        runConfExport();
        break;
    case ConfImport:
        runConfImport();
        break;
    case LogExport:
        runLogExport();
        break;
    }
}

void FIECopyThread::runConfExport()
{
    // The second argument is true in both exports, which write to the card, and false in the
    // import, which only reads from it.
    if (!io()->mountSdCard(true, true)) {
        event("fail mount");
        failEnd();
        return;
    }
    // Without a fresh configuration there is nothing to export; an old copy
    // must not pass for it.
    const QString source = FileImExport::configFile();
    // copyFile() returns true when its sources are missing, so the existence test has to come
    // first.
    if (QFileInfo::exists(source) &&
        copyFile(FileImExport::cardConfigFile(cardPath), source, QString(), QString())) {
        event("success");
        unmountAfterCopy("fail unmount");
        return;
    }
    event("fail copy file /tmp/deviceconfig.xml");
    LOG(1, "failed to copy configuration to sdcard");
    failEnd();
}

void FIECopyThread::runConfImport()
{
    if (!io()->mountSdCard(true, false)) {
        event("fail mount");
        failEnd();
        return;
    }
    const QString source = FileImExport::cardConfigFile(cardPath);
    const QFileInfo info(source);
    // A missing file leaves nothing to copy, and the load that follows
    // fails. One that is there is read only as a plain file of a sane size,
    // inside the card.
    const bool missing = !info.exists() && !info.isSymLink();
    // exists() is false for a link whose target is gone; the isSymLink() test above keeps such a
    // link from passing as a missing file. A file of exactly 1048576 bytes is accepted, one byte
    // more is refused.
    const bool usable = missing || (CardPath::isFileInside(cardPath, source) && info.size() <= maxConfigSize);
    if (!usable)
        LOG(3, "configuration on the card is not a plain file of at most %lld bytes", maxConfigSize);
    // The copy only brings the file to the device. Whether the import succeeded is settled in
    // copyDone(), when the settings are loaded from it.
    if (usable && copyFile(FileImExport::configFile(), source, QString(), QString())) {
        event("success");
        unmountAfterCopy("fail unmount");
        return;
    }
    event("fail copy file /tmp/deviceconfig.xml");
    LOG(1, "failed to copy configuration from sdcard");
    failEnd();
}

void FIECopyThread::runLogExport()
{
    if (!io()->mountSdCard(true, true)) {
        event("failed to mount SD card");
        failEnd();
        return;
    }
    const ExportPath path(cardPath, QStringLiteral("brs"), deviceType, serialNumber);
    const QString logDirectory = dataDirectory + QLatin1Char('/');
    // The four-argument arg() fills all places in one pass, so a "%1" inside a serial number or
    // version would not be replaced again.
    const QString statusHeader = QStringLiteral("#%1\t%2\t%3\n\n%4")
                                     .arg(deviceType, serialNumber, softwareVersion,
                                          QString::fromStdString(LogEntry::getHeader()));
    for (const LogStep& step : logSteps) {
        // Three cases: no header for the debug log, which also keeps its "#" lines; the single
        // column line for fcheck; the device line plus the full log header for the status logs.
        const QString header = !step.header ? QString() : step.functionCheck ? fcheckHeader() : statusHeader;
        const QString kind = QLatin1String(step.kind);
        const QString extension = QLatin1String(step.extension);
        if (!copyFile(path.filePath(kind, extension), logDirectory + QLatin1String(step.first),
                      logDirectory + QLatin1String(step.second), header)) {
            LOG(1, "%s", step.logLine);
            const QByteArray text = "failed to copy " + kind.toLatin1() + '.' + extension.toLatin1();
            event(text.constData());
            failEnd();
            return;
        }
    }
    // Here "success" is logged only after the unmount worked, whereas the configuration transfers
    // log it after the copy and add a second event when the unmount fails.
    if (io()->mountSdCard(false, false)) {
        event("success");
    } else {
        event("failed to unmount SD card");
        success = false;
        io()->mountSdCard(false, false);
    }
}

bool FIECopyThread::isAllowedTarget(const QString& target) const
{
    // The data directory is allowed besides the card because an import writes its target there. A
    // null result of confine() counts as a refusal.
    return !CardPath::confine(cardPath, target).isNull() || !CardPath::confine(dataDirectory, target).isNull();
}

// Checks the sources, then the target, then creates the directory, and only then writes. Data goes
// to the temporary file of QSaveFile until the commit, so a failure before that leaves an earlier
// target file as it was. The names are taken by value because missing sources are cleared below.
bool FIECopyThread::copyFile(QString target, QString first, QString second, const QString& header) const
{
    // Symbolic links are never followed: a log or card file that is one
    // counts as missing.
    for (QString* source : {&first, &second}) {
        const QFileInfo info(*source);
        if (!info.exists() || info.isSymLink() || !info.isFile())
            source->clear();
    }
    // This comes before the target is checked, so with no source neither a file nor a directory is
    // created.
    if (first.isEmpty() && second.isEmpty())
        return true;

    const QStringList parts = target.split(QLatin1Char('/'));
    // A name without a "/" gives one part and has no directory to work with.
    if (parts.size() < 2) {
        LOG(3, "Wrong target");
        return false;
    }
    const QString directory = target.left(target.lastIndexOf(QLatin1Char('/')));
    // Must stay ahead of the mkdir() below, otherwise a directory could be created outside the two
    // allowed places.
    if (!isAllowedTarget(target) || QFileInfo(target).isSymLink()) {
        LOG(3, "target outside the card: %s", target.toUtf8().constData());
        return false;
    }
    if (!QFileInfo(directory).isDir()) {
        const QFileInfo dirInfo(directory);
        const QString parent = dirInfo.path();
        // Only the last level is created: for "/card/a/x.txt" a missing "a" is made if "/card"
        // exists, but for "/card/a/b/x.txt" a missing "a" is an error.
        if (QFileInfo(parent).isDir()) {
            if (!QDir(parent).mkdir(dirInfo.fileName())) {
                LOG(3, "Failed to create %s in %s", dirInfo.fileName().toUtf8().constData(),
                    parent.toUtf8().constData());
                return false;
            }
        } else {
            LOG(3, "%s doesn't exist", directory.toUtf8().constData());
            return false;
        }
    }

    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        LOG(3, "failed to open %s errorstring %s", target.toUtf8().constData(),
            out.errorString().toUtf8().constData());
        return false;
    }
    // One flag for both effects: the new header replaces the "#" lines of the sources, so those
    // are dropped exactly when a header is written.
    const bool withHeader = !header.isEmpty();
    if (withHeader) {
        const QByteArray bytes = header.toLatin1();
        if (out.write(bytes) != bytes.size()) {
            out.cancelWriting();
            return false;
        }
    }
    // The || keeps the order of the sources and skips the second once the first has failed.
    if (!appendSource(out, first, withHeader) || !appendSource(out, second, withHeader)) {
        out.cancelWriting();
        LOG(3, "failed to write %s", target.toUtf8().constData());
        return false;
    }
    QString error;
    if (!SafeFile::commit(out, &error)) {
        LOG(3, "failed to write %s: %s", target.toUtf8().constData(), error.toUtf8().constData());
        return false;
    }
    return true;
}

FileImExport::FileImExport(QObject* parent, CopyMode mode, Field* field)
    : QObject(parent), cpThread(mode), mode(mode), field(field)
{
    // finished() is emitted by the worker while this object belongs to the thread that created it,
    // so the slot is queued and copyDone() runs there, not in the worker.
    ASSERT(connect(&cpThread, SIGNAL(finished()), this, SLOT(copyDone())));
}

FileImExport::~FileImExport()
{
    // Waits while all members still exist.
    cpThread.wait();
}

QString FileImExport::configFile()
{
    // Never the shared temporary directory: the file holds the device's
    // settings.
    return io()->dataDirectory() + QStringLiteral("/deviceconfig.xml");
}

QString FileImExport::cardConfigFile(const QString& cardPath)
{
    return cardPath + QStringLiteral("/brs_conf.xml");
}

void FileImExport::start()
{
    IoManager* layer = io();
    // What the worker needs of the text store and the settings is read here,
    // on the GUI thread.
    const ExportPath device = ExportPath::forDevice(layer->sdCardPath());
    cpThread.cardPath = device.root;
    cpThread.deviceType = device.deviceType;
    cpThread.serialNumber = device.serialNumber;
    cpThread.dataDirectory = layer->dataDirectory();
    cpThread.softwareVersion = layer->softwareVersion;

    switch (mode) {
    case LogExport:
        // Has to happen before the worker starts to read the log files.
        layer->flushLogs();
        break;
    case ConfExport: {
        LOG(1, "saving");
        const QString configFile = FileImExport::configFile();
        // A stale copy must never be exported in place of the current one.
        QFile::remove(configFile);
        // With the old file gone, a save that leaves no file makes runConfExport() fail instead of
        // exporting something else.
        CHECK_CALL(! global::settingManager->saveXML(configFile, true ));
        break;
    }
    case ConfImport:
        // Only what this import copies from the card may be loaded.
        QFile::remove(configFile());
        break;
    }
    // Comes last: from here on the worker reads the fields filled above.
    cpThread.start(QThread::InheritPriority);
}

void FileImExport::copyDone()
{
    bool ok = cpThread.success;
    // The settings are touched only after a good copy, and an import counts as done only if they
    // also load.
    if (mode == ConfImport && ok)
        ok = global::settingManager->loadXML(configFile(), true);
    done = ok;
    if (field)
        field->setMarker(ok ? Field::Done : Field::Failed);
    // The owner may delete this object on close(), so the result and the marker are set before it
    // and nothing follows it.
    emit close();
}
