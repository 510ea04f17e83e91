/*
 * Paints a push button whose colours and frame follow three states: hovered, held down and
 * focused. The base class turns mouse and Space input into the clicked signal, which is passed on
 * to the onClicked callback. The enter and leave events keep the hover flag, and each asks for a
 * repaint.
 */
#include "runtime/ui/super_btn.h"

#include <qdrawutil.h>

#include <QPainter>

#include "runtime/ui/qt_text.h"

SuperBtn::SuperBtn(QWidget* parent, const SuperBtnSettings& settings, const Text& caption)
    : QAbstractButton(parent), settings_(settings) {
  setFocusPolicy(Qt::StrongFocus);
  setCheckable(false);
  setText(ToQString(caption));
  // onClicked is looked up at each click, so it may be set or replaced after construction; while
  // it is empty a click does nothing.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onClicked) onClicked();
  });
}

// Hot wins over focus: a focused button under the pointer shows the hot colours. Holding Space
// counts as hot even with the pointer elsewhere. CurrentBackground keeps the same order so that
// text and background match.
QColor SuperBtn::CurrentTextColour() const {
  if (Hot()) return settings_.hotText;
  return hasFocus() ? settings_.focusText : settings_.text;
}

QColor SuperBtn::CurrentBackground() const {
  if (Hot()) return settings_.hotBackground;
  return hasFocus() ? settings_.focusBackground : settings_.background;
}

QSize SuperBtn::sizeHint() const { return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(12, 8); }

void SuperBtn::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), CurrentBackground());
  // Held down is tested first, because a button pressed with the mouse is usually hovered as well.
  if (isDown()) {
    qDrawShadePanel(&painter, rect(), palette(), true, 1);
  } else if (hovered_) {
    qDrawShadePanel(&painter, rect(), palette(), false, 1);
  }
  painter.setPen(CurrentTextColour());
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void SuperBtn::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void SuperBtn::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}
