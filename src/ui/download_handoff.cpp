// The download hand-off: a press on the balloon's picture hands the link to
// the hidden browser, which downloads the file on its own.
#include "runtime/ui/html_viewer.h"
#include "runtime/ui/status_bar.h"
#include "ui/handlers.h"
#include "ui/main_window.h"

void OpenDownloadLink(const Text& linkText) {
  DownloadBrowser().Navigate(linkText);
  MainStatusBar().SetPaneText(1, Text());
}
