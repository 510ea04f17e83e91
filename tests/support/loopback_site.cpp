// The loopback site: one thread accepts connections, and each connection gets
// a thread of its own that reads the request head, records it and runs the
// test's handler with blocking I/O, so a handler can script its answer step by
// step. Stopping shuts every open connection down and wakes every stall.
#include "support/loopback_site.h"

#include <stdlib.h>
#include <strings.h>
#include <sys/socket.h>

#include <boost/asio.hpp>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace testsite {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// No request the tool sends comes near this; anything longer is not read on.
constexpr size_t kMaxHeadBytes = 1 << 20;

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Every HTTP method begins with an upper-case letter; a TLS handshake does not.
bool CanBeginRequest(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

struct LoopbackSite::Impl {
  struct Connection {
    std::thread thread;
    int fd = -1;
    bool open = true;   // the socket is not closed yet (guarded by mutex)
    bool done = false;  // the thread has finished its work (guarded by mutex)
  };

  class ConnectionResponder;

  explicit Impl(Handler h) : handler(std::move(h)) {}

  void Accept();
  void Adopt(tcp::socket socket);
  void Serve(tcp::socket socket, Connection* connection);
  void Close(tcp::socket& socket, Connection& connection, bool withReset);
  void Stop();

  const Handler handler;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  uint16_t port = 0;
  std::thread acceptThread;

  mutable std::mutex mutex;
  std::condition_variable stopSignal;
  bool stopping = false;
  std::vector<Request> requests;
  size_t connections = 0;
  std::list<Connection> live;  // a list, so each thread's entry stays put
};

class LoopbackSite::Impl::ConnectionResponder final : public Responder {
 public:
  ConnectionResponder(Impl& site, tcp::socket& socket, Connection& connection)
      : site_(site), socket_(socket), connection_(connection) {}

  void send(const std::string& bytes) override {
    error_code ignored;
    asio::write(socket_, asio::buffer(bytes), ignored);
  }

  void respond(int status, const std::string& body,
               const std::vector<std::pair<std::string, std::string>>& headers) override {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\n";
    bool framed = false;
    for (const auto& [name, value] : headers) {
      out += name + ": " + value + "\r\n";
      framed = framed || SameName(name, "Content-Length") || SameName(name, "Transfer-Encoding");
    }
    if (!framed) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    send(out);
  }

  void stall(std::chrono::milliseconds duration) override {
    std::unique_lock lock(site_.mutex);
    site_.stopSignal.wait_for(lock, duration, [this] { return site_.stopping; });
  }

  void reset() override { site_.Close(socket_, connection_, true); }

 private:
  Impl& site_;
  tcp::socket& socket_;
  Connection& connection_;
};

void LoopbackSite::Impl::Accept() {
  acceptor.async_accept([this](const error_code& error, tcp::socket socket) {
    if (error == asio::error::operation_aborted) return;
    if (!error) Adopt(std::move(socket));
    Accept();
  });
}

void LoopbackSite::Impl::Adopt(tcp::socket socket) {
  std::list<Connection> finished;
  {
    std::lock_guard lock(mutex);
    if (stopping) return;
    ++connections;
    for (auto it = live.begin(); it != live.end();) {
      auto next = std::next(it);
      if (it->done) finished.splice(finished.end(), live, it);
      it = next;
    }
    Connection& connection = live.emplace_back();
    connection.fd = socket.native_handle();
    connection.thread = std::thread(&Impl::Serve, this, std::move(socket), &connection);
  }
  for (Connection& connection : finished) connection.thread.join();
}

void LoopbackSite::Impl::Serve(tcp::socket socket, Connection* connection) {
  std::string head;
  bool complete = false;
  char chunk[4096];
  while (!complete && head.size() < kMaxHeadBytes) {
    error_code error;
    const size_t n = socket.read_some(asio::buffer(chunk), error);
    if (error) break;
    const size_t searchFrom = head.size() < 3 ? 0 : head.size() - 3;
    head.append(chunk, n);
    if (!CanBeginRequest(head.front())) break;
    const size_t end = head.find("\r\n\r\n", searchFrom);
    if (end != std::string::npos) {
      head.resize(end + 4);
      complete = true;
    }
  }
  if (complete) {
    Request request = ParseRequest(head);
    {
      std::lock_guard lock(mutex);
      requests.push_back(request);
    }
    ConnectionResponder responder(*this, socket, *connection);
    try {
      handler(request, responder);
    } catch (...) {
      // A handler that throws ends its connection like one that returns.
    }
  }
  Close(socket, *connection, false);
  std::lock_guard lock(mutex);
  connection->done = true;
}

void LoopbackSite::Impl::Close(tcp::socket& socket, Connection& connection, bool withReset) {
  // Under the mutex, so Stop never shuts down a descriptor number that was
  // already closed and handed to another socket.
  std::lock_guard lock(mutex);
  if (!connection.open) return;
  error_code ignored;
  if (withReset) {
    socket.set_option(asio::socket_base::linger(true, 0), ignored);
  } else {
    socket.shutdown(tcp::socket::shutdown_send, ignored);
  }
  socket.close(ignored);
  connection.open = false;
}

void LoopbackSite::Impl::Stop() {
  io.stop();
  if (acceptThread.joinable()) acceptThread.join();
  {
    std::lock_guard lock(mutex);
    stopping = true;
    // Wakes reads and writes that block in connection threads; their sockets
    // are still theirs to close.
    for (Connection& connection : live) {
      if (connection.open) ::shutdown(connection.fd, SHUT_RDWR);
    }
  }
  stopSignal.notify_all();
  for (Connection& connection : live) connection.thread.join();
}

LoopbackSite::LoopbackSite(Handler handler, uint16_t port)
    : impl_(std::make_unique<Impl>(std::move(handler))) {
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  impl_->acceptor.open(endpoint.protocol());
  if (port != 0) impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen(asio::socket_base::max_listen_connections);
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->Accept();
  impl_->acceptThread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

LoopbackSite::~LoopbackSite() { impl_->Stop(); }

uint16_t LoopbackSite::port() const { return impl_->port; }

std::string LoopbackSite::root() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

std::vector<Request> LoopbackSite::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

size_t LoopbackSite::requestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests.size();
}

size_t LoopbackSite::connectionCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}

ScopedEnvironment::ScopedEnvironment(std::initializer_list<std::pair<const char*, std::string>> variables) {
  for (const auto& [name, value] : variables) {
    const char* old = getenv(name);
    saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
    setenv(name, value.c_str(), 1);
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->set) {
      setenv(it->name, it->value.c_str(), 1);
    } else {
      unsetenv(it->name);
    }
  }
}

}  // namespace testsite
