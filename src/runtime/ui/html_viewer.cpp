#include "runtime/ui/html_viewer.h"

#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <map>
#include <mutex>

#include "runtime/core/download_folder.h"
#include "runtime/core/download_part_files.h"
#include "runtime/core/download_transfer.h"
#include "runtime/ui/download_url.h"
#include "runtime/ui/download_window.h"

namespace {

// The component's own, a plain browser's, so sites serve it as they serve people.
constexpr char kUserAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:115.0) Gecko/20100101 Firefox/115.0";

// What a load's thread holds of the viewer: nothing once the viewer is gone.
struct ViewerLink {
  std::mutex mutex;
  HtmlViewer* viewer = nullptr;
};

}  // namespace

struct HtmlViewer::State {
  struct Load {
    std::shared_ptr<DownloadControl> control;
    QPointer<DownloadWindow> window;
    bool silent = false;
    bool shown = false;  // a window was shown, and may have been closed since
  };
  std::shared_ptr<ViewerLink> link = std::make_shared<ViewerLink>();
  std::map<uint64_t, Load> loads;
  uint64_t lastLoad = 0;
  QString downloadFolder;
};

HtmlViewer::HtmlViewer(QWidget* parent) : QWidget(parent), state_(std::make_unique<State>()) {
  state_->link->viewer = this;
}

HtmlViewer::~HtmlViewer() {
  {
    std::lock_guard<std::mutex> lock(state_->link->mutex);
    state_->link->viewer = nullptr;
  }
  for (auto& [id, load] : state_->loads) load.control->Cancel();
}

void HtmlViewer::SetTextSize(int size) { textSize_ = size; }
// Offline is the setting of a browser that could answer from a cache; this one
// keeps none, so every load goes to the site.
void HtmlViewer::SetOffline(bool offline) { offline_ = offline; }
void HtmlViewer::SetSilent(bool silent) { silent_ = silent; }

void HtmlViewer::SetDownloadFolder(const QString& folder) { state_->downloadFolder = folder; }

QString HtmlViewer::DownloadFolder() const {
  if (!state_->downloadFolder.isEmpty()) return state_->downloadFolder;
  // The desktop's own download folder, its user-dirs setting included; but
  // with no HOME that would be "/Downloads" at the root of the file system.
  if (!qEnvironmentVariableIsEmpty("HOME")) {
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  }
  const std::string home = HomeFolder();
  if (home.empty()) return {};  // no folder: the download says so
  return QFile::decodeName(home.c_str()) + QStringLiteral("/Downloads");
}

int HtmlViewer::LoadsRunning() const { return int(state_->loads.size()); }

void HtmlViewer::Navigate(const Text& url) {
  const QString link = QString::fromStdU16String(GbkToUtf16(url));
  // A link this browser does not follow gives "": the transfer then reads and
  // writes nothing and only says why.
  DownloadRequest request;
  request.url = RequestUrlFor(link);
  request.folder = QFile::encodeName(DownloadFolder()).toStdString();
  request.userAgent = kUserAgent;

  const uint64_t id = ++state_->lastLoad;
  std::shared_ptr<ViewerLink> viewerLink = state_->link;
  auto listener = [viewerLink, id](const DownloadEvent& event) {
    std::lock_guard<std::mutex> lock(viewerLink->mutex);
    HtmlViewer* viewer = viewerLink->viewer;
    if (viewer == nullptr) return;
    // Queued to the UI thread; dropped there if the viewer goes first.
    QMetaObject::invokeMethod(
        viewer, [viewer, id, event] { viewer->OnLoadEvent(id, event); }, Qt::QueuedConnection);
  };
  std::shared_ptr<DownloadControl> control = StartDownloadTransfer(std::move(request), std::move(listener));
  if (control == nullptr) return;
  state_->loads[id] = State::Load{std::move(control), nullptr, silent_};
}

void HtmlViewer::OnLoadEvent(uint64_t id, const DownloadEvent& event) {
  const auto found = state_->loads.find(id);
  if (found == state_->loads.end()) return;
  State::Load& load = found->second;
  switch (event.kind) {
    case DownloadEvent::Kind::kStarted:
      if (!load.silent) {
        load.window = new DownloadWindow(QFile::decodeName(event.name.c_str()), event.total, this);
        // The user's stop: the transfer ends within a second and its ".part" goes at once.
        connect(load.window, &DownloadWindow::cancelRequested, load.window,
                [control = load.control] { control->Cancel(); });
        load.window->show();
        load.shown = true;
      }
      break;
    case DownloadEvent::Kind::kProgress:
      if (load.window) load.window->ShowProgress(event.received, event.total);
      break;
    case DownloadEvent::Kind::kSaved:
      if (load.window) load.window->ShowSaved(QFile::decodeName(event.text.c_str()));
      break;
    case DownloadEvent::Kind::kFailed:
      // A load that failed before any file had no window yet: it gets one, so
      // that every load ends where the user can see it.
      if (!load.window && !load.silent && !load.shown) {
        load.window = new DownloadWindow(QFile::decodeName(event.name.c_str()), -1, this);
        load.window->show();
      }
      if (load.window) load.window->ShowFailed(QString::fromStdString(event.text));
      break;
    case DownloadEvent::Kind::kEnded:
      state_->loads.erase(found);
      break;
  }
}

void RemoveUnfinishedDownloads() { RemoveUnfinishedPartFiles(); }
