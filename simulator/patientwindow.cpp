/*
 * Simulates a patient in a window drawn from a skin: presses and wheel turns on picture areas
 * become flow steps and trigger signals, and three sliders send out compliance, resistance and
 * spontaneous frequency. Choosing a patient type or lung condition sets the compliance and
 * resistance sliders, while moving either by hand switches the shown type to none; the
 * settingControls flag tells the two cases apart. Four stacked pages each hold a control and a
 * type entry, and flipping them together opens or closes the type list.
 */
#include "simulator/patientwindow.h"

#include <QComboBox>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "basics/basiciomanager.h"
#include "basics/basics.h"
#include "basics/log.h"
#include "basics/paths.h"
#include "settings/settingmanager.h"
#include "widgets/resource.h"

// The order matters: loadSkin needs the cursor names and supplies the image paths, and the type
// entries have to exist before the sliders, whose handlers call showType.
PatientSimulator::PatientSimulator(QWidget* parent, const QString& skinFile) : QLabel(parent)
{
    cursorNames = skinCursorNames();
    loadSkin(skinFile);

    if (!upImage.load(upFile))
        FATAL("\"Could not load skin image %s.\"", qPrintable(upFile));
    if (!downImage.load(downFile))
        FATAL("\"Could not load skin down image %s.\"", qPrintable(downFile));
    for (int i = 0; i < 4; ++i)
        if (!typeImages[i].load(typeFiles[i]))
            FATAL("\"Could not load %s.\"", qPrintable(typeFiles[i]));

    // The images are ordered none, adult, child, infant, while the types are infant 0, child 1,
    // adult 2, none 3. The adult therefore takes image 1 with type 2.
    patientTypeWidgetAdult = new PatientTypeWidget(PATH::strings_simulation_patient_type_adult, typeImages[1], this, 2);
    patientTypeWidgetChild = new PatientTypeWidget(PATH::strings_simulation_patient_type_child, typeImages[2], this, 1);
    patientTypeWidgetInfant =
        new PatientTypeWidget(PATH::strings_simulation_patient_type_infant, typeImages[3], this, 0);
    patientTypeWidgetNone = new PatientTypeWidget(PATH::strings_simulation_patient_type_none, typeImages[0], this, 3);
    patientTypeWidgetCurrent =
        new CurrentPatientTypeWidget(PATH::strings_simulation_patient_type_adult, typeImages[1], this, 2);
    connectCurrentEntry(SLOT(openPatientTypeDropdown()));
    for (PatientTypeWidget* w : {patientTypeWidgetAdult, patientTypeWidgetChild, patientTypeWidgetInfant})
        ASSERT(connect(w, SIGNAL(clicked(PatientTypeWidget*)), this, SLOT(pickNewPatientType(PatientTypeWidget*))));

    valveWheel = new ValveWheel(this);

    for (auto& page : typePages)
        page = new QStackedLayout();
    // On each page index 0 is the control and index 1 the type entry; opening and closing the list
    // rely on this order.
    typePages[0]->addWidget(createLungDeseaseOptions());
    typePages[0]->addWidget(patientTypeWidgetNone);

    complianceSlider = new SliderWidget(I18nString(PATH::strings_simulation_lung_compliance),
                                        PATH::settings_complianceUnit_milliliterPerMillibar, this);
    ASSERT(connect(complianceSlider, SIGNAL(valueChanged(int)), this, SLOT(handleComplianceChange())));
    typePages[1]->addWidget(complianceSlider);
    typePages[1]->addWidget(patientTypeWidgetAdult);

    resistanceSlider = new SliderWidget(I18nString(PATH::strings_simulation_lung_resistance),
                                        PATH::settings_resistanceUnit_millibarPerLiterPerSecond, this);
    ASSERT(connect(resistanceSlider, SIGNAL(valueChanged(int)), this, SLOT(handleResistanceChange())));
    typePages[2]->addWidget(resistanceSlider);
    typePages[2]->addWidget(patientTypeWidgetChild);

    frequencySlider = new SliderWidget(I18nString(PATH::strings_simulation_freq_spont),
                                       PATH::settings_frequencyUnit_perMinute, this);
    ASSERT(connect(frequencySlider, SIGNAL(valueChanged(int)), this, SLOT(handleFreqChange())));
    typePages[3]->addWidget(frequencySlider);
    emit updateFreqSpont(frequencySlider->getSlider()->value());
    typePages[3]->addWidget(patientTypeWidgetInfant);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(2);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(valveWheel);
    column->addSpacing(144);
    column->addWidget(patientTypeWidgetCurrent);
    for (QStackedLayout* page : typePages)
        column->addLayout(page);

    if (!upImage.isNull())
        setFixedSize(upImage.size());
    // Without tracking, move events would arrive only while a button is held, and the cursor would
    // not change on hovering.
    setMouseTracking(true);

    // The 0 is an int and so means the first item of the box, not LungNone. Its data is 1, the
    // normal lung, which sets resistance 5 and compliance 60, the same as the adult picked next.
    setLungDeseaseParams(0);
    pickNewPatientType(patientTypeWidgetAdult);
    emit updateLungResistance(resistanceSlider->getSlider()->value());
    emit updateLungCompliance(complianceSlider->getSlider()->value());
}

PatientSimulator::~PatientSimulator() = default;

// Reads the skin description into image paths, clickable areas and the LED rectangle. An image
// that is not listed yields an empty path, on which the load in the constructor fails.
bool PatientSimulator::loadSkin(const QString& skinFile)
{
    if (!QFile(skinFile).open(QIODevice::ReadOnly)) {
        FATAL("\"Failed to open skin file %s\"", qPrintable(skinFile));
        return false;
    }
    SkinDescription d;
    const bool ok = readSkinDescription(skinFile, d);
    upFile = d.images.value(QStringLiteral("up"));
    downFile = d.images.value(QStringLiteral("down"));
    typeFiles[0] = d.images.value(QStringLiteral("patient_type_none"));
    typeFiles[1] = d.images.value(QStringLiteral("patient_type_adult"));
    typeFiles[2] = d.images.value(QStringLiteral("patient_type_child"));
    typeFiles[3] = d.images.value(QStringLiteral("patient_type_infant"));
    for (const SkinArea& a : d.areas) {
        // Areas with a key take part in hit tests. Of those without one only the trigger LED is
        // kept; if it is absent, ledArea stays null and no LED is drawn.
        if (a.hasKey) {
            areas.append(Area{a.name, a.rect, a.key, skinCursor(cursorNames, a.cursor)});
        } else if (a.name == QLatin1String("kaloTriggerLED")) {
            ledArea = a.rect;
        }
    }
    return ok;
}

// The item data are LungDesease values, one more than the item index. The item order has to match
// the list in refreshTexts, which renames items by index.
QWidget* PatientSimulator::createLungDeseaseOptions()
{
    auto* panel = new QWidget(this);
    lungLabel = new QLabel(I18nString(PATH::strings_simulation_lung_desease_params).toQString(), panel);
    lungLabel->setStyleSheet(QStringLiteral("font-weight: bold"));
    lungLabel->setFont(Resource::getFont(17));
    lungLabel->setMinimumHeight(19);
    // Clear of the window's sides (right to left too) and of the divider
    // above: Devanagari sets its vowel signs above the head line.
    lungLabel->setContentsMargins(5, 4, 5, 0);
    cbLungParam = new QComboBox(panel);
    cbLungParam->addItem(I18nString(PATH::strings_simulation_lung_desease_params_normal).toQString(), 1);
    cbLungParam->addItem(I18nString(PATH::strings_simulation_lung_desease_params_COPD).toQString(), 2);
    cbLungParam->addItem(I18nString(PATH::strings_simulation_lung_desease_params_ARDS).toQString(), 3);
    cbLungParam->setMinimumHeight(24);
    ASSERT(connect(cbLungParam, SIGNAL(currentIndexChanged(int)), this, SLOT(setLungDeseaseParams(int))));
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(lungLabel);
    column->addWidget(cbLungParam);
    column->addStretch();
    panel->setFixedSize(249, 55);
    return panel;
}

PatientTypeWidget* PatientSimulator::typeEntry(int type) const
{
    switch (type) {
    case 0: return patientTypeWidgetInfant;
    case 1: return patientTypeWidgetChild;
    case 2: return patientTypeWidgetAdult;
    default: return patientTypeWidgetNone;
    }
}

// The first match wins where areas overlap. The pointer leads into areas and is kept in
// pressedArea and hoveredArea, so the list must not change once the skin is loaded.
const PatientSimulator::Area* PatientSimulator::areaAt(const QPoint& p) const
{
    for (const Area& a : areas)
        if (a.rect.contains(p))
            return &a;
    return nullptr;
}

// The valve wheel lets mouse events through, so clicks on it arrive here. An area whose name is
// not handled below is just drawn pressed.
void PatientSimulator::mousePressEvent(QMouseEvent* e)
{
    const Area* a = areaAt(e->localPos().toPoint());
    if (!a)
        return;
    if (a->name == QLatin1String("O2WheelLButton")) {
        valveWheel->rotate(-1);
    } else if (a->name == QLatin1String("O2WheelRButton")) {
        valveWheel->rotate(1);
    } else if (a->name == QLatin1String("KALOtriggerButton")) {
        triggerHeld = true;
        emit kalotriggerPressed(true);
    }
    pressedArea = a;
    repaint(a->rect);
}

// The position is not looked at, so the trigger is let go even when the mouse has left its area.
void PatientSimulator::mouseReleaseEvent(QMouseEvent*)
{
    if (triggerHeld) {
        triggerHeld = false;
        emit kalotriggerPressed(false);
    }
    if (pressedArea) {
        // update only queues the painting; by the time it runs, pressedArea is null and the area
        // appears released.
        update(pressedArea->rect);
        pressedArea = nullptr;
    }
}

void PatientSimulator::mouseMoveEvent(QMouseEvent* e)
{
    const Area* a = areaAt(e->pos());
    if (a) {
        if (a != hoveredArea) {
            hoveredArea = a;
            setCursor(a->cursor);
        }
    } else if (hoveredArea) {
        hoveredArea = nullptr;
        setCursor(Qt::ArrowCursor);
    }
}

void PatientSimulator::wheelEvent(QWheelEvent* e)
{
    const Area* a = areaAt(e->position().toPoint());
    // Areas are chosen by key here, not by name as in a press. Each event makes one step whatever
    // the size of its delta, and a vertical delta of 0 counts as down.
    if (a && (a->key == QLatin1String("3") || a->key == QLatin1String("4")))
        valveWheel->rotate(e->angleDelta().y() > 0 ? 1 : -1);
}

// Redraws just the exposed part. The down picture supplies both the pressed areas and the lit LED,
// at the same coordinates as in the up picture, so source and target rectangles are equal.
void PatientSimulator::paintEvent(QPaintEvent* e)
{
    refreshTexts();
    QPainter p(this);
    const QRect u = e->rect();
    p.drawImage(u, upImage, u);
    if (pressedArea && pressedArea->rect.intersects(u))
        p.drawImage(pressedArea->rect, downImage, pressedArea->rect);
    if (triggerLedOn && !ledArea.isNull() && ledArea.intersects(u))
        p.drawImage(ledArea, downImage, ledArea);
}

// Runs on each paint and on a language change. While global::io is null the texts stay as they
// are.
void PatientSimulator::refreshTexts()
{
    if (!global::io)
        return;
    for (PatientTypeWidget* w : {static_cast<PatientTypeWidget*>(patientTypeWidgetCurrent), patientTypeWidgetNone,
                                 patientTypeWidgetAdult, patientTypeWidgetChild, patientTypeWidgetInfant})
        w->updateLang();
    if (parentWidget())
        parentWidget()->setWindowTitle(I18nString(PATH::strings_simulation_patient_simulator).toQString());
    lungLabel->setText(I18nString(PATH::strings_simulation_lung_desease_params).toQString());
    const BasicsPath* conditions[] = {&PATH::strings_simulation_lung_desease_params_normal,
                                      &PATH::strings_simulation_lung_desease_params_COPD,
                                      &PATH::strings_simulation_lung_desease_params_ARDS};
    for (int i = 0; i < cbLungParam->count() && i < 3; ++i)
        cbLungParam->setItemText(i, I18nString(*conditions[i]).toQString());
    for (SliderWidget* s : {complianceSlider, resistanceSlider, frequencySlider})
        s->updateLang();
}

// Turns the current entry into a copy of w and leaves the sliders alone. If w has the type already
// shown, there is nothing to copy.
void PatientSimulator::showType(const PatientTypeWidget* w)
{
    if (w->type == patientTypeWidgetCurrent->type)
        return;
    patientTypeWidgetCurrent->getImageLabel()->setPixmap(w->getImageLabel()->pixmap(Qt::ReturnByValue));
    patientTypeWidgetCurrent->textKey = w->textKey;
    patientTypeWidgetCurrent->type = w->type;
    patientTypeWidgetCurrent->resistancePreset = w->resistancePreset;
    patientTypeWidgetCurrent->compliancePreset = w->compliancePreset;
    patientTypeWidgetCurrent->updateLang();
}

// Translates a box index into a condition: index 1 has data 2, LungCOPD. An index of -1 has no
// data, which becomes 0, LungNone, and is ignored.
void PatientSimulator::setLungDeseaseParams(int index)
{
    setLungDeseaseParams(LungDesease(cbLungParam->itemData(index).toInt()));
}

void PatientSimulator::setLungDeseaseParams(LungDesease desease)
{
    static const struct
    {
        int resistance;
        int compliance;
    } presets[] = {{0, 0}, {5, 60}, {40, 80}, {5, 25}};
    if (desease == LungNone)
        return;
    if (desease > LungARDS) {
        FATAL("\"Should never get here\"");
        return;
    }
    // setValue calls the slider handlers at once, and without the flag they would switch the type
    // to none. They still emit the new values.
    settingControls = true;
    resistanceSlider->setValue(presets[desease].resistance);
    complianceSlider->setValue(presets[desease].compliance);
    settingControls = false;
    // The normal lung has the adult's presets, 5 and 60, and is therefore shown as adult; the
    // other conditions match no type.
    showType(desease == LungNormal ? patientTypeWidgetAdult : patientTypeWidgetNone);
}

void PatientSimulator::handleComplianceChange()
{
    if (!settingControls)
        showType(patientTypeWidgetNone);
    emit updateLungCompliance(complianceSlider->getSlider()->value());
}

void PatientSimulator::handleResistanceChange()
{
    if (!settingControls)
        showType(patientTypeWidgetNone);
    emit updateLungResistance(resistanceSlider->getSlider()->value());
}

void PatientSimulator::handleFreqChange()
{
    emit updateFreqSpont(frequencySlider->getSlider()->value());
}

// Takes the slider ranges from the settings and begins to follow the patient type; unless all four
// settings exist it does nothing. Call it once, since a second call would add the connections
// again.
void PatientSimulator::settingsAvailable()
{
    if (!global::settingManager)
        return;
    const Setting* c = global::settingManager->getSetting(PATH::settings_patsimC);
    const Setting* r = global::settingManager->getSetting(PATH::settings_patsimR);
    const Setting* f = global::settingManager->getSetting(PATH::settings_freqSpont);
    Setting* type = global::settingManager->getSetting(PATH::settings_patientType);
    if (!c || !r || !f || !type)
        return;
    // A new range may clamp the present value and so fire the handlers; the flag keeps the patient
    // type from changing. The frequency handler leaves the type alone and needs no such cover.
    settingControls = true;
    complianceSlider->getSlider()->setRange(c->getMin(), c->getMax());
    resistanceSlider->getSlider()->setRange(r->getMin(), r->getMax());
    settingControls = false;
    frequencySlider->getSlider()->setRange(f->getMin(), f->getMax());
    ASSERT(connect(type, SIGNAL(changed(BasicSetting, int)), this, SLOT(changePatientType())));
    // A language change repaints nothing here, so the texts follow it at once.
    ASSERT(connect(&global::io->basics(), &Basics::languageChanged, this, [this] { refreshTexts(); }));
    refreshTexts();
}

// Reads the setting afresh instead of using the signal's arguments. Only 0 to 2 are followed; a
// missing setting counts as -1 and leaves the display unchanged.
void PatientSimulator::changePatientType()
{
    if (!global::settingManager)
        return;
    const Setting* type = global::settingManager->getSetting(PATH::settings_patientType, false);
    const int v = type ? type->get() : -1;
    if (v >= 0 && v <= 2)
        pickNewPatientType(typeEntry(v));
}

// Removes the old connection first, so that a click either opens or closes the list, not both.
void PatientSimulator::connectCurrentEntry(const char* slot)
{
    disconnect(patientTypeWidgetCurrent, nullptr, this, nullptr);
    ASSERT(connect(patientTypeWidgetCurrent, SIGNAL(clicked(PatientTypeWidget*)), this, slot));
}

void PatientSimulator::pickNewPatientType(PatientTypeWidget* w)
{
    showType(w);
    settingControls = true;
    resistanceSlider->setValue(w->resistancePreset);
    complianceSlider->setValue(w->compliancePreset);
    settingControls = false;
    // Resetting the box must not reach setLungDeseaseParams. With a child picked, resistance 20
    // and compliance 20, a change back to the first item would apply the normal lung's 5 and 60
    // and show the adult, so the connection is taken away and then restored.
    disconnect(cbLungParam, nullptr, this, nullptr);
    cbLungParam->setCurrentIndex(0);
    ASSERT(connect(cbLungParam, SIGNAL(currentIndexChanged(int)), this, SLOT(setLungDeseaseParams(int))));
    for (QStackedLayout* page : typePages)
        page->setCurrentIndex(0);
    connectCurrentEntry(SLOT(openPatientTypeDropdown()));
}

void PatientSimulator::openPatientTypeDropdown()
{
    for (QStackedLayout* page : typePages)
        page->setCurrentIndex(1);
    connectCurrentEntry(SLOT(closePatientTypeDropdown()));
}

void PatientSimulator::closePatientTypeDropdown()
{
    for (QStackedLayout* page : typePages)
        page->setCurrentIndex(0);
    connectCurrentEntry(SLOT(openPatientTypeDropdown()));
}

// Only a real change of state asks for a repaint, and only of the LED's rectangle.
void PatientSimulator::kalotriggerLEDchanged(bool on)
{
    if (on == triggerLedOn)
        return;
    triggerLedOn = on;
    if (!ledArea.isNull())
        update(ledArea);
}

// Builds a list of texts, each with a box, a font size and a description. Apart from the title's,
// the boxes come from the widgets themselves and so follow a change of their sizes.
TLT::Tests PatientSimulator::textLengthTests() const
{
    TLT::Tests t;
    const QSize typeArea = patientTypeWidgetCurrent->textArea();
    t.emplace_back(PATH::strings_simulation_patient_simulator, QSize(204, 23), 16, QStringLiteral("Patient simulator title"), 0);
    const struct
    {
        const BasicsPath& key;
        const char* name;
    } types[] = {{PATH::strings_simulation_patient_type_none, "none"},
                 {PATH::strings_simulation_patient_type_adult, "adult"},
                 {PATH::strings_simulation_patient_type_child, "child"},
                 {PATH::strings_simulation_patient_type_infant, "infant"}};
    for (const auto& ty : types)
        t.emplace_back(ty.key, typeArea, 15, QStringLiteral("Patient simulator patient type ") + QLatin1String(ty.name), 0);
    TLT::Test current(PATH::strings_simulation_patient_type_current_prefix, typeArea, 15,
                      QStringLiteral("Patient simulator patient type current"), 0);
    // The current entry shows prefix and type name together, so the adult text is added to the
    // prefix.
    current.texts.append(I18nString(PATH::strings_simulation_patient_type_adult));
    t.push_back(current);
    t.emplace_back(PATH::strings_simulation_lung_desease_params, lungLabel->size(), 15,
                   QStringLiteral("Patient simulator lung deseases title"), 0);
    const struct
    {
        const BasicsPath& key;
        const char* name;
    } conditions[] = {{PATH::strings_simulation_lung_desease_params_normal, "normal"},
                      {PATH::strings_simulation_lung_desease_params_COPD, "COPD"},
                      {PATH::strings_simulation_lung_desease_params_ARDS, "ARDS"}};
    for (const auto& c : conditions)
        t.emplace_back(c.key, cbLungParam->size(), 10,
                       QStringLiteral("Patient simulator radio buttons ") + QLatin1String(c.name), 0);
    const struct
    {
        const SliderWidget* slider;
        const char* name;
    } sliders[] = {{complianceSlider, "compliance"}, {resistanceSlider, "resistance"}, {frequencySlider, "freq spont"}};
    for (const auto& s : sliders) {
        const QString base = QStringLiteral("Patient simulator lung ") + QLatin1String(s.name) + QStringLiteral(" slider label");
        // The name shrinks to fit: only a name too long at the smallest size
        // overflows.
        t.emplace_back(s.slider->getName(), s.slider->nameLabelSize, SliderWidget::SmallestNamePx, base, 0);
        t.emplace_back(s.slider->getUnit(), s.slider->unitLabelSize, 16, base + QStringLiteral(" (Unit)"), 0);
    }
    return t;
}
