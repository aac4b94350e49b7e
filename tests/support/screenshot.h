#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

class QWidget;

// Pictures of the tests and what a test checks in them.

// Writes `image` as `name`.png into the screenshot folder
// (TestEnvironment::screenshotPath). A picture of that name left by an
// earlier run is removed first, so only this run's picture can be there.
// Returns the file's path, or an empty string when the image is empty or
// not every byte reached the file; then the running test has failed too.
QString saveScreenshot(const QImage& image, const QString& name);

namespace Shot {

// The bounding box of the pixels inside `area` whose colour differs from
// `background` by more than `tolerance` in any channel; null when none do.
QRect ink(const QImage& image, const QRect& area, const QColor& background, int tolerance = 16);

// How many pixels inside `area` are within `tolerance` of `colour` in
// every channel.
int count(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 16);

// Whether at least `part` (0..1) of the pixels inside `area` are `colour`.
bool mostly(const QImage& image, const QRect& area, const QColor& colour, double part = 0.9, int tolerance = 16);

// The most common colour inside `area`: the ground a text is drawn on.
QColor ground(const QImage& image, const QRect& area);

// The mean colour inside `area`: the colour of a picture with a gradient.
QColor average(const QImage& image, const QRect& area);

// The bounding box of the pixels inside `area` that stand out from its
// ground (differ by more than `tolerance` in a channel): the ink of a text
// or a sign drawn there. Null when there is none.
QRect textInk(const QImage& image, const QRect& area, int tolerance = 80);

// Whether `inner` lies inside `outer` with at least `margin` pixels of
// room on every side.
bool inside(const QRect& inner, const QRect& outer, int margin = 0);

// The darkest grey level (0..255) inside `area`.
int darkest(const QImage& image, const QRect& area);

// Where `widget` lies in a picture of `root` (an ancestor of it).
QRect boxOf(const QWidget* widget, const QWidget* root);

// Whether the texts drawn at `box` (a box in `root`) lie wholly inside it,
// `margin` pixels off its edges, when nothing clips them. Drawn at the box:
// by a widget whose shown part holds the box's centre, no lower than the last
// widget that paints a picture or fills an area there. The first text that
// reaches out, or an empty string.
QString cutText(const QWidget* root, const QRect& box, int margin = 0);

// Whether `image`, a picture of `root`, shows ink `margin` pixels inside
// `box`, a text is drawn there and none is cut at the box's edge (cutText).
// The first fault, or an empty string.
QString textShown(const QImage& image, const QWidget* root, const QRect& box, int margin = 0, int tolerance = 80);

// Every label shown under `root` (with a text) has that text's ink inside its
// box in `image`, a picture of `root` (greyed texts count), and its text,
// drawn unclipped, stays inside the part of its box that its parents show.
// The first fault, or an empty string; `labels` counts the labels checked.
QString labelsShown(const QImage& image, const QWidget* root, int* labels = nullptr);

// "(x, y w x h)" for messages.
QString describe(const QRect& r);

} // namespace Shot
