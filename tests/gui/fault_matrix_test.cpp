// A misbehaving diagram site against the real window: refused connections,
// transfers cut off or stalled, huge pages, pages of random bytes, redirect
// loops, pages made to wear out the patterns, and a flood of overlapping
// searches and choices. Each ends with the tool's own outcome (the hits that
// arrived, the no-hit box, the balloon), nothing lost or mixed up, and a
// window that kept answering throughout. Then the same faults once more with
// the built program, closed in the middle of each: it ends with code 0.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gui/support/fault_program.h"
#include "gui/support/fault_site.h"
#include "gui/support/fault_window.h"
#include "gui/support/program_outcome.h"
#include "gui/support/x_display.h"
#include "search/balloon_markup.h"
#include "search/page_fetch.h"
#include "state/settings.h"
#include "support/loopback_site.h"
#include "ui/main_window_port.h"

namespace {

using faulttest::FaultWindowTest;
using faulttest::Head;
using faulttest::Hit;
using faulttest::HitLine;
using faulttest::Hits;
using faulttest::ResultPage;
using testsite::Request;
using testsite::Responder;
using namespace std::chrono_literals;

// The longest the window may go without answering while a fault runs its
// course: well below the time that the slow faults (a stall, the paced huge
// page) take, which would show in full if they held up the UI thread.
constexpr qint64 kLongestGapMs = 500;

const PageFetchTimeouts kShortTimeouts{2, 1};  // a stall: one second without a byte

// A fetch that is sent round in circles gives up well before this many requests.
constexpr size_t kMostRequestsOfALoop = 32;

// Compares the grid's hit rows with the hits expected, the links with the site
// root before them; names the first row that differs rather than printing all.
void ExpectRows(const std::vector<Hit>& rows, const std::vector<Hit>& expected, const Text& root) {
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].first, expected[i].first) << "title of hit row " << i + 1;
    ASSERT_EQ(rows[i].second, root + expected[i].second) << "link of hit row " << i + 1;
  }
}

// ---------------------------------------------------------------- searches

struct SearchScenario {
  testsite::Handler handler;  // none: nobody listens at the site root
  std::vector<Hit> rows;      // what the grid shows at the end
  bool noHitBox = false;
  bool shortTimeouts = false;
  size_t maxRequests = 1;
};

struct SearchCase {
  const char* name;
  SearchScenario (*make)();
};
void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

SearchScenario Refused() {
  SearchScenario refused;
  refused.noHitBox = true;
  return refused;
}

// The site sends half its page, the cut falling inside the 16th hit's line, then resets.
SearchScenario ResetMidBody() {
  const std::vector<Hit> hits = Hits("cut", 30);
  const Text page = ResultPage(hits);
  const size_t cut = page.find(HitLine(hits[15])) + 25;
  return {[page, cut](const Request&, Responder& r) {
            r.send(Head(page.size()) + page.substr(0, cut));
            r.stall(300ms);  // the bytes are read before the reset
            r.reset();
          },
          {hits.begin(), hits.begin() + 15}};
}

SearchScenario StallMidBody() {
  const std::vector<Hit> hits = Hits("slow", 20);
  const Text page = ResultPage(hits);
  const size_t cut = page.find(HitLine(hits[10]));
  SearchScenario stall{[page, cut](const Request&, Responder& r) {
                         r.send(Head(page.size()) + page.substr(0, cut));
                         r.stall(60s);
                       },
                       {hits.begin(), hits.begin() + 10}};
  stall.shortTimeouts = true;
  return stall;
}

SearchScenario StallFromTheStart() {
  SearchScenario stall{[](const Request&, Responder& r) { r.stall(60s); }, {}};
  stall.noHitBox = true;
  stall.shortTimeouts = true;
  return stall;
}

// 100 MB: a hit at the start, one in the middle and one at the very end,
// between lines that only look like hits. Sent as it is made, a megabyte at a
// time, so that only the tool holds the whole page, and over two seconds.
SearchScenario HundredMegabytes() {
  const std::vector<Hit> hits = Hits("big", 3);
  constexpr size_t kChunks = 100;
  constexpr size_t kChunk = 1 << 20;
  Text filler;
  while (filler.size() < kChunk) {
    filler += "         <td><a href=\"/near\" target=\"_blank\">x</a></td>\r\n";  // nine spaces
    filler += "<tr><td class=\"c\">" + Gbk("说明文字") + "</td></tr>\r\n";
  }
  filler.resize(kChunk);
  const size_t length =
      kChunks * kChunk + HitLine(hits[0]).size() + HitLine(hits[1]).size() + HitLine(hits[2]).size();
  return {[hits, filler, length](const Request&, Responder& r) {
            r.send(Head(length) + HitLine(hits[0]));
            for (size_t i = 0; i < kChunks; ++i) {
              if (i == kChunks / 2) r.send(HitLine(hits[1]));
              r.send(filler);
              r.stall(20ms);
            }
            r.send(HitLine(hits[2]));
          },
          hits};
}

SearchScenario FiftyThousandHits() {
  const std::vector<Hit> hits = Hits("many", 50'000);
  const Text page = ResultPage(hits);
  return {[page](const Request&, Responder& r) { r.respond(200, page); }, hits};
}

// Random bytes with a hit of random bytes in them, a NUL byte, and a hit
// after the NUL, where the page's text has ended.
SearchScenario RandomBytes() {
  const Hit random{faulttest::RandomBytes(40, 7), faulttest::RandomBytes(40, 8)};
  const Hit late{"late", "/soft/late.html"};
  const Text page = faulttest::RandomBytes(64 << 10, 1) + HitLine(random) +
                    faulttest::RandomBytes(64 << 10, 2) + std::string(1, '\0') +
                    faulttest::RandomBytes(1 << 10, 3) + HitLine(late);
  return {[page](const Request&, Responder& r) { r.respond(200, page); }, {random}};
}

// Every answer sends the tool back to where it came from.
SearchScenario RedirectLoop() {
  SearchScenario loop{[](const Request& request, Responder& r) {
                        r.respond(302, "", {{"Location", request.target}});
                      },
                      {}};
  loop.noHitBox = true;
  loop.maxRequests = kMostRequestsOfALoop;
  return loop;
}

// Openings of a hit line that never close, after one whole hit; with
// `closedAtLast` a second hit ends the page, and the lazy link of a match that
// begins at the first opening runs all the way to it.
SearchScenario Hostile(bool closedAtLast) {
  const Hit first{"first", "/soft/first.html"};
  const Hit last{"last", "/soft/last.html"};
  const Text opening = Text(10, ' ') + "<td><a href=\"";
  Text openings;
  for (int i = 0; i < 100'000; ++i) openings += opening + "xxxxxxxxxxxxxxxxxxxx";
  Text page = HitLine(first) + openings;
  std::vector<Hit> rows{first};
  if (closedAtLast) {
    page += HitLine(last);
    const size_t linkStart = HitLine(first).size() + opening.size();
    rows.push_back({"last", page.substr(linkStart, page.find("\" target=", linkStart) - linkStart)});
  }
  return {[page](const Request&, Responder& r) { r.respond(200, page); }, rows};
}
SearchScenario HostileNeverClosed() { return Hostile(false); }
SearchScenario HostileClosedAtLast() { return Hostile(true); }

class SearchFault : public FaultWindowTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchFault, EndsWithTheHitsThatArrivedAndAWindowThatKeptAnswering) {
  const SearchScenario scenario = GetParam().make();
  std::unique_ptr<testsite::LoopbackSite> site;
  if (scenario.handler) {
    site = std::make_unique<testsite::LoopbackSite>(scenario.handler);
    SiteRoot = site->root();
  } else {
    SiteRoot = "http://127.0.0.1:" + std::to_string(faulttest::ClosedPort());
  }
  if (scenario.shortTimeouts) SetPageFetchTimeouts(kShortTimeouts);

  faulttest::UiPulse pulse;
  Search("fault");
  EXPECT_EQ(MainStatusBar().PaneText(1), WaitingText());
  if (scenario.noHitBox) {
    ASSERT_TRUE(guitest::WaitUntil([] { return guitest::OpenMessageBox() != nullptr; }, 30000))
        << "no no-hit box";
    EXPECT_EQ(MainStatusBar().PaneText(1), WaitingText()) << "the box comes before the completion text";
    ExpectTakesInput();
    guitest::OpenMessageBox()->close();
  }
  ASSERT_TRUE(WaitForPane1(CompletionText())) << "the search never ended";
  EXPECT_EQ(guitest::OpenMessageBox(), nullptr);
  ExpectRows(Rows(), scenario.rows, SiteRoot);
  EXPECT_LT(pulse.LongestGapMs(), kLongestGapMs) << "the window stopped answering";
  ExpectTakesInput();
  if (site) {
    EXPECT_LE(site->requestCount(), scenario.maxRequests);
  }
}

INSTANTIATE_TEST_SUITE_P(Site, SearchFault,
                         ::testing::Values(SearchCase{"ConnectionRefused", Refused},
                                           SearchCase{"ResetMidBody", ResetMidBody},
                                           SearchCase{"StallMidBody", StallMidBody},
                                           SearchCase{"StallFromTheStart", StallFromTheStart},
                                           SearchCase{"HundredMegabytePage", HundredMegabytes},
                                           SearchCase{"FiftyThousandHits", FiftyThousandHits},
                                           SearchCase{"RandomBytes", RandomBytes},
                                           SearchCase{"RedirectLoop", RedirectLoop},
                                           SearchCase{"HostileNeverClosed", HostileNeverClosed},
                                           SearchCase{"HostileClosedAtLast", HostileClosedAtLast}),
                         [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------------- choices

constexpr char kChosenLink[] = "/soft/chosen.html";

struct ChoiceScenario {
  testsite::Handler hitPage;   // the answer for the chosen hit's page
  std::optional<Text> link;    // the download link the balloon offers; none: the failure balloon
  bool siteGoneFirst = false;  // the site is gone before the choice: connection refused
  bool shortTimeouts = false;
};

struct ChoiceCase {
  const char* name;
  ChoiceScenario (*make)();
};
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

const Text kDownload = "http://dl.example/down/chosen.rar";

ChoiceScenario ChoiceRefused() {
  ChoiceScenario refused;
  refused.siteGoneFirst = true;
  return refused;
}

ChoiceScenario ChoiceResetAfterTheLink() {
  const Text page = faulttest::HitPage(kDownload) + Text(4096, 'x');
  const size_t cut = page.find("</div>");
  return {[page, cut](const Request&, Responder& r) {
            r.send(Head(page.size()) + page.substr(0, cut));
            r.stall(300ms);
            r.reset();
          },
          kDownload};
}

ChoiceScenario ChoiceStallBeforeTheLink() {
  const Text page = faulttest::HitPage(kDownload);
  ChoiceScenario stall{[page](const Request&, Responder& r) {
                         r.send(Head(page.size()) + page.substr(0, 20));
                         r.stall(60s);
                       },
                       std::nullopt};
  stall.shortTimeouts = true;
  return stall;
}

ChoiceScenario ChoiceRedirectLoop() {
  return {[](const Request& request, Responder& r) {
            r.respond(302, "", {{"Location", request.target}});
          },
          std::nullopt};
}

// A download link of random bytes among random bytes: the balloon carries it whole.
ChoiceScenario ChoiceRandomBytes() {
  const Text link = faulttest::RandomBytes(200, 11);
  const Text page =
      faulttest::RandomBytes(32 << 10, 12) + faulttest::HitPage(link) + faulttest::RandomBytes(32 << 10, 13);
  return {[page](const Request&, Responder& r) { r.respond(200, page); }, link};
}

// Openings of the download link's form that never close; the first whole link comes after them.
ChoiceScenario ChoiceHostile() {
  Text openings;
  for (int i = 0; i < 100'000; ++i) openings += "<img src=\"/d.gif\" /><a href=\"yyyy";
  const Text page = openings + faulttest::HitPage(kDownload);
  const size_t start = std::string("<img src=\"/d.gif\" /><a href=\"").size();
  return {[page](const Request&, Responder& r) { r.respond(200, page); },
          page.substr(start, page.find("\" target=", start) - start)};
}

class ChoiceFault : public FaultWindowTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ChoiceFault, EndsWithTheBalloonOfWhatArrivedAndAWindowThatKeptAnswering) {
  ChoiceScenario scenario = GetParam().make();
  const Hit chosen{"chosen", kChosenLink};
  auto site = std::make_unique<testsite::LoopbackSite>([&](const Request& request, Responder& r) {
    if (request.target.rfind("/search.asp?", 0) == 0) {
      r.respond(200, ResultPage({chosen}));
    } else if (request.target == kChosenLink && scenario.hitPage) {
      scenario.hitPage(request, r);
    } else {
      r.respond(404, "not here");
    }
  });
  SiteRoot = site->root();
  Search("choice");
  ASSERT_TRUE(WaitForPane1(CompletionText()));
  ASSERT_EQ(Rows().size(), 1u);
  if (scenario.siteGoneFirst) site.reset();
  if (scenario.shortTimeouts) SetPageFetchTimeouts(kShortTimeouts);

  faulttest::UiPulse pulse;
  PressRow(1);  // makes the hit the current row
  PressRow(1);  // chooses it
  EXPECT_EQ(MainStatusBar().PaneText(1), FetchingText());
  ASSERT_TRUE(guitest::WaitUntil(
      [] { return DownloadBalloon().IsShown() && MainStatusBar().PaneText(1).empty(); }, 30000))
      << "the choice never ended";
  const std::optional<Text> offered = BalloonLink();
  ASSERT_TRUE(offered.has_value());
  EXPECT_EQ(*offered, scenario.link ? MarkupForm(*scenario.link) : Text()) << "the balloon's link";
  EXPECT_LT(pulse.LongestGapMs(), kLongestGapMs) << "the window stopped answering";
  ExpectTakesInput();
  EXPECT_FALSE(DownloadBalloon().IsShown()) << "a key press dismisses the balloon";
  if (site) {
    EXPECT_LE(site->requestCount(), 1 + kMostRequestsOfALoop);
  }
}

INSTANTIATE_TEST_SUITE_P(Site, ChoiceFault,
                         ::testing::Values(ChoiceCase{"ConnectionRefused", ChoiceRefused},
                                           ChoiceCase{"ResetAfterTheLink", ChoiceResetAfterTheLink},
                                           ChoiceCase{"StallBeforeTheLink", ChoiceStallBeforeTheLink},
                                           ChoiceCase{"RedirectLoop", ChoiceRedirectLoop},
                                           ChoiceCase{"RandomBytes", ChoiceRandomBytes},
                                           ChoiceCase{"HostileOpenings", ChoiceHostile}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------ overlapping searches and choices

// "s<i>" from a search's target, -1 for none.
int SearchNumber(const std::string& target) {
  const std::string key = "keyword=s";
  const size_t at = target.find(key);
  return at == std::string::npos ? -1 : std::atoi(target.c_str() + at + key.size());
}

Text DownloadLinkFor(const std::string& hitName) { return "http://dl.example/down/" + hitName + ".rar"; }

// What the grid went through, change by change, as its model reports it on
// the UI thread: a row inserted with its title, a link set, rows removed.
class GridLog final {
 public:
  struct Change {
    enum class Kind { kInsert, kLink, kRemove } kind;
    int row;
    Text text;
  };

  explicit GridLog(EGrid& grid) : grid_(grid) {
    QAbstractItemModel* model = grid.model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &guard_,
                     [this](const QModelIndex&, int first, int last) {
                       for (int row = first; row <= last; ++row)
                         changes_.push_back({Change::Kind::kInsert, row, grid_.CellData(row, 0)});
                     });
    QObject::connect(model, &QAbstractItemModel::dataChanged, &guard_,
                     [this](const QModelIndex& from, const QModelIndex& to) {
                       for (int row = from.row(); row <= to.row(); ++row) {
                         if (from.column() <= 1 && to.column() >= 1)
                           changes_.push_back({Change::Kind::kLink, row, grid_.CellData(row, 1)});
                       }
                     });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &guard_,
                     [this](const QModelIndex&, int first, int) {
                       changes_.push_back({Change::Kind::kRemove, first, {}});
                     });
  }
  const std::vector<Change>& changes() const { return changes_; }

 private:
  EGrid& grid_;
  QObject guard_;  // the connections end with the log
  std::vector<Change> changes_;
};

// The answer and hit numbers of a hit named "a<n>-<j>" in its link; false for any other link.
bool HitNumbers(const Text& link, int& n, int& j) {
  char end = 0;
  return std::sscanf(link.c_str() + SiteRoot.size(), "/soft/a%d-%d.htm%c", &n, &j, &end) == 3 && end == 'l' &&
         link.compare(0, SiteRoot.size(), SiteRoot) == 0;
}

using OverlapTest = FaultWindowTest;

TEST_F(OverlapTest, HundredSearchesAndChoicesKeepEveryRowWholeAndInOrder) {
  constexpr int kSearches = 100;
  constexpr int kHitsEach = 100;
  // Each answer has hits of its own, "a<n>-<j>": the n-th answer, the j-th hit.
  std::atomic<int> answers{0};
  std::set<Text> hitLinks;  // every link a result page offers
  for (int n = 1; n <= kSearches; ++n) {
    for (const Hit& hit : Hits("a" + std::to_string(n), kHitsEach)) hitLinks.insert(hit.second);
  }
  std::mutex chosenMutex;
  std::vector<std::string> chosenTargets;
  testsite::LoopbackSite site([&](const Request& request, Responder& r) {
    if (request.target.rfind("/search.asp?", 0) == 0) {
      const int n = ++answers;
      // Answers go out in bursts, on every 30 ms of the clock, so that many
      // workers hand their rows over at the same moment, and the answers of
      // a burst overtake each other.
      const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now().time_since_epoch());
      r.stall(30ms - now % 30ms + std::chrono::milliseconds(n % 3));
      r.respond(200, ResultPage(Hits("a" + std::to_string(n), kHitsEach)));
      return;
    }
    {
      std::lock_guard lock(chosenMutex);
      chosenTargets.push_back(request.target);
    }
    const std::string name =
        request.target.substr(6, request.target.size() - 6 - 5);  // "/soft/" name ".html"
    r.stall(std::chrono::milliseconds(request.target.size() % 10));
    r.respond(200, faulttest::HitPage(DownloadLinkFor(name)));
  });
  SiteRoot = site.root();
  testkit::WindowRecorder& recorder = guitest::WindowRecorderInFront();
  recorder.Install();
  GridLog log(ResultGrid());

  faulttest::UiPulse pulse;
  int accepted = 0;  // presses on a current hit row: each starts a choice
  for (int i = 0; i < kSearches; ++i) {
    Search("s" + std::to_string(i));
    QTest::qWait(2);
    // Now and then a hit is chosen while searches still run: a first press
    // makes a row current, the next one chooses it. The presses wait for a
    // hit row to be there, however slowly a loaded machine brings the first.
    for (int press = 0; press < 2 && i % 3 == 0; ++press) {
      if (!guitest::WaitUntil([] { return ResultGrid().RowCount() > 1; }, 20000)) break;
      if (ResultGrid().CurrentRow() >= 1) ++accepted;
      PressRow(1 + (i + press) % std::min(ResultGrid().RowCount() - 1, 10));
    }
  }
  using Kind = testkit::HandOver::Kind;
  ASSERT_TRUE(guitest::WaitUntil(
      [&] {
        return recorder.Count(Kind::kPane, CompletionText()) == kSearches &&
               recorder.Count(Kind::kPopUp) == accepted;
      },
      60000))
      << "not every search and choice came to its end";
  ASSERT_TRUE(guitest::WaitUntil([] { return MainWindowPort::Instance().PendingCount() == 0; }));
  QTest::qWait(20);
  EXPECT_GT(accepted, 0);
  EXPECT_EQ(recorder.Count(Kind::kBox), 0);

  // Every row goes in with its own link, title and link of one match, and
  // every search's hits all go in, in page order: none lost, none mixed up.
  std::map<int, std::vector<int>> inserted;  // answer number -> hit numbers, in the order they went in
  const std::vector<GridLog::Change>& changes = log.changes();
  for (size_t k = 0; k < changes.size(); ++k) {
    if (changes[k].kind != GridLog::Change::Kind::kInsert) continue;
    ASSERT_LT(k + 1, changes.size());
    const GridLog::Change& link = changes[k + 1];
    ASSERT_TRUE(link.kind == GridLog::Change::Kind::kLink && link.row == changes[k].row)
        << "row " << changes[k].row << " went in without its link";
    int n = -1;
    int j = -1;
    ASSERT_TRUE(HitNumbers(link.text, n, j)) << link.text;
    ASSERT_EQ(changes[k].text, Gbk("图纸 a") + std::to_string(n) + "-" + std::to_string(j))
        << "title and link of one match";
    inserted[n].push_back(j);
  }
  std::vector<int> allHits(kHitsEach);
  for (int j = 0; j < kHitsEach; ++j) allHits[size_t(j)] = j + 1;
  ASSERT_EQ(inserted.size(), size_t(kSearches));
  for (const auto& [n, hits] : inserted) EXPECT_EQ(hits, allHits) << "the hits of answer " << n;
  // What the grid holds at the end is whole, too.
  for (const Hit& row : Rows()) {
    int n = -1;
    int j = -1;
    ASSERT_TRUE(HitNumbers(row.second, n, j)) << row.second;
    EXPECT_EQ(row.first, Gbk("图纸 a") + std::to_string(n) + "-" + std::to_string(j));
  }

  // Every hit page fetched is one a result page offered; every balloon offers that page's link.
  std::set<Text> offeredDownloads;
  for (const Text& link : hitLinks) {
    offeredDownloads.insert(LinkMarkup(DownloadLinkFor(link.substr(6, link.size() - 11))));
  }
  {
    std::lock_guard lock(chosenMutex);
    for (const std::string& target : chosenTargets) EXPECT_TRUE(hitLinks.count(target)) << target;
  }
  for (const testkit::HandOver& h : recorder.Record()) {
    if (h.kind == Kind::kPopUp && h.text != FailureMarkup()) {
      EXPECT_TRUE(offeredDownloads.count(h.text)) << h.text;
    }
  }
  EXPECT_LT(pulse.LongestGapMs(), kLongestGapMs) << "the window stopped answering";
  ExpectTakesInput();
}

// A quick succession of searches: a worker that starts late must not take
// the URL of a later search (the earlier keyword lost, the later twice).
TEST_F(OverlapTest, EveryKeywordOfAQuickSuccessionReachesTheSite) {
  constexpr int kSearches = 20;
  std::mutex mutex;
  std::multiset<int> searched;
  testsite::LoopbackSite site([&](const Request& request, Responder& r) {
    {
      std::lock_guard lock(mutex);
      searched.insert(SearchNumber(request.target));
    }
    r.respond(200, ResultPage(Hits("k", 1)));
  });
  SiteRoot = site.root();
  testkit::WindowRecorder& recorder = guitest::WindowRecorderInFront();
  recorder.Install();
  for (int i = 0; i < kSearches; ++i) Search("s" + std::to_string(i));  // Enter, twenty times over
  ASSERT_TRUE(
      guitest::WaitUntil([&] { return recorder.Count(testkit::HandOver::Kind::kPane) == kSearches; }));
  std::multiset<int> expected;
  for (int i = 0; i < kSearches; ++i) expected.insert(i);
  std::lock_guard lock(mutex);
  EXPECT_EQ(searched, expected);
}

// ------------------------------------------------------ a title that never ends

// A hit line that misses its "</a></td>": its title runs on over 20 MB of the
// page, line breaks, cells and all, up to the end of the next hit's title.
// The row keeps that title whole, and the window shows the rows and keeps
// answering while it paints, selects, scrolls past and copies that row, and
// closes on Esc at once.
using EndlessTitleTest = FaultWindowTest;

TEST_F(EndlessTitleTest, KeepsTheTitleWholeAndAWindowThatKeepsAnswering) {
  const Hit first{"first", "/soft/first.html"};
  const Hit next{Gbk("下一个"), "/soft/next.html"};
  const Hit after{"after", "/soft/after.html"};
  const Text opening = Text(10, ' ') + "<td><a href=\"/soft/open.html\" target=\"_blank\">";
  Text page = HitLine(first) + opening + Gbk("开关电源电路图") + "\r\n";
  while (page.size() < (20u << 20))
    page += "        </tr><tr>\r\n          <td class=\"c\">" + Gbk("说明文字，没有结束的标题") + "</td>\r\n";
  page += HitLine(next) + HitLine(after);
  const size_t titleStart = HitLine(first).size() + opening.size();
  const Text title = page.substr(titleStart, page.find("</a></td>", titleStart) - titleStart);
  testsite::LoopbackSite site([&page](const Request& request, Responder& r) {
    if (request.target.rfind("/search.asp?", 0) == 0) {
      r.respond(200, page);
    } else {
      r.respond(404, "not here");
    }
  });
  SiteRoot = site.root();

  faulttest::UiPulse pulse;
  Search("endless");
  ASSERT_TRUE(WaitForPane1(CompletionText())) << "the search never ended";
  ExpectRows(Rows(), {first, {title, "/soft/open.html"}, after}, SiteRoot);

  EGrid& grid = ResultGrid();
  grid.viewport()->repaint();
  PressRow(2);  // current and selected: painted again in the selection colour
  PressRow(2);  // a choice of it, whose site answers 404
  QTest::keyClick(&grid, Qt::Key_Down);
  QTest::keyClick(&grid, Qt::Key_Up);
  QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
  grid.viewport()->repaint();
  EXPECT_EQ(grid.CurrentRow(), 2);
  EXPECT_EQ(grid.CellData(2, 0), title);
  EXPECT_LT(pulse.LongestGapMs(), kLongestGapMs) << "the window stopped answering";
  ExpectTakesInput();

  QTest::keyClick(window_, Qt::Key_Escape);
  EXPECT_TRUE(guitest::WaitUntil([this] { return window_.isNull(); }, 2000))
      << "Esc did not close the window";
  EXPECT_LT(pulse.LongestGapMs(), kLongestGapMs) << "the window stopped answering while it closed";
}

// ------------------------------------------- the program closed in the middle

// How far a fault has gone, counted by the site as it misbehaves.
using Progress = std::shared_ptr<std::atomic<int>>;

struct Midway {
  testsite::Handler handler;  // none: nobody listens
  int closeAt = 1;            // progress at which the window is closed; 0: once the no-hit box shows
  bool flood = false;         // a hundred searches and a few presses instead of one search
};

struct ProcessCase {
  const char* name;
  Midway (*make)(const Progress&);
};
void PrintTo(const ProcessCase& c, std::ostream* out) { *out << c.name; }

Midway MidwayRefused(const Progress&) { return {nullptr, 0}; }

Midway MidwayReset(const Progress& progress) {
  const Text page = ResultPage(Hits("cut", 30));
  return {[page, progress](const Request&, Responder& r) {
    r.send(Head(page.size()) + page.substr(0, page.size() / 2));
    r.stall(300ms);
    r.reset();
    ++*progress;
  }};
}

Midway MidwayStall(const Progress& progress) {
  const Text page = ResultPage(Hits("slow", 20));
  return {[page, progress](const Request&, Responder& r) {
    r.send(Head(page.size()) + page.substr(0, page.size() / 2));
    ++*progress;
    r.stall(60s);
  }};
}

// 100 MB at a megabyte every 10 ms: closed after the first 20.
Midway MidwayHundredMegabytes(const Progress& progress) {
  return {[progress](const Request&, Responder& r) {
            const Text chunk(1 << 20, 'x');
            r.send(Head(100 * chunk.size()) + HitLine(Hit{"big", "/soft/big.html"}));
            for (int i = 0; i < 100; ++i) {
              r.send(chunk);
              ++*progress;
              r.stall(10ms);
            }
          },
          20};
}

// Closed as soon as the page is sent, while its rows are on their way into the grid.
Midway MidwayWholePage(const Text& page, const Progress& progress) {
  return {[page, progress](const Request&, Responder& r) {
    r.respond(200, page);
    ++*progress;
  }};
}
Midway MidwayFiftyThousandHits(const Progress& progress) {
  return MidwayWholePage(ResultPage(Hits("many", 50'000)), progress);
}
Midway MidwayRandomBytes(const Progress& progress) {
  return MidwayWholePage(faulttest::RandomBytes(4 << 20, 21, false), progress);
}
Midway MidwayHostile(const Progress& progress) {
  Text page;
  for (int i = 0; i < 200'000; ++i) page += Text(10, ' ') + "<td><a href=\"xxxxxxxxxx";
  return MidwayWholePage(page, progress);
}

Midway MidwayRedirectLoop(const Progress& progress) {
  return {[progress](const Request& request, Responder& r) {
            ++*progress;
            r.stall(50ms);
            r.respond(302, "", {{"Location", request.target}});
          },
          5};
}

Midway MidwayFlood(const Progress& progress) {
  return {[progress](const Request& request, Responder& r) {
            const int i = ++*progress;
            r.stall(std::chrono::milliseconds((i * 7) % 40));
            if (request.target.rfind("/search.asp?", 0) == 0) {
              r.respond(200, ResultPage(Hits("s" + std::to_string(i), 12)));
            } else {
              r.respond(200, faulttest::HitPage(DownloadLinkFor("chosen")));
            }
          },
          50, true};
}

class ClosingDuringFault : public ::testing::TestWithParam<ProcessCase> {
 protected:
  void SetUp() override {
    port_ = faulttest::LoopbackPort(faulttest::BuiltSiteRoot(DS_BUILD_DIR));
    if (port_ == 0) GTEST_SKIP() << "the program was built for a site root that is no loopback port";
    display_ = std::make_unique<guitest::XDisplay>();
    if (!display_->ok()) GTEST_SKIP() << "needs Xvfb and xdotool";
    lock_ = std::make_unique<faulttest::PortLock>(port_);
    if (!lock_->Acquire(120s)) GTEST_SKIP() << "port " << port_ << " stayed locked by another test";
  }

  void TearDown() override {
    if (program_.state() != QProcess::NotRunning) {
      program_.kill();
      program_.waitForFinished(2000);
    }
  }

  // Starts the program and waits until its window is shown and has the focus; the window's id.
  unsigned long Start() {
    program_.setProcessEnvironment(display_->Environment());
    program_.start(QStringLiteral(DS_PROGRAM_PATH), QStringList());
    if (!program_.waitForStarted(5000)) return 0;
    const unsigned long window =
        display_
            ->Xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                       QStringLiteral("--name"), QStringLiteral("^Tolvane")},
                      20000)
            .section(QLatin1Char('\n'), 0, 0)
            .toULong();
    if (window == 0) return 0;
    const bool focused = guitest::WaitUntil(
        [&] { return display_->Xdotool({QStringLiteral("getwindowfocus")}).toULong() == window; }, 10000);
    return focused ? window : 0;
  }

  uint16_t port_ = 0;
  std::unique_ptr<guitest::XDisplay> display_;
  std::unique_ptr<faulttest::PortLock> lock_;
  QProcess program_;
};

TEST_P(ClosingDuringFault, EndsWithCodeZero) {
  const Progress progress = std::make_shared<std::atomic<int>>(0);
  const Midway midway = GetParam().make(progress);
  std::unique_ptr<testsite::LoopbackSite> site;
  try {
    site = std::make_unique<testsite::LoopbackSite>(
        midway.handler ? midway.handler : [](const Request&, Responder&) {}, port_);
  } catch (const std::exception& error) {
    GTEST_SKIP() << "port " << port_ << " is taken: " << error.what();
  }
  if (!midway.handler) site.reset();  // the port is free, and nobody listens there

  const unsigned long window = Start();
  ASSERT_NE(window, 0u) << "the window never came";
  if (midway.flood) {
    display_->Xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("2"),
                       QStringLiteral("--repeat"), QStringLiteral("100"), QStringLiteral("Return")});
    // Two presses on the grid's first hit rows: the second chooses the first.
    for (const char* y : {"60", "78"}) {
      display_->Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
                         QStringLiteral("100"), QString::fromLatin1(y), QStringLiteral("click"),
                         QStringLiteral("1")});
    }
  } else {
    display_->Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  }
  if (midway.closeAt == 0) {
    const QString box = display_->Xdotool(
        {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
         QStringLiteral("--name"), QString::fromUtf8("^信息：$")},
        20000);
    ASSERT_FALSE(box.isEmpty()) << "no no-hit box";
  } else {
    ASSERT_TRUE(guitest::WaitUntil([&] { return *progress >= midway.closeAt; }, 20000))
        << "the fault never got that far: " << *progress;
  }
  ASSERT_EQ(program_.state(), QProcess::Running);

  ASSERT_TRUE(display_->SendCloseRequest(window));
  const guitest::Outcome end = guitest::Finish(program_, 10000);  // a bound on a hang only
  ASSERT_TRUE(end.finished) << "the program did not end";
  EXPECT_EQ(end.status, QProcess::NormalExit) << end.err.toStdString();
  EXPECT_EQ(end.code, 0) << end.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Program, ClosingDuringFault,
                         ::testing::Values(ProcessCase{"ConnectionRefused", MidwayRefused},
                                           ProcessCase{"ResetMidBody", MidwayReset},
                                           ProcessCase{"Stall", MidwayStall},
                                           ProcessCase{"HundredMegabytePage", MidwayHundredMegabytes},
                                           ProcessCase{"FiftyThousandHits", MidwayFiftyThousandHits},
                                           ProcessCase{"RandomBytes", MidwayRandomBytes},
                                           ProcessCase{"RedirectLoop", MidwayRedirectLoop},
                                           ProcessCase{"HostilePage", MidwayHostile},
                                           ProcessCase{"OverlappingSearchesAndChoices", MidwayFlood}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
