#include "testenvironment.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Set by the first test process; its children keep the same directory.
const char RootVariable[] = "BREVANTO_TEST_ROOT";

QTemporaryDir* ownedRoot = nullptr;

// Private directories are named after the program's process id; the file
// `owner` inside holds the process's start time, so a directory whose id
// went to another process is still known as stale.
const char RootPrefix[] = "brevanto-test-";
const char OwnerFile[] = "owner";

// The start time of process `pid` (field 22 of /proc/<pid>/stat, in clock
// ticks since boot); empty when there is no such process.
QByteArray startTimeOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray line = stat.readAll();
    // The command name in brackets may hold blanks; the fields follow it.
    const int end = line.lastIndexOf(')');
    if (end < 0)
        return QByteArray();
    const QList<QByteArray> fields = line.mid(end + 2).split(' ');
    // Field 3 is the first after the name.
    return fields.size() > 19 ? fields.at(19) : QByteArray();
}

bool running(qint64 pid, const QString& dir)
{
    if (pid <= 0)
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    // A directory still being made has no owner file yet: its process is
    // alive, so it stays.
    QFile owner(dir + QLatin1Char('/') + QLatin1String(OwnerFile));
    if (!owner.open(QIODevice::ReadOnly))
        return true;
    const QByteArray recorded = owner.readAll().trimmed();
    const QByteArray now = startTimeOf(pid);
    return now.isEmpty() || recorded.isEmpty() || now == recorded;
}

QString& rootPath()
{
    static QString path;
    return path;
}

void fail(const char* what, const QString& path)
{
    std::fprintf(stderr, "test environment: cannot %s %s\n", what, qPrintable(path));
    std::fflush(stderr);
    std::_Exit(1);
}

void pointInto(const char* variable, const QString& sub)
{
    const QString path = rootPath() + QLatin1Char('/') + sub;
    if (!QDir().mkpath(path))
        fail("make", path);
    // Qt wants the runtime directory, and the data directory is, private.
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        fail("restrict", path);
    qputenv(variable, QFile::encodeName(path));
}

void setUp()
{
    const QString inherited = qEnvironmentVariable(RootVariable);
    if (!inherited.isEmpty() && QDir(inherited).exists()) {
        rootPath() = inherited;
        return;
    }
    // What programs killed by a time-out or a crash left behind.
    TestEnvironment::removeStaleRoots(QDir::tempPath());
    const qint64 pid = QCoreApplication::applicationPid();
    ownedRoot = new QTemporaryDir(QDir::tempPath() + QLatin1Char('/') + QLatin1String(RootPrefix)
                                  + QString::number(pid) + QStringLiteral("-XXXXXX"));
    if (!ownedRoot->isValid())
        fail("make a temporary directory in", QDir::tempPath());
    rootPath() = ownedRoot->path();
    QFile owner(rootPath() + QLatin1Char('/') + QLatin1String(OwnerFile));
    if (!owner.open(QIODevice::WriteOnly) || owner.write(startTimeOf(pid) + '\n') < 0 || !owner.flush())
        fail("write", owner.fileName());
    owner.close();
    qputenv(RootVariable, QFile::encodeName(rootPath()));
    pointInto("BREVANTO_DATA_DIR", QStringLiteral("data"));
    pointInto("HOME", QStringLiteral("home"));
    pointInto("XDG_CONFIG_HOME", QStringLiteral("config"));
    pointInto("XDG_DATA_HOME", QStringLiteral("share"));
    pointInto("XDG_CACHE_HOME", QStringLiteral("cache"));
    pointInto("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
}

void tearDown()
{
    delete ownedRoot;
    ownedRoot = nullptr;
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(setUp)
Q_DESTRUCTOR_FUNCTION(tearDown)

namespace TestEnvironment {

QString root()
{
    return rootPath();
}

QStringList removeStaleRoots(const QString& tempDir)
{
    static const QRegularExpression name(QStringLiteral("^%1(\\d+)-[^/]+$").arg(QLatin1String(RootPrefix)));
    QStringList removed;
    const QFileInfoList entries =
        QDir(tempDir).entryInfoList({QLatin1String(RootPrefix) + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        const QRegularExpressionMatch m = name.match(entry.fileName());
        // Only our own: another user's directories are theirs to keep.
        if (!m.hasMatch() || entry.isSymLink() || entry.ownerId() != ::getuid())
            continue;
        const QString path = entry.absoluteFilePath();
        if (path == rootPath() || running(m.captured(1).toLongLong(), path))
            continue;
        if (QDir(path).removeRecursively())
            removed << path;
    }
    return removed;
}

QString screenshotDir()
{
    QString dir = qEnvironmentVariable("BREVANTO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(BREVANTO_TEST_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir;
}

QString screenshotPath(const QString& name)
{
    return screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png");
}

} // namespace TestEnvironment
