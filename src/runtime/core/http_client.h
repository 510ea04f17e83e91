#pragma once
// The process's one HTTP client, on libcurl, under the page fetch and the
// hidden browser's transfers. libcurl is started at the first transfer and
// never shut down (detached workers may still be inside it when the process
// ends); all transfers share one cache of host names, TLS sessions and the
// browser's cookies. A transfer is one request, or a chain of redirects, on a
// thread of the caller's; it blocks that thread until it ends.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct HttpRequest {
  std::string url;  // absolute http or https
  // The request line's target on a direct connection (the bytes as they
  // stand); "" lets libcurl write it from the URL. Only for a request whose
  // redirects are the caller's.
  std::string target;
  bool pathAsIs = false;  // "." and ".." segments go out as they stand
  std::string userAgent;
  std::vector<std::string> headers;  // further header lines, "Name: value"
  bool http10 = false;
  long maxRedirects = 0;            // followed here; 0 leaves redirects to the caller
  bool cookies = false;             // keep and send the browser's cookies
  bool reuseConnections = true;     // false: each request on a connection of its own
  long connectTimeoutSeconds = 30;  // for a connection to be made
  long stallSeconds = 60;           // a transfer that receives no byte for this long ends
};

enum class HttpError {
  kNone,
  kNoClient,    // libcurl could not be started; the next transfer tries again
  kInvalidUrl,  // no request was made
  kStopped,     // a callback of the caller's ended the transfer
  kStalled,     // no byte for the stall time
  kTimeout,     // no connection in the connection time
  kHostNotFound,
  kCannotConnect,  // refused, unreachable
  kProxy,          // the proxy could not be found, reached or used
  kCertificate,    // the server's certificate is not trusted
  kTls,            // any other failure of the secure connection
  kCut,            // the connection broke off, or ended before the response did
  kBadResponse,    // what came back is no HTTP response this client reads
  kTooManyRedirects,
  kOther,
};

class HttpTransfer final {
 public:
  HttpTransfer();
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // Called on the transfer's thread while it runs. Every header line of every
  // response (status lines and the blank line that ends a head included).
  std::function<void(std::string_view line)> onHeader;
  // The body's bytes as they arrive; false ends the transfer (kStopped).
  std::function<bool(std::string_view bytes)> onBody;
  // About once a second, and more often while bytes arrive; false ends the
  // transfer (kStopped).
  std::function<bool()> onTick;

  // Runs the request to its end.
  HttpError Perform(const HttpRequest& request);
  // libcurl's own words for the last failure, for a message.
  std::string ErrorDetail() const;

  // Of the response received last; also callable from the callbacks.
  long Status() const;            // 0 when none came
  int64_t ContentLength() const;  // -1 when not known
  std::string ContentType() const;
  std::string EffectiveUrl() const;
  int64_t BodyBytesReceived() const;  // as sent, before any decoding
  // The value of that response's first header of that name, or "".
  std::string Header(const char* name) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// How often this process has opened the client (started libcurl and made the
// shared cache): 0 before the first transfer, 1 from then on.
int HttpClientOpenings();
