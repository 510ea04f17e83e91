// The keys MainWindow takes before its controls: Esc closes it from any
// control, Tab and Shift+Tab walk KeywordBox, ResultGrid, SearchButton (the
// grid keeps Tab), and Enter moves no focus and presses no button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <vector>

#include "gui/support/main_window_fixture.h"
#include "runtime/ui/edit_box.h"
#include "runtime/ui/egrid.h"
#include "runtime/ui/super_btn.h"
#include "state/globals.h"

namespace {

using guitest::MainWindowTest;

class WindowKeysTest : public MainWindowTest {
 protected:
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(window_->windowHandle(), key, modifiers);
  }
  QString Focused() const {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(none)");
  }
};

TEST_F(WindowKeysTest, TabWalksTheTabStopsInOrderAndTheGridKeepsTab) {
  std::vector<std::pair<int, int>> keyDowns;
  Find<EditBox>("KeywordBox")->onKeyDown = [&](int code, int flags) { keyDowns.emplace_back(code, flags); };
  ASSERT_EQ(Focused(), QStringLiteral("KeywordBox"));

  Press(Qt::Key_Tab);
  EXPECT_EQ(Focused(), QStringLiteral("ResultGrid"));
  Press(Qt::Key_Tab);
  EXPECT_EQ(Focused(), QStringLiteral("ResultGrid"));  // kept
  EXPECT_EQ(Find<EGrid>("ResultGrid")->CurrentRow(), -1);
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Focused(), QStringLiteral("KeywordBox"));
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Focused(), QStringLiteral("SearchButton"));  // from the first back to the last
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Focused(), QStringLiteral("ResultGrid"));
  Find<SuperBtn>("SearchButton")->setFocus();
  Press(Qt::Key_Tab);
  EXPECT_EQ(Focused(), QStringLiteral("KeywordBox"));  // from the last on to the first

  // Tab and Esc belong to the window: the box raised no key-down for them.
  for (const auto& [code, flags] : keyDowns) EXPECT_EQ(code, 0x10) << "only Shift's own key-down";
}

TEST_F(WindowKeysTest, EnterMovesNoFocusAndPressesNoButtonSpaceDoes) {
  int clicks = 0;
  SuperBtn* button = Find<SuperBtn>("SearchButton");
  button->onClicked = [&] { ++clicks; };
  std::vector<int> codes;
  Find<EditBox>("KeywordBox")->onKeyDown = [&](int code, int) { codes.push_back(code); };

  Press(Qt::Key_Return);
  EXPECT_EQ(Focused(), QStringLiteral("KeywordBox"));
  EXPECT_EQ(codes, std::vector<int>{13});
  EXPECT_EQ(clicks, 0);

  button->setFocus();
  Press(Qt::Key_Return);
  Press(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(Focused(), QStringLiteral("SearchButton"));
  EXPECT_EQ(clicks, 0);
  Press(Qt::Key_Space);
  EXPECT_EQ(clicks, 1);
}

TEST(WindowEsc, ClosesTheWindowFromEachFocusableControl) {
  InitializeRuntime(BuiltInWindowDefinitions());
  for (const char* name : {"KeywordBox", "ResultGrid", "SearchButton"}) {
    QPointer<LoadedWindow> window = LoadStartWindow(kMainWindowIdentity);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QWidget* control = window->findChild<QWidget*>(QString::fromUtf8(name));
    control->setFocus();
    ASSERT_TRUE(control->hasFocus()) << name;
    EXPECT_TRUE(ThePermit().IsOpen());
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(guitest::WaitUntil([&] { return window.isNull(); })) << name;
    EXPECT_FALSE(ThePermit().IsOpen()) << name;  // the destroy event ran
  }
}

}  // namespace
