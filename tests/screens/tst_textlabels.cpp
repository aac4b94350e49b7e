// Plain multi-line label and rich-text label.
#include <QtTest>
#include <memory>

#include "screens/textlabels.h"
#include "testbasiciomanager.h"
#include "widgetfixture.h"
#include "widgets/resource.h"

namespace {

// Draws with DrawChildren as the only flag, which leaves out the widget's own window background.
// The white fill therefore stays, and dark pixels can come only from what the widget paints on it.
QImage render(QWidget& w)
{
    QImage image(w.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Number of dark pixels and the box around them.
struct Ink
{
    int pixels = 0;
    QRect box;
};

// Scans every pixel and grows the box by one-pixel rectangles. Uniting with the null rectangle of
// a fresh Ink gives the other rectangle, so the first dark pixel sets the box. With no dark pixel
// the box stays null and its height is 0.
Ink ink(const QImage& image)
{
    Ink result;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                ++result.pixels;
                result.box |= QRect(x, y, 1, 1);
            }
    return result;
}

// The caller owns the label, as it has no parent. Font and size are set here so that two labels
// made with equal arguments can be compared pixel by pixel.
template <class Label>
std::unique_ptr<Label> make(const QString& text, const QSize& size)
{
    auto label = std::make_unique<Label>(nullptr);
    label->setFont(Resource::getFont(15));
    label->resize(size);
    label->setText(text);
    return label;
}

// Too long for one line at the widths used below (150 to 220 pixels); the wrapping checks depend
// on that.
const QString longText = QStringLiteral("Check that the blower runs and the sound is heard before you go on");

} // namespace

class TestTextLabels : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestBasicIoManager> io;

private slots:
    void initTestCase()
    {
        io = std::make_unique<TestBasicIoManager>(TestBasicIoManager::sinkOnly);
        io->echo = false;
    }
    void cleanupTestCase() { io.reset(); }

    void multilineFlags()
    {
        BRMultilineLabel label(nullptr);
        QCOMPARE(label.textFlags(), 0x1081);
    }

    void multilineWrapsAndCentresVertically()
    {
        auto label = make<BRMultilineLabel>(longText, QSize(200, 120));
        const Ink i = ink(render(*label));
        QVERIFY(i.pixels > 0);
        // More than one line, inside the width, starting at the left.
        QVERIFY(i.box.height() > 30);
        QVERIFY(i.box.right() < 200);
        QVERIFY(i.box.left() < 6);
        const int above = i.box.top();
        // 119 is the last row of the 120-pixel label, so this counts the blank rows under the text
        // as top() counts those above. Ink in rows 30 to 89 would give 30 and 30.
        const int below = 119 - i.box.bottom();
        QVERIFY2(qAbs(above - below) <= 8, qPrintable(QString("%1 %2").arg(above).arg(below)));
    }

    void multilineShowsMarkupAsIs()
    {
        auto plain = make<BRMultilineLabel>("<b>W</b>", QSize(200, 40));
        auto bare = make<BRMultilineLabel>("W", QSize(200, 40));
        // Shown as characters, the tags make a line of eight glyphs against one. If they were read
        // as markup, both labels would show a single W and the widths would be nearly equal.
        QVERIFY(ink(render(*plain)).box.width() > ink(render(*bare)).box.width() * 3);
    }

    void browserRendersBoldMarkup()
    {
        auto bold = make<BRTextBrowser>("<b>WWW</b>", QSize(200, 40));
        auto normal = make<BRTextBrowser>("WWW", QSize(200, 40));
        const Ink b = ink(render(*bold));
        const Ink n = ink(render(*normal));
        QVERIFY(n.pixels > 0);
        // More ink alone does not prove bold type, since tags printed as text would add dark
        // pixels too. The width check that follows rules that out.
        QVERIFY2(b.pixels > n.pixels, qPrintable(QString("%1 %2").arg(b.pixels).arg(n.pixels)));
        // The tags are not shown as text.
        QVERIFY(b.box.width() < n.box.width() * 2);
    }

    void browserWrapsAndClipsAtItsHeight()
    {
        const QString many = "one<br>two<br>three<br>four<br>five<br>six<br>seven<br>eight";
        auto tall = make<BRTextBrowser>(many, QSize(200, 400));
        auto cut = make<BRTextBrowser>(many, QSize(200, 40));
        const QImage full = render(*tall);
        const QImage clipped = render(*cut);
        // Both labels are 200 wide and so break lines alike. Equal pixels mean that the text
        // starts at the top and is cut at the lower edge, not centred, shrunk or given a scroll
        // bar.
        QCOMPARE(clipped, full.copy(0, 0, 200, 40));
        // Shows that the text really goes on below row 40, so the short label had something to
        // cut.
        QVERIFY(ink(full).box.bottom() > 60);
        auto wrapped = make<BRTextBrowser>(longText, QSize(150, 200));
        const Ink w = ink(render(*wrapped));
        QVERIFY(w.box.right() < 150);
        QVERIFY(w.box.height() > 30);
    }

    void labelPropertiesPlayNoPart_data()
    {
        QTest::addColumn<bool>("rich");
        QTest::newRow("multiline") << false;
        QTest::newRow("browser") << true;
    }
    void labelPropertiesPlayNoPart()
    {
        QFETCH(bool, rich);
        std::unique_ptr<QLabel> a, b;
        if (rich) {
            a = make<BRTextBrowser>(longText, QSize(200, 120));
            b = make<BRTextBrowser>(longText, QSize(200, 120));
        } else {
            a = make<BRMultilineLabel>(longText, QSize(200, 120));
            b = make<BRMultilineLabel>(longText, QSize(200, 120));
        }
        // Set through the QLabel base after the text is in place. A paint routine that used any of
        // these three would move the text of b and make the images differ.
        b->setAlignment(Qt::AlignRight | Qt::AlignBottom);
        b->setMargin(20);
        b->setIndent(30);
        QCOMPARE(render(*a), render(*b));
    }

    void screenshot()
    {
        QWidget page;
        page.resize(480, 204);
        page.setAutoFillBackground(true);
        QPalette p = page.palette();
        p.setColor(QPalette::Window, Qt::white);
        page.setPalette(p);
        auto* label = new BRMultilineLabel(&page);
        label->setFont(Resource::getFont(15));
        label->setGeometry(10, 10, 220, 184);
        label->setText(longText);
        auto* browser = new BRTextBrowser(&page);
        browser->setFont(Resource::getFont(13));
        browser->setGeometry(250, 10, 220, 184);
        browser->setText("<b>Results</b><br>Blower: passed<br>Sound: <b>failed</b><br>LEDs: passed");
        const QImage shot = page.grab().toImage();
        QVERIFY(!saveScreenshot(shot, QStringLiteral("textlabels")).isEmpty());
        // Each text inside its own box, black on white, in several lines.
        for (const QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(browser)}) {
            // The two labels cover columns 10 to 229 and 250 to 469, so ink found in one box
            // cannot belong to the other.
            const QRect box = Shot::boxOf(w, &page);
            const QRect text = Shot::ink(shot, box, Qt::white, 80);
            QVERIFY2(Shot::inside(text, box) && text.height() > 2 * QFontMetrics(w->font()).height(),
                     qPrintable(Shot::describe(text) + " in " + Shot::describe(box)));
            QVERIFY(Shot::darkest(shot, text) < 40);
            const QString fault = Shot::cutText(&page, box);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    }
};

// The test class is declared in this .cpp, so the moc output has to be included below it; without
// that the program does not link.
QTEST_MAIN(TestTextLabels)
#include "tst_textlabels.moc"
