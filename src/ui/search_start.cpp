// Starting a search: Enter in the keyword box or the search button.
#include "runtime/ui/edit_box.h"
#include "runtime/ui/status_bar.h"
#include "search/search_url.h"
#include "search/search_worker.h"
#include "state/globals.h"
#include "state/settings.h"
#include "state/texts.h"
#include "ui/handlers.h"
#include "ui/main_window.h"

void OnKeywordKeyDown(int keyCode, int /*flags*/) {
  // Either Enter key, whatever modifiers are held; the key then still
  // reaches the box as usual.
  if (keyCode == 13) StartSearch();
}

void StartSearch() {
  MainStatusBar().SetPaneText(1, WaitingText());
  QueueWorkerInput(StartedSearchUrls, SearchUrl,
                   BuildSearchUrl(SiteRoot, TrimBlanks(KeywordBox().Content())));
  StartSearchThread();
}

// When no thread starts, nothing is reported and pane 1 keeps the waiting text.
void StartSearchThread() { StartQueuedWorker(StartedSearchUrls, SearchWorker); }
