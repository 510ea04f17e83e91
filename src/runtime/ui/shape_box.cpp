/*
 * Paints a rectangle from back to front: the palette's window colour, then the optional inner
 * fill, then the frame on top. The constructor copies the settings, and each paint reads only that
 * copy and the current size.
 */
#include "runtime/ui/shape_box.h"

#include <QPainter>

ShapeBox::ShapeBox(QWidget* parent, const ShapeBoxSettings& settings) : QWidget(parent), settings_(settings) {
  setFocusPolicy(Qt::NoFocus);
}

void ShapeBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect box = rect();
  const int w = settings_.frameWidth;
  painter.fillRect(box, palette().window());
  if (settings_.innerFill) painter.fillRect(box.adjusted(w, w, -w, -w), *settings_.innerFill);
  // The frame as four bands, so its width is exact to the pixel.
  painter.fillRect(QRect(box.left(), box.top(), box.width(), w), settings_.frame);
  // QRect's bottom() and right() name the last pixel inside, hence the + 1: with height 10 and
  // frame width 2 the band starts at 9 - 2 + 1 = 8 and covers rows 8 and 9.
  painter.fillRect(QRect(box.left(), box.bottom() - w + 1, box.width(), w), settings_.frame);
  painter.fillRect(QRect(box.left(), box.top(), w, box.height()), settings_.frame);
  painter.fillRect(QRect(box.right() - w + 1, box.top(), w, box.height()), settings_.frame);
}
