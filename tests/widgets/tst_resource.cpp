/*
 * Checks the shared store of fonts, colours and pictures against the numbers the screens are laid
 * out with. The store is made on first use and lists its pictures without decoding them; pictures
 * of the same name share one cache entry, which is decoded when its pixels are first asked for.
 * The store, the cache and the decode counter belong to the whole process, so the order of the
 * tests matters, and a test that swaps the font has to put it back. Tests that expect faults place
 * their own log sink on the stack.
 */
#include <QDomDocument>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QtTest>

#include "testbasiciomanager.h"
#include "widgets/resource.h"

// QtTest runs the slots in the order they are declared here, not in the order of the definitions
// below. New tests that touch the store or decode pictures therefore belong after the first one.
class TestResource : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: the cache and the decode counter are still untouched.
    void madeOnFirstUseWithoutDecoding();
    void tableInDeclarationOrder();
    void sameNameSharesOneEntry();
    void twoNamesGiveNormalAndAlternate();
    void missingImageIsFatal();
    void emptyImageHasNoPixmap();
    void fittingFont_data();
    void fittingFont();
    void fittingFontExactWidthDoesNotFit();
    void baseFontHoldsEveryScript_data();
    void baseFontHoldsEveryScript();
    void everyTranslatedCharacterHasAGlyph();
    void lineHeightOfADeviceFont_data();
    void lineHeightOfADeviceFont();
    void brokenFontIsReportedAndConstructionGoesOn();
    void statedSizes_data();
    void statedSizes();
    void everyNamedImageLoads();
    void threeDialogKeysFillTheScreenWidth();
    void valueBoxHoldsValueAndUnit_data();
    void valueBoxHoldsValueAndUnit();

private:
    TestBasicIoManager* io = nullptr;
};

void TestResource::madeOnFirstUseWithoutDecoding()
{
    // Nothing may ask for the store before this line, or the test could no longer see it being
    // made.
    QVERIFY(!Resource::exists());
    QCOMPARE(AlternateImage::cacheSize(), 0);
    const QFont f = Resource::getFont(17);
    QVERIFY(Resource::exists());
    QCOMPARE(f.pixelSize(), 17);
    // Making the store has listed all pictures but decoded none.
    QCOMPARE(LazyImage::loadCount(), 0);
    QCOMPARE(int(Resource::instance()->images().size()), 174);
    // Four fewer than the table has entries: the split button and its focus picture are each
    // listed three times, so two of each three share an existing entry, and 174 - 2 * 2 = 170.
    QCOMPARE(AlternateImage::cacheSize(), 170);

    // Releases the store to show that fittingFont() also makes it when needed. The count stays at
    // 170, so building it again adds no entries for known names.
    Resource::release();
    QVERIFY(!Resource::exists());
    Resource::fittingFont(QRect(0, 0, 100, 30), 20, QStringLiteral("x"));
    QVERIFY(Resource::exists());
    QCOMPARE(AlternateImage::cacheSize(), 170);
}

void TestResource::tableInDeclarationOrder()
{
    const auto& images = Resource::instance()->images();
    // The table follows the order in which the pictures are declared in the store, so inserting or
    // moving one changes the positions checked here.
    QCOMPARE(images.front()->name(), QStringLiteral(":battery-0"));
    QCOMPARE(images[1]->name(), QStringLiteral(":battery-0-charge"));
    QCOMPARE(images[12]->name(), QStringLiteral(":battery-fail"));
    QCOMPARE(images.back()->name(), QStringLiteral(":moduletest-button-back-focus"));
    int split = 0, splitFocus = 0;
    for (const AlternateImage* image : images) {
        // Adds 1 for a match and 0 otherwise. The three entries per name are separate members
        // showing the same picture, and the cache count in the first test depends on them.
        split += image->name() == QLatin1String(":bigmenu-button-split");
        splitFocus += image->name() == QLatin1String(":bigmenu-button-split-focus");
    }
    QCOMPARE(split, 3);
    QCOMPARE(splitFocus, 3);
    const Resource* r = Resource::instance();
    QCOMPARE(r->codeDialogButtonImage, r->bigMenuButtonSplitImage);
    QCOMPARE(r->codeDialogSmallButtonFocusImage, r->bigMenuButtonSplitFocusImage);
    QCOMPARE(r->screenRect, QRect(0, 0, 480, 272));
    // The part of the 480 x 272 screen below its top 68 rows: 68 + 204 = 272.
    QCOMPARE(r->functionTestRect, QRect(0, 68, 480, 204));
    QCOMPARE(r->alarmLineMediumFlashColor, QColor(255, 213, 0));
    QCOMPARE(r->buttonDisabledTextColor, QColor(160, 160, 164));
}

void TestResource::sameNameSharesOneEntry()
{
    // Both counters are taken as a starting point, because the earlier tests have already filled
    // the cache.
    const int entries = AlternateImage::cacheSize();
    const int loads = LazyImage::loadCount();
    const AlternateImage a(":menu-title");
    const AlternateImage b(QStringLiteral(":menu-title"));
    QCOMPARE(AlternateImage::cacheSize(), entries);
    QCOMPARE(a.normal(), b.normal());
    // With a single name the alternate is the normal picture itself.
    QCOMPARE(a.normal(), a.alternate());
    // The same address, not just equal pixels: both objects hand out the one pixmap of the shared
    // entry.
    QCOMPARE(&a.getPix(), &b.getPix());
    QCOMPARE(b.getPix().cacheKey(), Resource::instance()->menuTitleImage.getPix().cacheKey());
    // However many times the picture was asked for above, it was decoded once. This holds only
    // while no earlier test has decoded :menu-title.
    QCOMPARE(LazyImage::loadCount(), loads + 1);
}

void TestResource::twoNamesGiveNormalAndAlternate()
{
    // A comma separates the normal name from the alternate one.
    const AlternateImage both(":EP-button,:EP-zoom");
    QCOMPARE(both.name(), QStringLiteral(":EP-button"));
    QCOMPARE(both.alternateName(), QStringLiteral(":EP-zoom"));
    QCOMPARE(both.normal(), Resource::instance()->epButtonImage.normal());
    QCOMPARE(both.size(), QSize(120, 68));
    // Asking for the size concerns the normal picture alone, so the alternate is still not
    // decoded. An earlier test that loads :EP-zoom would break this check.
    QVERIFY(!both.alternate()->isLoaded());
}

void TestResource::missingImageIsFatal()
{
    // This sink receives the messages from here to the end of the test, so the expected faults are
    // counted here and nowhere else.
    TestBasicIoManager sink(TestBasicIoManager::sinkOnly);
    sink.echo = false;
    const AlternateImage missing(":no-such-picture");
    // Asking for the pixmap is what starts the load. Two faults are then logged: one names the
    // picture, the other the failed condition.
    missing.getPix();
    QVERIFY(sink.logged("\"failed to load image ':no-such-picture'\"", 4));
    QVERIFY(sink.logged("hasValidPixmap()", 4));
    QVERIFY(sink.fatalCalls >= 1);
}

// A picture without a name has no pixmap, and hasValidPixmap() can be asked on it without loading
// anything first.
void TestResource::emptyImageHasNoPixmap()
{
    const AlternateImage none;
    QVERIFY(none.isEmpty());
    QVERIFY(!none.hasValidPixmap());
}

// The size shrinks from the start size until the text fits the box. It stops at 15 when nothing
// fits, as for the long text in a 10 x 10 box. Sizes up to 12 take another path: they give 12
// without measuring, even for an empty box.
void TestResource::fittingFont_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("fits at the start size") << 20 << QRect(0, 0, 400, 60) << "OK" << 20;
    QTest::newRow("fits nowhere: floor 15") << 20 << QRect(0, 0, 10, 10) << "a very long text" << 15;
    QTest::newRow("10 is raised to 12, unmeasured") << 10 << QRect(0, 0, 0, 0) << "xxxx" << 12;
    QTest::newRow("12 stays 12") << 12 << QRect(0, 0, 0, 0) << "xxxx" << 12;
    QTest::newRow("height decides") << 22 << QRect(0, 0, 1000, 18) << "a" << 17;
}

void TestResource::fittingFont()
{
    QFETCH(int, pixelSize);
    QFETCH(QRect, box);
    QFETCH(QString, text);
    QFETCH(int, expected);
    const QFont f = Resource::fittingFont(box, pixelSize, text);
    QCOMPARE(f.family(), QStringLiteral("Arial STD2"));
    // This size depends on the metrics of the font, so it is worked out here and not taken from
    // the row. The search runs from 22 down to 17 and expects 16 if none of them is low enough.
    if (QTest::currentDataTag() == QByteArray("height decides")) {
        // The largest size whose line height stays strictly below 18.
        int best = 16;
        for (int s = 22; s > 16; --s)
            if (QFontMetrics(Resource::getFont(s)).height() < 18) {
                best = s;
                break;
            }
        QCOMPARE(f.pixelSize(), best);
        return;
    }
    QCOMPARE(f.pixelSize(), expected);
}

// The text has to be strictly narrower than the box. A box exactly as wide as the text forces a
// smaller size, and one pixel more lets 20 through. The height of 100 leaves plenty of room, so
// the width alone decides.
void TestResource::fittingFontExactWidthDoesNotFit()
{
    const QString text = QStringLiteral("Ventilation");
    const int width = QFontMetrics(Resource::getFont(20)).horizontalAdvance(text);
    const QRect exact(0, 0, width, 100);
    QVERIFY(Resource::fittingFont(exact, 20, text).pixelSize() < 20);
    QCOMPARE(Resource::fittingFont(exact.adjusted(0, 0, 1, 0), 20, text).pixelSize(), 20);
}

// One row per script, so that a failure names the script whose characters are gone from the font.
void TestResource::baseFontHoldsEveryScript_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("markers") << QString::fromUtf8("●○☑☐•Δ₂↑↓");
    QTest::newRow("latin") << QString::fromUtf8("Beatmungsgerät ÉéÇçŁłŐő");
    QTest::newRow("cyrillic") << QString::fromUtf8("Вентиляция");
    QTest::newRow("greek") << QString::fromUtf8("Αερισμός");
    QTest::newRow("arabic and persian") << QString::fromUtf8("تهوية پچژگ");
    QTest::newRow("hebrew") << QString::fromUtf8("הנשמה");
    QTest::newRow("devanagari") << QString::fromUtf8("वेंटिलेशन");
    QTest::newRow("thai") << QString::fromUtf8("การระบายอากาศ");
}

void TestResource::baseFontHoldsEveryScript()
{
    QFETCH(QString, text);
    const QFont f = Resource::getFont(16);
    // QFontInfo tells which font was really matched, so a substitute chosen by the system shows up
    // here instead of passing the glyph checks below.
    QCOMPARE(QFontInfo(f).family(), QStringLiteral("Arial STD2"));
    const QFontMetrics metrics(f);
    // Full code points, since a character outside the basic plane would otherwise be seen as two
    // halves.
    const QVector<uint> codes = text.toUcs4();
    for (uint c : codes) {
        if (c != ' ')
            QVERIFY2(metrics.inFontUcs4(c), qPrintable(QString::number(c, 16)));
    }
}

// The merged font must keep the line of its Latin part: the tall Arabic and
// CJK parts once made every line more than twice the pixel size.
void TestResource::lineHeightOfADeviceFont_data()
{
    // A line may be no lower than the pixel size and at most about a third higher: 16 allows 16 to
    // 21, and 35 allows 35 to 45.
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("highest");
    QTest::newRow("12") << 12 << 12 << 16;
    QTest::newRow("16") << 16 << 16 << 21;
    QTest::newRow("20") << 20 << 20 << 26;
    QTest::newRow("35") << 35 << 35 << 45;
}

void TestResource::lineHeightOfADeviceFont()
{
    QFETCH(int, pixelSize);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    const QFontMetrics metrics(Resource::getFont(pixelSize));
    QVERIFY2(metrics.height() >= lowest && metrics.height() <= highest, qPrintable(QString::number(metrics.height())));
    QCOMPARE(metrics.height(), metrics.ascent() + metrics.descent());
    // Capitals and descenders stay inside the line; accents on capitals may
    // round one pixel over at small sizes.
    for (const QChar c : QString::fromUtf8("HMWgjpqy|")) {
        // The box is measured from the baseline with y growing downwards, so the upper limit is
        // the negative ascent and the lower limit is the descent.
        const QRect box = metrics.boundingRect(c);
        QVERIFY2(box.top() >= -metrics.ascent(), qPrintable(QString(c)));
        QVERIFY2(box.bottom() <= metrics.descent(), qPrintable(QString(c)));
    }
    for (const QChar c : QString::fromUtf8("ÉÅÖ"))
        QVERIFY2(metrics.boundingRect(c).top() >= -metrics.ascent() - 1, qPrintable(QString(c)));
}

// The base font may not borrow glyphs: whatever a translation writes must be
// in it.
void TestResource::everyTranslatedCharacterHasAGlyph()
{
    const QFontMetrics metrics(Resource::getFont(16));
    const QStringList files = QDir(QStringLiteral(RESOURCE_DIR))
                                  .entryList({QStringLiteral("language_*.xml")}, QDir::Files);
    // With a wrong directory the list would be empty and the loop below would pass without
    // checking anything.
    QVERIFY(!files.isEmpty());
    for (const QString& name : files) {
        QFile file(QDir(QStringLiteral(RESOURCE_DIR)).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDomDocument doc;
        QVERIFY2(doc.setContent(&file), qPrintable(name));
        // A set, so that a character used many times in a file is reported once.
        QSet<uint> missing;
        // The text of all nested elements joined together. Attribute values are not part of it.
        const QVector<uint> codes = doc.documentElement().text().toUcs4();
        for (uint c : codes) {
            // Spaces, control characters and format characters, such as joiners and direction
            // marks, need no glyph of their own.
            const QChar::Category category = QChar::category(c);
            if (QChar::isSpace(c) || category == QChar::Other_Format || category == QChar::Other_Control)
                continue;
            if (!metrics.inFontUcs4(c))
                missing.insert(c);
        }
        QStringList hex;
        for (uint c : qAsConst(missing))
            hex << QString::number(c, 16);
        // All missing characters of a file are gathered first, so a single failure lists every
        // code in hexadecimal beside the file name.
        QVERIFY2(missing.isEmpty(), qPrintable(name + QStringLiteral(": ") + hex.join(QLatin1Char(' '))));
    }
}

void TestResource::brokenFontIsReportedAndConstructionGoesOn()
{
    QTemporaryDir dir;
    QFile broken(dir.filePath(QStringLiteral("broken.ttf")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a font at all");
    // Closing writes the bytes to disk, so the store reads the complete bad file.
    broken.close();

    TestBasicIoManager sink(TestBasicIoManager::sinkOnly);
    sink.echo = false;
    const QString saved = Resource::fontFile;
    // The font file is read while the store is being made. The old store has to go first, or the
    // new path would have no effect.
    Resource::release();
    Resource::fontFile = broken.fileName();
    const Resource* r = Resource::instance();
    // Put back before the first check, because a failing check leaves the function at once and
    // later tests would inherit the broken path.
    Resource::fontFile = saved;
    // A bad font file is reported but is not fatal, and the full table of pictures is still built.
    QVERIFY(sink.logged("\"failed to add simulation font\"", 3));
    QCOMPARE(sink.fatalCalls, 0);
    QCOMPARE(int(r->images().size()), 174);
    QCOMPARE(r->font.styleStrategy(), QFont::NoFontMerging);

    // Back to the real font for the tests that follow.
    Resource::release();
    QCOMPARE(QFontInfo(Resource::getFont(16)).family(), QStringLiteral("Arial STD2"));
}

// Layouts are computed with these sizes, so a redrawn picture must keep its own. The 136 of
// :codedialog-background, for example, is also the y at which the number editor places its first
// button, and four fields of 120 fill the 480 of the screen.
void TestResource::statedSizes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    const struct { const char* name; int w, h; } stated[] = {
        {":menu-title", 480, 34}, {":menu-button", 456, 34}, {":operator-menu-button-back-focus", 456, 34},
        {":codedialog-background", 480, 136}, {":codedialog-background-big", 480, 221},
        {":codedialog-default", 86, 86}, {":codedialog-cursor", 86, 86},
        {":codedialog-small-default", 37, 39}, {":codedialog-small-cursor", 37, 39},
        {":dialog-button-check", 480, 34}, {":dialog-button-x-focus", 480, 34},
        {":menu-scroll_indicator_up", 24, 60}, {":menu-scroll_indicator_down", 24, 60},
        {":menu-scroll_indicator_up_down", 24, 60},
        {":EP-button", 120, 68}, {":EP-button_focus", 120, 68}, {":EP-limit", 120, 68}, {":EP-empty", 120, 68},
        {":EP-zoom", 120, 100}, {":EP-zoom-warn", 120, 100},
        {":alarmline-gray", 480, 34}, {":alarmline-red-2", 480, 34}, {":statusline", 480, 34},
        {":statusline-modus", 120, 34}, {":statusline-o2-100", 60, 34}, {":statusline-o2-93", 60, 34},
        {":maintenance", 20, 34}, {":alarm-mute", 31, 34}, {":alarm-on", 31, 34},
        {":battery-0", 60, 20}, {":battery-5-charge", 60, 20}, {":battery-fail", 60, 20},
        {":bargraph_bg", 120, 204}, {":bargraph_fill", 120, 204}, {":bargraph_fill_red", 120, 204},
        {":bargraph_max_up", 6, 9}, {":bargraph_Pmax_red", 93, 2}, {":bargraph_Pmax_white", 93, 2},
        {":measure-field", 120, 68}, {":measure-field_alarm", 120, 68}, {":o2-setpoint-measure-field", 240, 204},
        {":moduspopup", 360, 204}, {":screentest", 480, 272},
        {":functiontest-sound", 480, 170}, {":functiontest-led", 480, 170},
        {":functiontest-buttons-background", 160, 102}, {":functiontest-buttons-background-menu", 160, 102},
        {":functiontest-filterwear-replace-filter", 151, 170}, {":functiontest-filterwear-empty", 151, 14},
        {":functiontest-filterwear-green", 151, 14}, {":functiontest-filterwear-yellow", 151, 14},
        {":functiontest-filterwear-green-bottom", 151, 16}, {":functiontest-filterwear-red-bottom", 151, 16},
        {":functiontest-filterwear-yellow-bottom", 151, 16}, {":functiontest-filterwear-good", 87, 87},
        {":functiontest-filterwear-medium", 87, 87}, {":functiontest-filterwear-bad", 87, 87},
        {":moduletest-left", 319, 20}, {":moduletest-left-focus", 319, 20}, {":moduletest-right", 158, 20},
        {":patient.png", 249, 624}, {":patient_down_lights.png", 249, 624},
        {":patient_type_adult.png", 249, 55}, {":patient_type_none.png", 249, 55},
        {":markerAndLogo.png", 42, 117}, {":fader.png", 11, 22},
    };
    // The picture name also serves as the row tag, so a failure says which picture has the wrong
    // size.
    for (const auto& s : stated)
        QTest::newRow(s.name) << QString::fromLatin1(s.name) << QSize(s.w, s.h);
}

void TestResource::statedSizes()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QCOMPARE(AlternateImage(name).size(), size);
}

// Every picture of the table, every "img*" attribute of the basics tree and
// the skin pictures load.
void TestResource::everyNamedImageLoads()
{
    // Counts the faults raised while the pictures load; the check at the end expects none.
    TestBasicIoManager sink(TestBasicIoManager::sinkOnly);
    sink.echo = false;
    QStringList names;
    for (const AlternateImage* image : Resource::instance()->images())
        names << image->name();

    QFile tree(QStringLiteral(RESOURCE_DIR "/basics.xml"));
    QVERIFY(tree.open(QIODevice::ReadOnly));
    QDomDocument doc;
    QVERIFY(doc.setContent(&tree));
    int fromTree = 0;
    // Elements still to be visited. Taking from the end and adding the children walks the whole
    // tree without recursion; the order does not matter, as names are merely collected.
    QList<QDomElement> todo{doc.documentElement()};
    while (!todo.isEmpty()) {
        const QDomElement e = todo.takeLast();
        const QDomNamedNodeMap attrs = e.attributes();
        for (int i = 0; i < attrs.count(); ++i) {
            const QDomAttr a = attrs.item(i).toAttr();
            // Values without a leading colon do not name a built-in picture and are passed over. A
            // value holding two names stays one entry, since AlternateImage splits it itself.
            if (a.name().startsWith(QLatin1String("img")) && a.value().startsWith(QLatin1Char(':'))) {
                names << a.value();
                ++fromTree;
            }
        }
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            todo << c;
    }
    // Proves that the walk has found attributes; otherwise a changed tree could leave the tree's
    // pictures unchecked without any failure.
    QVERIFY(fromTree > 0);
    names << QStringLiteral(":device.png") << QStringLiteral(":device_down_lights.png")
          << QStringLiteral(":patient_type_child.png") << QStringLiteral(":patient_type_infant.png");

    // The same picture is often named more than once, as the split button is in the table, and one
    // check for each name is enough.
    names.removeDuplicates();
    for (const QString& name : names)
        QVERIFY2(AlternateImage(name).hasValidPixmap(), qPrintable(name));
    QCOMPARE(sink.fatalCalls, 0);
    QCOMPARE(AlternateImage(":device.png").size(), QSize(800, 600));
}


// A dialog lays three keys side by side without spacing; they must share the
// screen's width.
void TestResource::threeDialogKeysFillTheScreenWidth()
{
    const Resource* r = Resource::instance();
    const QSize key = r->bigMenuButtonSplitNoScrollbarImage.size();
    QCOMPARE(r->bigMenuButtonSplitFocusNoScrollbarImage.size(), key);
    // 480 / 3 makes each key 160 pixels wide. A key that is even one pixel off would leave a gap
    // or run past the edge.
    QCOMPARE(3 * key.width(), r->screenRect.width());
    // The height matches the ordinary split button, so the narrower key keeps the same row height.
    QCOMPARE(key.height(), AlternateImage(":bigmenu-button-split").size().height());
}

// The box of a one-row item starts just before the value column (with x0 = 2
// at x0 + (w - 66 - x0) * 70 / 100 + 2) and ends just after the unit (w - 5).
// Half-width items always show a value and carry the box in their picture;
// the full-width pictures serve rows without a value too and have none (a
// row with a value paints its box itself).
void TestResource::valueBoxHoldsValueAndUnit_data()
{
    // The left edges follow from the formula above. For w = 228, half of 456, it gives 2 + 160 *
    // 70 / 100 + 2 = 116; for w = 456 it gives 2 + 388 * 70 / 100 + 2 = 275, rounded down.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("valueLeft");
    QTest::addColumn<bool>("hasBox");
    QTest::newRow("split") << ":bigmenu-button-split" << 116 << true;
    for (const char* wide : {":bigmenu-button", ":bigmenu-button-no-scrollbar", ":main-item", ":main-cursor",
                             ":bigmenu-button-focus", ":confirmPresetsMenu_button"})
        QTest::newRow(wide) << wide << 275 << false;
}

void TestResource::valueBoxHoldsValueAndUnit()
{
    QFETCH(QString, name);
    QFETCH(int, valueLeft);
    QFETCH(bool, hasBox);
    const QImage image = AlternateImage(name).getPix().toImage();
    // All samples lie on the middle row, away from the upper and lower borders of the button.
    const int mid = image.height() / 2;
    if (!hasBox) {
        // Without a box the three samples, left of the value column, just inside it and near its
        // right end, must have one colour.
        const QRgb face = image.pixel(valueLeft - 6, mid);
        QCOMPARE(image.pixel(valueLeft + 1, mid), face);
        QCOMPARE(image.pixel(image.width() - 6, mid), face);
        return;
    }
    // With a box the samples inside it, one pixel past its left edge and six from the picture's
    // end, must match. Those at valueLeft - 6, which is 110 for the split button, and in the last
    // column must differ, so the box ends on both sides.
    const QRgb box = image.pixel(valueLeft + 1, mid);
    QCOMPARE(image.pixel(image.width() - 6, mid), box);
    QVERIFY(image.pixel(valueLeft - 6, mid) != box);
    QVERIFY(image.pixel(image.width() - 1, mid) != box);
}

QTEST_MAIN(TestResource)
#include "tst_resource.moc"
