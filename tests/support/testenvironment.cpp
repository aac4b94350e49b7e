#include "testenvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

// Set by the first test process; its children keep the same directory.
const char RootVariable[] = "BREVANTO_TEST_ROOT";

QTemporaryDir* ownedRoot = nullptr;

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
    ownedRoot = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/brevanto-test-XXXXXX"));
    if (!ownedRoot->isValid())
        fail("make a temporary directory in", QDir::tempPath());
    rootPath() = ownedRoot->path();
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
