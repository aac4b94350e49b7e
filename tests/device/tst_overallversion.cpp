// The version table.

#include <QtTest>

#include "device/overallversion.h"
#include "testiomanager.h"

// Checks how OverallVersion::get() turns a version string and an m4 string into a name and an
// approval flag, and how nameFromVersion() derives a name from the version alone. Qt Test runs
// init() and cleanup() around each data row, so a row starts with an empty data directory and an
// empty log. A test either leaves that directory empty or fills it through writeTable() before it
// calls get(). The io object is not passed to get(), yet the warnings arrive in io->lines, where
// the tests count and compare them.
class TestOverallVersion : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nameFromVersion_data();
    void nameFromVersion();
    void missingFileLenient();
    void missingFileStrict();
    void embeddedTableMatchesFirstPart();
    void embeddedTableRows();
    void table_data();
    void table();

private:
    void writeTable(const QByteArray& content);

    TestIoManager* io = nullptr;
    QTemporaryDir* dir = nullptr;
    QByteArray savedDataDir;
};

// The old value of the variable is read before it is overwritten, because cleanup() puts it back
// from savedDataDir.
void TestOverallVersion::init()
{
    io = new TestIoManager(QString());
    io->echo = false;
    dir = new QTemporaryDir();
    savedDataDir = qgetenv("BREVANTO_DATA_DIR");
    qputenv("BREVANTO_DATA_DIR", QFile::encodeName(dir->path()));
}

void TestOverallVersion::cleanup()
{
    qputenv("BREVANTO_DATA_DIR", savedDataDir);
    delete dir;
    delete io;
}

// Writes raw bytes without text translation, so tabs and CR LF reach the parser unchanged. The
// QFile destructor flushes and closes the file on return, before the caller runs get().
void TestOverallVersion::writeTable(const QByteArray& content)
{
    QFile file(dir->filePath(QStringLiteral("version")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Underscores become points, and a dash suffix is replaced by "M": 2_0_15-14-g6f714d5ec gives
// 2.0.15M. Text from the first point on is dropped first, so the dash in 2_0.1-3 adds no "M".
void TestOverallVersion::nameFromVersion_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("name");
    QTest::newRow("2_1") << "2_1" << "2.1";
    QTest::newRow("local build") << "2_0_15-14-g6f714d5ec" << "2.0.15M";
    QTest::newRow("build identifier") << "2_0_19.47a1d3ce" << "2.0.19";
    QTest::newRow("dash after the point") << "2_0.1-3" << "2.0";
}

void TestOverallVersion::nameFromVersion()
{
    QFETCH(QString, version);
    QFETCH(QString, name);
    QCOMPARE(OverallVersion::nameFromVersion(version), name);
}

void TestOverallVersion::missingFileLenient()
{
    const OverallVersion v = OverallVersion::get(true, QStringLiteral("2_1"), QString());
    QCOMPARE(v.name, QStringLiteral("2.1"));
    QVERIFY(v.approved);
    QCOMPARE(io->lines.size(), 1);
    QCOMPARE(io->lines[0].level, 3u);
    QVERIFY(io->lines[0].message.startsWith("\"Could not open version file ("));
    QVERIFY(io->lines[0].message.contains("errno=2,'No such file or directory'"));
    // The location begins with the full signature of get(), so changing its parameters or return
    // type breaks this comparison.
    QVERIFY(io->lines[0].location.startsWith(
        "[static OverallVersion OverallVersion::get(bool, const QString&, const QString&), "));
}

// Without leniency there is no fallback to a name built from the version: the result is "-" and
// not approved.
void TestOverallVersion::missingFileStrict()
{
    const OverallVersion v = OverallVersion::get(false, QStringLiteral("2_0_19.47a1d3ce"), QStringLiteral("6383"));
    QCOMPARE(v.name, QStringLiteral("-"));
    QVERIFY(!v.approved);
    QCOMPARE(io->lines.size(), 1);
}

void TestOverallVersion::embeddedTableMatchesFirstPart()
{
    OverallVersion v = OverallVersion::get(true, QStringLiteral("2_0_19"), QStringLiteral("anything"));
    QCOMPARE(v.name, QStringLiteral("2.0.19"));
    // The lenient fallback would approve the version, as in missingFileLenient(), so a false flag
    // shows that a table row was matched.
    QVERIFY(!v.approved);
    v = OverallVersion::get(true, QStringLiteral("1_3"), QString());
    QCOMPARE(v.name, QStringLiteral("1.3"));
    QVERIFY(v.approved);
}

void TestOverallVersion::embeddedTableRows()
{
    OverallVersion::get(true, QString(), QString()); // registers the resource
    QFile file(QStringLiteral(":version"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines[0].simplified(), QByteArray("#name arm m4 [approved]"));
    QStringList names;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> columns = line.simplified().split(' ');
        if (line.simplified().isEmpty() || line.startsWith('#'))
            continue;
        QVERIFY2(columns.size() == 3 || columns.size() == 4, line.constData());
        // A row starting with 2_1. would match the version 2_1 in lenient mode, and
        // missingFileLenient() would then no longer reach the fallback.
        QVERIFY(!columns[1].startsWith("2_1."));
        // The star marks a row with a fourth column, so one string carries both name and approval
        // into the checks below.
        names << QString::fromLatin1(columns[0]) + (columns.size() == 4 ? QStringLiteral("*") : QString());
    }
    QCOMPARE(names.size(), 21);
    QCOMPARE(names.first(), QStringLiteral("1.3*"));
    QCOMPARE(names.last(), QStringLiteral("test.tag"));
    // Covers indexes 1 to 19; the first and last of the 21 names are checked above.
    for (int i = 1; i < 20; ++i)
        QVERIFY2(names[i].startsWith(QStringLiteral("2.0.")) && !names[i].endsWith('*'), qPrintable(names[i]));
}

// In the long comment row, the line starts with "#" and 108 x. The first 99 bytes take "#" and 98
// x, which leaves 10 x and " y" as a two-column row.
void TestOverallVersion::table_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<bool>("lenient");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("m4");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("approved");
    QTest::addColumn<QByteArray>("warning");

    const QByteArray rows = "# comment\n"
                            "\n"
                            "1.0 1_0.aa 100 approved\n"
                            "1.1 1_1.bb 110\n"
                            "1.2 1_1.cc 120 approved\n";
    QTest::newRow("exact match") << rows << false << "1_0.aa" << "100" << "1.0" << true << QByteArray();
    QTest::newRow("firmware differs") << rows << false << "1_0.aa" << "101" << "-" << false << QByteArray();
    // Lenient mode compares only the part before the point and ignores m4, so 1_1.cc with 120
    // already matches the 1_1.bb row with 110.
    QTest::newRow("first matching row wins") << rows << true << "1_1.cc" << "120" << "1.1" << false << QByteArray();
    QTest::newRow("lenient without match") << rows << true << "3_2" << "" << "3.2" << true << QByteArray();
    QTest::newRow("Approved in another case")
        << QByteArray("1.0 1_0.aa 100 Approved\n") << false << "1_0.aa" << "100" << "1.0" << false << QByteArray();
    QTest::newRow("tabs, blank runs, CR LF")
        << QByteArray(" \t2.5\t\t2_5.abc   \t 77\tapproved\r\n") << false << "2_5.abc" << "77" << "2.5" << true
        << QByteArray();
    // A malformed row ends the search: the valid second row would match, yet the result is "-".
    QTest::newRow("two columns in the first row")
        << QByteArray("2.0 2_0\n1.0 1_0.aa 100 approved\n") << false << "1_0.aa" << "100" << "-" << false
        << QByteArray("\"wrong number of entries in line '2.0 2_0'\"");
    QTest::newRow("two columns, lenient")
        << QByteArray("2.0\t2_0\r\n") << true << "2_1" << "" << "2.1" << true
        << QByteArray("\"wrong number of entries in line '2.0 2_0'\"");
    // A line is read in pieces of 99 bytes; the rest of a long comment line
    // is a row of its own.
    QTest::newRow("long comment line")
        << ("#" + QByteArray(108, 'x') + " y\n1.0 1_0.aa 100\n") << false << "1_0.aa" << "100" << "-" << false
        << QByteArray("wrong number of entries in line 'xxxxxxxxxx y'");
}

void TestOverallVersion::table()
{
    QFETCH(QByteArray, table);
    QFETCH(bool, lenient);
    QFETCH(QString, version);
    QFETCH(QString, m4);
    QFETCH(QString, name);
    QFETCH(bool, approved);
    QFETCH(QByteArray, warning);
    writeTable(table);
    const OverallVersion v = OverallVersion::get(lenient, version, m4);
    QCOMPARE(v.name, name);
    QCOMPARE(v.approved, approved);
    // An empty warning means that nothing at all may be logged, not just that no particular text
    // is expected.
    if (warning.isEmpty()) {
        QVERIFY(io->lines.isEmpty());
    } else {
        QCOMPARE(io->lines.size(), 1);
        QCOMPARE(io->lines[0].level, 3u);
        QVERIFY2(io->lines[0].message.contains(warning), io->lines[0].message.constData());
    }
}

QTEST_GUILESS_MAIN(TestOverallVersion)
#include "tst_overallversion.moc"
