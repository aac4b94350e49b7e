// Checksummed XML texts.
#include <QDomDocument>
#include <QtTest>

#include "basics/md5xml.h"
#include "basics/xmlcheck.h"
#include "testbasiciomanager.h"

namespace {
QDomDocument sample()
{
    QDomDocument doc;
    // The non-ASCII letters are written as UTF-8 bytes. The e after them is written as \x65
    // because a plain e would be read as one more hex digit of \x9f.
    doc.setContent(QByteArray("<settings version=\"2_1\"><setting gid=\"settings/vt\" value=\"500\"/>"
                              "<setting gid=\"settings/language\" value=\"1\"><x>gr\xc3\xbc\xc3\x9f\x65</x></setting>"
                              "</settings>"));
    return doc;
}

// `levels` nested elements, each "<n>".."</n>", with `inner` in the middle.
QByteArray nest(int levels, const QByteArray& inner = QByteArray())
{
    return QByteArray("<n>").repeated(levels) + inner + QByteArray("</n>").repeated(levels);
}

// Adds a correct checksum to any text, well-formed or not, so that a refusal in the nesting test
// comes from the XML check and not from a mismatch.
QByteArray sealed(const QByteArray& xml)
{
    return xml + "<!--" + QCryptographicHash::hash(xml, QCryptographicHash::Md5).toHex() + "-->\n";
}
} // namespace

class TestMd5Xml : public QObject
{
    Q_OBJECT
private slots:
    void createLayout();
    void roundTrip();
    void rejected_data();
    void rejected();
    void nesting_data();
    void nesting();
};

void TestMd5Xml::createLayout()
{
    const QDomDocument doc = sample();
    const QByteArray text = Md5Xml::create(doc);
    const QByteArray xml = doc.toByteArray(1);
    // Confirms the indent of one space. The digest covers these exact bytes, so a different indent
    // would give a different checksum.
    QVERIFY(xml.contains("\n <setting"));
    QCOMPARE(text.left(xml.size()), xml);
    // The trailer has a fixed length: 4 for the comment start, 32 hex digits, 3 for the comment
    // end and 1 newline make 40.
    QCOMPARE(text.size(), xml.size() + 40);
    QCOMPARE(text.mid(xml.size()), "<!--" + QCryptographicHash::hash(xml, QCryptographicHash::Md5).toHex() + "-->\n");
}

void TestMd5Xml::roundTrip()
{
    TestBasicIoManager io(TestBasicIoManager::sinkOnly);
    io.echo = false;
    const QDomDocument doc = sample();
    QDomDocument back;
    QVERIFY(Md5Xml::verify(Md5Xml::create(doc), back));
    // The checksum comes back as a comment after the root element.
    QVERIFY(back.lastChild().isComment());
    // The original has no such comment, so it has to go before the two texts can be compared.
    back.removeChild(back.lastChild());
    QCOMPARE(back.toByteArray(1), doc.toByteArray(1));
    QVERIFY(io.lines.isEmpty());
}

void TestMd5Xml::rejected_data()
{
    const QByteArray good = Md5Xml::create(sample());
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("message");
    QByteArray changed = good;
    // Picks a replacement that is sure to differ from the byte already there.
    changed[10] = changed[10] == 'x' ? 'y' : 'x';
    QTest::newRow("one byte changed") << changed << QByteArray("\"mismatch: ");
    QByteArray upper = good;
    // The digest starts 36 bytes before the end: 32 digits, then the comment end and the newline.
    // The comparison is case-sensitive, so the same digest in capitals is refused.
    upper.replace(upper.size() - 36, 32, upper.mid(upper.size() - 36, 32).toUpper());
    QTest::newRow("upper-case digest") << upper << QByteArray("\"mismatch: ");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // These 40 bytes are a checksum comment with no XML before it. Like empty input, it is refused
    // without a log line.
    QTest::newRow("exactly 40 bytes") << good.right(40) << QByteArray();
    // The digest is right for the broken text, so this row gets past the checksum and fails in the
    // parser.
    const QByteArray cut = "<settings><setting gid=\"a\"";
    QTest::newRow("checksum right, XML broken")
        << cut + "<!--" + QCryptographicHash::hash(cut, QCryptographicHash::Md5).toHex() + "-->\n"
        << QByteArray("\"failed to parse xml at 1,");
    QByteArray controls = good;
    // Two bytes replace two, so the length and the digest position stay the same. The escape byte
    // must reach the log as a question mark.
    controls.replace(controls.size() - 36, 2, "\033[");
    QTest::newRow("control bytes in the digest") << controls << QByteArray("\"mismatch: ?[");
}

void TestMd5Xml::rejected()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, message);
    TestBasicIoManager io(TestBasicIoManager::sinkOnly);
    io.echo = false;
    QDomDocument doc;
    QVERIFY(!Md5Xml::verify(data, doc));
    // An empty expected message stands for a silent refusal.
    if (message.isEmpty()) {
        QVERIFY(io.lines.isEmpty());
    } else {
        QCOMPARE(io.lines.size(), 1);
        QCOMPARE(io.lines[0].level, 3u);
        QVERIFY2(io.lines[0].message.startsWith(message), io.lines[0].message.constData());
    }
    if (QByteArray(QTest::currentDataTag()) == "one byte changed") {
        // Stored digest first, then the computed one.
        const QList<QByteArray> words = io.lines[0].message.chopped(1).split(' ');
        // The three words are the label, the stored digest and the computed one.
        QCOMPARE(words.size(), 3);
        QCOMPARE(words[1], data.mid(data.size() - 36, 32));
        QCOMPARE(words[2], QCryptographicHash::hash(data.left(data.size() - 40), QCryptographicHash::Md5).toHex());
    }
}


// The bound counts element levels only: markup inside comments, CDATA,
// processing instructions and attribute values, and empty elements, add
// none.
void TestMd5Xml::nesting_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("message");
    // The a, b and c tags are never closed, so counting any of them would push the depth up for
    // good. The quoted > characters must not end a tag early.
    const QByteArray noise = "<!-- <a><a><a> --><![CDATA[<b><b>]]><?pi <c><c>?><e/><e x=\"d>\" y='/>'/>"
                             "<f z=\">\"></f>";
    QTest::newRow("32 levels") << nest(32) << true << QByteArray();
    QTest::newRow("33 levels") << nest(33) << false
                               << QByteArray("\"xml refused: elements nested deeper than 32 levels (line 1)\"");
    // The f element is a real level: inside 31 others it is the 32nd and just fits. The second
    // copy would reach 33 if the first left a level open.
    QTest::newRow("32 levels among markup that opens none")
        << nest(31, noise + noise) << true << QByteArray();
    // r, a and 31 times n make 33. The level that goes too far opens on the third line, which the
    // message must name.
    QTest::newRow("33 levels on line 3") << QByteArray("<r>\n<a>\n") + nest(31) + "</a></r>" << false
                                        << QByteArray("deeper than 32 levels (line 3)");
    QTest::newRow("50000 levels") << nest(50000) << false << QByteArray("deeper than 32 levels");
    // Starts with the little-endian byte order mark. One level is 7 characters, so 40 levels take
    // 40 * 7 * 2 bytes. utf16() uses the host's byte order, so the row assumes a little-endian
    // machine.
    QTest::newRow("deep in UTF-16")
        << QByteArray("\xff\xfe") + QByteArray(reinterpret_cast<const char*>(QString::fromLatin1(nest(40)).utf16()), 40 * 7 * 2)
        << false << QByteArray("deeper than 32 levels");
    // The entity would expand to nested elements that a scan of the raw text does not see at the
    // point of use, so the declaration itself is refused.
    QTest::newRow("document type") << QByteArray("<!DOCTYPE n [<!ENTITY e \"<n><n></n></n>\">]>\n<n>&e;</n>") << false
                                   << QByteArray("\"xml refused: document type declaration (line 1)\"");
}

void TestMd5Xml::nesting()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, message);
    TestBasicIoManager io(TestBasicIoManager::sinkOnly);
    io.echo = false;
    QDomDocument doc;
    QCOMPARE(Md5Xml::verify(sealed(xml), doc), accepted);
    if (accepted) {
        QVERIFY(io.lines.isEmpty());
        QCOMPARE(doc.documentElement().tagName(), QString("n"));
    } else {
        QCOMPARE(io.lines.size(), 1);
        QCOMPARE(io.lines[0].level, 3u);
        QVERIFY2(io.lines[0].message.contains(message), io.lines[0].message.constData());
        // After a refusal the caller's document must still be null, with no partly read tree in
        // it.
        QVERIFY(doc.isNull());
    }
}

QTEST_GUILESS_MAIN(TestMd5Xml)
#include "tst_md5xml.moc"
