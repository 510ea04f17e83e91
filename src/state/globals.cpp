#include "state/globals.h"

#include <new>

Text SearchUrl;
Text ResultPageText;
Text DetailText;
std::deque<Text> StartedSearchUrls;
std::deque<Text> ChosenLinks;
regex* SharedPattern = nullptr;

EntryPermit& ThePermit() {
  // Never destroyed: a worker may still wait on it while the process ends.
  static EntryPermit* permit = new EntryPermit;
  return *permit;
}

void InitGlobals() { SharedPattern = new regex; }

void FreeGlobals() {
  Text().swap(SearchUrl);
  std::deque<Text>().swap(StartedSearchUrls);
  Text().swap(ResultPageText);
  delete SharedPattern;
  SharedPattern = nullptr;
  Text().swap(DetailText);
  std::deque<Text>().swap(ChosenLinks);
}

void ReplaceText(Text& global, Text value) {
  Text old = std::move(global);
  global = std::move(value);
  // old goes here, after the new text is in place
}

Text TakePendingInput(std::deque<Text>& pending, const Text& latest) {
  if (pending.empty()) return latest;
  Text oldest = std::move(pending.front());
  pending.pop_front();
  return oldest;
}

bool QueueWorkerInput(std::deque<Text>& pending, Text& latest, Text input) {
  PermitHold hold(ThePermit());
  if (!hold.held()) return false;
  pending.push_back(input);
  ReplaceText(latest, std::move(input));
  return true;
}

bool StartQueuedWorker(std::deque<Text>& pending, ThreadRoutine worker) {
  if (StartThread(worker)) return true;
  // Only the UI thread queues, and the workers take from the front: the
  // input queued last is still at the back.
  PermitHold hold(ThePermit());
  if (hold.held() && !pending.empty()) pending.pop_back();
  return false;
}
