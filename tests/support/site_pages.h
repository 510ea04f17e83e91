#pragma once
// The page forms that the tool reads, as the diagram site writes them, for the
// tests, the benchmarks and the sample site: hit lines and result pages that
// the result-list pattern picks the hits out of, and hit pages with the
// download link that the download-link pattern takes. All texts are GBK.

#include <string>
#include <utility>
#include <vector>

#include "runtime/core/text.h"

namespace testkit {

// One hit as a result page offers it: first the title, then the link as the
// page has it (the tool's row puts the site root before it).
using Hit = std::pair<Text, Text>;

// The indentation of the site's hit cells: ten spaces.
inline Text HitIndent() { return Text(10, ' '); }

// One hit's table cell: the indentation, the link in double quotes, the title
// up to "</a></td>". No line end.
inline Text HitCell(const Text& link, const Text& title, const Text& indent = HitIndent()) {
  return indent + "<td><a href=\"" + link + "\" target=\"_blank\">" + title + "</a></td>";
}

// A hit's line, its cell and the site's line end.
inline Text HitLine(const Hit& hit) { return HitCell(hit.second, hit.first) + "\r\n"; }

// `count` hits named after `tag`: title "图纸 <tag>-<j>", link "/soft/<tag>-<j>.html", j from 1.
inline std::vector<Hit> NumberedHits(const std::string& tag, int count) {
  std::vector<Hit> hits;
  hits.reserve(size_t(count));
  for (int j = 1; j <= count; ++j) {
    const std::string name = tag + "-" + std::to_string(j);
    hits.emplace_back(Gbk("图纸 ") + name, "/soft/" + name + ".html");
  }
  return hits;
}

// Lines that are close to a hit line but none: nine spaces, a tab in the
// indentation, upper-case tags, single quotes. (A line that opens a hit cell
// in full and then strays is no near miss: its link runs on to the next hit.)
inline Text NearMissLines() {
  return "         <td><a href=\"/soft/901.html\" target=\"_blank\">" + Gbk("九个空格") + "</a></td>\r\n" +
         "        \t<td><a href=\"/soft/902.html\" target=\"_blank\">" + Gbk("制表符缩进") + "</a></td>\r\n" +
         HitIndent() + "<TD><A HREF=\"/soft/903.html\" TARGET=\"_blank\">" + Gbk("大写标签") +
         "</A></TD>\r\n" + HitIndent() + "<td><a href='/soft/904.html' target='_blank'>" + Gbk("单引号") +
         "</a></td>\r\n";
}

// A result page: each hit on a table row of its own, then `after` (say, near
// misses) before the table ends.
inline Text ResultPage(const std::vector<Hit>& hits, const Text& after = {}) {
  Text page = "<html><body><table class=\"list\">\r\n";
  page.reserve(hits.size() * 96 + after.size() + 64);
  for (const Hit& hit : hits) page += "        <tr>\r\n" + HitLine(hit) + "        </tr>\r\n";
  return page + after + "</table></body></html>\r\n";
}

// About `bytes` of hit cells opened `openings` times over and never closed:
// the worst case for a backtracking engine, which tries each opening against
// the rest of the page.
inline Text UnclosedOpenings(size_t openings, size_t bytes) {
  const Text opening = HitIndent() + "<td><a href=\"";
  const size_t gap = bytes / openings;
  Text page;
  page.reserve(bytes + 64);
  while (page.size() < bytes) {
    page += opening;
    page += Text(gap > opening.size() ? gap - opening.size() : 1, 'x');
  }
  return page;
}

// A download link as a hit page has it: right after the download picture's
// self-closing tag. No line end.
inline Text DownloadLine(const Text& link, const Text& caption = Gbk("下载")) {
  return "<img src=\"/d.gif\" /><a href=\"" + link + "\" target=\"_blank\">" + caption + "</a>";
}

// A hit's page: its download link after the download picture, then a mirror
// link that the tool must not take.
inline Text HitPage(const Text& downloadLink) {
  return "<html><body><h1>" + Gbk("电路图") + "</h1>\r\n<div class=\"down\">" + DownloadLine(downloadLink) +
         "\r\n" + DownloadLine(downloadLink + "?mirror=2", Gbk("备用下载")) + "</div>\r\n</body></html>\r\n";
}

}  // namespace testkit
