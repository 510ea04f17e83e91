#pragma once
// The page fetch: the tool's one way to the diagram site. An HTTP GET of a URL
// whose body becomes a Text. Blocks its caller until the result is in.

#include <string>

#include "runtime/core/text.h"

// HTTP GET as it reaches the site; the body of any response, as far as it was
// read. Empty when no request could be made or nothing arrived.
std::string HttpGet(const Text& url);

// HTTP GET, then bytes to text (up to the first NUL byte).
Text PageFetch(const Text& url);

// Time-outs of a fetch, in seconds: for the connection, and for a transfer
// that stalls (no byte for that long). Tests shorten them.
struct PageFetchTimeouts {
  long connectSeconds;
  long stallSeconds;
};
PageFetchTimeouts DefaultPageFetchTimeouts();
void SetPageFetchTimeouts(PageFetchTimeouts timeouts);

// How often this process has opened the HTTP client: 0 before the first
// fetch, 1 from then on, however many fetches start together.
int PageFetchClientOpenings();
