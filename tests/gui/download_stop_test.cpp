// Stopping a download: the download window's button, closing that window, or
// the component going away each end the transfer at once, the site sees its
// connection closed, and no ".part" stays; an answer without end cannot fill
// the disk. And a file-size limit below the file's size fails that one
// download, with its message, instead of killing the program.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/support/child_program.h"
#include "gui/support/program_outcome.h"
#include "gui/support/wait.h"
#include "runtime/core/download_transfer.h"
#include "runtime/core/text.h"
#include "runtime/ui/application.h"
#include "runtime/ui/download_window.h"
#include "runtime/ui/html_viewer.h"
#include "support/loopback_site.h"

namespace {

using testsite::LoopbackSite;
using testsite::Request;
using testsite::Responder;
using namespace std::chrono_literals;

std::vector<std::string> Entries(const QString& folder) {
  std::vector<std::string> names;
  for (const QString& name :
       QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
    names.push_back(name.toStdString());
  }
  return names;
}

// An answer that never ends, a little at a time so that the disk is not the
// test's limit, until the client hangs up.
struct EndlessSite {
  EndlessSite()
      : site([this](const Request&, Responder& out) {
          out.send(
              "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
              "Content-Disposition: attachment; filename=\"endless.bin\"\r\nConnection: close\r\n\r\n");
          const std::string piece(16 * 1024, 'x');
          while (!out.sendFailed()) {
            out.send(piece);
            out.stall(2ms);
          }
          hungUp = true;  // or the site stops, which each test waits for only after its checks
        }) {}
  std::atomic<bool> hungUp{false};
  LoopbackSite site;
};

class DownloadStopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    folder_ = home_.path() + QStringLiteral("/Downloads");
    viewer_ = std::make_unique<HtmlViewer>();
    viewer_->SetDownloadFolder(folder_);
  }
  void TearDown() override {
    viewer_.reset();
    EXPECT_TRUE(guitest::WaitUntil([] { return RunningDownloadTransfers() == 0; }, 15000));
  }

  // The one download window, once the download runs and its ".part" grows.
  DownloadWindow* StartEndlessDownload(EndlessSite& endless) {
    viewer_->Navigate(Gbk(endless.site.root() + "/endless.bin"));
    const QString part = folder_ + QStringLiteral("/endless.bin.part");
    // The window comes with the start's event, handed over to this thread, which
    // a loaded machine may carry out only after the file has grown.
    DownloadWindow* window = nullptr;
    const bool running = guitest::WaitUntil(
        [&] {
          const QList<DownloadWindow*> windows = viewer_->findChildren<DownloadWindow*>();
          window = windows.size() == 1 ? windows[0] : nullptr;
          return window != nullptr && QFileInfo(part).size() > 64 * 1024;
        },
        15000);
    return running ? window : nullptr;
  }

  QTemporaryDir home_;
  QString folder_;
  std::unique_ptr<HtmlViewer> viewer_;
};

TEST_F(DownloadStopTest, AnEndlessAnswerStopsAtTheButtonTheCloseOrTheComponentsEnd) {
  struct Case {
    const char* what;
    std::function<void(DownloadWindow*)> stop;
  };
  const Case cases[] = {
      {"the window's button",
       [](DownloadWindow* window) {
         auto* button = window->findChild<QPushButton*>(QStringLiteral("DownloadClose"));
         EXPECT_EQ(button->text().toStdString(), "取消");
         QTest::mouseClick(button, Qt::LeftButton);
       }},
      {"the window closed", [](DownloadWindow* window) { window->close(); }},
      {"the component gone", [this](DownloadWindow*) { viewer_.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!viewer_) SetUp();
    EndlessSite endless;
    QPointer<DownloadWindow> window = StartEndlessDownload(endless);
    ASSERT_NE(window, nullptr);
    // While it runs the window says how fast it goes; the size is unknown, so no time left.
    EXPECT_TRUE(guitest::WaitUntil([&] { return window->rateText().startsWith(QStringLiteral("速度：")); }))
        << window->rateText().toStdString();

    c.stop(window);
    EXPECT_EQ(Entries(folder_), std::vector<std::string>{}) << "the .part goes at once";
    EXPECT_TRUE(guitest::WaitUntil([&] { return endless.hungUp.load(); }, 5000)) << "the site still sends";
    EXPECT_TRUE(guitest::WaitUntil([] { return RunningDownloadTransfers() == 0; }, 5000));
    EXPECT_TRUE(guitest::WaitUntil([&] { return window.isNull(); }));
    if (viewer_) {
      EXPECT_TRUE(guitest::WaitUntil([&] { return viewer_->LoadsRunning() == 0; }));
    }
    EXPECT_EQ(Entries(folder_), std::vector<std::string>{});
  }
}

TEST_F(DownloadStopTest, AStalledDownloadStopsToo) {
  LoopbackSite site([&](const Request&, Responder& out) {
    out.send("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 1000000\r\n\r\n" +
             std::string(4000, 'z'));
    out.stall(60s);  // nothing more while the test runs
  });
  viewer_->Navigate(Gbk(site.root() + "/stalled.zip"));
  ASSERT_TRUE(guitest::WaitUntil(
      [&] {
        return QFileInfo(folder_ + QStringLiteral("/stalled.zip.part")).size() == 4000 &&
               !viewer_->findChildren<DownloadWindow*>().isEmpty();
      },
      15000));
  QTest::mouseClick(
      viewer_->findChildren<DownloadWindow*>()[0]->findChild<QPushButton*>(QStringLiteral("DownloadClose")),
      Qt::LeftButton);
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{});
  // Nothing arrives to notice the stop by: the transfer's own tick does, long before any timeout.
  EXPECT_TRUE(guitest::WaitUntil([] { return RunningDownloadTransfers() == 0; }, 5000));
  EXPECT_TRUE(guitest::WaitUntil([&] { return viewer_->LoadsRunning() == 0; }));
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{});
}

// The child: the runtime started as the program starts it, then the hidden
// browser fetches a file too big for the process's file-size limit, then a
// small one. It prints what each download window said and what the folder
// holds, and ends through the runtime's end routine.
constexpr char kSiteVariable[] = "DS_FILE_LIMIT_SITE";
constexpr char kFolderVariable[] = "DS_FILE_LIMIT_FOLDER";

int DownloadUnderFileLimitProgram() {
  InitializeRuntime({});
  const QString folder = qEnvironmentVariable(kFolderVariable);
  const std::string root = qEnvironmentVariable(kSiteVariable).toStdString();
  HtmlViewer viewer;
  viewer.SetDownloadFolder(folder);
  for (const char* file : {"/big.bin", "/small.bin"}) {
    viewer.Navigate(Gbk(root + file));
    QElapsedTimer timer;
    timer.start();
    while (viewer.LoadsRunning() > 0 && timer.elapsed() < 20000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
  }
  for (DownloadWindow* window : viewer.findChildren<DownloadWindow*>()) {
    std::printf("%s: %s\n", window->fileName().toUtf8().constData(),
                window->statusText().toUtf8().constData());
  }
  for (const std::string& name : Entries(folder)) std::printf("file %s\n", name.c_str());
  EndRoutine(0);  // as the program ends
}

const guitest::ChildProgramRegistration underFileLimit("download-under-file-limit",
                                                       &DownloadUnderFileLimitProgram);

TEST(DownloadFileLimit, AFileTooBigForTheLimitFailsAloneAndTheProgramGoesOn) {
  constexpr rlim_t kLimit = 256 * 1024;
  const std::string big(1024 * 1024, 'b');
  const std::string small(16 * 1024, 's');
  LoopbackSite site([&](const Request& request, Responder& out) {
    out.respond(200, request.target == "/big.bin" ? big : small,
                {{"Content-Type", "application/octet-stream"}});
  });
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QString folder = home.path() + QStringLiteral("/Downloads");

  QProcess child;
  // As "ulimit -f" in the shell that starts the program.
  child.setChildProcessModifier([] {
    const struct rlimit limit = {kLimit, kLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kSiteVariable), QString::fromStdString(site.root()));
  environment.insert(QString::fromLatin1(kFolderVariable), folder);
  guitest::StartChildProgram(child, "download-under-file-limit", environment);
  const guitest::Outcome outcome = guitest::Finish(child, 60000);

  ASSERT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.status, QProcess::NormalExit) << "killed by signal " << outcome.code;
  EXPECT_EQ(outcome.code, 0) << outcome.err.toStdString();
  EXPECT_TRUE(
      outcome.out.contains(QStringLiteral("big.bin: 下载失败：无法写入文件：文件超过了系统允许的大小\n")))
      << outcome.out.toStdString();
  EXPECT_TRUE(outcome.out.contains(QStringLiteral("small.bin: 下载完成，已保存到：") + folder +
                                   QStringLiteral("/small.bin\n")))
      << outcome.out.toStdString();
  EXPECT_EQ(Entries(folder), std::vector<std::string>{"small.bin"});
  EXPECT_EQ(QFileInfo(folder + QStringLiteral("/small.bin")).size(), qint64(small.size()));
}

}  // namespace
