// The host tool the build runs on the resource XML.
#include <QProcess>
#include <QtTest>

#include "basics/bxmlbuilder.h"
#include "treefixture.h"

// Runs the bxmlc program as a separate process and checks its exit code, its error output and the
// file it writes. Each row gives the arguments, the expected code and a part of the expected
// message. On success the output must equal what BxmlBuilder makes of the same input in this
// process.
class TestBxmlc : public QObject
{
    Q_OBJECT
private slots:
    void runs_data();
    void runs();

private:
    TreeFixture fixture;
};

void TestBxmlc::runs_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");
    const QString out = fixture.path("out.bxml");
    QTest::newRow("fixture") << QStringList{FIXTURE_DIR "/basics.xml", out} << 0 << QByteArray();
    // Wrong usage ends with 2, a failure to read, parse or write with 1.
    QTest::newRow("no arguments") << QStringList{} << 2 << QByteArray("usage: bxmlc input.xml output.bxml");
    QTest::newRow("missing input") << QStringList{fixture.path("none.xml"), out} << 1
                                   << QByteArray("Failed to open xml file '");
    QTest::newRow("broken input") << QStringList{fixture.write("broken.xml", "<a>\n<b></a>"), out} << 1
                                  << QByteArray("' at line 2, column ");
    QTest::newRow("unwritable output") << QStringList{FIXTURE_DIR "/basics.xml", fixture.path("no/dir/out.bxml")}
                                       << 1 << QByteArray("bxmlc: cannot write '");
}

void TestBxmlc::runs()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    // The rows share this output name. A file left by a successful row would break the check that
    // a failed run leaves none.
    QFile::remove(fixture.path("out.bxml"));
    QProcess tool;
    tool.start(BXMLC_PATH, args);
    QVERIFY(tool.waitForFinished(30000));
    // Checked first, because the exit code means nothing after a crash.
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), exitCode);
    const QByteArray err = tool.readAllStandardError();
    if (exitCode == 0) {
        QVERIFY(err.isEmpty());
        // Only a successful row gets here, and it has both arguments; the row without arguments
        // takes the other branch.
        QCOMPARE(TreeFixture::readFile(args.at(1)), BxmlBuilder(args.at(0)).bytes());
    } else {
        QVERIFY2(err.contains(message), err.constData());
        QVERIFY(!QFile::exists(fixture.path("out.bxml")));
    }
}

QTEST_GUILESS_MAIN(TestBxmlc)
#include "tst_bxmlc.moc"
