#include "search/fetch_download_link_worker.h"

#include <utility>

#include "runtime/core/window_port.h"
#include "search/balloon_markup.h"
#include "search/page_fetch.h"
#include "search/patterns.h"
#include "state/globals.h"

void FetchDownloadLinkWorker() {
  Text link;
  {
    PermitHold hold(ThePermit());
    if (!hold.held()) return;  // the window is gone
    // The link of one choice; DetailText may already hold another retrieval's page.
    link = TakePendingInput(ChosenLinks, DetailText);
  }

  Text page = PageFetch(link);
  Text().swap(link);

  bool found = false;
  Text downloadLink;
  {
    PermitHold hold(ThePermit());
    if (!hold.held()) return;
    ReplaceText(DetailText, std::move(page));
    SharedPattern->compile(DownloadLinkPattern());
    MatchList matches = SearchAll(*SharedPattern, DetailText);
    if (!matches.empty()) {
      found = true;
      downloadLink = GroupText(matches.front(), DetailText, 1);  // only the first link counts
    }
    ReleaseMatchList(matches);
  }

  Text markup = found ? LinkMarkup(downloadLink) : FailureMarkup();
  WindowPort& window = CurrentWindowPort();
  // One pixel right of and one above the pointer, as it stands now.
  window.PopUpBalloonAtPointer(std::move(markup), 1, -1, -1, false);
  window.SetStatusPane(1, Text());
}
