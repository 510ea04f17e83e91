#include "runtime/ui/hand_over_queue.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

const QEvent::Type kTurnEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

HandOverQueue::HandOverQueue(std::chrono::microseconds budgetPerTurn) : budget_(budgetPerTurn) {
  // A zero timer runs only once the event loop has nothing else to do:
  // input, painting and other timers go first between two turns.
  nextTurn_.setSingleShot(true);
  nextTurn_.setInterval(0);
  connect(&nextTurn_, &QTimer::timeout, this, &HandOverQueue::RunTurn);
}

bool HandOverQueue::Post(Work work) {
  std::lock_guard lock(mutex_);
  if (!open_) return false;
  pending_.push_back(std::move(work));
  ScheduleTurnLocked();
  return true;
}

void HandOverQueue::Open() {
  std::lock_guard lock(mutex_);
  open_ = true;
}

void HandOverQueue::Close() {
  std::deque<Work> dropped;
  {
    std::lock_guard lock(mutex_);
    open_ = false;
    dropped.swap(pending_);
  }
  // The dropped work is released here, outside the lock.
}

bool HandOverQueue::IsOpen() {
  std::lock_guard lock(mutex_);
  return open_;
}

size_t HandOverQueue::PendingCount() {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

void HandOverQueue::ScheduleTurnLocked() {
  if (turnScheduled_) return;
  turnScheduled_ = true;
  QCoreApplication::postEvent(this, new QEvent(kTurnEvent));
}

bool HandOverQueue::event(QEvent* event) {
  if (event->type() != kTurnEvent) return QObject::event(event);
  RunTurn();
  return true;
}

void HandOverQueue::RunTurn() {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    Work work;
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) {
        turnScheduled_ = false;
        return;
      }
      if (std::chrono::steady_clock::now() - start >= budget_) {
        nextTurn_.start();  // the rest follows once the event loop has had its turn
        return;
      }
      work = std::move(pending_.front());
      pending_.pop_front();
    }
    work();
  }
}
