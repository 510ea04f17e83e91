#pragma once
// Q_tip: the balloon tip. A pop-up window of its own, above all others, that
// shows text in a small HTML-like markup and raises its link event when the
// left mouse button is pressed on a link whose event text is not empty.
//
// Its settings are the download balloon's: the three-colour grey-to-white
// gradient, a black square border, the tail at the bottom left, margins of
// 12, the shadow, no icon list, and one picture, index 0, the download
// picture. It shows at once and without fading. While shown, any press or
// double click of a mouse button or turn of the wheel in a window of the
// program, any key press, and a switch to another application hide it. Only
// its drawn shape takes presses: one beside it, in its shadow or margin, goes
// to the window beneath, and hides it from there.

#include <QObject>
#include <functional>

#include "runtime/core/text.h"

class QWidget;

class Q_tip final : public QObject {
  Q_OBJECT
 public:
  // `owner` is the control that holds the balloon's placeholder in the window
  // definition; the balloon window itself is top-level. The Q_tip is a child
  // of `owner` and goes with it, its balloon with it; it may be deleted
  // before its owner, never after.
  explicit Q_tip(QWidget* owner);
  ~Q_tip() override;

  // Pops the balloon up with its tail's tip at the screen point (x, y). A shown
  // balloon is replaced at once. iconIndex: an index in the icon list, which is
  // empty, so no icon shows (-1 asks for none). autoHide false: stays until the
  // user dismisses it; true: hides by itself after 3000 ms as well. Returns
  // true once the balloon shows.
  bool PopUp(int x, int y, const Text& markup, int iconIndex, bool autoHide);
  void Hide();
  bool IsShown() const;

  // The link event, raised on the UI thread with the link text; the balloon
  // hides after it returns.
  std::function<void(const Text& linkText)> onLink;

  // The balloon's own window, for tests (nullptr while none was made).
  QWidget* window() const;

 private:
  void OnBalloonPressed(Qt::MouseButton button, int link, bool doubleClick);

  struct Impl;
  Impl* impl_;
};
