#pragma once
// Pages and answers of a misbehaving diagram site, for the fault tests: the
// site's own page forms, pages of random bytes, response heads, and a port
// where nobody listens.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/text.h"
#include "support/loopback_site.h"
#include "support/site_pages.h"

namespace faulttest {

// The site's page forms come from the kit; the fault tests name them here.
using testkit::Hit;
using testkit::HitLine;
using testkit::HitPage;
using testkit::ResultPage;

// `count` hits named after `tag`: title "图纸 <tag>-<j>", link "/soft/<tag>-<j>.html".
inline std::vector<Hit> Hits(const std::string& tag, int count) { return testkit::NumberedHits(tag, count); }

// Pseudo-random bytes from a fixed seed; with `noNul` never a NUL byte.
inline Text RandomBytes(size_t count, uint32_t seed, bool noNul = true) {
  Text bytes;
  bytes.reserve(count);
  uint32_t state = seed;
  while (bytes.size() < count) {
    state = state * 1664525u + 1013904223u;
    const char byte = char(state >> 24);
    if (noNul && byte == '\0') continue;
    bytes += byte;
  }
  return bytes;
}

// The response head of a page of `length` bytes.
inline std::string Head(size_t length) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(length) +
         "\r\nConnection: close\r\n\r\n";
}

// A port on 127.0.0.1 where nobody listens: one the system gave a site that is gone again.
inline uint16_t ClosedPort() {
  testsite::LoopbackSite gone([](const testsite::Request&, testsite::Responder&) {});
  return gone.port();
}

}  // namespace faulttest
