#pragma once
// The UI thread's side of the hand-over: worker threads post changes of the
// window's controls; the UI thread carries them out one by one, in the order
// they were posted. It works for a few milliseconds per turn and then lets
// the event loop deal with everything else (painting, input, timers) before
// it goes on, so a flood of hand-overs never stalls the window. Once closed, everything pending
// and everything posted later is dropped.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

class HandOverQueue final : public QObject {
  Q_OBJECT
 public:
  using Work = std::function<void()>;

  // Made on the UI thread, which then carries the work out.
  explicit HandOverQueue(std::chrono::microseconds budgetPerTurn = std::chrono::milliseconds(10));

  // Any thread. Returns false, dropping the work, while the queue is closed.
  bool Post(Work work);

  // UI thread: begins to take work.
  void Open();
  // UI thread: drops the pending work; later posts are dropped too.
  void Close();

  bool IsOpen();
  size_t PendingCount();

 protected:
  bool event(QEvent* event) override;

 private:
  void RunTurn();
  void ScheduleTurnLocked();

  const std::chrono::microseconds budget_;
  QTimer nextTurn_;
  std::mutex mutex_;
  std::deque<Work> pending_;
  bool open_ = false;
  bool turnScheduled_ = false;
};
