// The loopback site: one thread accepts connections, and each connection gets
// a thread of its own that reads the request head, records it and runs the
// test's handler with blocking I/O, so a handler can script its answer step by
// step. Stopping shuts every open connection down and wakes every stall.
#include "support/loopback_site.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/socket.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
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

// A server context with a fresh self-signed certificate for 127.0.0.1: no key
// is kept anywhere but in this process.
std::unique_ptr<asio::ssl::context> SelfSignedContext() {
  auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();
  bool ok = key != nullptr && certificate != nullptr;
  if (ok) {
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    ok = X509_sign(certificate, key, EVP_sha256()) > 0 &&
         SSL_CTX_use_certificate(context->native_handle(), certificate) == 1 &&
         SSL_CTX_use_PrivateKey(context->native_handle(), key) == 1;
  }
  X509_free(certificate);
  EVP_PKEY_free(key);
  if (!ok) throw std::runtime_error("no self-signed certificate could be made");
  return context;
}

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

  void Start(uint16_t port);
  void Accept();
  void Adopt(tcp::socket socket);
  void Serve(tcp::socket socket, Connection* connection);
  void Close(tcp::socket& socket, Connection& connection, bool withReset);
  void Stop();

  const Handler handler;
  std::unique_ptr<asio::ssl::context> tls;  // set for a site that speaks TLS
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
  ConnectionResponder(Impl& site, tcp::socket& socket, asio::ssl::stream<tcp::socket&>* tls,
                      Connection& connection)
      : site_(site), socket_(socket), tls_(tls), connection_(connection) {}

  void send(const std::string& bytes) override {
    error_code error;
    if (tls_ != nullptr) {
      asio::write(*tls_, asio::buffer(bytes), error);
    } else {
      asio::write(socket_, asio::buffer(bytes), error);
    }
    if (error) failed_ = true;
  }

  bool sendFailed() const override { return failed_; }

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
  asio::ssl::stream<tcp::socket&>* tls_;
  Connection& connection_;
  bool failed_ = false;  // the handler's own thread only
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
  std::unique_ptr<asio::ssl::stream<tcp::socket&>> stream;
  bool open = true;
  if (tls) {
    stream = std::make_unique<asio::ssl::stream<tcp::socket&>>(socket, *tls);
    error_code error;
    stream->handshake(asio::ssl::stream_base::server, error);
    open = !error;  // a client that refuses the certificate ends here
  }
  std::string head;
  bool complete = false;
  char chunk[4096];
  while (open && !complete && head.size() < kMaxHeadBytes) {
    error_code error;
    const size_t n =
        stream ? stream->read_some(asio::buffer(chunk), error) : socket.read_some(asio::buffer(chunk), error);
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
    ConnectionResponder responder(*this, socket, stream.get(), *connection);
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
  impl_->Start(port);
}

LoopbackSite::LoopbackSite(Tls, Handler handler) : impl_(std::make_unique<Impl>(std::move(handler))) {
  impl_->tls = SelfSignedContext();
  impl_->Start(0);
}

void LoopbackSite::Impl::Start(uint16_t wanted) {
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), wanted);
  acceptor.open(endpoint.protocol());
  if (wanted != 0) acceptor.set_option(asio::socket_base::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen(asio::socket_base::max_listen_connections);
  port = acceptor.local_endpoint().port();
  Accept();
  acceptThread = std::thread([this] { io.run(); });
}

LoopbackSite::~LoopbackSite() { impl_->Stop(); }

uint16_t LoopbackSite::port() const { return impl_->port; }

std::string LoopbackSite::root() const {
  return (impl_->tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(impl_->port);
}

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
