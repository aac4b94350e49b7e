// Path keys and the table of named keys.
#include <QSet>
#include <QtTest>

#include "basics/basicspath.h"
#include "basics/paths.h"

// Checks how path keys are joined, split, compared and encoded, then holds the compiled-in key
// table against those same operations. A slot ending in _data fills the rows that the test slot of
// the same name runs through one by one. The table tests walk PATH::table by index and depend on
// its order and exact contents, so adding or removing a key means updating the totals here.
class TestBasicsPath : public QObject
{
    Q_OBJECT
private slots:
    void join_data();
    void join();
    void nameAndParent_data();
    void nameAndParent();
    void utf8RoundTrip();
    void ordering();
    void tableNamesAndPaths();
    void tableParentsComeFirst();
    void tableCountsByRoot();
    void tableSpotChecks();
};

void TestBasicsPath::join_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("joined");
    QTest::newRow("two paths") << "strings" << "dialog" << "strings/dialog";
    QTest::newRow("empty left") << "" << "dialog" << "dialog";
    // The slash goes in whenever the left side is not empty, so an empty right side still gives
    // "settings/", while an empty left side gives "dialog" with no leading slash.
    QTest::newRow("empty right keeps the slash") << "settings" << "" << "settings/";
    QTest::newRow("multi-component") << "menus/main" << "mode/menu" << "menus/main/mode/menu";
}

void TestBasicsPath::join()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(QString, joined);
    const BasicsPath l(left);
    QCOMPARE((l + BasicsPath(right)).toQString(), joined);
    // operator+ must leave its left operand as it was. The += below changes it in place and must
    // give the same text.
    QCOMPARE(l.toQString(), left);
    BasicsPath inPlace(left);
    inPlace += BasicsPath(right);
    QCOMPARE(inPlace.toQString(), joined);
}

void TestBasicsPath::nameAndParent_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::newRow("three components") << "settings/language/enUS" << "enUS" << "settings/language";
    QTest::newRow("two") << "settings/vt" << "vt" << "settings";
    QTest::newRow("one") << "settings" << "settings" << "";
    QTest::newRow("empty") << "" << "" << "";
    // The split is at the last slash, so "settings/" has an empty name and the parent "settings".
    // A path without a slash is its own name and has an empty parent.
    QTest::newRow("trailing slash") << "settings/" << "" << "settings";
}

void TestBasicsPath::nameAndParent()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, parent);
    const BasicsPath p(path);
    QCOMPARE(p.name().toQString(), name);
    QCOMPARE(p.parent().toQString(), parent);
}

void TestBasicsPath::utf8RoundTrip()
{
    const QString text = QString::fromUtf8("settings/grüße/日本");
    const BasicsPath path(text);
    QCOMPARE(path.toByteArray(), text.toUtf8());
    // The length is in UTF-8 bytes, not characters: here 8 + 1 + 7 + 1 + 6 = 23 bytes for 17
    // characters.
    QCOMPARE(path.length(), text.toUtf8().size());
    QCOMPARE(QString::fromUtf8(path.c_str()), text);
    QCOMPARE(path.toQString(), text);
    QCOMPARE(path.name().toQString(), QString::fromUtf8("日本"));
}

void TestBasicsPath::ordering()
{
    // Byte order: upper case before lower case, a prefix before its children.
    QVERIFY(BasicsPath("settings/Paw") < BasicsPath("settings/patientType"));
    QVERIFY(BasicsPath("settings") < BasicsPath("settings/vt"));
    QVERIFY(BasicsPath("a") == BasicsPath(QString("a")));
    QVERIFY(BasicsPath("a") != BasicsPath("b"));
}

void TestBasicsPath::tableNamesAndPaths()
{
    QSet<QByteArray> paths;
    int longest = 0;
    for (int i = 0; i < PATH::tableSize; ++i) {
        const PATH::Key& key = PATH::table[i];
        QByteArray expectedName = key.path->toByteArray();
        // The name follows from the path: settings/language/enUS must be listed as
        // settings_language_enUS.
        expectedName.replace('/', '_');
        QCOMPARE(QByteArray(key.name), expectedName);
        QVERIFY2(!paths.contains(key.path->toByteArray()), key.name);
        paths.insert(key.path->toByteArray());
        QVERIFY(!key.path->toByteArray().startsWith('/') && !key.path->toByteArray().endsWith('/'));
        longest = qMax(longest, key.path->length());
    }
    // 522 is the sum of the counts in tableCountsByRoot, 1 + 203 + 167 + 7 + 144, so both places
    // change together.
    QCOMPARE(paths.size(), 522);
    QCOMPARE(longest, 58);
}

void TestBasicsPath::tableParentsComeFirst()
{
    QSet<QByteArray> seen;
    for (int i = 0; i < PATH::tableSize; ++i) {
        const BasicsPath& path = *PATH::table[i].path;
        const BasicsPath parent = path.parent();
        // A root key has an empty parent and passes at once. For a deeper key the parent must
        // already have been seen: settings/language has to stand before settings/language/enUS,
        // and no level in between may be left out.
        QVERIFY2(parent.isEmpty() || seen.contains(parent.toByteArray()), path.c_str());
        seen.insert(path.toByteArray());
    }
}

void TestBasicsPath::tableCountsByRoot()
{
    QMap<QByteArray, int> counts;
    // QMap sorts its keys, so the order in which the roots first appear in the table is kept
    // separately.
    QByteArrayList order;
    for (int i = 0; i < PATH::tableSize; ++i) {
        const QByteArray root = PATH::table[i].path->toByteArray().split('/').first();
        if (!counts.contains(root))
            order << root;
        ++counts[root];
    }
    QCOMPARE(order, QByteArrayList({"global", "strings", "menus", "efMain", "settings"}));
    QCOMPARE(counts.value("global"), 1);
    QCOMPARE(counts.value("strings"), 203);
    QCOMPARE(counts.value("menus"), 167);
    QCOMPARE(counts.value("efMain"), 7);
    QCOMPARE(counts.value("settings"), 144);
}

void TestBasicsPath::tableSpotChecks()
{
    QCOMPARE(PATH::global.toQString(), QString("global"));
    QCOMPARE(PATH::settings_language_enUS.toQString(), QString("settings/language/enUS"));
    QCOMPARE(PATH::settings_ventilationMode.toQString(), QString("settings/ventilationMode"));
    QCOMPARE(PATH::menus_main_deviceSettings_menu_dateTime_menu_minute.toQString(),
             QString("menus/main/deviceSettings/menu/dateTime/menu/minute"));
    // A table key can serve as the prefix of a path put together at run time; the join adds the
    // slash.
    QCOMPARE((PATH::strings_dialog + "ok").toQString(), QString("strings/dialog/ok"));
}

QTEST_GUILESS_MAIN(TestBasicsPath)
#include "tst_basicspath.moc"
