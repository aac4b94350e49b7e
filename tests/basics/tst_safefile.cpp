// Files written whole or not at all, read only when regular, kept aside
// under a dated name.
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "basics/safefile.h"
#include "fakeclock.h"

namespace {

// A file that cannot be opened gives an empty array, so a missing file and an empty one look alike
// to the comparisons below. A symbolic link is followed.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Prepares fixtures without going through SafeFile. The result tells that QFile took all the
// bytes; being buffered, they may reach the disk as late as the destruction of f.
bool writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

} // namespace

class TestSafeFile : public QObject
{
    Q_OBJECT
private:
    // init() makes a fresh directory for each test function and data row, and cleanup() removes it
    // with its contents, so the tests can reuse names such as "file".
    std::unique_ptr<QTemporaryDir> dir;
    QString path(const QString& name) const { return dir->path() + "/" + name; }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }
    void cleanup() { dir.reset(); }

    // On a full disk the buffered bytes fail only when flushed; the old
    // file must stay whole. Needs a small filesystem of its own: root only.
    void fullDiskKeepsOldFile_data()
    {
        QTest::addColumn<int>("size");
        // 3000 bytes can be accepted by write() and fail later on the flush. 200000 bytes exceed
        // even the whole filesystem of 65536 bytes.
        QTest::newRow("fits the write buffer") << 3000;
        QTest::newRow("larger than the buffer") << 200000;
    }
    void fullDiskKeepsOldFile()
    {
        QFETCH(int, size);
        if (::geteuid() != 0)
            QSKIP("mounting a small filesystem needs root");
        const QString mnt = path("small");
        QVERIFY(QDir().mkdir(mnt));
        if (::mount("tmpfs", QFile::encodeName(mnt).constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("cannot mount a small filesystem here");
        const QString file = mnt + "/file";
        // From here to umount() nothing may leave the function early, as a failing QVERIFY would,
        // or the mount would stay behind inside the temporary directory. Results are therefore
        // kept in variables and judged afterwards.
        const bool oldWritten = writeAll(file, "old contents");
        // Fill the rest of it.
        QFile fill(mnt + "/fill");
        bool filled = fill.open(QIODevice::WriteOnly);
        const QByteArray block(4096, 'f');
        // The flush sends each block of 4096 bytes to the filesystem at once, so the loop ends at
        // the first block that no longer fits. The variable filled still says just that the file
        // could be opened.
        while (filled && fill.write(block) == block.size() && fill.flush()) {
        }
        fill.close();
        QString error;
        const bool written = SafeFile::write(file, QByteArray(size, 'n'), &error);
        const QByteArray after = readAll(file);
        // Contents and names are taken while the filesystem is mounted; after umount() the mount
        // point is an empty directory again.
        const QStringList entries = QDir(mnt).entryList(QDir::Files);
        ::umount(QFile::encodeName(mnt).constData());
        QVERIFY(oldWritten && filled);
        QVERIFY(!written);
        QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(error));
        QCOMPARE(after, QByteArray("old contents"));
        // A temporary file left over from the failed write would show up as a third name.
        QCOMPARE(entries, (QStringList{"file", "fill"}));
    }

    void writeReplacesWholeFile()
    {
        const QString file = path("file");
        QVERIFY(writeAll(file, "old"));
        QString error;
        QVERIFY(SafeFile::write(file, "new contents", &error, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(readAll(file), QByteArray("new contents"));
        // Each hex digit of QFileDevice::Permissions stands for one class of user: 0x0070 is the
        // group and 0x0007 everybody else. Both must be empty, whatever rights the old file had
        // from writeAll().
        QCOMPARE(int(QFile::permissions(file) & 0x0077), 0);
    }

    // Nothing but a regular file is written to or read from.
    void onlyRegularFiles_data()
    {
        QTest::addColumn<QString>("kind");
        // The result expected when links are not followed; the test derives the other case from
        // it.
        QTest::addColumn<int>("readResult");
        QTest::newRow("missing") << "missing" << int(SafeFile::NotFound);
        QTest::newRow("regular") << "regular" << int(SafeFile::Read);
        QTest::newRow("link to a regular file") << "link" << int(SafeFile::NotRegular);
        QTest::newRow("FIFO") << "fifo" << int(SafeFile::NotRegular);
        QTest::newRow("directory") << "directory" << int(SafeFile::NotRegular);
        // Eleven bytes against a bound of ten. The "regular" row holds exactly ten and is read, so
        // the bound itself is still allowed.
        QTest::newRow("one byte over the bound") << "large" << int(SafeFile::TooLarge);
    }
    void onlyRegularFiles()
    {
        QFETCH(QString, kind);
        QFETCH(int, readResult);
        const QString file = path("entry");
        const QString target = path("target");
        // Made for all rows, so that the end of the test can show that nothing was written through
        // the link.
        QVERIFY(writeAll(target, "target"));
        if (kind == "regular")
            QVERIFY(writeAll(file, "0123456789"));
        if (kind == "large")
            QVERIFY(writeAll(file, "0123456789A"));
        if (kind == "link")
            QVERIFY(QFile::link(target, file));
        // No writer opens the FIFO. A read() that opened it in blocking mode would hang the test
        // here instead of failing it.
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        if (kind == "directory")
            QVERIFY(QDir().mkdir(file));

        QByteArray data;
        QCOMPARE(int(SafeFile::read(file, 10, data)), readResult);
        // Asked to, a link is followed to the regular file behind it.
        QByteArray followed;
        const int viaLink = SafeFile::read(file, 10, followed, nullptr, SafeFile::FollowLinks);
        // Following changes the result of the link row alone: its target has 6 bytes, within the
        // bound of 10. A directory or FIFO stays NotRegular.
        QCOMPARE(viaLink, kind == "link" ? int(SafeFile::Read) : readResult);
        if (kind == "link")
            QCOMPARE(followed, QByteArray("target"));
        // A file that is too large must leave data empty too, not filled with its first ten bytes.
        QCOMPARE(data, readResult == SafeFile::Read ? QByteArray("0123456789") : QByteArray());
        // Link, FIFO and directory are refused by write(). The missing file is created and the
        // large one replaced, since the read bound plays no part in writing.
        const bool other = readResult == SafeFile::NotRegular;
        QCOMPARE(SafeFile::kindOf(file) == SafeFile::Other, other);
        QString error;
        QCOMPARE(SafeFile::write(file, "written", &error), !other);
        QCOMPARE(readAll(target), QByteArray("target"));
        if (other)
            QCOMPARE(error, QString("not a regular file"));
    }

    void setAsideNamesTheTime()
    {
        // With the clock held at 03:04:05 on 2 January 2026 the stamp is 20260102-030405, and all
        // three calls fall into the same second.
        FakeClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        const QString file = path("brSettings.xml");
        QVERIFY(writeAll(file, "first"));
        QCOMPARE(SafeFile::setAside(file), file + ".damaged-20260102-030405");
        QVERIFY(writeAll(file, "second"));
        QCOMPARE(SafeFile::setAside(file), file + ".damaged-20260102-030405-2");
        // The link points nowhere, so a test for existence that follows links would find nothing
        // to move. The link itself has to be renamed.
        QVERIFY(QFile::link(path("nowhere"), file));
        QCOMPARE(SafeFile::setAside(file), file + ".damaged-20260102-030405-3");
        QCOMPARE(readAll(file + ".damaged-20260102-030405"), QByteArray("first"));
        QCOMPARE(readAll(file + ".damaged-20260102-030405-2"), QByteArray("second"));
        QVERIFY(QFileInfo(file + ".damaged-20260102-030405-3").isSymLink());
        QCOMPARE(SafeFile::kindOf(file), SafeFile::Missing);
        QString error;
        // With nothing left at the path there is no copy to name: the result is a null string and
        // the reason goes into error.
        QVERIFY(SafeFile::setAside(file, &error).isNull());
        QVERIFY(!error.isEmpty());
    }

    // A file damaged at every start, or set aside many times in one second:
    // the newest copies stay, names never run out, and nothing but this
    // file's copies is touched (a link goes, what it points to stays).
    void setAsideKeepsTheNewestCopies()
    {
        FakeClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        const QString file = path("brSettings.xml");
        const QString base = file + ".damaged-20260102-030405";
        QVERIFY(writeAll(path("outside"), "outside"));
        // Its stamp is a year older than the others, so this link is the first copy to go.
        QVERIFY(QFile::link(path("outside"), file + ".damaged-20250101-000000"));
        // Near misses of the naming scheme: no time stamp, something after the stamp, another
        // file's copy, and the number 0, which the numbering does not produce as it goes from no
        // number to 2.
        const QStringList strangers = {"brSettings.xml.damaged-notes", "brSettings.xml.damaged-20260102-030405.txt",
                                       "calibration.bin.damaged-20260102-030405", "brSettings.xml.damaged-20260102-030405-0"};
        for (const QString& name : strangers)
            QVERIFY(writeAll(path(name), "stranger"));
        for (int i = 1; i <= 150; ++i) {
            QVERIFY(writeAll(file, "copy " + QByteArray::number(i)));
            QString error;
            const QString kept = SafeFile::setAside(file, &error);
            // Once old copies are removed, low numbers are free again, yet numbering must go on
            // above the highest: round 150 gives "-150", not the bare name.
            QCOMPARE(kept, i == 1 ? base : base + "-" + QString::number(i));
            QVERIFY(error.isEmpty());
        }
        auto copies = [&] {
            // QDir::System is needed to list links that point nowhere. The pattern also catches
            // two of the strangers, which are taken out by name.
            QStringList names = QDir(dir->path()).entryList({"brSettings.xml.damaged-2*"}, QDir::AllEntries | QDir::System);
            for (const QString& name : strangers)
                names.removeOne(name);
            return names;
        };
        // The names come sorted as text, which agrees with the numbers here because all have three
        // digits.
        QCOMPARE(copies(), (QStringList{"brSettings.xml.damaged-20260102-030405-146",
                                        "brSettings.xml.damaged-20260102-030405-147",
                                        "brSettings.xml.damaged-20260102-030405-148",
                                        "brSettings.xml.damaged-20260102-030405-149",
                                        "brSettings.xml.damaged-20260102-030405-150"}));
        QCOMPARE(readAll(base + "-150"), QByteArray("copy 150"));
        QCOMPARE(readAll(path("outside")), QByteArray("outside"));
        for (const QString& name : strangers)
            QCOMPARE(readAll(path(name)), QByteArray("stranger"));

        // A later second starts without a number; the oldest copy goes.
        clock.advance(1);
        QVERIFY(writeAll(file, "later"));
        QCOMPARE(SafeFile::setAside(file), file + ".damaged-20260102-030406");
        QCOMPARE(copies().size(), SafeFile::KeptAsideCopies);
        QVERIFY(!QFileInfo::exists(base + "-146"));

        // A clock set back: the copy just made stays all the same.
        clock.advance(-3600);
        QVERIFY(QFile::link(path("nowhere"), file));
        const QString early = SafeFile::setAside(file);
        // 03:04:06 less 3600 seconds is 02:04:06. This stamp sorts before the four remaining
        // copies, so removing the oldest by name alone would take the copy just made.
        QCOMPARE(early, file + ".damaged-20260102-020406");
        QVERIFY(QFileInfo(early).isSymLink());
        QCOMPARE(copies().size(), SafeFile::KeptAsideCopies);
        // And the place is free for the save that follows.
        QVERIFY(SafeFile::write(file, "saved"));
        QCOMPARE(readAll(file), QByteArray("saved"));
    }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
