// The page fetch against a loopback site: what reaches the site, byte for
// byte, and what comes back whatever the site does.
#include "search/page_fetch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <latch>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/download_transfer.h"
#include "support/loopback_site.h"

namespace {

using ::testing::Pair;
using ::testing::UnorderedElementsAre;
using testsite::LoopbackSite;
using testsite::Request;
using testsite::Responder;
using testsite::ScopedEnvironment;

// Loopback fetches must not be sent to a proxy that the machine names.
[[maybe_unused]] const bool kNoProxy = [] {
  // Both spellings are cleared because programs differ in which one they read. The initializer
  // runs during static initialization, ahead of the tests, so a test that wants a proxy has to set
  // one itself.
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    unsetenv(name);
  }
  return true;
}();

const char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

void AnswerOk(const Request&, Responder& responder) { responder.respond(200, "ok"); }

// Replaces "{root}" and "{port}" in a URL template with the site's.
std::string Url(std::string pattern, const LoopbackSite& site) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{root}", site.root()},
                                   {"{port}", std::to_string(site.port())}}) {
    for (size_t at = pattern.find(key); at != std::string::npos; at = pattern.find(key)) {
      pattern.replace(at, key.size(), value);
    }
  }
  return pattern;
}

// Sets short time-outs for one test and puts the defaults back after it.
class ShortTimeouts final {
 public:
  // The time-outs are not tied to one fetch, so the object has to stand in the test before the
  // first fetch that should feel them. The destructor also runs when an ASSERT leaves the test
  // early, so later tests do not inherit them.
  ShortTimeouts() { SetPageFetchTimeouts({1, 1}); }
  ~ShortTimeouts() { SetPageFetchTimeouts(DefaultPageFetchTimeouts()); }
};

TEST(PageFetch, SendsTheToolsRequestAndNoOtherHeader) {
  LoopbackSite site(AnswerOk);
  EXPECT_EQ(PageFetch(site.root() + "/search.asp?keyword=" + Gbk("电路") + "&Condition=title&types=DownLoad"),
            "ok");

  const std::vector<Request> requests = site.requests();
  // ASSERT, not EXPECT: the lines below read requests[0], which must exist.
  ASSERT_EQ(requests.size(), 1u);
  const Request& request = requests[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.version, "HTTP/1.0");
  // The keyword's two characters arrive as the four GBK bytes B5 E7 C2 B7, neither percent-encoded
  // nor turned into UTF-8.
  EXPECT_EQ(request.target, "/search.asp?keyword=\xB5\xE7\xC2\xB7&Condition=title&types=DownLoad");
  // Host is the protocol's; Pragma asks caches on the way for a fresh answer.
  EXPECT_THAT(request.headers, UnorderedElementsAre(Pair("Host", "127.0.0.1:" + std::to_string(site.port())),
                                                    Pair("User-Agent", kUserAgent), Pair("Accept", "*/*"),
                                                    Pair("Pragma", "no-cache")));
}

// The request target that reaches the site for a URL.
struct TargetCase {
  const char* name;
  std::string url;
  std::string target;
};
// GoogleTest finds this by argument lookup and shows the case's name when a test fails, instead of
// dumping the struct's bytes. The other case types below have theirs for the same reason.
void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }

class PageFetchTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(PageFetchTarget, ReachesTheSiteAsExpected) {
  LoopbackSite site(AnswerOk);
  EXPECT_EQ(PageFetch(Url(GetParam().url, site)), "ok");
  const std::vector<Request> requests = site.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, GetParam().target);
  // The whole line is compared too, so that nothing can stand between the target and the version,
  // such as a blank that was not encoded.
  EXPECT_EQ(requests[0].requestLine, "GET " + GetParam().target + " HTTP/1.0");
}

const std::string kLongest = "/" + std::string(2046, 'a');  // 2047 bytes: the longest sent

// The last argument names each test after its case, so names must be unique and made of letters
// and digits. To trace one: in "/a/./b/../c/./d.html" the single dots vanish and ".." takes "b"
// away, which leaves "/a/c/d.html". Dots after the "?" are not path segments and stay.
INSTANTIATE_TEST_SUITE_P(
    Urls, PageFetchTarget,
    ::testing::Values(
        // GBK bytes stand raw, also trail bytes that look like ASCII ("@", "\", "|").
        TargetCase{"GbkKeyword",
                   "{root}/search.asp?keyword=\xB9\xA6\xB7\xC5\x81\x40\xB5\x5C\xFE\x7C&types=DownLoad",
                   "/search.asp?keyword=\xB9\xA6\xB7\xC5\x81\x40\xB5\x5C\xFE\x7C&types=DownLoad"},
        TargetCase{"GbkInPath", "{root}/\xB5\xE7\xC2\xB7/list.asp", "/\xB5\xE7\xC2\xB7/list.asp"},
        TargetCase{"FragmentCut", "{root}/search.asp?keyword=a#b&Condition=title", "/search.asp?keyword=a"},
        TargetCase{"FragmentOfPath", "{root}/soft/1.html#top", "/soft/1.html"},
        TargetCase{"DotSegments", "{root}/a/./b/../c/./d.html", "/a/c/d.html"},
        TargetCase{"DotDotAboveRoot", "{root}/../../x", "/x"},
        TargetCase{"TrailingDotDot", "{root}/a/b/..", "/a/"},
        TargetCase{"DotsInQueryStay", "{root}/a?x=/../y/./z", "/a?x=/../y/./z"},
        TargetCase{"EscapesStayEscapes", "{root}/%B5%E7?k=%zz%20", "/%B5%E7?k=%zz%20"},
        TargetCase{"BlankAndTabEncoded", "{root}/search.asp?keyword=a b\tc&x=1",
                   "/search.asp?keyword=a%20b%09c&x=1"},
        TargetCase{"LineBreakCannotAddAHeader", "{root}/p?x=1\r\nX-Added: 1", "/p?x=1%0D%0AX-Added:%201"},
        TargetCase{"TrailingBlanksDropped", "{root}/p?q=1   ", "/p?q=1"},
        TargetCase{"InnerBlankOfTrailingOnesKept", "{root}/p?q=a b  ", "/p?q=a%20b"},
        TargetCase{"TrailingTabKept", "{root}/p?q=1\t", "/p?q=1%09"}, TargetCase{"NoPath", "{root}", "/"},
        TargetCase{"QueryWithoutPath", "{root}?x=1", "/?x=1"},
        TargetCase{"SchemeInCapitals", "HTTP://127.0.0.1:{port}/Up", "/Up"},
        TargetCase{"LongestTarget", "{root}" + kLongest, kLongest}),
    [](const auto& info) { return std::string(info.param.name); });

// URLs that make no request at all.
struct NoRequestCase {
  const char* name;
  std::string url;
};
void PrintTo(const NoRequestCase& c, std::ostream* out) { *out << c.name; }

class PageFetchNoRequest : public ::testing::TestWithParam<NoRequestCase> {};

TEST_P(PageFetchNoRequest, GivesTheEmptyResult) {
  LoopbackSite site(AnswerOk);
  // HttpGet gives the body uncut, while PageFetch stops at a NUL, so an empty result here means
  // that no byte came back at all.
  EXPECT_EQ(HttpGet(Url(GetParam().url, site)), "");
  // Connections are taken in order: had the URL reached the site, its
  // connection would be counted before this one.
  EXPECT_EQ(PageFetch(site.root() + "/after"), "ok");
  // The one connection is that of "/after". A count of two would mean that the URL under test had
  // opened a connection, even if it never sent a request on it.
  EXPECT_EQ(site.connectionCount(), 1u);
  ASSERT_EQ(site.requestCount(), 1u);
  EXPECT_EQ(site.requests()[0].target, "/after");
}

// The length cases stand one byte past the limit of 2047: "/" and 2047 letters make 2048, and so
// do "/", 2000 letters, a "?" or "#" and 46 more letters. The cases with {port} point at the
// running site, so a URL wrongly accepted as HTTP would show up in its counts.
INSTANTIATE_TEST_SUITE_P(
    Urls, PageFetchNoRequest,
    ::testing::Values(
        NoRequestCase{"Empty", ""}, NoRequestCase{"OnlyBlanks", "   "},
        NoRequestCase{"Ftp", "ftp://127.0.0.1:{port}/x"},
        NoRequestCase{"Gopher", "gopher://127.0.0.1:{port}/x"}, NoRequestCase{"File", "file:///etc/hostname"},
        NoRequestCase{"NoScheme", "127.0.0.1:{port}/x"},
        NoRequestCase{"SchemeRelative", "//127.0.0.1:{port}/x"},
        NoRequestCase{"NoSlashes", "http:127.0.0.1:{port}/x"}, NoRequestCase{"LeadingBlank", " {root}/x"},
        NoRequestCase{"NoHost", "http:///x"}, NoRequestCase{"NothingAfterScheme", "http://"},
        NoRequestCase{"BadPort", "http://127.0.0.1:{port}0000/x"},
        NoRequestCase{"ControlBytesInHost", "http://127.0.0.1:{port}\r\nHost: x/"},
        NoRequestCase{"PathOf2048", "{root}/" + std::string(2047, 'a')},
        NoRequestCase{"PathAndQueryOf2048", "{root}/" + std::string(2000, 'a') + "?" + std::string(46, 'b')},
        // The fragment counts, although it would never be sent.
        NoRequestCase{"PathAndFragmentOf2048",
                      "{root}/" + std::string(2000, 'a') + "#" + std::string(46, 'b')}),
    [](const auto& info) { return std::string(info.param.name); });

// What the page fetch makes of a body.
struct BodyCase {
  const char* name;
  int status;
  // What the site sends, and also what HttpGet must return in full.
  std::string body;
  // What PageFetch must return: the body up to its first NUL, or all of it when there is none.
  std::string text;
};
void PrintTo(const BodyCase& c, std::ostream* out) { *out << c.name; }

class PageFetchBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(PageFetchBody, BecomesTheTextUpToTheFirstNul) {
  const BodyCase& param = GetParam();
  // The handler runs on the site's threads and holds the parameter by reference, which is sound
  // because GoogleTest keeps the parameter alive for the whole test.
  LoopbackSite site([&param](const Request&, Responder& responder) {
    responder.respond(param.status, param.body, {{"Content-Type", "text/html"}});
  });
  // Both functions fetch the same page, so the difference between them is the cut alone. For the
  // case with a NUL after 100 bytes, HttpGet gives 100 + 1 + 6 = 107 bytes and PageFetch gives
  // 100.
  EXPECT_EQ(HttpGet(site.root() + "/page"), param.body);
  EXPECT_EQ(PageFetch(site.root() + "/page"), param.text);
}

// An error page that still holds a linked table cell: its status must not keep such content from
// the caller.
const std::string kErrorPage =
    "<html><body>          <td><a href=\"/soft/1.html\" target=\"_blank\">x</a></td></body></html>";
// 3 << 20 is 3,145,728 bytes, far more than a single network read delivers, so the body has to be
// put together from many pieces.
const std::string kBig(3 << 20, 'b');

INSTANTIATE_TEST_SUITE_P(
    Bodies, PageFetchBody,
    ::testing::Values(BodyCase{"ErrorStatusBodyTaken", 404, kErrorPage, kErrorPage},
                      BodyCase{"ServerErrorBodyTaken", 500, "busy", "busy"},
                      BodyCase{"NulAfter100Bytes", 200, std::string(100, 'x') + '\0' + "hidden",
                               std::string(100, 'x')},
                      BodyCase{"NulFirst", 200, std::string(1, '\0') + "hidden", ""},
                      BodyCase{"Empty", 200, "", ""},
                      BodyCase{"GbkBytesUnconverted", 200, Gbk("电路图"), "\xB5\xE7\xC2\xB7\xCD\xBC"},
                      BodyCase{"NoSizeLimit", 200, kBig, kBig}),
    [](const auto& info) { return std::string(info.param.name); });

// A transfer that breaks off keeps what arrived.
struct CutCase {
  const char* name;
  // Plays the site's whole answer, status line and headers included, so that a case can promise
  // more bytes than it sends.
  std::function<void(Responder&)> answer;
};
void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class PageFetchCut : public ::testing::TestWithParam<CutCase> {};

// The part of the body that gets through. Where a case announces 1000 bytes, 600 never come.
const std::string kArrived(400, 'p');

TEST_P(PageFetchCut, KeepsWhatArrived) {
  const CutCase& param = GetParam();
  LoopbackSite site([&param](const Request&, Responder& responder) { param.answer(responder); });
  EXPECT_EQ(PageFetch(site.root() + "/page"), kArrived);
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, PageFetchCut,
    ::testing::Values(
        CutCase{"ClosedBeforeContentLength",
                [](Responder& r) { r.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + kArrived); }},
        CutCase{"ResetMidBody",
                [](Responder& r) {
                  // The headers and the 400 bytes go out first; the reset then strikes while the
                  // fetch waits for the rest.
                  r.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + kArrived);
                  r.stall(std::chrono::milliseconds(300));  // the bytes are read before the reset
                  r.reset();
                }},
        CutCase{"EndedByClose", [](Responder& r) { r.send("HTTP/1.0 200 OK\r\n\r\n" + kArrived); }},
        // A length no buffer could hold must not keep the bytes that did arrive out.
        CutCase{"ContentLengthOverstated",
                [](Responder& r) {
                  r.send("HTTP/1.1 200 OK\r\nContent-Length: 999999999999\r\n\r\n" + kArrived);
                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageFetch, StallingSitesHoldAFetchOnlyUntilTheStallTimeout) {
  ShortTimeouts timeouts;
  // This site accepts the request and sends not even a status line, while the next one stops in
  // the middle of a body. Together they cover a stall before the answer and one within it.
  LoopbackSite silent([](const Request&, Responder& r) { r.stall(std::chrono::seconds(60)); });
  LoopbackSite halfway([](const Request&, Responder& r) {
    r.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + kArrived);
    r.stall(std::chrono::seconds(60));
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(PageFetch(silent.root() + "/"), "");
  EXPECT_EQ(PageFetch(halfway.root() + "/"), kArrived);
  // Generous: a fetch that waited for the sites would take two minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // One request means that a fetch which timed out is not tried again.
  EXPECT_EQ(silent.requestCount(), 1u);
}

// The six letters come 400 ms apart, about 2.4 seconds in all. That is well over the one-second
// limit, but no single gap reaches it, so the test fails if the limit is ever applied to the whole
// transfer.
TEST(PageFetch, ASlowSiteThatKeepsSendingIsNotCutOff) {
  ShortTimeouts timeouts;  // a stall is one second without a byte
  LoopbackSite site([](const Request&, Responder& r) {
    r.send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n");
    for (char c : std::string("trickl")) {
      r.stall(std::chrono::milliseconds(400));
      r.send(std::string(1, c));
    }
  });
  EXPECT_EQ(PageFetch(site.root() + "/"), "trickl");
}

// A redirection from "/dir/old.asp?x=1": where the next request goes, or
// "" when it is not followed and its own body is the result.
struct RedirectCase {
  const char* name;
  int status;
  std::string location;
  std::string nextTarget;
};
void PrintTo(const RedirectCase& c, std::ostream* out) { *out << c.name; }

class PageFetchRedirect : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(PageFetchRedirect, IsFollowedWithTheSameKindOfRequest) {
  // Url() needs the site's port, so the value can be filled in only once the site exists, and the
  // handler therefore captures it by reference. It is declared before the site so that it is
  // destroyed after it.
  std::string location;  // set before the first request, read by the site's threads after it
  const int status = GetParam().status;
  LoopbackSite site([&location, status](const Request& request, Responder& responder) {
    // Only the starting target is redirected. Any other target gets "arrived", so a followed
    // redirection ends after one step, and the body tells which of the two answers came back.
    if (request.target == "/dir/old.asp?x=1")
      responder.respond(status, "moved", {{"Location", location}});
    else
      responder.respond(200, "arrived");
  });
  location = Url(GetParam().location, site);
  const Text page = PageFetch(site.root() + "/dir/old.asp?x=1");

  const std::vector<Request> requests = site.requests();
  if (GetParam().nextTarget.empty()) {
    EXPECT_EQ(page, "moved");
    EXPECT_EQ(requests.size(), 1u);
    return;
  }
  EXPECT_EQ(page, "arrived");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].requestLine, "GET " + GetParam().nextTarget + " HTTP/1.0");
  EXPECT_EQ(requests[1].header("User-Agent"), kUserAgent);
  EXPECT_EQ(requests[1].header("Accept"), "*/*");
  // The second request must not reveal which page led to it.
  EXPECT_FALSE(requests[1].hasHeader("Referer"));
}

// Relative locations are resolved against "/dir/old.asp?x=1". "../up.html" first gives
// "/dir/../up.html" and then "/up.html", while "?p=2" keeps the path and replaces the query. The
// last two cases are not followed: one leaves HTTP, the other carries a Location with a status
// that is no redirection.
INSTANTIATE_TEST_SUITE_P(
    Locations, PageFetchRedirect,
    ::testing::Values(RedirectCase{"Absolute", 302, "{root}/new?k=\xB5\xE7", "/new?k=\xB5\xE7"},
                      RedirectCase{"RootRelativeGbkPath", 301, "/new/\xB5\xE7.html", "/new/\xB5\xE7.html"},
                      RedirectCase{"PathRelative", 303, "next.asp?y=2", "/dir/next.asp?y=2"},
                      RedirectCase{"DotDot", 307, "../up.html", "/up.html"},
                      RedirectCase{"QueryOnly", 308, "?p=2", "/dir/old.asp?p=2"},
                      RedirectCase{"SchemeRelative", 302, "//127.0.0.1:{port}/other", "/other"},
                      RedirectCase{"BlankAndFragment", 302, "/a b#frag", "/a%20b"},
                      RedirectCase{"ToAnotherScheme", 302, "ftp://127.0.0.1:{port}/x", ""},
                      RedirectCase{"NotARedirectStatus", 201, "/new", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Every answer points back to the same page with the same body, so only the request count shows
// where the fetch stopped. Running into the limit is not treated as a failure: the caller still
// gets a body.
TEST(PageFetch, ARedirectLoopEnds) {
  LoopbackSite site([](const Request&, Responder& responder) {
    responder.respond(302, "again", {{"Location", "/loop"}});
  });
  EXPECT_EQ(PageFetch(site.root() + "/loop"), "again");  // the last answer, not followed
  EXPECT_EQ(site.requestCount(), 21u);                   // the first request and twenty redirects
}

TEST(PageFetch, FailedConnectionsGiveTheEmptyResult) {
  LoopbackSite plain(AnswerOk);
  // TLS to a port that speaks plain HTTP: the handshake fails, nothing is requested.
  EXPECT_EQ(HttpGet("https://127.0.0.1:" + std::to_string(plain.port()) + "/x"), "");
  EXPECT_EQ(plain.requestCount(), 0u);
  // The one connection proves that the URL was accepted and that the fetch failed later, in the
  // handshake.
  EXPECT_EQ(plain.connectionCount(), 1u);

  std::string closedRoot;
  {
    // A site is opened and destroyed only to learn a port on which nothing listens any more. Its
    // root is copied out while it still exists.
    LoopbackSite gone(AnswerOk);
    closedRoot = gone.root();
  }
  EXPECT_EQ(HttpGet(closedRoot + "/x"), "");  // connection refused
}

TEST(PageFetch, GoesThroughTheMachinesProxy) {
  LoopbackSite proxy(AnswerOk);
  // The name ends in ".invalid", a domain reserved so that it never resolves, so an answer can
  // come only through the proxy. Earlier tests may already have opened the client, so the variable
  // has to take effect at the fetch, not just at the opening.
  setenv("http_proxy", proxy.root().c_str(), 1);
  const Text page = PageFetch("http://diagram.invalid/search.asp?keyword=" + Gbk("电源") + "#top");
  // Cleared before the first check, because a failing ASSERT would leave the test and send later
  // fetches to a proxy that is gone.
  unsetenv("http_proxy");

  EXPECT_EQ(page, "ok");
  const std::vector<Request> requests = proxy.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestLine,
            "GET http://diagram.invalid/search.asp?keyword=\xB5\xE7\xD4\xB4 HTTP/1.0");
  EXPECT_EQ(requests[0].header("Host"), "diagram.invalid");
  EXPECT_FALSE(requests[0].hasHeader("Proxy-Authorization"));
}

// A proxy set for the machine with the site exempted: the fetch goes straight
// to the site with its own request target, GBK bytes raw.
TEST(PageFetch, ASiteExemptedFromTheMachinesProxyGetsTheToolsOwnRequest) {
  // Its body differs from the site's "ok", so the result alone tells which way a fetch went.
  LoopbackSite proxy([](const Request&, Responder& responder) { responder.respond(200, "from the proxy"); });
  LoopbackSite site(AnswerOk);
  // A single address, a list with a blank after the comma, the wildcard and an address range; each
  // has to cover 127.0.0.1.
  const std::string exemptions[] = {"127.0.0.1", "other.example, 127.0.0.1", "*", "127.0.0.0/8"};
  for (const char* listName : {"no_proxy", "NO_PROXY"}) {
    for (const std::string& list : exemptions) {
      SCOPED_TRACE(std::string(listName) + "=" + list);
      ScopedEnvironment environment{{"http_proxy", proxy.root()}, {listName, list}};
      EXPECT_EQ(PageFetch(site.root() + "/dz/" + Gbk("电") + ".html#top"), "ok");
    }
  }
  EXPECT_EQ(proxy.connectionCount(), 0u);
  const std::vector<Request> requests = site.requests();
  // Two variable names times four lists: eight direct requests.
  ASSERT_EQ(requests.size(), 2 * std::size(exemptions));
  for (const Request& request : requests) EXPECT_EQ(request.requestLine, "GET /dz/\xB5\xE7.html HTTP/1.0");

  // Not exempted, the same fetch goes through the proxy with the whole URL, raw too.
  ScopedEnvironment environment{{"http_proxy", proxy.root()}, {"no_proxy", "other.example,127.0.0.2"}};
  EXPECT_EQ(PageFetch(site.root() + "/dz/" + Gbk("电") + ".html"), "from the proxy");
  ASSERT_EQ(proxy.requestCount(), 1u);
  EXPECT_EQ(proxy.requests()[0].requestLine, "GET " + site.root() + "/dz/\xB5\xE7.html HTTP/1.0");
}

// The hidden browser's cookies live in the cache all transfers share; the
// page fetch neither sends nor keeps any.
TEST(PageFetch, SendsNoCookieOfTheHiddenBrowsers) {
  // The site offers a cookie with every answer and reports in the body whether the request carried
  // one.
  LoopbackSite site([](const Request& request, Responder& responder) {
    responder.respond(200, request.header("Cookie").empty() ? "plain" : "with cookie",
                      {{"Set-Cookie", "sid=abc; Path=/"}, {"Content-Type", "application/zip"}});
  });
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  ASSERT_NE(StartDownloadTransfer(DownloadRequest{site.root() + "/set.zip", "", "test"},
                                  [&](const DownloadEvent& event) {
                                    if (event.kind != DownloadEvent::Kind::kEnded) return;
                                    // The flag is set and the waiter notified under the lock, so
                                    // the wake-up cannot be lost between the waiter's check and
                                    // its sleep, and the test cannot move on and destroy the
                                    // condition variable while notify_all still uses it.
                                    std::lock_guard lock(mutex);
                                    done = true;
                                    ended.notify_all();
                                  }),
            nullptr);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(ended.wait_for(lock, std::chrono::seconds(15), [&] { return done; }));
  }
  // The first fetch would show the cookie that the download was given; the second would show one
  // kept from the first fetch's own answer.
  EXPECT_EQ(PageFetch(site.root() + "/page"), "plain");
  EXPECT_EQ(PageFetch(site.root() + "/page"), "plain");
  ASSERT_EQ(site.requestCount(), 3u);
  EXPECT_FALSE(site.requests()[1].hasHeader("Cookie"));
  EXPECT_FALSE(site.requests()[2].hasHeader("Cookie"));
}

TEST(PageFetch, ConcurrentFetchesEachGetTheirOwnPage) {
  LoopbackSite site([](const Request& request, Responder& responder) {
    // Each body starts with its own target, so pages swapped or mixed between threads cannot
    // compare equal.
    responder.respond(200, request.target + std::string(50000, '.'));
  });
  constexpr int kFetches = 8;
  // Sized before the threads start: each thread writes only its own element, so no lock is needed,
  // and the elements are read only after the joins.
  std::vector<Text> pages(kFetches);
  std::latch start(kFetches);
  std::vector<std::thread> workers;
  for (int i = 0; i < kFetches; ++i) {
    workers.emplace_back([&, i] {
      start.arrive_and_wait();
      pages[i] = PageFetch(site.root() + "/page" + std::to_string(i));
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (int i = 0; i < kFetches; ++i) {
    EXPECT_EQ(pages[i], "/page" + std::to_string(i) + std::string(50000, '.'));
  }
  // The count is for the whole process: all fetches so far, including those of earlier tests,
  // share one client.
  EXPECT_EQ(PageFetchClientOpenings(), 1);
}

// Two threads make the process's first fetches at the same moment: true when
// the client was opened once and both got their page.
bool TwoFirstFetchesComplete() {
  LoopbackSite site(
      [](const Request& request, Responder& responder) { responder.respond(200, request.target); });
  // Must be 0, or the fetches below are not the process's first and the result is false.
  const int before = PageFetchClientOpenings();
  Text first;
  Text second;
  std::latch start(2);
  std::thread a([&] {
    start.arrive_and_wait();
    first = PageFetch(site.root() + "/a");
  });
  std::thread b([&] {
    start.arrive_and_wait();
    second = PageFetch(site.root() + "/b");
  });
  a.join();
  b.join();
  return before == 0 && PageFetchClientOpenings() == 1 && first == "/a" && second == "/b";
}

// In a process of its own, so that these really are the process's first fetches.
TEST(PageFetchDeathTest, TwoFirstFetchesOpenTheClientOnceAndBothComplete) {
  // In this style the child process runs the test binary afresh for this one test. A plain fork
  // would inherit a client that earlier tests had already opened.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(TwoFirstFetchesComplete() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
