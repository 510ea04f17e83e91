/*
 * Keeps one process-wide port pointer and falls back to the do-nothing noWindow while it is null,
 * so a caller can use the reference without testing it.
 */
#include "runtime/core/window_port.h"

#include <atomic>

namespace {

// Stands in before a window is installed: every change goes nowhere.
class NoWindow final : public WindowPort {
 public:
  void ClearHitRows() override {}
  void AppendHitRow(Text, Text) override {}
  void SetStatusPane(int, Text) override {}
  void ShowMessageBoxAndWait(Text) override {}
  void PopUpBalloonAtPointer(Text, int, int, int, bool) override {}
};

NoWindow noWindow;
std::atomic<WindowPort*> installed{nullptr};

}  // namespace

// The release store pairs with the acquire load in CurrentWindowPort: a thread that sees the
// pointer also sees what was written to the port before it was installed.
void InstallWindowPort(WindowPort* port) { installed.store(port, std::memory_order_release); }

WindowPort& CurrentWindowPort() {
  WindowPort* port = installed.load(std::memory_order_acquire);
  return port ? *port : noWindow;
}
