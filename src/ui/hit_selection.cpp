// Placeholder until the hit selection lands.
#include "ui/handlers.h"

void OnResultGridMouseDown(int, int, int) {}
