/*
 * Computes where tool windows go and applies the result to widgets. The placing functions take the
 * free screen area and the decoration widths from a reference window, then hand plain rectangles
 * to bounded(), beside() or whole(). Those add the frame to a client rectangle, move or cut the
 * outer rectangle and take the frame off again, so everything is fitted with its decoration. An
 * area set through setScreenArea() is shared state that replaces the real screens in these
 * lookups. The keep functions work on a tool's own frame after it is shown.
 */
#include "simulator/toolwindows.h"

#include <QApplication>
#include <QList>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace ToolWindows {

namespace {

QRect withFrame(const QRect& client, const QMargins& frame)
{
    return client.marginsAdded(frame);
}

// Moves `outer` into `available` as far as needed; the top left wins when it
// is larger.
QRect movedInside(QRect outer, const QRect& available)
{
    // Right and bottom are corrected before left and top, so for a rectangle larger than the area
    // the later steps win and the overflow falls on the right and bottom.
    if (outer.right() > available.right())
        outer.moveRight(available.right());
    if (outer.bottom() > available.bottom())
        outer.moveBottom(available.bottom());
    if (outer.left() < available.left())
        outer.moveLeft(available.left());
    if (outer.top() < available.top())
        outer.moveTop(available.top());
    return outer;
}

// Stands for every screen's free area while valid (setScreenArea).
QRect screenArea;

long long area(const QRect& r)
{
    // An empty rectangle can have two negative sides with a positive product, so it counts as 0.
    // The cast comes first to multiply in 64 bits.
    return r.isEmpty() ? 0 : static_cast<long long>(r.width()) * r.height();
}

} // namespace

QRect bounded(const QRect& wanted, const QRect& available, const QMargins& frame)
{
    // Room for the client once the frame is taken off; it can be negative in a tiny area, hence
    // the lower limit of 1 below. Example: an area of 1024x768 at the origin and a frame of 4, 24,
    // 4, 4 leave 1016x740. A 400x300 window wanted at 900,700 has its outer corner moved from
    // 896,676 to 616,440 and comes back at 620,464.
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    const QSize size(std::max(1, std::min(wanted.width(), room.width())),
                     std::max(1, std::min(wanted.height(), room.height())));
    const QRect outer = movedInside(withFrame(QRect(wanted.topLeft(), size), frame), available);
    return outer.marginsRemoved(frame);
}

QRect beside(const QSize& size, const QSize& least, const QRect& avoid, const QRect& keepVisible,
             const QRect& available, const QMargins& frame)
{
    const QSize outer = QRect(QPoint(0, 0), size).marginsAdded(frame).size();
    const int gap = 10;
    // QRect::right() is the last column inside, hence the + 1: a device at x 0 and 800 wide ends
    // at 799, and the window starts at 810 with ten free columns between.
    const QPoint candidates[] = {
        {avoid.right() + 1 + gap, avoid.top()},
        {avoid.left(), avoid.bottom() + 1 + gap},
        {avoid.left() - gap - outer.width(), avoid.top()},
        {avoid.left(), avoid.top() - gap - outer.height()},
    };
    for (const QPoint& c : candidates) {
        const QRect r(c, outer);
        if (available.contains(r))
            return r.marginsRemoved(frame);
    }
    // No side holds all of it: the side that shows the most of the window,
    // cut to the room there (it scrolls), clear of the device and the
    // patient window, else clear of the device alone.
    for (const QRect& clearOf : {avoid, keepVisible}) {
        // Strips of the area along the four sides, in the candidates' order. Where clearOf reaches
        // the edge, a strip has a zero or negative size and fails the test against a positive
        // `least`.
        const QRect bands[] = {
            QRect(QPoint(clearOf.right() + 1 + gap, available.top()), available.bottomRight()),
            QRect(QPoint(available.left(), clearOf.bottom() + 1 + gap), available.bottomRight()),
            QRect(available.topLeft(), QPoint(clearOf.left() - 1 - gap, available.bottom())),
            QRect(available.topLeft(), QPoint(available.right(), clearOf.top() - 1 - gap)),
        };
        QRect best;
        long long shown = 0;
        for (int side = 0; side < 4; ++side) {
            const QRect& band = bands[side];
            const QSize cut(std::min(outer.width(), band.width()), std::min(outer.height(), band.height()));
            const QSize client = cut.shrunkBy(frame);
            // Example: with the device ending at column 799 of a 1024 wide area, the right strip
            // is 214 wide (810 to 1023), too narrow for a least width of 240, so that side is
            // skipped.
            if (client.width() < least.width() || client.height() < least.height())
                continue;
            // Level with the device's top (right and left) or its left edge
            // (below and above), as far as the band allows; next to it.
            QRect r(QPoint(clearOf.left(), clearOf.top()), cut);
            if (side == 0)
                r.moveLeft(band.left());
            else if (side == 2)
                r.moveRight(band.right());
            else if (side == 1)
                r.moveTop(band.top());
            else
                r.moveBottom(band.bottom());
            // The cut size fits the strip, so this only slides the window along the device's edge,
            // not over it.
            r = movedInside(r, band);
            if (area(QRect(QPoint(0, 0), client)) > shown) {
                best = r;
                shown = area(QRect(QPoint(0, 0), client));
            }
        }
        if (shown > 0)
            return best.marginsRemoved(frame);
    }
    QRect best;
    // -1 marks that nothing is chosen yet, since 0 is a real result and the best one. On a tie the
    // earlier candidate stays.
    long long bestCovered = -1;
    for (const QPoint& c : candidates) {
        const QRect r = movedInside(QRect(c, outer), available);
        const long long covered = area(r.intersected(keepVisible));
        if (bestCovered < 0 || covered < bestCovered) {
            best = r;
            bestCovered = covered;
        }
    }
    return best.marginsRemoved(frame);
}

QRect whole(const QSize& size, const QRect& avoid, const QRect& keepVisible, const QRect& available,
            const QMargins& frame)
{
    // Only the size of the result is used. Passed as its own least size, it makes beside() accept
    // a strip only if the window fits uncut; a strip can still slide it along the edge, which the
    // fixed candidates cannot.
    const QSize onScreen = bounded(QRect(available.topLeft(), size), available, frame).size();
    return beside(onScreen, onScreen, avoid, keepVisible, available, frame);
}

QRect availableFor(const QWidget* reference)
{
    if (screenArea.isValid())
        return screenArea;
    QScreen* screen = nullptr;
    if (reference && reference->window()->isVisible())
        screen = QGuiApplication::screenAt(reference->window()->frameGeometry().center());
    // Reached for a missing or hidden reference, and when the centre of its frame lies off every
    // screen, where screenAt() gives null.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void setScreenArea(const QRect& area)
{
    screenArea = area;
}

QMargins frameOf(const QWidget* reference)
{
    const QWidget* w = reference ? reference->window() : nullptr;
    if (!w || !w->isVisible()) {
        w = nullptr;
        // No reference: the decoration of any shown window.
        for (const QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->frameGeometry() != top->geometry()) {
                w = top;
                break;
            }
    }
    if (!w || !w->isVisible())
        return QMargins();
    const QRect outer = w->frameGeometry();
    const QRect inner = w->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

void place(QWidget* tool, const QRect& wanted, const QWidget* reference)
{
    tool->setGeometry(bounded(wanted, availableFor(reference), frameOf(reference)));
}

void placeBeside(QWidget* tool, const QWidget* device, const QWidget* patient)
{
    const QMargins frame = frameOf(device);
    const QRect available = availableFor(device);
    QSize wanted = tool->size();
    // WA_Resized tells that a size was set explicitly; until then size() is only a default, so the
    // hints decide.
    if (!tool->testAttribute(Qt::WA_Resized))
        wanted = tool->sizeHint().expandedTo(tool->minimumSizeHint());
    const QRect sized = bounded(QRect(available.topLeft(), wanted), available, frame);
    QRect deviceFrame = device ? device->window()->frameGeometry() : QRect();
    QRect avoid = deviceFrame;
    if (patient && patient->window()->isVisible())
        avoid = avoid.united(patient->window()->frameGeometry());
    // Bounded by the window's own size, so that a window smaller than SmallestUseful can still be
    // placed in a strip.
    const QSize least = tool->minimumSizeHint().expandedTo(SmallestUseful).boundedTo(sized.size());
    const QRect at = beside(sized.size(), least, avoid, deviceFrame, available, frame);
    tool->resize(at.size());
    // move() on a window sets the corner of its frame, while `at` is the client area, so the left
    // and top frame widths come off.
    tool->move(at.topLeft() - QPoint(frame.left(), frame.top()));
}

void placeWhole(QWidget* tool, const QWidget* device, const QWidget* patient)
{
    placeWhole(tool, tool->sizeHint().expandedTo(tool->minimumSizeHint()), device, patient);
}

void placeWhole(QWidget* tool, const QSize& size, const QWidget* device, const QWidget* patient)
{
    const QMargins frame = frameOf(device);
    const QRect available = availableFor(device);
    const QRect deviceFrame = device ? device->window()->frameGeometry() : QRect();
    QRect avoid = deviceFrame;
    if (patient && patient->window()->isVisible())
        avoid = avoid.united(patient->window()->frameGeometry());
    const QRect at = whole(size, avoid, deviceFrame, available, frame);
    tool->resize(at.size());
    tool->move(at.topLeft() - QPoint(frame.left(), frame.top()));
}

void keepOnScreen(QWidget* tool)
{
    const QRect available = availableFor(tool);
    if (available.contains(tool->frameGeometry()))
        return;
    tool->setGeometry(bounded(tool->geometry(), available, frameOf(tool)));
}

void keepReachable(QWidget* tool)
{
    const QRect outer = tool->frameGeometry();
    const QMargins frame = frameOf(tool);
    // Without a window manager there is no title bar: its top row stands in.
    const QRect top(outer.topLeft(), QSize(outer.width(), std::max(1, frame.top())));
    QList<QRect> screens;
    if (screenArea.isValid())
        screens << screenArea;
    else
        for (const QScreen* s : QGuiApplication::screens())
            screens << s->availableGeometry();
    for (const QRect& available : screens)
        if (available.intersects(top))
            return;
    tool->setGeometry(bounded(tool->geometry(), availableFor(tool), frame));
}

} // namespace ToolWindows
