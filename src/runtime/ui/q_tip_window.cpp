#include "runtime/ui/q_tip_window.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>

#include "runtime/ui/accessible_controls.h"
#include "runtime/ui/q_tip_frame.h"
#include "runtime/ui/q_tip_input_region.h"

namespace {

// A picture of the screen under `area`, or a null pixmap where the platform
// gives none.
QPixmap GrabBeneath(const QRect& area) {
  QScreen* screen = QGuiApplication::screenAt(area.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect geometry = screen->geometry();
  return screen->grabWindow(0, area.x() - geometry.x(), area.y() - geometry.y(), area.width(), area.height());
}

}  // namespace

BalloonWindow::BalloonWindow(bool translucent)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      translucent_(translucent) {
  setObjectName(QStringLiteral("DownloadBalloonWindow"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_NoSystemBackground);
  if (translucent_) setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  InstallAccessibleControls();
}

BalloonWindow::~BalloonWindow() = default;

void BalloonWindow::ShowBalloon(std::unique_ptr<BalloonContent> content, const BalloonPlacement& placement) {
  const bool wasShown = isVisible();
  const QRect oldArea = geometry();
  hide();
  content_ = std::move(content);
  hoveredLink_ = -1;

  const QRect area = placement.shape.marginsAdded(kShadowMargins);
  const int bodyTop = placement.tailDown ? 0 : kTailLength;
  contentOrigin_ = QPoint(kBalloonBorder + kBalloonMargin, bodyTop + kBalloonBorder + kBalloonMargin);

  if (translucent_) {
    frame_ = DrawBalloonFrame(placement, true);
    clearMask();  // the screen composes what lies beneath, live, through the clear pixels
  } else {
    QPixmap beneath = GrabBeneath(area);
    if (!beneath.isNull() && wasShown && !beneath_.isNull() && oldArea.intersects(area)) {
      // The grab may still hold the balloon just hidden: what lay beneath it
      // is known from its own grab.
      QPainter painter(&beneath);
      painter.drawPixmap(oldArea.translated(-area.topLeft()), beneath_);
    }
    beneath_ = beneath;
    frame_ = DrawBalloonFrame(placement, !beneath_.isNull());
    // Nothing composes the clear pixels here: the window is cut to what it
    // draws (the shape, and the shadow over the picture of what lay beneath),
    // so the rest of its rectangle shows what lies beneath now, not a picture
    // of it that goes stale.
    setMask(DrawnRegion(frame_));
  }
  setGeometry(area);
  // Only the shape takes presses. A press beside it, where the pointer itself
  // is when the balloon pops up, reaches the window beneath, which sees the
  // press as its own and dismisses the balloon as any other press does.
  inputRegion_ = BalloonShapeRegion(placement);
  SetWindowInputRegion(this, inputRegion_);
  show();  // mapped anew, so on top of the others
  update();
}

void BalloonWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (translucent_) {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  } else if (!beneath_.isNull()) {
    painter.drawPixmap(rect(), beneath_);
  }
  painter.drawImage(0, 0, frame_);
  if (content_) content_->Paint(painter, contentOrigin_, hoveredLink_);
}

void BalloonWindow::mousePressEvent(QMouseEvent* event) {
  event->accept();
  const int link = content_ ? content_->LinkAt(event->position().toPoint() - contentOrigin_) : -1;
  ++pressDepth_;
  emit pressed(event->button(), link, false);
  --pressDepth_;
}

void BalloonWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  ++pressDepth_;
  emit pressed(event->button(), -1, true);
  --pressDepth_;
}

void BalloonWindow::PressLink(int link) {
  ++pressDepth_;
  emit pressed(Qt::LeftButton, link, false);
  --pressDepth_;
}

void BalloonWindow::mouseMoveEvent(QMouseEvent* event) { Hover(event->position().toPoint()); }

void BalloonWindow::leaveEvent(QEvent*) {
  if (hoveredLink_ != -1) {
    hoveredLink_ = -1;
    update();
  }
}

void BalloonWindow::Hover(QPoint position) {
  const int link = content_ ? content_->LinkAt(position - contentOrigin_) : -1;
  if (link != hoveredLink_) {
    hoveredLink_ = link;
    update();
  }
}
