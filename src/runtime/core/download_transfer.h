#pragma once
// One load of the hidden browser, on a thread of its own: a GET of the link
// with redirects followed and the browser's cookies (kept for the run, shared
// by all of its loads). A response that is a
// download is written to a ".part" file in the download folder and given its
// name once whole; a page is read and dropped. The transfer tells what
// happens through its listener, on its own thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct DownloadEvent {
  enum class Kind {
    kStarted,   // a download: `name` is the file's name, `total` its size or -1
    kProgress,  // `received` of `total` bytes (-1: unknown)
    kSaved,     // `text` is the path of the whole file
    kFailed,    // `text` says why (UTF-8); nothing is left on the disk
    kEnded,     // the last event of every load, download or page
  };
  Kind kind = Kind::kEnded;
  std::string name;
  std::string text;
  int64_t received = 0;
  int64_t total = -1;
};

struct DownloadRequest {
  std::string url;     // absolute http or https, ASCII
  std::string folder;  // where a download goes; created when missing
  std::string userAgent;
};

// Shared by the component and the transfer's thread.
class DownloadControl final {
 public:
  // Stops the transfer soon and removes its ".part" at once; callable from
  // any thread, any number of times.
  void Cancel();
  bool cancelled() const { return cancelled_.load(); }

  // The transfer's: the ".part" it has open, for Cancel to remove.
  void SetPartId(uint64_t id);

 private:
  std::atomic<bool> cancelled_{false};
  std::atomic<uint64_t> partId_{0};
};

using DownloadListener = std::function<void(const DownloadEvent&)>;

// Starts the transfer on a new detached thread and returns at once; nullptr
// (and no event) when no thread could be started.
std::shared_ptr<DownloadControl> StartDownloadTransfer(DownloadRequest request, DownloadListener listener);

// Transfer threads still running, whether cancelled or not.
int RunningDownloadTransfers();
