#pragma once
// A recorder of the workers' window interface: writes down every hand-over,
// then passes it on unchanged to the port behind it, if any. Alone it stands
// in for the window in the Qt-free tests of the workers; in front of the
// window's own port it tells the GUI tests what was handed over. It adds no
// order of its own: two workers' hand-overs reach the port behind as they
// would without it.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <utility>
#include <vector>

#include "runtime/core/window_port.h"

namespace testkit {

struct HandOver {
  enum class Kind { kClear, kRow, kPane, kBox, kPopUp };
  Kind kind = Kind::kClear;
  Text text;  // the row's title, the pane's text, the box's text, the balloon's markup
  Text link;  // the row's link
  int pane = -1;
  int dx = 0;  // the balloon's offset from the pointer, its icon and its auto-hide
  int dy = 0;
  int icon = 0;
  bool autoHide = false;
  bool operator==(const HandOver&) const = default;
};

inline HandOver Made(HandOver::Kind kind, Text text = {}, Text link = {}) {
  HandOver h;
  h.kind = kind;
  h.text = std::move(text);
  h.link = std::move(link);
  return h;
}
inline HandOver Clear() { return Made(HandOver::Kind::kClear); }
inline HandOver Row(Text title, Text link) {
  return Made(HandOver::Kind::kRow, std::move(title), std::move(link));
}
inline HandOver Pane(int pane, Text text) {
  HandOver h = Made(HandOver::Kind::kPane, std::move(text));
  h.pane = pane;
  return h;
}
inline HandOver Box(Text text) { return Made(HandOver::Kind::kBox, std::move(text)); }
inline HandOver PopUp(Text markup, int dx, int dy, int icon, bool autoHide) {
  HandOver h = Made(HandOver::Kind::kPopUp, std::move(markup));
  h.dx = dx;
  h.dy = dy;
  h.icon = icon;
  h.autoHide = autoHide;
  return h;
}

inline void PrintTo(const HandOver& h, std::ostream* out) {
  static const char* const kinds[] = {"clear", "row", "pane", "box", "popup"};
  *out << kinds[int(h.kind)] << "(\"" << h.text << "\"";
  if (h.kind == HandOver::Kind::kRow) *out << ", \"" << h.link << "\"";
  if (h.kind == HandOver::Kind::kPane) *out << ", pane " << h.pane;
  if (h.kind == HandOver::Kind::kPopUp)
    *out << ", " << h.dx << "," << h.dy << ", icon " << h.icon << (h.autoHide ? ", hides" : ", stays");
  *out << ")";
}

class WindowRecorder final : public WindowPort {
 public:
  // `next` gets every hand-over after it is written down; it must outlive the recorder.
  explicit WindowRecorder(WindowPort* next = nullptr) : next_(next) {}

  // Installs the recorder as the workers' port, with an empty record.
  void Install() {
    Reset();
    InstallWindowPort(this);
  }
  void Reset() {
    std::lock_guard lock(mutex_);
    record_.clear();
  }
  std::vector<HandOver> Record() {
    std::lock_guard lock(mutex_);
    return record_;
  }
  // How many hand-overs of that kind were recorded; with a text, only those carrying it.
  int Count(HandOver::Kind kind, const Text& text = {}) {
    std::lock_guard lock(mutex_);
    return CountLocked(kind, text);
  }
  // Waits until `count` hand-overs of that kind have been recorded; false when the bound ran out.
  bool WaitFor(HandOver::Kind kind, int count = 1,
               std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return CountLocked(kind, {}) >= count; });
  }

  void ClearHitRows() override {
    Add(Clear());
    if (next_) next_->ClearHitRows();
  }
  void AppendHitRow(Text title, Text link) override {
    Add(Row(title, link));
    if (next_) next_->AppendHitRow(std::move(title), std::move(link));
  }
  void SetStatusPane(int pane, Text text) override {
    Add(Pane(pane, text));
    if (next_) next_->SetStatusPane(pane, std::move(text));
  }
  void ShowMessageBoxAndWait(Text text) override {
    Add(Box(text));
    if (next_) next_->ShowMessageBoxAndWait(std::move(text));
  }
  void PopUpBalloonAtPointer(Text markup, int dx, int dy, int iconIndex, bool autoHide) override {
    Add(PopUp(markup, dx, dy, iconIndex, autoHide));
    if (next_) next_->PopUpBalloonAtPointer(std::move(markup), dx, dy, iconIndex, autoHide);
  }

 private:
  int CountLocked(HandOver::Kind kind, const Text& text) const {
    int n = 0;
    for (const HandOver& h : record_) n += h.kind == kind && (text.empty() || h.text == text);
    return n;
  }
  void Add(HandOver handOver) {
    {
      std::lock_guard lock(mutex_);
      record_.push_back(std::move(handOver));
    }
    changed_.notify_all();
  }

  WindowPort* const next_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<HandOver> record_;
};

}  // namespace testkit
