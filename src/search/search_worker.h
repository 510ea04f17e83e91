#pragma once
// One keyword search, on a worker thread of its own: fetches the result page
// of the URL in SearchUrl, appends one hit row per hit in page order (or shows
// the no-hit box), then shows the completion text.
void SearchWorker();
