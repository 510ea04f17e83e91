#include "runtime/ui/q_tip_placement.h"

#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "runtime/ui/platform_choice.h"

BalloonPlacement PlaceBalloon(QPoint tip, QSize body, const QRect& screen) {
  BalloonPlacement placement;
  const int width = body.width();
  const int height = body.height();

  // Above: the tip is kTailLength rows below the body's bottom border row.
  int top = tip.y() - kTailLength - (height - 1);
  placement.tailDown = top >= screen.top();
  if (!placement.tailDown) top = tip.y() + kTailLength;

  int left = tip.x() - kTailInset;
  if (left + width - 1 > screen.right()) {
    placement.baseToRight = false;
    placement.tipColumn = width - 1 - kTailInset;
    left = tip.x() - placement.tipColumn;
  }
  if (left < screen.left()) {
    left = screen.left();
    placement.tipColumn = std::clamp(tip.x() - left, 0, width - 1);
    // The base must stay on the body's edge.
    if (!placement.baseToRight && placement.tipColumn < kTailBase) placement.baseToRight = true;
    if (placement.baseToRight) placement.tipColumn = std::min(placement.tipColumn, width - 1 - kTailBase);
  }

  placement.body = QRect(left, top, width, height);
  placement.shape = placement.tailDown ? QRect(left, top, width, height + kTailLength)
                                       : QRect(left, top - kTailLength, width, height + kTailLength);
  return placement;
}

QRect BalloonArea(const QWidget* owner, const QRect& desktop) {
  if (!owner || !OnNativeWayland()) return desktop;
  // The platform's own idea of the window's place, in which it reports the
  // pointer: the compositor puts the window where it likes, whatever place
  // the widget was given.
  const QWindow* window = owner->window()->windowHandle();
  return window ? window->frameGeometry() : desktop;
}

void MakeBalloonPopUpOf(QWidget* balloon, const QWidget* owner) {
  if (!balloon || !owner || !OnNativeWayland()) return;
  QWindow* parent = owner->window()->windowHandle();
  if (!parent) return;  // not shown yet
  balloon->createWinId();
  if (QWindow* popUp = balloon->windowHandle()) popUp->setTransientParent(parent);
}
