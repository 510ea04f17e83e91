#pragma once
// Where the balloon goes on the screen. The balloon is a body (a rectangle)
// with a tail of kTailLength rows on its bottom edge whose tip is the point it
// pops up at: the tail's upright side stands kTailInset columns from the
// body's left edge and its base runs kTailBase columns to the right, so the
// balloon opens above and to the right of the point. Where the screen leaves
// no room above, the balloon opens below the point with its tail on the top
// edge; where it would pass the right edge, the tail moves to the body's right
// end (mirrored) and the balloon opens to the left; it never starts left of
// the screen's left edge, and its tail then moves along to keep pointing at
// the point as far as the body allows.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

inline constexpr int kTailInset = 16;
inline constexpr int kTailBase = 14;
inline constexpr int kTailLength = 10;

struct BalloonPlacement final {
  QRect body;                  // screen pixels
  QRect shape;                 // the body and its tail together
  bool tailDown = true;        // tail on the bottom edge (balloon above the point)
  int tipColumn = kTailInset;  // the tail's upright side, in columns from the body's left edge
  bool baseToRight = true;     // the base runs from the upright side to the right (else to the left)
};

// `screen` is the bounding rectangle of all monitors together.
BalloonPlacement PlaceBalloon(QPoint tip, QSize body, const QRect& screen);

// The area the balloon stays inside: `desktop` (all monitors together) where
// the windowing system tells where windows are on the screen. Natively on
// Wayland it does not: there the pointer's position is known only within the
// program's windows, so the balloon opens inside the owner's window (frame
// included), in that window's coordinates.
QRect BalloonArea(const QWidget* owner, const QRect& desktop);

// Natively on Wayland, makes the balloon's window a pop-up of the owner's
// window, placed relative to it; without a parent it would become a window of
// its own wherever no window of the program has the focus.
void MakeBalloonPopUpOf(QWidget* balloon, const QWidget* owner);
