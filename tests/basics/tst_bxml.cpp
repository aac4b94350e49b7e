// The tree format, the builder and the checks on loaded trees.
#include <QtTest>
#include <QtEndian>

#include "basics/basics.h"
#include "basics/bxmlbuilder.h"
#include "resources/brresources.h"
#include "stderrcapture.h"
#include "testbasiciomanager.h"
#include "treefixture.h"

namespace {
// Pins down the binary tree format byte by byte and checks that the builder and the loader agree
// on it. XML goes through BxmlBuilder into one block of bytes, which the tests compare with
// expected bytes, walk in place as Tag records, or write to a file and load through Basics. Other
// tests turn a loaded tree back into a document and rebuild it, or damage single offsets and
// expect the load to be refused. The embedded trees must equal a fresh build of their XML sources,
// so a change to the format shows up here first.
QByteArray be(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, reinterpret_cast<uchar*>(b.data()));
    return b;
}

QDomDocument parse(const QByteArray& xml)
{
    QDomDocument doc;
    doc.setContent(xml);
    return doc;
}

// Follows the attribute chain from the first record, so the list shows the stored order, not the
// order in the XML.
QStringList attributeNames(const Tag* tag)
{
    QStringList names;
    for (const TagAttribute* a = tag->getAttr(); a; a = a->getNext())
        names << QString::fromLatin1(a->getName());
    return names;
}
} // namespace

class TestBxml : public QObject
{
    Q_OBJECT
private slots:
    void byteLayoutOfTranslationStart();
    void attributeOrder();
    void onlyTxtKeepsText();
    void roundTrip_data();
    void roundTrip();
    void builtInTreesMatchTheirSources_data();
    void builtInTreesMatchTheirSources();
    void longTextsAreSizedFromTheirLength();
    void builderRefuses_data();
    void builderRefuses();
    void builderFileErrors();
    void corruptTreeIsRefused_data();
    void corruptTreeIsRefused();

private:
    TreeFixture fixture;
};

void TestBxml::byteLayoutOfTranslationStart()
{
    BxmlBuilder builder(parse("<resource lang=\"en-US\"><txt tuid=\"menus/backdummy/item\">Back</txt>"
                              "<txt tuid=\"strings/dialog/ok\">OK</txt></resource>"));
    QVERIFY(builder.buffer());
    const QByteArray tree = builder.bytes();
    QByteArray expected;
    // A tag record starts with three big-endian offsets: next sibling, first child, first
    // attribute. They count from the start of the record itself, and 0 means there is none. Name
    // and text follow, each ended by a NUL, then zeros up to a multiple of 4: 12 + 9 + 1 = 22
    // becomes 24. The explicit lengths are needed because a QByteArray made from a plain literal
    // stops at the first NUL.
    expected += be(0) + be(0x28) + be(0x18) + QByteArray("resource\0\0\0\0", 12);      // 0: root, 24 bytes
    // An attribute record has just one offset, to the next attribute, before its name and value: 4
    // + 5 + 6 = 15, padded to 16.
    expected += be(0) + QByteArray("lang\0en-US\0\0", 12);                            // 24: 16 bytes
    // The offsets are relative to this record at 40: the sibling is at 40 + 0x38 = 96 and the
    // attribute at 40 + 0x18 = 64.
    expected += be(0x38) + be(0) + be(0x18) + QByteArray("txt\0Back\0\0\0", 12);       // 40: 24 bytes
    expected += be(0) + QByteArray("tuid\0menus/backdummy/item\0\0\0", 28);           // 64: 32 bytes
    QCOMPARE(tree.left(96).toHex(' '), expected.toHex(' '));
    QCOMPARE(tree.size() % 4, 0);
    // The second "txt" at 96: last sibling, attribute right behind it.
    QCOMPARE(tree.mid(96, 12), be(0) + be(0) + be(0x14));
}

void TestBxml::attributeOrder()
{
    BxmlBuilder builder(parse("<root><item wide=\"1\" lid=\"x\" imgN=\"n\" imgC=\"c\" Zeta=\"z\" a=\"\"/></root>"));
    QVERIFY(builder.buffer());
    const Tag* item = reinterpret_cast<const Tag*>(builder.buffer())->getSubTag();
    // "lid" is stored first, wherever it stands in the XML. The rest follow in byte order, which
    // puts "Zeta" before "a".
    QCOMPARE(attributeNames(item), QStringList({"lid", "Zeta", "a", "imgC", "imgN", "wide"}));
    QCOMPARE(item->getAttribute("a"), "");
}

void TestBxml::onlyTxtKeepsText()
{
    BxmlBuilder builder(parse("<root>root text<!-- c --><a>outside<txt>in<b>ner</b></txt></a><txt>top</txt></root>"));
    QVERIFY(builder.buffer());
    const Tag* root = reinterpret_cast<const Tag*>(builder.buffer());
    QCOMPARE(root->getText(), "");
    const Tag* a = root->getSubTag();
    QCOMPARE(a->getName(), "a");
    QCOMPARE(a->getText(), "");
    // The text of a txt element includes that of the elements nested in it: "in" + "ner". The
    // nested b still gets a record of its own, with an empty text.
    QCOMPARE(a->getSubTag()->getText(), "inner");
    QCOMPARE(a->getSubTag()->getSubTag()->getText(), "");
    QCOMPARE(a->getNext()->getText(), "top");
    // Neither the comment nor the loose root text leaves a record, so a and txt are the only
    // children of the root.
    QVERIFY(!a->getNext()->getNext());
}

void TestBxml::roundTrip_data()
{
    QTest::addColumn<QString>("tree");
    QTest::newRow("fixture basics") << fixture.build(FIXTURE_DIR "/basics.xml", "rt_basics.bxml");
    QTest::newRow("fixture en-US") << fixture.build(FIXTURE_DIR "/language_en-US.xml", "rt_en.bxml");
    QTest::newRow("fixture de-DE") << fixture.build(FIXTURE_DIR "/language_de-DE.xml", "rt_de.bxml");
    QTest::newRow("built-in basics") << QStringLiteral(":basics.bxml");
    QTest::newRow("built-in en-US") << QStringLiteral(":language_en-US.bxml");
    QTest::newRow("built-in de-DE") << QStringLiteral(":language_de-DE.bxml");
}

void TestBxml::roundTrip()
{
    QFETCH(QString, tree);
    TestBasicIoManager io(TestBasicIoManager::sinkOnly);
    Basics reader(QStringLiteral(":basics.bxml"), QStringLiteral(":language"));
    const Tag* root = reader.loadBXML(tree);
    QVERIFY(root);
    const QByteArray original = TreeFixture::readFile(tree);
    // The document is made from the loaded records alone, so an equal rebuild shows that names,
    // texts, values and their order all survive loading.
    BxmlBuilder again(TreeFixture::toDocument(root));
    QCOMPARE(again.bytes().toHex(), original.toHex());
    // loadBXML() hands the tree to its caller, who gives it back here once nothing reads the
    // records any more.
    Basics::releaseBXML(root);
}

void TestBxml::builtInTreesMatchTheirSources_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("source");
    QTest::newRow("basics") << ":basics.bxml" << RESOURCE_DIR "/basics.xml";
    const QStringList languages = QDir(RESOURCE_DIR).entryList({"language_*.xml"});
    // With no language file found, only the basics row would run and the test would pass without
    // having looked at a translation.
    QVERIFY(!languages.isEmpty());
    for (const QString& file : languages) {
        // Cuts off the 4 characters of ".xml": language_de-DE.xml becomes the stem of
        // :language_de-DE.bxml.
        const QString stem = file.left(file.size() - 4);
        QTest::newRow(qPrintable(stem)) << ":" + stem + ".bxml" << RESOURCE_DIR "/" + file;
    }
}

void TestBxml::builtInTreesMatchTheirSources()
{
    QFETCH(QString, resource);
    QFETCH(QString, source);
    initBrevantoResources();
    const QByteArray embedded = TreeFixture::readFile(resource);
    QVERIFY2(!embedded.isEmpty(), qPrintable(resource));
    BxmlBuilder builder(source);
    QCOMPARE(builder.bytes(), embedded);
}

void TestBxml::longTextsAreSizedFromTheirLength()
{
    const QString text(100000, QChar(0x00e4)); // two UTF-8 bytes each
    const QString name = QString(300, QLatin1Char('n'));
    QDomDocument doc;
    QDomElement root = doc.createElement("resource");
    root.setAttribute(name, text);
    QDomElement txt = doc.createElement("txt");
    txt.appendChild(doc.createTextNode(text));
    root.appendChild(txt);
    doc.appendChild(root);
    BxmlBuilder builder(doc);
    QVERIFY(builder.buffer());
    // The offsets are checked against the size before the records are walked below.
    QVERIFY(bxml::checkTree(reinterpret_cast<const unsigned char*>(builder.buffer()), unsigned(builder.size())));
    const Tag* tree = reinterpret_cast<const Tag*>(builder.buffer());
    QCOMPARE(QString::fromUtf8(tree->getSubTag()->getText()), text);
    QCOMPARE(QString::fromUtf8(tree->getAttribute(qPrintable(name))), text);
    // root 24, attribute 4 + 301 + 200001 -> 200308, txt 12 + 4 + 200001 -> 200020
    QCOMPARE(builder.size(), 24 + 200308 + 200020);
}

void TestBxml::builderRefuses_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("attribute");
    // Each row has one name with a character above U+00FF and one plain name, so tag and attribute
    // names are tested apart.
    QTest::newRow("tag name beyond Latin-1") << QString::fromUtf8("ſtring") << QString("a");
    QTest::newRow("attribute name beyond Latin-1") << QString("string") << QString::fromUtf8("ħ");
}

void TestBxml::builderRefuses()
{
    QFETCH(QString, tag);
    QFETCH(QString, attribute);
    QDomDocument doc;
    QDomElement root = doc.createElement("global");
    QDomElement child = doc.createElement(tag);
    child.setAttribute(attribute, "v");
    root.appendChild(child);
    doc.appendChild(root);
    StderrCapture capture;
    BxmlBuilder builder(doc);
    // The bad name sits on a child, yet the whole build is dropped: there is no partial tree, and
    // the size is 0. The assertion only prints its message, and the program runs on.
    QVERIFY(!builder.buffer());
    QCOMPARE(builder.size(), 0);
    QVERIFY(capture.stop().contains("Assertion \"isLatin1Name(name)\" failed."));
}

void TestBxml::builderFileErrors()
{
    StderrCapture capture;
    BxmlBuilder missing(fixture.path("does-not-exist.xml"));
    QVERIFY(!missing.buffer());
    const QString broken = fixture.write("broken.xml", "<global>\n  <strings>\n</global>\n");
    BxmlBuilder bad(broken);
    QVERIFY(!bad.buffer());
    const QString deep = fixture.write("deep.xml", "<global>\n" + QByteArray("<s>").repeated(50000) +
                                                       QByteArray("</s>").repeated(50000) + "</global>\n");
    BxmlBuilder tooDeep(deep);
    QVERIFY(!tooDeep.buffer());
    // The three builders above write into the same capture, so it is stopped only after the last
    // of them.
    const QByteArray out = capture.stop();
    QVERIFY(out.contains("Error reading xml file '" + deep.toLatin1() +
                         "' at line 2: elements nested deeper than the bound\n"));
    QVERIFY(out.contains("Failed to open xml file '" + fixture.path("does-not-exist.xml").toLatin1() + "'\n"));
    QVERIFY(out.contains("Error reading xml file '" + broken.toLatin1() + "' at line 3, column "));
}

void TestBxml::corruptTreeIsRefused_data()
{
    const QByteArray good = BxmlBuilder(parse("<resource lang=\"en-US\"><txt tuid=\"a\">A</txt>"
                                              "<txt tuid=\"b\">B</txt></resource>"))
                                .bytes();
    QTest::addColumn<QByteArray>("tree");
    // Returns a copy of the good tree with one 32-bit offset overwritten, high byte first as in
    // the format. In the 104-byte tree the root is at 0, its attribute at 24 and the first txt at
    // 40.
    auto patched = [&good](int at, quint32 value) {
        QByteArray b = good;
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((value >> (24 - 8 * i)) & 0xff);
        return b;
    };
    QTest::newRow("intact") << good;
    QTest::newRow("child beyond the end") << patched(4, quint32(good.size()));
    QTest::newRow("attribute off the 4-byte grid") << patched(8, 0x1a);
    // The first txt begins at 40 and fills 20 bytes, so a sibling offset of 4 points to 44, inside
    // the txt itself.
    QTest::newRow("sibling into its own record") << patched(40, 4);
    // Adding just the 12 bytes of a tag header to this offset overflows 32 bits and gives 8, which
    // would look like a position inside the tree.
    QTest::newRow("offset wrapping around") << patched(4, 0xfffffffc);
    QTest::newRow("attribute chain beyond the end") << patched(24, 0x100);
    QTest::newRow("size not a multiple of 4") << good + "x";
    // The last record holds "tuid" and "b". Without the final 4 bytes the data ends right after
    // "tuid", before its NUL.
    QTest::newRow("cut inside a string") << good.left(good.size() - 4);
    QTest::newRow("empty") << QByteArray();
    QByteArray unended = good;
    unended.replace(unended.size() - 8, 8, QByteArray(8, 'x'));
    QTest::newRow("string never ended") << unended;
}

void TestBxml::corruptTreeIsRefused()
{
    QFETCH(QByteArray, tree);
    // The undamaged tree runs through the same checks with the opposite outcome, which shows that
    // the refusals come from the damage and not from the setup.
    const bool intact = QByteArray(QTest::currentDataTag()) == "intact";
    // The file has to exist under the store's language prefix before the store is built, because
    // the result is checked right after construction.
    const QString file = fixture.write(QStringLiteral("language_xx-XX.bxml"), tree);
    TestBasicIoManager io(TestBasicIoManager::sinkOnly);
    io.echo = false;
    Basics store(fixture.build(FIXTURE_DIR "/basics.xml", "c_basics.bxml"), fixture.path("language"));
    QCOMPARE(store.getLanguage("xx-XX") != store.languagesEnd(), intact);
    QCOMPARE(io.logged("failed to load translation 'xx-XX'", 3), !intact);
    // A translation that cannot be loaded is logged and left out; it does not count as fatal,
    // unlike a bad basics tree below.
    QCOMPARE(io.fatalCalls, 0);

    // The same bytes as the basics tree: refused, reported as fatal.
    io.clearLog();
    Basics broken(file, fixture.path("language"));
    QCOMPARE(io.fatalCalls, intact ? 0 : 1);
    QCOMPARE(io.logged("failed to load repository from file '" + file.toUtf8() + "'!", 4), !intact);
    QCOMPARE(broken.findEntry("txt") != nullptr, intact);
}

QTEST_GUILESS_MAIN(TestBxml)
#include "tst_bxml.moc"
