// The workers' hand-overs to MainWindow: carried out on the UI thread in the
// order handed over, each hit row as one unit; the no-hit box that leaves the
// window usable while the worker waits; the balloon at the pointer; and
// nothing once the window is gone.
#include "runtime/core/window_port.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "gui/support/main_window_fixture.h"
#include "runtime/ui/edit_box.h"
#include "runtime/ui/egrid.h"
#include "runtime/ui/q_tip.h"
#include "runtime/ui/status_bar.h"
#include "state/texts.h"
#include "ui/main_window.h"
#include "ui/main_window_port.h"

namespace {

using guitest::MainWindowTest;
using guitest::OpenMessageBox;
using guitest::WaitUntil;
using namespace std::chrono_literals;

// Runs `work` on a worker thread; the future tells when it has returned.
std::future<void> OnWorker(std::function<void()> work) {
  return std::async(std::launch::async, std::move(work));
}

bool Finished(std::future<void>& done) { return done.wait_for(0ms) == std::future_status::ready; }

using WindowPortTest = MainWindowTest;

TEST_F(WindowPortTest, CarriesTheHandOversOutInTheirOrder) {
  EXPECT_EQ(&CurrentWindowPort(), &MainWindowPort::Instance());
  OnWorker([] {
    WindowPort& port = CurrentWindowPort();
    port.AppendHitRow("first", "http://site/1");
    port.AppendHitRow("second", "http://site/2");
    port.SetStatusPane(1, "one");
    port.ClearHitRows();
    port.AppendHitRow("third", "http://site/3");
    port.SetStatusPane(1, "two");
  }).wait();
  EGrid& grid = ResultGrid();
  ASSERT_TRUE(WaitUntil([&] { return MainStatusBar().PaneText(1) == "two"; }));
  ASSERT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.CellData(0, 0), HintText());
  EXPECT_EQ(grid.CellData(1, 0), "third");
  EXPECT_EQ(grid.CellData(1, 1), "http://site/3");
  EXPECT_EQ(MainStatusBar().PaneText(0), Gbk("  状态"));
}

TEST_F(WindowPortTest, ClearingKeepsTheHintRowAndDropsAGoneCurrentRow) {
  EGrid& grid = ResultGrid();
  for (int i = 0; i < 3; ++i) grid.InsertRow("hit");
  PressRow(2);
  ASSERT_EQ(grid.CurrentRow(), 2);
  OnWorker([] { CurrentWindowPort().ClearHitRows(); }).wait();
  ASSERT_TRUE(WaitUntil([&] { return grid.RowCount() == 1; }));
  EXPECT_EQ(grid.CellData(0, 0), HintText());
  EXPECT_EQ(grid.CurrentRow(), -1);
}

TEST_F(WindowPortTest, NoHitBoxLeavesTheWindowUsableWhileTheWorkerWaits) {
  auto done = OnWorker([] { CurrentWindowPort().ShowMessageBoxAndWait(NoHitText()); });
  ASSERT_TRUE(WaitUntil([] { return OpenMessageBox() != nullptr; }));
  QMessageBox* box = OpenMessageBox();
  EXPECT_EQ(box->windowTitle(), QString::fromUtf8("信息："));
  EXPECT_EQ(box->text(), QString::fromUtf8("请检查网络是否连接正常，或重新搜索！！！！"));
  EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
  EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
  EXPECT_EQ(box->parentWidget(), nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // The window takes input meanwhile.
  EXPECT_TRUE(window_->isEnabled());
  EditBox& keyword = KeywordBox();
  keyword.SetContent("");
  QTest::keyClicks(&keyword, QStringLiteral("abc"));
  EXPECT_EQ(keyword.Content(), "abc");
  QTest::qWait(50);
  EXPECT_FALSE(Finished(done));

  box->button(QMessageBox::Ok)->click();
  EXPECT_TRUE(WaitUntil([&] { return Finished(done); }));
}

TEST_F(WindowPortTest, WaitingWorkerGoesOnWhenTheWindowGoes) {
  auto done = OnWorker([] { CurrentWindowPort().ShowMessageBoxAndWait("box"); });
  ASSERT_TRUE(WaitUntil([] { return OpenMessageBox() != nullptr; }));
  window_->close();
  EXPECT_TRUE(WaitUntil([&] { return Finished(done); }));
  if (QMessageBox* box = OpenMessageBox()) box->close();
}

TEST_F(WindowPortTest, BalloonPopsUpAtThePointerReadWhenTheHandOverIsCarriedOut) {
  QCursor::setPos(300, 400);
  OnWorker([] { CurrentWindowPort().PopUpBalloonAtPointer("<b>x</b>", 1, -1, -1, false); }).wait();
  ASSERT_TRUE(WaitUntil([] { return DownloadBalloon().IsShown(); }));
  // The balloon's tail tip is at (301, 399); its window lies about that point.
  QWidget* balloon = DownloadBalloon().window();
  ASSERT_TRUE(balloon);
  const QRect around = balloon->frameGeometry().adjusted(-12, -12, 12, 12);
  EXPECT_TRUE(around.contains(QPoint(301, 399)))
      << balloon->frameGeometry().x() << "," << balloon->frameGeometry().y();
  DownloadBalloon().Hide();
}

TEST(WindowPortGone, DropsEverythingOnceTheWindowIsGone) {
  InitializeRuntime(BuiltInWindowDefinitions());
  QPointer<LoadedWindow> window = LoadStartWindow(kMainWindowIdentity);
  ASSERT_TRUE(window);
  // Hand-overs still pending when the window goes are dropped with it.
  OnWorker([] {
    for (int i = 0; i < 1000; ++i) CurrentWindowPort().AppendHitRow("late", "link");
  }).wait();
  window->close();
  ASSERT_TRUE(WaitUntil([&] { return window.isNull(); }));
  EXPECT_EQ(MainWindowPort::Instance().PendingCount(), 0u);

  auto done = OnWorker([] {
    WindowPort& port = CurrentWindowPort();
    port.AppendHitRow("after", "link");
    port.SetStatusPane(1, "after");
    port.ClearHitRows();
    port.PopUpBalloonAtPointer("m", 1, -1, -1, false);
    port.ShowMessageBoxAndWait("after");  // returns at once: there is no window
  });
  EXPECT_TRUE(WaitUntil([&] { return Finished(done); }, 5000));
  QTest::qWait(20);
  EXPECT_EQ(OpenMessageBox(), nullptr);
  EXPECT_EQ(MainWindowPort::Instance().PendingCount(), 0u);
}

// 10,000 hits arrive as 10,000 hand-overs at once, as a search worker hands
// them over after its extraction. Prints how long the UI thread needed to take
// them all in, and the longest gap between the ticks of a 1 ms timer
// meanwhile (how long the window could not answer). Nothing here is timed.
TEST_F(WindowPortTest, TenThousandHitRowsArriveWithoutStallingTheWindow) {
  constexpr int kHits = 10000;
  EGrid& grid = ResultGrid();
  std::vector<std::pair<Text, Text>> hits;
  for (int i = 1; i <= kHits; ++i)
    hits.emplace_back(Gbk("电路图纸 ") + std::to_string(i), "http://site/" + std::to_string(i));

  // The window's own event loop runs meanwhile, as in the program.
  QEventLoop loop;
  QElapsedTimer clock;
  qint64 lastTick = 0;
  qint64 longestGap = 0;
  qint64 allIn = -1;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longestGap = std::max(longestGap, now - lastTick);
    lastTick = now;
    if (grid.RowCount() == kHits + 1) {
      allIn = now;
      loop.quit();
    }
  });
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  clock.start();
  ticker.start(1);
  auto handedOver = OnWorker([&] {
    for (auto& [title, link] : hits) CurrentWindowPort().AppendHitRow(title, link);
  });
  loop.exec();
  ticker.stop();
  handedOver.wait();
  ASSERT_EQ(grid.RowCount(), kHits + 1);

  EXPECT_EQ(grid.CellData(1, 0), Gbk("电路图纸 1"));
  EXPECT_EQ(grid.CellData(kHits, 1), "http://site/" + std::to_string(kHits));
  EXPECT_EQ(grid.CurrentRow(), -1);
  std::printf("[ figures  ] %d hit rows: all in after %.1f ms; longest gap between 1 ms ticks %.1f ms\n",
              kHits, allIn / 1e6, longestGap / 1e6);
  std::fflush(stdout);
}

}  // namespace
