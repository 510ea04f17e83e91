#pragma once
// One keyword search, on a worker thread of its own: takes the URL its start
// queued (StartedSearchUrls), fetches that result page, appends one hit row
// per hit in page order (or shows the no-hit box), then shows the completion
// text.
void SearchWorker();
