#pragma once
// A scripted HTTP server on 127.0.0.1 with an ephemeral port. Each request is
// recorded (raw request line and headers, byte for byte) and handed to the
// test's handler, which scripts the answer: a status with a body, a body in
// pieces, a cut mid-body, a stall, a redirect, anything a misbehaving site does.

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsite {

struct Request {
  std::string raw;          // request line and headers, as received, through the blank line
  std::string requestLine;  // the first line, without CR LF
  std::string method;
  std::string target;                                        // raw bytes, exactly as on the wire
  std::string version;                                       // "HTTP/1.0", ...
  std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent

  // The value of the first header of that name (case-insensitive), or "".
  std::string header(const std::string& name) const;
  bool hasHeader(const std::string& name) const;
};

// Splits a request head (request line, header lines, the blank line) into a
// Request. The method is the request line up to its first space, the version
// what follows its last space, and the target everything in between, so a raw
// blank inside the target stays visible. Header values lose the blanks around them.
Request ParseRequest(const std::string& head);

// What a handler uses to answer one request. Calls block the handler's own
// connection thread only. When the handler returns, the connection is closed.
// Sending to a client that has gone away fails silently; sendFailed() tells.
class Responder {
 public:
  virtual ~Responder() = default;
  // Sends raw bytes as they stand.
  virtual void send(const std::string& bytes) = 0;
  // Sends a whole response: the status line, the given headers, then
  // "Content-Length" (unless the headers name Content-Length or
  // Transfer-Encoding themselves), "Connection: close", the blank line and the
  // body. A body ended by the close instead goes out with send().
  virtual void respond(int status, const std::string& body,
                       const std::vector<std::pair<std::string, std::string>>& headers = {}) = 0;
  // Waits, sending nothing (a stalling site). Returns early when the server stops.
  virtual void stall(std::chrono::milliseconds duration) = 0;
  // Closes the connection with a TCP reset instead of a clean close.
  virtual void reset() = 0;
  // Whether a send has failed: the client closed or reset the connection, or
  // the server is stopping. An answer without end sends until then.
  virtual bool sendFailed() const { return false; }
};

using Handler = std::function<void(const Request&, Responder&)>;

class LoopbackSite final {
 public:
  // Starts serving at once, on an ephemeral port, or on `port` when not 0.
  // Throws boost::system::system_error when the port cannot be bound.
  // A connection whose first byte cannot begin an HTTP request (a TLS
  // handshake, say) is closed without a request.
  explicit LoopbackSite(Handler handler, uint16_t port = 0);
  // The same over TLS ("https://127.0.0.1:<port>"), with a self-signed
  // certificate for 127.0.0.1 made when the site starts: a client that checks
  // certificates refuses it in the handshake.
  struct Tls {};
  LoopbackSite(Tls, Handler handler);
  ~LoopbackSite();  // stops the server and waits for its threads
  LoopbackSite(const LoopbackSite&) = delete;
  LoopbackSite& operator=(const LoopbackSite&) = delete;

  uint16_t port() const;
  std::string root() const;  // "http://127.0.0.1:<port>", or https

  std::vector<Request> requests() const;  // every request so far, in arrival order
  size_t requestCount() const;
  size_t connectionCount() const;  // connections accepted, with or without a request

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Sets environment variables (the machine's proxy settings, say) for one test
// and puts the old values back after it. Not for tests that run threads
// reading the environment meanwhile.
class ScopedEnvironment final {
 public:
  ScopedEnvironment(std::initializer_list<std::pair<const char*, std::string>> variables);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  struct Saved {
    const char* name;
    bool set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// The tool's sample site: GBK result pages for a few keywords, hit pages with
// a download link, and files to download. The hit links on its result pages
// are site-relative; the download links on its hit pages are absolute, to the
// host the request named. What it serves is listed in sample_site.h.
Handler SampleSiteHandler();

}  // namespace testsite
