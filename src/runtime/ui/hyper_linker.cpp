/*
 * Paints a one-line caption over a filled background and opens the configured address on a left
 * press. Enter and leave events only flip the hover flag and ask for a repaint; paintEvent then
 * takes the matching colour from CurrentTextColour.
 */
#include "runtime/ui/hyper_linker.h"

#include <QMouseEvent>
#include <QPainter>

#include "runtime/ui/accessible_controls.h"
#include "runtime/ui/qt_text.h"
#include "runtime/ui/web_address_opener.h"

HyperLinker::HyperLinker(QWidget* parent, const HyperLinkerSettings& settings, const Text& caption)
    : QWidget(parent), settings_(settings), caption_(caption) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  InstallAccessibleControls();
}

void HyperLinker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), settings_.background);
  painter.setPen(CurrentTextColour());
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, ToQString(caption_));
}

void HyperLinker::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    // QWidget's own handler ignores the press, so other buttons can still reach the parent widget.
    QWidget::mousePressEvent(event);
    return;
  }
  event->accept();
  Open();
}

void HyperLinker::Open() const { OpenWebAddress(settings_.address); }

void HyperLinker::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QWidget::enterEvent(event);
}

void HyperLinker::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QWidget::leaveEvent(event);
}
