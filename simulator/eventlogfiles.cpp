#include "simulator/eventlogfiles.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <atomic>
#include <fcntl.h>
#include <unistd.h>

#include "basics/log.h"
#include "basics/logentries.h"
#include "basics/logentry.h"

namespace {

// The copy thread writes its transfer events while the GUI thread writes
// others: one writer at a time, also around the turnover.
QMutex& writerLock()
{
    static QMutex lock;
    return lock;
}

bool appendLine(const QString& directory, const char* kind, const QByteArray& line)
{
    const QString current = directory + QLatin1Char('/') + EventLogFiles::fileName(kind, "txt", 1);
    const QFileInfo info(current);
    // A link or a directory in place of a log is left alone.
    if (info.isSymLink() || (info.exists() && !info.isFile()))
        return false;
    if (info.exists() && info.size() + line.size() > EventLogFiles::maxFileSize) {
        const QString previous = directory + QLatin1Char('/') + EventLogFiles::fileName(kind, "txt", 2);
        const QFileInfo old(previous);
        if (old.isSymLink() || (old.exists() && !old.isFile()))
            return false;
        QFile::remove(previous);
        if (!QFile::rename(current, previous))
            return false;
    }
    // Created private to the user, as the settings file is; the event log
    // names settings changes and service actions.
    const int fd = ::open(QFile::encodeName(current).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    const bool written = file.write(line) == line.size() && file.flush();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

} // namespace

namespace EventLogFiles {

QString fileName(const char* kind, const char* extension, int part)
{
    return QStringLiteral("%1-%2.%3").arg(QLatin1String(kind)).arg(part).arg(QLatin1String(extension));
}

bool append(const QString& directory, const LogEntry& entry)
{
    static const char* const statusLogs[] = {"status_A", "status_B", "status_C"};
    const int statusClass = entry.getLevel();
    const QByteArray line = QByteArray::fromStdString(entry.getLine()) + '\n';
    bool ok = true;
    {
        QMutexLocker locked(&writerLock());
        if (statusClass >= 0 && statusClass <= 2)
            ok = appendLine(directory, statusLogs[statusClass], line);
        if (dynamic_cast<const LogEntry_FCheck*>(&entry))
            ok = appendLine(directory, "fcheck", line) && ok;
    }
    static std::atomic<bool> reported{false};
    if (!ok && !reported.exchange(true))
        LOG(3, "cannot write the event log files in %s", directory.toUtf8().constData());
    return ok;
}

} // namespace EventLogFiles
