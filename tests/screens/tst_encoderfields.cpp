// Encoder fields of the main view: building from the tree, the focus ring,
// the clockwise grid layout, focus and flag handling, and the key pictures
// under their texts.
#include <QPainter>
#include <QtTest>
#include <memory>

#include "mainscreensfixture.h"
#include "screenshot.h"
#include "screens/encoderfields.h"
#include "widgets/epwidget.h"
#include "widgets/resource.h"
#include "widgets/zoomwidget.h"

namespace {

Setting* S(const BasicsPath& gid)
{
    return MainScreensFixture::S(gid);
}

// The six settings in the tree's order.
QList<BasicsPath> treeOrder()
{
    // The ring and the grid both follow this order, so vt stands first at the top right and freq
    // is the last before the ring closes. layout_data() repeats it by name.
    return {PATH::settings_vt, PATH::settings_peep, PATH::settings_dpPS, PATH::settings_triggerInspSimple,
            PATH::settings_pMax, PATH::settings_freq};
}

// A text box of a field, in the picture's pixels (inclusive corners).
struct TextBox
{
    QString name;
    QRect rect;
};

// The boxes of a field's name, value and unit on its 120 x 68 key (normal
// and cursor look): two lines at the left, the value in a column of the
// widest value's width m at the right. Without a value text (a picture in
// its place) the value box holds no text.
QList<TextBox> keyBoxes(int m, bool unit, bool valueText)
{
    const int w = 120, h = 68;
    // k is 31, so the name has rows 2 to 32 and the unit rows 35 to 65, with two rows free between
    // them.
    const int k = (h - 6) / 2;
    QList<TextBox> boxes;
    if (unit) {
        boxes << TextBox{QStringLiteral("name"), QRect(4, 2, w - m - 12, k)}
              << TextBox{QStringLiteral("unit"), QRect(4, h / 2 + 1, w - m - 12, k)};
    } else {
        // Without a unit the name has the whole height, rows 2 to 65. With a value 40 px wide its
        // columns are 4 to 71, and the value follows at 76 to 115.
        boxes << TextBox{QStringLiteral("name"), QRect(4, 2, w - m - 12, h - 4)};
    }
    if (valueText)
        boxes << TextBox{QStringLiteral("value"), QRect(w - 4 - m, 2, m, h - 4)};
    return boxes;
}

// The boxes on the 120 x 100 key of the value editor: name, value and unit
// in three rows of a quarter, half and quarter of the height.
QList<TextBox> zoomBoxes(bool valueText)
{
    const int w = 120, h = 100;
    // q is 24: the name starts at row 2, the value at row 25 with twice the height, and the unit
    // at row 74, ending at 97.
    const int q = (h - 4) / 4;
    QList<TextBox> boxes{{QStringLiteral("name"), QRect(4, 2, w - 8, q)}};
    if (valueText)
        boxes << TextBox{QStringLiteral("value"), QRect(4, q + 1, w - 8, 2 * q)};
    boxes << TextBox{QStringLiteral("unit"), QRect(4, 3 * q + 2, w - 8, q)};
    return boxes;
}

// The widest of a setting's value texts in the 35 px value font: the texts
// of its values, or its maximum written out.
int valueColumn(const Setting& s)
{
    // The boxes in keyBoxes() depend on this width, so it has to be measured with the font size
    // the fields use for values, the 35 checked as valueSize below.
    const QFontMetrics metrics(Resource::getFont(35));
    const int flags = Qt::AlignRight | Qt::AlignVCenter;
    const QRect screen(0, 0, 480, 272);
    const SValue& domain = s.getValueDomain();
    // The text of the current value decides for the whole setting. If it is empty, the setting
    // counts as a number and its maximum stands for the widest value; otherwise every text in the
    // domain's map is measured.
    if (domain.getAttributes(s.get()).text.toQString().isEmpty())
        return metrics.boundingRect(screen, flags, QString::number(s.getMax())).width();
    int widest = 0;
    for (const auto& entry : domain.getMap())
        widest = std::max(widest, metrics.boundingRect(screen, flags, entry.second.text.toQString()).width());
    return widest;
}

// A rule or an edge inside a box: neighbouring pixels, both off the box's
// rim, that differ by more than a faint shade, four or more in a row along
// the line between them. The first one found, or an empty string.
QString lineThrough(const QImage& picture, const TextBox& box)
{
    // The box shrinks by one pixel on each side, so a line along its rim is tolerated. The
    // intersection keeps pixel() inside the picture when a box reaches beyond it.
    const QRect inner = box.rect.adjusted(1, 1, -1, -1).intersected(picture.rect());
    const auto differ = [&](int x0, int y0, int x1, int y1) {
        const QRgb a = picture.pixel(x0, y0), b = picture.pixel(x1, y1);
        // The largest difference of the three colour channels counts, so a change of hue at equal
        // brightness is found as well.
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                         std::abs(qBlue(a) - qBlue(b))}) > 24;
    };
    const int least = 4;
    // Compares each row with the one above it, which finds horizontal lines. Starting at top + 1
    // keeps the upper row of the pair inside the box too.
    for (int y = inner.top() + 1; y <= inner.bottom(); ++y) {
        int run = 0;
        // Runs one step past the right edge, where the bounds check fails before a pixel is read.
        // That way a run reaching the edge is closed and judged by the same code as one that ends
        // earlier.
        for (int x = inner.left(); x <= inner.right() + 1; ++x) {
            if (x <= inner.right() && differ(x, y - 1, x, y)) {
                ++run;
                continue;
            }
            // x is already one past the run: if columns 10 to 13 differ, the run of 4 is judged at
            // x 14 and reported as 10 to 13.
            if (run >= least)
                return QStringLiteral("a line between rows %1 and %2, x %3 to %4, through the %5 box %6")
                    .arg(y - 1).arg(y).arg(x - run).arg(x - 1).arg(box.name, Shot::describe(box.rect));
            run = 0;
        }
    }
    // The same search with rows and columns exchanged, for vertical lines.
    for (int x = inner.left() + 1; x <= inner.right(); ++x) {
        int run = 0;
        for (int y = inner.top(); y <= inner.bottom() + 1; ++y) {
            if (y <= inner.bottom() && differ(x - 1, y, x, y)) {
                ++run;
                continue;
            }
            if (run >= least)
                return QStringLiteral("a line between columns %1 and %2, y %3 to %4, through the %5 box %6")
                    .arg(x - 1).arg(x).arg(y - run).arg(y - 1).arg(box.name, Shot::describe(box.rect));
            run = 0;
        }
    }
    return QString();
}

// A picture as the field shows it: on the device's black ground, with a
// value's picture (if any) vertically centred over the key.
QImage keyWith(const QString& key, const QString& value = QString())
{
    const QImage background(key);
    // An opaque format on black makes transparent parts of the artwork look as they do on the
    // screen, so lineThrough() compares the shown colours and not hidden ones. If the key cannot
    // be loaded the result is a null image, which the test checks for.
    QImage picture(background.size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter p(&picture);
    p.drawImage(0, 0, background);
    if (!value.isEmpty()) {
        const QImage over(value);
        p.drawImage(0, (picture.height() - over.height()) / 2, over);
    }
    return picture;
}

} // namespace

class TestEncoderFields : public QObject
{
    Q_OBJECT
private:
    // The fixture owns the root widget, the view is a child of that root, and the fields are built
    // into the view. Tests look fields up by their setting and turn the knob with key clicks on
    // fx->root: Key_2 goes forward, Key_1 back, and Key_W presses it.
    std::unique_ptr<MainScreensFixture> fx;
    QWidget* view = nullptr;
    std::unique_ptr<EncoderFields> fields;

    EPWidget* widget(const BasicsPath& gid) const { return fields->getEPWidget(*S(gid)); }

private slots:
    void init()
    {
        fx = std::make_unique<MainScreensFixture>();
        view = new QWidget(fx->root);
        // The view fills the root from row 68 down to its full height of 272. The positions in the
        // tests are relative to the view, not to the root.
        view->setGeometry(0, 68, 480, 204);
        fields = std::make_unique<EncoderFields>(PATH::efMain, view);
        fx->root->show();
        // Set through a static call and so not tied to this fixture: a blocked state left by an
        // earlier test would otherwise carry over.
        EPWidget::setInputBlocked(false);
    }
    void cleanup()
    {
        // The fields go first, while the view they were built into and the settings they show
        // still exist. The fixture deletes both.
        fields.reset();
        fx.reset();
    }

    void buildsOneWidgetPerItemInTreeOrder()
    {
        const QList<EPWidget*>& widgets = fields->getWidgets();
        QCOMPARE(widgets.size(), 6);
        const QList<BasicsPath> order = treeOrder();
        for (int i = 0; i < widgets.size(); ++i) {
            // Compares pointers: the field has to hold the manager's own Setting object, so that
            // an edit in the field changes the setting the tests read.
            QCOMPARE(widgets[i]->getField().getSetting(), S(order[i]));
            QCOMPARE(widgets[i]->parentWidget(), view);
            QCOMPARE(widgets[i]->size(), QSize(120, 68));
            QCOMPARE(fields->getEPWidget(*S(order[i])), widgets[i]);
        }
        // Read from the first field, which stands for the others here.
        const MenuStyleConfig& style = widgets[0]->getField().getStyle();
        QCOMPARE(style.layoutKind, int(MenuStyleConfig::Parameter));
        QCOMPARE(style.normalImage.name(), QStringLiteral(":EP-button"));
        QCOMPARE(style.cursorImage.name(), QStringLiteral(":EP-button_focus"));
        QCOMPARE(style.zoomImage.name(), QStringLiteral(":EP-zoom"));
        QCOMPARE(style.warnImage.name(), QStringLiteral(":EP-zoom-warn"));
        QCOMPARE(style.limitImage.name(), QStringLiteral(":EP-limit"));
        QCOMPARE(style.textSize, 15);
        QCOMPARE(style.zoomTextSize, 15);
        QCOMPARE(style.valueSize, 35);
        QCOMPARE(style.zoomValueSize, 50);
    }

    void ringRunsClockwiseThroughTheTreeOrder()
    {
        const QList<EPWidget*>& widgets = fields->getWidgets();
        for (int i = 0; i < widgets.size(); ++i) {
            // Both directions are checked for each pair, and the modulo closes the ring: the last
            // field's next is the first, and the first field's previous is the last.
            QCOMPARE(widgets[i]->getNext(), widgets[(i + 1) % widgets.size()]);
            QCOMPARE(widgets[(i + 1) % widgets.size()]->getPrev(), widgets[i]);
        }
        // The knob walks the same ring.
        widgets[0]->receiveFocus(2);
        // Six turns for six fields, so the last one goes from freq round to vt again.
        for (int i = 1; i <= widgets.size(); ++i) {
            QTest::keyClick(fx->root, Qt::Key_2);
            QVERIFY(widgets[i % widgets.size()]->hasEncoderFocus());
        }
        // One turn back from vt crosses the same seam the other way and lands on freq.
        QTest::keyClick(fx->root, Qt::Key_1);
        QVERIFY(widgets.last()->hasEncoderFocus());
    }

    void layout_data()
    {
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QStringList>("visibleInOrder");
        QTest::addColumn<QList<QPoint>>("positions");
        // The places go clockwise from the top right: down the right column, leftwards along the
        // bottom, up, and back to the middle of the top row. Neighbours are 120 px apart across
        // and 68 px down, the size of a field.
        const QList<QPoint> grid = {{359, 67}, {359, 135}, {239, 135}, {119, 135}, {119, 67}, {239, 67}};
        QTest::newRow("all six") << QStringList()
                                 << QStringList{"vt", "peep", "dpPS", "triggerInspSimple", "pMax", "freq"}
                                 << grid;
        QTest::newRow("three visible")
            << QStringList{"dpPS", "pMax", "freq"} << QStringList{"vt", "peep", "triggerInspSimple"}
            << grid.mid(0, 3);
        QTest::newRow("first hidden moves the second up")
            << QStringList{"vt"} << QStringList{"peep", "dpPS", "triggerInspSimple", "pMax", "freq"}
            << grid.mid(0, 5);
        QTest::newRow("one left") << QStringList{"vt", "peep", "dpPS", "triggerInspSimple", "pMax"}
                                  << QStringList{"freq"} << grid.mid(0, 1);
    }
    void layout()
    {
        QFETCH(QStringList, hidden);
        QFETCH(QStringList, visibleInOrder);
        QFETCH(QList<QPoint>, positions);
        // Lay out all six first, so hidden fields keep a known place.
        fields->layoutFields();
        // Kept by setting name, since the test rows name their fields that way.
        QMap<QString, QPoint> before;
        for (EPWidget* w : fields->getWidgets())
            before[w->getField().getSetting()->getGid().name().toQString()] = w->pos();

        for (const QString& name : hidden)
            fields->setVisible(*S(BasicsPath("settings") + BasicsPath(name)), false);
        fields->layoutFields();
        // Visible fields close up without gaps: the n-th visible one has the n-th place of the
        // grid, whatever its place in the tree.
        for (int i = 0; i < visibleInOrder.size(); ++i)
            QCOMPARE(widget(BasicsPath("settings") + BasicsPath(visibleInOrder[i]))->pos(), positions[i]);
        // Hidden fields are left where they were, so a hidden field can have the same position as
        // the visible one that took its place.
        for (const QString& name : hidden)
            QCOMPARE(widget(BasicsPath("settings") + BasicsPath(name))->pos(), before[name]);

        // focusFirstVisible takes the field in the top right place.
        fields->focusFirstVisible();
        EPWidget* first = widget(BasicsPath("settings") + BasicsPath(visibleInOrder[0]));
        QVERIFY(first->hasEncoderFocus());
        QCOMPARE(first->pos(), QPoint(359, 67));
        QCOMPARE(fx->io->fatalCalls, 0);
    }

    void relaysWhenOneHidesAndReturns()
    {
        fields->layoutFields();
        fields->setVisible(*S(PATH::settings_peep), false);
        fields->layoutFields();
        // Without peep the later fields each move up one place: dpPS takes the second place, and
        // freq goes from the sixth to the fifth.
        QCOMPARE(widget(PATH::settings_dpPS)->pos(), QPoint(359, 135));
        QCOMPARE(widget(PATH::settings_freq)->pos(), QPoint(119, 67));
        fields->setVisible(*S(PATH::settings_peep), true);
        fields->layoutFields();
        // On its return peep gets its old place in the order back instead of being added at the
        // end, and the others move on again.
        QCOMPARE(widget(PATH::settings_peep)->pos(), QPoint(359, 135));
        QCOMPARE(widget(PATH::settings_freq)->pos(), QPoint(239, 67));
    }

    void focusFirstVisibleWithNoneVisibleDoesNothing()
    {
        EPWidget* peep = widget(PATH::settings_peep);
        peep->receiveFocus(2);
        for (EPWidget* w : fields->getWidgets())
            w->getField().setVisible(false);
        // There is no field to go to, so the focus stays with its holder, although that one is
        // hidden as well.
        fields->focusFirstVisible();
        QVERIFY(peep->hasEncoderFocus());
    }

    void unselectableHolderPassesTheFocusOn()
    {
        EPWidget* vt = widget(PATH::settings_vt);
        vt->receiveFocus(2);
        // Taking the flag from the holder moves the focus to the next field in the ring at once,
        // without a turn of the knob.
        fields->setSelectable(*S(PATH::settings_vt), false);
        // The flag has to reach both the field and its widget; they are asked separately.
        QVERIFY(!vt->getField().isSelectable());
        QVERIFY(!vt->isSelectable());
        QVERIFY(widget(PATH::settings_peep)->hasEncoderFocus());
        // Turning skips the unselectable field.
        widget(PATH::settings_freq)->receiveFocus(2);
        // vt comes right after freq in the ring but is unselectable now, so one turn goes past it
        // to peep.
        QTest::keyClick(fx->root, Qt::Key_2);
        QVERIFY(widget(PATH::settings_peep)->hasEncoderFocus());

        // Leaves no field that could take the focus; the flags still have to be cleared on all of
        // them.
        fields->setAllUnselectable();
        for (EPWidget* w : fields->getWidgets()) {
            QVERIFY(!w->isSelectable());
            QVERIFY(!w->getField().isSelectable());
        }
    }

    void settingWithoutFieldIsReportedNotFatal()
    {
        // Empties the log, so the count below covers just this lookup.
        fx->io->clearLog();
        // fHigh is a setting the manager knows but the main view has no field for. Looking it up
        // gives a null pointer and one log entry, so callers have to be ready for null.
        QCOMPARE(fields->getEPWidget(*S(PATH::settings_fHigh)), static_cast<EPWidget*>(nullptr));
        QCOMPARE(fx->io->count("not found for setting settings/fHigh", 3), 1);
        QCOMPARE(fx->io->fatalCalls, 0);
    }

    void flagsOfASettingWithoutFieldAreFatal()
    {
        fx->io->clearLog();
        fields->setVisible(*S(PATH::settings_fHigh), false);
        // Unlike the plain lookup, changing a flag of a setting without a field counts as fatal,
        // once for each of the two calls.
        QCOMPARE(fx->io->count("failed to set settings/fHigh visible", 4), 1);
        fields->setSelectable(*S(PATH::settings_fHigh), false);
        QCOMPARE(fx->io->count("failed to set settings/fHigh selectable", 4), 1);
        QCOMPARE(fx->io->fatalCalls, 2);
    }

    void knobEditsTheFocusedField()
    {
        Setting* peep = S(PATH::settings_peep);
        peep->set(5);
        fields->layoutFields();
        widget(PATH::settings_peep)->receiveFocus(2);
        // The first press starts editing, so the turn that follows changes the value from 5 to 6
        // instead of moving the focus. The second press ends the edit, and the setting then holds
        // 6.
        QTest::keyClick(fx->root, Qt::Key_W);
        QTest::keyClick(fx->root, Qt::Key_2);
        QTest::keyClick(fx->root, Qt::Key_W);
        QCOMPARE(peep->get(), 6);
    }

    // No rule or edge of a key picture runs through the boxes where the
    // fields write their texts: not on the main view's keys (each field's
    // name, unit and value), not on the value editor's key, not in the
    // trigger's pictures drawn over them in place of its value.
    void keyPicturesLeaveTheTextBoxesClear()
    {
        struct Case
        {
            QString title;
            QImage picture;
            QList<TextBox> boxes;
        };
        // Comes to 35 cases: three main view keys with six settings and three trigger pictures
        // each, and two editor keys, each plain and with three trigger pictures.
        QList<Case> cases;
        for (const QString& key : {QStringLiteral(":EP-button"), QStringLiteral(":EP-button_focus"),
                                   QStringLiteral(":EP-limit")}) {
            for (const BasicsPath& gid : treeOrder()) {
                const Setting& s = *S(gid);
                // Decides whether the left side of the key is split into name and unit or belongs
                // to the name alone.
                const bool unit = !s.getUnit().toQString().isEmpty();
                const QString name = key.mid(1) + QStringLiteral(" (") + s.getText().toQString() + QLatin1Char(')');
                cases << Case{name, keyWith(key), keyBoxes(valueColumn(s), unit, true)};
            }
            // The width of the trigger's value column still sets the width of its name and unit
            // boxes, even where a picture replaces the value text.
            const int m = valueColumn(*S(PATH::settings_triggerInspSimple));
            for (const char* level : {"sensitive", "normal", "insensitive"}) {
                // These pictures are meant to fill the value's place, so the value box is left out
                // for them; their own edges would be found as lines there.
                const QString value = QStringLiteral(":triggerInspSimple_") + QLatin1String(level);
                cases << Case{key.mid(1) + QStringLiteral(" with ") + value.mid(1), keyWith(key, value),
                              keyBoxes(m, true, false)};
            }
        }
        for (const QString& key : {QStringLiteral(":EP-zoom"), QStringLiteral(":EP-zoom-warn")}) {
            cases << Case{key.mid(1), keyWith(key), zoomBoxes(true)};
            for (const char* level : {"sensitive", "normal", "insensitive"}) {
                const QString value = QStringLiteral(":triggerInspSimple_") + QLatin1String(level) + QStringLiteral("-zoom");
                cases << Case{key.mid(1) + QStringLiteral(" with ") + value.mid(1), keyWith(key, value), zoomBoxes(false)};
            }
        }

        // The pictures three times enlarged, each beside a copy with its
        // boxes outlined.
        const int scale = 3, cellW = 2 * 120 * scale + 30, cellH = 100 * scale + 24;
        const int columns = 2;
        // The division rounds up, so 35 cases in two columns get 18 rows. A cell is 750 x 324 px,
        // enough for two copies of the 100 px high key at three times its size with the title
        // below.
        QImage sheet(columns * cellW, ((cases.size() + columns - 1) / columns) * cellH, QImage::Format_RGB32);
        sheet.fill(QColor(90, 90, 90));
        QPainter p(&sheet);
        QStringList faults;
        for (int i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            // The boxes are worked out for a key 120 px wide, so a picture of another width would
            // be checked in the wrong places.
            QVERIFY2(!c.picture.isNull() && c.picture.width() == 120, qPrintable(c.title));
            const QPoint at((i % columns) * cellW + 4, (i / columns) * cellH + 4);
            const QImage big = c.picture.scaled(c.picture.size() * scale);
            p.drawImage(at, big);
            p.drawImage(at + QPoint(big.width() + 10, 0), big);
            p.setPen(Qt::cyan);
            // With a thin pen drawRect() covers one pixel more than the given size in both
            // directions; taking one off keeps the outline within the enlarged box.
            for (const TextBox& b : c.boxes)
                p.drawRect(QRect(b.rect.topLeft() * scale, b.rect.size() * scale - QSize(1, 1))
                               .translated(at + QPoint(big.width() + 10, 0)));
            p.setPen(Qt::white);
            p.drawText(QRect(at.x(), at.y() + big.height(), cellW, 18), Qt::AlignLeft | Qt::AlignVCenter, c.title);
            for (const TextBox& b : c.boxes) {
                // Searches the picture at its real size, not the enlarged copy, and gives at most
                // one fault for each box.
                const QString fault = lineThrough(c.picture, b);
                if (!fault.isEmpty())
                    faults << c.title + QStringLiteral(": ") + fault;
            }
        }
        // Painting has to be finished before the sheet is saved.
        p.end();
        // Saved before the verdict, so the outlined pictures are there to look at when the test
        // fails.
        QVERIFY(!saveScreenshot(sheet, QStringLiteral("encoderfield-key-pictures")).isEmpty());
        // The failure message names just the first fault, so the whole list goes to the log
        // beforehand.
        for (const QString& fault : faults)
            qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 lines through text boxes, the first: %2")
                                                  .arg(faults.size())
                                                  .arg(faults.value(0))));
    }

    void textLengthRecordsOfAllFields()
    {
        const std::list<TLT::Test> tests = fields->textLengthTests();
        QVERIFY(!tests.empty());
        // A set, because several fields can deliver records of the same name and what matters here
        // is which names occur.
        QSet<QString> names;
        for (const TLT::Test& t : tests)
            names.insert(t.name);
        QVERIFY(names.contains(QStringLiteral("menu/EPField/name")));
        QVERIFY(names.contains(QStringLiteral("menu/EPField/name(zoom)")));
        for (const QString& n : names)
            QVERIFY2(n.startsWith(QStringLiteral("menu/EPField/")), qPrintable(n));
    }
};

// The test class is defined in this .cpp and not in a header, so its moc output has to be included
// below for the slots to be found and run.
QTEST_MAIN(TestEncoderFields)
#include "tst_encoderfields.moc"
