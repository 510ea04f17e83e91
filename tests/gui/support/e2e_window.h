#pragma once
// The program's MainWindow against a scripted diagram site, driven as a user
// drives it: keys into the window, presses on the grid's cells and on the
// balloon's picture, the no-hit box answered. SiteRoot points at the site and
// the hidden browser saves into a temporary folder while a test runs.

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <memory>
#include <string>

#include "gui/support/e2e_site.h"
#include "gui/support/main_window_fixture.h"
#include "gui/support/wait.h"
#include "runtime/ui/edit_box.h"
#include "runtime/ui/egrid.h"
#include "runtime/ui/html_viewer.h"
#include "runtime/ui/q_tip.h"
#include "runtime/ui/q_tip_window.h"
#include "runtime/ui/qt_text.h"
#include "runtime/ui/status_bar.h"
#include "runtime/ui/super_btn.h"
#include "state/globals.h"
#include "state/settings.h"
#include "state/texts.h"
#include "ui/main_window.h"

namespace guitest {

// How long anything that crosses the network may take before a test gives up.
inline constexpr int kNetworkBoundMs = 20000;

class E2eTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    savedSiteRoot_ = SiteRoot;
    SiteRoot = site_.root();
    ASSERT_TRUE(home_.isValid());
    downloads_ = home_.path() + QStringLiteral("/Downloads");
    DownloadBrowser().SetDownloadFolder(downloads_);
  }

  void TearDown() override {
    for (auto& gate : gates_) gate->Open();
    while (QMessageBox* box = OpenMessageBox()) box->close();
    if (window_) {
      EXPECT_TRUE(WaitUntil([] { return DownloadBrowser().LoadsRunning() == 0; }, kNetworkBoundMs));
    }
    MainWindowTest::TearDown();
    SiteRoot = savedSiteRoot_;
  }

  // What a user does and sees; public, so tables of cases can act through it.
 public:
  // A gate that the fixture opens at the end, should the test not have.
  Gate& NewGate() { return *gates_.emplace_back(std::make_unique<Gate>()); }

  static bool Eventually(const std::function<bool()>& condition) {
    return WaitUntil(condition, kNetworkBoundMs);
  }
  // Lets the window run a while, for checks that something did not happen.
  static void LetItRun() { QTest::qWait(150); }

  // Keys go to the window, as the platform delivers them, and reach the control with the focus.
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(window_->windowHandle(), key, modifiers);
  }

  // Replaces the keyword box's content as a user does: select all, delete,
  // then type; characters other than printable ASCII come as an input method commits them.
  void TypeKeyword(const QString& keyword) {
    EditBox& box = KeywordBox();
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_Delete);
    for (const QChar c : keyword) {
      if (c.unicode() > 0x20 && c.unicode() < 0x7F) {
        QTest::keyClick(&box, c.toLatin1());
      } else if (c == QLatin1Char(' ')) {
        QTest::keyClick(&box, Qt::Key_Space);
      } else {
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(&box, &commit);
      }
    }
  }

  // Types the keyword, presses Enter and waits for the completion text.
  ::testing::AssertionResult Search(const QString& keyword) {
    TypeKeyword(keyword);
    // The search starts within the key press and shows the waiting text; a
    // quick one may have shown its completion text by the time the press
    // returns, so the pane is marked first to tell that a search started.
    const Text mark = "(no search yet)";
    MainStatusBar().SetPaneText(1, mark);
    Press(Qt::Key_Return);
    if (MainStatusBar().PaneText(1) == mark)
      return ::testing::AssertionFailure() << "Enter started no search";
    if (Eventually([] { return MainStatusBar().PaneText(1) == CompletionText(); })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no completion; pane 1 shows " << Pane1().toStdString();
  }

  static QString Pane1() { return ToQString(MainStatusBar().PaneText(1)); }

  // A spot in the grid below its last row.
  static QPoint BelowLastRow() {
    EGrid& grid = ResultGrid();
    const QRect last = grid.visualRect(grid.model()->index(grid.RowCount() - 1, 0));
    return QPoint(30, last.bottom() + 40);
  }

  static BalloonWindow* Balloon() { return qobject_cast<BalloonWindow*>(DownloadBalloon().window()); }

  // The area of the balloon's link (its download picture), in the balloon's window; empty when it has none.
  static QRect PictureArea() {
    const BalloonWindow* balloon = Balloon();
    QRect area;
    if (!balloon || !balloon->content()) return area;
    for (int y = 0; y < balloon->content()->size().height(); ++y) {
      for (int x = 0; x < balloon->content()->size().width(); ++x) {
        if (balloon->content()->LinkAt({x, y}) == 0) area |= QRect(x, y, 1, 1);
      }
    }
    return area.isEmpty() ? area : area.translated(balloon->contentOrigin());
  }

  // A left press and release on the middle of the balloon's picture.
  static ::testing::AssertionResult PressPicture() {
    BalloonWindow* balloon = Balloon();
    if (!balloon || !DownloadBalloon().IsShown()) return ::testing::AssertionFailure() << "no balloon shown";
    if (!QTest::qWaitForWindowExposed(balloon)) {
      return ::testing::AssertionFailure() << "balloon never exposed";
    }
    const QRect picture = PictureArea();
    if (picture.isEmpty()) return ::testing::AssertionFailure() << "the balloon has no picture link";
    QCursor::setPos(balloon->mapToGlobal(picture.center()));
    QTest::mousePress(balloon, Qt::LeftButton, {}, picture.center());
    QTest::mouseRelease(balloon, Qt::LeftButton, {}, picture.center());
    return ::testing::AssertionSuccess();
  }

  // Closes the no-hit box with its OK button, as the user does.
  static ::testing::AssertionResult CloseMessageBox() {
    if (!Eventually([] { return OpenMessageBox() != nullptr; })) {
      return ::testing::AssertionFailure() << "no message box came";
    }
    QTest::mouseClick(OpenMessageBox()->button(QMessageBox::Ok), Qt::LeftButton);
    return ::testing::AssertionSuccess();
  }

  // The file's bytes in the download folder, "<missing>" when there is none.
  std::string Downloaded(const QString& name) const {
    QFile file(downloads_ + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll().toStdString();
  }
  QStringList DownloadFolderEntries() const {
    return QDir(downloads_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }

 protected:
  std::deque<std::unique_ptr<Gate>> gates_;  // before the site: they outlive its answers
  E2eSite site_;
  QTemporaryDir home_;
  QString downloads_;
  Text savedSiteRoot_;
};

}  // namespace guitest
