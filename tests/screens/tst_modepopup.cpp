// Mode popup: shown on every mode change for 2000 ms after the last one,
// blocking the encoder fields meanwhile; old and new mode in their boxes.
#include <QPainter>
#include <QtTest>
#include <memory>

#include "mainscreensfixture.h"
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

// The popup's picture with the given texts drawn as the popup should.
QImage expected(const QString& oldText, const QString& newText)
{
    QImage image(Resource::instance()->modePopupImage.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    p.drawPixmap(0, 0, Resource::instance()->modePopupImage.getPix());
    p.setPen(Qt::black);
    p.setFont(Resource::getFont(30));
    if (!oldText.isEmpty())
        p.drawText(QRect(78, 20, 206, 36), Qt::AlignCenter, oldText);
    p.drawText(QRect(78, 136, 206, 36), Qt::AlignCenter, newText);
    return image;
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
        QCOMPARE(MainScreensFixture::render(popup), expected(QStringLiteral("IPPV"), QStringLiteral("SIMV")));

        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QVERIFY(!popup->isVisible());
        QVERIFY(!EPWidget::isInputBlocked());
    }

    void secondShowRestartsTheInterval()
    {
        timer->setInterval(150);
        QElapsedTimer clock;
        clock.start();
        S(PATH::settings_ventilationMode)->set(5);
        QTest::qWait(100);
        S(PATH::settings_ventilationMode)->set(3);
        const qint64 second = clock.elapsed();
        QCOMPARE(popup->getOldValue(), 5);
        // Past the first show's end the popup and the block are still there.
        QTest::qWait(100);
        QVERIFY(popup->isVisible());
        QVERIFY(EPWidget::isInputBlocked());
        QTRY_VERIFY_WITH_TIMEOUT(!popup->isVisible(), 2000);
        QVERIFY(clock.elapsed() >= second + 150);
        QVERIFY(!EPWidget::isInputBlocked());
        QCOMPARE(MainScreensFixture::render(popup), expected(QStringLiteral("SIMV"), QStringLiteral("CPAP + PS")));
    }

    void directShowWithoutOldModeDrawsOnlyTheNewOne()
    {
        popup->show(*S(PATH::settings_ventilationMode), 0);
        QVERIFY(popup->isVisible());
        QCOMPARE(MainScreensFixture::render(popup), expected(QString(), QStringLiteral("IPPV")));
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
        S(PATH::settings_ventilationMode)->set(8);
        QVERIFY(popup->isVisible());
        const QImage shot = popup->grab().toImage();
        QVERIFY(QFile::exists(saveScreenshot(shot, QStringLiteral("modepopup-manual-") + code)));
        QVERIFY(global::io->basics().setActiveLanguage(QStringLiteral("en-US")));
    }
};

QTEST_MAIN(TestModePopup)
#include "tst_modepopup.moc"
