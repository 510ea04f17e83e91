#pragma once
// The balloon's window: a tool-tip window of its own, frameless and above all
// others, that never takes the keyboard focus nor activates itself. It shows
// the frame (body, tail, shadow) and the content at a placement, follows the
// pointer over its links, and reports each press of a mouse button on its
// shape; presses beside the shape fall through to the window beneath.

#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QWidget>
#include <memory>

#include "runtime/ui/q_tip_content.h"
#include "runtime/ui/q_tip_placement.h"

class BalloonWindow final : public QWidget {
  Q_OBJECT
 public:
  // `translucent`: the screen composes translucent windows (the shadow is then
  // translucent); otherwise the shadow is drawn over what lay beneath.
  explicit BalloonWindow(bool translucent);
  ~BalloonWindow() override;

  // Hides a shown balloon and shows this content at the placement instead.
  void ShowBalloon(std::unique_ptr<BalloonContent> content, const BalloonPlacement& placement);

  bool translucent() const { return translucent_; }
  const BalloonContent* content() const { return content_.get(); }
  int hoveredLink() const { return hoveredLink_; }
  // Where the content's top left corner lies in the window.
  QPoint contentOrigin() const { return contentOrigin_; }
  // The part of the window that takes presses: the body and its tail, in
  // window coordinates. Presses elsewhere in its rectangle go to the window
  // beneath where the platform keeps an input region.
  const QRegion& inputRegion() const { return inputRegion_; }
  // True while the window reports a press, when it must not be deleted
  // outright: the press is still being handled.
  bool handlingPress() const { return pressDepth_ > 0; }

  // A press of the left button on the link that comes by another way than the
  // mouse: assistive technology pressing it.
  void PressLink(int link);

 signals:
  // A press (or double click) of a mouse button on the balloon, with the link
  // under the pointer, -1 for none.
  void pressed(Qt::MouseButton button, int link, bool doubleClick);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void Hover(QPoint position);

  const bool translucent_;
  std::unique_ptr<BalloonContent> content_;
  QImage frame_;
  QPixmap beneath_;  // what lay beneath, where the screen composes nothing
  QPoint contentOrigin_;
  QRegion inputRegion_;
  int hoveredLink_ = -1;
  int pressDepth_ = 0;
};
