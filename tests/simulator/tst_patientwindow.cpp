// The patient simulator window and its controls: valve wheel, trigger,
// lung conditions, patient types, slider ranges and text-length records.

#include <QComboBox>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include "basics/paths.h"
#include "screenshot.h"
#include "shellfixture.h"
#include "simulator/patientwindow.h"

namespace {

// The gas's name on the wheel's hub shows as the window's picture has it:
// white letters within 29 px of the hub's centre (124, 98), and nothing
// drawn over them or next to them.
QString gasNameCovered(const QImage& shot)
{
    const QImage skin = QImage(QStringLiteral(":patient.png")).convertToFormat(QImage::Format_RGB32);
    const QImage window = shot.convertToFormat(QImage::Format_RGB32);
    QRect name;
    for (int y = 98 - 29; y <= 98 + 29; ++y)
        for (int x = 124 - 29; x <= 124 + 29; ++x)
            if ((x - 124) * (x - 124) + (y - 98) * (y - 98) <= 29 * 29 && qGray(skin.pixel(x, y)) > 200)
                name |= QRect(x, y, 1, 1);
    // "O2" at 18 px: some 20 x 12 px of letters.
    if (name.width() < 12 || name.height() < 8)
        return QStringLiteral("no name on the hub: ") + Shot::describe(name);
    const QRect around = name.adjusted(-1, -1, 1, 1);
    int covered = 0;
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x)
            covered += window.pixel(x, y) != skin.pixel(x, y);
    if (covered)
        return QStringLiteral("%1 pixels of the gas's name %2 covered").arg(covered).arg(Shot::describe(around));
    return QString();
}

// Rows from the highest to the lowest dark pixel of `text` drawn alone.
int inkHeight(const QFont& font, const QString& text)
{
    QImage alone(400, 120, QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        QPainter p(&alone);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(10, 10, 380, 100), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, text);
    }
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < alone.height(); ++y)
        for (int x = 0; x < alone.width(); ++x)
            if (qGray(alone.pixel(x, y)) < 120) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

} // namespace

class TestPatientWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void wheelRotation_data();
    void wheelRotation();
    void wheelLabels();
    void wheelButtonsAndDoubleClick();
    void triggerReleasedOutside();
    void triggerLed();
    void lungConditions_data();
    void lungConditions();
    void sameConditionDoesNothing();
    void slidersByHand();
    void patientTypeList();
    void devicePatientType();
    void sliderRanges();
    void radioButton();
    void textLengthRecords();
    void artwork();
    void screenshot();
    void followsTheLanguageAtOnce_data();
    void followsTheLanguageAtOnce();
    void lungTitleKeepsItsMargins_data();
    void lungTitleKeepsItsMargins();
    void currentTypeLinesKeepApart_data();
    void currentTypeLinesKeepApart();

private:
    RecordingSim* sim = nullptr;
    QWidget* container = nullptr;
    PatientSimulator* w = nullptr;
};

void TestPatientWindow::initTestCase()
{
    // Known by name before any window or selector is built, so a queued
    // connection can carry it.
    const int id = QMetaType::type("LungDesease");
    QVERIFY(id != QMetaType::UnknownType);
    QCOMPARE(id, qMetaTypeId<LungDesease>());
    QCOMPARE(QMetaType::sizeOf(id), 1);
}

void TestPatientWindow::init()
{
    sim = new RecordingSim();
    container = new QWidget();
    auto* l = new QHBoxLayout(container);
    l->setContentsMargins(0, 0, 0, 0);
    w = new PatientSimulator(container, QStringLiteral(":basic_patient.xml"));
    l->addWidget(w);
}

void TestPatientWindow::cleanup()
{
    delete container;
    delete global::settingManager;
    delete global::io;
    // The next test builds its own layer and settings.
    QVERIFY(!global::settingManager);
    QVERIFY(!global::io);
}

void TestPatientWindow::wheelRotation_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("position");
    QTest::addColumn<float>("flow");
    QTest::newRow("down from 0 wraps") << 0 << -1 << 11 << 15.0f;
    QTest::newRow("up from 11 wraps") << 11 << 1 << 0 << 0.0f;
    QTest::newRow("zero goes down") << 3 << 0 << 2 << 1.0f;
    QTest::newRow("large n is one step") << 0 << 5 << 1 << 0.5f;
}

void TestPatientWindow::wheelRotation()
{
    QFETCH(int, start);
    QFETCH(int, n);
    QFETCH(int, position);
    QFETCH(float, flow);
    ValveWheel wheel(nullptr);
    QSignalSpy none(&wheel, &ValveWheel::newFlowValue);
    while (wheel.getPosition() != start)
        wheel.rotate(1);
    QSignalSpy spy(&wheel, &ValveWheel::newFlowValue);
    wheel.rotate(n);
    QCOMPARE(wheel.getPosition(), position);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toFloat(), flow);
}

void TestPatientWindow::wheelLabels()
{
    const QPoint expected[12] = {{124, 44}, {151, 51}, {170, 71}, {178, 98}, {170, 125}, {151, 144},
                                 {123, 152}, {96, 144}, {77, 124}, {70, 97}, {77, 71}, {97, 51}};
    for (int i = 0; i < 12; ++i)
        QCOMPARE(ValveWheel::labelPoint(i), expected[i]);
    ValveWheel wheel(nullptr);
    QCOMPARE(wheel.labelText(0), QStringLiteral("0"));
    QCOMPARE(wheel.labelText(1), QStringLiteral("0.5"));
    wheel.rotate(-1);
    QCOMPARE(wheel.labelText(0), QStringLiteral("15"));
    QCOMPARE(wheel.labelText(1), QStringLiteral("0"));
    QVERIFY(wheel.testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(wheel.size(), QSize(249, 197));
}

void TestPatientWindow::wheelButtonsAndDoubleClick()
{
    QSignalSpy flows(w->getValveWheel(), &ValveWheel::newFlowValue);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(40, 100)); // left: down
    QCOMPARE(flows.last().at(0).toFloat(), 15.0f);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100)); // right: up
    QCOMPARE(flows.last().at(0).toFloat(), 0.0f);
    // A double click (press, release, double-click event) turns two positions.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    QCOMPARE(w->getValveWheel()->getPosition(), 2);
    // The wheel turns with the mouse wheel over either button only.
    QWheelEvent up(QPointF(40, 100), QPointF(), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &up);
    QCOMPARE(w->getValveWheel()->getPosition(), 3);
    QWheelEvent elsewhere(QPointF(120, 400), QPointF(), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &elsewhere);
    QCOMPARE(w->getValveWheel()->getPosition(), 3);
}

void TestPatientWindow::triggerReleasedOutside()
{
    QSignalSpy trig(w, &PatientSimulator::kalotriggerPressed);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(120, 280));
    QCOMPARE(trig.size(), 1);
    QCOMPARE(trig.at(0).at(0).toBool(), true);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 600));
    QCOMPARE(trig.size(), 2);
    QCOMPARE(trig.at(1).at(0).toBool(), false);
    // A release without a press sends nothing.
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(120, 280));
    QCOMPARE(trig.size(), 2);
}

void TestPatientWindow::triggerLed()
{
    QCOMPARE(w->triggerLedArea(), QRect(92, 201, 65, 26));
    const QPoint p(124, 213);
    const QColor dark = w->grab().toImage().pixelColor(p);
    w->kalotriggerLEDchanged(true);
    QVERIFY(w->triggerLed());
    QVERIFY(w->grab().toImage().pixelColor(p) != dark);
}

void TestPatientWindow::lungConditions_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("resistance");
    QTest::addColumn<int>("compliance");
    QTest::addColumn<int>("shownType");
    QTest::newRow("COPD") << 1 << 40 << 80 << 3;
    QTest::newRow("ARDS") << 2 << 5 << 25 << 3;
}

void TestPatientWindow::lungConditions()
{
    QFETCH(int, index);
    QFETCH(int, resistance);
    QFETCH(int, compliance);
    QFETCH(int, shownType);
    QSignalSpy r(w, &PatientSimulator::updateLungResistance);
    QSignalSpy c(w, &PatientSimulator::updateLungCompliance);
    w->lungCombo()->setCurrentIndex(index);
    QCOMPARE(w->resistance()->getSlider()->value(), resistance);
    QCOMPARE(w->compliance()->getSlider()->value(), compliance);
    QCOMPARE(int(w->currentType()->type), shownType);
    QVERIFY(!c.isEmpty());
    QCOMPARE(c.last().at(0).toInt(), compliance);
    // Back to normal: adult, 5 and 60.
    w->lungCombo()->setCurrentIndex(0);
    QCOMPARE(w->resistance()->getSlider()->value(), 5);
    QCOMPARE(w->compliance()->getSlider()->value(), 60);
    QCOMPARE(int(w->currentType()->type), 2);
    QCOMPARE(c.last().at(0).toInt(), 60);
    // Only changed values reach the model.
    QCOMPARE(r.size(), index == 1 ? 2 : 0);
}

void TestPatientWindow::sameConditionDoesNothing()
{
    w->compliance()->setValue(33);
    QCOMPARE(int(w->currentType()->type), 3);
    QSignalSpy c(w, &PatientSimulator::updateLungCompliance);
    w->lungCombo()->setCurrentIndex(0);
    QCOMPARE(c.size(), 0);
    QCOMPARE(w->compliance()->getSlider()->value(), 33);
}

void TestPatientWindow::slidersByHand()
{
    QSignalSpy f(w, &PatientSimulator::updateFreqSpont);
    w->frequency()->setValue(12);
    QCOMPARE(f.last().at(0).toInt(), 12);
    QCOMPARE(int(w->currentType()->type), 2);
    QSignalSpy r(w, &PatientSimulator::updateLungResistance);
    w->resistance()->setValue(5); // unchanged value: nothing
    QCOMPARE(r.size(), 0);
    w->resistance()->setValue(9);
    QCOMPARE(r.last().at(0).toInt(), 9);
    QCOMPARE(int(w->currentType()->type), 3);
}

void TestPatientWindow::patientTypeList()
{
    container->show();
    QVERIFY(QTest::qWaitForWindowExposed(container));
    QCOMPARE(w->typePage(), 0);
    QTest::mouseClick(w->currentType(), Qt::LeftButton);
    QCOMPARE(w->typePage(), 1);
    // The no-preset entry does nothing.
    QTest::mouseClick(w->typeEntry(3), Qt::LeftButton);
    QCOMPARE(w->typePage(), 1);
    // The current entry closes the list.
    QTest::mouseClick(w->currentType(), Qt::LeftButton);
    QCOMPARE(w->typePage(), 0);
    // Infant: 50 and 10, drop-down back to normal without its presets.
    w->lungCombo()->setCurrentIndex(1);
    QTest::mouseClick(w->currentType(), Qt::LeftButton);
    QSignalSpy r(w, &PatientSimulator::updateLungResistance);
    QTest::mouseClick(w->typeEntry(0), Qt::LeftButton);
    QCOMPARE(w->typePage(), 0);
    QCOMPARE(int(w->currentType()->type), 0);
    QCOMPARE(w->resistance()->getSlider()->value(), 50);
    QCOMPARE(w->compliance()->getSlider()->value(), 10);
    QCOMPARE(w->lungCombo()->currentIndex(), 0);
    QCOMPARE(r.last().at(0).toInt(), 50);
    // The current entry's text: the prefix line, then the type.
    w->currentType()->updateLang();
    QVERIFY(w->currentType()->getTextLabel()->text().contains(QLatin1Char('\n')));
}

void TestPatientWindow::devicePatientType()
{
    SettingManager settings(false);
    w->settingsAvailable();
    QSignalSpy r(w, &PatientSimulator::updateLungResistance);
    QSignalSpy c(w, &PatientSimulator::updateLungCompliance);
    settings.getSetting(PATH::settings_patientType)->set(1);
    QCOMPARE(int(w->currentType()->type), 1);
    QCOMPARE(r.last().at(0).toInt(), 20);
    QCOMPARE(c.last().at(0).toInt(), 20);
}

void TestPatientWindow::sliderRanges()
{
    QCOMPARE(w->compliance()->getSlider()->minimum(), 0);
    QCOMPARE(w->compliance()->getSlider()->maximum(), 99);
    QCOMPARE(w->resistance()->getSlider()->maximum(), 99);
    w->compliance()->setValue(90);
    SettingManager settings(false);
    QSignalSpy c(w, &PatientSimulator::updateLungCompliance);
    w->settingsAvailable();
    QCOMPARE(w->compliance()->getSlider()->minimum(), 1);
    QCOMPARE(w->compliance()->getSlider()->maximum(), 100);
    QCOMPARE(w->resistance()->getSlider()->minimum(), 1);
    QCOMPARE(w->resistance()->getSlider()->maximum(), 50);
    QCOMPARE(w->frequency()->getSlider()->minimum(), 0);
    QCOMPARE(w->frequency()->getSlider()->maximum(), 40);
    QCOMPARE(c.size(), 0); // 90 is inside 1..100
    // The title follows the store.
    QCOMPARE(container->windowTitle(), I18nString(PATH::strings_simulation_patient_simulator).toQString());
}

void TestPatientWindow::radioButton()
{
    SimBrevantoRadioButton b(I18nString(PATH::strings_simulation_lung_desease_params_COPD), LungCOPD, nullptr);
    QCOMPARE(b.getCircleLabel()->text(), QString(QChar(0x25CB)));
    QSignalSpy spy(&b, &SimBrevantoRadioButton::activated);
    QTest::mousePress(&b, Qt::LeftButton);
    QTest::mousePress(&b, Qt::LeftButton);
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).value<LungDesease>(), LungCOPD);
    QCOMPARE(b.getCircleLabel()->text(), QString(QChar(0x25CF)));
}

void TestPatientWindow::textLengthRecords()
{
    const TLT::Tests tests = w->textLengthTests();
    QCOMPARE(int(tests.size()), 16);
    const TLT::Test& first = tests.front();
    QCOMPARE(first.name, QStringLiteral("Patient simulator title"));
    QCOMPARE(first.size, QSize(204, 23));
    QCOMPARE(first.pixelSize, 16);
    auto it = std::next(tests.begin());
    QCOMPARE(it->name, QStringLiteral("Patient simulator patient type none"));
    QCOMPARE(it->size, QSize(189, 41));
    std::advance(it, 4);
    QCOMPARE(it->name, QStringLiteral("Patient simulator patient type current"));
    QCOMPARE(it->texts.size(), 2);
    const TLT::Test& last = tests.back();
    QCOMPARE(last.name, QStringLiteral("Patient simulator lung freq spont slider label (Unit)"));
    // The unit box: the 239-px row less name (123), value (34) and two 6-px gaps.
    QCOMPARE(last.size, QSize(70, 20));
    QCOMPARE(last.texts.first().getKey(), PATH::settings_frequencyUnit_perMinute);
    // A long name shrinks down to 12 px: the record measures it there.
    QCOMPARE(std::prev(tests.end(), 2)->pixelSize, 12);
}

void TestPatientWindow::artwork()
{
    const struct
    {
        const char* name;
        QSize size;
    } pictures[] = {{":patient.png", {249, 624}},          {":patient_down_lights.png", {249, 624}},
                    {":patient_type_adult.png", {249, 55}}, {":patient_type_none.png", {249, 55}},
                    {":markerAndLogo.png", {42, 117}},      {":fader.png", {11, 22}}};
    for (const auto& p : pictures)
        QCOMPARE(QImage(QString::fromLatin1(p.name)).size(), p.size);
    QCOMPARE(w->size(), QSize(249, 624));
    QCOMPARE(w->keyedAreas().size(), 3);
    QCOMPARE(sim->fatalCalls, 0);
}

void TestPatientWindow::screenshot()
{
    SettingManager settings(false);
    w->settingsAvailable();
    container->show();
    QVERIFY(QTest::qWaitForWindowExposed(container));
    w->kalotriggerLEDchanged(true);
    const QImage shot = w->grab().toImage();
    QVERIFY(!saveScreenshot(shot, QStringLiteral("patient-window")).isEmpty());
    // Every name and value inside its label; the trigger's lit LED.
    int labels = 0;
    QString fault = Shot::labelsShown(shot, w, &labels);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(labels >= 6);
    QVERIFY(Shot::count(shot, shot.rect(), QColor(0, 255, 0), 90) > 50);
    fault = gasNameCovered(shot);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QTest::mouseClick(w->currentType(), Qt::LeftButton);
    const QImage types = w->grab().toImage();
    QVERIFY(!saveScreenshot(types, QStringLiteral("patient-window-types")).isEmpty());
    // The list of types instead of the lung's sliders, each with its name.
    fault = Shot::labelsShown(types, w, &labels);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(labels >= 4);
    QVERIFY(!w->compliance()->isVisibleTo(w));
}

void TestPatientWindow::followsTheLanguageAtOnce_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("compliance");
    QTest::addColumn<QString>("normal");
    QTest::newRow("Arabic") << QStringLiteral("ar-SA") << QStringLiteral("المطاوعة") << QStringLiteral("طبيعي");
    QTest::newRow("Chinese") << QStringLiteral("zh-CN") << QStringLiteral("顺应性") << QStringLiteral("正常");
    QTest::newRow("English") << QStringLiteral("en-US") << QStringLiteral("Compliance") << QStringLiteral("normal");
}

// A change of the device's language shows in the window without waiting
// for a repaint: slider names, lung conditions and title. The rows keep
// name and value apart, also in a right-to-left language.
void TestPatientWindow::followsTheLanguageAtOnce()
{
    QFETCH(QString, language);
    QFETCH(QString, compliance);
    QFETCH(QString, normal);
    SettingManager settings(false);
    w->settingsAvailable();
    container->show();
    QVERIFY(QTest::qWaitForWindowExposed(container));
    // Start from another language so that every text has to change.
    QVERIFY(sim->basics().setActiveLanguage(language == QLatin1String("de-DE") ? QStringLiteral("en-US")
                                                                               : QStringLiteral("de-DE")));
    QCoreApplication::processEvents();
    QVERIFY(sim->basics().setActiveLanguage(language));
    QCOMPARE(w->compliance()->getNameLabel()->text(), compliance);
    QCOMPARE(w->lungCombo()->itemText(0), normal);
    QCOMPARE(w->lungCombo()->currentText(), normal);
    QCOMPARE(container->windowTitle(), I18nString(PATH::strings_simulation_patient_simulator).toQString());

    const QImage shot = w->grab().toImage();
    QVERIFY(!saveScreenshot(shot, QStringLiteral("patient-window-") + language).isEmpty());
    // Each text inside its own label in the picture; the wheel's hub
    // names its gas.
    QString fault = Shot::labelsShown(shot, w);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    fault = gasNameCovered(shot);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    for (SliderWidget* s : {w->compliance(), w->resistance(), w->frequency()}) {
        const QLabel* name = s->getNameLabel();
        const QLabel* value = s->getValueLabel();
        const QLabel* unit = s->getUnitLabel();
        // The boxes lie inside the row, side by side.
        QVERIFY(s->rect().contains(name->geometry()));
        QVERIFY(s->rect().contains(value->geometry()));
        QVERIFY(s->rect().contains(unit->geometry()));
        QVERIFY(!name->geometry().intersects(value->geometry()));
        QVERIFY(!value->geometry().intersects(unit->geometry()));
        // The name's ink stays in its own box, whatever side it is drawn on.
        QFont bold = name->font();
        bold.setBold(true);
        const QFontMetrics fm(bold);
        QVERIFY2(fm.horizontalAdvance(name->text()) <= name->contentsRect().width(),
                 qPrintable(name->text()));
    }
}

void TestPatientWindow::lungTitleKeepsItsMargins_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("en-US");
    QTest::newRow("Arabic") << QStringLiteral("ar-SA");
    QTest::newRow("Hindi") << QStringLiteral("hi-IN");
}

// The title above the lung conditions keeps off the window's sides and off
// the divider above it: in a right-to-left script, and with the vowel signs
// that Devanagari sets above its head line.
void TestPatientWindow::lungTitleKeepsItsMargins()
{
    QFETCH(QString, language);
    SettingManager settings(false);
    w->settingsAvailable();
    container->show();
    QVERIFY(QTest::qWaitForWindowExposed(container));
    QVERIFY(sim->basics().setActiveLanguage(language));
    const QString title = I18nString(PATH::strings_simulation_lung_desease_params).toQString();
    QLabel* label = nullptr;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->text() == title)
            label = l;
    QVERIFY(label);
    const QImage picture = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(!saveScreenshot(picture, QStringLiteral("patient-window-lung-title-") + language).isEmpty());
    // The text's ink: what the title adds to the window (hidden, it keeps
    // its place; painting the window sets its text again).
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    label->hide();
    const QImage bare = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    label->show();
    QRect ink;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != bare.pixel(x, y))
                ink |= QRect(x, y, 1, 1);
    QVERIFY(!ink.isNull());
    QVERIFY2(ink.left() >= 4 && ink.right() <= picture.width() - 5,
             qPrintable(QStringLiteral("ink from x %1 to %2").arg(ink.left()).arg(ink.right())));
    // The divider: the lowest dark row above the text. Two clear rows
    // between it and the highest mark.
    int divider = -1;
    for (int y = ink.top() - 1; y >= 0 && divider < 0; --y)
        for (int x = ink.left(); x <= ink.right(); ++x)
            if (qGray(bare.pixel(x, y)) < 100)
                divider = y;
    QVERIFY(divider >= 0);
    QVERIFY2(ink.top() - divider >= 3,
             qPrintable(QStringLiteral("ink from row %1, divider at row %2").arg(ink.top()).arg(divider)));
}

void TestPatientWindow::currentTypeLinesKeepApart_data()
{
    QTest::addColumn<QString>("language");
    const char* const languages[] = {"ar-SA", "cs-CZ", "de-DE", "en-US", "es-ES", "fa-IR", "fr-FR", "he-IL",
                                     "hi-IN", "id-ID", "it-IT", "kk-KZ", "nl-NL", "pl-PL", "pt-BR", "pt-PT",
                                     "ru-RU", "sv-SE", "th-TH", "tr-TR", "uk-UA", "zh-CN"};
    for (const char* l : languages)
        QTest::newRow(l) << QString::fromLatin1(l);
}

// The current entry's two lines ("Patient:" and the type) keep a clear band
// between their ink in every language, also where Thai stacks its marks
// above and below the letters; both stay on the entry's picture, above its
// bottom edge.
void TestPatientWindow::currentTypeLinesKeepApart()
{
    QFETCH(QString, language);
    SettingManager settings(false);
    w->settingsAvailable();
    container->show();
    QVERIFY(QTest::qWaitForWindowExposed(container));
    QVERIFY(sim->basics().setActiveLanguage(language));
    CurrentPatientTypeWidget* current = w->currentType();
    const QLabel* label = current->getTextLabel();
    for (int type : {3, 0, 1, 2}) {
        if (type == 3) {
            w->compliance()->setValue(w->compliance()->getSlider()->value() + 1);
        } else {
            QTest::mouseClick(current, Qt::LeftButton);
            QTest::mouseClick(w->typeEntry(type), Qt::LeftButton);
        }
        QCOMPARE(int(current->type), type);
        const QImage picture = current->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (type == 3 || type == 2)
            QVERIFY(!saveScreenshot(picture, QStringLiteral("patient-window-type-%1-%2")
                                                 .arg(type == 3 ? QStringLiteral("none") : QStringLiteral("adult"),
                                                      language))
                         .isEmpty());
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        // The text's columns, left of the type's symbol; the bottom row is
        // the entry's edge.
        const QRect box = label->contentsRect();
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < picture.height() - 1; ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (qGray(picture.pixel(x, y)) < 120) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                }
        const int first = inkHeight(label->font(), lines.at(0));
        const int second = inkHeight(label->font(), lines.at(1));
        const QString where = QStringLiteral("%1: ink rows %2 to %3, lines %4 and %5 high")
                                  .arg(label->text().replace(QLatin1Char('\n'), QLatin1Char('|')))
                                  .arg(top).arg(bottom).arg(first).arg(second);
        QVERIFY2(top >= 1 && bottom <= picture.height() - 3, qPrintable(where));
        // Two clear rows at least between the lines.
        QVERIFY2(bottom - top + 1 >= first + second + 2, qPrintable(where));
    }
}

QTEST_MAIN(TestPatientWindow)
#include "tst_patientwindow.moc"
