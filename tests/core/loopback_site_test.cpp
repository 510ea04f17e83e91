// The loopback site the other tests stand on: it records requests as they
// came, stops at once even while a handler stalls, and its sample site serves
// pages that the tool's own patterns read as intended.
#include "support/loopback_site.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "search/page_fetch.h"
#include "search/patterns.h"
#include "state/pattern.h"
#include "support/sample_site.h"

namespace {

using testsite::LoopbackSite;
using testsite::ParseRequest;
using testsite::Request;
using testsite::Responder;
using testsite::SampleHit;

namespace asio = boost::asio;
using asio::ip::tcp;

// Sends raw bytes to the site and reads its answer until it closes.
std::string Exchange(const LoopbackSite& site, const std::string& bytes) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), site.port()));
  asio::write(socket, asio::buffer(bytes));
  // Closing the sending side tells the site that nothing more will come, yet leaves the socket
  // open for reading. With an empty request this is how the site sees a client that leaves at
  // once.
  socket.shutdown(tcp::socket::shutdown_send);
  std::string answer;
  // The loop ends on the first error, the end of the stream included, and does not report which
  // one it was. Tests that care how the connection ended read the socket themselves.
  boost::system::error_code error;
  char chunk[4096];
  while (!error) answer.append(chunk, socket.read_some(asio::buffer(chunk), error));
  return answer;
}

TEST(LoopbackSite, RecordsTheRequestAsItCameAndClosesAfterTheHandler) {
  LoopbackSite site([](const Request&, Responder& responder) {
    responder.respond(404, "gone", {{"X-A", "1"}});
  });
  // Odd on purpose: a blank and two raw GBK bytes in the target, blanks around the host, a header
  // without a value and one name twice in different case. The raw record must keep all of it,
  // while the parsed fields are tidied.
  const std::string head =
      "GET /a b?k=\xB5\xE7 HTTP/1.0\r\nHost:  127.0.0.1 \r\nX-Empty:\r\nx-dup: 1\r\nX-Dup: 2\r\n\r\n";
  // The handler gave just the status, body and X-A; respond() adds the reason phrase, the length
  // and the close. The answer says HTTP/1.1 although the request said 1.0.
  EXPECT_EQ(Exchange(site, head),
            "HTTP/1.1 404 Not Found\r\nX-A: 1\r\nContent-Length: 4\r\nConnection: close\r\n\r\ngone");

  const std::vector<Request> requests = site.requests();
  ASSERT_EQ(requests.size(), 1u);
  const Request& request = requests[0];
  EXPECT_EQ(request.raw, head);
  EXPECT_EQ(request.requestLine, "GET /a b?k=\xB5\xE7 HTTP/1.0");
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/a b?k=\xB5\xE7");  // a raw blank stays inside the target
  EXPECT_EQ(request.version, "HTTP/1.0");
  // The lookup ignores letter case, and the blanks on both sides of the value are gone.
  EXPECT_EQ(request.header("host"), "127.0.0.1");
  // An empty value still counts as present, which is why hasHeader exists beside header().
  EXPECT_TRUE(request.hasHeader("X-Empty"));
  EXPECT_EQ(request.header("X-DUP"), "1");  // the first of that name
  EXPECT_FALSE(request.hasHeader("Referer"));
}

TEST(LoopbackSite, ParsesHeadsThatAreNotWellFormed) {
  // Missing pieces come out as empty strings and are no error: with one blank in the line, what
  // follows it is the target and the version stays empty.
  EXPECT_EQ(ParseRequest("GET\r\n\r\n").method, "GET");
  EXPECT_EQ(ParseRequest("GET /x\r\n\r\n").target, "/x");
  EXPECT_EQ(ParseRequest("GET /x\r\n\r\n").version, "");
  const Request noColon = ParseRequest("GET / HTTP/1.0\r\nbroken line\r\n\r\n");
  // A line without a colon is kept as a header whose name is the whole line, so a test can still
  // see what the client sent.
  ASSERT_EQ(noColon.headers.size(), 1u);
  EXPECT_EQ(noColon.headers[0].first, "broken line");
}

TEST(LoopbackSite, ConnectionsWithoutARequestAreCountedButNotHandled) {
  std::atomic<int> handled = 0;
  LoopbackSite site([&handled](const Request&, Responder&) { ++handled; });
  // The length is given because the bytes contain a NUL, at which a plain C string would end.
  EXPECT_EQ(Exchange(site, std::string("\x16\x03\x01\x02\x00", 5)), "");  // a TLS handshake
  EXPECT_EQ(Exchange(site, ""), "");                                      // a client that closes at once
  // Connections and requests are counted apart, so a test can tell a client that connected and
  // sent no usable request from one that never came.
  EXPECT_EQ(site.connectionCount(), 2u);
  EXPECT_EQ(site.requestCount(), 0u);
  EXPECT_EQ(handled, 0);
}

TEST(LoopbackSite, StopsAtOnceWhileHandlersStallAndClientsWait) {
  const auto start = std::chrono::steady_clock::now();
  asio::io_context io;
  // Declared outside the block so that it is still connected while the site is being destroyed.
  // The site therefore has to end a connection whose client sends nothing and does not leave.
  tcp::socket idle(io);
  {
    LoopbackSite site([](const Request&, Responder& responder) { responder.stall(std::chrono::minutes(5)); });
    tcp::socket stalled(io);
    stalled.connect(tcp::endpoint(asio::ip::address_v4::loopback(), site.port()));
    // Sends a whole request so that its handler is entered. The loop below waits until the request
    // is recorded, otherwise the site could be gone before anything stalled.
    asio::write(stalled, asio::buffer(std::string("GET / HTTP/1.0\r\n\r\n")));
    idle.connect(tcp::endpoint(asio::ip::address_v4::loopback(), site.port()));  // sends nothing
    while (site.requestCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Generous: a site that waited for its handler would take five minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(LoopbackSite, ResetEndsTheConnectionAbruptly) {
  LoopbackSite site([](const Request&, Responder& responder) {
    responder.send("HTTP/1.0 200 OK\r\n\r\npart");
    responder.reset();
    responder.send("never");  // after the reset: fails silently
  });
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), site.port()));
  asio::write(socket, asio::buffer(std::string("GET / HTTP/1.0\r\n\r\n")));
  // Reads on until an error comes, because the bytes sent before the reset may or may not still be
  // delivered. What matters is that the error is a reset and not an ordinary end of the stream.
  boost::system::error_code error;
  char chunk[4096];
  while (!error) socket.read_some(asio::buffer(chunk), error);
  EXPECT_EQ(error, asio::error::connection_reset);
}

// The sample site's pages, read with the tool's own patterns.
std::vector<std::pair<Text, Text>> Matches(const Text& pattern, const Text& page) {
  // Returns groups 1 and 2 of each match in page order: link and title for the result list, and
  // the link first for the download pattern. A pattern that does not compile marks the test as
  // failed without stopping it.
  regex compiled;
  EXPECT_TRUE(compiled.compile(pattern));
  std::vector<std::pair<Text, Text>> groups;
  for (const SearchResult& match : SearchAll(compiled, page)) {
    groups.emplace_back(GroupText(match, page, 1), GroupText(match, page, 2));
  }
  return groups;
}

std::string SearchTarget(const Text& keyword) {
  // The keyword is put in unescaped, so GBK bytes reach the site raw and a percent-encoded keyword
  // passes through as it is.
  return "/search.asp?keyword=" + keyword + "&Condition=title&types=DownLoad";
}

TEST(SampleSite, ResultPagesListTheKeywordsHitsAndNothingThatOnlyLooksLikeOne) {
  LoopbackSite site(testsite::SampleSiteHandler());
  for (const char* keyword : {"电路", "电源", "功放", "", "不存在的型号"}) {
    SCOPED_TRACE(keyword);
    const std::vector<SampleHit> hits = testsite::SampleSiteHits(Gbk(keyword));
    // Of these keywords just the last has no hits; the empty one is expected to find some. This
    // guards the comparison below from passing on two empty lists.
    EXPECT_EQ(hits.empty(), std::string(keyword) == "不存在的型号");
    const Text page = PageFetch(site.root() + SearchTarget(Gbk(keyword)));
    // The near misses are there to be passed over.
    EXPECT_NE(page.find("         <td><a href=\"/soft/901.html\""), Text::npos);
    EXPECT_NE(page.find("<TD><A HREF="), Text::npos);

    const auto matches = Matches(ResultListPattern(), page);
    // Equal counts show that the near misses were not matched, since they stand on the page but
    // not in the hits. It is an ASSERT because the loop indexes matches by the number of hits.
    ASSERT_EQ(matches.size(), hits.size());
    for (size_t i = 0; i < hits.size(); ++i) {
      EXPECT_EQ(matches[i].first, hits[i].link);
      EXPECT_EQ(matches[i].second, hits[i].title);
    }
  }
  // The keyword arrives raw from the tool; encoded it means the same.
  EXPECT_EQ(PageFetch(site.root() + SearchTarget("%B5%E7%C2%B7")),
            PageFetch(site.root() + SearchTarget(Gbk("电路"))));
}

TEST(SampleSite, HitPagesLinkToTheirFileOnTheSameSite) {
  LoopbackSite site(testsite::SampleSiteHandler());
  for (const SampleHit& hit : testsite::SampleSiteHits(Gbk("电路"))) {
    SCOPED_TRACE(hit.link);
    const auto matches = Matches(DownloadLinkPattern(), PageFetch(site.root() + hit.link));
    // Some hits have no file. Their page must offer no link that the pattern would take, and there
    // is nothing to fetch.
    if (hit.file.empty()) {
      EXPECT_TRUE(matches.empty());
      continue;
    }
    ASSERT_FALSE(matches.empty());
    const Text link = matches[0].first;
    // The link is absolute and carries this site's own address and port, so following it stays on
    // the loopback site.
    EXPECT_EQ(link, site.root() + "/down/" + hit.file);
    EXPECT_EQ(HttpGet(link), testsite::SampleFileBytes(hit.file));
  }
  // An unknown page still returns readable text that names the error, not an empty string.
  EXPECT_NE(PageFetch(site.root() + "/soft/999.html").find("404"), Text::npos);
}

TEST(SampleSite, FilesComeAsAttachments) {
  LoopbackSite site(testsite::SampleSiteHandler());
  const std::string bytes = testsite::SampleFileBytes("tda2030-amp.rar");
  // Stops the test here if the sample is too short, before its signature and transfer are
  // compared.
  ASSERT_GE(bytes.size(), 2048u);
  EXPECT_EQ(bytes.compare(0, 4, "Rar!"), 0);
  EXPECT_EQ(testsite::SampleFileBytes("switching-supply.pdf").compare(0, 5, "%PDF-"), 0);
  // An unknown name gives an empty string, which a test could mistake for content; the request at
  // the end shows that the site itself answers 404 for it.
  EXPECT_EQ(testsite::SampleFileBytes("missing.rar"), "");

  // Fetched over a bare socket because the headers are what is tested, and the tool's own fetch
  // functions return only the content.
  const std::string answer = Exchange(site, "GET /down/tda2030-amp.rar HTTP/1.0\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_NE(answer.find("\r\nContent-Type: application/octet-stream\r\n"), std::string::npos);
  EXPECT_NE(answer.find("\r\nContent-Disposition: attachment; filename=\"tda2030-amp.rar\"\r\n"),
            std::string::npos);
  // The body starts after the blank line, four bytes past the start of its CR LF CR LF, and must
  // equal the sample with nothing added.
  EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), bytes);
  EXPECT_EQ(Exchange(site, "GET /down/missing.rar HTTP/1.0\r\n\r\n").rfind("HTTP/1.1 404", 0), 0u);
}

}  // namespace
