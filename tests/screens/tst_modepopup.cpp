// Mode popup: shown on every mode change for 2000 ms after the last one,
// blocking the encoder fields meanwhile; old and new mode in their boxes.
#include <QPainter>
#include <QtTest>
#include <memory>

#include "mainscreensfixture.h"
#include "timercheck.h"
#include "widgetfixture.h" // saveScreenshot
#include "screens/encoderfields.h"
#include "screens/modepopup.h"
#include "widgets/epwidget.h"
#include "widgets/resource.h"

namespace {

Setting* S(const BasicsPath& gid)
{
    return MainScreensFixture::S(gid);
}

// The two text boxes: (78, 20)..(283, 55) and (78, 136)..(283, 171).
const QRect OldBox(78, 20, 206, 36);
const QRect NewBox(78, 136, 206, 36);

// The popup's background alone.
QImage background()
{
    QImage image(Resource::instance()->modePopupImage.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    p.drawPixmap(0, 0, Resource::instance()->modePopupImage.getPix());
    return image;
}

// The bounding box of the pixels where `shot` differs from the background.
QRect ink(const QImage& shot, const QRect& area = QRect(0, 0, 360, 204))
{
    const QImage bg = background();
    QRect found;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (shot.pixel(x, y) != bg.pixel(x, y))
                found |= QRect(x, y, 1, 1);
    return found;
}

// A text of black letters centred in `box`.
void checkText(const QImage& shot, const QRect& box)
{
    const QRect letters = ink(shot, box);
    QVERIFY(letters.width() > 20 && letters.height() > 10);
    QVERIFY2(qAbs(letters.center().x() - box.center().x()) <= 2, qPrintable(QString::number(letters.center().x())));
    QVERIFY2(qAbs(letters.center().y() - box.center().y()) <= 4, qPrintable(QString::number(letters.center().y())));
    int darkest = 255;
    for (int y = letters.top(); y <= letters.bottom(); ++y)
        for (int x = letters.left(); x <= letters.right(); ++x)
            darkest = qMin(darkest, qGray(shot.pixel(x, y)));
    QVERIFY(darkest < 40);
}

// Nothing drawn on the image outside the two boxes.
void checkNothingOutsideTheBoxes(const QImage& shot)
{
    QImage masked = shot;
    QPainter p(&masked);
    p.drawImage(OldBox.topLeft(), background().copy(OldBox));
    p.drawImage(NewBox.topLeft(), background().copy(NewBox));
    p.end();
    QVERIFY(ink(masked).isNull());
}

} // namespace

class TestModePopup : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<MainScreensFixture> fx;
    ModusPopup* popup = nullptr;
    QTimer* timer = nullptr;

private slots:
    void init()
    {
        fx = std::make_unique<MainScreensFixture>();
        S(PATH::settings_ventilationMode)->set(1);
        popup = new ModusPopup(fx->root);
        popup->hide();
        fx->root->show();
        timer = popup->findChild<QTimer*>();
        EPWidget::setInputBlocked(false);
    }
    void cleanup()
    {
        EPWidget::setInputBlocked(false);
        fx.reset();
    }

    void timerAndSize()
    {
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 2000);
        QVERIFY(timer->isSingleShot());
        QVERIFY(!timer->isActive());
        QCOMPARE(popup->getOldValue(), 0);
        QCOMPARE(fx->io->fatalCalls, 0);
    }

    void modeChangeShowsAndBlocksUntilHidden()
    {
        S(PATH::settings_ventilationMode)->set(5);
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->size(), QSize(360, 204));
        QCOMPARE(popup->getOldValue(), 1);
        QVERIFY(EPWidget::isInputBlocked());
        QVERIFY(timer->isActive());
        const QImage shot = MainScreensFixture::render(popup);
        checkText(shot, OldBox);
        checkText(shot, NewBox);
        checkNothingOutsideTheBoxes(shot);
        // Two different texts: "SIMV" is wider than "IPPV".
        QVERIFY(ink(shot, NewBox).width() > ink(shot, OldBox).width());
        QVERIFY(!saveScreenshot(shot, QStringLiteral("modepopup-ippv-simv")).isEmpty());

        QVERIFY(TimerCheck::end(*timer));
        QVERIFY(!popup->isVisible());
        QVERIFY(!EPWidget::isInputBlocked());
    }

    // A second change while the popup is up starts its interval anew; when
    // that ends, popup and block go.
    void secondShowRestartsTheInterval()
    {
        S(PATH::settings_ventilationMode)->set(5);
        const QImage first = MainScreensFixture::render(popup);
        QVERIFY(TimerCheck::restartedBy(*timer, [] { S(PATH::settings_ventilationMode)->set(3); }));
        QCOMPARE(popup->getOldValue(), 5);
        QVERIFY(popup->isVisible());
        QVERIFY(EPWidget::isInputBlocked());
        const QImage shot = MainScreensFixture::render(popup);
        QVERIFY(TimerCheck::end(*timer));
        QVERIFY(!popup->isVisible());
        QVERIFY(!EPWidget::isInputBlocked());
        checkText(shot, OldBox);
        checkText(shot, NewBox);
        checkNothingOutsideTheBoxes(shot);
        // The old mode above is the text that the first change showed below;
        // "CPAP + PS" is wider than "SIMV".
        QCOMPARE(ink(shot, OldBox).translated(0, NewBox.top() - OldBox.top()), ink(first, NewBox));
        QVERIFY(ink(shot, NewBox).width() > ink(shot, OldBox).width());
    }

    void directShowWithoutOldModeDrawsOnlyTheNewOne()
    {
        popup->show(*S(PATH::settings_ventilationMode), 0);
        QVERIFY(popup->isVisible());
        const QImage shot = MainScreensFixture::render(popup);
        // The upper box stays as the image shows it.
        QVERIFY(ink(shot, OldBox).isNull());
        checkText(shot, NewBox);
        checkNothingOutsideTheBoxes(shot);
    }

    void knobChangesNothingWhileShown()
    {
        QWidget view(fx->root);
        view.setGeometry(0, 68, 480, 204);
        EncoderFields fields(PATH::efMain, &view);
        view.show();
        fields.layoutFields();
        fields.focusFirstVisible();
        Setting* vt = S(PATH::settings_vt);
        const int before = vt->get();

        S(PATH::settings_ventilationMode)->set(5);
        QTest::keyClick(fx->root, Qt::Key_W);
        QTest::keyClick(fx->root, Qt::Key_2);
        QTest::keyClick(fx->root, Qt::Key_W);
        QCOMPARE(vt->get(), before);

        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        fields.focusFirstVisible();
        QTest::keyClick(fx->root, Qt::Key_W);
        QTest::keyClick(fx->root, Qt::Key_2);
        QTest::keyClick(fx->root, Qt::Key_W);
        QVERIFY(vt->get() > before);
    }

    void oneTextLengthRecordPerMode()
    {
        const std::list<TLT::Test> tests = popup->textLengthTests();
        QStringList keys;
        for (const TLT::Test& t : tests) {
            QCOMPARE(t.name, QStringLiteral("mode popup"));
            QCOMPARE(t.size, QSize(206, 36));
            QCOMPARE(t.pixelSize, 30);
            QCOMPARE(t.flags, int(Qt::AlignCenter)); // as the popup draws them
            keys << t.keys(QStringLiteral(","));
        }
        QCOMPARE(keys, QStringList({"settings/ventilationMode/IPPV", "settings/ventilationMode/CPAP_PS",
                                    "settings/ventilationMode/PRVC", "settings/ventilationMode/SIMV",
                                    "settings/ventilationMode/SIPPV", "settings/ventilationMode/CprManu"}));
    }

    // Scripts whose glyphs reach further above or below the line than the
    // font's own letters (Arabic and Hindi "Manual"): the name stays whole
    // inside its box, one row clear of the edges where the box would cut it.
    void manualModeInEveryScript_data()
    {
        QTest::addColumn<QString>("code");
        for (const char* code : {"en-US", "ar-SA", "zh-CN", "hi-IN"})
            QTest::newRow(code) << QString::fromLatin1(code);
    }
    void manualModeInEveryScript()
    {
        QFETCH(QString, code);
        QVERIFY(global::io->basics().setActiveLanguage(code));
        Setting* mode = S(PATH::settings_ventilationMode);
        mode->set(8);
        QVERIFY(popup->isVisible());
        const QImage shot = MainScreensFixture::render(popup);
        const I18nString& name = mode->getValueDomain().getAttributes(8).text;
        name.update();
        const QString text = name.toQString();
        QVERIFY(global::io->basics().setActiveLanguage(QStringLiteral("en-US")));
        QVERIFY(!saveScreenshot(shot, QStringLiteral("modepopup-manual-") + code).isEmpty());
        checkNothingOutsideTheBoxes(shot);

        // The name as the popup draws it, at the size it chose, but not cut
        // off at the box: all of it lies inside the box, and the popup
        // shows all of it.
        QImage whole(shot.size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::white);
        QPainter painter(&whole);
        painter.setPen(Qt::black);
        painter.setFont(Resource::getFont(ModusPopup::fontSizeFor(text)));
        painter.drawText(NewBox, Qt::AlignCenter | Qt::TextDontClip, text);
        painter.end();
        const QRect letters = Shot::ink(whole, whole.rect(), Qt::white);
        QVERIFY(letters.width() > 20 && letters.height() > 10);
        QVERIFY2(NewBox.contains(letters), qPrintable(Shot::describe(letters) + " in " + Shot::describe(NewBox)));
        QCOMPARE(Shot::ink(shot, NewBox, Qt::white), letters);
        QVERIFY(Shot::darkest(shot, letters) < 40);
    }
};

QTEST_MAIN(TestModePopup)
#include "tst_modepopup.moc"
