#pragma once
// Where the balloon's window takes presses. Its rectangle holds the shadow
// and a transparent margin around the drawn shape, and the pointer's own
// pixel lies in that margin: a press there must reach the window beneath
// (and dismiss the balloon from there), not the balloon.

class QRegion;
class QWidget;

// Lets only `region` (window coordinates) of the native window take presses;
// a press elsewhere in its rectangle goes to whatever lies beneath. The
// window's look is left alone. Creates the native window if it has none yet,
// so call it before showing. False where the platform has no input region of
// its own apart from the window's mask.
bool SetWindowInputRegion(QWidget* window, const QRegion& region);
