// Per-device names on the SD card, and the confinement of card paths.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "operator/cardpath.h"
#include "operator/exportpath.h"

// Checks how names on the SD card are built and which paths may be touched. The ExportPath and
// plain-name tests compare results for fixed strings, while confine() and filesAndAppending() work
// on real files and symbolic links in a temporary directory of their own. There the card is a
// subdirectory, so that a path has somewhere outside it to escape to.
class TestExportPaths : public QObject
{
    Q_OBJECT

private slots:
    void deviceDirectory_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("directory");
        // The first word of the type becomes upper case, the second gets a capital and lower-case
        // rest, and later words stay as they are. "SN" and the serial follow after a space.
        QTest::newRow("basics text") << "/sd" << "BREVANTO Ulvaren" << "1234" << "/sd/BREVANTO Ulvaren SN1234";
        QTest::newRow("cases swapped") << "/sd" << "brevanto ULVAREN" << "1234" << "/sd/BREVANTO Ulvaren SN1234";
        QTest::newRow("further words unchanged")
            << "/sd" << "brevanto ulvaren extra WORDS" << "1234" << "/sd/BREVANTO Ulvaren extra WORDS SN1234";
        QTest::newRow("one word") << "/sd" << "brevanto" << "1234" << "/sd/BREVANTO SN1234";
        // The separating space stays even without a type, so the directory name begins with it.
        QTest::newRow("empty type") << "/sd" << "" << "1234" << "/sd/ SN1234";
        QTest::newRow("empty root") << "" << "BREVANTO Ulvaren" << "1234" << "/BREVANTO Ulvaren SN1234";
        QTest::newRow("unconfigured") << "/sd" << "BREVANTO Ulvaren" << "0" << "/sd/BREVANTO Ulvaren SN0";
        // The case change must cover letters beyond ASCII.
        QTest::newRow("umlaut") << "/sd" << "ärzte übung" << "7" << "/sd/ÄRZTE Übung SN7";
    }
    void deviceDirectory()
    {
        QFETCH(QString, root);
        QFETCH(QString, type);
        QFETCH(QString, serial);
        QFETCH(QString, directory);
        // The name "brs" does not show up in the directory; it is used in file names only.
        QCOMPARE(ExportPath(root, QStringLiteral("brs"), type, serial).deviceDirectory(), directory);
    }

    void filePath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("path");
        const QString dir = QStringLiteral("/sd/BREVANTO Ulvaren SN1234/");
        // File names are the name in upper case, "_SN" with the serial, the kind and the
        // extension. The kind keeps its case, as "status_A" shows.
        QTest::newRow("debug") << "brs" << "debug" << "zqvx" << dir + "BRS_SN1234_debug.zqvx";
        QTest::newRow("status") << "brs" << "status_A" << "txt" << dir + "BRS_SN1234_status_A.txt";
        QTest::newRow("update") << "brs" << "update" << "txt" << dir + "BRS_SN1234_update.txt";
        QTest::newRow("name in mixed case") << "bRs" << "update" << "txt" << dir + "BRS_SN1234_update.txt";
    }
    void filePath()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, extension);
        QFETCH(QString, path);
        const ExportPath p(QStringLiteral("/sd"), name, QStringLiteral("BREVANTO Ulvaren"), QStringLiteral("1234"));
        QCOMPARE(p.filePath(kind, extension), path);
    }

    void plainNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        // A plain name is a single path component: neither kind of slash may occur in it, and it
        // may not be empty, "." or "..". Dots are refused only when they are the whole name, so
        // "..hex" passes.
        QTest::newRow("image") << "BRS1001_3.1.hex" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("leading dots") << "..hex" << true;
    }
    void plainNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(CardPath::isPlainName(name), plain);
    }

    // Relative paths land below the root; "..", absolute paths elsewhere and
    // symbolic links that lead out are refused.
    void confine_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // relative to the root, "-" refused
        QTest::newRow("relative file") << "a.hex" << "a.hex";
        // The target need not exist, so a path can be checked before its file is created.
        QTest::newRow("relative, not yet there") << "new/dir/f.txt" << "new/dir/f.txt";
        // "@" stands for the root, whose temporary path is not known until confine() runs.
        QTest::newRow("absolute inside") << "@/sub/x.txt" << "sub/x.txt";
        QTest::newRow("dot dot") << "../outside.hex" << "-";
        // This would resolve to a.hex inside the root, but ".." is refused wherever it leads.
        QTest::newRow("dot dot staying inside") << "sub/../a.hex" << "-";
        QTest::newRow("absolute outside") << "/etc/passwd" << "-";
        // Becomes ".../card-other/x", which starts with the root's text but lies beside it. A bare
        // prefix comparison would let it through.
        QTest::newRow("sibling with the root as prefix") << "@-other/x" << "-";
        // No file "secret" is ever created, so the link must be noticed in the directory part even
        // though the target is missing.
        QTest::newRow("link to outside") << "out/secret" << "-";
        QTest::newRow("link to outside itself") << "out" << "-";
        // The accepted path keeps the link's name; it is not rewritten to "sub/x.txt".
        QTest::newRow("link inside") << "in/x.txt" << "in/x.txt";
        QTest::newRow("empty") << "" << "-";
    }
    void confine()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QTemporaryDir base;
        const QString root = base.path() + QStringLiteral("/card");
        QVERIFY(QDir().mkpath(root + QStringLiteral("/sub")));
        QVERIFY(QDir().mkpath(base.path() + QStringLiteral("/elsewhere")));
        QVERIFY(QFile::link(base.path() + QStringLiteral("/elsewhere"), root + QStringLiteral("/out")));
        QVERIFY(QFile::link(root + QStringLiteral("/sub"), root + QStringLiteral("/in")));
        path.replace(QLatin1Char('@'), root);
        const QString result = CardPath::confine(root, path);
        // A refusal is a null string. If a path is let through instead, the message shows it.
        if (expected == QLatin1String("-"))
            QVERIFY2(result.isNull(), qPrintable(result));
        else
            QCOMPARE(result, root + QLatin1Char('/') + expected);
    }

    void filesAndAppending()
    {
        QTemporaryDir base;
        const QString root = base.path() + QStringLiteral("/card");
        QVERIFY(QDir().mkpath(root));
        QFile outside(base.path() + QStringLiteral("/outside.txt"));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        // Known content, read again further down to prove that no append reached this file.
        outside.write("keep");
        outside.close();
        QVERIFY(QFile::link(outside.fileName(), root + QStringLiteral("/link.txt")));

        const QString file = root + QStringLiteral("/log.txt");
        // The file does not exist yet. The first append has to create it, and the second must add
        // to it without replacing "one".
        QVERIFY(!CardPath::isFileInside(root, file));
        QVERIFY(CardPath::appendFile(root, file, "one\n"));
        QVERIFY(CardPath::appendFile(root, file, "two\n"));
        QVERIFY(CardPath::isFileInside(root, file));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("one\ntwo\n"));

        // A link on the card is never written through, nor taken as a file.
        QVERIFY(!CardPath::isFileInside(root, root + QStringLiteral("/link.txt")));
        QVERIFY(!CardPath::appendFile(root, root + QStringLiteral("/link.txt"), "x"));
        // Taken relative to the root, this names the same outside file that link.txt points to.
        QVERIFY(!CardPath::appendFile(root, QStringLiteral("../outside.txt"), "x"));
        QVERIFY(outside.open(QIODevice::ReadOnly));
        QCOMPARE(outside.readAll(), QByteArray("keep"));

        QVERIFY(CardPath::makeDirectoryInside(root, root + QStringLiteral("/A B SN1")));
        QVERIFY(QFileInfo(root + QStringLiteral("/A B SN1")).isDir());
        QVERIFY(!CardPath::makeDirectoryInside(root, root + QStringLiteral("/../escaped")));
        // Looks at the place where the directory would have landed, so a refusal that still
        // created it would fail here.
        QVERIFY(!QFileInfo::exists(base.path() + QStringLiteral("/escaped")));
    }
};

QTEST_GUILESS_MAIN(TestExportPaths)
#include "tst_exportpaths.moc"
