// Placeholder until the libcurl page fetch lands.
#include "search/page_fetch.h"

namespace {
PageFetchTimeouts timeouts = DefaultPageFetchTimeouts();
}

PageFetchTimeouts DefaultPageFetchTimeouts() { return {30, 60}; }
void SetPageFetchTimeouts(PageFetchTimeouts t) { timeouts = t; }
std::string HttpGet(const Text&) { return {}; }
Text PageFetch(const Text& url) { return BytesToText(HttpGet(url)); }
