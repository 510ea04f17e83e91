// The two workers, driven against the loopback site through a recording fake
// of the window.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/core/window_port.h"
#include "search/balloon_markup.h"
#include "search/fetch_download_link_worker.h"
#include "search/search_url.h"
#include "search/search_worker.h"
#include "state/globals.h"
#include "state/settings.h"
#include "state/texts.h"
#include "support/loopback_site.h"

namespace {

struct Call {
  Call(std::string kind, Text a = {}, Text b = {}, int x = 0, int y = 0)
      : kind(std::move(kind)), a(std::move(a)), b(std::move(b)), x(x), y(y) {}
  std::string kind;  // clear, row, pane, box, popup
  Text a;
  Text b;
  int x;
  int y;
  bool operator==(const Call&) const = default;
};

class RecordingWindow final : public WindowPort {
 public:
  void ClearHitRows() override { Add({"clear"}); }
  void AppendHitRow(Text title, Text link) override { Add({"row", title, link}); }
  void SetStatusPane(int pane, Text text) override { Add({"pane", text, "", pane}); }
  void ShowMessageBoxAndWait(Text text) override { Add({"box", text}); }
  void PopUpBalloonAtPointer(Text markup, int dx, int dy, int icon, bool autoHide) override {
    Add({"popup", markup, std::to_string(icon) + (autoHide ? " auto" : " stays"), dx, dy});
  }

  void Reset() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Waits until a call of that kind has been recorded `count` times.
  void WaitFor(const std::string& kind, size_t count = 1) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] {
      size_t n = 0;
      for (const Call& c : calls_) n += c.kind == kind;
      return n >= count;
    });
  }

 private:
  void Add(Call call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
};

const Text kIndent(10, ' ');

Text HitLine(const Text& link, const Text& title) {
  return kIndent + "<td><a href=\"" + link + "\" target=\"_blank\">" + title + "</a></td>\n";
}

Text DownloadLine(const Text& link) {
  return "<img src=\"/d.gif\" /><a href=\"" + link + "\" target=\"_blank\">" + Gbk("下载") + "</a>\n";
}

class Workers : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGlobals();
    ThePermit().Create();
    InstallWindowPort(&window_);
    savedRoot_ = SiteRoot;
  }
  void TearDown() override {
    ThePermit().Delete();
    InstallWindowPort(nullptr);
    FreeGlobals();
    SiteRoot = savedRoot_;
  }

  // Serves `body` for every request.
  static testsite::Handler Serve(Text body) {
    return [body](const testsite::Request&, testsite::Responder& r) { r.respond(200, body); };
  }

  void RunSearch(const Text& root) {
    {
      PermitHold hold(ThePermit());
      ReplaceText(SearchUrl, BuildSearchUrl(root, Gbk("电路")));
    }
    SearchWorker();
  }

  void RunRetrieval(const Text& link) {
    {
      PermitHold hold(ThePermit());
      ReplaceText(DetailText, link);
    }
    FetchDownloadLinkWorker();
  }

  RecordingWindow window_;
  Text savedRoot_;
};

TEST_F(Workers, SearchAppendsEveryHitInPageOrderThenShowsCompletion) {
  const Text page =
      "<table>\n" + HitLine("/soft/1.html", Gbk("电源")) + HitLine("/soft/2.html", "B&amp;<i>x</i>") +
      "         <td><a href=\"/miss\" target=\"_blank\">miss</a></td>\n" + HitLine("", "") + "</table>";
  testsite::LoopbackSite site(Serve(page));
  SiteRoot = site.root();
  RunSearch(site.root());

  const std::vector<Call> expected = {
      {"clear"},
      {"row", Gbk("电源"), site.root() + "/soft/1.html"},
      {"row", "B&amp;<i>x</i>", site.root() + "/soft/2.html"},
      {"row", "", site.root()},
      {"pane", CompletionText(), "", 1},
  };
  EXPECT_EQ(window_.calls(), expected);
  ASSERT_EQ(site.requestCount(), 1u);
  EXPECT_EQ(site.requests()[0].target,
            "/search.asp?keyword=" + Gbk("电路") + "&Condition=title&types=DownLoad");
  PermitHold hold(ThePermit());
  EXPECT_EQ(ResultPageText, page);
}

TEST_F(Workers, SearchWithoutHitsShowsTheBoxBeforeCompletion) {
  testsite::LoopbackSite noHits(Serve("<html>nothing here</html>"));
  testsite::LoopbackSite notFound(
      [](const testsite::Request&, testsite::Responder& r) { r.respond(404, "<html>404</html>"); });
  testsite::LoopbackSite cutOff([](const testsite::Request&, testsite::Responder& r) { r.reset(); });
  for (const Text& root : {noHits.root(), notFound.root(), cutOff.root(), Text("http://127.0.0.1:1")}) {
    window_.Reset();
    RunSearch(root);
    const std::vector<Call> expected = {{"clear"}, {"box", NoHitText()}, {"pane", CompletionText(), "", 1}};
    EXPECT_EQ(window_.calls(), expected) << root;
  }
}

TEST_F(Workers, RetrievalOffersTheFirstLinkInItsMarkupForm) {
  struct Case {
    const char* name;
    Text page;
    Text markup;
  };
  const Case cases[] = {
      {"one link", DownloadLine("http://d.example/f.rar"), LinkMarkup("http://d.example/f.rar")},
      {"first of several", DownloadLine("/1.rar") + DownloadLine("/2.rar"), LinkMarkup("/1.rar")},
      {"blank, quote and > encoded", DownloadLine("/a b\">c.rar"), LinkMarkup("/a b\">c.rar")},
      {"line break kept", DownloadLine("/a\r\nb.rar"), LinkMarkup("/a\r\nb.rar")},
      {"empty link: picture without a link", DownloadLine(""), LinkMarkup("")},
      {"no link", "<html>gone</html>", FailureMarkup()},
      {"empty page", "", FailureMarkup()},
  };
  for (const Case& c : cases) {
    testsite::LoopbackSite site(Serve(c.page));
    window_.Reset();
    RunRetrieval(site.root() + "/soft/1.html");
    const std::vector<Call> expected = {{"popup", c.markup, "-1 stays", 1, -1}, {"pane", "", "", 1}};
    EXPECT_EQ(window_.calls(), expected) << c.name;
    ASSERT_EQ(site.requestCount(), 1u) << c.name;
    EXPECT_EQ(site.requests()[0].target, "/soft/1.html");
  }
  EXPECT_EQ(LinkMarkup("/a b\">c").find("/a%20b%22%3Ec"), size_t(39));
}

TEST_F(Workers, FailedRetrievalShowsTheFailureBalloon) {
  RunRetrieval("http://127.0.0.1:1/nothing-listens-here");
  const std::vector<Call> expected = {{"popup", FailureMarkup(), "-1 stays", 1, -1}, {"pane", "", "", 1}};
  EXPECT_EQ(window_.calls(), expected);
  PermitHold hold(ThePermit());
  EXPECT_EQ(DetailText, "");  // the page text of a failed fetch
}

TEST_F(Workers, EachRetrievalFetchesTheLinkOfItsOwnChoice) {
  // Two quick choices: the first retrieval has already put its page text into
  // DetailText when the second one takes its link.
  testsite::LoopbackSite site([](const testsite::Request& request, testsite::Responder& r) {
    r.respond(200, DownloadLine("/file" + request.target));
  });
  {
    PermitHold hold(ThePermit());
    for (const char* hit : {"/a.html", "/b.html"}) {
      ChosenLinks.push_back(site.root() + hit);
      ReplaceText(DetailText, site.root() + hit);
    }
  }
  FetchDownloadLinkWorker();
  FetchDownloadLinkWorker();
  ASSERT_EQ(site.requestCount(), 2u);
  EXPECT_EQ(site.requests()[0].target, "/a.html");
  EXPECT_EQ(site.requests()[1].target, "/b.html");
  const std::vector<Call> expected = {{"popup", LinkMarkup("/file/a.html"), "-1 stays", 1, -1},
                                      {"pane", "", "", 1},
                                      {"popup", LinkMarkup("/file/b.html"), "-1 stays", 1, -1},
                                      {"pane", "", "", 1}};
  EXPECT_EQ(window_.calls(), expected);
}

TEST_F(Workers, WorkersStopQuietlyOnceTheWindowIsGone) {
  std::atomic<bool> release{false};
  testsite::LoopbackSite site([&](const testsite::Request&, testsite::Responder& r) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    r.respond(200, HitLine("/1", "a") + DownloadLine("/f"));
  });
  {
    PermitHold hold(ThePermit());
    ReplaceText(SearchUrl, site.root() + "/search.asp?keyword=");
    ReplaceText(DetailText, site.root() + "/soft/1.html");
  }
  std::thread search(SearchWorker);
  std::thread retrieval(FetchDownloadLinkWorker);
  while (site.requestCount() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ThePermit().Delete();  // the window is destroyed while both fetch
  release = true;
  search.join();
  retrieval.join();
  const std::vector<Call> expected = {{"clear"}};  // nothing after the fetch
  EXPECT_EQ(window_.calls(), expected);
}

TEST_F(Workers, OverlappingSearchesAndRetrievalsKeepEachRowWhole) {
  // Each keyword's page pairs titles and links that carry the same number.
  testsite::LoopbackSite site([](const testsite::Request& request, testsite::Responder& r) {
    const size_t key = request.target.find("keyword=");
    if (key == std::string::npos) {
      r.respond(200, DownloadLine("/file" + request.target));
      return;
    }
    const std::string k = request.target.substr(key + 8, request.target.find('&') - key - 8);
    Text page;
    for (int i = 0; i < 50; ++i)
      page += HitLine("/" + k + "/" + std::to_string(i), k + "/" + std::to_string(i));
    r.respond(200, page);
  });
  SiteRoot = site.root();
  constexpr int kSearches = 12;
  std::vector<std::thread> threads;
  for (int s = 0; s < kSearches; ++s) {
    {
      PermitHold hold(ThePermit());
      ReplaceText(SearchUrl, BuildSearchUrl(site.root(), "k" + std::to_string(s)));
      ReplaceText(DetailText, site.root() + "/hit" + std::to_string(s));
    }
    threads.emplace_back(SearchWorker);
    threads.emplace_back(FetchDownloadLinkWorker);
  }
  for (auto& t : threads) t.join();
  size_t rows = 0, popups = 0, completions = 0;
  for (const Call& c : window_.calls()) {
    if (c.kind == "row") {
      ++rows;
      EXPECT_EQ(site.root() + "/" + c.a, c.b);  // title and link from one match
    }
    popups += c.kind == "popup";
    completions += c.kind == "pane" && c.a == CompletionText();
  }
  EXPECT_EQ(rows, size_t(kSearches) * 50);
  EXPECT_EQ(popups, size_t(kSearches));
  EXPECT_EQ(completions, size_t(kSearches));
}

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
  EXPECT_EQ(LinkMarkup("").size(), 39u + 106u);
  EXPECT_EQ(MarkupForm("a b\"c>d%e\xB5\xE7#f"), "a%20b%22c%3Ed%e\xB5\xE7#f");
  EXPECT_EQ(LinkMarkup("/x").substr(39, 2), "/x");
}

TEST(SearchUrl, KeywordBytesStandAsTheyAre) {
  EXPECT_EQ(BuildSearchUrl("http://h", ""), "http://h/search.asp?keyword=&Condition=title&types=DownLoad");
  EXPECT_EQ(BuildSearchUrl("http://h", "a b&c=d#e%f+\t"),
            "http://h/search.asp?keyword=a b&c=d#e%f+\t&Condition=title&types=DownLoad");
}

}  // namespace
