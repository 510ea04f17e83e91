/*
 * Keeps one set of pointers to the main window's controls and hands them out as references.
 * Binding fills the set and then attaches the workers' port; releasing undoes this in reverse
 * order.
 */
#include "ui/main_window.h"

#include "runtime/ui/html_viewer.h"
#include "runtime/ui/loaded_window.h"
#include "runtime/ui/q_tip.h"
#include "ui/main_window_port.h"

namespace {

struct Controls {
  LoadedWindow* window = nullptr;
  EditBox* keywordBox = nullptr;
  SuperBtn* searchButton = nullptr;
  EGrid* resultGrid = nullptr;
  StatusBar* statusBar = nullptr;
  HtmlViewer* downloadBrowser = nullptr;
  Q_tip* downloadBalloon = nullptr;
};

Controls bound;

}  // namespace

// Dereferences without a check, so call it only between binding and release; MainWindowWidget
// alone can report that there is no window.
EditBox& KeywordBox() { return *bound.keywordBox; }
SuperBtn& SearchButton() { return *bound.searchButton; }
EGrid& ResultGrid() { return *bound.resultGrid; }
StatusBar& MainStatusBar() { return *bound.statusBar; }
HtmlViewer& DownloadBrowser() { return *bound.downloadBrowser; }
Q_tip& DownloadBalloon() { return *bound.downloadBalloon; }
QWidget* MainWindowWidget() { return bound.window; }

void BindMainWindowControls(LoadedWindow& window) {
  bound.window = &window;
  bound.keywordBox = window.ControlAs<EditBox>("KeywordBox");
  bound.searchButton = window.ControlAs<SuperBtn>("SearchButton");
  bound.resultGrid = window.ControlAs<EGrid>("ResultGrid");
  bound.statusBar = window.ControlAs<StatusBar>("MainStatusBar");
  bound.downloadBrowser = window.ControlAs<HtmlViewer>("DownloadBrowser");
  bound.downloadBalloon = window.ControlAs<Q_tip>("DownloadBalloon");
  // Attached last, so the port finds every pointer already assigned.
  MainWindowPort::Instance().Attach();
}

void ReleaseMainWindowControls() {
  // Detached before the pointers are reset to null.
  MainWindowPort::Instance().Detach();
  bound = Controls();
}
