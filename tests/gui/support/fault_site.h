#pragma once
// Pages and answers of a misbehaving diagram site, for the fault tests: result
// pages in the site's form, hit pages, pages of random bytes and pages made to
// wear out the patterns, and a port where nobody listens.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/text.h"
#include "support/loopback_site.h"

namespace faulttest {

// A hit row as the tool should show it: the title, and the link as the page
// has it (the row's link is the site root followed by it).
using Hit = std::pair<Text, Text>;

inline Text HitLine(const Hit& hit) {
  return Text(10, ' ') + "<td><a href=\"" + hit.second + "\" target=\"_blank\">" + hit.first +
         "</a></td>\r\n";
}

// `count` hits named after `tag`: title "图纸 <tag>-<j>", link "/soft/<tag>-<j>.html".
inline std::vector<Hit> Hits(const std::string& tag, int count) {
  std::vector<Hit> hits;
  hits.reserve(size_t(count));
  for (int j = 1; j <= count; ++j) {
    const std::string name = tag + "-" + std::to_string(j);
    hits.emplace_back(Gbk("图纸 ") + name, "/soft/" + name + ".html");
  }
  return hits;
}

inline Text ResultPage(const std::vector<Hit>& hits) {
  Text page = "<html><body><table>\r\n";
  page.reserve(hits.size() * 80 + 64);
  for (const Hit& hit : hits) page += "        <tr>\r\n" + HitLine(hit) + "        </tr>\r\n";
  return page + "</table></body></html>\r\n";
}

// A hit page whose download link stands after the download picture.
inline Text HitPage(const Text& downloadLink) {
  return "<html><body><div class=\"down\"><img src=\"/d.gif\" /><a href=\"" + downloadLink +
         "\" target=\"_blank\">" + Gbk("下载") + "</a></div></body></html>\r\n";
}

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
