// The private directory every test program gets, and what happens to the
// directories of programs that were killed before they could remove theirs.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testenvironment.h"

namespace {

// Set in the copy of this program that waits to be killed.
const char KillMe[] = "BREVANTO_TEST_KILL_ME";

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void makeRoot(const QString& path, const QByteArray& owner)
{
    QVERIFY(QDir().mkpath(path + QStringLiteral("/data")));
    if (owner.isNull())
        return;
    QFile f(path + QStringLiteral("/owner"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write(owner) == owner.size());
}

// A process id that no process has now: a child that has ended and been
// reaped.
qint64 deadPid()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// The private directories in `dir`, by name.
QStringList roots(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("brevanto-test-*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestTestEnvironment : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The copy started by killedProgramsLeaveNothingBehind: stays
        // until it is killed.
        if (qEnvironmentVariableIsSet(KillMe))
            for (;;)
                QThread::sleep(1);
    }

    // Named after this process, with its start time inside, and where the
    // data directory points.
    void ownDirectory()
    {
        const QString root = TestEnvironment::root();
        QVERIFY(QFileInfo(root).fileName().startsWith(
            QStringLiteral("brevanto-test-%1-").arg(QCoreApplication::applicationPid())));
        QCOMPARE(qEnvironmentVariable("BREVANTO_DATA_DIR"), root + QStringLiteral("/data"));
        QVERIFY(!readFile(root + QStringLiteral("/owner")).trimmed().isEmpty());
        // Our own directory is never stale.
        QVERIFY(!TestEnvironment::removeStaleRoots(QFileInfo(root).path()).contains(root));
        QVERIFY(QDir(root).exists());
    }

    void staleDirectoriesOnly()
    {
        const QString dir = TestEnvironment::root() + QStringLiteral("/tmp-stale");
        const QString pid = QString::number(QCoreApplication::applicationPid());
        const QByteArray ourStart = readFile(TestEnvironment::root() + QStringLiteral("/owner"));
        const QString dead = dir + QStringLiteral("/brevanto-test-%1-aaaaaa").arg(deadPid());
        const QString reused = dir + QStringLiteral("/brevanto-test-%1-bbbbbb").arg(pid);
        const QString live = dir + QStringLiteral("/brevanto-test-%1-cccccc").arg(pid);
        const QString beingMade = dir + QStringLiteral("/brevanto-test-%1-dddddd").arg(pid);
        makeRoot(dead, "1\n");
        // The process id went to another process: another start time.
        makeRoot(reused, "1\n");
        makeRoot(live, ourStart);
        makeRoot(beingMade, QByteArray());
        // Not ours: another program's, or of the form before process ids.
        makeRoot(dir + QStringLiteral("/brevanto-test-Ab12Cd"), "1\n");
        makeRoot(dir + QStringLiteral("/other-1-aaaaaa"), "1\n");
        QFile file(dir + QStringLiteral("/brevanto-test-1-file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        QStringList removed = TestEnvironment::removeStaleRoots(dir);
        removed.sort();
        QStringList stale{dead, reused};
        stale.sort();
        QCOMPARE(removed, stale);
        QCOMPARE(roots(dir), (QStringList{QStringLiteral("brevanto-test-%1-cccccc").arg(pid),
                                          QStringLiteral("brevanto-test-%1-dddddd").arg(pid),
                                          QStringLiteral("brevanto-test-Ab12Cd")}));
        QVERIFY(QFile::exists(dir + QStringLiteral("/other-1-aaaaaa")));
        QVERIFY(QFile::exists(file.fileName()));
    }

    // A copy of this program killed while it runs leaves its directory;
    // the next program to start removes it.
    void killedProgramsLeaveNothingBehind()
    {
        const QString dir = TestEnvironment::root() + QStringLiteral("/tmp-killed");
        QVERIFY(QDir().mkpath(dir));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("BREVANTO_TEST_ROOT"));
        env.insert(QStringLiteral("TMPDIR"), dir);

        QProcess victim;
        QProcessEnvironment victimEnv = env;
        victimEnv.insert(QString::fromLatin1(KillMe), QStringLiteral("1"));
        victim.setProcessEnvironment(victimEnv);
        victim.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(victim.waitForStarted());
        const QString name = QStringLiteral("brevanto-test-%1-").arg(victim.processId());
        // Until the copy has made its directory and written its owner.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000
               && (roots(dir).size() != 1 || readFile(dir + '/' + roots(dir).first() + "/owner").isEmpty()))
            QThread::msleep(10);
        QCOMPARE(roots(dir).size(), 1);
        QVERIFY(roots(dir).first().startsWith(name));
        QVERIFY(::kill(pid_t(victim.processId()), SIGKILL) == 0);
        QVERIFY(victim.waitForFinished());
        QCOMPARE(victim.exitStatus(), QProcess::CrashExit);
        QCOMPARE(roots(dir).size(), 1);

        QProcess next;
        next.setProcessEnvironment(env);
        next.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-functions")});
        QVERIFY(next.waitForFinished());
        QCOMPARE(next.exitCode(), 0);
        QVERIFY(next.readAllStandardOutput().contains("ownDirectory"));
        QCOMPARE(roots(dir), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestTestEnvironment)
#include "tst_testenvironment.moc"
