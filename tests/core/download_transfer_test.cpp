// The hidden browser's transfer: what it requests for a link, what it saves of
// what comes back, under which name, what it reports, and that nothing
// half-done or outside the download folder is ever left behind. Against a
// scripted site on 127.0.0.1; Qt-free, so the thread build runs it too.
#include "runtime/core/download_transfer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/download_part_files.h"
#include "support/loopback_site.h"

namespace {

namespace fs = std::filesystem;
using testsite::LoopbackSite;
using testsite::Request;
using testsite::Responder;
using testsite::ScopedEnvironment;
using Headers = std::vector<std::pair<std::string, std::string>>;
using Kind = DownloadEvent::Kind;
using namespace std::chrono_literals;

// Loopback transfers must not be sent to a proxy that the machine names.
[[maybe_unused]] const bool kNoProxy = [] {
  // Runs during static initialisation, before main starts a test and so before a transfer thread
  // could read the environment while it changes. Both spellings go, since programs differ in which
  // one they read. Tests that want a proxy set it again for a scope of their own.
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    unsetenv(name);
  }
  return true;
}();

constexpr char kUserAgent[] = "Mozilla/5.0 (test)";

// A folder of the test's own, removed with everything in it.
class TemporaryFolder final {
 public:
  // mkdtemp overwrites the six X in place, so it needs the writable buffer of pattern, and the
  // name is taken over only after it succeeds. On failure path_ stays empty, which SetUp checks.
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "download-transfer-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  // The error_code overload keeps remove_all from throwing out of a destructor. An empty path
  // means no folder was made, so there is nothing to remove.
  ~TemporaryFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  // A copy would own the same path, and the first of the two to go would delete the folder under
  // the other.
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Every entry of a folder, hidden ones too, by name; none when it is missing.
std::vector<std::string> Entries(const std::string& folder) {
  // A missing folder sets error on construction, so the loop body never runs and the result is
  // empty. Tests for "nothing left" therefore hold whether or not the transfer got as far as
  // making the folder. Directory order is unspecified, hence the sort before comparing.
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Everything below a folder, relative to it.
std::vector<std::string> EverythingUnder(const std::string& folder) {
  // Lists folders as well as files, so a stray directory shows up too. Unlike Entries it throws
  // when the folder is missing, because the iterator is built without an error_code.
  std::vector<std::string> paths;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    paths.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // A marker instead of an empty string, so that a file of no bytes and a file that is not there
  // compare differently.
  if (!file) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Bytes of every value, NUL and CR LF among them, so nothing is taken as text.
std::string Payload(size_t size) {
  // The factor 7 is odd, so 256 steps in a row reach each byte value, and i / 251 shifts the
  // pattern so that it does not simply repeat every 256 bytes. Byte 0 is 0, byte 1 is 7, and byte
  // 256 is (1792 + 1) % 256 = 1 rather than 0 again. A block that was lost or written twice thus
  // changes the content.
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 251) % 256);
  return bytes;
}

// The events of one transfer, as its thread reports them.
class Recorder final {
 public:
  // The returned function keeps a bare pointer to this recorder, so the recorder has to outlive
  // the transfer's last event; tests ensure that by waiting for the end. Notifying while the lock
  // is held means a waiter cannot return and destroy the recorder while notify_all still uses
  // changed_.
  DownloadListener Listener() {
    return [this](const DownloadEvent& event) {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
      changed_.notify_all();
    };
  }

  // Looks at the last event alone, which relies on kEnded being the final one. The predicate is
  // tested before sleeping, so an end that has already come returns at once. False means the
  // timeout passed.
  bool WaitForEnd(std::chrono::seconds timeout = 15s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [this] { return !events_.empty() && events_.back().kind == Kind::kEnded; });
  }

  // done runs with mutex_ held, so it must look at the vector it is given and not call events(),
  // Has() or Last(), which would lock the same mutex again.
  bool WaitFor(const std::function<bool(const std::vector<DownloadEvent>&)>& done,
               std::chrono::seconds timeout = 15s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(events_); });
  }

  // Hands out a copy, so callers can walk the events without the lock while the transfer thread
  // goes on adding more.
  std::vector<DownloadEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // The kinds in order, with runs of progress events counted once.
  std::vector<Kind> Kinds() const {
    std::vector<Kind> kinds;
    for (const DownloadEvent& event : events()) {
      // How many progress events come depends on how the bytes arrive, so a run is folded to one:
      // started, progress, progress, saved, ended becomes started, progress, saved, ended. That
      // makes an exact comparison possible.
      if (event.kind == Kind::kProgress && !kinds.empty() && kinds.back() == Kind::kProgress) continue;
      kinds.push_back(event.kind);
    }
    return kinds;
  }

  // The last event of that kind, or an ended one when there is none.
  DownloadEvent Last(Kind kind) const {
    // Searches from the back, so for progress it finds the final count. Since a miss also yields
    // an event, a caller that must tell the two apart checks the kind or asks Has().
    const std::vector<DownloadEvent> all = events();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if (it->kind == kind) return *it;
    }
    return {};
  }

  bool Has(Kind kind) const {
    const std::vector<DownloadEvent> all = events();
    return std::any_of(all.begin(), all.end(), [kind](const DownloadEvent& e) { return e.kind == kind; });
  }

 private:
  // Mutable so that the const readers can lock it too.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<DownloadEvent> events_;
};

// Gives each test a fresh home and a download folder path inside it. The folder itself is not
// created here: making it is part of what the transfer is tested for. TearDown waits for transfers
// to finish before home_ is destroyed, so no thread writes into a folder that is being removed.
class DownloadTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body. Without it an empty home would turn
    // folder_ into "/user/Downloads" at the root of the real file system.
    ASSERT_FALSE(home_.path().empty());
    // Deep enough that "../.." from the folder still lies inside the temporary home.
    folder_ = home_.path() + "/user/Downloads";
  }

  void TearDown() override {
    // A transfer may still be counted for a moment after its kEnded event reached the recorder, so
    // the count is polled for up to 15 seconds instead of being checked once. Leaving with a count
    // of 0 keeps one test's transfer out of the next test's check.
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (RunningDownloadTransfers() != 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(RunningDownloadTransfers(), 0);
  }

  // The returned handle is needed just for Cancel. Load drops it at once and still sees the
  // transfer run to its end, so holding it is not what keeps a transfer alive.
  std::shared_ptr<DownloadControl> Start(const std::string& url, Recorder& recorder) {
    return StartDownloadTransfer(DownloadRequest{url, folder_, kUserAgent}, recorder.Listener());
  }

  // One whole load: its events once it has ended.
  void Load(const std::string& url, Recorder& recorder) {
    // An ASSERT that fails here returns from this helper alone; the calling test carries on with
    // its own checks.
    ASSERT_NE(Start(url, recorder), nullptr);
    ASSERT_TRUE(recorder.WaitForEnd());
  }

  TemporaryFolder home_;
  std::string folder_;
};

TEST_F(DownloadTransferTest, AnAttachmentLandsWholeInTheFolderWhichIsMadeForIt) {
  // Declared before the site because the handler captures it by reference; locals are destroyed in
  // reverse order, so the site goes first.
  const std::string body = Payload(300 * 1024);
  LoopbackSite site([&](const Request&, Responder& out) {
    out.respond(200, body,
                {{"Content-Type", "application/octet-stream"},
                 {"Content-Disposition", "attachment; filename=\"diagram.zip\""}});
  });
  Recorder recorder;
  Load(site.root() + "/down/get.asp?id=7", recorder);

  // Exactly one request: no probe for the size or name goes ahead of the GET. It is an ASSERT
  // because the next line indexes the first request.
  ASSERT_EQ(site.requestCount(), 1u);
  const Request request = site.requests()[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/down/get.asp?id=7");
  EXPECT_EQ(request.header("User-Agent"), kUserAgent);

  EXPECT_EQ(Entries(folder_), std::vector<std::string>{"diagram.zip"});
  // Compared inside EXPECT_TRUE so that a mismatch does not print 300 KiB of binary data into the
  // log.
  EXPECT_TRUE(ReadFile(folder_ + "/diagram.zip") == body);
  EXPECT_EQ(recorder.Kinds(),
            (std::vector<Kind>{Kind::kStarted, Kind::kProgress, Kind::kSaved, Kind::kEnded}));
  EXPECT_EQ(recorder.Last(Kind::kStarted).name, "diagram.zip");
  // The total comes from the Content-Length that respond() adds, and the last progress event has
  // to arrive at the same number.
  EXPECT_EQ(recorder.Last(Kind::kStarted).total, int64_t(body.size()));
  EXPECT_EQ(recorder.Last(Kind::kProgress).received, int64_t(body.size()));
  EXPECT_EQ(recorder.Last(Kind::kSaved).text, folder_ + "/diagram.zip");
}

TEST_F(DownloadTransferTest, AnAttachmentIsSavedWhateverItsTypeEvenWithNoBytes) {
  // The type alone would mark this answer as a web page, which is refused elsewhere in these
  // tests. The attachment disposition outweighs it, and a body of zero bytes still counts as a
  // saved file.
  LoopbackSite site([](const Request&, Responder& out) {
    out.respond(200, "",
                {{"Content-Type", "text/html"}, {"Content-Disposition", "attachment; filename=empty.html"}});
  });
  Recorder recorder;
  Load(site.root() + "/empty", recorder);
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{"empty.html"});
  EXPECT_EQ(ReadFile(folder_ + "/empty.html"), "");
  EXPECT_TRUE(recorder.Has(Kind::kSaved));
}

TEST_F(DownloadTransferTest, NoFileIsWrittenWhenTheFolderIsNoAbsolutePath) {
  LoopbackSite site([](const Request&, Responder& out) {
    out.respond(200, "x", {{"Content-Type", "application/zip"}});
  });
  // Relative on purpose: were it accepted, the folder would appear in the working directory of the
  // test, which is where the exists check looks.
  const std::string relative = "download-transfer-test-relative-folder";
  Recorder recorder;
  ASSERT_NE(StartDownloadTransfer(DownloadRequest{site.root() + "/a.zip", relative, kUserAgent},
                                  recorder.Listener()),
            nullptr);
  ASSERT_TRUE(recorder.WaitForEnd());
  EXPECT_FALSE(fs::exists(relative));
  // The name and size are announced before the folder is found unusable, so kStarted comes first
  // and the failure follows it.
  EXPECT_EQ(recorder.Kinds(), (std::vector<Kind>{Kind::kStarted, Kind::kFailed, Kind::kEnded}));
  EXPECT_EQ(recorder.Last(Kind::kStarted).name, "a.zip");
}

TEST_F(DownloadTransferTest, TheSameFileAgainTakesTheNextNumberEvenWhenBothRunAtOnce) {
  const std::string body = Payload(64 * 1024);
  LoopbackSite site([&](const Request&, Responder& out) {
    // Headers first, the body a little later: both downloads are open at once.
    out.send("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
    // Holds both transfers between headers and body, the span in which each has already chosen a
    // name but neither has finished its file. Without the pause the first could be done before the
    // second starts.
    out.stall(200ms);
    out.send(body);
  });
  Recorder first;
  Recorder second;
  ASSERT_NE(Start(site.root() + "/files/amp.zip", first), nullptr);
  ASSERT_NE(Start(site.root() + "/files/amp.zip", second), nullptr);
  ASSERT_TRUE(first.WaitForEnd());
  ASSERT_TRUE(second.WaitForEnd());
  // Which of the two got the plain name depends on timing, so the set of names is compared and not
  // who owns which. A blank sorts before a dot, which puts "amp (1).zip" first.
  EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"amp (1).zip", "amp.zip"}));

  Recorder third;
  Load(site.root() + "/files/amp.zip", third);
  EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"amp (1).zip", "amp (2).zip", "amp.zip"}));
  for (const char* name : {"amp.zip", "amp (1).zip", "amp (2).zip"}) {
    EXPECT_TRUE(ReadFile(folder_ + "/" + name) == body) << name;
  }
  // This load ran alone, so its name is certain: both earlier names are taken and 2 is the next
  // free number.
  EXPECT_EQ(third.Last(Kind::kSaved).text, folder_ + "/amp (2).zip");
  EXPECT_EQ(site.requestCount(), 3u);
}

TEST_F(DownloadTransferTest, HostileNamesLandInsideTheFolderAsPlainNames) {
  struct Case {
    const char* disposition;
    const char* saved;
  };
  // Each row aims at one way out of the folder: parent steps, backslashes, an absolute path, and
  // slashes that appear only after percent decoding. In the second row the header carries doubled
  // backslashes, which a quoted string reads as single ones. A leading dot is dropped so the file
  // is not hidden, and ".." leaves no name at all, so "download" stands in.
  const Case cases[] = {
      {"attachment; filename=\"../../x.sh\"", "x.sh"},
      {"attachment; filename=\"..\\\\..\\\\win.bat\"", "win.bat"},
      {"attachment; filename=\"/etc/cron.d/job\"", "job"},
      {"attachment; filename*=UTF-8''..%2F..%2Fy.sh", "y.sh"},
      {"attachment; filename=\".bashrc\"", "bashrc"},
      {"attachment; filename=\"..\"", "download"},
  };
  // The loads run one after another with one request each, so request n gets row n. It is atomic
  // because the handler runs outside the test's own thread.
  std::atomic<size_t> next{0};
  LoopbackSite site([&](const Request&, Responder& out) {
    out.respond(200, "#!/bin/sh\n",
                {{"Content-Type", "application/x-sh"}, {"Content-Disposition", cases[next++].disposition}});
  });
  // The two folders belong to the list because EverythingUnder reports directories too. Listing
  // from the home, not from the download folder, is what would expose a file that climbed out:
  // "../../x.sh" would appear as "x.sh" at the top.
  std::vector<std::string> expected = {"user", "user/Downloads"};
  for (const Case& c : cases) {
    Recorder recorder;
    Load(site.root() + "/f", recorder);
    expected.push_back(std::string("user/Downloads/") + c.saved);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(EverythingUnder(home_.path()), expected);
}

TEST_F(DownloadTransferTest, CutTransfersLeaveNothingAndSayWhy) {
  // Ends after a header line without the blank line that closes the head, so that each case below
  // can add its own framing first.
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
      "Content-Disposition: attachment; filename=\"cut.bin\"\r\n";
  const std::function<void(Responder&)> cuts[] = {
      // fewer bytes than Content-Length, then a clean close
      [&](Responder& out) { out.send(head + "Content-Length: 100000\r\n\r\n" + Payload(5000)); },
      // a reset in the middle
      [&](Responder& out) {
        out.send(head + "Content-Length: 100000\r\n\r\n" + Payload(5000));
        // Gives the client time to read the first bytes. A reset may discard data that was
        // received but not yet read, and the case would then no longer be a cut in the middle.
        out.stall(50ms);
        out.reset();
      },
      // chunks that stop before the last one
      [&](Responder& out) {
        // Chunk sizes are hexadecimal: 1000 is 4096, so this chunk is complete and only the
        // closing chunk of size 0 is absent. The end of the connection must not pass for the end
        // of the file.
        out.send(head + "Transfer-Encoding: chunked\r\n\r\n1000\r\n" + Payload(4096) + "\r\n");
      },
  };
  std::atomic<size_t> next{0};
  LoopbackSite site([&](const Request&, Responder& out) { cuts[next++](out); });
  for (size_t i = 0; i < std::size(cuts); ++i) {
    SCOPED_TRACE(i);
    Recorder recorder;
    Load(site.root() + "/cut.bin", recorder);
    EXPECT_EQ(Entries(folder_), std::vector<std::string>{});
    EXPECT_FALSE(recorder.Has(Kind::kSaved));
    // rfind with position 0 can match only at the start, which makes it a prefix test; the message
    // may go on with details after these words.
    EXPECT_EQ(recorder.Last(Kind::kFailed).text.rfind("连接中断", 0), 0u)
        << recorder.Last(Kind::kFailed).text;
  }
}

// Every load ends in a visible outcome: a failure before any file, or one that
// a site's answer makes plain, says why and leaves nothing on the disk.
TEST_F(DownloadTransferTest, EveryFailureSaysWhatHappenedAndLeavesNoFile) {
  LoopbackSite site([](const Request& request, Responder& out) {
    const std::string& target = request.target;
    const std::string zip = "Content-Type: application/zip\r\n";
    if (target == "/missing.zip") {
      out.respond(404, "<html>Not here</html>", {{"Content-Type", "text/html"}});
    } else if (target == "/busy.zip") {
      // The type is that of a file on purpose: the status has to decide before the type is looked
      // at.
      out.respond(503, "", {{"Content-Type", "application/zip"}});
    } else if (target == "/garbage.zip") {
      out.send("SSH-2.0-OpenSSH_9.2\r\nnot http at all\r\n\r\n");
    } else if (target == "/page.html") {
      out.respond(200, "<html><body>hello</body></html>", {{"Content-Type", "text/html; charset=gbk"}});
    } else if (target == "/overflow.zip") {
      // Twenty nines exceed the largest unsigned 64-bit number, about 1.8e19, so the length cannot
      // be held. It must not be treated as unknown, which would let the 3000 bytes pass as a whole
      // file.
      out.send("HTTP/1.1 200 OK\r\n" + zip + "Content-Length: 99999999999999999999\r\n\r\n" + Payload(3000));
    } else if (target == "/unreadable.zip") {
      out.send("HTTP/1.1 200 OK\r\n" + zip + "Content-Length: 12abc\r\n\r\n" + Payload(3000));
    } else if (target == "/two-lengths.zip") {
      // The first length agrees with the 3000 bytes sent, so a client that simply took the first
      // one would save the file. Contradicting lengths have to end as a failure.
      out.send("HTTP/1.1 200 OK\r\n" + zip + "Content-Length: 3000\r\nContent-Length: 4000\r\n\r\n" +
               Payload(3000));
    } else if (target == "/short.zip") {
      out.send("HTTP/1.1 200 OK\r\n" + zip + "Content-Length: 100000\r\n\r\n" + Payload(3000));
    } else if (target == "/cut-chunks.zip") {
      // 800 in hexadecimal is 2048, so this is one whole chunk with no closing chunk after it.
      out.send("HTTP/1.1 200 OK\r\n" + zip + "Transfer-Encoding: chunked\r\n\r\n800\r\n" + Payload(2048) +
               "\r\n");
    } else if (target == "/loop.zip") {
      out.respond(302, "", {{"Location", "/loop.zip"}});
    } else {
      out.respond(200, "whole", {{"Content-Type", "application/zip"}});
    }
  });
  // The answer would be a normal success, so a client that accepted the certificate would save a
  // file; the request count checked at the end shows that none got this far.
  LoopbackSite tls(LoopbackSite::Tls{}, [](const Request&, Responder& out) { out.respond(200, "secret"); });
  std::string closedRoot;
  {
    // Starting a site and letting it go yields an address whose port was just released, so a
    // connection to it is refused at once instead of timing out.
    LoopbackSite gone([](const Request&, Responder&) {});
    closedRoot = gone.root();
  }

  struct Case {
    std::string url;
    std::string reason;  // how the failure text begins
    std::string name;    // the name the failure carries
  };
  // The names under .invalid are reserved and never resolve. The long link has 3 << 20 = 3145728
  // letters in its path. That row and the empty link leave the name blank, which turns the name
  // check off for them.
  const Case cases[] = {
      {closedRoot + "/refused.zip", "无法连接到服务器", "refused.zip"},
      {"http://diagram.invalid/unknown.zip", "找不到服务器", "unknown.zip"},
      {tls.root() + "/secure.zip", "证书不可信", "secure.zip"},
      {site.root() + "/missing.zip", "服务器回应 HTTP 404（找不到文件）", "missing.zip"},
      {site.root() + "/busy.zip", "服务器回应 HTTP 503", "busy.zip"},
      {site.root() + "/garbage.zip", "服务器的回应无法识别", "garbage.zip"},
      {site.root() + "/page.html", "链接打开的是网页", "page.html"},
      {site.root() + "/loop.zip", "跳转次数过多", "loop.zip"},
      {"", "链接无效", ""},
      {site.root() + "/" + std::string(3 << 20, 'a'), "链接太长", ""},
      {site.root() + "/overflow.zip", "连接中断", "overflow.zip"},
      {site.root() + "/unreadable.zip", "连接中断", "unreadable.zip"},
      {site.root() + "/two-lengths.zip", "连接中断", "two-lengths.zip"},
      {site.root() + "/short.zip", "连接中断", "short.zip"},
      {site.root() + "/cut-chunks.zip", "连接中断", "cut-chunks.zip"},
  };
  for (const Case& c : cases) {
    // Cut to 80 characters so the link of three million letters does not flood the log.
    SCOPED_TRACE(c.url.substr(0, 80));
    Recorder recorder;
    Load(c.url, recorder);
    EXPECT_FALSE(recorder.Has(Kind::kSaved));
    const DownloadEvent failed = recorder.Last(Kind::kFailed);
    // Last() returns an ended event when it finds none, so the kind is checked before its text and
    // name are relied on.
    EXPECT_EQ(failed.kind, Kind::kFailed);
    EXPECT_EQ(failed.text.rfind(c.reason, 0), 0u) << failed.text;
    if (!c.name.empty()) {
      EXPECT_EQ(failed.name, c.name);
    }
    EXPECT_EQ(recorder.events().back().kind, Kind::kEnded);
    // Checked after each load and not once at the end, so a leftover is reported with the link
    // that caused it.
    EXPECT_EQ(Entries(folder_), std::vector<std::string>{});
  }
  EXPECT_EQ(tls.requestCount(), 0u);  // the handshake was refused
  // The refused links made no request; the rest of the site still serves whole files.
  Recorder whole;
  Load(site.root() + "/fine.zip", whole);
  EXPECT_EQ(ReadFile(folder_ + "/fine.zip"), "whole");
}

TEST_F(DownloadTransferTest, AnUnreachableProxySaysSo) {
  std::string closedRoot;
  {
    LoopbackSite gone([](const Request&, Responder&) {});
    closedRoot = gone.root();
  }
  // The host in the link cannot be resolved, and without a proxy that is reported as a server not
  // found. With one, the proxy is contacted first, so the message has to name the proxy instead.
  ScopedEnvironment environment{{"http_proxy", closedRoot}};
  Recorder recorder;
  Load("http://diagram.invalid/files/x.zip", recorder);
  EXPECT_EQ(recorder.Last(Kind::kFailed).text, "无法连接到代理服务器");
  EXPECT_TRUE(Entries(folder_).empty());
}

// Compressed as a server's content coding does it: windowBits 15+16 gzip, 15
// zlib, -15 bare deflate data.
std::string Compressed(const std::string& bytes, int windowBits) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives an upper limit for this stream's settings, so it is called after
  // deflateInit2. With that much room a single deflate call with Z_FINISH completes the stream,
  // and the string is then cut to the bytes really written.
  std::string out(deflateBound(&z, uLong(bytes.size())), '\0');
  // next_in is not a pointer to const in zlib's default interface, hence the cast; deflate only
  // reads the input.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = uInt(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST_F(DownloadTransferTest, ContentCodingsAreUndoneUnlessTheFileIsCompressedItself) {
  const std::string file = Payload(200 * 1024);
  const std::string gzip = Compressed(file, 15 + 16);
  std::string corrupt = gzip;
  // XOR with a value other than zero is sure to change the byte. The middle lies far behind the
  // gzip header, so the stream still begins like a good one and the damage shows only while
  // unpacking or in the checksum.
  corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x55);
  struct Case {
    std::string path;
    std::string encoding;
    std::string body;
    std::string saved;  // the file's bytes; "" for a failure
    std::string reason;
  };
  // "X-GZIP" covers the old alias and the letter case together. Both wrapped and bare data must be
  // accepted as "deflate". Gzip allows several members in a row, so "tail" must follow the first
  // file's bytes and not be dropped. The brotli row sends plain bytes, since the coding's name
  // alone is enough to refuse it.
  const Case cases[] = {
      {"/gzip.bin", "gzip", gzip, file, ""},
      {"/xgzip.bin", "X-GZIP", gzip, file, ""},
      {"/deflate.bin", "deflate", Compressed(file, 15), file, ""},
      {"/raw-deflate.bin", "deflate", Compressed(file, -15), file, ""},
      {"/identity.bin", "identity", file, file, ""},
      {"/empty.bin", "gzip", "", "", ""},
      {"/two-members.bin", "gzip", gzip + Compressed("tail", 15 + 16), file + "tail", ""},
      // A compressed file sent with its own coding is kept as it was sent.
      {"/archive.tar.gz", "gzip", gzip, gzip, ""},
      {"/archive.TGZ", "gzip", gzip, gzip, ""},
      {"/corrupt.bin", "gzip", corrupt, "", "文件数据已损坏"},
      {"/cut.bin", "gzip", gzip.substr(0, gzip.size() / 2), "", "连接中断"},
      {"/brotli.bin", "br", file, "", "无法解开"},
  };
  LoopbackSite site([&](const Request& request, Responder& out) {
    for (const Case& c : cases) {
      if (request.target == c.path) {
        out.respond(200, c.body,
                    {{"Content-Type", "application/octet-stream"}, {"Content-Encoding", c.encoding}});
      }
    }
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Recorder recorder;
    Load(site.root() + c.path, recorder);
    const std::string name = c.path.substr(1);
    // The reason tells success from failure, not the saved bytes: /empty.bin is a success whose
    // saved content is also "".
    if (!c.reason.empty()) {
      EXPECT_EQ(recorder.Last(Kind::kFailed).text.rfind(c.reason, 0), 0u)
          << recorder.Last(Kind::kFailed).text;
      EXPECT_FALSE(fs::exists(folder_ + "/" + name));
    } else {
      EXPECT_TRUE(ReadFile(folder_ + "/" + name) == c.saved);
      EXPECT_EQ(recorder.Last(Kind::kSaved).text, folder_ + "/" + name);
    }
  }
  EXPECT_EQ(site.requests()[0].header("Accept-Encoding"), "gzip, deflate");
  // Nothing but the whole files is left.
  EXPECT_EQ(Entries(folder_).size(), 9u);
}

TEST_F(DownloadTransferTest, RedirectsAreFollowedWithTheSiteCookiesAndTheFinalNameCounts) {
  LoopbackSite site([&](const Request& request, Responder& out) {
    // The chain has three steps: this link sets one cookie and points to /session, which sets the
    // second and points to the file, which is handed out only if sid=abc comes back. A cookie lost
    // on the way ends in the 403 page and no file.
    if (request.target == "/down.asp?id=3") {
      // A redirect's own page is not the file.
      out.respond(
          302, "<html>moved</html>",
          {{"Content-Type", "text/html"}, {"Location", "/session"}, {"Set-Cookie", "visit=1; Path=/"}});
    } else if (request.target == "/session") {
      out.respond(301, "",
                  {{"Location", "/files/%E7%94%B5%E8%B7%AF.pdf"}, {"Set-Cookie", "sid=abc; Path=/"}});
    } else if (request.header("Cookie").find("sid=abc") != std::string::npos) {
      out.respond(200, "%PDF-1.4 whole", {{"Content-Type", "application/pdf"}});
    } else {
      out.respond(403, "<html>no session</html>", {{"Content-Type", "text/html"}});
    }
  });
  Recorder recorder;
  Load(site.root() + "/down.asp?id=3", recorder);
  ASSERT_EQ(site.requestCount(), 3u);
  // The path goes out still percent-encoded as the Location gave it, while the saved name below is
  // the same bytes decoded as UTF-8. The link first asked for, /down.asp, leaves no trace in the
  // name.
  EXPECT_EQ(site.requests()[2].target, "/files/%E7%94%B5%E8%B7%AF.pdf");
  EXPECT_NE(site.requests()[2].header("Cookie").find("visit=1"), std::string::npos);
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{"电路.pdf"});
  EXPECT_EQ(ReadFile(folder_ + "/电路.pdf"), "%PDF-1.4 whole");

  // Cookies stay for later loads too.
  Recorder again;
  // This load goes straight to the file without passing /session, and the site answers 403 without
  // sid=abc. It can succeed only because the cookie from the first transfer is shared with this
  // one.
  Load(site.root() + "/files/again.pdf", again);
  EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"again.pdf", "电路.pdf"}));
}

TEST_F(DownloadTransferTest, TheMachinesProxyIsUsedExceptForTheHostsItExempts) {
  LoopbackSite proxy([](const Request&, Responder& out) {
    out.respond(200, "via proxy", {{"Content-Type", "application/zip"}});
  });
  LoopbackSite site([](const Request&, Responder& out) {
    out.respond(200, "direct", {{"Content-Type", "application/zip"}});
  });
  {
    ScopedEnvironment environment{{"http_proxy", proxy.root()}, {"no_proxy", "localhost,127.0.0.1"}};
    Recorder recorder;
    Load(site.root() + "/files/a.zip", recorder);
  }
  {
    ScopedEnvironment environment{{"http_proxy", proxy.root()}, {"no_proxy", "localhost"}};
    Recorder recorder;
    // This host cannot be resolved, so the file can only have come through the proxy.
    Load("http://diagram.invalid/files/b.zip", recorder);
  }
  EXPECT_EQ(ReadFile(folder_ + "/a.zip"), "direct");
  EXPECT_EQ(ReadFile(folder_ + "/b.zip"), "via proxy");
  ASSERT_EQ(site.requestCount(), 1u);
  EXPECT_EQ(site.requests()[0].target, "/files/a.zip");
  ASSERT_EQ(proxy.requestCount(), 1u);
  // A proxy gets the full address as the target, since it must know the host to contact, while the
  // site contacted directly got the path alone.
  EXPECT_EQ(proxy.requests()[0].target, "http://diagram.invalid/files/b.zip");
}

TEST_F(DownloadTransferTest, RedirectLoopsEndWithoutAFile) {
  LoopbackSite site([](const Request&, Responder& out) { out.respond(302, "", {{"Location", "/again"}}); });
  Recorder recorder;
  Load(site.root() + "/again", recorder);
  // The bounds show that redirects are followed and that the number is limited, without tying the
  // test to the exact limit.
  EXPECT_GT(site.requestCount(), 2u);
  EXPECT_LT(site.requestCount(), 30u);
  EXPECT_TRUE(Entries(folder_).empty());
}

TEST_F(DownloadTransferTest, CancelRemovesThePartAtOnceAndStopsTheTransfer) {
  LoopbackSite site([](const Request&, Responder& out) {
    // 1000000 bytes are announced and 4000 sent, so the transfer stays open with a part on the
    // disk.
    out.send("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 1000000\r\n\r\n" +
             Payload(4000));
    out.stall(30s);  // the rest never comes while the test runs
  });
  Recorder recorder;
  std::shared_ptr<DownloadControl> control = Start(site.root() + "/big.zip", recorder);
  ASSERT_NE(control, nullptr);
  // Waiting for all 4000 bytes makes sure the transfer is past its start and idle in a read, the
  // state in which cancelling has to work.
  ASSERT_TRUE(recorder.WaitFor([](const std::vector<DownloadEvent>& events) {
    return std::any_of(events.begin(), events.end(), [](const DownloadEvent& e) {
      return e.kind == Kind::kProgress && e.received == 4000;
    });
  }));
  // Until it is complete the file carries the extra .part ending, so an unfinished download never
  // bears the final name.
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{"big.zip.part"});

  control->Cancel();
  // Checked straight after Cancel returns, without waiting for the transfer: the part must be gone
  // by then, not when the thread gets round to it.
  EXPECT_TRUE(Entries(folder_).empty());
  // The transfer notices on its own, long before the site gives up.
  ASSERT_TRUE(recorder.WaitForEnd(5s));
  // A cancelled transfer ends like any other failure, with kFailed and a text of its own, followed
  // by kEnded.
  EXPECT_EQ(recorder.Last(Kind::kFailed).text, "下载已取消");
  EXPECT_TRUE(Entries(folder_).empty());
}

// The program ends with std::_Exit, so this runs in a process of its own that
// ends the same way.
TEST(DownloadTransferEnd, TheEndOfTheProgramRemovesUnfinishedDownloads) {
  // In this style the child is a fresh run of the test program, not a bare fork that would copy
  // other threads' locks without the threads themselves.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child process runs this test again from the top; it takes the parent's folder.
  static const char kFolderVariable[] = "DS_DOWNLOAD_TRANSFER_END_FOLDER";
  // Filled in the parent alone, which therefore owns the folder and removes it. The child gets
  // just the path.
  std::unique_ptr<TemporaryFolder> home;
  std::string folder;
  // The variable set below is inherited by the child, so on its pass from the top it finds the
  // parent's folder here instead of making another. Both processes then look at the same place.
  if (const char* inherited = getenv(kFolderVariable)) {
    folder = inherited;
  } else {
    home = std::make_unique<TemporaryFolder>();
    folder = home->path() + "/Downloads";
    setenv(kFolderVariable, folder.c_str(), 1);
  }
  // The block runs in the child, and its three findings are folded into the exit code: 0 only if
  // the download began, its part was there and the removal emptied the folder. std::_Exit runs no
  // destructors or exit handlers, so the explicit removal call is what has to clear the part.
  EXPECT_EXIT(
      {
        LoopbackSite site([](const Request&, Responder& out) {
          // Three of 99999 bytes keep the download unfinished for as long as the child lives.
          out.send("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 99999\r\n\r\nabc");
          out.stall(30s);
        });
        Recorder recorder;  // never destroyed before the end, as at the real end
        StartDownloadTransfer(DownloadRequest{site.root() + "/unfinished.zip", folder, kUserAgent},
                              recorder.Listener());
        const bool began = recorder.WaitFor([](const std::vector<DownloadEvent>& events) {
          return std::any_of(events.begin(), events.end(),
                             [](const DownloadEvent& e) { return e.kind == Kind::kStarted; });
        });
        const bool partThere = Entries(folder) == std::vector<std::string>{"unfinished.zip.part"};
        RemoveUnfinishedPartFiles();
        const bool removed = Entries(folder).empty();
        std::_Exit(began && partThere && removed ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // Cleared so that another run of this test in the same process makes a folder of its own.
  unsetenv(kFolderVariable);
  // Looks again from the parent once the child has gone, so a part written after the child's own
  // check would show as well.
  EXPECT_TRUE(Entries(folder).empty());
}

}  // namespace
