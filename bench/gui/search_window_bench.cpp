// A whole search through the real main window, offscreen, against a loopback
// site: from StartSearch to the completion text in status pane 1, the hit rows
// all in the grid. And, for the peer's figure, the extraction of the same page
// alone (compile, search all, the group texts of every hit).
//
//   search_window_bench --site=ROOT [--runs=N] [--hits=H] [--bytes=B]
//       N searches of ROOT's result page (a bench_site serving H hits in B bytes),
//       one right after the other, as the peers' runs follow each other;
//       prints "search_ms MEDIAN P10 P90" after one "sample MS" line per search
//   search_window_bench --site=ROOT --answer [--runs=N] [--hits=H]
//       the same searches, each timed from the end of the worker's extraction
//       (its first hit handed over) to the window answering with the rows
//       shown: the completion text stands, the grid has painted its new rows,
//       and an event posted after that paint has been handled; prints
//       "answer_ms MEDIAN P10 P90" (and the samples)
//   search_window_bench --extract [--runs=N] [--hits=H] [--bytes=B]
//       prints "extract_ms MEDIAN P10 P90" (and the samples) for the page that
//       bench_site serves
//   search_window_bench --fetch=URL [--runs=N]
//       prints "fetch_ms MEDIAN P10 P90" (and the samples): the page fetch alone
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/gui/number_argument.h"
#include "bench/result_pages.h"
#include "runtime/core/window_port.h"
#include "runtime/ui/application.h"
#include "runtime/ui/egrid.h"
#include "runtime/ui/loaded_window.h"
#include "runtime/ui/status_bar.h"
#include "runtime/ui/window_loader.h"
#include "search/page_fetch.h"
#include "search/patterns.h"
#include "state/globals.h"
#include "state/pattern.h"
#include "state/settings.h"
#include "state/texts.h"
#include "ui/handlers.h"
#include "ui/main_window.h"
#include "ui/main_window_definition.h"
#include "ui/main_window_port.h"

namespace {

using Clock = std::chrono::steady_clock;

// Notes the moment the completion text stands in pane 1: checked after every
// event the application delivers, so the figure ends with the hand-over that
// set it, not with a later poll. Answering, it goes on until the grid has
// painted after its last new row and a posted event has come through after
// that paint.
class WatchingApplication final : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    const Clock::time_point delivered = Clock::now();
    const bool result = QApplication::notify(receiver, event);
    if (!watching_ || !MainWindowWidget()) return result;
    if (answering_ && event->type() == QEvent::Paint && receiver == ResultGrid().viewport() &&
        delivered >= lastRowAt_) {
      rowsShown_ = true;  // a paint that began after the last new row went in
    }
    if (!completed_ && MainStatusBar().PaneText(1) == CompletionText()) {
      completed_ = true;
      doneAt_ = Clock::now();
    }
    if (completed_ && !answering_) {
      Finish(doneAt_);
    } else if (completed_ && rowsShown_ && !probePosted_) {
      probePosted_ = true;
      QTimer::singleShot(0, this, [this] { Finish(Clock::now()); });
    }
    return result;
  }

  void Watch(QEventLoop* loop, bool answering) {
    loop_ = loop;
    answering_ = answering;
    watching_ = true;
    completed_ = rowsShown_ = probePosted_ = false;
    lastRowAt_ = Clock::time_point::max();  // no paint counts before this search's rows
  }
  void RowInserted() {
    lastRowAt_ = Clock::now();
    rowsShown_ = false;
  }
  bool Watching() const { return watching_; }
  Clock::time_point DoneAt() const { return doneAt_; }

 private:
  void Finish(Clock::time_point at) {
    watching_ = false;
    doneAt_ = at;
    if (loop_) loop_->quit();
  }

  QEventLoop* loop_ = nullptr;
  bool watching_ = false;
  bool answering_ = false;
  bool completed_ = false;
  bool rowsShown_ = false;
  bool probePosted_ = false;
  Clock::time_point lastRowAt_;
  Clock::time_point doneAt_;
};

// Stands in front of the window's port and notes when a search worker hands
// over its first hit: its extraction has just ended. Passes everything on.
class ExtractionEndPort final : public WindowPort {
 public:
  void Arm() { noted_.store(false); }
  bool Noted() const { return noted_.load(); }
  Clock::time_point EndedAt() const { return Clock::time_point(Clock::duration(endedAt_.load())); }

  void ClearHitRows() override { Window().ClearHitRows(); }
  void AppendHitRow(Text title, Text link) override {
    if (!noted_.load()) {
      endedAt_.store(Clock::now().time_since_epoch().count());
      noted_.store(true);
    }
    Window().AppendHitRow(std::move(title), std::move(link));
  }
  void SetStatusPane(int pane, Text text) override { Window().SetStatusPane(pane, std::move(text)); }
  void ShowMessageBoxAndWait(Text text) override { Window().ShowMessageBoxAndWait(std::move(text)); }
  void PopUpBalloonAtPointer(Text markup, int dx, int dy, int iconIndex, bool autoHide) override {
    Window().PopUpBalloonAtPointer(std::move(markup), dx, dy, iconIndex, autoHide);
  }

 private:
  static WindowPort& Window() { return MainWindowPort::Instance(); }
  std::atomic<bool> noted_{false};
  std::atomic<Clock::rep> endedAt_{0};
};

struct Options {
  std::string site;
  std::string fetch;
  bool extract = false;
  bool answer = false;
  long runs = 200;
  long hits = 1000;
  long bytes = 200'000;
};

// One "sample" line per run, then the summary line.
void PrintFigures(const char* name, std::vector<double> ms) {
  for (double sample : ms) std::printf("sample %.4f\n", sample);
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[static_cast<size_t>(q * double(ms.size() - 1) + 0.5)]; };
  std::printf("%s %.4f %.4f %.4f\n", name, at(0.5), at(0.1), at(0.9));
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int Extract(const Options& options) {
  const Text page = BenchResultPage(size_t(options.hits), size_t(options.bytes));
  std::vector<double> ms;
  size_t hits = 0;
  for (long run = 0; run < options.runs + 3; ++run) {
    const auto start = Clock::now();
    regex re;
    re.compile(ResultListPattern());
    MatchList matches = SearchAll(re, page);
    hits = matches.size();
    std::vector<std::pair<Text, Text>> rows;
    rows.reserve(matches.size());
    for (const SearchResult& m : matches) rows.emplace_back(GroupText(m, page, 2), GroupText(m, page, 1));
    ReleaseMatchList(matches);
    if (run >= 3) ms.push_back(Ms(Clock::now() - start));
  }
  if (hits != size_t(options.hits)) {
    std::fprintf(stderr, "search_window_bench: %zu hits in the page, not %ld\n", hits, options.hits);
    return 1;
  }
  PrintFigures("extract_ms", ms);
  return 0;
}

int Fetch(const Options& options) {
  std::vector<double> ms;
  for (long run = 0; run < options.runs + 3; ++run) {
    const auto start = Clock::now();
    const Text page = PageFetch(options.fetch);
    if (run >= 3) ms.push_back(Ms(Clock::now() - start));
    if (page.empty()) {
      std::fprintf(stderr, "search_window_bench: nothing arrived from %s\n", options.fetch.c_str());
      return 1;
    }
  }
  PrintFigures("fetch_ms", ms);
  return 0;
}

int SearchThroughTheWindow(const Options& options, WatchingApplication& app) {
  SiteRoot = options.site;
  InitializeRuntime(BuiltInWindowDefinitions());
  InitGlobals();
  LoadedWindow* window = LoadStartWindow(kMainWindowIdentity);
  if (!window) return 1;
  // Never destroyed: a worker may still hand over through it as the process ends.
  static ExtractionEndPort* port = new ExtractionEndPort;
  if (options.answer) {
    InstallWindowPort(port);
    QObject::connect(ResultGrid().model(), &QAbstractItemModel::rowsInserted, &app,
                     [&app] { app.RowInserted(); });
  }
  std::vector<double> ms;
  for (long run = 0; run < options.runs + 3; ++run) {
    QEventLoop loop;
    QTimer::singleShot(options.answer ? 60000 : 10000, &loop,
                       &QEventLoop::quit);  // a site that never answers
    app.Watch(&loop, options.answer);
    port->Arm();
    const auto start = Clock::now();
    StartSearch();
    if (app.Watching()) loop.exec();
    if (app.Watching()) {
      std::fprintf(stderr, "search_window_bench: no %s in time\n",
                   options.answer ? "answer with the rows shown" : "completion text");
      return 1;
    }
    const int rows = ResultGrid().RowCount() - 1;
    if (rows != options.hits) {
      std::fprintf(stderr, "search_window_bench: %d hit rows, not %ld\n", rows, options.hits);
      return 1;
    }
    if (options.answer && !port->Noted()) {
      std::fprintf(stderr, "search_window_bench: no hit was handed over\n");
      return 1;
    }
    if (run >= 3) ms.push_back(Ms(app.DoneAt() - (options.answer ? port->EndedAt() : start)));
  }
  PrintFigures(options.answer ? "answer_ms" : "search_ms", ms);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--site=", 7) == 0) {
      options.site = argv[i] + 7;
    } else if (std::strncmp(argv[i], "--fetch=", 8) == 0) {
      options.fetch = argv[i] + 8;
    } else if (std::strcmp(argv[i], "--extract") == 0) {
      options.extract = true;
    } else if (std::strcmp(argv[i], "--answer") == 0) {
      options.answer = true;
    } else if (!NumberArgument(argv[i], "--runs=", 1, options.runs) &&
               !NumberArgument(argv[i], "--hits=", 1, options.hits) &&
               !NumberArgument(argv[i], "--bytes=", 1, options.bytes)) {
      std::fprintf(
          stderr,
          "usage: %s --site=ROOT [--answer] | --extract | --fetch=URL [--runs=N] [--hits=H] [--bytes=B]\n",
          argv[0]);
      return 2;
    }
  }
  if (options.extract) return Extract(options);
  if (!options.fetch.empty()) return Fetch(options);
  if (options.site.empty()) {
    std::fprintf(stderr, "search_window_bench: --site=ROOT, --extract or --fetch=URL\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int appArgc = 1;
  static char name[] = "search_window_bench";
  static char* appArgv[] = {name, nullptr};
  WatchingApplication app(appArgc, appArgv);
  const int code = SearchThroughTheWindow(options, app);
  std::fflush(stdout);
  std::_Exit(code);  // as the program ends: no waiting for detached workers
}
