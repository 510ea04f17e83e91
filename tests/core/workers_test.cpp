// The two workers, driven against the loopback site through a recording fake
// of the window.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <set>
#include <thread>
#include <vector>

#include "runtime/core/start_thread.h"
#include "runtime/core/window_port.h"
#include "search/balloon_markup.h"
#include "search/fetch_download_link_worker.h"
#include "search/search_url.h"
#include "search/search_worker.h"
#include "state/globals.h"
#include "state/settings.h"
#include "state/texts.h"
#include "support/loopback_site.h"
#include "support/site_pages.h"
#include "support/window_recorder.h"

namespace {

using testkit::Box;
using testkit::Clear;
using testkit::DownloadLine;
using testkit::HandOver;
using testkit::Hit;
using testkit::HitLine;
using testkit::Pane;
using testkit::PopUp;
using testkit::Row;

// Fixture that gives each test fresh globals, a live permit and a recorder in the window's place.
// The helpers queue an input and run the worker on the test's own thread, so the recorded
// hand-overs have a fixed order; tests that need overlap start threads themselves.
class Workers : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGlobals();
    ThePermit().Create();
    window_.Install();
    savedRoot_ = SiteRoot;
  }
  // Undoes what a test may have left behind, even one that an ASSERT ended early: refused thread
  // starts or a changed SiteRoot. Some tests have deleted the permit already, so Delete must bear
  // a second call. The port is uninstalled here because window_ dies with the fixture soon after.
  void TearDown() override {
    RefuseThreadStarts(false);
    ThePermit().Delete();
    InstallWindowPort(nullptr);
    FreeGlobals();
    SiteRoot = savedRoot_;
  }

  // Serves `body` for every request.
  static testsite::Handler Serve(Text body) {
    // The body is captured by copy, since the handler is called long after this function's
    // parameter is gone.
    return [body](const testsite::Request&, testsite::Responder& r) { r.respond(200, body); };
  }

  // Queues the input as the handlers do, then runs the worker on this thread.
  static void QueueSearch(const Text& url) {
    // The URL goes to two places: the queue, from which the worker takes it, and SearchUrl, which
    // keeps the latest one. A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_TRUE(QueueWorkerInput(StartedSearchUrls, SearchUrl, url));
  }
  static void QueueChoice(const Text& link) { ASSERT_TRUE(QueueWorkerInput(ChosenLinks, DetailText, link)); }

  void RunSearch(const Text& root) {
    QueueSearch(BuildSearchUrl(root, Gbk("电路")));
    SearchWorker();
  }

  void RunRetrieval(const Text& link) {
    QueueChoice(link);
    FetchDownloadLinkWorker();
  }

  testkit::WindowRecorder window_;
  Text savedRoot_;
};

TEST_F(Workers, SearchAppendsEveryHitInPageOrderThenShowsCompletion) {
  // The second title holds an entity and tags, which must reach the row undecoded. The near-miss
  // lines must give no row, while a hit with empty title and link still gives one.
  const Text page = "<table>\n" + HitLine({Gbk("电源"), "/soft/1.html"}) +
                    HitLine({"B&amp;<i>x</i>", "/soft/2.html"}) + testkit::NearMissLines() +
                    HitLine({"", ""}) + "</table>";
  testsite::LoopbackSite site(Serve(page));
  SiteRoot = site.root();
  RunSearch(site.root());

  // Links in the page are relative, and the row's link is SiteRoot followed by the page's link:
  // "/soft/1.html" becomes root + "/soft/1.html", and an empty link leaves the bare root.
  const std::vector<HandOver> expected = {
      Clear(),
      Row(Gbk("电源"), site.root() + "/soft/1.html"),
      Row("B&amp;<i>x</i>", site.root() + "/soft/2.html"),
      Row("", site.root()),
      Pane(1, CompletionText()),
  };
  EXPECT_EQ(window_.Record(), expected);
  ASSERT_EQ(site.requestCount(), 1u);
  // The keyword travels as raw GBK bytes, without percent-encoding.
  EXPECT_EQ(site.requests()[0].target,
            "/search.asp?keyword=" + Gbk("电路") + "&Condition=title&types=DownLoad");
  PermitHold hold(ThePermit());
  EXPECT_EQ(ResultPageText, page);
  EXPECT_TRUE(StartedSearchUrls.empty());  // the worker took its URL
}

TEST_F(Workers, SearchWithoutHitsShowsTheBoxBeforeCompletion) {
  testsite::LoopbackSite noHits(Serve("<html>nothing here</html>"));
  testsite::LoopbackSite notFound(
      [](const testsite::Request&, testsite::Responder& r) { r.respond(404, "<html>404</html>"); });
  testsite::LoopbackSite cutOff([](const testsite::Request&, testsite::Responder& r) { r.reset(); });
  // Four ways to have no hits: a page without any, a 404, a connection reset and a port where
  // nobody listens. The user sees the same box for each. SiteRoot may stay as it is, because no
  // row is built from it.
  for (const Text& root : {noHits.root(), notFound.root(), cutOff.root(), Text("http://127.0.0.1:1")}) {
    window_.Reset();
    RunSearch(root);
    const std::vector<HandOver> expected = {Clear(), Box(NoHitText()), Pane(1, CompletionText())};
    EXPECT_EQ(window_.Record(), expected) << root;
  }
}

TEST_F(Workers, RetrievalOffersTheFirstLinkInItsMarkupForm) {
  struct Case {
    const char* name;
    Text page;
    Text markup;
  };
  // Both sides of the comparison go through LinkMarkup, so this table shows which link is picked,
  // not how it is encoded; the check after the loop pins the encoding.
  const Case cases[] = {
      {"one link", DownloadLine("http://d.example/f.rar"), LinkMarkup("http://d.example/f.rar")},
      {"first of several", DownloadLine("/1.rar") + DownloadLine("/2.rar"), LinkMarkup("/1.rar")},
      {"blank, quote and > encoded", DownloadLine("/a b\">c.rar"), LinkMarkup("/a b\">c.rar")},
      {"line break kept", DownloadLine("/a\r\nb.rar"), LinkMarkup("/a\r\nb.rar")},
      {"empty link: picture without a link", DownloadLine(""), LinkMarkup("")},
      {"the hit page, mirror and all", testkit::HitPage("/f.rar"), LinkMarkup("/f.rar")},
      {"no link", "<html>gone</html>", FailureMarkup()},
      {"empty page", "", FailureMarkup()},
  };
  for (const Case& c : cases) {
    testsite::LoopbackSite site(Serve(c.page));
    window_.Reset();
    RunRetrieval(site.root() + "/soft/1.html");
    // Success and failure end alike: the balloon pops up first, then pane 1 is emptied.
    const std::vector<HandOver> expected = {PopUp(c.markup, 1, -1, -1, false), Pane(1, "")};
    EXPECT_EQ(window_.Record(), expected) << c.name;
    ASSERT_EQ(site.requestCount(), 1u) << c.name;
    EXPECT_EQ(site.requests()[0].target, "/soft/1.html");
  }
  // The link starts after 39 bytes of fixed markup, with the blank as %20, the quote as %22 and >
  // as %3E.
  EXPECT_EQ(LinkMarkup("/a b\">c").find("/a%20b%22%3Ec"), size_t(39));
}

TEST_F(Workers, FailedRetrievalShowsTheFailureBalloon) {
  RunRetrieval("http://127.0.0.1:1/nothing-listens-here");
  const std::vector<HandOver> expected = {PopUp(FailureMarkup(), 1, -1, -1, false), Pane(1, "")};
  EXPECT_EQ(window_.Record(), expected);
  PermitHold hold(ThePermit());
  // Queueing had put the link into DetailText; the worker overwrites it with the fetched text,
  // here empty.
  EXPECT_EQ(DetailText, "");  // the page text of a failed fetch
}

TEST_F(Workers, EachRetrievalFetchesTheLinkOfItsOwnChoice) {
  // Two quick choices: the first retrieval has already put its page text into
  // DetailText when the second one takes its link.
  testsite::LoopbackSite site([](const testsite::Request& request, testsite::Responder& r) {
    r.respond(200, DownloadLine("/file" + request.target));
  });
  // Both choices are queued before either worker runs, so DetailText holds only "/b.html" by then.
  // The first worker can find "/a.html" only in the queue.
  for (const char* hit : {"/a.html", "/b.html"}) QueueChoice(site.root() + hit);
  FetchDownloadLinkWorker();
  FetchDownloadLinkWorker();
  ASSERT_EQ(site.requestCount(), 2u);
  EXPECT_EQ(site.requests()[0].target, "/a.html");
  EXPECT_EQ(site.requests()[1].target, "/b.html");
  const std::vector<HandOver> expected = {PopUp(LinkMarkup("/file/a.html"), 1, -1, -1, false), Pane(1, ""),
                                          PopUp(LinkMarkup("/file/b.html"), 1, -1, -1, false), Pane(1, "")};
  EXPECT_EQ(window_.Record(), expected);
}

// A worker whose thread cannot start never takes its input: the input must
// leave the queue, or the next worker takes it and every later one the input
// before its own. The handlers' own text (SearchUrl, DetailText) stays.
TEST_F(Workers, InputOfAWorkerThatCannotStartLeavesTheQueue) {
  // The page holds both a hit line and a download line, so one site serves either worker.
  testsite::LoopbackSite site(Serve(HitLine({"t", "/1"}) + DownloadLine("/f")));
  // The references make each case act on the real globals; copies would leave the shared queue
  // untested.
  struct Case {
    const char* name;
    std::deque<Text>& pending;
    Text& latest;
    ThreadRoutine worker;
  };
  const Case cases[] = {{"search", StartedSearchUrls, SearchUrl, SearchWorker},
                        {"choice", ChosenLinks, DetailText, FetchDownloadLinkWorker}};
  for (const Case& c : cases) {
    const Text dead = site.root() + "/dead";
    const Text live = site.root() + "/live";
    RefuseThreadStarts(true);
    ASSERT_TRUE(QueueWorkerInput(c.pending, c.latest, dead));
    // A refused start must report false and also take the queued input back out.
    EXPECT_FALSE(StartQueuedWorker(c.pending, c.worker)) << c.name;
    RefuseThreadStarts(false);
    {
      PermitHold hold(ThePermit());
      EXPECT_TRUE(c.pending.empty()) << c.name;
      EXPECT_EQ(c.latest, dead) << c.name;
    }
    // The next one takes its own input, not the dead one.
    ASSERT_TRUE(QueueWorkerInput(c.pending, c.latest, live));
    c.worker();
    ASSERT_FALSE(site.requests().empty());
    EXPECT_EQ(site.requests().back().target, "/live") << c.name;
  }
  // One request for each case's live input; the dead ones were never fetched.
  EXPECT_EQ(site.requestCount(), 2u);
}

// A worker that begins only after the window is gone sends no request and
// touches neither the window nor the shared state.
TEST_F(Workers, WorkerStartingAfterTheWindowIsGoneDoesNothing) {
  testsite::LoopbackSite site(Serve(HitLine({"t", "/1"}) + DownloadLine("/f")));
  QueueSearch(site.root() + "/search.asp?keyword=");
  QueueChoice(site.root() + "/soft/1.html");
  // Deleting the permit is how the workers learn that the window is gone. Both inputs were queued
  // before, while queueing still worked.
  ThePermit().Delete();
  SearchWorker();
  FetchDownloadLinkWorker();
  EXPECT_EQ(site.requestCount(), 0u);
  EXPECT_TRUE(window_.Record().empty());
  // The permit is gone: the state is read without it, as nothing else runs.
  EXPECT_EQ(StartedSearchUrls.size(), 1u);
  EXPECT_EQ(ChosenLinks.size(), 1u);
  EXPECT_EQ(DetailText, site.root() + "/soft/1.html");
  EXPECT_FALSE(QueueWorkerInput(ChosenLinks, DetailText, "late"));  // nothing is queued any more
  EXPECT_EQ(ChosenLinks.size(), 1u);
}

TEST_F(Workers, WorkersStopQuietlyOnceTheWindowIsGone) {
  std::atomic<bool> release{false};
  // Holds both answers back until the test has deleted the permit, so that neither worker can get
  // its page while the window still exists.
  testsite::LoopbackSite site([&](const testsite::Request&, testsite::Responder& r) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    r.respond(200, HitLine({"a", "/1"}) + DownloadLine("/f"));
  });
  QueueSearch(site.root() + "/search.asp?keyword=");
  QueueChoice(site.root() + "/soft/1.html");
  std::thread search(SearchWorker);
  std::thread retrieval(FetchDownloadLinkWorker);
  while (site.requestCount() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Two requests have arrived, so both workers are past their start and inside the fetch. Deleting
  // earlier could stop them before they begin, and the search's Clear would be missing.
  ThePermit().Delete();  // the window is destroyed while both fetch
  release = true;
  search.join();
  retrieval.join();
  const std::vector<HandOver> expected = {Clear()};  // nothing after the fetch
  EXPECT_EQ(window_.Record(), expected);
}

// Runs 12 searches and 12 retrievals at once. Rows of different searches may interleave, but a
// title must never be paired with another match's link, and no queued input may be lost or taken
// twice.
TEST_F(Workers, OverlappingSearchesAndRetrievalsKeepEachRowWhole) {
  // Each keyword's page pairs titles and links that carry the same number.
  testsite::LoopbackSite site([](const testsite::Request& request, testsite::Responder& r) {
    const size_t key = request.target.find("keyword=");
    if (key == std::string::npos) {
      r.respond(200, DownloadLine("/file" + request.target));
      return;
    }
    // Cuts the keyword out of the target. In "/search.asp?keyword=k3&Condition=..." key is 12, the
    // keyword starts at 20 and the & stands at 22, so the length is 22 - 12 - 8 = 2, giving "k3".
    const std::string k = request.target.substr(key + 8, request.target.find('&') - key - 8);
    std::vector<Hit> hits;
    for (int i = 0; i < 50; ++i)
      hits.emplace_back(k + "/" + std::to_string(i), "/" + k + "/" + std::to_string(i));
    r.respond(200, testkit::ResultPage(hits));
  });
  // Set before any thread starts, as the searches build their row links from it.
  SiteRoot = site.root();
  constexpr int kSearches = 12;
  std::vector<std::thread> threads;
  for (int s = 0; s < kSearches; ++s) {
    // A thread need not take the input queued just before it; the checks below hold whichever
    // worker gets which input.
    QueueSearch(BuildSearchUrl(site.root(), "k" + std::to_string(s)));
    QueueChoice(site.root() + "/hit" + std::to_string(s));
    threads.emplace_back(SearchWorker);
    threads.emplace_back(FetchDownloadLinkWorker);
  }
  for (auto& t : threads) t.join();
  size_t rows = 0;
  for (const HandOver& h : window_.Record()) {
    if (h.kind != HandOver::Kind::kRow) continue;
    ++rows;
    // Title "k3/7" comes with link "/k3/7", so the full link must be root + "/" + title. A title
    // paired with another match's link breaks this.
    EXPECT_EQ(site.root() + "/" + h.text, h.link);  // title and link from one match
  }
  EXPECT_EQ(rows, size_t(kSearches) * 50);
  EXPECT_EQ(window_.Count(HandOver::Kind::kPopUp), kSearches);
  EXPECT_EQ(window_.Count(HandOver::Kind::kPane, CompletionText()), kSearches);
  // Every keyword was searched once, every hit fetched once.
  std::multiset<std::string> targets;
  // A multiset keeps duplicates, so an input taken twice would count 2 instead of collapsing into
  // one entry.
  for (const testsite::Request& r : site.requests()) targets.insert(r.target);
  for (int s = 0; s < kSearches; ++s) {
    EXPECT_EQ(targets.count("/search.asp?keyword=k" + std::to_string(s) + "&Condition=title&types=DownLoad"),
              1u);
    EXPECT_EQ(targets.count("/hit" + std::to_string(s)), 1u);
  }
}

// Uses no fixture, since it calls InitGlobals and FreeGlobals itself, and shows that a second
// start after a release works.
TEST(Globals, FreeGlobalsReleasesWhatARunLeft) {
  InitGlobals();
  ASSERT_NE(SharedPattern, nullptr);
  EXPECT_TRUE(SearchUrl.empty() && ResultPageText.empty() && DetailText.empty());
  FreeGlobals();  // a run with no search: only the pattern object goes
  EXPECT_EQ(SharedPattern, nullptr);
  InitGlobals();
  SearchUrl = "u";
  ResultPageText = "p";
  DetailText = "d";
  FreeGlobals();
  EXPECT_TRUE(SearchUrl.empty() && ResultPageText.empty() && DetailText.empty());
}

TEST(BalloonMarkup, LengthsAndTheMarkupForm) {
  EXPECT_EQ(FailureMarkup().size(), 39u);
  // An empty link leaves only the fixed parts: 39 bytes before the link and 106 after it, 145 in
  // all.
  EXPECT_EQ(LinkMarkup("").size(), 39u + 106u);
  // Only the blank, the quote and > are encoded; %, # and the GBK bytes pass unchanged.
  EXPECT_EQ(MarkupForm("a b\"c>d%e\xB5\xE7#f"), "a%20b%22c%3Ed%e\xB5\xE7#f");
  EXPECT_EQ(LinkMarkup("/x").substr(39, 2), "/x");
}

TEST(SearchUrl, KeywordBytesStandAsTheyAre) {
  EXPECT_EQ(BuildSearchUrl("http://h", ""), "http://h/search.asp?keyword=&Condition=title&types=DownLoad");
  // Characters with a meaning in URLs, such as & and #, are not escaped either; escaping the
  // keyword would change the bytes sent and fail here.
  EXPECT_EQ(BuildSearchUrl("http://h", "a b&c=d#e%f+\t"),
            "http://h/search.asp?keyword=a b&c=d#e%f+\t&Condition=title&types=DownLoad");
}

}  // namespace
