#pragma once
// The real MainWindow for the fault tests: loaded as start-up loads it, with
// the shared pattern in place so that searches and choices run their workers
// against a loopback site, and closed again after the test. With what a test
// needs to drive it and to see that it keeps taking input.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <vector>

#include "gui/support/fault_site.h"
#include "gui/support/wait.h"
#include "runtime/ui/application.h"
#include "runtime/ui/edit_box.h"
#include "runtime/ui/egrid.h"
#include "runtime/ui/loaded_window.h"
#include "runtime/ui/q_tip.h"
#include "runtime/ui/q_tip_window.h"
#include "runtime/ui/status_bar.h"
#include "runtime/ui/window_loader.h"
#include "search/page_fetch.h"
#include "state/globals.h"
#include "state/texts.h"
#include "ui/main_window.h"
#include "ui/main_window_definition.h"

namespace faulttest {

// Ticks every 10 ms on the UI thread from its making on, and keeps the
// longest time between two ticks: how long the window could not answer.
class UiPulse final {
 public:
  UiPulse() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.elapsed();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
    clock_.start();
    timer_.start(10);
  }
  qint64 LongestGapMs() const { return std::max(longest_, clock_.elapsed() - last_); }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

class FaultWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeRuntime(BuiltInWindowDefinitions());
    if (!SharedPattern) InitGlobals();
    window_ = LoadStartWindow(kMainWindowIdentity);
    ASSERT_TRUE(window_);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  }

  void TearDown() override {
    while (QMessageBox* box = OpenBox()) box->close();
    SetPageFetchTimeouts(DefaultPageFetchTimeouts());
    if (window_) window_->close();
    EXPECT_TRUE(guitest::WaitUntil([this] { return window_.isNull(); }));
  }

  // Enter in the keyword box, as the user starts a search.
  static void Search(const Text& keyword) {
    KeywordBox().SetContent(keyword);
    QTest::keyClick(&KeywordBox(), Qt::Key_Return);
  }

  // A left click on the row's title.
  static void ClickRow(int row) {
    EGrid& grid = ResultGrid();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.visualRect(grid.model()->index(row, 0)).center());
  }

  // The hit rows, title and link, below the hint row.
  static std::vector<Hit> Rows() {
    std::vector<Hit> rows;
    EGrid& grid = ResultGrid();
    for (int row = 1; row < grid.RowCount(); ++row)
      rows.emplace_back(grid.CellData(row, 0), grid.CellData(row, 1));
    return rows;
  }

  static QMessageBox* OpenBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    }
    return nullptr;
  }

  static bool WaitForPane1(const Text& text, int timeoutMs = 30000) {
    return guitest::WaitUntil([&] { return MainStatusBar().PaneText(1) == text; }, timeoutMs);
  }

  // The event text of the shown balloon's link: "" for the failure balloon;
  // nothing while no balloon shows.
  static std::optional<Text> BalloonLink() {
    auto* balloon = qobject_cast<BalloonWindow*>(DownloadBalloon().window());
    if (!DownloadBalloon().IsShown() || !balloon || !balloon->content()) return std::nullopt;
    return balloon->content()->LinkText(0);
  }

  // The window takes keys and its timers fire, here and now.
  void ExpectTakesInput() {
    ASSERT_TRUE(window_);
    EXPECT_TRUE(window_->isEnabled());
    EditBox& keyword = KeywordBox();
    keyword.SetContent(Text());
    QTest::keyClicks(&keyword, QStringLiteral("still here"));
    EXPECT_EQ(keyword.Content(), "still here");
    bool fired = false;
    QTimer::singleShot(20, window_, [&fired] { fired = true; });
    EXPECT_TRUE(guitest::WaitUntil([&] { return fired; }, 2000)) << "a 20 ms timer did not fire";
  }

  QPointer<LoadedWindow> window_;
};

}  // namespace faulttest
