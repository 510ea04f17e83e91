#include "runtime/ui/q_tip.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <memory>

#include "runtime/core/balloon_markup_reader.h"
#include "runtime/ui/q_tip_compositing.h"
#include "runtime/ui/q_tip_content.h"
#include "runtime/ui/q_tip_dismissal.h"
#include "runtime/ui/q_tip_frame.h"
#include "runtime/ui/q_tip_picture.h"
#include "runtime/ui/q_tip_placement.h"
#include "runtime/ui/q_tip_window.h"

namespace {

constexpr int kAutoHideMs = 3000;
// Border and margin on each side of the content.
constexpr int kFrameWidth = kBalloonBorder + kBalloonMargin;
// Wide enough for the tail with room on both sides of it.
constexpr int kMinBodyWidth = 2 * kTailInset + kTailBase + 1;

// All monitors together.
QRect DesktopArea() {
  QRect area;
  for (const QScreen* screen : QGuiApplication::screens()) area |= screen->geometry();
  return area.isValid() ? area : QRect(0, 0, 640, 480);
}

void DeleteWindow(BalloonWindow* window) {
  if (!window) return;
  window->hide();
  // A window that is handling its own press (the link event's handler got
  // here) is deleted once that press is over.
  if (window->handlingPress()) {
    window->deleteLater();
  } else {
    delete window;
  }
}

}  // namespace

struct Q_tip::Impl {
  QPointer<BalloonWindow> window;
  std::unique_ptr<BalloonDismissal> dismissal;
  QTimer autoHide;
  std::vector<QImage> pictures;  // drawn at the first pop-up
  unsigned popUps = 0;
};

Q_tip::Q_tip(QWidget* owner) : QObject(owner), impl_(new Impl) {
  impl_->autoHide.setSingleShot(true);
  connect(&impl_->autoHide, &QTimer::timeout, this, &Q_tip::Hide);
  impl_->dismissal =
      std::make_unique<BalloonDismissal>([this]() -> QWidget* { return impl_->window; }, [this] { Hide(); });
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) Hide();
  });
}

Q_tip::~Q_tip() {
  impl_->dismissal.reset();
  DeleteWindow(impl_->window);
  delete impl_;
}

bool Q_tip::PopUp(int x, int y, const Text& markup, int /*iconIndex: the icon list is empty*/,
                  bool autoHide) {
  ++impl_->popUps;
  impl_->autoHide.stop();
  const bool translucent = ScreenComposesTranslucency();
  if (impl_->window && impl_->window->translucent() != translucent) DeleteWindow(impl_->window);
  if (!impl_->window) {
    impl_->window = new BalloonWindow(translucent);
    MakeBalloonPopUpOf(impl_->window, qobject_cast<QWidget*>(parent()));
    connect(impl_->window, &BalloonWindow::pressed, this, &Q_tip::OnBalloonPressed);
  }
  if (impl_->pictures.empty()) impl_->pictures.push_back(DrawDownloadPicture());

  const QRect desktop = BalloonArea(qobject_cast<QWidget*>(parent()), DesktopArea());
  const QSize maxContent(std::max(1, desktop.width() - 2 * kFrameWidth),
                         std::max(1, desktop.height() - 2 * kFrameWidth - kTailLength));
  auto content = std::make_unique<BalloonContent>(ReadBalloonMarkup(markup), impl_->pictures, maxContent);
  const QSize body(std::max(kMinBodyWidth, content->size().width() + 2 * kFrameWidth),
                   content->size().height() + 2 * kFrameWidth);
  impl_->window->ShowBalloon(std::move(content), PlaceBalloon(QPoint(x, y), body, desktop));
  if (autoHide) impl_->autoHide.start(kAutoHideMs);
  return true;
}

void Q_tip::Hide() {
  impl_->autoHide.stop();
  if (impl_->window) impl_->window->hide();
}

bool Q_tip::IsShown() const { return impl_->window && impl_->window->isVisible(); }

QWidget* Q_tip::window() const { return impl_->window; }

void Q_tip::OnBalloonPressed(Qt::MouseButton button, int link, bool doubleClick) {
  Text linkText;
  if (button == Qt::LeftButton && !doubleClick && impl_->window && impl_->window->content()) {
    linkText = impl_->window->content()->LinkText(link);
  }
  if (!linkText.empty() && onLink) {
    const unsigned popUps = impl_->popUps;
    const QPointer<Q_tip> self(this);
    const auto handler = onLink;  // the handler may replace onLink or delete the balloon
    handler(linkText);
    // Gone with its owner, or popped up anew by the handler: nothing to hide.
    if (!self || impl_->popUps != popUps) return;
  }
  Hide();
}
