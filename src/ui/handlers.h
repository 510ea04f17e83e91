#pragma once
// The handlers that the main window's definition binds to its six events.
// All run on the UI thread and return at once.

#include "runtime/core/text.h"

// MainWindow created: grid colours, hidden link column, hint row, focus, permit.
void OnMainWindowCreated();
// MainWindow being destroyed: deletes the entry permit.
void OnMainWindowDestroying();
// KeywordBox key-down: Enter (key code 13) starts a search. flags: 1 Ctrl, 2 Shift, 4 Alt.
void OnKeywordKeyDown(int keyCode, int flags);
// SearchButton clicked (and Enter in KeywordBox).
void StartSearch();
// Starts SearchWorker on a thread of its own for the search URL queued last.
void StartSearchThread();
// ResultGrid left button down, before the grid handles the press.
void OnResultGridMouseDown(int x, int y, int flags);
// DownloadBalloon link event.
void OpenDownloadLink(const Text& linkText);
