#pragma once
// Loads the program's MainWindow from its built-in definition, as start-up
// does, and closes it again after the test; with what every window test needs
// to drive it and to read it: the keyword entered, a press on a grid row, the
// hit rows, the open message box, pane 1, the balloon's link, and a check
// that the window keeps taking input.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <optional>
#include <vector>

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
#include "support/site_pages.h"
#include "support/window_recorder.h"
#include "ui/main_window.h"
#include "ui/main_window_definition.h"
#include "ui/main_window_port.h"

namespace guitest {

// The message box (the no-hit box), while one is open.
inline QMessageBox* OpenMessageBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
  }
  return nullptr;
}

// The recorder in front of the window's own port: Install() it for an empty
// record. Never destroyed, since a worker may still hand over while the
// process ends.
inline testkit::WindowRecorder& WindowRecorderInFront() {
  static auto* recorder = new testkit::WindowRecorder(&MainWindowPort::Instance());
  return *recorder;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeRuntime(BuiltInWindowDefinitions());
    // As start-up does before the window; the pattern object then lives as
    // long as the process, since a late worker may still use it.
    if (SharedPattern == nullptr) InitGlobals();
    window_ = LoadStartWindow(kMainWindowIdentity);
    ASSERT_TRUE(window_);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  }

  void TearDown() override {
    while (QMessageBox* box = OpenMessageBox()) box->close();
    SetPageFetchTimeouts(DefaultPageFetchTimeouts());
    if (window_) window_->close();
    EXPECT_TRUE(WaitUntil([this] { return window_.isNull(); }));
    while (QMessageBox* box = OpenMessageBox()) box->close();
  }

  template <class T>
  T* Find(const char* name) const {
    return window_->findChild<T*>(QString::fromUtf8(name));
  }

 public:  // public, so tables of cases can act through them
  // Puts the keyword into the box and presses Enter there, as a search starts.
  static void Search(const Text& keyword) {
    KeywordBox().SetContent(keyword);
    QTest::keyClick(&KeywordBox(), Qt::Key_Return);
  }

  static QPoint CellCentre(int row) {
    EGrid& grid = ResultGrid();
    return grid.visualRect(grid.model()->index(row, 0)).center();
  }
  // The pointer goes to the spot, then the left button is pressed and released there.
  static void PressGrid(QPoint at, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* viewport = ResultGrid().viewport();
    QCursor::setPos(viewport->mapToGlobal(at));
    QTest::mouseClick(viewport, Qt::LeftButton, modifiers, at);
  }
  // A left press and release on the row's title.
  static void PressRow(int row, Qt::KeyboardModifiers modifiers = {}) {
    PressGrid(CellCentre(row), modifiers);
  }

  // The hit rows, title and link, below the hint row.
  static std::vector<testkit::Hit> Rows() {
    std::vector<testkit::Hit> rows;
    EGrid& grid = ResultGrid();
    for (int row = 1; row < grid.RowCount(); ++row)
      rows.emplace_back(grid.CellData(row, 0), grid.CellData(row, 1));
    return rows;
  }

  static bool WaitForPane1(const Text& text, int timeoutMs = 30000) {
    return WaitUntil([&] { return MainStatusBar().PaneText(1) == text; }, timeoutMs);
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
    EXPECT_TRUE(WaitUntil([&] { return fired; }, 2000)) << "a 20 ms timer did not fire";
  }

 protected:
  QPointer<LoadedWindow> window_;
};

}  // namespace guitest
