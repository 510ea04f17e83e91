#pragma once
// The state the program's routines share. Every read, replacement or release
// of the three texts and every use of SharedPattern happens while the entry
// permit is held; nobody holds it across a page fetch, a message box or a
// hand-over to the UI thread.

#include <deque>

#include "runtime/core/entry_permit.h"
#include "runtime/core/start_thread.h"
#include "runtime/core/text.h"
#include "state/pattern.h"

// The URL of the latest search request.
extern Text SearchUrl;
// The text of the latest fetched search result page.
extern Text ResultPageText;
// First the chosen hit's link; then, once fetched, the text of the hit's page.
extern Text DetailText;
// The inputs handed to workers that have not yet taken them, oldest first:
// the URL of each search started, and the link of each hit chosen. SearchUrl
// and DetailText alone cannot carry them: a quick second search replaces
// SearchUrl before the first worker has copied it (the first keyword would be
// lost and the second searched twice), and a retrieval that ends puts its
// page text into DetailText, where one starting just then would take it for
// its link. Each worker takes one input, under the entry permit.
extern std::deque<Text> StartedSearchUrls;
extern std::deque<Text> ChosenLinks;

// Takes the oldest pending input, or `latest` when none is pending.
// The caller holds the entry permit.
Text TakePendingInput(std::deque<Text>& pending, const Text& latest);

// Queues the input of one worker about to start (a search's URL into
// StartedSearchUrls and SearchUrl, a choice's link into ChosenLinks and
// DetailText): `latest` is replaced by it and `pending` keeps it until that
// worker takes it. Takes the entry permit itself; returns false, queueing
// nothing, once the permit is closed.
bool QueueWorkerInput(std::deque<Text>& pending, Text& latest, Text input);

// Starts `worker` on a thread of its own for the input queued last in
// `pending`. When no thread starts, that input leaves the queue again, or the
// next worker would take it for its own and every later one the input before
// its own; `latest` keeps it. Returns whether the worker started.
bool StartQueuedWorker(std::deque<Text>& pending, ThreadRoutine worker);

// The one pattern object; both workers compile into it in turn.
extern regex* SharedPattern;

// The entry permit. The lock object lives as long as the process; the window
// creates (opens) it and deletes (closes) it.
EntryPermit& ThePermit();

// Creates SharedPattern, holding no pattern. Called once, before the window exists.
void InitGlobals();
// Releases the three texts and destroys SharedPattern. Called once, after the window is gone.
void FreeGlobals();

// Replaces a global text: the new text is stored and the old one released.
// The caller holds the entry permit.
void ReplaceText(Text& global, Text value);
