/*
 * Provides the controls of a patient simulator: a slider with name, value and unit, a wheel of
 * twelve flows, picture entries for patient types and a radio-style button. They report through Qt
 * signals and leave the reaction to their owner. Texts are held as translatable keys and resolved
 * again in updateLang, which the slider runs on its own repaint, the radio button on a language
 * change and a type entry when its owner calls it.
 */
#include "simulator/patientcontrols.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>
#include <memory>
#include <vector>

#include "basics/basiciomanager.h"
#include "basics/basics.h"
#include "basics/log.h"
#include "basics/paths.h"
#include "widgets/resource.h"

namespace {

const char* const sliderStyle =
    "QSlider:horizontal {    min-height: 26px;}"
    "QSlider::groove:horizontal {    border: 0px;    height: 26px;    margin-top: -8px;    margin-bottom: -12px;}"
    "QSlider::handle:horizontal {    image: url(:fader.png);    width: 11px;    height: 22px;}"
    "QSlider::sub-page:horizontal {    background: white;}"
    "QSlider::sub-page:horizontal:disabled {    background: gray;}";

const float angleStep = float(M_PI / 6);
const int centreX = 124;
const int centreY = 98;
const int radius = 54;

// By name, with the type: queued connections carry it before any selector
// exists.
[[maybe_unused]] const int lungDeseaseTypeId = qRegisterMetaType<LungDesease>("LungDesease");

} // namespace

// The side margins of 5 px leave 249 - 10 = 239 px, which is the slider's width and also the sum
// of boxes and gaps, 123 + 6 + 34 + 6 + 70. Change these numbers together.
SliderWidget::SliderWidget(I18nString nameIn, BasicsPath unitPath, QWidget* parent)
    : QWidget(parent), nameLabel(new QLabel(this)), name(std::move(nameIn)), slider(new QSlider(Qt::Horizontal, this)),
      valueLabel(new QLabel(this)), unitLabel(new QLabel(this)), unit(unitPath)
{
    nameLabel->setText(name.toQString());
    const struct
    {
        QLabel* label;
        QSize size;
        Qt::Alignment align;
    } labels[] = {{nameLabel, nameLabelSize, Qt::AlignLeft},
                  {valueLabel, valueLabelSize, Qt::AlignRight},
                  {unitLabel, unitLabelSize, Qt::AlignLeft}};
    for (const auto& l : labels) {
        l.label->setAlignment(l.align | Qt::AlignVCenter);
        // The bold comes from the style sheet, so the fonts set on the labels carry only a size,
        // and nameFontFor has to switch bold on itself when it measures.
        l.label->setStyleSheet(QStringLiteral("font-weight: bold"));
        l.label->setFixedSize(l.size);
        l.label->setFont(Resource::getFont(16));
    }
    nameLabel->setFont(nameFontFor(nameLabel->text(), nameLabelSize));
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(nameLabel);
    row->addSpacing(gap);
    row->addStretch();
    row->addWidget(valueLabel);
    row->addSpacing(gap);
    row->addWidget(unitLabel);

    slider->setTickPosition(QSlider::NoTicks);
    slider->setFixedSize(239, 26);
    ASSERT(connect(slider, SIGNAL(valueChanged(int)), this, SIGNAL(valueChanged(int))));
    ASSERT(connect(slider, SIGNAL(valueChanged(int)), this, SLOT(setValueLabel(int))));

    auto* column = new QVBoxLayout(this);
    column->addSpacing(2);
    column->setSpacing(0);
    column->setContentsMargins(5, 0, 5, 0);
    column->addLayout(row);
    column->addStretch();
    column->addWidget(slider);
    column->addSpacing(5);

    setFixedSize(249, 55);
    setStyleSheet(QString::fromLatin1(sliderStyle));
}

void SliderWidget::setValueLabel(int val)
{
    valueLabel->setText(QString::number(val));
}

// Draws nothing itself: the child widgets paint themselves, and the repaint serves as the moment
// to bring the texts up to date.
void SliderWidget::paintEvent(QPaintEvent*)
{
    updateLang();
}

// Tries 16, 15, 14 and 13 px and returns the first size that fits in width and ink height. If none
// does, 12 px is returned untested, so a very long name can still overflow.
QFont SliderWidget::nameFontFor(const QString& text, const QSize& box)
{
    for (int px = LargestNamePx; px > SmallestNamePx; --px) {
        QFont f = Resource::getFont(px);
        f.setBold(true);
        const QFontMetrics metrics(f);
        // Centred in the box as the label draws it; the dots below Arabic
        // letters reach past the font's descent.
        const int baseline = (box.height() - metrics.height()) / 2 + metrics.ascent();
        // The tight rectangle is relative to the baseline and has to be moved down to it. In a box
        // 20 px high, a font with height 18 and ascent 14 has its baseline at 1 + 14 = 15; ink
        // reaching 16 px above that gives a top of -1 and is refused.
        const QRect ink = metrics.tightBoundingRect(text).translated(0, baseline);
        if (metrics.horizontalAdvance(text) <= box.width() && ink.top() >= 0 && ink.bottom() < box.height())
            return Resource::getFont(px);
    }
    return Resource::getFont(SmallestNamePx);
}

void SliderWidget::updateLang()
{
    if (!global::io)
        return;
    // Compared before the label takes the new text: the search measures up to four fonts, too much
    // for every repaint when the name is unchanged.
    const QString shown = name.toQString();
    if (shown != nameLabel->text())
        nameLabel->setFont(nameFontFor(shown, nameLabelSize));
    nameLabel->setText(shown);
    valueLabel->setText(QString::number(slider->value()));
    unitLabel->setText(unit.toQString());
}

const float ValveWheel::flows[12] = {0, 0.5f, 1, 1.5f, 2, 3, 4, 5, 6, 9, 12, 15};

ValveWheel::ValveWheel(QWidget* parent) : QWidget(parent), marker(QStringLiteral(":markerAndLogo.png"))
{
    setFixedSize(249, 197);
    // The window handles every click on the wheel buttons.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Place i lies i * 30 degrees clockwise from the top. The cosine is subtracted because y grows
// downwards, so place 0 is (124, 98 - 54) = (124, 44).
QPoint ValveWheel::labelPoint(int i)
{
    const float a = float(i) * angleStep;
    // Single-precision sine and cosine, the rest in double: (123, 152) and
    // (70, 97) rather than (124, 152) and (70, 98).
    const double x = double(std::sin(a)) * radius + centreX;
    const double y = centreY - double(std::cos(a)) * radius;
    return QPoint(int(x), int(y));
}

// Adding the position turns the flows against the fixed places. At position 10, place 3 shows
// flows[13 % 12], which is 0.5.
QString ValveWheel::labelText(int i) const
{
    return QString::asprintf("%g", double(flows[(position + i) % 12]));
}

// Only the sign of n counts, and zero steps down like a negative value. The position wraps from 11
// to 0 and from 0 to 11, so it stays a valid index into flows.
void ValveWheel::rotate(int n)
{
    position += n > 0 ? 1 : -1;
    if (position < 0)
        position = 11;
    if (position > 11)
        position = 0;
    emit newFlowValue(flows[position]);
    update();
}

void ValveWheel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // From -far to far the rectangle is 2 * 1073741823 + 1 = 2147483647 wide, the largest int. It
    // is centred on the translated origin, so AlignCenter puts the middle of the text on the label
    // point.
    const int far = 1073741823;
    for (int i = 0; i < 12; ++i) {
        p.save();
        p.translate(labelPoint(i));
        p.rotate(i * 30);
        p.drawText(QRect(QPoint(-far, -far), QPoint(far, far)), Qt::AlignCenter, labelText(i));
        p.restore();
    }
    p.drawPixmap(104, 0, marker);
}

// Lays out each line separately, stacks the lines by their real ink and paints them itself.
// Explicit rich text and pixmaps are left to QLabel.
void LinesLabel::paintEvent(QPaintEvent* e)
{
    const QStringList lines = text().split(QLatin1Char('\n'));
    if (lines.size() < 2 || textFormat() == Qt::RichText || !pixmap(Qt::ReturnByValue).isNull()) {
        QLabel::paintEvent(e);
        return;
    }
    // Each line laid out on its own; its ink from the glyphs' own outlines,
    // relative to the line's baseline.
    struct Line
    {
        std::unique_ptr<QTextLayout> layout;
        QRectF ink;
        qreal ascent = 0;
        qreal height = 0;
    };
    std::vector<Line> laid;
    for (const QString& text : lines) {
        Line l;
        l.layout = std::make_unique<QTextLayout>(text, font());
        // Each line in its own direction (an Arabic line ends at its left),
        // placed by this label's alignment below.
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        l.layout->setTextOption(option);
        l.layout->beginLayout();
        QTextLine line = l.layout->createLine();
        if (line.isValid()) {
            line.setLineWidth(std::max(1, contentsRect().width()));
            line.setPosition(QPointF(0, 0));
        }
        l.layout->endLayout();
        if (!line.isValid())
            continue;
        l.ascent = line.ascent();
        l.height = line.height();
        // Glyph positions count from the top of the line, so the ascent is taken off to make the
        // ink relative to the baseline. Glyphs without an outline, such as spaces, add nothing.
        for (const QGlyphRun& run : line.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            const QVector<quint32> glyphs = run.glyphIndexes();
            const QVector<QPointF> positions = run.positions();
            for (int i = 0; i < glyphs.size() && i < positions.size(); ++i) {
                const QRectF glyph = raw.boundingRect(glyphs.at(i));
                if (!glyph.isEmpty())
                    l.ink |= glyph.translated(positions.at(i) - QPointF(0, l.ascent));
            }
        }
        laid.push_back(std::move(l));
    }
    if (laid.empty())
        return;
    // Baselines: a line's height apart, more where the marks of the next
    // line would come closer than the clearance to the ink above.
    std::vector<qreal> baselines{laid.front().ascent};
    QRectF block(0, 0, 1, laid.front().height);
    QRectF ink = laid.front().ink.translated(0, baselines.front());
    for (size_t i = 1; i < laid.size(); ++i) {
        const Line& above = laid[i - 1];
        const Line& line = laid[i];
        // With ascent 14 and height 18 for both lines, the second baseline falls on 32. If the ink
        // above reaches 5 below its baseline and the ink here 16 above its own, the clearance asks
        // for 14 + 5 + 16 + 2 = 37, and the larger value wins.
        qreal baseline = baselines.back() - above.ascent + above.height + line.ascent;
        if (!above.ink.isEmpty() && !line.ink.isEmpty())
            baseline = std::max(baseline, baselines.back() + above.ink.bottom() - line.ink.top() + Clearance);
        baselines.push_back(baseline);
        block.setBottom(baseline - line.ascent + line.height);
        ink |= line.ink.translated(0, baseline);
    }
    const QRectF extent = block.united(QRectF(0, ink.top(), 1, ink.height()));

    const QRect box = contentsRect();
    const Qt::Alignment align = QStyle::visualAlignment(
        text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, alignment());
    qreal top = box.top() - extent.top();
    if (align & Qt::AlignBottom)
        top = box.bottom() + 1 - extent.bottom();
    else if (align & Qt::AlignVCenter)
        top = box.top() + (box.height() - extent.height()) / 2 - extent.top();
    // Where the lines need more than the box, the label's margins take it.
    top = std::max(top, -extent.top());
    // This later limit wins: ink taller than the label keeps its bottom inside and loses its top.
    // An extent from -2 to 50 in a height of 40 gives first 2, then 40 - 50 = -10.
    top = std::min(top, height() - extent.bottom());

    QPainter p(this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    for (size_t i = 0; i < laid.size(); ++i) {
        const QTextLine line = laid[i].layout->lineAt(0);
        const qreal width = line.naturalTextWidth();
        qreal x = box.left();
        if (align & Qt::AlignRight)
            x = box.right() + 1 - width;
        else if (align & Qt::AlignHCenter)
            x = box.left() + (box.width() - width) / 2;
        laid[i].layout->draw(&p, QPointF(x, top + baselines[i] - laid[i].ascent));
    }
}

// The type selects the slider presets: type 2, for instance, gives resistance 5 and compliance 60.
// Other numbers, such as 3, keep the zeros set in the class.
PatientTypeWidget::PatientTypeWidget(const BasicsPath& text, const QPixmap& image, QWidget* parent, quint8 typeIn)
    : QWidget(parent), textKey(text), type(typeIn), textLabel(new LinesLabel(this)), stack(new QStackedLayout()),
      imageLabel(new QLabel(this))
{
    switch (type) {
    case 0: resistancePreset = 50; compliancePreset = 10; break;
    case 1: resistancePreset = 20; compliancePreset = 20; break;
    case 2: resistancePreset = 5; compliancePreset = 60; break;
    default: break;
    }
    textLabel->setStyleSheet(QStringLiteral("font-weight: bold"));
    textLabel->setContentsMargins(10, 7, 50, 7);
    textLabel->setFont(Resource::getFont(15));
    imageLabel->setPixmap(image);
    stack->addWidget(imageLabel);
    stack->addWidget(textLabel);
    // StackAll shows both labels with the current one in front. That is the first one added, the
    // picture, so the text has to be raised afterwards.
    stack->setStackingMode(QStackedLayout::StackAll);
    setLayout(stack);
    // The text over the picture.
    textLabel->raise();
}

void PatientTypeWidget::updateLang()
{
    if (global::io)
        textLabel->setText(I18nString(textKey).toQString());
}

// Starts from the picture's size, not the widget's, so the result does not depend on the layout
// having run.
QSize PatientTypeWidget::textArea() const
{
    const QMargins m = textLabel->contentsMargins();
    return imageLabel->pixmap(Qt::ReturnByValue).size() - QSize(m.left() + m.right(), m.top() + m.bottom());
}

void PatientTypeWidget::mouseReleaseEvent(QMouseEvent*)
{
    emit clicked(this);
}

// Joins prefix and type name without a separator, so a line break between them has to be part of
// the prefix text.
void CurrentPatientTypeWidget::updateLang()
{
    if (global::io)
        textLabel->setText(I18nString(PATH::strings_simulation_patient_type_current_prefix).toQString() +
                           I18nString(textKey).toQString());
}

SimBrevantoRadioButton::SimBrevantoRadioButton(I18nString textIn, LungDesease ld, QWidget* parent)
    : QWidget(parent), circleLabel(new QLabel(this)), desease(ld), text(std::move(textIn)), textLabel(new QLabel(this))
{
    textLabel->setText(text.toQString());
    textLabel->setAlignment(Qt::AlignCenter);
    textLabel->setFont(Resource::getFont(10));
    circleLabel->setAlignment(Qt::AlignCenter);
    circleLabel->setFont(Resource::getFont(15));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(circleLabel);
    row->addWidget(textLabel);
    setMinimumHeight(19);
    setSelected(false);
    ASSERT(connect(&global::io->basics(), SIGNAL(languageChanged()), this, SLOT(updateLang())));
}

void SimBrevantoRadioButton::setSelected(bool on)
{
    selected = on;
    circleLabel->setText(on ? QString(QChar(0x25CF)) : QString(QChar(0x25CB)));
}

// A press selects this button but clears no other; keeping a single choice is up to the receiver
// of activated.
void SimBrevantoRadioButton::mousePressEvent(QMouseEvent*)
{
    setSelected(true);
    emit activated(desease);
}

void SimBrevantoRadioButton::updateLang()
{
    textLabel->setText(text.toQString());
}
