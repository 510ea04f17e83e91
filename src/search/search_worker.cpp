#include "search/search_worker.h"

#include <utility>
#include <vector>

#include "runtime/core/window_port.h"
#include "search/page_fetch.h"
#include "search/patterns.h"
#include "state/globals.h"
#include "state/settings.h"
#include "state/texts.h"

void SearchWorker() {
  Text url;
  {
    PermitHold hold(ThePermit());
    if (!hold.held()) return;  // the window is gone
    // The URL of one search started; a later one may have replaced SearchUrl.
    url = TakePendingInput(StartedSearchUrls, SearchUrl);
  }

  WindowPort& window = CurrentWindowPort();
  // A new search replaces the hits of earlier ones; the hint row stays.
  window.ClearHitRows();

  Text page = PageFetch(url);
  Text().swap(url);

  std::vector<std::pair<Text, Text>> hits;
  {
    PermitHold hold(ThePermit());
    if (!hold.held()) return;
    ReplaceText(ResultPageText, std::move(page));
    SharedPattern->compile(ResultListPattern());
    MatchList matches = SearchAll(*SharedPattern, ResultPageText);
    hits.reserve(matches.size());
    for (const SearchResult& match : matches) {
      Text title = GroupText(match, ResultPageText, 2);
      Text link = SiteRoot + GroupText(match, ResultPageText, 1);
      hits.emplace_back(std::move(title), std::move(link));
    }
    ReleaseMatchList(matches);
  }

  if (hits.empty()) {
    window.ShowMessageBoxAndWait(NoHitText());
  } else {
    for (auto& [title, link] : hits) window.AppendHitRow(std::move(title), std::move(link));
  }
  window.SetStatusPane(1, CompletionText());
}
