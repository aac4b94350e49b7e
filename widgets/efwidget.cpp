/*
 * Moves a single knob focus between linked widgets and routes knob keys to the widget that holds
 * it. The filter sees a key press on the root and either walks the links to the next selectable
 * widget, which then takes over in receiveFocus(), or hands the event to the holder's
 * encoderEvent(). The holder, the stack of saved holders and the frame's owner are plain pointers
 * in the shared set, so the destructor has to correct them. Keys arrive only after
 * installFilter(), and the frame and zoom view get their parent from setRootWidget().
 */
#include "widgets/efwidget.h"

#include <QKeyEvent>
#include <QPainter>

#include "basics/log.h"
#include "widgets/zoomwidget.h"

namespace {

// Filter, focus frame and zoom view: made together on first use, dropped
// together when the root widget goes.
struct SharedSet
{
    EFWidget::Filter* filter = nullptr;
    EFWidget::FocusWidget* frame = nullptr;
    ZoomWidget* zoom = nullptr;
};

SharedSet shared;

void ensureSharedSet()
{
    // The filter stands for the whole set. It is stored first, so a nested call made while the
    // frame or zoom view is being built returns at once.
    if (shared.filter)
        return;
    shared.filter = new EFWidget::Filter;
    shared.frame = new EFWidget::FocusWidget;
    shared.zoom = new ZoomWidget(nullptr);
}

// The neighbour that takes over from a widget that goes away.
EFWidget* successor(EFWidget* self, EFWidget* oldPrev, EFWidget* oldNext)
{
    if (oldNext && oldNext != self)
        return oldNext;
    if (oldPrev && oldPrev != self)
        return oldPrev;
    return nullptr;
}

} // namespace

EFWidget::EFWidget(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

EFWidget::~EFWidget()
{
    // Closes the gap the widget leaves. In a ring of two, the survivor ends up linked to itself in
    // both directions, which walk() treats as having no neighbour.
    EFWidget* const oldPrev = prev;
    EFWidget* const oldNext = next;
    if (oldPrev && oldPrev != this)
        oldPrev->next = (oldNext == this) ? nullptr : oldNext;
    if (oldNext && oldNext != this)
        oldNext->prev = (oldPrev == this) ? nullptr : oldPrev;
    prev = next = nullptr;

    Filter* f = getFilter();
    EFWidget* const heir = successor(this, oldPrev, oldNext);
    // The heir takes over by pointer only and gets no FocusIn event.
    if (f->focusHolder == this)
        f->focusHolder = heir;
    // Saved entries are replaced too, so that popFocus() cannot restore a deleted widget.
    for (EFWidget*& entry : f->focusStack)
        if (entry == this)
            entry = heir;
    if (shared.frame && shared.frame->owner == this)
        shared.frame->owner = nullptr;
}

void EFWidget::encoderEvent(EFWidget::EncoderEvent)
{
}

// The old holder gets FocusOut while it is still the holder and its capture mode is still set. The
// new holder, its cleared capture mode and the direction are in place before FocusIn, so the
// handler can read them or start capturing. A call on the current holder does nothing and keeps
// the old direction.
void EFWidget::receiveFocus(int direction)
{
    Filter* f = getFilter();
    if (f->focusHolder == this)
        return;
    if (EFWidget* old = f->focusHolder) {
        old->encoderEvent(FocusOut);
        old->captureMode = 0;
    }
    f->focusHolder = this;
    captureMode = 0;
    focusDirection = direction;
    setFocus(Qt::OtherFocusReason);
    encoderEvent(FocusIn);
}

void EFWidget::setNext(EFWidget* other)
{
    if (next)
        next->prev = nullptr;
    next = other;
    if (other)
        other->prev = this;
}

void EFWidget::setPrev(EFWidget* other)
{
    if (prev)
        prev->next = nullptr;
    prev = other;
    if (other)
        other->next = this;
}

void EFWidget::insertNext(EFWidget* other)
{
    if (!other)
        return;
    EFWidget* const oldNext = next;
    // Cutting the link before `other` opens a ring into a chain, so the search for its last widget
    // ends. Inserting the ring X, Y after A in A, B gives A, X, Y, B.
    if (other->prev)
        other->prev->next = nullptr;
    other->prev = nullptr;
    if (oldNext)
        oldNext->prev = nullptr;
    next = other;
    other->prev = this;
    EFWidget* last = other;
    while (last->next && last->next != this)
        last = last->next;
    last->next = oldNext;
    if (oldNext)
        oldNext->prev = last;
}

void EFWidget::insertPrev(EFWidget* other)
{
    if (!other)
        return;
    EFWidget* const oldPrev = prev;
    if (other->next)
        other->next->prev = nullptr;
    other->next = nullptr;
    if (oldPrev)
        oldPrev->next = nullptr;
    prev = other;
    other->next = this;
    EFWidget* first = other;
    while (first->prev && first->prev != this)
        first = first->prev;
    first->prev = oldPrev;
    if (oldPrev)
        oldPrev->next = first;
}

EFWidget* EFWidget::walk(bool forward) const
{
    // The links must end or lead back to this widget; otherwise the loop would not stop when
    // nothing is selectable.
    for (EFWidget* w = forward ? next : prev; w && w != this; w = forward ? w->next : w->prev)
        if (w->selectable)
            return w;
    return nullptr;
}

EFWidget* EFWidget::nextSelectable() const
{
    return walk(true);
}

EFWidget* EFWidget::prevSelectable() const
{
    return walk(false);
}

bool EFWidget::hasEncoderFocus() const
{
    return getFilter()->focusHolder == this;
}

void EFWidget::releaseFocus()
{
    Filter* f = getFilter();
    if (f->focusHolder != this)
        return;
    encoderEvent(FocusOut);
    captureMode = 0;
    f->focusHolder = nullptr;
}

void EFWidget::setSelectable(bool s, bool passFocus)
{
    selectable = s;
    if (!s && passFocus)
        passFocusOn();
}

void EFWidget::passFocusOn()
{
    if (!hasEncoderFocus() || selectable)
        return;
    // In a ring the forward walk already visits every other widget. The backward one matters at
    // the end of an open chain: in A, B, C a disabled C passes the focus to B.
    if (EFWidget* w = nextSelectable())
        w->receiveFocus(1);
    else if (EFWidget* w = prevSelectable())
        w->receiveFocus(0);
}

void EFWidget::showFocusFrame(const AlternateImage& frame, const QRect* area)
{
    FocusWidget* fw = getFocusWidget();
    fw->frame = frame;
    fw->owner = this;
    const QSize frameSize = frame.hasValidPixmap() ? frame.getPix().size() : QSize(0, 0);
    fw->resize(frameSize);

    const QRect a = area ? *area : rect();
    QPoint p;
    // mapTo() works only towards an ancestor, so other parents go through global coordinates.
    // Without a parent the frame is a window and is placed globally.
    QWidget* parent = fw->parentWidget();
    if (parent && parent->isAncestorOf(this))
        p = mapTo(parent, a.topLeft());
    else if (parent)
        p = parent->mapFromGlobal(mapToGlobal(a.topLeft()));
    else
        p = mapToGlobal(a.topLeft());
    // Centres the frame: one of 110 x 50 over an area of 100 x 40 moves 5 pixels left and 5 up.
    p -= QPoint((frameSize.width() - a.width()) / 2, (frameSize.height() - a.height()) / 2);
    fw->move(p);

    // A visible zoom view with the same parent must stay above the frame.
    ZoomWidget* zoom = getZoom();
    if (zoom->isVisible() && zoom->parentWidget() == parent)
        fw->stackUnder(zoom);
    else
        fw->raise();
    fw->show();
    fw->update();
}

EFWidget::Filter* EFWidget::getFilter()
{
    ensureSharedSet();
    return shared.filter;
}

EFWidget::FocusWidget* EFWidget::getFocusWidget()
{
    ensureSharedSet();
    return shared.frame;
}

ZoomWidget* EFWidget::getZoom()
{
    ensureSharedSet();
    return shared.zoom;
}

void EFWidget::installFilter(QObject* root)
{
    Filter* f = getFilter();
    f->setParent(root);
    if (root)
        root->installEventFilter(f);
}

void EFWidget::setRootWidget(QWidget* root)
{
    if (root) {
        ensureSharedSet();
        shared.frame->setParent(root);
        shared.zoom->setParent(root);
        shared.zoom->hide();
        shared.frame->hide();
        return;
    }
    if (!shared.filter)
        return;
    // Nothing refers to the old set once it is dropped: delete it whole.
    SharedSet old = shared;
    // Emptied before the deletes, so code run by the destructors cannot reach the old objects
    // through it.
    shared = SharedSet();
    old.frame->setParent(nullptr);
    old.zoom->setParent(nullptr);
    delete old.zoom;
    delete old.frame;
    delete old.filter;
}

bool EFWidget::Filter::eventFilter(QObject*, QEvent* event)
{
    // Returning false lets the event go on to the root; the knob keys below are swallowed even
    // when no widget can take the turn.
    if (!focusHolder || event->type() != QEvent::KeyPress)
        return false;
    EFWidget* const holder = focusHolder;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case KeyClockwise:
        // Capture mode is a bit mask: 2 keeps clockwise turns with the holder, 1 counterclockwise
        // ones, 3 both. With mode 1 a clockwise turn still moves the focus on.
        if (holder->captureMode & 2)
            holder->encoderEvent(Clockwise);
        else if (EFWidget* w = holder->nextSelectable())
            w->receiveFocus(1);
        return true;
    case KeyCounterClockwise:
        if (holder->captureMode & 1)
            holder->encoderEvent(CounterClockwise);
        else if (EFWidget* w = holder->prevSelectable())
            w->receiveFocus(0);
        return true;
    case KeyPush:
        if (holder->selectable)
            holder->encoderEvent(Push);
        else
            LOG(3, "disabled");
        return true;
    default:
        return false;
    }
}

void EFWidget::Filter::pushFocus()
{
    // The saved holder keeps its capture mode, so after popFocus() it carries on where it was.
    focusStack.append(focusHolder);
    focusHolder = nullptr;
}

void EFWidget::Filter::popFocus()
{
    if (focusStack.isEmpty()) {
        LOG(3, "nothing to pop");
        return;
    }
    focusHolder = focusStack.takeLast();
}

EFWidget::FocusWidget::FocusWidget()
{
    setAttribute(Qt::WA_NoSystemBackground);
}

void EFWidget::FocusWidget::paintEvent(QPaintEvent*)
{
    EFWidget* const holder = getFilter()->holder();
    // Focus moves do not hide the frame themselves; a frame left at a former holder removes itself
    // at its next paint. The owner is dereferenced only once it is known to equal the non-null
    // holder.
    if (!holder || holder != owner || !owner->isSelectable()) {
        hide();
        return;
    }
    if (!frame.hasValidPixmap())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, frame.getPix());
}
