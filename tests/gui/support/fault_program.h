#pragma once
// The built program as a process, for tests that close it in the middle of a
// misbehaving transfer. The program searches the site root it was built with,
// so such a test serves its loopback site on that root's port: it reads the
// root from the build's cache, and takes a lock on the port first, so that
// tests of this kind never serve it at the same time.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

namespace faulttest {

// The SITE_ROOT the build compiled into the program; "" when it cannot be read.
inline std::string BuiltSiteRoot(const std::string& buildDir) {
  std::ifstream cache(buildDir + "/CMakeCache.txt");
  const std::string key = "SITE_ROOT:STRING=";
  for (std::string line; std::getline(cache, line);) {
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  }
  return {};
}

// The port of a root "http://127.0.0.1:PORT" (or localhost); 0 for any other root.
inline uint16_t LoopbackPort(const std::string& root) {
  for (const std::string host : {"http://127.0.0.1:", "http://localhost:"}) {
    if (root.rfind(host, 0) != 0) continue;
    const std::string digits = root.substr(host.size());
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
      return 0;
    const long port = std::stol(digits);
    return port > 0 && port < 65536 ? uint16_t(port) : 0;
  }
  return 0;
}

// An exclusive lock on a port, between processes; released when it goes.
class PortLock final {
 public:
  explicit PortLock(uint16_t port)
      : fd_(open(("/tmp/diagram-search-site-" + std::to_string(port) + ".lock").c_str(), O_RDWR | O_CREAT,
                 0666)) {}
  ~PortLock() {
    if (fd_ >= 0) close(fd_);  // closing gives the lock up
  }
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

  // Waits for the lock at most that long.
  bool Acquire(std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (fd_ >= 0) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  int fd_;
};

}  // namespace faulttest
