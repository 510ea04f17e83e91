// Pattern matching on the tool's two fixed patterns, over small GBK pages.
#include "state/pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/entry_permit.h"
#include "search/patterns.h"
#include "state/globals.h"
#include "support/site_pages.h"

namespace {

using testkit::DownloadLine;
using testkit::HitCell;

const Text kIndent = testkit::HitIndent();

std::vector<std::pair<Text, Text>> Extract(const Text& pattern, const Text& page) {
  regex re;
  EXPECT_TRUE(re.compile(pattern));
  MatchList matches = SearchAll(re, page);
  std::vector<std::pair<Text, Text>> out;
  for (const SearchResult& m : matches) out.emplace_back(GroupText(m, page, 1), GroupText(m, page, 2));
  ReleaseMatchList(matches);
  EXPECT_TRUE(matches.empty());
  return out;
}

using Hits = std::vector<std::pair<Text, Text>>;

struct PageCase {
  const char* name;
  Text page;
  Hits expected;
};

TEST(ResultListPattern, TableOfPages) {
  const Text t1 = Gbk("电源电路图");
  const Text t2 = Gbk("功放");
  const PageCase cases[] = {
      {"one hit", "<table>\n" + HitCell("/a/1.html", t1) + "\n</table>", {{"/a/1.html", t1}}},
      {"hits in page order",
       HitCell("/1", t1) + "\n" + HitCell("/2", t2) + "\n" + HitCell("/3", "x"),
       {{"/1", t1}, {"/2", t2}, {"/3", "x"}}},
      {"two matches on one line", HitCell("/1", "a") + HitCell("/2", "b"), {{"/1", "a"}, {"/2", "b"}}},
      {"title over a line break kept whole", HitCell("/1", "line1\r\nline2"), {{"/1", "line1\r\nline2"}}},
      {"lazy groups stop at the first closing", HitCell("/1", "a") + "</a></td>", {{"/1", "a"}}},
      {"tags and references in the title stay", HitCell("/1", "<b>A&amp;B</b>"), {{"/1", "<b>A&amp;B</b>"}}},
      {"title runs to the first </a></td> after it",
       kIndent + "<td><a href=\"/1\" target=\"_blank\">a</a> b</a></td>",
       {{"/1", "a</a> b"}}},
      {"empty link is absent", HitCell("", "t"), {{"", "t"}}},
      {"empty title is absent", HitCell("/1", ""), {{"/1", ""}}},
      {"eleven spaces: a hit", HitCell("/1", "a", Text(11, ' ')), {{"/1", "a"}}},
      {"nine spaces: no hit", HitCell("/1", "a", Text(9, ' ')), {}},
      {"tab in the indent: no hit", HitCell("/1", "a", Text(9, ' ') + "\t"), {}},
      {"upper-case tags: no hit", kIndent + "<TD><A HREF=\"/1\" TARGET=\"_blank\">a</A></TD>", {}},
      {"single quotes: no hit", kIndent + "<td><a href='/1' target='_blank'>a</a></td>", {}},
      {"two spaces before target: no hit", kIndent + "<td><a href=\"/1\"  target=\"_blank\">a</a></td>", {}},
      {"empty page", "", {}},
      // The later pieces of the pattern stand inside the link too: each lazy
      // group still ends only at the first of its own piece after it.
      {"closing pieces inside the link", HitCell("/a</a></td>b", "t"), {{"/a</a></td>b", "t"}}},
      {"unclosed opening then a real hit",
       kIndent + "<td><a href=\"/broken\n" + HitCell("/2", "b"),
       {{"/broken\n" + kIndent + "<td><a href=\"/2", "b"}}},
  };
  for (const PageCase& c : cases) EXPECT_EQ(Extract(ResultListPattern(), c.page), c.expected) << c.name;
}

TEST(DownloadLinkPattern, TableOfPages) {
  const Text dl = Gbk("下载");
  auto link = [](const Text& href) { return DownloadLine(href); };
  const PageCase cases[] = {
      {"one link", "<p>" + link("http://d.example/f.rar") + "</p>", {{"http://d.example/f.rar", dl}}},
      {"several links, all found in order", link("/1") + link("/2"), {{"/1", dl}, {"/2", dl}}},
      {"link over two lines keeps its line break", link("/a\r\nb"), {{"/a\r\nb", dl}}},
      {"relative link stays relative", link("../x.zip"), {{"../x.zip", dl}}},
      {"no self-closing tag before: no match", "<a href=\"/1\" target=\"_blank\">x</a>", {}},
      {"blank between /> and <a: no match", "/> <a href=\"/1\" target=\"_blank\">x</a>", {}},
      {"after a tag that is not self-closing: no match",
       "<img src=\"/i.gif\"><a href=\"/1\" target=\"_blank\">x</a>",
       {}},
      {"closing piece inside the link", link("/a</a>b"), {{"/a</a>b", dl}}},
  };
  for (const PageCase& c : cases) EXPECT_EQ(Extract(DownloadLinkPattern(), c.page), c.expected) << c.name;
}

TEST(PatternObject, CompileReplacesThePatternAndReportsErrors) {
  regex re;
  EXPECT_TRUE(SearchAll(re, "text").empty());  // no pattern yet
  EXPECT_TRUE(re.compile("b+"));
  EXPECT_EQ(SearchAll(re, "abbcb").size(), 2u);
  EXPECT_FALSE(re.compile("(unclosed"));
  EXPECT_TRUE(SearchAll(re, "(unclosed").empty());
  EXPECT_TRUE(re.compile("AB", false));  // case-insensitive on request
  EXPECT_EQ(SearchAll(re, "ab Ab aB").size(), 3u);
  EXPECT_TRUE(re.compile("AB"));
  EXPECT_EQ(SearchAll(re, "ab Ab AB").size(), 1u);
}

// A pattern of another form is searched by Boost alone; where Boost gives up
// (its bound on matching effort), the matches found before it stay.
TEST(PatternObject, MatchesFoundBeforeTheEngineGivesUpStay) {
  regex re;
  ASSERT_TRUE(re.compile("x|(a*)*b"));
  const Text text = "x" + Text(40, 'a');
  MatchList m = SearchAll(re, text);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(GroupText(m[0], text, 0), "x");
}

TEST(PatternObject, GroupThatDidNotTakePartIsAbsent) {
  regex re;
  ASSERT_TRUE(re.compile("x(a)?(b)"));
  const Text text = "xb";
  MatchList m = SearchAll(re, text);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_FALSE(m[0].groups[1].tookPart);
  EXPECT_EQ(GroupText(m[0], text, 1), "");
  EXPECT_EQ(GroupText(m[0], text, 2), "b");
  EXPECT_EQ(GroupText(m[0], text, 0), "xb");
}

TEST(PatternObject, MatchesByteByByteOverGbk) {
  // 0xB5 0xE7 is one GBK character; the pattern "\xE7\xC2" straddles two
  // characters and still matches, as the engine treats bytes alone.
  regex re;
  ASSERT_TRUE(re.compile("\xE7\xC2"));
  EXPECT_EQ(SearchAll(re, "\xB5\xE7\xC2\xB7").size(), 1u);
}

// Pages on which plain Boost and SearchAll must give the same matches.
std::vector<Text> AgreementPages() {
  std::vector<Text> pages;
  pages.push_back(HitCell("/1", "a") + "\n" + HitCell("/2", "b\r\nc") + HitCell("", ""));
  pages.push_back(kIndent + "<td><a href=\"/x\" target=\"_blank\">no close\n" + HitCell("/y", "z"));
  pages.push_back(Text(30, ' ') + "<td><a href=\"" + HitCell("/q", "r"));
  pages.push_back(HitCell("/1", "a").substr(0, 40));  // cut in the middle
  std::mt19937 rng(7);
  const Text pieces[] = {kIndent,
                         "<td><a href=\"",
                         "\" target=\"_blank\">",
                         "</a></td>",
                         "</a>",
                         "/>",
                         "<a href=\"",
                         "x",
                         "\n",
                         "\xB5\xE7",
                         " "};
  for (int p = 0; p < 200; ++p) {
    Text page;
    const int n = 5 + int(rng() % 60);
    for (int i = 0; i < n; ++i) page += pieces[rng() % std::size(pieces)];
    pages.push_back(page);
  }
  return pages;
}

bool SameMatches(const MatchList& a, const MatchList& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].groups.size() != b[i].groups.size()) return false;
    for (size_t g = 0; g < a[i].groups.size(); ++g) {
      const auto& x = a[i].groups[g];
      const auto& y = b[i].groups[g];
      if (x.tookPart != y.tookPart || x.offset != y.offset || x.length != y.length) return false;
    }
  }
  return true;
}

TEST(SearchAll, AgreesWithPlainBoostOnEveryPage) {
  for (const Text* pattern : {&ResultListPattern(), &DownloadLinkPattern()}) {
    regex re;
    ASSERT_TRUE(re.compile(*pattern));
    int index = 0;
    for (const Text& page : AgreementPages()) {
      EXPECT_TRUE(SameMatches(SearchAll(re, page), SearchAllPlain(re, page))) << "page " << index;
      ++index;
    }
  }
}

// Thousands of openings that never close, after one whole hit: plain Boost
// backtracks over the rest of the page for each of them.
Text HostilePage(size_t openings, size_t bytes) {
  return HitCell("/first", "kept") + testkit::UnclosedOpenings(openings, bytes);
}

TEST(SearchAll, StaysLinearOnHostilePagesAndKeepsWhatPlainBoostFinds) {
  regex re;
  ASSERT_TRUE(re.compile(ResultListPattern()));
  // Small enough for plain Boost to finish: both agree.
  const Text small = HostilePage(300, 60'000) + HitCell("/after", "x");
  EXPECT_TRUE(SameMatches(SearchAll(re, small), SearchAllPlain(re, small)));
  // Large: plain Boost gives up or takes seconds. Ours finds the hit before
  // the openings, the real hit at the end (whose link then spans from the
  // first unclosed opening, as Perl's rules say), and returns.
  const Text big = HostilePage(5'000, 4'000'000) + HitCell("/after", "x");
  MatchList matches = SearchAll(re, big);
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(GroupText(matches[0], big, 1), "/first");
  EXPECT_EQ(GroupText(matches[1], big, 2), "x");
}

TEST(SearchAll, AnyBytesGiveHitsOrNoneWithoutCrashing) {
  std::mt19937 rng(11);
  Text noise(2'000'000, '\0');
  for (char& c : noise) c = char(rng() % 255 + 1);
  for (const Text* pattern : {&ResultListPattern(), &DownloadLinkPattern()}) {
    regex re;
    ASSERT_TRUE(re.compile(*pattern));
    EXPECT_NO_THROW(SearchAll(re, noise));
  }
}

// Workers compile into the one shared object in turn; the permit keeps each
// compile, search all and group text together.
TEST(SharedPattern, ThreadsTakeTurnsUnderThePermit) {
  EntryPermit permit;
  permit.Create();
  regex shared;
  const Text resultPage = HitCell("/1", "a") + HitCell("/2", "b");
  const Text hitPage = "/><a href=\"/dl\" target=\"_blank\">x</a>";
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        PermitHold hold(permit);
        ASSERT_TRUE(hold.held());
        const bool search = (t + i) % 2 == 0;
        shared.compile(search ? ResultListPattern() : DownloadLinkPattern());
        const Text& page = search ? resultPage : hitPage;
        MatchList m = SearchAll(shared, page);
        if (m.size() != (search ? 2u : 1u) || GroupText(m[0], page, 1) != (search ? "/1" : "/dl")) ++wrong;
        ReleaseMatchList(m);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(EntryPermit, ClosedPermitGrantsNothing) {
  EntryPermit permit;
  EXPECT_FALSE(permit.Enter());  // before it is created
  permit.Create();
  ASSERT_TRUE(permit.Enter());
  std::atomic<bool> deleted{false};
  std::thread closer([&] {
    permit.Delete();  // waits for the holder
    deleted = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(deleted.load());
  permit.Leave();
  closer.join();
  EXPECT_TRUE(deleted.load());
  EXPECT_FALSE(permit.Enter());
  permit.Delete();  // a deleted permit is left alone
}

}  // namespace
