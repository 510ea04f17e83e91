#pragma once
// Stands between the workers and the window's own port and writes down every
// hand-over before passing it on unchanged. It adds no order of its own: two
// workers' hand-overs reach the window as they would without it, so the record
// tells what was handed over, not in which order the window got it.

#include <mutex>
#include <utility>
#include <vector>

#include "runtime/core/window_port.h"
#include "ui/main_window_port.h"

namespace faulttest {

struct HandOver {
  enum class Kind { kClear, kRow, kPane, kBox, kPopUp };
  Kind kind;
  Text text;  // title, pane text, box text, markup
  int pane = -1;
};

class PortRecorder final : public WindowPort {
 public:
  // Never destroyed: a worker may call it while the process ends.
  static PortRecorder& Instance() {
    static PortRecorder* recorder = new PortRecorder;
    return *recorder;
  }

  // Installs the recorder in front of the window's port, with an empty record.
  void Install() {
    {
      std::lock_guard lock(mutex_);
      record_.clear();
    }
    InstallWindowPort(this);
  }

  std::vector<HandOver> Record() {
    std::lock_guard lock(mutex_);
    return record_;
  }

  void ClearHitRows() override {
    Add({HandOver::Kind::kClear, {}});
    Window().ClearHitRows();
  }
  void AppendHitRow(Text title, Text link) override {
    Add({HandOver::Kind::kRow, title});
    Window().AppendHitRow(std::move(title), std::move(link));
  }
  void SetStatusPane(int pane, Text text) override {
    Add({HandOver::Kind::kPane, text, pane});
    Window().SetStatusPane(pane, std::move(text));
  }
  void ShowMessageBoxAndWait(Text text) override {
    Add({HandOver::Kind::kBox, text});
    Window().ShowMessageBoxAndWait(std::move(text));
  }
  void PopUpBalloonAtPointer(Text markup, int dx, int dy, int iconIndex, bool autoHide) override {
    Add({HandOver::Kind::kPopUp, markup});
    Window().PopUpBalloonAtPointer(std::move(markup), dx, dy, iconIndex, autoHide);
  }

 private:
  PortRecorder() = default;
  static WindowPort& Window() { return MainWindowPort::Instance(); }
  void Add(HandOver handOver) {
    std::lock_guard lock(mutex_);
    record_.push_back(std::move(handOver));
  }

  std::mutex mutex_;
  std::vector<HandOver> record_;
};

}  // namespace faulttest
