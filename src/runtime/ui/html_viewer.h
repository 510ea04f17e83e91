#pragma once
// HtmlViewer: the embedded browser behind the hidden download control. It is
// navigated to a URL and handles whatever comes back itself: a page is loaded
// and dropped, a download is saved into the user's download folder. Being
// invisible it needs no web engine: each navigation is one load of its own
// on a thread of its own, and nothing of it comes back to the caller. Each
// download shows a window of its own, unless silent, where the user can
// follow it and stop it.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "runtime/core/text.h"

struct DownloadEvent;

class HtmlViewer final : public QWidget {
  Q_OBJECT
 public:
  explicit HtmlViewer(QWidget* parent = nullptr);
  // Stops the loads still running and removes their unfinished files.
  ~HtmlViewer() override;

  // The component's own settings, as the window definition gives them.
  void SetTextSize(int size);  // 0..4, 2 the middle one
  void SetOffline(bool offline);
  void SetSilent(bool silent);  // on: no download window of its own

  // Begins loading the URL (GBK, converted to UTF-16 as it stands) and returns at once.
  // Only absolute http and https links are loaded; for anything else, as for
  // every load that saves no file, the download window says why.
  void Navigate(const Text& url);

  // Where downloads go: the user's download folder unless set (tests); with
  // no HOME, the one in the home of the user's password entry.
  void SetDownloadFolder(const QString& folder);
  QString DownloadFolder() const;

  // Loads begun and not yet ended.
  int LoadsRunning() const;

 private:
  struct State;
  void OnLoadEvent(uint64_t load, const DownloadEvent& event);

  int textSize_ = 2;
  bool offline_ = false;
  bool silent_ = false;
  std::unique_ptr<State> state_;
};

// Removes every download file still being written, in every HtmlViewer. The
// runtime's end routine calls it: the process ends without destructors, and a
// half file must not stay behind.
void RemoveUnfinishedDownloads();
