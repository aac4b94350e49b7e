/*
 * Lets a single knob enter a number or code of fixed length. The editor builds a list of digit
 * cells followed by the OK and cancel buttons, and the other methods rely on that order. After
 * open() has pushed the focus, either a digit cell holds the knob and steps its character, or the
 * editor holds it and moves the mark. A push on a button or the inactivity timer leads to
 * finish(), which gives the focus back and reports the result. refreshData() brings pictures,
 * colours and texts in line with the cursor and the language.
 */
#include "widgets/numbereditor.h"

#include <QPainter>
#include <cmath>

#include "basics/basiciomanager.h"
#include "basics/basics.h"
#include "basics/log.h"
#include "widgets/field.h"
#include "widgets/resource.h"

// A character's position in the set is its value in getValue(), so the order of the characters
// matters.
const QString numericCharacterSet = QStringLiteral("0123456789");
const QString alphanumericCharacterSet = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");

namespace {

const char* const okPath = "strings/dialog/ok";
const char* const cancelPath = "strings/dialog/cancel";

QString textOf(const char* path)
{
    return I18nString(BasicsPath(path)).toQString();
}

} // namespace

PerDigitData::PerDigitData(QWidget* parent, Kind kind_, const QString& characters_)
    : EFWidget(parent), characters(characters_), kind(kind_),
      textFlags(kind_ == Digit ? int(Qt::AlignHCenter | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter)),
      textLeft(kind_ == Digit ? 0 : 223)
{
    setAutoFillBackground(true);
}

void PerDigitData::updateButtonText(const I18nString& text)
{
    CHECK_CALL(!isSpecialButton());
    characters = text.toQString();
}

QString PerDigitData::shownText() const
{
    if (isSpecialButton())
        return characters;
    if (index < 0 || index >= characters.size())
        return QString(QChar(0x2022));
    return QString(characters.at(index));
}

void PerDigitData::step(int delta)
{
    const int n = characters.size();
    if (n == 0)
        return;
    // Goes on until the validator accepts a character; without a validator it stops after one
    // step. At most n tries are made, which from a set index leads back to the starting character.
    // Adding n keeps the result from going negative: with ten characters, index 0 and delta -1
    // give -1, then 9.
    for (int i = 0; i < n; ++i) {
        index = ((index + delta) % n + n) % n;
        if (!validator || validator())
            break;
    }
}

void PerDigitData::encoderEvent(EFWidget::EncoderEvent event)
{
    emit keyActivity();
    switch (event) {
    case Clockwise:
        step(1);
        break;
    case CounterClockwise:
        step(-1);
        break;
    case Push:
        captureMode = 0;
        // Offers the knob back to the editor, whose FocusIn case is the place that moves on to the
        // next cell.
        if (auto* editor = qobject_cast<EFWidget*>(parentWidget()))
            editor->receiveFocus(2);
        break;
    default:
        break;
    }
    update();
}

void PerDigitData::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    const int left = textLeft ? textLeft : 6;
    painter.drawText(QRect(QPoint(left, 3), QPoint(width() - 7, height() - 4)), textFlags, shownText());
}

NumberEditor::Styles::Styles()
{
    const Resource* r = Resource::instance();
    textColor = r->textColor;
    focusTextColor = Qt::black;
    background = r->codeDialogBackgroundImage;
    digitImage = r->codeDialogDefaultImage;
    cursorImage = r->codeDialogCursorImage;
    okImage = r->dialogButtonCheckImage;
    okFocusImage = r->dialogButtonCheckFocusImage;
    cancelImage = r->dialogButtonXImage;
    cancelFocusImage = r->dialogButtonXFocusImage;
}

NumberEditor::NumberEditor(QWidget* parent, int length, const QString& orderedCharacterSet, const Styles& styles_)
    : EFWidget(parent), title(QString()), styles(styles_), label(new QLabel(this)), timer(this)
{
    QFont f = label->font();
    f.setPixelSize(16);
    label->setFont(f);
    ASSERT(length > 0);
    ASSERT(orderedCharacterSet.length() > 0);
    // A background taller than 204 pixels moves the content down by 68. The row is centred on a
    // width of 480: four digits of 40 pixels start at (480 - 160) / 2 = 160.
    const int offset = styles.background.size().height() > 204 ? 68 : 0;
    const QSize digit = styles.digitImage.size();
    const int x0 = (480 - length * digit.width()) / 2;
    for (int i = 0; i < length; ++i) {
        auto* cell = new PerDigitData(this, PerDigitData::Digit, orderedCharacterSet);
        cell->setFont(Resource::getFont(styles.digitPixelSize));
        cell->textColor = styles.textColor;
        cell->image = styles.digitImage;
        cell->focusTextColor = styles.focusTextColor;
        cell->focusImage = styles.cursorImage;
        cell->setGeometry(x0 + i * digit.width(), 85 - digit.height() / 2 + offset, digit.width(), digit.height());
        cells.append(cell);
    }
    // Must run after the loop, so that OK ends up second to last in the list and cancel last.
    setup(true, true);
}

void NumberEditor::setup(bool withOk, bool withCancel)
{
    const int offset = styles.background.size().height() > 204 ? 68 : 0;
    label->setGeometry(5, 5, 470, 24);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->raise();
    label->show();
    const QSize button = styles.okImage.size();
    auto makeButton = [&](PerDigitData::Kind kind, const char* path, const AlternateImage& image,
                          const AlternateImage& focus, int y) {
        auto* cell = new PerDigitData(this, kind, textOf(path));
        cell->setFont(Resource::getFont(16));
        cell->textColor = styles.textColor;
        cell->image = image;
        cell->focusTextColor = styles.focusTextColor;
        cell->focusImage = focus;
        cell->setGeometry(0, y, button.width(), button.height());
        cells.append(cell);
    };
    if (withOk)
        makeButton(PerDigitData::Ok, okPath, styles.okImage, styles.okFocusImage, 204 + offset - 2 * button.height());
    if (withCancel)
        makeButton(PerDigitData::Cancel, cancelPath, styles.cancelImage, styles.cancelFocusImage,
                   204 + offset - button.height());
    if (global::io && global::io->hasBasics())
        ASSERT(connect(&global::io->basics(), SIGNAL(languageChanged()), this, SLOT(refreshData())));
    timer.setSingleShot(true);
    timer.setInterval(timeoutMs);
    ASSERT(connect(&timer, SIGNAL(timeout()), this, SLOT(finish())));
    // A cell that holds the knob handles the events itself, so its signal has to restart the
    // timer; start() without an argument reuses the interval set above.
    for (PerDigitData* cell : cells)
        ASSERT(connect(cell, SIGNAL(keyActivity()), &timer, SLOT(start())));
    // With this attribute Qt does not clear the background, so paintEvent() has to cover the whole
    // area; its black fill does so.
    setAttribute(Qt::WA_OpaquePaintEvent);
    raise();
    show();
    refreshData();
}

int NumberEditor::digitCount() const
{
    int n = 0;
    for (const PerDigitData* cell : cells)
        n += !cell->isSpecialButton();
    return n;
}

PerDigitData* NumberEditor::markedCell() const
{
    return cursor >= 0 && cursor < cells.size() ? cells[cursor] : nullptr;
}

void NumberEditor::editCell(PerDigitData* cell)
{
    cell->receiveFocus(2);
    cell->setCaptureMode(3);
}

void NumberEditor::open()
{
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    getFilter()->pushFocus();
    const int okCell = cells.size() - 2;
    // confirmOnly wins when both flags are set. Setting entryDone keeps a later FocusIn from
    // moving the mark off the button.
    if (confirmOnly || startOnCancel) {
        cursor = confirmOnly ? okCell : okCell + 1;
        entryDone = true;
        captureMode = 0;
        receiveFocus(2);
    } else {
        cursor = 0;
        editCell(cells[0]);
    }
    refreshData();
    timer.start();
}

void NumberEditor::setValue(const QString& text)
{
    // Fills the digits from the left. A shorter text leaves the remaining digits unchanged, a
    // longer one stops at the first button, and a character outside the set becomes index 0.
    for (int i = 0; i < text.size() && i < cells.size(); ++i) {
        PerDigitData* cell = cells[i];
        if (cell->isSpecialButton())
            break;
        cell->index = std::max(0, int(cell->characters.indexOf(text.at(i))));
    }
    refreshData();
}

bool NumberEditor::inRange() const
{
    // Compares as text, and only over the characters set so far, so a partial entry can be judged.
    // With limits 0050 and 1500 a lone 1 passes, while 16 fails because 15 sorts before it.
    const QString v = getValueString();
    const int n = v.size();
    return !(v < rangeMin.left(n) || rangeMax.left(n) < v);
}

void NumberEditor::setValidRange(const QString& min, const QString& max)
{
    const int n = digitCount();
    // The limits are compared with the value position by position, so each needs exactly one
    // character per digit; otherwise the call changes nothing.
    if (min.size() != n || max.size() != n) {
        LOG(3, "Insufficient min/max specification. Not using any limits.");
        return;
    }
    rangeMin = min;
    rangeMax = max;
    for (PerDigitData* cell : cells)
        if (!cell->isSpecialButton())
            cell->validator = [this] { return inRange(); };
}

void NumberEditor::setCancelFirst(bool on)
{
    // startOnCancel applies to later openings too, whereas turnStartsEntry is used up by the first
    // turn away from cancel.
    startOnCancel = on;
    turnStartsEntry = on;
}

int NumberEditor::getValue() const
{
    int value = 0;
    for (int i = 0; i < cells.size(); ++i) {
        const PerDigitData* cell = cells[i];
        if (cell->isSpecialButton())
            continue;
        // Reads the row as a number whose base is the size of the character set, multiplying only
        // when another digit follows. Cells 1, 2, 3 over ten characters run through 1, 10, 12, 120
        // and 123.
        value += cell->index;
        if (i + 1 < cells.size() && !cells[i + 1]->isSpecialButton())
            value *= cells[i + 1]->characters.size();
    }
    return value;
}

QString NumberEditor::getValueString() const
{
    QString s;
    for (const PerDigitData* cell : cells)
        if (!cell->isSpecialButton() && cell->index >= 0 && cell->index < cell->characters.size())
            s += cell->characters.at(cell->index);
    return s;
}

int NumberEditor::toNumber(const QString& text)
{
    long long sum = 0;
    // The weights from the left are 36^3, 36^2, 36 and 1 whatever the length, so "0010" gives 36
    // but "1" alone gives 46656. Characters after the fourth are ignored.
    for (int i = 0; i < text.size() && i < 4; ++i) {
        const QChar c = text.at(i);
        int v;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            v = c.unicode() - '0';
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            v = c.unicode() - 'a' + 10;
        else if (c.unicode() < 256)
            v = c.unicode() - 48;
        else
            v = -48;
        sum += static_cast<long long>(v) * static_cast<long long>(std::pow(36.0, 3 - i));
    }
    return static_cast<int>(sum);
}

void NumberEditor::moveCursor(bool forward)
{
    const int n = cells.size();
    const int okCell = n - 2;
    // Wraps around at both ends. With confirmOnly the mark just swaps between OK and cancel,
    // whichever way the knob turns.
    if (forward) {
        cursor = cursor + 1 < n ? cursor + 1 : (confirmOnly ? okCell : 0);
    } else if (confirmOnly) {
        cursor = cursor != n - 1 ? cursor + 1 : cursor - 1;
    } else {
        cursor = cursor > 0 ? cursor - 1 : n - 1;
    }
}

void NumberEditor::encoderEvent(EFWidget::EncoderEvent event)
{
    if (timer.isActive())
        timer.start();
    PerDigitData* cell = markedCell();
    if (!cell)
        return;
    switch (event) {
    case Push:
        if (cell->kind == PerDigitData::Ok) {
            finish(true);
            return;
        }
        if (cell->kind == PerDigitData::Cancel) {
            finish(false);
            return;
        }
        editCell(cell);
        break;
    case FocusIn:
        // Each return of the focus marks the next digit for editing. Reaching a button sets
        // entryDone, and then the mark stays where it is.
        if (!entryDone) {
            moveCursor(true);
            PerDigitData* next = markedCell();
            if (next->isSpecialButton())
                entryDone = true;
            else
                editCell(next);
        }
        captureMode = 3;
        break;
    case CounterClockwise:
    case Clockwise:
        // The first turn off cancel, in either direction, jumps to the first digit and clears
        // entryDone so that the row is walked through again.
        if (turnStartsEntry && cursor == cells.size() - 1) {
            cursor = 0;
            entryDone = false;
            editCell(cells[0]);
            turnStartsEntry = false;
        } else {
            moveCursor(event == Clockwise);
        }
        break;
    default:
        return;
    }
    refreshData();
}

void NumberEditor::finish()
{
    finish(false);
}

void NumberEditor::finish(bool withOk)
{
    // The signal has to come last: its receiver then finds the timer stopped, closedWithOk set,
    // the focus returned and the editor hidden. A timeout arrives here as a cancel.
    timer.stop();
    captureMode = 0;
    closedWithOk = withOk;
    getFilter()->popFocus();
    hide();
    emit closed(withOk);
}

void NumberEditor::refreshData()
{
    // Every cell gets its plain look before the marked one gets its focus look; in the other order
    // the mark would be overwritten. A marked digit that is still unset takes index 0.
    for (PerDigitData* cell : cells) {
        cell->update();
        QPalette p = cell->palette();
        if (hasPixmap(cell->image))
            p.setBrush(QPalette::All, QPalette::Window, QBrush(cell->image.getPix()));
        p.setColor(QPalette::All, QPalette::WindowText, cell->textColor);
        cell->setPalette(p);
    }
    if (PerDigitData* cell = markedCell()) {
        if (cell->index == -1 && !cell->isSpecialButton())
            cell->index = 0;
        QPalette p = cell->palette();
        if (hasPixmap(cell->focusImage))
            p.setBrush(QPalette::All, QPalette::Window, QBrush(cell->focusImage.getPix()));
        p.setColor(QPalette::All, QPalette::WindowText, cell->focusTextColor);
        cell->setPalette(p);
        cell->update();
    }
    title.update();
    label->setText(title.toQString());
    QPalette lp = label->palette();
    lp.setColor(QPalette::All, QPalette::WindowText, Qt::white);
    label->setPalette(lp);
    if (cells.size() >= 2) {
        cells[cells.size() - 2]->updateButtonText(I18nString(BasicsPath(okPath)));
        cells.last()->updateButtonText(I18nString(BasicsPath(cancelPath)));
    }
}

void NumberEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (hasPixmap(styles.background))
        painter.drawPixmap(0, 0, styles.background.getPix());
}

std::list<TLT::Test> NumberEditor::textLengthTests()
{
    std::list<TLT::Test> tests;
    // This is the text area paintEvent() leaves in a button: x from 223 to width - 7 makes width -
    // 229, and y from 3 to height - 4 makes height - 6.
    const QSize box = Resource::instance()->dialogButtonCheckImage.size() - QSize(229, 6);
    tests.emplace_back(BasicsPath(okPath), box, 16, QStringLiteral("NumberEditor"), 0);
    tests.emplace_back(BasicsPath(cancelPath), box, 16, QStringLiteral("NumberEditor"), 0);
    NameValueList strings;
    if (global::io && global::io->hasBasics()
        && global::io->basics().getTagList("strings/accessCode", strings)) {
        const int pixel = Resource::getFont(16).pixelSize();
        for (const NameValue& nv : strings)
            tests.emplace_back(BasicsPath("strings/accessCode") + BasicsPath(nv.name), QSize(470, 24), pixel,
                               QStringLiteral("CodeDialog/Title"), 0);
    }
    return tests;
}
