#pragma once
// Q_tip: the balloon tip. A pop-up window of its own, above all others, that
// shows text in a small HTML-like markup and raises its link event when the
// left mouse button is pressed on a link whose event text is not empty.

#include <QObject>
#include <functional>

#include "runtime/core/text.h"

class QWidget;

class Q_tip final : public QObject {
  Q_OBJECT
 public:
  // `owner` is the control that holds the balloon's placeholder in the window
  // definition; the balloon window itself is top-level.
  explicit Q_tip(QWidget* owner);
  ~Q_tip() override;

  // Pops the balloon up with its tail's tip at the screen point (x, y). A shown
  // balloon is replaced at once. iconIndex -1: no icon. autoHide false: stays
  // until the user dismisses it.
  bool PopUp(int x, int y, const Text& markup, int iconIndex, bool autoHide);
  void Hide();
  bool IsShown() const;

  // The link event, raised on the UI thread with the link text; the balloon
  // hides after it returns.
  std::function<void(const Text& linkText)> onLink;

  // The balloon's own window, for tests (nullptr while none was made).
  QWidget* window() const;

 private:
  struct Impl;
  Impl* impl_;
};
