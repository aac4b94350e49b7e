/*
 * Checks the sensor service page, its table model and the flow calibration page against a fixture
 * that supplies the settings, the root widget and a recording I/O layer. Input goes in as setting
 * values, key clicks on the root, direct slot calls and emitted sensor, sample and reply events.
 * Results are read back from the recorded commands and stream requests, from settings and label
 * texts, and from the pixels of grabbed pictures. A calibration run depends on the order of
 * events: sensor values, then a block of no-flow samples, then for the outlet sensor one command
 * reply per point.
 */
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>

#include "basics/paths.h"
#include "device/iomanager.h"
#include "mainscreensfixture.h"
#include "sampleblocks.h"
#include "sensorservice/moduletestinfomodel.h"
#include "sensorservice/spageflowcal.h"
#include "sensorservice/spagemoduletests.h"
#include "settings/setting.h"
#include "widgetfixture.h" // saveScreenshot
#include "widgets/buttonwidget.h"
#include "widgets/dialog.h"
#include "widgets/epfield.h"
#include "widgets/epwidget.h"
#include "widgets/focusselector.h"
#include "widgets/menuitem.h"
#include "widgets/menuwidget.h"
#include "widgets/resource.h"
#include "widgets/tabularview.h"
#include "widgets/zoomwidget.h"

namespace {

// "number:float argument" of every command sent, for comparing lists.
QStringList commandList(const QVector<Icc::Cmd>& commands)
{
    QStringList list;
    for (const Icc::Cmd& c : commands) {
        // Commands 106 and 120 are listed by their integer argument and the others by the argument
        // read as a float. A blower speed of 30000 therefore appears as "124:30000" and a state
        // request as "106:7", which keeps the expected lists readable.
        if (c.number == 106 || c.number == 120)
            list << QStringLiteral("%1:%2").arg(c.number).arg(c.argument);
        else
            list << QStringLiteral("%1:%2").arg(c.number).arg(double(c.floatArgument()));
    }
    return list;
}

// Every sample has the same value, so a mean taken over these samples equals that value however
// they are split. Tests can thus choose the sample count and the mean independently, such as 99
// samples and then one more to complete 100.
void emitBlock(IoManager* io, int sensorId, float value, int count)
{
    emitSampleBlock(*io, sensorId, QVector<float>(count, value), count);
}

// The outlet flow calibration holds back its flow editor and the Next button until a reply with id
// 21 arrives, so those tests must send one after each step to a new point.
void emitReply(IoManager* io, int id)
{
    Icc::CmdReply r;
    r.id = id;
    emit io->event_commandReply(r);
}

// Column 1 holds a row's value and column 0 its name. The value texts end in two spaces, which the
// expected strings have to repeat.
QString cell(QAbstractItemModel* model, int row, int column = 1)
{
    return model->data(model->index(row, column), Qt::DisplayRole).toString();
}

// The smallest rectangle of `area` that holds every dark pixel of `image`
// (text ink); null when there is none.
QRect inkOf(const QImage& image, const QRect& area)
{
    // Uniting a null rectangle with another gives the other one, so the first dark pixel starts
    // the box and later ones only widen it. Without a dark pixel it stays null, which callers use
    // as the test for "no ink".
    QRect ink;
    // Clipping to the image keeps pixel() within valid coordinates. An area wholly outside becomes
    // empty, the loops do not run and the result is null.
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 96)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each one and around
// each row of a "_data" table. Tests therefore share nothing through the fixture; what lives
// outside it, such as the calibration point tables, has to be reset by hand.
class TestSensorPages : public QObject
{
    Q_OBJECT

private:
    // Rebuilt for each test. The pages are locals with fx->root as their parent, so they are gone
    // when the test function returns, before cleanup() releases the root. A page outliving the
    // root would be deleted by its parent although it lives on the stack.
    std::unique_ptr<MainScreensFixture> fx;

    static Setting* S(const BasicsPath& gid) { return MainScreensFixture::S(gid); }
    static void setValue(const BasicsPath& gid, int v) { S(gid)->set(v, Setting::CURRENT, PatientPresets::NOPRESET); }

    // Valid ambient pressure and gas temperature in the layer's record.
    void validSlowSensors(bool emitIt = true)
    {
        // Starts from the layer's present record, so entries that an earlier step of the test put
        // there are kept.
        Icc::SlowSensors s = fx->io->getSlowSensors();
        // The array is indexed by sensor id minus 14: id 15, the ambient pressure, is entry 1 and
        // id 25, the gas temperature, is entry 11. The second member is the calibration state;
        // invalidSensorsBlockCalibration() shows that state 0 makes the flow calibration refuse
        // the values.
        s.entries[15 - 14] = {1013.0f, 7};
        s.entries[25 - 14] = {22.5f, 7};
        // The record is stored in either case, but with emitIt false no event tells a page about
        // it. The calibration tests use that to have values in place before the page exists and to
        // send the event only after start().
        fx->io->setSlowSensors(s);
        if (emitIt)
            emit fx->io->event_SlowSensors(s);
    }

    // The pages cover the whole screen.
    void shot(QWidget& page, const QString& name, QImage* picture = nullptr)
    {
        const QImage image = page.grab().toImage();
        QVERIFY(!saveScreenshot(image, name).isEmpty());
        if (picture)
            *picture = image;
    }
    // Saves a flow calibration page and checks what it shows: the title,
    // the instruction when there is one, the flow editor when it is open
    // and the texts of the buttons offered, each inside its box.
    void flowCalShot(SPageFlowCal& page, const QString& name)
    {
        QImage image;
        shot(page, name, &image);
        // Greyed texts (a button not offered yet) stand out less.
        auto textInside = [&](const QWidget* w, int margin) {
            const QString fault = Shot::textShown(image, &page, Shot::boxOf(w, &page), margin, 40);
            QVERIFY2(fault.isEmpty(), qPrintable(name + ": " + fault));
        };
        textInside(&page.getTitleLabel(), 0);
        if (!page.getInfoLabel().text().isEmpty())
            textInside(&page.getInfoLabel(), 0);
        // The editor is tested for null before its visibility is asked, and it is skipped while
        // hidden, as it is before a point's command has been answered.
        if (page.getFlowEditor() && page.getFlowEditor()->isVisible())
            textInside(page.getFlowEditor(), 3);
        // A button that is hidden or has no text leaves nothing to look for in the picture, so
        // only the buttons offered at this step are checked. On the result page, for instance, the
        // right one is hidden.
        for (Dialog::Button b : {Dialog::Left, Dialog::Center, Dialog::Right})
            if (page.getDialog().button(b)->isVisible() && !page.getDialog().button(b)->getText().toQString().isEmpty())
                textInside(page.getDialog().button(b), 4);
    }

private slots:
    void init()
    {
        fx = std::make_unique<MainScreensFixture>();
        QVERIFY(fx->isValid());
        // A default record makes both flow calibrations start as not valid. flowOutCalPoints lies
        // outside the fixture and a calibration run writes its entered flows there, so without
        // this reset the 12.34 l/min of one test would still be in the table for the next.
        fx->io->calibration = CalibrationData();
        for (FlowCalPoint& p : flowOutCalPoints)
            p.flowMeasured = 0;
        fx->root->show();
    }
    void cleanup()
    {
        // A test that fails or ends with an editor open leaves the shared zoom widget showing. It
        // is hidden while the fixture and its root still exist.
        EFWidget::getZoom()->hide();
        fx.reset();
    }

    // ---- sensor table ---------------------------------------------------

    void tableRowsAndCells()
    {
        Icc::SlowSensors s;
        // Id 14 feeds row 1, the airway pressure, and id 16 feeds row 15, the blower speed. Id 15
        // is left out on purpose for row 2: its missing calibration state is what produces "(NOT
        // cal.)" further down.
        s.entries[14 - 14] = {0.25f, 7};
        s.entries[16 - 14] = {12345.0f, 7};
        fx->io->setSlowSensors(s);
        // A valid offset adds a second number in brackets, the reading plus the offset: 0.25 + 0.5
        // gives "0.25(0.75) hPa". The flow flag set next turns row 19 to "Calibrated", while row
        // 20, the O2 sensor, stays uncalibrated.
        fx->io->calibration.pAwOffset = {1, 0.5f};
        fx->io->calibration.flowOut.valid = 1;
        setValue(PATH::settings_capacitorState, 0);

        ModuleTestInfoModel model;
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QCOMPARE(model.rowCount(), 23);
        QCOMPARE(cell(&model, 0, 0), QStringLiteral("Pressure"));
        QCOMPARE(cell(&model, 1), QStringLiteral("0.25(0.75) hPa  "));
        QCOMPARE(cell(&model, 2), QStringLiteral("0.00 hPa (NOT cal.)  "));
        QCOMPARE(cell(&model, 15), QStringLiteral("12345.00 1/min  "));
        QCOMPARE(cell(&model, 19), QStringLiteral("Calibrated  "));
        QCOMPARE(cell(&model, 20), QStringLiteral("NOT calibrated  "));
        QCOMPARE(cell(&model, 21), QStringLiteral("OK  "));
        QCOMPARE(cell(&model, 22, 0), QStringLiteral("Back"));

        // One sensor event must give one change signal that spans the value column from row 0 to
        // row 22, not a signal per row. The name column is not part of it.
        emit fx->io->event_SlowSensors(s);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex(), model.index(0, 1));
        QCOMPARE(changed[0][1].toModelIndex(), model.index(22, 1));

        // The capacitor setting is 0 for "OK" and otherwise a time in seconds since the epoch, of
        // which the row shows the date. Building it from local noon and converting it back in
        // local time gives the same day in any time zone.
        const QDateTime when(QDate(2019, 6, 3), QTime(12, 0));
        setValue(PATH::settings_capacitorState, int(when.toTime_t()));
        QCOMPARE(cell(&model, 21), QStringLiteral("see 2019-06-03  "));
    }

    void tableInSimulation()
    {
        // In simulation the ambient pressure row drops its "(NOT cal.)" remark, and the speed row
        // shows 10000 with a leading space although this test puts no speed in the record. The
        // flag is set before the model is built.
        fx->io->isSimulation = true;
        ModuleTestInfoModel model;
        QCOMPARE(cell(&model, 2), QStringLiteral("0.00 hPa  "));
        QCOMPARE(cell(&model, 15), QStringLiteral(" 10000.00 1/min  "));
    }

    void flowHeader_data()
    {
        // The override wins over the gas type unless it is "default": ConcentratorO2 alone gives
        // 93 %, with MedicalO2 as the override 100 %, and MedicalO2 overridden by Air gives 21 %.
        QTest::addColumn<QString>("gasType");
        QTest::addColumn<QString>("override");
        QTest::addColumn<QString>("header");
        QTest::newRow("93, not set") << "ConcentratorO2" << "default" << QStringLiteral("Flow (93 % O\u2082)");
        QTest::newRow("93, override 100") << "ConcentratorO2" << "MedicalO2" << QStringLiteral("Flow (100 % O\u2082)");
        QTest::newRow("100, override air") << "MedicalO2" << "Air" << QStringLiteral("Flow (21 % O\u2082)");
    }
    void flowHeader()
    {
        QFETCH(QString, gasType);
        QFETCH(QString, override);
        QFETCH(QString, header);
        // The gas type is set before the model is built and the override after it, so the header
        // must reflect a change made during the model's life and not just the values found at
        // construction.
        S(PATH::settings_gasType)->set(BasicsPath("settings/gasType/" + gasType), Setting::CURRENT);
        ModuleTestInfoModel model;
        S(PATH::settings_gasTypeOverride)->set(BasicsPath("settings/gasTypeOverride/" + override), Setting::CURRENT);
        QCOMPARE(cell(&model, 6, 0), header);
    }

    // ---- sensor service page --------------------------------------------

    void pageLooksAndToggles()
    {
        SPageModuleTests page(fx->root);
        QCOMPARE(page.geometry(), QRect(0, 0, 480, 272));
        QCOMPARE(page.focusSelector()->side(), FocusSelector::Right);
        // The knob starts on the right side, in the menu. The model carries its own focus flag,
        // which has to follow the selector each time the side changes.
        QVERIFY(!page.model()->isTableFocused());
        QImage image;
        shot(page, QStringLiteral("sensorservice-page"), &image);
        // The right half holds the knob: its rows with their texts, the
        // cursor's row in the focus colour.
        MenuWidget* menu = page.findChild<MenuWidget*>()->innermostMenu();
        QString fault = checkMenuRowsAndCursor(image, menu, &page);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // The table's rows on the left: a text in each.
        TabularView* table = page.findChild<TabularView*>();
        QVERIFY(table);
        const QRect tableBox = Shot::boxOf(table, &page);
        // The table's rows are 25 pixels high, so row 3 covers the lines from 75 to 99 below the
        // table's top. Each strip must contain a text.
        for (int row = 0; row < 4; ++row) {
            const QRect line(tableBox.left(), tableBox.top() + 25 * row, tableBox.width(), 25);
            fault = Shot::textShown(image, &page, line, 2);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }

        page.focusSelector()->toggleFocus(); // the menu key
        QCOMPARE(page.focusSelector()->side(), FocusSelector::Left);
        QVERIFY(page.model()->isTableFocused());
        shot(page, QStringLiteral("sensorservice-page-table"), &image);
        // The knob on the table: the menu shows no cursor any more.
        fault = checkMenuRows(image, menu, &page);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // The check returns a fault text, empty when all is well. A fault is wanted here: the rows
        // alone passed just above, so what it misses now is the cursor.
        QVERIFY(!checkMenuRowsAndCursor(image, menu, &page).isEmpty());
        QVERIFY(!SPageModuleTests::textLengthTests(&page).empty());
    }

    // The set-point rows (name and unit beside the value) in a right-to-left
    // and a CJK language, whose fonts reach higher and lower than the
    // Latin one: each row keeps name, unit and value on one line inside
    // its own box, in that order, with nothing on its edges.
    void pageInOtherLanguages_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("code");
        QTest::newRow("Arabic") << 4 << "ar-SA";
        QTest::newRow("Chinese") << 18 << "zh-CN";
    }
    void pageInOtherLanguages()
    {
        QFETCH(int, language);
        QFETCH(QString, code);
        S(PATH::settings_language)->set(language);
        QCOMPARE(fx->io->basics().getActiveLanguage(), code);
        SPageModuleTests page(fx->root);
        const QImage image = page.grab().toImage();
        S(PATH::settings_language)->set(1);
        QVERIFY(!saveScreenshot(image, QStringLiteral("sensorservice-page-") + code).isEmpty());

        MenuWidget* menu = page.findChild<MenuWidget*>();
        QVERIFY(menu);
        menu = menu->innermostMenu();
        // Letters: darker than the rows' pictures and their borders.
        auto ink = [&image](const QRect& area) {
            QRect found;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (qGray(image.pixel(x, y)) < 80)
                        found |= QRect(x, y, 1, 1);
            return found;
        };
        QRect previous;
        int rows = 0;
        for (MenuItem* item : menu->getItems()) {
            const QString name = item->gid.name().toQString();
            if (name != QLatin1String("adjpDiffOut") && name != QLatin1String("adjpBlower")
                && name != QLatin1String("adjnBlower"))
                continue;
            ++rows;
            const auto* field = dynamic_cast<const EPField*>(item->field);
            QVERIFY2(field, qPrintable(name));
            // The item's rectangle and the field's rectangles are in menu coordinates while the
            // picture is of the whole page, so each of them is shifted by the menu's origin before
            // pixels are read.
            const QPoint origin = menu->mapTo(&page, QPoint(0, 0));
            const QRect row = item->rect.translated(origin);
            QVERIFY2(QRect(0, 0, 480, 272).contains(row), qPrintable(name + Shot::describe(row)));
            // A null QRect has bottom() == -1, so the first row passes wherever it lies on the
            // screen; each later row must start below the one before it.
            QVERIFY2(row.top() > previous.bottom(), qPrintable(name + Shot::describe(row)));
            previous = row;
            // Between the row's left and right borders.
            const QRect inside = row.adjusted(3, 0, -3, 0);
            // The three strips meet without overlap: name up to the column before the unit, unit
            // up to the column before the value, value to the right border. Ink that strays out of
            // its own part is counted in the neighbour's strip, where it breaks the order or the
            // distance tested below.
            const QRect nameInk = ink(QRect(QPoint(inside.left(), row.top()),
                                            QPoint(field->getUnitRect().left() + origin.x() - 1, row.bottom())));
            const QRect unitInk = ink(QRect(QPoint(field->getUnitRect().left() + origin.x(), row.top()),
                                            QPoint(field->getValueRect().left() + origin.x() - 1, row.bottom())));
            const QRect valueInk = ink(QRect(QPoint(field->getValueRect().left() + origin.x(), row.top()),
                                             QPoint(inside.right(), row.bottom())));
            const QString where = name + QStringLiteral(": row ") + Shot::describe(row) + QStringLiteral(", name ")
                                  + Shot::describe(nameInk) + QStringLiteral(", unit ") + Shot::describe(unitInk)
                                  + QStringLiteral(", value ") + Shot::describe(valueInk);
            QVERIFY2(!nameInk.isNull() && !unitInk.isNull() && !valueInk.isNull(), qPrintable(where));
            // In order along the line, apart.
            QVERIFY2(nameInk.right() < unitInk.left() && unitInk.right() < valueInk.left(), qPrintable(where));
            // One line: the unit beside the name, not below it.
            QVERIFY2(unitInk.top() <= nameInk.bottom() && unitInk.bottom() >= nameInk.top(), qPrintable(where));
            // Clear of the row's top and bottom edges.
            const QRect all = nameInk | unitInk | valueInk;
            QVERIFY2(all.top() > row.top() + 1 && all.bottom() < row.bottom() - 1, qPrintable(where));
        }
        // Makes sure that the three set-point rows were really found. If an item were renamed the
        // loop would pass over it, and the checks above would succeed without having looked at it.
        QCOMPARE(rows, 3);
    }

    // Every row of the page's menu and of its calibration menu, in every
    // language (right to left too): the name, with a unit on its line, laid
    // out unclipped lies inside its row and ends before the value starts;
    // in the picture the name's ink is there and two clear columns lie just
    // left of the value's ink.
    void rowsKeepNameAndValueApart_data()
    {
        QTest::addColumn<int>("language");
        // A code's position is the value of the language setting: en-US is 1, ar-SA 4 and zh-CN
        // 18, as in the tests above. A new language must go in at its setting value, and the loop
        // bound must grow with the list.
        const char* const codes[] = {"de-DE", "en-US", "es-ES", "fr-FR", "ar-SA", "cs-CZ", "fa-IR", "he-IL",
                                     "hi-IN", "id-ID", "it-IT", "nl-NL", "pl-PL", "pt-BR", "pt-PT", "ru-RU",
                                     "sv-SE", "th-TH", "zh-CN", "tr-TR", "kk-KZ", "uk-UA"};
        for (int v = 0; v < 22; ++v)
            QTest::newRow(codes[v]) << v;
    }
    void rowsKeepNameAndValueApart()
    {
        QFETCH(int, language);
        S(PATH::settings_language)->set(language);
        const QString code = fx->io->basics().getActiveLanguage();
        // The row's tag is the expected code, so a list out of step with the setting's numbering
        // fails here before any layout is measured.
        QCOMPARE(code, QString::fromLatin1(QTest::currentDataTag()));
        // These settings fill value texts that might otherwise be empty or vary, so that the rows
        // have something on the right for the name to run into.
        setValue(PATH::settings_blowerOnOff, 1);
        setValue(PATH::settings_gasTypeOverride, 0);
        setValue(PATH::settings_Paw, 1); // "Busy" beside "Zero pAw"
        SPageModuleTests page(fx->root);
        int values = 0;
        for (int level = 0; level < 2; ++level) {
            // Fetched anew on each pass: the first finds the page's own menu, and after the push
            // at the end of the loop the second finds the calibration menu opened on top of it.
            MenuWidget* menu = page.menu()->innermostMenu();
            const QImage picture = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
            QVERIFY(!saveScreenshot(picture, QStringLiteral("sensorservice-rows-%1-%2").arg(code).arg(level)).isEmpty());
            const QPoint origin = menu->mapTo(&page, QPoint(0, 0));
            // A text's ink, laid out alone as the field lays it out.
            auto alone = [&](const QRect& box, const QFont& font, int flags, const QString& text) {
                // Draws one text in black on a white image of the page's size, at the place the
                // field gives it. Clipping is off, so a text too large for its box shows its full
                // extent here, where in the page it would be cut and look as if it fitted.
                QImage image(picture.size(), QImage::Format_RGB32);
                image.fill(Qt::white);
                QPainter p(&image);
                p.setFont(font);
                p.setPen(Qt::black);
                p.drawText(box.translated(origin), flags | Qt::TextDontClip, text);
                p.end();
                return inkOf(image, image.rect());
            };
            for (MenuItem* item : menu->getAccessibleItems()) {
                auto* field = dynamic_cast<EPField*>(item->field);
                if (!field)
                    continue;
                // The rectangles, fonts and texts read below are those of the field's latest
                // layout. Laying it out for a row, at this item's corner and with the value shown,
                // makes them match what the page painted.
                field->layout(false, field->getShownValue(), item->rect.topLeft());
                const QRect row = item->rect.translated(origin);
                const QRect inside = row.adjusted(2, 1, -2, -1);
                QRect name = alone(field->getNameRect(), field->getNameFont(), field->getNameFlags(), field->getNameText());
                if (!field->getUnitText().isEmpty())
                    name |= alone(field->getUnitRect(), field->getUnitFont(), field->getUnitFlags(), field->getUnitText());
                const QString where = QStringLiteral("%1 \"%2\" \"%3\": row %4, name %5")
                                          .arg(item->gid.name().toQString(), field->getNameText(), field->getValueText(),
                                               Shot::describe(row), Shot::describe(name));
                // The measured ink has to lie inside the row, two pixels in from the sides and one
                // from top and bottom. The next two checks look for ink in the page along the top
                // and bottom lines of that ink: a name that was cut or painted at another height
                // would miss one of them.
                QVERIFY2(!name.isNull() && inside.contains(name), qPrintable(where));
                QVERIFY2(!inkOf(picture, QRect(name.left(), name.top(), name.width(), 1)).isNull(), qPrintable(where));
                QVERIFY2(!inkOf(picture, QRect(name.left(), name.bottom(), name.width(), 1)).isNull(), qPrintable(where));
                // Items that only start an action have no value beside the name, so the gap has no
                // second side to measure. They are not counted either, which is why the total at
                // the end is a minimum for the rows that do have values.
                if (field->getValueText().isEmpty())
                    continue;
                ++values;
                const QRect value = alone(field->getValueRect(), field->getValueFont(), field->getValueFlags(),
                                          field->getValueText());
                const QString both = where + QStringLiteral(", value ") + Shot::describe(value);
                QVERIFY2(inside.contains(value), qPrintable(both));
                // A pixel of give: the page paints through a buffer of its own.
                const QRect gap(value.left() - 3, inside.top(), 2, inside.height());
                // With the value's ink starting at column 200, columns 197 and 198 must be clear
                // and column 199 is the pixel of give. The name must then end at column 196 or
                // before.
                QVERIFY2(inkOf(picture, gap).isNull(), qPrintable(both + QStringLiteral(", ink at ") + Shot::describe(inkOf(picture, gap))));
                QVERIFY2(name.right() < gap.left(), qPrintable(both));
            }
            QTest::keyClick(fx->root, Qt::Key_W); // into "Calibration"
        }
        // pDiffOut, pBlower, nBlower, Blower on/off; pAw, pAmb and O2 type
        // below.
        QVERIFY(values >= 7);
        S(PATH::settings_language)->set(1);
    }

    // The editor of a set point shows name, value and unit whole: each
    // text, laid out without clipping, has its ink inside its own box and
    // inside the editor, and the editor's picture carries that ink.
    void editorShowsWholeTexts_data()
    {
        // "turns" is the number of knob steps from the menu's first item to the one to be edited,
        // so it depends on the order of the menu items.
        QTest::addColumn<int>("turns");
        QTest::addColumn<QString>("gid");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("valueText");
        QTest::newRow("nBlower") << 3 << "settings/nBlower" << 80000 << "80000";
        QTest::newRow("Blower on/off") << 4 << "settings/blowerOnOff" << 0 << "Off";
    }
    void editorShowsWholeTexts()
    {
        QFETCH(int, turns);
        QFETCH(QString, gid);
        QFETCH(int, value);
        QFETCH(QString, valueText);
        setValue(BasicsPath(gid), value);
        SPageModuleTests page(fx->root);
        // On the test keyboard Key_2 turns the knob by one step and Key_W pushes it. The push on a
        // set point opens the editor in the shared zoom widget.
        for (int i = 0; i < turns; ++i)
            QTest::keyClick(fx->root, Qt::Key_2);
        QTest::keyClick(fx->root, Qt::Key_W);
        ZoomWidget* zoom = EFWidget::getZoom();
        QVERIFY(zoom->isVisible());
        auto* field = dynamic_cast<EPField*>(page.menu()->innermostMenu()->getCurrentItem()->field);
        QVERIFY(field);
        // Confirms that the turns ended on the intended item; otherwise the texts of another set
        // point would be measured.
        QCOMPARE(field->getPath(), BasicsPath(gid));
        QVERIFY(fx->root->rect().contains(zoom->geometry()));

        const QImage picture = zoom->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // True asks for the editor's layout instead of the row's, and the rectangles are then
        // relative to the zoom widget, matching the picture just taken of it. This needs the same
        // value as the editor shows.
        field->layout(true, value);
        QCOMPARE(field->getValueText(), valueText);
        const struct
        {
            QRect box;
            QFont font;
            int flags;
            QString text;
        } texts[] = {{field->getNameRect(), field->getNameFont(), field->getNameFlags(), field->getNameText()},
                     {field->getValueRect(), field->getValueFont(), field->getValueFlags(), field->getValueText()},
                     {field->getUnitRect(), field->getUnitFont(), field->getUnitFlags(), field->getUnitText()}};
        for (const auto& t : texts) {
            // A field without a unit gives an empty text. It has no ink, so the null rectangle
            // would fail the position checks for no good reason.
            if (t.text.isEmpty())
                continue;
            QImage alone(picture.size(), QImage::Format_RGB32);
            alone.fill(Qt::white);
            {
                QPainter p(&alone);
                p.setFont(t.font);
                p.drawText(t.box, t.flags | Qt::TextDontClip, t.text);
            }
            const QRect ink = inkOf(alone, alone.rect());
            // Vertically inside its box; sideways a glyph's overhang may pass
            // the box by a pixel, but not the editor.
            QVERIFY2(ink.top() >= t.box.top() && ink.bottom() <= t.box.bottom() && ink.left() >= 2 &&
                         ink.right() <= picture.width() - 3,
                     qPrintable(QStringLiteral("%1 reaches out of its box: ink %2,%3 %4x%5, box %6,%7 %8x%9")
                                    .arg(t.text)
                                    .arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())
                                    .arg(t.box.x()).arg(t.box.y()).arg(t.box.width()).arg(t.box.height())));
            // The editor drew it there: ink in the top and the bottom row of
            // the text's ink.
            QVERIFY2(!inkOf(picture, QRect(ink.left(), ink.top(), ink.width(), 1)).isNull(), qPrintable(t.text));
            QVERIFY2(!inkOf(picture, QRect(ink.left(), ink.bottom(), ink.width(), 1)).isNull(), qPrintable(t.text));
        }
        QVERIFY(QFile::exists(saveScreenshot(fx->root->grab().toImage(),
                                             QStringLiteral("sensorservice-editor-") + BasicsPath(gid).name().toQString())));
        // Closes the editor while the page still exists; cleanup() would do so only after the page
        // has been destroyed.
        EFWidget::getZoom()->hide();
    }

    // The zeroing status is empty before the first zeroing; the set point
    // and the table name the blower speed's unit as their definitions do.
    void zeroStatusAndBlowerUnits()
    {
        MenuStyleConfig style;
        style.normalImage = Resource::instance()->moduleTestButtonImage;
        EPField status(S(PATH::settings_Paw), nullptr, style, Setting::PREV);
        const QString texts[] = {QString(), QStringLiteral("Busy"), QStringLiteral("Done"), QStringLiteral("Fail")};
        // The zeroing setting is a status from 0 to 3, and each value must map to its own text.
        // zeroingFromTheMenu() meets two of them: 1 while samples are gathered and 3 when none
        // arrived.
        for (int v = 0; v < 4; ++v) {
            status.layout(false, v);
            QCOMPARE(status.getValueText(), texts[v]);
        }
        EPField speed(S(PATH::settings_nBlower), nullptr, style, Setting::PREV);
        speed.layout(false, 80000);
        QCOMPARE(speed.getUnitText(), QStringLiteral("rpm"));
        fx->io->isSimulation = false;
        ModuleTestInfoModel model;
        QVERIFY(cell(&model, 15).endsWith(QStringLiteral(" 1/min  ")));
    }

    // Between the last item and "Back" the menu shows its background, not a
    // stretched empty item.
    void noEmptyKeyAboveBack()
    {
        SPageModuleTests page(fx->root);
        const QImage background = pixOf(Resource::instance()->moduleTestBackgroundImage);
        for (int level = 0; level < 2; ++level) {
            MenuWidget* menu = page.menu()->innermostMenu();
            const std::vector<MenuItem*>& items = menu->getAccessibleItems();
            QVERIFY(items.size() >= 3);
            const QRect before = items[items.size() - 2]->rect;
            const QRect back = items.back()->rect;
            const QRect gap(QPoint(back.left(), before.bottom() + 1), QPoint(back.right(), back.top() - 1));
            // A precondition of the test, not of the page: with no room between the last item and
            // "Back" there would be no pixels to compare, and the check below would pass without
            // proving anything.
            QVERIFY2(gap.height() >= before.height(), "the test needs a gap of an item's height");
            const QImage picture = menu->grab().toImage().convertToFormat(background.format());
            // Counts the pixels that differ from the background image repeated from the menu's top
            // left corner, which is what the modulo does. The picture is of the menu alone, so the
            // gap needs no shift, and both images have the same pixel format, so equal colours
            // compare equal.
            int differing = 0;
            for (int y = gap.top(); y <= gap.bottom(); ++y)
                for (int x = gap.left(); x <= gap.right(); ++x)
                    differing += picture.pixel(x, y) != background.pixel(x % background.width(), y % background.height());
            QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels of the gap of %2 differ")
                                                    .arg(differing)
                                                    .arg(menu->getGid().toQString())));
            shot(page, QStringLiteral("sensorservice-menu-") + QString::number(level));
            QTest::keyClick(fx->root, Qt::Key_W); // into "Calibration"
        }
    }

    void blowerSetPoints()
    {
        SPageModuleTests page(fx->root);
        // The other set points get non-zero values first, so that the zeros read afterwards show
        // that the page cleared them.
        setValue(PATH::settings_pBlower, 20);
        setValue(PATH::settings_pDiffOut, 5);
        setValue(PATH::settings_nBlower, 30000);
        fx->io->commands.clear();
        QMetaObject::invokeMethod(&page, "itemSelected", Q_ARG(BasicsPath, BasicsPath("menus/service_sensors/adjnBlower")));
        // The state request 106 must come before the set point, here the speed in command 124.
        // Only one blower target may be in force, so choosing the speed sets both pressures to 0
        // and turns the on/off setting to 1.
        QCOMPARE(commandList(fx->io->commands), (QStringList{"106:7", "124:30000"}));
        QCOMPARE(S(PATH::settings_pBlower)->get(), 0);
        QCOMPARE(S(PATH::settings_pDiffOut)->get(), 0);
        QCOMPARE(S(PATH::settings_blowerOnOff)->get(), 1);

        fx->io->commands.clear();
        setValue(PATH::settings_blowerOnOff, 0);
        QMetaObject::invokeMethod(&page, "itemSelected",
                                  Q_ARG(BasicsPath, BasicsPath("menus/service_sensors/adjBlowerOnOff")));
        QCOMPARE(commandList(fx->io->commands), (QStringList{"106:7", "124:0"}));
        // Switching on by this item sends the full 80000 and not the 30000 chosen earlier;
        // switching off, just above, sent 0.
        setValue(PATH::settings_blowerOnOff, 1);
        fx->io->commands.clear();
        QMetaObject::invokeMethod(&page, "itemSelected",
                                  Q_ARG(BasicsPath, BasicsPath("menus/service_sensors/adjBlowerOnOff")));
        QCOMPARE(commandList(fx->io->commands), (QStringList{"106:7", "124:80000"}));

        fx->io->commands.clear();
        setValue(PATH::settings_pDiffOut, 12);
        QMetaObject::invokeMethod(&page, "itemSelected",
                                  Q_ARG(BasicsPath, BasicsPath("menus/service_sensors/adjpDiffOut")));
        // The outlet pressure goes out as command 121 instead of 124, again after the state
        // request, and this time it is the speed that is reset to 0.
        QCOMPARE(commandList(fx->io->commands), (QStringList{"106:7", "121:12"}));
        QCOMPARE(S(PATH::settings_nBlower)->get(), 0);

        setValue(PATH::settings_capacitorState, 12345);
        QMetaObject::invokeMethod(&page, "itemSelected",
                                  Q_ARG(BasicsPath, BasicsPath("menus/service_sensors/resetCapacitorError")));
        QCOMPARE(S(PATH::settings_capacitorState)->get(), 0);
    }

    void zeroingFromTheMenu()
    {
        SPageModuleTests page(fx->root);
        QMetaObject::invokeMethod(&page, "itemSelected",
                                  Q_ARG(BasicsPath, BasicsPath("menus/service_sensors/calibration/menu/0paw")));
        // The choice starts the zeroing at once, without a confirmation: the status turns to 1,
        // "Busy", and sensor stream 6 is requested.
        QVERIFY(page.pressureUtils().isMeasuring());
        QCOMPARE(S(PATH::settings_Paw)->get(), 1);
        QCOMPARE(fx->io->streamRequests, QVector<int>{6});

        // Set pAmb: armed once; only its own confirmation starts a zeroing,
        // and not while one runs.
        const BasicsPath pamb("menus/service_sensors/calibration/menu/adjPamb");
        QMetaObject::invokeMethod(&page, "itemSelected", Q_ARG(BasicsPath, pamb));
        QVERIFY(page.isPambArmed());
        emit EFWidget::getZoom()->itemConfirmed();
        // The confirmation arrives while the first zeroing still runs and must be ignored. A
        // restart would withdraw the stream, so an empty removal list shows that nothing was
        // disturbed.
        QCOMPARE(fx->io->streamRemovals.size(), 0);
        // Ends the measurement directly instead of waiting for it to finish. As no sample was sent
        // there is nothing to average, and the status becomes 3, "Fail".
        QMetaObject::invokeMethod(&page.pressureUtils(), "calibrate");
        QVERIFY(!page.pressureUtils().isMeasuring());
        QCOMPARE(S(PATH::settings_Paw)->get(), 3); // no samples

        // Choosing another item takes back the arming by "Set pAmb", so confirming the blower
        // speed must not start a zeroing. When pAmb is chosen again below, with none running, its
        // confirmation does start one.
        QMetaObject::invokeMethod(&page, "itemSelected",
                                  Q_ARG(BasicsPath, BasicsPath("menus/service_sensors/adjnBlower")));
        emit EFWidget::getZoom()->itemConfirmed();
        QVERIFY(!page.pressureUtils().isMeasuring());

        QMetaObject::invokeMethod(&page, "itemSelected", Q_ARG(BasicsPath, pamb));
        emit EFWidget::getZoom()->itemConfirmed();
        QVERIFY(page.pressureUtils().isMeasuring());
    }

    void flowCalibrationPages()
    {
        SPageModuleTests page(fx->root);
        // Any value other than 0 would do: the first choice of the O2 calibration has to reset the
        // override and open the gas type menu, not the calibration page.
        setValue(PATH::settings_gasTypeOverride, 10);
        QMetaObject::invokeMethod(&page, "itemSelected",
                                  Q_ARG(BasicsPath, BasicsPath("menus/service_sensors/calibration/menu/flowO2")));
        QVERIFY(!page.flowCalPage());
        QCOMPARE(S(PATH::settings_gasTypeOverride)->get(), 0);
        QCOMPARE(page.menu()->innermostMenu()->getGid(), BasicsPath("menus/gasTypeOverride"));

        // The same choice, reported again while the gas type menu is open, now opens the page.
        // o2CalibrationByKnob() gets there by pushing that menu's back item.
        QMetaObject::invokeMethod(&page, "itemSelected",
                                  Q_ARG(BasicsPath, BasicsPath("menus/service_sensors/calibration/menu/flowO2")));
        QVERIFY(page.flowCalPage());
        QVERIFY(page.flowCalPage()->isO2());
        QVERIFY(page.flowCalPage()->isVisible());

        // No run has been started, so the centre button closes the page at once. The pointer to it
        // must be null afterwards and the knob back on the menu side.
        emit page.flowCalPage()->getDialog().userSelect(Dialog::Center);
        QVERIFY(!page.flowCalPage());
        QCOMPARE(page.focusSelector()->side(), FocusSelector::Right);
        QVERIFY(!page.model()->isTableFocused());

        QMetaObject::invokeMethod(&page, "itemSelected",
                                  Q_ARG(BasicsPath, BasicsPath("menus/service_sensors/calibration/menu/flowOut")));
        QVERIFY(page.flowCalPage());
        QVERIFY(!page.flowCalPage()->isO2());
    }

    // The knob through the menu: the O2 type first, then the O2 page.
    void o2CalibrationByKnob()
    {
        setValue(PATH::settings_gasTypeOverride, 10);
        SPageModuleTests page(fx->root);
        auto knob = [this](Qt::Key key, int times = 1) {
            for (int i = 0; i < times; ++i)
                QTest::keyClick(fx->root, key);
        };
        knob(Qt::Key_W); // Calibration
        QCOMPARE(page.menu()->innermostMenu()->getGid(), BasicsPath("menus/service_sensors/calibration/menu"));
        knob(Qt::Key_2, 4); // to "FlowO2 calibr."
        knob(Qt::Key_W);
        QCOMPARE(S(PATH::settings_gasTypeOverride)->get(), 0);
        QCOMPARE(page.menu()->innermostMenu()->getGid(), BasicsPath("menus/gasTypeOverride"));
        QVERIFY(!page.flowCalPage());
        knob(Qt::Key_2); // back item
        knob(Qt::Key_W);
        QVERIFY(page.flowCalPage());
        QVERIFY(page.flowCalPage()->isO2());

        // Back on the page closes it and returns the knob to the menu.
        knob(Qt::Key_1);
        knob(Qt::Key_W);
        QVERIFY(!page.flowCalPage());
        QCOMPARE(page.focusSelector()->side(), FocusSelector::Right);
    }

    // Editing a set point sends it when the edit opens and when it is
    // confirmed.
    void setPointByKnob()
    {
        SPageModuleTests page(fx->root);
        // Starting from 0 makes one turn readable as the step width: the editor goes from 0 to
        // 1000. Clearing the command list afterwards leaves only what the knob causes.
        setValue(PATH::settings_nBlower, 0);
        fx->io->commands.clear();
        QTest::keyClick(fx->root, Qt::Key_2, Qt::NoModifier);
        QTest::keyClick(fx->root, Qt::Key_2);
        QTest::keyClick(fx->root, Qt::Key_2); // nBlower
        QTest::keyClick(fx->root, Qt::Key_W);
        QCOMPARE(commandList(fx->io->commands), (QStringList{"106:7", "124:0"}));
        QTest::keyClick(fx->root, Qt::Key_2);
        QTest::keyClick(fx->root, Qt::Key_W);
        QCOMPARE(S(PATH::settings_nBlower)->get(), 1000);
        // One pair of commands comes from opening the editor, with the old value 0, and one from
        // confirming it, with the new 1000. The turn in between sends nothing.
        QCOMPARE(commandList(fx->io->commands), (QStringList{"106:7", "124:0", "106:7", "124:1000"}));
        QCOMPARE(S(PATH::settings_blowerOnOff)->get(), 1);
    }

    // ---- flow calibration page ------------------------------------------

    void flowOutCalibrationRun()
    {
        validSlowSensors(false);
        SPageFlowCal page(fx->root, false);
        // The page asks for its sample stream when it is built, before start(); 7 is the stream of
        // the outlet flow sensor and 8 that of the O2 one.
        QCOMPARE(fx->io->streamRequests, QVector<int>{7});
        page.start();
        QCOMPARE(commandList(fx->io->commands), QStringList{"120:0"});
        QVERIFY(page.getInfoLabel().text().contains(QStringLiteral("Waiting for No-Flow condition...")));
        Dialog& d = page.getDialog();
        QVERIFY(!d.button(Dialog::Right)->isSelectable());
        flowCalShot(page, QStringLiteral("sensorservice-flowcal-waiting"));

        // 99 samples decide nothing; a too-high mean before the no-flow
        // condition changes nothing either.
        validSlowSensors();
        // The page judges the mean of 100 samples, so 99 change nothing and the single one that
        // follows completes the block. Its mean of 0.5 Pa is above the 0.1 Pa limit, and the page
        // goes on waiting.
        emitBlock(fx->io.get(), 7, 0.5f, 99);
        QVERIFY(page.getInfoLabel().text().contains(QStringLiteral("Waiting")));
        emitBlock(fx->io.get(), 7, 0.5f, 1);
        QVERIFY(page.getInfoLabel().text().contains(QStringLiteral("Waiting")));
        QVERIFY(!d.button(Dialog::Right)->isSelectable());

        // Exactly 0.1 Pa counts as no flow: Next enabled, label emptied,
        // then the STP hint comes back.
        emitBlock(fx->io.get(), 7, 0.1f, 100);
        QVERIFY(d.button(Dialog::Right)->isSelectable());
        QCOMPARE(page.getInfoLabel().text(), QString());
        // Ten samples are too few for a new decision, so the text that returns here is the hint,
        // and the Next button keeps its state.
        emitBlock(fx->io.get(), 7, 0.1f, 10);
        QVERIFY(page.getInfoLabel().text().startsWith(QStringLiteral("Please configure")));

        // A flow appears: disabled with the mean shown.
        emitBlock(fx->io.get(), 7, 2.0f, 100);
        QVERIFY(!d.button(Dialog::Right)->isSelectable());
        // The shown mean has to come from the last 100 samples alone. If the ten of 0.1 Pa before
        // them still counted, it would be (10 × 0.1 + 100 × 2) / 110, about 1.83 Pa.
        QVERIFY(page.getInfoLabel().text().contains(QStringLiteral("(2.00 Pa)")));
        emitBlock(fx->io.get(), 7, 0.0f, 100);
        QVERIFY(d.button(Dialog::Right)->isSelectable());

        // Four points, last row first: pressures 86, 34, 20, 3.
        Setting* flow = S(PATH::settings_flow);
        // The flow setting counts in hundredths of a litre per minute: 12100 is stored as 121.0
        // and 1234 as 12.34. The run goes from the last row to the first, so the first entry
        // belongs to flowOutCalPoints[3].
        const int entered[] = {12100, 6430, 4500, 1234};
        fx->io->commands.clear();
        for (int k = 0; k < 4; ++k) {
            // Next does two things: it stores the flow entered for the present point and requests
            // the pressure of the following one. That is why the value is set at the end of each
            // pass and why four points need a fifth Next after the loop.
            emit d.userSelect(Dialog::Right);
            QCOMPARE(page.getStep(), k);
            // Next and the editor stay locked until the reply comes in, so no flow can be entered
            // for a pressure that has not been acknowledged yet.
            QVERIFY(!d.button(Dialog::Right)->isSelectable());
            QVERIFY(page.getFlowEditor()->isHidden());
            emitReply(fx->io.get(), 21);
            QVERIFY(d.button(Dialog::Right)->isSelectable());
            QVERIFY(!page.getFlowEditor()->isHidden());
            if (k == 0)
                flowCalShot(page, QStringLiteral("sensorservice-flowcal-point"));
            flow->set(entered[k], Setting::CURRENT, PatientPresets::NOPRESET);
        }
        QCOMPARE(commandList(fx->io->commands),
                 (QStringList{"106:7", "121:86", "106:7", "121:34", "106:7", "121:20", "106:7", "121:3"}));
        fx->io->commands.clear();
        emit d.userSelect(Dialog::Right);
        // Step -1 means that no point is in progress. From here the run must also have sent
        // command 120 with 0 again and given back its stream.
        QCOMPARE(page.getStep(), -1);
        QCOMPARE(flowOutCalPoints[0].flowMeasured, 12.34f);
        QCOMPARE(flowOutCalPoints[3].flowMeasured, 121.0f);
        QCOMPARE(commandList(fx->io->commands), QStringList{"120:0"});
        QCOMPARE(fx->io->streamRemovals, QVector<int>{7});
        QVERIFY(!page.isStreamRequested());
        QVERIFY(d.button(Dialog::Right)->isHidden());
        // The flow setting is shared, and an O2 point narrows its range to a few litres per
        // minute. After a run it must accept the wide range again.
        QCOMPARE(flow->getValueDomain().getMax(), 2147483600);
        flowCalShot(page, QStringLiteral("sensorservice-flowcal-result"));
        QVERIFY2(page.getInfoLabel().text().contains(QStringLiteral("Successfully saved valid")),
                 qPrintable(page.getInfoLabel().text()));
        QCOMPARE(fx->io->calibration.flowOut.valid, uint8_t(1));

        QSignalSpy closed(&page, &SPageFlowCal::close);
        emit d.userSelect(Dialog::Center);
        QCOMPARE(closed.size(), 1);
    }

    // A finished run replaces the stored record even when its curve is rejected. The earlier valid
    // calibration is thus lost and marked as not valid, and the sensor table reports it so.
    void rejectedRunIsStoredInvalid()
    {
        // A valid calibration in force before.
        fx->io->calibration.flowOut.valid = 1;
        validSlowSensors(false);
        SPageFlowCal page(fx->root, false);
        page.start();
        validSlowSensors();
        emitBlock(fx->io.get(), 7, 0.0f, 100);
        Dialog& d = page.getDialog();
        // 86 Pa already at 90 l/min: the high piece passes 133 Pa well
        // below 150 l/min.
        Setting* flow = S(PATH::settings_flow);
        // Even in plain proportion 86 Pa at 90 l/min becomes 143 Pa at 150 l/min, above the 133 Pa
        // limit. With the 121 l/min of the accepted run the same sum gives about 107 Pa.
        const int entered[] = {9000, 6430, 4500, 1080};
        for (int k = 0; k < 4; ++k) {
            emit d.userSelect(Dialog::Right);
            emitReply(fx->io.get(), 21);
            flow->set(entered[k], Setting::CURRENT, PatientPresets::NOPRESET);
        }
        emit d.userSelect(Dialog::Right);
        QCOMPARE(page.getStep(), -1);
        // The label may separate its lines with a carriage return and a line feed; they are
        // reduced to line feeds so that the expected ending holds for both forms.
        const QString info = page.getInfoLabel().text().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QVERIFY2(info.startsWith(QStringLiteral("pDiff node ")), qPrintable(info));
        QVERIFY2(info.endsWith(QStringLiteral(" INVALID!\n\nSaving invalid flow calibration.")), qPrintable(info));
        flowCalShot(page, QStringLiteral("sensorservice-flowcal-invalid"));

        // The rejected record still carries its contents: the ambient pressure of the run and the
        // curve up to its last node, number 19 at 150 l/min. Only the flag tells it from a usable
        // one.
        const FlowCalibrationRecord& r = fx->io->calibration.flowOut;
        QCOMPARE(r.valid, uint8_t(0));
        QCOMPARE(r.pAmb, 1013.0f);
        QCOMPARE(r.flow[19], 150.0f);
        QVERIFY(r.pDiff[19] > 133.0f);
        ModuleTestInfoModel model;
        QCOMPARE(cell(&model, 19), QStringLiteral("NOT calibrated  "));
    }

    void o2PointsAndCancel()
    {
        validSlowSensors(false);
        SPageFlowCal page(fx->root, true);
        page.start();
        validSlowSensors();
        emitBlock(fx->io.get(), 8, 0.0f, 100);
        Dialog& d = page.getDialog();
        QVERIFY(d.button(Dialog::Right)->isSelectable());
        emit d.userSelect(Dialog::Right);
        QVERIFY(page.getInfoLabel().text().startsWith(QStringLiteral("Please set O\u2082 flow to 15 l/min")));
        Setting* flow = S(PATH::settings_flow);
        // The nominal flow of 15 l/min is filled in as 1500 and may be corrected by 200 either
        // way, from 13 to 17 l/min. The user sets this flow by hand, so Next is offered at once,
        // without waiting for a command reply.
        QCOMPARE(flow->getValueDomain().getMin(), 1300);
        QCOMPARE(flow->getValueDomain().getMax(), 1700);
        QCOMPARE(flow->get(), 1500);
        QVERIFY(d.button(Dialog::Right)->isSelectable());
        flowCalShot(page, QStringLiteral("sensorservice-flowcal-o2"));

        // Samples that arrive during a point are averaged for it: 50 of 3 Pa and 50 of 5 Pa give
        // the 4.0 Pa stored by the next step. The flow was not edited, so the nominal 15 l/min is
        // stored beside it.
        emitBlock(fx->io.get(), 8, 3.0f, 50);
        emitBlock(fx->io.get(), 8, 5.0f, 50);
        emit d.userSelect(Dialog::Right);
        QCOMPARE(flowO2CalPoints[3].pDiff, 4.0f);
        QCOMPARE(flowO2CalPoints[3].flowMeasured, 15.0f);
        // Nothing arrived for this point yet.
        emit d.userSelect(Dialog::Right);
        // Each point starts its average afresh. Without a sample it stores 0, not the 4.0 Pa of
        // the point before.
        QCOMPARE(flowO2CalPoints[2].pDiff, 0.0f);

        // During a run the centre button only aborts it, and the stored calibration stays as it
        // was. The page remains open with its message, and a second press closes it.
        emit d.userSelect(Dialog::Center);
        QCOMPARE(page.getStep(), -1);
        QCOMPARE(page.getInfoLabel().text(), QStringLiteral("Calibration aborted."));
        QCOMPARE(fx->io->calibration.flowO2.valid, uint8_t(0));
        QSignalSpy closed(&page, &SPageFlowCal::close);
        emit d.userSelect(Dialog::Center);
        QCOMPARE(closed.size(), 1);
        QVERIFY(!page.textLengthTests().empty());
    }

    void releasedPageWithdrawsItsStream()
    {
        {
            SPageFlowCal page(fx->root, true);
            page.start();
        }
        // The inner block has ended, so the page was destroyed in the middle of its run. The one
        // stream it requested must have been withdrawn exactly once.
        QCOMPARE(fx->io->streamRequests, QVector<int>{8});
        QCOMPARE(fx->io->streamRemovals, QVector<int>{8});
    }

    void invalidSensorsBlockCalibration()
    {
        SPageFlowCal page(fx->root, false);
        page.start();
        Icc::SlowSensors s; // calibration states 0
        emit fx->io->event_SlowSensors(s);
        // These samples meet the no-flow condition, so what keeps Next locked is the sensor event
        // before them, whose states are 0. Cancel remains as the way out.
        emitBlock(fx->io.get(), 7, 0.0f, 100);
        QVERIFY(page.getInfoLabel().text().startsWith(QStringLiteral("Sensor values invalid.")));
        QCOMPARE(page.getDialog().button(Dialog::Center)->getText().toQString(), QStringLiteral("Cancel"));
        QVERIFY(!page.getDialog().button(Dialog::Right)->isSelectable());
    }
};

// Supplies main() with the application object that widgets need. The test class is declared in a
// source file, so its generated meta-object code has to be included below it.
QTEST_MAIN(TestSensorPages)
#include "tst_sensorpages.moc"
