#pragma once
// SuperBtn: the flat push button with colours of its own. No border while the
// pointer is away, a thin raised frame while it rests on the button, a sunken
// one while the button is held down; no focus rectangle. Space presses it; it
// is never a default button, so Enter on it does nothing.

#include <QAbstractButton>
#include <QColor>
#include <functional>

#include "runtime/core/text.h"

struct SuperBtnSettings {
  QColor text;  // normal
  QColor background;
  QColor hotText;  // pointer on it, or held down
  QColor hotBackground;
  QColor focusText;  // has the focus, pointer elsewhere
  QColor focusBackground;
};

class SuperBtn final : public QAbstractButton {
  Q_OBJECT
 public:
  SuperBtn(QWidget* parent, const SuperBtnSettings& settings, const Text& caption);

  // Raised for each click, by the mouse or by Space.
  std::function<void()> onClicked;

  // The colours the button shows now, for its current state.
  QColor CurrentTextColour() const;
  QColor CurrentBackground() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool Hot() const { return hovered_ || isDown(); }

  SuperBtnSettings settings_;
  bool hovered_ = false;
};
