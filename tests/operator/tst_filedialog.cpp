// The file list: its model, the knob ring with the Cancel button, the
// choice of a name, and a picture of it.

#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <memory>

#include "basics/basics.h"
#include "basics/paths.h"
#include "cardio.h"
#include "operator/dirmodel.h"
#include "operator/filedialog.h"
#include "settings/settingmanager.h"
#include "widgetfixture.h"
#include "widgets/resource.h"

namespace {

EFWidget* holder()
{
    return EFWidget::getFilter()->holder();
}

void touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

} // namespace

class TestFileDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<Dialog::Button>("Dialog::Button"); }
    void init()
    {
        io = std::make_unique<CardIo>();
        io->mounted = true;
        manager = std::make_unique<SettingManager>(false);
        QVERIFY(io->basics().setActiveLanguage(QStringLiteral("en-US")));
        root = std::make_unique<QWidget>();
        root->resize(480, 272);
        EFWidget::installFilter(root.get());
        EFWidget::setRootWidget(root.get());
        dialog = new FileDialog(root.get(), QRect(0, 37, 480, 235));
        root->show();
    }
    void cleanup()
    {
        // As the widget fixture: drop the shared set, then the root, then
        // the set its widgets made on their way out.
        EFWidget::setRootWidget(nullptr);
        root.reset();
        EFWidget::setRootWidget(nullptr);
        manager.reset();
        io.reset();
    }

    void model()
    {
        DirModel m(nullptr);
        QCOMPARE(m.rowCount(), 0);
        m.addEntry(QStringLiteral("a.txt"));
        m.addEntry(QStringLiteral("strings/dialog/yes"));
        m.addEntry(QStringLiteral("a.txt"));
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(m.data(m.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("a.txt"));
        QCOMPARE(m.data(m.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("  "));
        // A name that is also a text key is shown as it is.
        QCOMPARE(m.data(m.index(1, 0), Qt::DisplayRole).toString(), QStringLiteral("strings/dialog/yes"));
        QCOMPARE(m.data(m.index(2, 0), Qt::DisplayRole).toString(), QStringLiteral("a.txt"));
        QCOMPARE(m.data(m.index(1, 1), TableModel::LabelShareRole).toFloat(), 1.0f);
        QVERIFY(!m.isHeaderRow(2));
        // Every row, the last one too, has the row picture.
        const QBrush last = qvariant_cast<QBrush>(m.data(m.index(2, 0), Qt::BackgroundRole));
        QCOMPARE(last.texture().size(), Resource::instance()->menuButtonImage.getPix().size());
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
        m.clear();
        QCOMPARE(m.rowCount(), 0);
        QCOMPARE(reset.count(), 1);
    }

    void layout()
    {
        const int dialogHeight = dialog->getDialog().height();
        QCOMPARE(dialog->geometry(), QRect(0, 37, 480, 235));
        QCOMPARE(dialog->getView().geometry(), QRect(0, 0, 480, 235 - dialogHeight));
        QCOMPARE(dialog->getDialog().pos(), QPoint(0, 235 - dialogHeight));
        QVERIFY(dialog->getDialog().button(Dialog::Right)->isSelectable());
        QVERIFY(!dialog->getDialog().button(Dialog::Left)->isSelectable());
        QVERIFY(!dialog->getDialog().button(Dialog::Center)->isSelectable());
        QCOMPARE(dialog->getView().table()->textElideMode(), Qt::ElideRight);
        QCOMPARE(dialog->getDialog().button(Dialog::Right)->getNext(), static_cast<EFWidget*>(dialog));
    }

    // Only plain files matching a filter, in case-insensitive order.
    void listing()
    {
        for (const char* name : {"b.hex", "A.hex", "c.HEX", "skip.txt"})
            touch(io->card + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(QDir(io->card).mkdir(QStringLiteral("dir.hex")));
        QVERIFY(QFile::link(io->card + QStringLiteral("/b.hex"), io->card + QStringLiteral("/link.hex")));
        dialog->setSelectable(false, false);
        dialog->setFolder(io->card, {QStringLiteral("*.hex"), QStringLiteral("*.HEX")});
        QStringList names;
        for (int r = 0; r < dialog->getModel()->rowCount(); ++r)
            names << dialog->getModel()->index(r, 0).data().toString();
        QCOMPARE(names, (QStringList{"A.hex", "b.hex", "c.HEX"}));
        QVERIFY(dialog->isSelectable());

        dialog->clear();
        QCOMPARE(dialog->getModel()->rowCount(), 0);
        QVERIFY(!dialog->isSelectable());
    }

    // The ring: Cancel, list, back to Cancel; the list keeps the turns that
    // stay inside it.
    void ring_data()
    {
        QTest::addColumn<int>("files");
        QTest::newRow("one file") << 1;
        QTest::newRow("three files") << 3;
    }
    void ring()
    {
        QFETCH(int, files);
        fill(files);
        ButtonWidget* cancel = dialog->getDialog().button(Dialog::Right);
        cancel->receiveFocus(2);
        turn(Qt::Key_2);
        QCOMPARE(holder(), static_cast<EFWidget*>(dialog));
        QCOMPARE(dialog->selectedRow(), 0);
        for (int row = 1; row < files; ++row) {
            QCOMPARE(dialog->getCaptureMode(), row == 1 ? 2 : 3);
            turn(Qt::Key_2);
            QCOMPARE(holder(), static_cast<EFWidget*>(dialog));
            QCOMPARE(dialog->selectedRow(), row);
        }
        QCOMPARE(dialog->getCaptureMode(), files == 1 ? 0 : 1);
        // Past the last row: to Cancel, and the highlight goes.
        turn(Qt::Key_2);
        QCOMPARE(holder(), static_cast<EFWidget*>(cancel));
        QCOMPARE(dialog->selectedRow(), -1);
        // Counterclockwise from Cancel enters at the last row.
        turn(Qt::Key_1);
        QCOMPARE(holder(), static_cast<EFWidget*>(dialog));
        QCOMPARE(dialog->selectedRow(), files - 1);
        if (files == 3) {
            turn(Qt::Key_1);
            QCOMPARE(dialog->selectedRow(), 1);
            QCOMPARE(dialog->getCaptureMode(), 3);
        }
    }

    void choosing()
    {
        fill(2);
        QSignalSpy chosen(dialog, SIGNAL(fileSelected(QString)));
        dialog->receiveFocus(2);
        dialog->getView().table()->clearSelection();
        // No selected row: nothing.
        dialog->encoderEvent(EFWidget::Push);
        QCOMPARE(chosen.count(), 0);

        dialog->encoderEvent(EFWidget::Clockwise); // no selection: row 1
        QCOMPARE(dialog->selectedRow(), 1);
        dialog->encoderEvent(EFWidget::Push);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.takeFirst().at(0).toString(), QStringLiteral("f1.hex"));

        // Gone from the card, or the card unmounted: nothing.
        QVERIFY(QFile::remove(io->card + QStringLiteral("/f1.hex")));
        dialog->encoderEvent(EFWidget::Push);
        io->mounted = false;
        dialog->encoderEvent(EFWidget::CounterClockwise);
        dialog->encoderEvent(EFWidget::Push);
        QCOMPARE(chosen.count(), 0);

        // Cancel: a null name.
        io->mounted = true;
        dialog->getDialog().button(Dialog::Right)->receiveFocus(2);
        QTest::keyClick(root.get(), Qt::Key_W);
        QCOMPARE(chosen.count(), 1);
        QVERIFY(chosen.first().at(0).toString().isNull());
    }

    // An empty folder may hold the knob but keeps no turn and chooses nothing.
    void emptyFolder()
    {
        QSignalSpy chosen(dialog, SIGNAL(fileSelected(QString)));
        dialog->setFolder(io->card, {QStringLiteral("*.hex")});
        QVERIFY(dialog->isSelectable());
        dialog->receiveFocus(2);
        QCOMPARE(dialog->getCaptureMode(), 0);
        dialog->encoderEvent(EFWidget::Push);
        QCOMPARE(chosen.count(), 0);
        turn(Qt::Key_2);
        QCOMPARE(holder(), static_cast<EFWidget*>(dialog->getDialog().button(Dialog::Right)));
        // A turn kept while the rows vanished moves the knob on.
        fill(2);
        dialog->receiveFocus(2);
        dialog->setFolder(io->card, {QStringLiteral("*.none")});
        dialog->encoderEvent(EFWidget::Clockwise);
        QVERIFY(!dialog->isSelectable());
        QCOMPARE(holder(), static_cast<EFWidget*>(dialog->getDialog().button(Dialog::Right)));
    }

    void screenshot()
    {
        fill(3);
        touch(io->card + QStringLiteral("/BRS1013_3.2.0-a-very-long-name-that-does-not-fit-the-row.hex"));
        dialog->setFolder(io->card, {QStringLiteral("*.hex")});
        dialog->setFont(Resource::getFont(12));
        dialog->showList();
        dialog->receiveFocus(2);
        turn(Qt::Key_2);
        const QImage shot = root->grab().toImage();
        QVERIFY(!saveScreenshot(shot, QStringLiteral("filedialog-list")).isEmpty());
        // Every file's name inside its row, the long one cut short within
        // it; the chosen row on the highlight.
        QTableView* table = dialog->getView().table();
        QCOMPARE(table->model()->rowCount(), 4);
        for (int r = 0; r < 4; ++r) {
            const QRect row = table->visualRect(table->model()->index(r, 0))
                                  .translated(table->viewport()->mapTo(root.get(), QPoint(0, 0)));
            const QString fault = Shot::textShown(shot, root.get(), row, 2);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            const bool chosen = table->selectionModel()->isRowSelected(r, QModelIndex());
            const QColor ground = Shot::average(shot, row);
            QCOMPARE(ground.red() > ground.blue() + 80, chosen);
        }
    }

    // The chosen row's text against the highlight it is drawn on, as the
    // screen shows it: at least 4.5 : 1.
    void highlightedTextReads()
    {
        fill(3);
        dialog->setFont(Resource::getFont(12));
        dialog->showList();
        dialog->receiveFocus(2);
        turn(Qt::Key_2);
        QTableView* table = dialog->getView().table();
        const QModelIndexList chosen = table->selectionModel()->selectedRows();
        QCOMPARE(chosen.size(), 1);
        const QRect row = table->visualRect(chosen.first());
        const QImage shot = root->grab().toImage();
        const QPoint origin = table->viewport()->mapTo(root.get(), row.topLeft());
        // The right end of the row holds no text: there the highlight shows alone.
        const int rightEnd = std::min(row.width(), table->viewport()->width()) - 6;
        const QColor ground = shot.pixelColor(origin + QPoint(rightEnd, row.height() / 2));
        const QColor text = table->palette().color(QPalette::Active, QPalette::HighlightedText);
        QVERIFY2(contrast(text, ground) >= 4.5,
                 qPrintable(QStringLiteral("%1 on %2: %3").arg(text.name(), ground.name()).arg(contrast(text, ground))));
        // And the row's text is drawn in that colour.
        bool textSeen = false;
        for (int x = 0; x < row.width() / 2 && !textSeen; ++x)
            for (int y = 0; y < row.height() && !textSeen; ++y)
                textSeen = shot.pixelColor(origin + QPoint(x, y)) == text;
        QVERIFY(textSeen);
    }

private:
    // Contrast ratio of two colours from their relative luminance.
    static double contrast(const QColor& a, const QColor& b)
    {
        auto luminance = [](const QColor& c) {
            auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
        };
        const double la = luminance(a);
        const double lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    }
    void fill(int files)
    {
        for (int i = 0; i < files; ++i)
            touch(io->card + QStringLiteral("/f%1.hex").arg(i));
        dialog->setFolder(io->card, {QStringLiteral("*.hex")});
    }
    void turn(Qt::Key key) { QTest::keyClick(root.get(), key); }

    std::unique_ptr<CardIo> io;
    std::unique_ptr<SettingManager> manager;
    std::unique_ptr<QWidget> root;
    FileDialog* dialog = nullptr;
};

QTEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
