// The hidden browser as a component: which links it loads, how it turns them
// into requests, and what its download window shows. What the transfer itself
// saves and reports is tested in tests/core/download_transfer_test.cpp.
#include "runtime/ui/html_viewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/download_transfer.h"
#include "runtime/core/text.h"
#include "runtime/ui/download_url.h"
#include "runtime/ui/download_window.h"
#include "support/loopback_site.h"

namespace {

using testsite::LoopbackSite;
using testsite::Request;
using testsite::Responder;
using Headers = std::vector<std::pair<std::string, std::string>>;
using namespace std::chrono_literals;

// Runs Qt events between polls so that queued signals and timers on this thread can be delivered;
// sleeping alone would hold them up. The condition is tested first, so one that already holds
// returns true without an event being processed.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 15000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// Every entry of a folder, hidden ones and subfolders too, by UTF-8 name.
std::vector<std::string> Entries(const QString& folder) {
  std::vector<std::string> names;
  // A folder that does not exist gives an empty list, just like an empty one, so tests that need
  // the folder not to have been made ask QFileInfo::exists instead.
  const QStringList list = QDir(folder).entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& name : list) names.push_back(name.toStdString());
  return names;
}

std::string ReadFile(const QString& path) {
  QFile file(path);
  // The marker keeps a file that cannot be opened apart from an empty one, and shows up readably
  // in a failed comparison.
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll().toStdString();
}

// Bytes of every value, NUL and CR LF among them, so nothing is taken as text.
std::string Payload(size_t size) {
  std::string bytes(size, '\0');
  // The i / 251 term breaks the 256-byte period that i * 7 alone would have, so a repeated or
  // misplaced block shows. Byte 1 is 7; byte 251 is (1757 + 1) % 256 = 222.
  for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 251) % 256);
  return bytes;
}

std::string Utf8(const QString& s) { return s.toStdString(); }

class HtmlViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body, but TearDown still runs, with viewer_ null, which
    // reset() accepts.
    ASSERT_TRUE(home_.isValid());
    // Deep enough that "../.." from the folder still lies inside the temporary home.
    folder_ = home_.path() + QStringLiteral("/user/Downloads");
    viewer_ = std::make_unique<HtmlViewer>();
    // The folder is named but not created, so a test can tell whether a load made it.
    viewer_->SetDownloadFolder(folder_);
  }

  void TearDown() override {
    // The viewer goes while home_ still exists. Waiting for the count to reach zero then keeps a
    // transfer that is still winding down from reaching into the next test.
    viewer_.reset();
    EXPECT_TRUE(WaitUntil([] { return RunningDownloadTransfers() == 0; }));
  }

  // The tests write links in UTF-8 and the viewer is handed GBK; plain ASCII links come out the
  // same in both.
  void Navigate(const std::string& utf8Url) { viewer_->Navigate(Gbk(utf8Url)); }

  ::testing::AssertionResult Settle() {
    // With no load running this succeeds at once, without processing events. The tests therefore
    // rely on Navigate having counted its load by the time it returns.
    if (WaitUntil([this] { return viewer_->LoadsRunning() == 0; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "loads still running";
  }

  std::vector<DownloadWindow*> Windows() const {
    // Finds windows through the viewer's object tree, whether visible or hidden. The pointers must
    // not be used after the viewer is destroyed.
    const QList<DownloadWindow*> windows = viewer_->findChildren<DownloadWindow*>();
    return std::vector<DownloadWindow*>(windows.begin(), windows.end());
  }

  // Declared before viewer_ and so destroyed after it; its destructor deletes the whole temporary
  // tree.
  QTemporaryDir home_;
  QString folder_;
  std::unique_ptr<HtmlViewer> viewer_;
};

TEST_F(HtmlViewerTest, AttachmentLandsWholeInTheDownloadFolderAndTheWindowSaysWhere) {
  const std::string body = Payload(300 * 1024);
  LoopbackSite site([&](const Request&, Responder& out) {
    out.respond(200, body,
                {{"Content-Type", "application/octet-stream"},
                 {"Content-Disposition", "attachment; filename=\"diagram.zip\""}});
  });
  // The path ends in get.asp while the header names diagram.zip, so the saved name shows which of
  // the two was used.
  Navigate(site.root() + "/down/get.asp?id=7#top");
  ASSERT_TRUE(Settle());

  // Exactly one request: neither a probe beforehand nor a repeat afterwards.
  ASSERT_EQ(site.requestCount(), 1u);
  const Request request = site.requests()[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/down/get.asp?id=7");  // the fragment stays home
  // rfind with position 0 matches at the start or not at all, so this is a prefix test; the status
  // texts below are checked the same way.
  EXPECT_EQ(request.header("User-Agent").rfind("Mozilla/5.0 ", 0), 0u) << request.header("User-Agent");

  // Comparing the whole listing also proves that no .part file stays behind.
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{"diagram.zip"});  // the folder was made for it
  // Compared inside EXPECT_TRUE so that a failure does not print 300 KB of binary data.
  EXPECT_TRUE(ReadFile(folder_ + QStringLiteral("/diagram.zip")) == body);

  const std::vector<DownloadWindow*> windows = Windows();
  ASSERT_EQ(windows.size(), 1u);
  DownloadWindow* window = windows[0];
  EXPECT_TRUE(window->isWindow());
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isModal());
  EXPECT_TRUE(window->finished());
  EXPECT_EQ(Utf8(window->fileName()), "diagram.zip");
  EXPECT_NE(Utf8(window->statusText()).find("已保存到"), std::string::npos);
  EXPECT_NE(window->statusText().indexOf(folder_ + QStringLiteral("/diagram.zip")), -1)
      << Utf8(window->statusText());
}

TEST_F(HtmlViewerTest, NoFileIsWrittenWhenTheFolderIsNoAbsolutePath) {
  LoopbackSite site([](const Request&, Responder& out) {
    out.respond(200, "x", {{"Content-Type", "application/zip"}});
  });
  const QString relative = QStringLiteral("html-viewer-test-relative-folder");
  viewer_->SetDownloadFolder(relative);
  Navigate(site.root() + "/a.zip");
  ASSERT_TRUE(Settle());
  // The relative name is resolved against the working directory, which is where a folder made from
  // it would appear.
  EXPECT_FALSE(QFileInfo::exists(relative));
  ASSERT_EQ(Windows().size(), 1u);
  EXPECT_EQ(Utf8(Windows()[0]->statusText()).rfind("下载失败", 0), 0u);
}

// A load that gives no file still ends in the window, saying what came instead.
TEST_F(HtmlViewerTest, PagesAndErrorAnswersSaveNothingAndTheWindowSaysWhatCame) {
  struct Case {
    int status;
    Headers headers;
    const char* shown;
  };
  // The second case varies letter case and adds a charset to the type. The third offers an
  // attachment with a file name, yet the error status has to win.
  const Case cases[] = {
      {200, {{"Content-Type", "text/html"}}, "下载失败：链接打开的是网页，不是可以下载的文件"},
      {200,
       {{"Content-Type", "Text/HTML; charset=gb2312"}},
       "下载失败：链接打开的是网页，不是可以下载的文件"},
      {404,
       {{"Content-Type", "application/octet-stream"}, {"Content-Disposition", "attachment; filename=a.zip"}},
       "下载失败：服务器回应 HTTP 404（找不到文件）"},
      {500, {{"Content-Type", "application/zip"}}, "下载失败：服务器回应 HTTP 500（服务器内部错误）"},
  };
  std::atomic<size_t> next{0};
  LoopbackSite site([&](const Request&, Responder& out) {
    // Answers are paired with cases by order of arrival. That holds because the loop settles each
    // load before starting the next and each link makes one request, which the count at the end
    // confirms.
    const Case& c = cases[next++];
    out.respond(c.status, "<html><body>" + Gbk("电路图下载") + "</body></html>", c.headers);
  });
  for (const Case& c : cases) {
    Navigate(site.root() + "/page.zip");
    ASSERT_TRUE(Settle());
    const std::vector<DownloadWindow*> windows = Windows();
    ASSERT_FALSE(windows.empty());
    // Windows of earlier loads stay, so the newest is taken from the back of the list.
    DownloadWindow* window = windows.back();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->finished());
    // The name comes from the link even in the 404 case, whose header says a.zip.
    EXPECT_EQ(Utf8(window->fileName()), "page.zip");
    EXPECT_EQ(Utf8(window->statusText()), c.shown);
  }
  EXPECT_EQ(Windows().size(), std::size(cases));
  EXPECT_EQ(site.requestCount(), std::size(cases));
  EXPECT_FALSE(QFileInfo::exists(folder_));
}

TEST_F(HtmlViewerTest, LinksThatAreNotAbsoluteHttpMakeNoRequestTouchNoDiskAndSaySo) {
  LoopbackSite site([](const Request&, Responder& out) {
    out.respond(200, "<html></html>", {{"Content-Type", "text/html"}});
  });
  // Refused links carry the site's real port, so one that was followed by mistake would show up in
  // the site's counts.
  const std::string port = std::to_string(site.port());
  const std::string refused[] = {
      "",
      "file:///etc/passwd",
      "file://127.0.0.1:" + port + "/etc/passwd",
      "javascript:location='http://127.0.0.1:" + port + "/x'",
      "/files/x.zip",
      "files/x.zip",
      "//127.0.0.1:" + port + "/x.zip",
      "ftp://127.0.0.1:" + port + "/x.zip",
      "http:/127.0.0.1:" + port + "/x.zip",
      "data:application/octet-stream,abc",
  };
  for (const std::string& link : refused) Navigate(link);
  ASSERT_TRUE(Settle());
  const std::vector<DownloadWindow*> windows = Windows();
  // Each refused link gets a window of its own, the empty one included.
  ASSERT_EQ(windows.size(), std::size(refused));
  for (DownloadWindow* window : windows) {
    EXPECT_EQ(Utf8(window->statusText()).rfind("下载失败：链接无效", 0), 0u) << Utf8(window->statusText());
  }
  // A well-formed link to the site with 3145728 filler characters, so its length is the sole
  // reason to refuse it, and the message differs from the one above.
  Navigate(site.root() + "/" + std::string(3 << 20, 'x') + ".zip");
  ASSERT_TRUE(Settle());
  ASSERT_EQ(Windows().size(), std::size(refused) + 1);
  EXPECT_EQ(Utf8(Windows().back()->statusText()), "下载失败：链接太长");

  // One load that goes through shows that none of the refused ones reached the site.
  Navigate(site.root() + "/index.html");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(site.connectionCount(), 1u);
  ASSERT_EQ(site.requestCount(), 1u);
  EXPECT_EQ(site.requests()[0].target, "/index.html");
  EXPECT_FALSE(QFileInfo::exists(folder_));
}

TEST_F(HtmlViewerTest, ChineseLinksAndNamesInGbkAndUtf8) {
  LoopbackSite site([](const Request& request, Responder& out) {
    if (request.target.rfind("/gbk", 0) == 0) {
      out.respond(200, "gbk",
                  {{"Content-Type", "application/x-rar"},
                   {"Content-Disposition", "attachment; filename=\"" + Gbk("功放电路.rar") + "\""}});
    } else if (request.target.rfind("/utf8", 0) == 0) {
      out.respond(200, "utf8",
                  {{"Content-Type", "application/x-rar"},
                   {"Content-Disposition", "attachment; filename=\"电源图.rar\""}});
    } else {
      // No Content-Disposition here, so the file name has to come from the link.
      out.respond(200, "path", {{"Content-Type", "application/pdf"}});
    }
  });
  Navigate(site.root() + "/gbk");
  Navigate(site.root() + "/utf8");
  // A link as the balloon hands it over: GBK characters, a blank, an escape of its own, a fragment.
  Navigate(site.root() + "/图纸/电路 图%41.pdf#第2页");
  ASSERT_TRUE(Settle());

  std::vector<std::string> targets;
  for (const Request& r : site.requests()) targets.push_back(r.target);
  // The three loads run side by side and may arrive in any order, so the targets are sorted before
  // comparing.
  std::sort(targets.begin(), targets.end());
  // The request keeps %41 as written, while the file name below has it decoded to A. The blank
  // becomes %20 and the fragment is dropped.
  EXPECT_EQ(targets, (std::vector<std::string>{"/%E5%9B%BE%E7%BA%B8/%E7%94%B5%E8%B7%AF%20%E5%9B%BE%41.pdf",
                                               "/gbk", "/utf8"}));
  EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"功放电路.rar", "电源图.rar", "电路 图A.pdf"}));
  EXPECT_EQ(ReadFile(folder_ + QStringLiteral("/功放电路.rar")), "gbk");
}

TEST_F(HtmlViewerTest, SilentShowsNoWindowOtherwiseAWindowThatLeavesTheFocusAlone) {
  LoopbackSite site([](const Request&, Responder& out) {
    out.respond(200, "bytes", {{"Content-Type", "application/octet-stream"}});
  });
  viewer_->SetSilent(true);
  Navigate(site.root() + "/quiet.bin");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{"quiet.bin"});
  // Silent suppresses the window but not the saving; the count of one further down shows that the
  // quiet load gets no window later either.
  EXPECT_TRUE(Windows().empty());

  viewer_->SetSilent(false);
  Navigate(site.root() + "/shown.bin");
  ASSERT_TRUE(Settle());
  ASSERT_EQ(Windows().size(), 1u);
  DownloadWindow* window = Windows()[0];
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->windowModality(), Qt::NonModal);
  // The offscreen platform activates every window it shows; a desktop's window
  // manager honours this and leaves the main window active.
  EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(HtmlViewerTest, DestroyedWhileDownloadingRemovesThePartAndStopsTheTransfer) {
  LoopbackSite site([](const Request&, Responder& out) {
    // Announces 1000000 body bytes but sends 4000, which leaves the transfer open with a part file
    // of known size.
    out.send("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 1000000\r\n\r\n" +
             Payload(4000));
    out.stall(30s);  // the rest never comes while the test runs
  });
  Navigate(site.root() + "/big.zip");
  ASSERT_TRUE(WaitUntil([&] { return Entries(folder_) == std::vector<std::string>{"big.zip.part"}; }));
  ASSERT_TRUE(WaitUntil([&] { return QFileInfo(folder_ + QStringLiteral("/big.zip.part")).size() == 4000; }));
  ASSERT_TRUE(WaitUntil([&] { return Windows().size() == 1; }));
  // Sizes are shown in units of 1024: 4000 / 1024 is 3.9 and 1000000 / 1024 is 976.6.
  EXPECT_TRUE(WaitUntil([&] {
    return Windows()[0]->statusText().endsWith(QStringLiteral("3.9 KB / 976.6 KB"));
  })) << Utf8(Windows()[0]->statusText());

  viewer_.reset();
  // Checked before any event is processed, so the part file must be gone by the time the
  // destructor returns.
  EXPECT_TRUE(Entries(folder_).empty());
  // The transfer notices on its own, long before the site gives up.
  EXPECT_TRUE(WaitUntil([] { return RunningDownloadTransfers() == 0; }, 5000));
  // Checked again once the transfer has ended, since a late write could have brought the file
  // back.
  EXPECT_TRUE(Entries(folder_).empty());
}

struct UrlCase {
  const char* link;
  const char* request;  // "" for refused
};

TEST(RequestUrlFor, EncodesLikeABrowserAndRefusesWhatIsNoWebLink) {
  // The accepted cases show how little is changed: the scheme is lower-cased but an ASCII host
  // keeps its case, no slash is added after a bare host, and a stray % as in %zz stays. Characters
  // outside ASCII become UTF-8 escapes in path and query, but punycode in the host.
  const UrlCase cases[] = {
      {"http://site/a/b.zip", "http://site/a/b.zip"},
      {"HTTP://Site:8080/a", "http://Site:8080/a"},
      {"https://site", "https://site"},
      {"  http://site/trimmed \r\n", "http://site/trimmed"},
      {"http://site/图 纸.rar?k=电路#页", "http://site/%E5%9B%BE%20%E7%BA%B8.rar?k=%E7%94%B5%E8%B7%AF"},
      {"http://site/x%41y%zz%2F?q=%E4", "http://site/x%41y%zz%2F?q=%E4"},  // escapes kept as they are
      {"http://site/a\"b<c>\td\x7f", "http://site/a%22b%3Cc%3E%09d%7F"},
      {"http://site/#only", "http://site/"},
      {"http://site?q=1", "http://site?q=1"},
      {"http://user:pw@site/x", "http://user:pw@site/x"},
      {"http://[::1]:8080/x", "http://[::1]:8080/x"},
      {"http://中文.example/x", "http://xn--fiq228c.example/x"},
      {"", ""},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"JavaScript:http://site/", ""},
      {"/files/x.zip", ""},
      {"files/x.zip", ""},
      {"//site/x.zip", ""},
      {"ftp://site/x.zip", ""},
      {"http:/site/x", ""},
      {"http:site/x", ""},
      {"http:///x", ""},
      {"http://:80/x", ""},
      {"http://si te/x", ""},
      {"about:blank", ""},
      {"1http://site/", ""},
  };
  for (const UrlCase& c : cases) {
    // Links are decoded from UTF-8 straight into a QString, so this test covers the encoding rules
    // without the GBK step that Navigate adds.
    EXPECT_EQ(RequestUrlFor(QString::fromUtf8(c.link)), c.request) << c.link;
  }
}

}  // namespace
