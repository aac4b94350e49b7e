// Table model item data and the knob-scrolled tabular view.
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "basics/paths.h"
#include "testbasiciomanager.h"
#include "widgetfixture.h"
#include "widgets/brscrollbar.h"
#include "widgets/resource.h"
#include "widgets/tablemodel.h"
#include "widgets/tabularview.h"

namespace {

// A header, `values` value rows, more headers as asked, and the back row.
class SampleModel : public TableModel
{
public:
    // Row 0 is the header, rows 1 to `values` hold the values and the back row comes last, so the
    // default of 10 gives 12 rows. Value row r was added with i = r - 1: row 3 is named "Value 2"
    // and shows 20.
    explicit SampleModel(int values = 10, float share = 0.7f, QObject* parent = nullptr)
        : TableModel(parent)
    {
        labelShare = share;
        addHeader(I18nString(PATH::strings_service_module_test_flow).arg(I18nString("21% O₂")));
        // The getter copies i, because the model calls it for data long after the loop variable is
        // gone.
        for (int i = 0; i < values; ++i)
            addRow(I18nString(QStringLiteral("Value %1").arg(i)), [i] { return QString::number(i * 10); });
        addBackRow();
    }
};


} // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in `_data` fills the
// table for the test of the same name, which then runs once per row.
class TestTabularView : public QObject
{
    Q_OBJECT
private:
    // Created once in initTestCase and shared by all tests, so whatever it logs is cleared in
    // init() before each test and each data row.
    std::unique_ptr<TestBasicIoManager> io;

    // Hands a key press straight to the shared encoder filter, bypassing the event queue and
    // window focus, so the effect is there on return. The result tells whether the filter consumed
    // the key. In the tests below Key_1 turns up, Key_2 turns down and Key_W pushes.
    static bool key(QWidget* target, int k)
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        return EFWidget::getFilter()->eventFilter(target, &e);
    }
    // A view of `height` pixels showing a 12-row model, laid out.
    static void prepare(TabularView& view, int height)
    {
        // The view is the parent, so the model goes away with a view that lives on the test's
        // stack.
        view.setModel(new SampleModel(10, 0.7f, &view));
        view.resize(480, height);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

private slots:
    void initTestCase()
    {
        io = std::make_unique<TestBasicIoManager>();
        io->echo = false;
    }
    void cleanupTestCase()
    {
        // The root widget is static state that outlives a single test, so it is cleared before the
        // manager is destroyed.
        EFWidget::setRootWidget(nullptr);
        io.reset();
    }
    void init() { io->clearLog(); }

    void itemData_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("header");
        QTest::addColumn<int>("align0");
        QTest::addColumn<QColor>("fore0");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("value");
        const QColor black = Qt::black;
        // The alignment numbers are Qt flags added up: 128 centres vertically, and 4, 1 or 2 more
        // means centred, left or right. So 132 is a centred title, 129 a left-aligned name and
        // 130, checked for column 1, a right-aligned value.
        QTest::newRow("header") << 0 << true << 132 << QColor(Qt::white) << ":menu-title" << "";
        // Row 3 has i = 2, so its getter returns "20"; the two trailing spaces are added by the
        // model.
        QTest::newRow("value") << 3 << false << 129 << black << ":menu-button" << "20  ";
        // The back row counts as a header, yet it has black text and an image of its own.
        QTest::newRow("back") << 11 << true << 132 << black << ":operator-menu-button-back-focus" << "";
    }
    void itemData()
    {
        QFETCH(int, row);
        QFETCH(bool, header);
        QFETCH(int, align0);
        QFETCH(QColor, fore0);
        QFETCH(QString, image);
        QFETCH(QString, value);
        SampleModel m;
        QCOMPARE(m.rowCount(), 12);
        QCOMPARE(m.columnCount(), 2);
        const QModelIndex c0 = m.index(row, 0), c1 = m.index(row, 1);
        QCOMPARE(m.data(c0, 256).toBool(), header);
        QCOMPARE(m.data(c0, Qt::TextAlignmentRole).toInt(), align0);
        QCOMPARE(m.data(c1, Qt::TextAlignmentRole).toInt(), 130);
        QCOMPARE(qvariant_cast<QColor>(m.data(c0, Qt::ForegroundRole)), fore0);
        QCOMPARE(qvariant_cast<QColor>(m.data(c1, Qt::ForegroundRole)), QColor(Qt::black));
        const QPixmap texture = qvariant_cast<QBrush>(m.data(c0, Qt::BackgroundRole)).texture();
        // Equal cache keys mean the same shared pixmap, so a second copy with identical pixels
        // would fail here.
        QCOMPARE(texture.cacheKey(), AlternateImage(image).getPix().cacheKey());
        QCOMPARE(texture.height(), 34);
        QCOMPARE(m.data(c1, Qt::DisplayRole).toString(), value);
        QCOMPARE(qvariant_cast<QFont>(m.data(c0, Qt::FontRole)).pixelSize(), 16);
        QCOMPARE(m.data(c1, 257).toFloat(), 0.7f);
        // A role the model does not serve has to give an invalid variant, which leaves Qt to its
        // default.
        QVERIFY(!m.data(c0, Qt::ToolTipRole).isValid());
    }

    // Role 512 gives the path a label was made from, while the display role gives the translated
    // text.
    void labelsResolveAndNameTheirPath()
    {
        SampleModel m;
        QCOMPARE(m.data(m.index(11, 0), 512).toString(), QString("strings/dialog/back"));
        QCOMPARE(m.data(m.index(11, 0), Qt::DisplayRole).toString(),
                 I18nString(PATH::strings_dialog_back).toQString());
        // Without this check, a missing translation that is empty on both sides would pass the
        // comparison above.
        QVERIFY(!m.data(m.index(11, 0), Qt::DisplayRole).toString().isEmpty());
        // A fixed label has no path.
        QCOMPARE(m.data(m.index(1, 0), 512).toString(), QString());
        QCOMPARE(m.data(m.index(1, 0), Qt::DisplayRole).toString(), QString("Value 0"));
    }

    // Heights and spans are set by setModel() itself; the view is neither resized nor shown here.
    // Header and back rows span both columns, value rows keep them apart.
    void rowsTakeTheirImageHeightAndHeadersSpan()
    {
        TabularView view(nullptr);
        view.setModel(new SampleModel(10, 0.7f, &view));
        QTableView* t = view.table();
        for (int r = 0; r < 12; ++r)
            QCOMPARE(t->rowHeight(r), 34);
        QCOMPARE(t->columnSpan(0, 0), 2);
        QCOMPARE(t->columnSpan(1, 0), 1);
        QCOMPARE(t->columnSpan(11, 0), 2);
    }

    // The bar counts rows, not pixels. In 201 pixels 5 whole rows of 34 fit (170 pixels), which
    // leaves 12 - 5 = 7 as the highest value.
    void scrollsOneRowPerTurnWithinRange()
    {
        TabularView view(nullptr);
        prepare(view, 201);
        QScrollBar* bar = view.table()->verticalScrollBar();
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 7);
        QVERIFY(qobject_cast<BRScrollBar*>(bar));

        view.receiveFocus(2);
        QCOMPARE(view.getCaptureMode(), 3);
        // The signal's arguments are "can scroll up" and "can scroll down", so the top reports
        // false, true and the bottom true, false.
        QSignalSpy spy(&view, SIGNAL(scrollabilityChanged(bool, bool)));
        // The spy starts after the focus call, so this turn must emit the signal itself although
        // the bar is already at 0 and stays there.
        QVERIFY(key(&view, Qt::Key_1));
        QCOMPARE(bar->value(), 0);
        QCOMPARE(spy.last(), (QList<QVariant>{false, true}));
        for (int i = 0; i < 7; ++i)
            QVERIFY(key(&view, Qt::Key_2));
        QCOMPARE(bar->value(), 7);
        QCOMPARE(spy.last(), (QList<QVariant>{true, false}));
        // A turn past the end is still consumed, stays at 7 and does not give up the encoder
        // focus.
        QVERIFY(key(&view, Qt::Key_2));
        QCOMPARE(bar->value(), 7);
        QVERIFY(view.hasEncoderFocus());
        QVERIFY(view.canScrollUp());
        QVERIFY(!view.canScrollDown());
    }

    void rangeChangeIsReported()
    {
        // Rows arriving in a laid-out view make it scrollable without a turn.
        TabularView view(nullptr);
        view.resize(480, 201);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy spy(&view, SIGNAL(scrollabilityChanged(bool, bool)));
        view.setModel(new SampleModel(10, 0.7f, &view));
        // The range follows from a layout that may run later in the event loop, so the check is
        // retried until it holds.
        QTRY_VERIFY(view.canScrollDown());
        QVERIFY(!spy.isEmpty());
        QCOMPARE(spy.last(), (QList<QVariant>{false, true}));
    }

    void pushCompletesWithoutScrolling()
    {
        TabularView view(nullptr);
        prepare(view, 201);
        view.showAndFocus();
        QVERIFY(view.hasEncoderFocus());
        QSignalSpy done(&view, SIGNAL(completed()));
        QVERIFY(key(&view, Qt::Key_W));
        QCOMPARE(done.count(), 1);
        QCOMPARE(view.table()->verticalScrollBar()->value(), 0);
    }

    // The left column gets the label share of the width and the right one the rest: 480 * 0.7 =
    // 336, leaving 144.
    void columnWidths_data()
    {
        QTest::addColumn<float>("share");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::newRow("0.7") << 0.7f << 336 << 144;
        QTest::newRow("0.5") << 0.5f << 240 << 240;
        QTest::newRow("0.4") << 0.4f << 192 << 288;
    }
    void columnWidths()
    {
        QFETCH(float, share);
        QFETCH(int, left);
        QFETCH(int, right);
        TabularView view(nullptr);
        // With the scroll bar off, the table has the full 480 pixels to divide.
        view.setScrollBarEnabled(false);
        view.setModel(new SampleModel(10, share, &view));
        QCOMPARE(view.getLabelShare(), share);
        view.resize(480, 204);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.columnWidth(0), left);
        QCOMPARE(view.columnWidth(1), right);
        QCOMPARE(view.table()->geometry(), QRect(0, 0, 480, 204));
    }

    // The page that made a model keeps it; a model the view replaces is
    // deleted, the last one shown is not.
    void modelsStayWithTheirPage()
    {
        // QPointers turn null when their object is deleted, which is how this test sees who
        // deletes what and when.
        QPointer<QObject> page = new QObject;
        auto* view = new TabularView(nullptr);
        QPointer<TableModel> first = new SampleModel(3, 0.7f, page);
        view->setModel(first);
        QCOMPARE(first->parent(), page.data());

        QPointer<TableModel> second = new SampleModel(2, 0.7f, page);
        view->setModel(second);
        // Checked without running the event loop, so the replaced model must be deleted at once,
        // even though its page is still its parent.
        QVERIFY(!first);
        QCOMPARE(view->model(), second.data());
        QCOMPARE(view->table()->model()->rowCount(), 4);

        // Setting the same model again keeps it.
        view->setModel(second);
        QVERIFY(second);

        // A model deleted behind the view's back is not deleted again.
        delete second.data();
        QPointer<TableModel> third = new SampleModel(1, 0.7f, page);
        view->setModel(third);
        QVERIFY(third);

        // The view goes first and must leave the model alone; the page then deletes it as its
        // child.
        delete view;
        QVERIFY(third);
        QCOMPARE(third->parent(), page.data());
        delete page.data();
        QVERIFY(!third);
    }

    // Without a model every query still answers: a default font, no records, no scrolling and a
    // share of 0.7. Setting a null model is allowed.
    void emptyViewAndEmptyModel()
    {
        TabularView view(nullptr);
        QCOMPARE(view.rowFont(0), QFont());
        QVERIFY(view.textLengthTests().empty());
        QVERIFY(!view.canScrollUp());
        QVERIFY(!view.canScrollDown());
        view.setModel(nullptr);
        QCOMPARE(view.getLabelShare(), 0.7f);
    }

    // There is one record per row, so 2 values plus header and back row make 4. All use the label
    // column's width, 480 * 0.7 = 336, even for the rows that span both columns.
    void textLengthRecords()
    {
        TabularView view(nullptr);
        view.setScrollBarEnabled(false);
        view.setModel(new SampleModel(2, 0.7f, &view));
        view.resize(480, 204);
        const TLT::Tests tests = view.textLengthTests();
        QCOMPARE(int(tests.size()), 4);
        for (const TLT::Test& t : tests) {
            QCOMPARE(t.name, QString("TabularView"));
            QCOMPARE(t.size, QSize(336, 25));
            QCOMPARE(t.pixelSize, 16);
        }
        const TLT::Test& flow = tests.front();
        QCOMPARE(flow.texts.first().getKey(), PATH::strings_service_module_test_flow);
        QVERIFY(flow.texts.first().getArgument());
        // The model was given "21% O₂", but the record carries the longer "100% O₂", so the length
        // is tested with the longer text.
        QCOMPARE(flow.texts.first().getArgument()->toQString(), QString("100% O₂"));
        QVERIFY(flow.texts.first().toQString().contains("100% O₂"));
        QCOMPARE(tests.back().texts.first().getKey(), PATH::strings_dialog_back);
    }

    void screenshot()
    {
        TabularView view(nullptr);
        // 204 pixels hold exactly 6 rows of 34, so no row is cut off in the picture.
        prepare(view, 204);
        const QImage top = view.grab().toImage();
        QVERIFY(!saveScreenshot(top, QStringLiteral("tabularview-top")).isEmpty());
        // The header: light letters on the dark title, inside its 34-px row;
        // below it the first value row's name and value, dark on light,
        // each inside its column.
        const QRect header(0, 0, view.columnWidth(0) + view.columnWidth(1), 34);
        // Grey runs from 0 to 255: an average below 100 counts as a dark background, one above 150
        // as a light one.
        QVERIFY(qGray(Shot::average(top, header).rgb()) < 100);
        const QRect title = Shot::textInk(top, header.adjusted(4, 4, -4, -4));
        // The title must keep 4 pixels from the row's edges, fill less than half its width and sit
        // within 4 pixels of its middle.
        QVERIFY2(Shot::inside(title, header, 4) && title.width() < header.width() / 2
                     && qAbs(title.center().x() - header.center().x()) < 4,
                 qPrintable(Shot::describe(title)));
        QString fault = Shot::cutText(&view, header, 4);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        const QRect nameCell(0, 34, view.columnWidth(0), 34);
        const QRect valueCell(view.columnWidth(0), 34, view.columnWidth(1), 34);
        for (const QRect& cell : {nameCell, valueCell}) {
            QVERIFY(qGray(Shot::average(top, cell).rgb()) > 150);
            fault = Shot::textShown(top, &view, cell, 2);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        // The key reaches the table through the encoder focus, so the view takes it first; one
        // turn then scrolls by one row.
        view.receiveFocus(2);
        key(&view, Qt::Key_2);
        const QImage shot = view.grab().toImage();
        QVERIFY(!saveScreenshot(shot, QStringLiteral("tabularview-scrolled")).isEmpty());
        // The header row (scrolled out) is gone; row 1 is a value row on
        // ":menu-button", light, with its name inside.
        QVERIFY(qGray(Shot::average(shot, header).rgb()) > 150);
        // Row 1 has moved from y = 34 to y = 0, so its name cell is looked for one row height
        // further up.
        fault = Shot::textShown(shot, &view, nameCell.translated(0, -34));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

// The class is declared in a source file, so its moc output is included below, after the
// declaration it needs.
QTEST_MAIN(TestTabularView)
#include "tst_tabularview.moc"
