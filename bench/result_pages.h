#pragma once
// Result pages of the diagram site's form, for benchmarks: the site's GBK hit
// lines (tests/support/site_pages.h) between near misses and filler, as a
// real result page has them.

#include <string>

#include "runtime/core/text.h"
#include "support/site_pages.h"

inline Text BenchResultPage(size_t hits, size_t bytes) {
  const Text title = Gbk("电源电路图纸 第");
  const Text nearMiss = testkit::HitCell("/near/miss", "x", Text(9, ' ')) + "\r\n";  // nine spaces
  const Text filler = "<tr><td class=\"c\">" + Gbk("说明文字，不是结果") + "</td></tr>\r\n";
  Text page = "<html><body><table>\r\n";
  page.reserve(bytes + 1024);
  const size_t perHit = hits ? bytes / hits : bytes;
  for (size_t i = 0; i < hits; ++i) {
    const size_t start = page.size();
    page += testkit::HitLine({title + std::to_string(i), "/soft/" + std::to_string(i) + ".html"});
    page += nearMiss;
    while (page.size() - start < perHit) page += filler;
  }
  page += "</table></body></html>\r\n";
  return page;
}

// A result page whose first hit line misses its "</a></td>": that hit's title
// runs on over about `titleBytes` of GBK table lines, to the end of the next
// hit line's title, which it swallows; `hits` - 1 whole hits follow. `hits`
// rows in all, the first with a title of megabytes.
inline Text BenchEndlessTitlePage(size_t hits, size_t titleBytes) {
  const Text filler = "        </tr><tr>\r\n" + testkit::HitIndent() + "<td class=\"c\">" +
                      Gbk("说明文字，不是结果") + "</td>\r\n";
  const Text closing = "</a></td>";
  const Text open = testkit::HitCell("/soft/open.html", Gbk("电源电路图纸 没有结束"));
  Text page = "<html><body><table>\r\n" + open.substr(0, open.size() - closing.size()) + "\r\n";
  page.reserve(titleBytes + hits * 80 + 1024);
  const size_t titleEnd = page.size() + titleBytes;
  while (page.size() < titleEnd) page += filler;
  page += testkit::HitLine({Gbk("被吞的标题"), "/soft/swallowed.html"});
  for (size_t i = 1; i < hits; ++i) {
    page += testkit::HitLine(
        {Gbk("电源电路图纸 第") + std::to_string(i), "/soft/" + std::to_string(i) + ".html"});
  }
  return page + "</table></body></html>\r\n";
}

// Openings of a hit line that never close: the worst case for a backtracking
// engine.
inline Text BenchHostilePage(size_t openings, size_t bytes) {
  return testkit::UnclosedOpenings(openings, bytes);
}

// The pages every extraction benchmark runs on, by number, and their names.
inline const char* const kBenchPageNames[] = {"60KB/50hits", "1MB/10000hits", "10MB/100000hits",
                                              "4MB/hostile"};

inline const Text& BenchPage(int which) {
  static const Text pages[] = {BenchResultPage(50, 60'000), BenchResultPage(10'000, 1'000'000),
                               BenchResultPage(100'000, 10'000'000), BenchHostilePage(5'000, 4'000'000)};
  return pages[which];
}
