#pragma once
// A scripted HTTP server on 127.0.0.1 with an ephemeral port. Each request is
// recorded (raw request line and headers, byte for byte) and handed to the
// test's handler, which scripts the answer: a status with a body, a body in
// pieces, a cut mid-body, a stall, a redirect, anything a misbehaving site does.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsite {

struct Request {
  std::string raw;          // request line and headers, as received, up to the blank line
  std::string requestLine;  // the first line, without CR LF
  std::string method;
  std::string target;       // raw bytes, exactly as on the wire
  std::string version;      // "HTTP/1.0", ...
  std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent

  // The value of the first header of that name (case-insensitive), or "".
  std::string header(const std::string& name) const;
  bool hasHeader(const std::string& name) const;
};

// What a handler uses to answer one request. Calls block the handler's own
// connection thread only. When the handler returns, the connection is closed.
class Responder {
 public:
  virtual ~Responder() = default;
  // Sends raw bytes as they stand.
  virtual void send(const std::string& bytes) = 0;
  // Sends a whole response: status line, Content-Length unless `chunkedOrClose`
  // is set, the given headers, then the body.
  virtual void respond(int status, const std::string& body,
                       const std::vector<std::pair<std::string, std::string>>& headers = {}) = 0;
  // Waits, sending nothing (a stalling site). Returns early when the server stops.
  virtual void stall(std::chrono::milliseconds duration) = 0;
  // Closes the connection with a TCP reset instead of a clean close.
  virtual void reset() = 0;
};

using Handler = std::function<void(const Request&, Responder&)>;

class LoopbackSite final {
 public:
  // Starts serving at once, on an ephemeral port, or on `port` when not 0.
  explicit LoopbackSite(Handler handler, uint16_t port = 0);
  ~LoopbackSite();  // stops the server and waits for its threads
  LoopbackSite(const LoopbackSite&) = delete;
  LoopbackSite& operator=(const LoopbackSite&) = delete;

  uint16_t port() const;
  std::string root() const;  // "http://127.0.0.1:<port>"

  std::vector<Request> requests() const;  // every request so far, in arrival order
  size_t requestCount() const;
  size_t connectionCount() const;  // connections accepted, with or without a request

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The tool's sample site: GBK result pages for a few keywords, hit pages with
// a download link, and files to download. Links on its pages are site-relative.
Handler SampleSiteHandler();

}  // namespace testsite
