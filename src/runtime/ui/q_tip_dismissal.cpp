/*
 * An application-wide event filter that calls the dismiss callback on outside presses and on key
 * or wheel input while the balloon is visible, without consuming the event.
 */
#include "runtime/ui/q_tip_dismissal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

BalloonDismissal::BalloonDismissal(std::function<QWidget*()> balloon, std::function<void()> dismiss)
    : balloon_(std::move(balloon)), dismiss_(std::move(dismiss)) {
  QCoreApplication::instance()->installEventFilter(this);
}

BalloonDismissal::~BalloonDismissal() = default;

bool BalloonDismissal::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick: {
      QWidget* balloon = balloon_();
      if (!balloon || !balloon->isVisible()) break;
      // One press passes through here twice, for the native QWindow and then for the widget, so
      // both must be recognised.
      if (watched == balloon || watched == balloon->windowHandle()) break;  // the balloon's own press
      dismiss_();
      break;
    }
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut: {
      // No exemption for the balloon here: a wheel turn over it dismisses it too.
      QWidget* balloon = balloon_();
      if (balloon && balloon->isVisible()) dismiss_();
      break;
    }
    default:
      break;
  }
  return false;  // the event goes on as usual
}
