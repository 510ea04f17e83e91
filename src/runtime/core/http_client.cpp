#include "runtime/core/http_client.h"

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <mutex>

#include "runtime/core/ascii.h"
#include "runtime/core/proxy_decision.h"

namespace {

// libcurl's global state and the cache every transfer shares. Never freed:
// detached workers may still be inside libcurl while the process ends.
struct Client {
  std::mutex openMutex;
  bool globalReady = false;  // curl_global_init has succeeded
  CURLSH* share = nullptr;   // set once the client is open
  int openings = 0;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;
};

Client& TheClient() {
  static Client* client = new Client;
  return *client;
}

void LockShared(CURL*, curl_lock_data data, curl_lock_access, void*) {
  if (data >= 0 && data < CURL_LOCK_DATA_LAST) TheClient().shareLocks[data].lock();
}
void UnlockShared(CURL*, curl_lock_data data, void*) {
  if (data >= 0 && data < CURL_LOCK_DATA_LAST) TheClient().shareLocks[data].unlock();
}

// Opens the client at the first transfer; an opening that failed is tried
// again at the next one. Concurrent first transfers open it once.
CURLSH* OpenClient() {
  Client& client = TheClient();
  std::lock_guard lock(client.openMutex);
  if (client.share != nullptr) return client.share;
  if (!client.globalReady) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    client.globalReady = true;
  }
  CURLSH* share = curl_share_init();
  if (share == nullptr) return nullptr;
  // Cookies are shared too, but only a transfer that switches its cookie
  // engine on keeps or sends any: the page fetch never does.
  const bool ok = curl_share_setopt(share, CURLSHOPT_LOCKFUNC, LockShared) == CURLSHE_OK &&
                  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, UnlockShared) == CURLSHE_OK &&
                  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
                  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK &&
                  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) == CURLSHE_OK;
  if (!ok) {
    curl_share_cleanup(share);
    return nullptr;
  }
  client.share = share;
  ++client.openings;
  return share;
}

struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool IsWebScheme(std::string_view url) {
  const std::string_view scheme = UrlScheme(url);
  return EqualsIgnoringAsciiCase(scheme, "http") || EqualsIgnoringAsciiCase(scheme, "https");
}

// A URL part as libcurl reads it; "" when it has none.
std::string UrlPart(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return {};
  std::string out(value);
  curl_free(value);
  return out;
}

HttpError ErrorOf(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return HttpError::kNone;
    case CURLE_URL_MALFORMAT:
      return HttpError::kInvalidUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
      return HttpError::kHostNotFound;
    case CURLE_COULDNT_CONNECT:
      return HttpError::kCannotConnect;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
      return HttpError::kProxy;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return HttpError::kCertificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
      return HttpError::kTls;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::kTimeout;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return HttpError::kCut;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING:
      return HttpError::kBadResponse;
    case CURLE_TOO_MANY_REDIRECTS:
      return HttpError::kTooManyRedirects;
    case CURLE_WRITE_ERROR:
      return HttpError::kStopped;  // the body callback refused the bytes
    default:
      return HttpError::kOther;
  }
}

}  // namespace

struct HttpTransfer::Impl {
  HttpTransfer* owner = nullptr;
  std::unique_ptr<CURL, EasyFree> easy;
  std::unique_ptr<curl_slist, ListFree> headers;
  std::unique_ptr<CURLU, UrlFree> url;
  std::string address;  // of the request being made
  bool followRedirects = false;
  bool throughProxy = false;  // the request being made
  std::chrono::steady_clock::duration stallLimit{};
  std::chrono::steady_clock::time_point lastByte{};
  bool stopped = false;
  bool stalled = false;
  CURLcode code = CURLE_OK;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  bool Prepare(CURLSH* share, const HttpRequest& request);
  HttpError PerformOne(const HttpRequest& request, const std::string& next, bool first);
};

size_t HttpTransfer::Impl::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* impl = static_cast<Impl*>(self);
  impl->lastByte = std::chrono::steady_clock::now();  // header bytes are bytes from the site too
  if (impl->owner->onHeader) impl->owner->onHeader(std::string_view(data, size * count));
  return size * count;
}

size_t HttpTransfer::Impl::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* impl = static_cast<Impl*>(self);
  impl->lastByte = std::chrono::steady_clock::now();
  // The page of a redirect that is followed is no part of the answer.
  if (impl->followRedirects && IsRedirect(impl->owner->Status())) return size * count;
  if (impl->owner->onBody && !impl->owner->onBody(std::string_view(data, size * count))) {
    impl->stopped = true;
    return 0;
  }
  return size * count;
}

// Called about once a second while nothing arrives: a site that has sent no
// byte for the stall time (from the start, or since its last byte) has stalled.
int HttpTransfer::Impl::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* impl = static_cast<Impl*>(self);
  if (impl->owner->onTick && !impl->owner->onTick()) {
    impl->stopped = true;
    return 1;
  }
  if (std::chrono::steady_clock::now() - impl->lastByte >= impl->stallLimit) {
    impl->stalled = true;
    return 1;
  }
  return 0;
}

// The options every request of the transfer has. Every one shapes what
// reaches the site: a transfer that cannot have one sends nothing.
bool HttpTransfer::Impl::Prepare(CURLSH* share, const HttpRequest& request) {
  if (!easy) easy.reset(curl_easy_init());
  if (!easy) return false;
  curl_slist* list = nullptr;
  for (const std::string& header : request.headers) {
    curl_slist* longer = curl_slist_append(list, header.c_str());
    if (longer == nullptr) {
      curl_slist_free_all(list);
      return false;
    }
    list = longer;
  }
  headers.reset(list);
  stallLimit = std::chrono::seconds(request.stallSeconds);
  CURL* e = easy.get();
  return curl_easy_setopt(e, CURLOPT_SHARE, share) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
         (!request.http10 ||
          curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_0}) == CURLE_OK) &&
         curl_easy_setopt(e, CURLOPT_USERAGENT, request.userAgent.c_str()) == CURLE_OK &&
         (list == nullptr || curl_easy_setopt(e, CURLOPT_HTTPHEADER, list) == CURLE_OK) &&
         curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_XFERINFODATA, this) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         (request.reuseConnections || curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK) &&
         curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_HEADERDATA, this) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_WRITEDATA, this) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer) == CURLE_OK &&
         // The cookie engine, with no file behind it: the jar lives for the run.
         (!request.cookies || curl_easy_setopt(e, CURLOPT_COOKIEFILE, "") == CURLE_OK);
}

HttpError HttpTransfer::Impl::PerformOne(const HttpRequest& request, const std::string& next, bool first) {
  CURL* e = easy.get();
  address = next;
  url.reset(curl_url());
  if (!url) return HttpError::kOther;
  const unsigned int flags = request.pathAsIs ? CURLU_PATH_AS_IS : 0;
  if (curl_url_set(url.get(), CURLUPART_URL, address.c_str(), flags) != CURLUE_OK) {
    return HttpError::kInvalidUrl;
  }
  // The proxy is decided here, once, and libcurl is told: left to itself it
  // would read the same settings and might go direct where the request was
  // built for a proxy, or the other way round.
  const std::string scheme = AsciiLowered(UrlPart(url.get(), CURLUPART_SCHEME));
  std::string host = UrlPart(url.get(), CURLUPART_HOST);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string proxy = MachineProxyFor(scheme, host);
  throughProxy = !proxy.empty();
  // Through a proxy a plain http request carries the whole URL, which libcurl
  // writes as given; a direct connection, or a tunnel for https, carries the
  // caller's own target, since libcurl would encode the bytes above 0x7F.
  const bool ownTarget = first && !request.target.empty() && (!throughProxy || scheme == "https");
  if (curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str()) != CURLE_OK ||
      curl_easy_setopt(e, CURLOPT_NOPROXY, "") != CURLE_OK ||
      curl_easy_setopt(e, CURLOPT_CURLU, url.get()) != CURLE_OK ||
      curl_easy_setopt(e, CURLOPT_REQUEST_TARGET, ownTarget ? request.target.c_str() : nullptr) != CURLE_OK) {
    return HttpError::kOther;
  }
  errorBuffer[0] = '\0';
  lastByte = std::chrono::steady_clock::now();
  code = curl_easy_perform(e);
  if (code == CURLE_ABORTED_BY_CALLBACK || (code == CURLE_WRITE_ERROR && stopped)) {
    return stalled ? HttpError::kStalled : HttpError::kStopped;
  }
  const HttpError error = ErrorOf(code);
  return throughProxy && error == HttpError::kCannotConnect ? HttpError::kProxy : error;
}

HttpTransfer::HttpTransfer() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }

HttpTransfer::~HttpTransfer() = default;

HttpError HttpTransfer::Perform(const HttpRequest& request) {
  impl_->stopped = false;
  impl_->stalled = false;
  impl_->code = CURLE_OK;
  impl_->errorBuffer[0] = '\0';
  if (!IsWebScheme(request.url)) return HttpError::kInvalidUrl;
  CURLSH* share = OpenClient();
  if (share == nullptr) return HttpError::kNoClient;
  if (!impl_->Prepare(share, request)) return HttpError::kOther;
  impl_->followRedirects = request.maxRedirects > 0;

  // Redirects are followed here rather than by libcurl, so that each request
  // of the chain is made like the first.
  std::string address = request.url;
  for (long redirects = 0;; ++redirects) {
    const HttpError error = impl_->PerformOne(request, address, redirects == 0);
    if (error != HttpError::kNone || request.maxRedirects == 0 || !IsRedirect(Status())) return error;
    const char* next = nullptr;
    if (curl_easy_getinfo(impl_->easy.get(), CURLINFO_REDIRECT_URL, &next) != CURLE_OK || next == nullptr) {
      return error;  // a redirect that names no place: its own body is the answer
    }
    if (redirects == request.maxRedirects) return HttpError::kTooManyRedirects;
    if (!IsWebScheme(next)) return HttpError::kBadResponse;
    address = next;
  }
}

std::string HttpTransfer::ErrorDetail() const {
  if (impl_->errorBuffer[0] != '\0') return impl_->errorBuffer;
  return curl_easy_strerror(impl_->code);
}

long HttpTransfer::Status() const {
  long status = 0;
  if (!impl_->easy || curl_easy_getinfo(impl_->easy.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) {
    return 0;
  }
  return status;
}

int64_t HttpTransfer::ContentLength() const {
  curl_off_t length = -1;
  if (!impl_->easy ||
      curl_easy_getinfo(impl_->easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
    return -1;
  }
  return length >= 0 ? int64_t(length) : -1;
}

std::string HttpTransfer::ContentType() const {
  const char* type = nullptr;
  if (!impl_->easy || curl_easy_getinfo(impl_->easy.get(), CURLINFO_CONTENT_TYPE, &type) != CURLE_OK ||
      type == nullptr) {
    return {};
  }
  return type;
}

// libcurl's effective URL stays the first one when each request of a chain
// is a transfer of its own.
std::string HttpTransfer::EffectiveUrl() const { return impl_->address; }

int64_t HttpTransfer::BodyBytesReceived() const {
  curl_off_t bytes = 0;
  if (!impl_->easy || curl_easy_getinfo(impl_->easy.get(), CURLINFO_SIZE_DOWNLOAD_T, &bytes) != CURLE_OK) {
    return 0;
  }
  return int64_t(bytes);
}

std::string HttpTransfer::Header(const char* name) const {
  curl_header* header = nullptr;
  if (!impl_->easy || curl_easy_header(impl_->easy.get(), name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK) {
    return {};
  }
  return header->value;
}

int HttpClientOpenings() {
  Client& client = TheClient();
  std::lock_guard lock(client.openMutex);
  return client.openings;
}
