// Encoder fields of the main view: building from the tree, the focus ring,
// the clockwise grid layout, focus and flag handling.
#include <QtTest>
#include <memory>

#include "mainscreensfixture.h"
#include "screens/encoderfields.h"
#include "widgets/epwidget.h"
#include "widgets/zoomwidget.h"

namespace {

Setting* S(const BasicsPath& gid)
{
    return MainScreensFixture::S(gid);
}

// The six settings in the tree's order.
QList<BasicsPath> treeOrder()
{
    return {PATH::settings_vt, PATH::settings_peep, PATH::settings_dpPS, PATH::settings_triggerInspSimple,
            PATH::settings_pMax, PATH::settings_freq};
}

} // namespace

class TestEncoderFields : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<MainScreensFixture> fx;
    QWidget* view = nullptr;
    std::unique_ptr<EncoderFields> fields;

    EPWidget* widget(const BasicsPath& gid) const { return fields->getEPWidget(*S(gid)); }

private slots:
    void init()
    {
        fx = std::make_unique<MainScreensFixture>();
        view = new QWidget(fx->root);
        view->setGeometry(0, 68, 480, 204);
        fields = std::make_unique<EncoderFields>(PATH::efMain, view);
        fx->root->show();
        EPWidget::setInputBlocked(false);
    }
    void cleanup()
    {
        fields.reset();
        fx.reset();
    }

    void buildsOneWidgetPerItemInTreeOrder()
    {
        const QList<EPWidget*>& widgets = fields->getWidgets();
        QCOMPARE(widgets.size(), 6);
        const QList<BasicsPath> order = treeOrder();
        for (int i = 0; i < widgets.size(); ++i) {
            QCOMPARE(widgets[i]->getField().getSetting(), S(order[i]));
            QCOMPARE(widgets[i]->parentWidget(), view);
            QCOMPARE(widgets[i]->size(), QSize(120, 68));
            QCOMPARE(fields->getEPWidget(*S(order[i])), widgets[i]);
        }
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
            QCOMPARE(widgets[i]->getNext(), widgets[(i + 1) % widgets.size()]);
            QCOMPARE(widgets[(i + 1) % widgets.size()]->getPrev(), widgets[i]);
        }
        // The knob walks the same ring.
        widgets[0]->receiveFocus(2);
        for (int i = 1; i <= widgets.size(); ++i) {
            QTest::keyClick(fx->root, Qt::Key_2);
            QVERIFY(widgets[i % widgets.size()]->hasEncoderFocus());
        }
        QTest::keyClick(fx->root, Qt::Key_1);
        QVERIFY(widgets.last()->hasEncoderFocus());
    }

    void layout_data()
    {
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QStringList>("visibleInOrder");
        QTest::addColumn<QList<QPoint>>("positions");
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
        QMap<QString, QPoint> before;
        for (EPWidget* w : fields->getWidgets())
            before[w->getField().getSetting()->getGid().name().toQString()] = w->pos();

        for (const QString& name : hidden)
            fields->setVisible(*S(BasicsPath("settings") + BasicsPath(name)), false);
        fields->layoutFields();
        for (int i = 0; i < visibleInOrder.size(); ++i)
            QCOMPARE(widget(BasicsPath("settings") + BasicsPath(visibleInOrder[i]))->pos(), positions[i]);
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
        QCOMPARE(widget(PATH::settings_dpPS)->pos(), QPoint(359, 135));
        QCOMPARE(widget(PATH::settings_freq)->pos(), QPoint(119, 67));
        fields->setVisible(*S(PATH::settings_peep), true);
        fields->layoutFields();
        QCOMPARE(widget(PATH::settings_peep)->pos(), QPoint(359, 135));
        QCOMPARE(widget(PATH::settings_freq)->pos(), QPoint(239, 67));
    }

    void focusFirstVisibleWithNoneVisibleDoesNothing()
    {
        EPWidget* peep = widget(PATH::settings_peep);
        peep->receiveFocus(2);
        for (EPWidget* w : fields->getWidgets())
            w->getField().setVisible(false);
        fields->focusFirstVisible();
        QVERIFY(peep->hasEncoderFocus());
    }

    void unselectableHolderPassesTheFocusOn()
    {
        EPWidget* vt = widget(PATH::settings_vt);
        vt->receiveFocus(2);
        fields->setSelectable(*S(PATH::settings_vt), false);
        QVERIFY(!vt->getField().isSelectable());
        QVERIFY(!vt->isSelectable());
        QVERIFY(widget(PATH::settings_peep)->hasEncoderFocus());
        // Turning skips the unselectable field.
        widget(PATH::settings_freq)->receiveFocus(2);
        QTest::keyClick(fx->root, Qt::Key_2);
        QVERIFY(widget(PATH::settings_peep)->hasEncoderFocus());

        fields->setAllUnselectable();
        for (EPWidget* w : fields->getWidgets()) {
            QVERIFY(!w->isSelectable());
            QVERIFY(!w->getField().isSelectable());
        }
    }

    void settingWithoutFieldIsReportedNotFatal()
    {
        fx->io->clearLog();
        QCOMPARE(fields->getEPWidget(*S(PATH::settings_fHigh)), static_cast<EPWidget*>(nullptr));
        QCOMPARE(fx->io->count("not found for setting settings/fHigh", 3), 1);
        QCOMPARE(fx->io->fatalCalls, 0);
    }

    void flagsOfASettingWithoutFieldAreFatal()
    {
        fx->io->clearLog();
        fields->setVisible(*S(PATH::settings_fHigh), false);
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
        QTest::keyClick(fx->root, Qt::Key_W);
        QTest::keyClick(fx->root, Qt::Key_2);
        QTest::keyClick(fx->root, Qt::Key_W);
        QCOMPARE(peep->get(), 6);
    }

    void textLengthRecordsOfAllFields()
    {
        const std::list<TLT::Test> tests = fields->textLengthTests();
        QVERIFY(!tests.empty());
        QSet<QString> names;
        for (const TLT::Test& t : tests)
            names.insert(t.name);
        QVERIFY(names.contains(QStringLiteral("menu/EPField/name")));
        QVERIFY(names.contains(QStringLiteral("menu/EPField/name(zoom)")));
        for (const QString& n : names)
            QVERIFY2(n.startsWith(QStringLiteral("menu/EPField/")), qPrintable(n));
    }
};

QTEST_MAIN(TestEncoderFields)
#include "tst_encoderfields.moc"
