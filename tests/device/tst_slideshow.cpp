// The slide show: pictures of the card in name order without regard to
// case, wrapping both ways, ".PNG" counted, every key consumed, a removed
// card keeping the last picture.

#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "device/slideshow.h"
#include "tst_mainio.h"

namespace {

// Runs SlideShow against a temporary directory that stands for the card and a MainTestIo that
// reports its path and whether it is inserted. Key events go straight into keyPressEvent(), and
// the tests then read the file list, the index and the width of the pixmap, which identifies the
// picture. init() rewrites the files and builds a new io and show for each test, while the
// directory itself lives as long as the test object.
void writePicture(const QString& path, int width)
{
    QImage image(width, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(path, "PNG"));
}

// The event is ignored first because a QKeyEvent starts out accepted; without that, a handler that
// does nothing would pass as consuming the key.
void press(SlideShow& show, int key, bool* accepted = nullptr)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(key)));
    e.ignore();
    show.keyPressEvent(&e);
    if (accepted)
        *accepted = e.isAccepted();
}

} // namespace

class TestSlideShow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        io = std::make_unique<MainTestIo>();
        QVERIFY(card.isValid());
        io->cardPath = card.path();
        io->cardInserted = true;
        // Widths tell the pictures apart; "notes.txt" is no picture.
        writePicture(card.filePath(QStringLiteral("a.png")), 11);
        writePicture(card.filePath(QStringLiteral("B.png")), 12);
        writePicture(card.filePath(QStringLiteral("c.PNG")), 13);
        QFile text(card.filePath(QStringLiteral("notes.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        show = std::make_unique<SlideShow>(nullptr);
    }
    void cleanup()
    {
        // The show goes first, so that the io object still exists while it is destroyed.
        show.reset();
        io.reset();
    }

    void ordersWrapsAndCountsCapitals()
    {
        // A null event loads the list without turning a page, so the index starts at 0; key 1 then
        // steps back from 0 to 2, and key 2 forward from 2 to 0.
        show->keyPressEvent(nullptr);
        QCOMPARE(show->getFiles(), QStringList({"a.png", "B.png", "c.PNG"}));
        QCOMPARE(show->pixmap(Qt::ReturnByValue).width(), 11);
        press(*show, Qt::Key_1);
        QCOMPARE(show->getIndex(), 2);
        QCOMPARE(show->pixmap(Qt::ReturnByValue).width(), 13);
        press(*show, Qt::Key_2);
        QCOMPARE(show->getIndex(), 0);
        QCOMPARE(show->pixmap(Qt::ReturnByValue).width(), 11);
        press(*show, Qt::Key_2);
        QCOMPARE(show->pixmap(Qt::ReturnByValue).width(), 12);
        // Unmounted, then mounted read-only, on every key.
        QCOMPARE(io->mounts.mid(0, 2), QStringList({"00", "10"}));
    }

    void everyKeyConsumed_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("turn") << int(Qt::Key_1);
        QTest::newRow("push") << int(Qt::Key_W);
        QTest::newRow("menu") << int(Qt::Key_D);
        QTest::newRow("mute") << int(Qt::Key_O);
    }
    void everyKeyConsumed()
    {
        QFETCH(int, key);
        bool accepted = false;
        press(*show, key, &accepted);
        QVERIFY(accepted);
    }

    void removedCardKeepsPicture()
    {
        show->keyPressEvent(nullptr);
        press(*show, Qt::Key_2);
        QCOMPARE(show->pixmap(Qt::ReturnByValue).width(), 12);
        // The list empties and the index falls from 1 to 0, yet width 12 remains.
        io->cardInserted = false;
        press(*show, Qt::Key_2);
        QVERIFY(show->getFiles().isEmpty());
        QCOMPARE(show->getIndex(), 0);
        QCOMPARE(show->pixmap(Qt::ReturnByValue).width(), 12);
    }

private:
    std::unique_ptr<MainTestIo> io;
    std::unique_ptr<SlideShow> show;
    QTemporaryDir card;
};

QTEST_MAIN(TestSlideShow)
#include "tst_slideshow.moc"
