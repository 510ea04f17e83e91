// Starting a search: Enter in the keyword box or the search button.
#include "runtime/core/start_thread.h"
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
  const Text url = BuildSearchUrl(SiteRoot, TrimBlanks(KeywordBox().Content()));
  {
    PermitHold hold(ThePermit());
    if (hold.held()) {
      StartedSearchUrls.push_back(url);
      ReplaceText(SearchUrl, url);
    }
  }
  StartSearchThread();
}

void StartSearchThread() { StartThread(SearchWorker); }
