/*
 * Puts a row of knob buttons at the bottom of a screen and reports which one the user pushed. A
 * push travels from the ButtonWidget's userSelect() to Dialog::selected(), which turns the sender
 * into a Button value and emits it again; MessageDialog relays that signal unchanged to its own
 * owner. Texts and selectability go the other way, through the setters down to the single button.
 * The knob focus is assigned when the row is shown, not when it is built, so owners may still
 * change texts and selectability in between.
 */
#include "widgets/dialog.h"

#include <QHBoxLayout>

#include "basics/basiciomanager.h"
#include "basics/basics.h"
#include "basics/log.h"
#include "widgets/resource.h"

Dialog::Dialog(QWidget* parent, const I18nString& rightText, const I18nString& centerText,
               const I18nString& leftText)
    : QWidget(parent)
{
    const Resource* r = Resource::instance();
    const AlternateImage& normal = r->bigMenuButtonSplitNoScrollbarImage;
    const AlternateImage& focus = r->bigMenuButtonSplitFocusNoScrollbarImage;
    rightButton = new ButtonWidget(this, normal, focus, rightText);
    centerButton = new ButtonWidget(this, normal, focus, centerText);
    leftButton = new ButtonWidget(this, normal, focus, leftText);

    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The height comes from the plain split image, not from the no-scrollbar images that the
    // buttons draw.
    setFixedHeight(r->bigMenuButtonSplitImage.size().height());
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    // Each button keeps its slot when hidden, so "Yes" stays at the right
    // whatever the other two show.
    for (ButtonWidget* b : {leftButton, centerButton, rightButton}) {
        QSizePolicy policy = b->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        b->setSizePolicy(policy);
        layout->addWidget(b);
    }

    // Clockwise: left, centre, right, left.
    leftButton->setNext(centerButton);
    centerButton->setNext(rightButton);
    // This link closes the ring. setNext() also sets the back link of its argument, so the
    // counterclockwise order needs no calls of its own: turning back from left reaches right.
    rightButton->setNext(leftButton);

    setLeftButtonText(leftText);
    setCenterButtonText(centerText);
    setRightButtonText(rightText);
    // The full row from the start, also for owners that place it by hand
    // inside a parent with a layout (no automatic sizing there).
    adjustSize();

    for (ButtonWidget* b : {leftButton, centerButton, rightButton}) {
        // The buttons share one slot, which tells them apart by sender().
        ASSERT(connect(b, SIGNAL(userSelect()), this, SLOT(selected())));
        ASSERT(connect(b, SIGNAL(gotFocus()), this, SLOT(buttonFocused())));
    }
}

ButtonWidget* Dialog::button(Button b) const
{
    switch (b) {
    case Left:
        return leftButton;
    case Center:
        return centerButton;
    case Right:
        return rightButton;
    }
    // Reached only for a value outside the enum, such as a cast 3; callers passing unchecked
    // numbers must expect null.
    return nullptr;
}

void Dialog::setButtonText(ButtonWidget* b, const I18nString& text)
{
    b->setText(text);
    update();
}

void Dialog::setRightButtonText(const I18nString& text)
{
    setButtonText(rightButton, text);
}

void Dialog::setCenterButtonText(const I18nString& text)
{
    setButtonText(centerButton, text);
}

void Dialog::setLeftButtonText(const I18nString& text)
{
    setButtonText(leftButton, text);
}

void Dialog::setButtonSelectable(ButtonWidget* b, bool s)
{
    // The second argument asks for the knob focus to move on when the button holding it becomes
    // unselectable. With the ring above, disabling a focused right button gives the focus to left,
    // or to centre if left is unselectable too.
    b->setSelectable(s, true);
    b->update();
}

void Dialog::setRightButtonSelectable(bool s)
{
    setButtonSelectable(rightButton, s);
}

void Dialog::setCenterButtonSelectable(bool s)
{
    setButtonSelectable(centerButton, s);
}

void Dialog::setLeftButtonSelectable(bool s)
{
    setButtonSelectable(leftButton, s);
}

void Dialog::focusRight()
{
    rightButton->receiveFocus(2);
}

void Dialog::focusCenter()
{
    centerButton->receiveFocus(2);
}

void Dialog::focusLeft()
{
    leftButton->receiveFocus(2);
}

// The texts are measured against the right button alone, which stands for the row because the
// constructor gives the buttons the same images. Without basics, or when getTagList() reports
// failure, the list stays empty.
std::list<TLT::Test> Dialog::textLengthTests() const
{
    std::list<TLT::Test> tests;
    NameValueList strings;
    if (global::io && global::io->hasBasics()
        && global::io->basics().getTagList("strings/dialog", strings, "string")) {
        for (const NameValue& nv : strings)
            tests.push_back(rightButton->textLengthTests(
                I18nString(BasicsPath("strings/dialog") + BasicsPath(nv.name)), QStringLiteral("dialog button")));
    }
    return tests;
}

// Runs at each show, so the focus starts at the right button again when a hidden row reappears.
// The right button has to take the focus before it can pass it on, because passFocusOn() acts only
// on the current holder. If no button is selectable, the focus stays at the right one.
void Dialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    rightButton->receiveFocus(2);
    if (!rightButton->isSelectable())
        rightButton->passFocusOn();
}

// Works only as a slot: on a direct call sender() is null, no branch matches and nothing is
// emitted.
void Dialog::selected()
{
    QObject* s = sender();
    if (s == leftButton)
        emit userSelect(Left);
    else if (s == centerButton)
        emit userSelect(Center);
    else if (s == rightButton)
        emit userSelect(Right);
}

void Dialog::buttonFocused()
{
    emit gotFocus();
}

MessageDialog::MessageDialog(QWidget* parent, const I18nString& title, const I18nString& rightText,
                             const I18nString& centerText, const I18nString& leftText)
    : DoubleBufferWidget(parent, Resource::instance()->screenRect)
{
    const QRect screen = Resource::instance()->screenRect;
    QPalette white = palette();
    white.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::white));

    titleLabel = new QLabel(this);
    titleLabel->setGeometry(0, 0, screen.width(), titleHeight);
    titleLabel->setFont(Resource::getFont(Resource::instance()->dialogFontSize));
    titleLabel->setIndent(10);
    titleLabel->setText(title.toQString());
    titleLabel->setPalette(white);
    // A child widget does not fill its own background by default, so the white palette would have
    // no effect without this.
    titleLabel->setAutoFillBackground(true);

    // Created before the text label because the label's height is what the title and this row
    // leave over. On a screen 240 high with a row 40 high, the text gets 240 - 30 - 40 = 170
    // pixels from y = 30, and the row starts at y = 200.
    dialog = new Dialog(this, rightText, centerText, leftText);
    textLabel = new QLabel(this);
    textLabel->setGeometry(0, titleHeight, screen.width(), screen.height() - titleHeight - dialog->height());
    textLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    textLabel->setWordWrap(true);
    textLabel->setPalette(white);
    textLabel->setAutoFillBackground(true);

    dialog->move(0, screen.height() - dialog->height());
    dialog->setPalette(white);
    dialog->setAutoFillBackground(true);
    dialog->show();
    dialog->setFocus(Qt::OtherFocusReason);

    ASSERT(connect(dialog, SIGNAL(userSelect(Dialog::Button)), this, SIGNAL(userSelect(Dialog::Button))));
    if (global::io && global::io->hasBasics())
        ASSERT(connect(&global::io->basics(), SIGNAL(languageChanged()), this, SLOT(update())));
    // Comes last, after the signals are connected. A child of a hidden parent gets no show event,
    // so Dialog::showEvent(), and with it the knob focus, waits for this call rather than for
    // dialog->show() above.
    show();
}

void MessageDialog::setText(const I18nString& text)
{
    textLabel->setText(text.toQString());
    update();
}

void MessageDialog::setButtonText(Dialog::Button button, const I18nString& text)
{
    switch (button) {
    case Dialog::Left:
        dialog->setLeftButtonText(text);
        break;
    case Dialog::Center:
        dialog->setCenterButtonText(text);
        break;
    case Dialog::Right:
        dialog->setRightButtonText(text);
        break;
    }
}

void MessageDialog::setButtonSelectable(Dialog::Button button, bool selectable)
{
    switch (button) {
    case Dialog::Left:
        dialog->setLeftButtonSelectable(selectable);
        break;
    case Dialog::Center:
        dialog->setCenterButtonSelectable(selectable);
        break;
    case Dialog::Right:
        dialog->setRightButtonSelectable(selectable);
        break;
    }
}
