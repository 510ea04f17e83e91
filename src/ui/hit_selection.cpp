// Choosing a hit: a left press in the grid fetches the download link of the
// row that was current before the press.
#include "runtime/ui/egrid.h"
#include "runtime/ui/status_bar.h"
#include "search/fetch_download_link_worker.h"
#include "state/globals.h"
#include "state/texts.h"
#include "ui/handlers.h"
#include "ui/main_window.h"

void OnResultGridMouseDown(int /*x*/, int /*y*/, int /*flags*/) {
  // The grid has not yet acted on the press, so this is the row current
  // before it. Row 0 holds the hint and is never a hit.
  const int row = ResultGrid().CurrentRow();
  if (row == -1 || row == 0) return;

  MainStatusBar().SetPaneText(1, FetchingText());
  QueueWorkerInput(ChosenLinks, DetailText, ResultGrid().CellData(row, 1));
  // When no thread starts, nothing is reported: pane 1 keeps the fetching
  // text and DetailText the link.
  StartQueuedWorker(ChosenLinks, FetchDownloadLinkWorker);
}
