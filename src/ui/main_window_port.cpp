/*
 * Wraps each change to the window in a closure that owns its arguments and posts it to one queue;
 * the controls are touched only inside those closures. Posts fail until the first Attach has made
 * the queue, and Detach closes it but keeps the object. ShowMessageBoxAndWait also waits: the
 * box's callback and Detach each change shared state under waitMutex_ and then signal waitDone_,
 * so either one ends the wait.
 */
#include "ui/main_window_port.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <memory>

#include "runtime/ui/egrid.h"
#include "runtime/ui/hand_over_queue.h"
#include "runtime/ui/message_box.h"
#include "runtime/ui/q_tip.h"
#include "runtime/ui/status_bar.h"
#include "state/texts.h"
#include "ui/main_window.h"

namespace {

// Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
// finished queue behind it.
std::atomic<HandOverQueue*> portQueue{nullptr};

bool Post(HandOverQueue::Work work) {
  HandOverQueue* queue = portQueue.load(std::memory_order_acquire);
  return queue && queue->Post(std::move(work));
}

bool OnUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace

MainWindowPort& MainWindowPort::Instance() {
  // Never destroyed: a worker may call the port while the process ends.
  static MainWindowPort* port = new MainWindowPort;
  return *port;
}

void MainWindowPort::Attach() {
  if (!queue_) {
    queue_ = new HandOverQueue;
    portQueue.store(queue_, std::memory_order_release);
  }
  queue_->Open();
  InstallWindowPort(this);
}

void MainWindowPort::Detach() {
  if (queue_) queue_->Close();
  {
    std::lock_guard lock(waitMutex_);
    ++attachment_;
  }
  waitDone_.notify_all();
}

size_t MainWindowPort::PendingCount() { return queue_ ? queue_->PendingCount() : 0; }

void MainWindowPort::ClearHitRows() {
  Post([] { ResultGrid().RemoveRowsFrom(1); });
}

void MainWindowPort::AppendHitRow(Text title, Text link) {
  // One unit: nothing else reaches the grid between the row and its link.
  Post([title = std::move(title), link = std::move(link)] {
    EGrid& grid = ResultGrid();
    grid.InsertRow(title);
    grid.SetCellData(grid.RowCount() - 1, 1, 1, link);
  });
}

void MainWindowPort::SetStatusPane(int pane, Text text) {
  Post([pane, text = std::move(text)] { MainStatusBar().SetPaneText(pane, text); });
}

void MainWindowPort::ShowMessageBoxAndWait(Text text) {
  // Shared, because Detach can end the wait first and the callback's copy must outlive this call.
  auto closed = std::make_shared<bool>(false);
  uint64_t attachment;
  {
    // Read before the post: a Detach in between turns 0 into 1 and ends the wait, while a read
    // after it would start from 1 and could wait for a dropped box.
    std::lock_guard lock(waitMutex_);
    attachment = attachment_;
  }
  auto markClosed = [this, closed] {
    {
      std::lock_guard lock(waitMutex_);
      *closed = true;
    }
    waitDone_.notify_all();
  };
  if (!Post([text = std::move(text), markClosed] {
        ShowInformationBox(text, NoHitCaptionText(), markClosed);
      })) {
    return;  // no window: nothing to wait for
  }
  if (OnUiThread()) {
    // The UI thread cannot block for its own hand-over: it runs its loop until the box is closed.
    QEventLoop loop;
    while (true) {
      {
        // Released before events run, since markClosed takes the same mutex.
        std::lock_guard lock(waitMutex_);
        if (*closed || attachment_ != attachment) return;
      }
      loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
  }
  std::unique_lock lock(waitMutex_);
  waitDone_.wait(lock, [&] { return *closed || attachment_ != attachment; });
}

void MainWindowPort::PopUpBalloonAtPointer(Text markup, int dx, int dy, int iconIndex, bool autoHide) {
  Post([markup = std::move(markup), dx, dy, iconIndex, autoHide] {
    // Read when the closure runs, so the balloon follows a pointer that has moved since the call.
    const QPoint pointer = QCursor::pos();
    DownloadBalloon().PopUp(pointer.x() + dx, pointer.y() + dy, markup, iconIndex, autoHide);
  });
}
