// Placeholder until the search start lands.
#include "ui/handlers.h"

void OnKeywordKeyDown(int, int) {}
void StartSearch() {}
void StartSearchThread() {}
