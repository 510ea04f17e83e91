// The page fetch on the process's HTTP client. The URL is prepared before the
// client sees it (page_url.h), and redirections are followed here, so that
// every request of a fetch is the tool's own.
#include "search/page_fetch.h"

#include <algorithm>
#include <atomic>

#include "runtime/core/http_client.h"
#include "search/page_url.h"

namespace {

constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kStallTimeoutSeconds = 60;
constexpr long kMaxRedirects = 20;  // a redirect loop ends after this many

std::atomic<long> connectTimeoutSeconds{kConnectTimeoutSeconds};
std::atomic<long> stallTimeoutSeconds{kStallTimeoutSeconds};

// Growing a page of a megabyte step by step costs more than fetching it, so
// the body gets the room its Content-Length names at once. That length is the
// site's word: it sizes the buffer only up to this much.
constexpr int64_t kMaxReservedBytes = int64_t{16} << 20;

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HttpRequest RequestFor(const PageRequest& page) {
  HttpRequest request;
  request.url = page.url;
  // libcurl would percent-encode the path's bytes above 0x7F; the site gets
  // them raw, so the request line carries the prepared target itself.
  request.target = page.target;
  request.pathAsIs = true;  // resolved already
  request.userAgent = kUserAgent;
  // "Pragma: no-cache" is how an HTTP/1.0 client asks that the answer come
  // from the site, not from a cache on the way (a proxy's).
  request.headers = {"Accept: */*", "Pragma: no-cache"};
  request.http10 = true;
  request.reuseConnections = false;
  request.connectTimeoutSeconds = connectTimeoutSeconds.load();
  request.stallSeconds = stallTimeoutSeconds.load();
  return request;
}

// One request and its response. `redirect` is left with the absolute URL of a
// redirection to follow, if the response is one; "" when it gives no request.
bool Transfer(const PageRequest& page, std::string& body, std::string& redirect) {
  body.clear();
  redirect.clear();
  HttpTransfer transfer;
  bool sized = false;
  transfer.onBody = [&](std::string_view bytes) {
    try {
      if (!sized) {
        sized = true;
        const int64_t length = transfer.ContentLength();
        if (length > 0) body.reserve(size_t(std::min(length, kMaxReservedBytes)));
      }
      body.append(bytes);
    } catch (...) {
      return false;  // out of memory: the fetch ends with what it has
    }
    return true;
  };
  // Neither the status nor an error decides the result: what arrived is it.
  const HttpError error = transfer.Perform(RequestFor(page));
  if (error == HttpError::kNoClient || error == HttpError::kInvalidUrl) return false;
  if (IsRedirect(transfer.Status())) {
    const std::string location = transfer.Header("Location");
    if (!location.empty()) redirect = ResolvePageRedirect(page, location);
  }
  return true;
}

}  // namespace

PageFetchTimeouts DefaultPageFetchTimeouts() { return {kConnectTimeoutSeconds, kStallTimeoutSeconds}; }

void SetPageFetchTimeouts(PageFetchTimeouts timeouts) {
  connectTimeoutSeconds = timeouts.connectSeconds;
  stallTimeoutSeconds = timeouts.stallSeconds;
}

int PageFetchClientOpenings() { return HttpClientOpenings(); }

// Redirections are followed here rather than by the client, which would
// encode the bytes above 0x7F of the new URL. A redirection that is not
// followed (one too many in a row, or to a URL that gives no request) leaves
// its own body as the result, like any other response.
std::string HttpGet(const Text& url) {
  PageRequest request = PreparePageRequest(url);
  if (request.url.empty()) return {};

  std::string body;
  std::string redirect;
  for (long redirects = 0;; ++redirects) {
    if (!Transfer(request, body, redirect)) return body;
    if (redirect.empty() || redirects == kMaxRedirects) break;
    PageRequest next = PreparePageRequest(redirect);
    if (next.url.empty()) break;
    request = std::move(next);
  }
  return body;
}

Text PageFetch(const Text& url) {
  std::string bytes = HttpGet(url);
  // A body without a NUL byte is its own Text: handing the buffer over spares
  // a copy as large as the page.
  if (bytes.find('\0') == std::string::npos) return bytes;
  return BytesToText(bytes);
}
