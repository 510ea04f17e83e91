#pragma once
// The window side of the workers' interface: each change a worker makes is
// handed over to the UI thread, which carries the changes out on MainWindow's
// controls in the order they were handed over. Hand-overs that arrive while
// no window is attached, or are still pending when it goes, are dropped. The
// port itself lives as long as the process: a worker may call it at any time.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "runtime/core/window_port.h"

class HandOverQueue;

class MainWindowPort final : public WindowPort {
 public:
  static MainWindowPort& Instance();

  // UI thread: the window's controls exist; the port goes to them and is
  // installed as the workers' port.
  void Attach();
  // UI thread: the window is going; what is pending is dropped, and workers
  // waiting for a message box go on.
  void Detach();

  void ClearHitRows() override;
  void AppendHitRow(Text title, Text link) override;
  void SetStatusPane(int pane, Text text) override;
  void ShowMessageBoxAndWait(Text text) override;
  void PopUpBalloonAtPointer(Text markup, int dx, int dy, int iconIndex, bool autoHide) override;

  // For tests and measurements: the hand-overs not yet carried out.
  size_t PendingCount();

 private:
  MainWindowPort() = default;

  HandOverQueue* queue_ = nullptr;  // made on the UI thread at the first Attach, never deleted
  std::mutex waitMutex_;
  std::condition_variable waitDone_;
  uint64_t attachment_ = 0;  // counts Detach calls: a wait ends when it changes
};
