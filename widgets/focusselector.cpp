/*
 * Places two knob widgets side by side between rows of indicator labels and moves the knob focus
 * from one to the other. The O and D keys lead through toggleFocus() to setFocus(), which gives a
 * side the focus and redraws the labels of both. A side that reports changed scrollability makes
 * setFocus() run again for the current side, so the labels keep up. Both sides share this code
 * through parts(), which looks up the members of one side.
 */
#include "widgets/focusselector.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>

#include "basics/log.h"
#include "widgets/efwidget.h"
#include "widgets/resource.h"

// The indicator checks of one side, spelled with that side's member names
// so that a failed check names the member.
#define BR_CHECK_INDICATORS(side)                                                                       \
    do {                                                                                                \
        ASSERT(m_##side##FocusedIndicator.hasValidPixmap());                                            \
        const QSize indicatorSize = m_##side##FocusedIndicator.hasValidPixmap()                         \
                                        ? m_##side##FocusedIndicator.getPix().size()                    \
                                        : QSize();                                                      \
        ASSERT(indicatorSize == m_##side##UnfocusedIndicator.getPix().size());                          \
        ASSERT(!m_##side##ScrollUpIndicator.hasValidPixmap() ||                                         \
               (indicatorSize == m_##side##ScrollUpIndicator.getPix().size()));                         \
        ASSERT(!m_##side##ScrollDownIndicator.hasValidPixmap() ||                                       \
               (indicatorSize == m_##side##ScrollDownIndicator.getPix().size()));                       \
        m_##side##UpLabel->setFixedSize(indicatorSize);                                                 \
        m_##side##DownLabel->setFixedSize(indicatorSize);                                               \
    } while (0)

FocusSelector::FocusSelector(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    m_leftUpLabel = new QLabel(this);
    m_leftDownLabel = new QLabel(this);
    m_rightUpLabel = new QLabel(this);
    m_rightDownLabel = new QLabel(this);

    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setHorizontalSpacing(3);
    m_layout->setVerticalSpacing(3);
    // Rows 0 and 2 hold the labels; row 1 stays free for the widgets that install() adds later.
    m_layout->addWidget(m_leftUpLabel, 0, 0);
    m_layout->addWidget(m_rightUpLabel, 0, 1);
    m_layout->addWidget(m_leftDownLabel, 2, 0);
    m_layout->addWidget(m_rightDownLabel, 2, 1);

    // Auto-fill paints with the palette's Window brush, so the flag and the palette change below
    // work together.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setBrush(QPalette::All, QPalette::Window, QBrush(Resource::instance()->backgroundColor));
    setPalette(p);
}

// The references bind to the members themselves, so no image is copied and a replaced widget or
// picture is seen on the next call.
FocusSelector::SideParts FocusSelector::parts(Side side)
{
    if (side == Left)
        return {m_leftWidget,           m_leftFocusedIndicator,    m_leftUnfocusedIndicator,
                m_leftScrollUpIndicator, m_leftScrollDownIndicator, m_leftUpLabel,
                m_leftDownLabel};
    return {m_rightWidget,           m_rightFocusedIndicator,    m_rightUnfocusedIndicator,
            m_rightScrollUpIndicator, m_rightScrollDownIndicator, m_rightUpLabel,
            m_rightDownLabel};
}

namespace {

// Changes the caller's member through the slot reference. A null widget just empties the side; a
// new one becomes a child of the selector when the layout takes it.
void install(QGridLayout* layout, EFWidget*& slot, EFWidget* widget, int column, const QSize& size,
             QObject* receiver)
{
    if (slot) {
        layout->removeWidget(slot);
        delete slot;
    }
    slot = widget;
    if (!widget)
        return;
    ASSERT(QObject::connect(widget, SIGNAL(scrollabilityChanged(bool, bool)), receiver,
                            SLOT(updateScrollIndicators())));
    // The fixed sizes give widths of 319 and 158, which with the spacing of 3 and no margins make
    // 480 pixels, as long as no indicator is wider than its column.
    widget->setFixedSize(size);
    layout->addWidget(widget, 1, column, 1, 1);
}

} // namespace

void FocusSelector::setLeftWidget(EFWidget* widget, const AlternateImage& focused,
                                  const AlternateImage& unfocused, const AlternateImage& scrollUp,
                                  const AlternateImage& scrollDown)
{
    install(m_layout, m_leftWidget, widget, 0, m_leftSize, this);
    m_leftFocusedIndicator = focused;
    m_leftUnfocusedIndicator = unfocused;
    m_leftScrollUpIndicator = scrollUp;
    m_leftScrollDownIndicator = scrollDown;
    // Runs after the images are stored because it reads the members, and it also sizes both labels
    // of the side to the focused image. The indicators are checked even when the widget is null.
    BR_CHECK_INDICATORS(left);
}

void FocusSelector::setRightWidget(EFWidget* widget, const AlternateImage& focused,
                                   const AlternateImage& unfocused, const AlternateImage& scrollUp,
                                   const AlternateImage& scrollDown)
{
    install(m_layout, m_rightWidget, widget, 1, m_rightSize, this);
    m_rightFocusedIndicator = focused;
    m_rightUnfocusedIndicator = unfocused;
    m_rightScrollUpIndicator = scrollUp;
    m_rightScrollDownIndicator = scrollDown;
    BR_CHECK_INDICATORS(right);
}

// Needs a side with a widget, which setFocus() tests first. The two labels are chosen separately:
// a list at its top that can scroll down shows the focused image above and the scroll-down image
// below.
void FocusSelector::showFocused(const SideParts& s)
{
    if (!s.focused.hasValidPixmap())
        return;
    // An empty scroll indicator falls back to the focused one: the page
    // still shows which side has the focus instead of failing.
    const bool up = s.widget->canScrollUp() && s.scrollUp.hasValidPixmap();
    const bool down = s.widget->canScrollDown() && s.scrollDown.hasValidPixmap();
    s.upLabel->setPixmap((up ? s.scrollUp : s.focused).getPix());
    s.downLabel->setPixmap((down ? s.scrollDown : s.focused).getPix());
}

// Does not touch the widget, so it also works for a side that has none. Without a pixmap the
// labels keep what they show.
void FocusSelector::showUnfocused(const SideParts& s)
{
    if (!s.unfocused.hasValidPixmap())
        return;
    s.upLabel->setPixmap(s.unfocused.getPix());
    s.downLabel->setPixmap(s.unfocused.getPix());
}

void FocusSelector::setFocus(FocusSelector::Side side)
{
    if (side != Left && side != Right) {
        ASSERT(false);
    } else {
        const SideParts focused = parts(side);
        // A side without a widget cannot take the focus: m_side and the labels stay as they were.
        if (focused.widget) {
            focused.widget->receiveFocus(2);
            showFocused(focused);
            showUnfocused(parts(side == Left ? Right : Left));
            m_side = side;
        }
    }
    // receiveFocus gave Qt's keyboard focus to the side widget; take it back
    // so that the mute and menu keys reach keyPressEvent.
    QWidget::setFocus(Qt::NoFocusReason);
}

void FocusSelector::toggleFocus()
{
    setFocus(m_side == Left ? Right : Left);
    // Reads m_side after the switch, so the signal names the side that really has the focus. If
    // Left has it and Right has no widget, it is sent with true again. Direct calls of setFocus()
    // do not send it.
    emit focusChanged(m_side == Left);
}

void FocusSelector::updateScrollIndicators()
{
    // Goes through the whole of setFocus(), so the current side receives the knob focus again even
    // when the other side sent the signal.
    setFocus(m_side);
}

void FocusSelector::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_O || event->key() == Qt::Key_D) {
        toggleFocus();
        event->accept();
        return;
    }
    // Ignored keys travel on to the parent widget.
    event->ignore();
}

void FocusSelector::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each show starts on the right side, whichever side had the focus before; if no right widget
    // is installed, the side stays unchanged.
    setFocus(Right);
}
