#pragma once
// The retrieval of a chosen hit's download link, on a worker thread of its
// own: takes the link its choice queued (ChosenLinks), fetches that page,
// takes the first download link on it, pops the balloon up at the pointer,
// then clears the status pane.
void FetchDownloadLinkWorker();
