#pragma once
// Watches every event of the program's windows for what dismisses a shown
// balloon: a press or double click of any mouse button (on a window or its
// frame), a turn of the wheel, a key press or shortcut. It hides the balloon
// and lets the event go on to its control as usual; presses on the balloon
// itself are left to the balloon, which hides after it has handled them.

#include <QObject>
#include <functional>

class QWidget;

class BalloonDismissal final : public QObject {
  Q_OBJECT
 public:
  // `balloon` names the balloon's window as it is now; `dismiss` hides it.
  BalloonDismissal(std::function<QWidget*()> balloon, std::function<void()> dismiss);
  ~BalloonDismissal() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<QWidget*()> balloon_;
  std::function<void()> dismiss_;
};
