#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where the simulator's tool windows (debug windows, text-length test,
// licence text) open: on the screen, and clear of the device where there is
// room, unless a window has a place of its own. Geometries are client areas; `frame` is the window decoration
// around them (none without a window manager).
namespace ToolWindows {

// `wanted` (screen coordinates) made to fit `available`: the size is cut to
// what the area holds, then the window is moved in as far as needed.
QRect bounded(const QRect& wanted, const QRect& available, const QMargins& frame);

// A place for a window of `size` beside `avoid` (the device's windows, with
// their frames): right of them, below, left of or above them, the first
// that lies wholly in `available`. When none does, the window is cut to the
// room on the side that shows the most of it (it scrolls), clear of `avoid`
// or else clear of `keepVisible` (the device window), as long as it keeps
// `least`; failing that, at its size inside `available` where it covers the
// least of `keepVisible`. Returns the client geometry.
QRect beside(const QSize& size, const QSize& least, const QRect& avoid, const QRect& keepVisible,
             const QRect& available, const QMargins& frame);

// A place for a window of `size` that shows all of it: beside `avoid` as
// beside() finds one, else at its size inside `available` where it covers
// the least of `keepVisible`. Only a screen smaller than the window cuts it.
QRect whole(const QSize& size, const QRect& avoid, const QRect& keepVisible, const QRect& available,
            const QMargins& frame);

// The smallest client area a tool window is cut to beside the device.
constexpr QSize SmallestUseful(240, 160);

// The area of the screen that shows `reference`, without task bars.
QRect availableFor(const QWidget* reference);
// A valid `area` stands for every screen's free area from now on (tests
// place windows on a screen size of their choice); an empty one gives the
// real screens back.
void setScreenArea(const QRect& area);
// The decoration of `reference`'s window, taken for the tool windows too.
QMargins frameOf(const QWidget* reference);

// Gives `tool` the wanted geometry, bounded to the screen of `reference`.
void place(QWidget* tool, const QRect& wanted, const QWidget* reference);
// Moves `tool` (at its size or size hint, bounded) beside the device window
// and the patient window, cut to the room there where the screen has no
// room for all of it.
void placeBeside(QWidget* tool, const QWidget* device, const QWidget* patient);
// Moves `tool` at its size hint where whole() places it: beside the device
// and the patient window, over the patient window, or over as little of the
// device as the screen allows.
void placeWhole(QWidget* tool, const QWidget* device, const QWidget* patient);
// The same at `size`.
void placeWhole(QWidget* tool, const QSize& size, const QWidget* device, const QWidget* patient);
// After showing: the real decoration of `tool` is known now; moves it back
// onto the screen where the decoration reaches past it.
void keepOnScreen(QWidget* tool);
// After showing again a window the user may have moved: leaves it where it
// is while some of its top edge (its title bar, to drag it by) lies on a
// screen, even when the rest reaches past the edge; else moves it back as
// keepOnScreen() does.
void keepReachable(QWidget* tool);

} // namespace ToolWindows
