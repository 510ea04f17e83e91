// The page fetch on libcurl. The URL is prepared here, before libcurl sees it,
// so that what reaches the site is the request the site has always had from
// the tool: GBK bytes raw in the request line, the fragment cut off, "." and
// ".." resolved, and nothing encoded that the tool did not ask to encode.
#include "search/page_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

namespace {

constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kStallTimeoutSeconds = 60;
constexpr long kMaxRedirects = 20;  // a redirect loop ends after this many
// Path, query and fragment together must stay below this many bytes.
constexpr size_t kMaxPathQueryFragment = 2048;

std::atomic<long> connectTimeoutSeconds{kConnectTimeoutSeconds};
std::atomic<long> stallTimeoutSeconds{kStallTimeoutSeconds};

// The open HTTP client: libcurl's global state and what all fetches share (the
// DNS cache and TLS sessions). It is never closed: detached workers may still
// fetch while the process ends.
struct HttpClient {
  std::mutex openMutex;
  bool globalReady = false;  // curl_global_init has succeeded
  CURLSH* share = nullptr;   // set once the client is open
  int openings = 0;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;
};

HttpClient& Client() {
  static HttpClient* client = new HttpClient;
  return *client;
}

void LockShared(CURL*, curl_lock_data data, curl_lock_access, void*) { Client().shareLocks[data].lock(); }
void UnlockShared(CURL*, curl_lock_data data, void*) { Client().shareLocks[data].unlock(); }

// Opens the client at the first fetch; an opening that failed is tried again
// at the next fetch. Concurrent first fetches open it once.
CURLSH* OpenClient() {
  HttpClient& client = Client();
  std::lock_guard lock(client.openMutex);
  if (client.share != nullptr) return client.share;
  if (!client.globalReady) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    client.globalReady = true;
  }
  CURLSH* share = curl_share_init();
  if (share == nullptr) return nullptr;
  const bool ok = curl_share_setopt(share, CURLSHOPT_LOCKFUNC, LockShared) == CURLSHE_OK &&
                  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, UnlockShared) == CURLSHE_OK &&
                  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
                  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
  if (!ok) {
    curl_share_cleanup(share);
    return nullptr;
  }
  client.share = share;
  ++client.openings;
  return share;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// Drops the last segment written so far, with its "/".
void DropLastSegment(std::string& out) {
  const size_t slash = out.rfind('/');
  out.erase(slash == std::string::npos ? 0 : slash);
}

// "." and ".." segments of a path resolved, as for a reference's path.
std::string WithoutDotSegments(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./") || in.starts_with("/./")) {
      in.remove_prefix(2);  // "./x" -> "x", "/./x" -> "/x"
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../")) {
      in.remove_prefix(3);
      DropLastSegment(out);
    } else if (in == "/..") {
      in = "/";
      DropLastSegment(out);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      const size_t next = in.find('/', 1);
      const size_t length = next == std::string_view::npos ? in.size() : next;
      out.append(in.substr(0, length));
      in.remove_prefix(length);
    }
  }
  return out;
}

// A raw blank or control byte would break the request line (a CR LF could
// even add a header), and libcurl refuses them, so they go out encoded.
std::string WithBlanksAndControlsEncoded(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// A request as it goes to libcurl: the URL (scheme, host part, path and
// query) and the request target (path and query).
struct PreparedRequest {
  std::string url;  // "" when the URL gives no request
  std::string target;
};

// "" as the URL when the URL gives no request: empty, not splittable, too
// long, or of a scheme other than http and https.
PreparedRequest Prepare(std::string_view url) {
  while (!url.empty() && url.back() == ' ') url.remove_suffix(1);
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return {};
  const std::string_view scheme = url.substr(0, schemeEnd);
  if (!EqualsIgnoringCase(scheme, "http") && !EqualsIgnoringCase(scheme, "https")) return {};

  const size_t hostStart = schemeEnd + 3;
  size_t pathStart = url.find_first_of("/?#", hostStart);
  if (pathStart == std::string_view::npos) pathStart = url.size();
  if (pathStart == hostStart) return {};  // no host

  const std::string_view rest = url.substr(pathStart);
  const size_t pathEnd = std::min(rest.find_first_of("?#"), rest.size());
  std::string path = WithoutDotSegments(rest.substr(0, pathEnd));
  const std::string_view queryAndFragment = rest.substr(pathEnd);
  if (path.size() + queryAndFragment.size() >= kMaxPathQueryFragment) return {};
  if (path.empty()) path = "/";

  std::string target = path;
  target += queryAndFragment.substr(0, queryAndFragment.find('#'));
  target = WithBlanksAndControlsEncoded(target);
  return {WithBlanksAndControlsEncoded(url.substr(0, pathStart)) + target, target};
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Whether the machine names a proxy that a plain http request may go through.
// Through a proxy the request carries the whole URL, which libcurl builds from
// the URL as given; it then decides by the same variables (and "no_proxy").
bool ProxyMayCarryHttp() {
  for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// What one transfer receives, and when a byte last arrived.
struct Reception {
  CURL* easy;
  std::string& body;
  std::chrono::steady_clock::duration stallLimit;
  std::chrono::steady_clock::time_point lastByte = std::chrono::steady_clock::now();
  bool sized = false;
};

// Growing a page of a megabyte step by step costs more than fetching it, so
// the body gets the room its Content-Length names at once. That length is the
// site's word: it sizes the buffer only up to this much.
constexpr curl_off_t kMaxReservedBytes = curl_off_t{16} << 20;

size_t KeepBody(char* data, size_t size, size_t count, void* userdata) {
  auto* reception = static_cast<Reception*>(userdata);
  try {
    if (!reception->sized) {
      reception->sized = true;
      curl_off_t length = -1;
      if (curl_easy_getinfo(reception->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
          length > 0) {
        reception->body.reserve(static_cast<size_t>(std::min(length, kMaxReservedBytes)));
      }
    }
    reception->body.append(data, size * count);
  } catch (...) {
    return 0;  // out of memory: the transfer ends with what it has
  }
  reception->lastByte = std::chrono::steady_clock::now();
  return size * count;
}

// Header bytes are bytes from the site too.
size_t NoteHeader(char*, size_t size, size_t count, void* userdata) {
  static_cast<Reception*>(userdata)->lastByte = std::chrono::steady_clock::now();
  return size * count;
}

// Called about once a second while nothing arrives: a site that has sent no
// byte for the stall time-out (from the start, or since its last byte) has
// stalled, and the fetch ends with what it has.
int CheckStall(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* reception = static_cast<const Reception*>(userdata);
  return std::chrono::steady_clock::now() - reception->lastByte >= reception->stallLimit ? 1 : 0;
}

struct CurlUrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlEasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool HasScheme(std::string_view reference) {
  const size_t colon = reference.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = reference[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
  }
  return true;
}

// A redirection's Location resolved against the request it answers, with
// nothing encoded or decoded (libcurl's own resolving would encode the bytes
// above 0x7F). "." and ".." are left to Prepare.
std::string Resolve(const PreparedRequest& base, std::string_view reference) {
  if (HasScheme(reference)) return std::string(reference);
  const std::string_view origin = std::string_view(base.url).substr(0, base.url.size() - base.target.size());
  const std::string_view path = std::string_view(base.target).substr(0, base.target.find('?'));
  if (reference.starts_with("//"))
    return std::string(origin.substr(0, origin.find("//"))) + std::string(reference);
  if (reference.starts_with("/")) return std::string(origin) + std::string(reference);
  if (reference.empty() || reference.starts_with("#")) return base.url;
  if (reference.starts_with("?")) return std::string(origin) + std::string(path) + std::string(reference);
  return std::string(origin) + std::string(path.substr(0, path.rfind('/') + 1)) + std::string(reference);
}

// The URL a redirection leads to; "" when the response names none.
std::string RedirectUrl(CURL* easy, const PreparedRequest& requested) {
  curl_header* location = nullptr;
  if (curl_easy_header(easy, "Location", 0, CURLH_HEADER, -1, &location) != CURLHE_OK) return {};
  return Resolve(requested, location->value);
}

// One request and its response, on a connection of its own. `redirect` is
// left with the absolute URL of a redirection to follow, if the response is one.
void Transfer(CURLSH* share, const PreparedRequest& request, std::string& body, std::string& redirect) {
  body.clear();
  redirect.clear();
  // The path is resolved already; libcurl takes it as it stands.
  std::unique_ptr<CURLU, CurlUrlFree> handle(curl_url());
  if (!handle ||
      curl_url_set(handle.get(), CURLUPART_URL, request.url.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
    return;
  }
  std::unique_ptr<CURL, CurlEasyFree> easy(curl_easy_init());
  if (!easy) return;
  // "Pragma: no-cache" is how an HTTP/1.0 client asks that the answer come
  // from the site, not from a cache on the way (a proxy's).
  curl_slist* headers = curl_slist_append(nullptr, "Accept: */*");
  if (headers != nullptr) headers = curl_slist_append(headers, "Pragma: no-cache");
  std::unique_ptr<curl_slist, CurlListFree> headerList(headers);
  if (!headerList) return;

  // libcurl would percent-encode the path's bytes above 0x7F; the site gets
  // them raw, so the request line carries the prepared target itself. Only a
  // plain http request that a proxy may carry is left to libcurl, which then
  // writes the whole URL, raw, into the request line.
  const bool plainHttp = EqualsIgnoringCase(request.url.substr(0, 5), "http:");
  const bool ownTarget = !plainHttp || !ProxyMayCarryHttp();

  CURL* e = easy.get();
  Reception reception{e, body, std::chrono::seconds(stallTimeoutSeconds.load())};
  // Every option shapes what reaches the site; a fetch that cannot have one sends nothing.
  const bool ready =
      curl_easy_setopt(e, CURLOPT_SHARE, share) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_CURLU, handle.get()) == CURLE_OK &&
      (!ownTarget || curl_easy_setopt(e, CURLOPT_REQUEST_TARGET, request.target.c_str()) == CURLE_OK) &&
      curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_0}) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList.get()) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds.load()) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, CheckStall) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_XFERINFODATA, &reception) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, NoteHeader) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_HEADERDATA, &reception) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, KeepBody) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_WRITEDATA, &reception) == CURLE_OK;
  if (!ready) return;

  // Neither the status nor an error decides the result: what arrived is it.
  curl_easy_perform(e);
  long status = 0;
  if (curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && IsRedirect(status)) {
    redirect = RedirectUrl(e, request);
  }
}

}  // namespace

PageFetchTimeouts DefaultPageFetchTimeouts() { return {kConnectTimeoutSeconds, kStallTimeoutSeconds}; }

void SetPageFetchTimeouts(PageFetchTimeouts timeouts) {
  connectTimeoutSeconds = timeouts.connectSeconds;
  stallTimeoutSeconds = timeouts.stallSeconds;
}

int PageFetchClientOpenings() {
  HttpClient& client = Client();
  std::lock_guard lock(client.openMutex);
  return client.openings;
}

// Redirections are followed here rather than by libcurl, which would send the
// first request's target again. A redirection that is not followed (one too
// many in a row, or to a URL that gives no request) leaves its own body as the
// result, like any other response.
std::string HttpGet(const Text& url) {
  PreparedRequest request = Prepare(url);
  if (request.url.empty()) return {};
  CURLSH* share = OpenClient();
  if (share == nullptr) return {};

  std::string body;
  std::string redirect;
  for (long redirects = 0;; ++redirects) {
    Transfer(share, request, body, redirect);
    if (redirect.empty() || redirects == kMaxRedirects) break;
    PreparedRequest next = Prepare(redirect);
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
