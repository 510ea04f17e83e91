// Placeholder until the download hand-off lands.
#include "ui/handlers.h"

void OpenDownloadLink(const Text&) {}
