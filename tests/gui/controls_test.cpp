// The passive and simple controls with real events: the button's colour
// states and keys, the hyperlink's press, the edit box's key-down event, the
// status bar's panes, and the browser command a hyperlink falls back on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "gui/support/control_host.h"
#include "runtime/ui/application.h"
#include "runtime/ui/edit_box.h"
#include "runtime/ui/hyper_linker.h"
#include "runtime/ui/status_bar.h"
#include "runtime/ui/super_btn.h"
#include "runtime/ui/web_address_opener.h"

namespace {

// Sends Qt events to single controls and checks the colours, pixels, texts and callbacks that
// result. The control tests build their control as a child of the fixture's host and show it
// before any event is sent or geometry read. What a control reports goes into local vectors or
// counters through its callback, so the tests can check the order and number of events as well as
// their values. The browser command test needs no window and compares parsed command lines with
// expected ones.
const QColor kLime(128, 224, 0);
const QColor kHotBack(0, 224, 128);
const QColor kRed(255, 0, 0);

class ControlTest : public guitest::ControlTest {
 protected:
  // Delivers the enter or leave event straight to the widget, so hover states can be tested
  // without moving the real pointer.
  void Hover(QWidget* widget, bool on) {
    if (on) {
      const QPointF at(3, 3);
      QEnterEvent enter(at, at, widget->mapToGlobal(at));
      QApplication::sendEvent(widget, &enter);
    } else {
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(widget, &leave);
    }
  }
  // Renders the widget itself, so windows lying over it on the screen do not change the result.
  QColor PixelAt(QWidget* widget, QPoint at) { return widget->grab().toImage().pixelColor(at); }
};

using SuperBtnTest = ControlTest;

TEST_F(SuperBtnTest, ShowsTheColoursOfItsStates) {
  // The first four colours are normal text, normal background, hot text and hot background, as the
  // checks below show.
  SuperBtn* button = new SuperBtn(host_.get(), {Qt::black, kLime, kRed, kHotBack, Qt::black, kLime}, "go");
  button->setGeometry(10, 10, 64, 25);
  auto* other = new SuperBtn(host_.get(), {Qt::black, kLime, kRed, kHotBack, Qt::black, kLime}, "other");
  other->setGeometry(100, 10, 64, 25);
  Show();
  // Keeps the focus away from `button` while its normal colours are read.
  other->setFocus();

  EXPECT_EQ(button->CurrentTextColour(), QColor(Qt::black));
  EXPECT_EQ(PixelAt(button, {3, 3}), kLime);
  Hover(button, true);
  EXPECT_EQ(button->CurrentTextColour(), kRed);
  EXPECT_EQ(PixelAt(button, {3, 3}), kHotBack);
  // While it is held down, even after the pointer has gone.
  QTest::mousePress(button, Qt::LeftButton, {}, {5, 5});
  Hover(button, false);
  EXPECT_TRUE(button->isDown());
  EXPECT_EQ(button->CurrentBackground(), kHotBack);
  QTest::mouseRelease(button, Qt::LeftButton, {}, {5, 5});
  // Focus with the pointer elsewhere: normal colours, no focus frame.
  ASSERT_TRUE(button->hasFocus());
  EXPECT_EQ(button->CurrentTextColour(), QColor(Qt::black));
  EXPECT_EQ(button->CurrentBackground(), kLime);
  EXPECT_EQ(PixelAt(button, {1, 1}), kLime);
}

TEST_F(SuperBtnTest, SpacePressesItEnterDoesNothing) {
  SuperBtn* button = new SuperBtn(host_.get(), {Qt::black, kLime, kRed, kHotBack, Qt::black, kLime}, "go");
  int clicks = 0;
  button->onClicked = [&] { ++clicks; };
  Show();
  button->setFocus();
  // Qt tells the main Enter key (Key_Return) from the keypad's (Key_Enter), so both are tried.
  QTest::keyClick(button, Qt::Key_Return);
  QTest::keyClick(button, Qt::Key_Enter);
  EXPECT_EQ(clicks, 0);
  QTest::keyClick(button, Qt::Key_Space);
  EXPECT_EQ(clicks, 1);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
}

class HyperLinkerTest : public ControlTest {
 protected:
  // The opener is set through a free function and outlives the test. Left in place, it would still
  // refer to a local vector that is gone.
  void TearDown() override { SetWebAddressOpener(nullptr); }
};

TEST_F(HyperLinkerTest, OpensItsAddressOnThePressAndKeepsItsColour) {
  std::vector<Text> opened;
  // Takes the place of the real opener, so the press records the address here.
  SetWebAddressOpener([&](const Text& address) { opened.push_back(address); });
  auto* link = new HyperLinker(
      host_.get(), {"http://example.org/a b", QColor(0, 255, 0), QColor(255, 255, 0), QColor(0, 96, 192)},
      "site: http://example.org/a b");
  link->setGeometry(0, 0, 200, 16);
  Show();
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(PixelAt(link, {1, 1}), QColor(0, 96, 192));

  Hover(link, true);
  EXPECT_EQ(link->CurrentTextColour(), QColor(255, 255, 0));
  QTest::mousePress(link, Qt::LeftButton, {}, {5, 5});
  ASSERT_EQ(opened.size(), 1u);  // on the press, before any release
  // The blank stays as it is, and the address comes from the link's settings, not from the label
  // with its "site: " in front.
  EXPECT_EQ(opened[0], "http://example.org/a b");
  QTest::mouseRelease(link, Qt::LeftButton, {}, {5, 5});
  // The right button must not open the address, so the count below stays at 1.
  QTest::mouseClick(link, Qt::RightButton, {}, {5, 5});
  EXPECT_EQ(opened.size(), 1u);
  Hover(link, false);
  EXPECT_EQ(link->CurrentTextColour(), QColor(0, 255, 0));
}

// The command ends at the first placeholder and whatever follows is dropped: "viewer --class=x %i
// %f --after" gives just "viewer" and "--class=x". Quotes keep a path with blanks in one piece,
// and "%%" is a literal percent sign that does not end the command. With nothing before the
// placeholder, or an empty string, the list is empty.
TEST(WebAddressOpener, CutsTheDesktopCommandBeforeItsFilePlaceholder) {
  struct Case {
    const char* exec;
    QStringList command;
  } cases[] = {
      {"firefox %u", {QStringLiteral("firefox")}},
      {"\"/opt/my browser/run\" --new-window %U",
       {QStringLiteral("/opt/my browser/run"), QStringLiteral("--new-window")}},
      {"chromium \"%u\"", {QStringLiteral("chromium")}},
      {"viewer --class=x %i %f --after", {QStringLiteral("viewer"), QStringLiteral("--class=x")}},
      {"app 100%% %F", {QStringLiteral("app"), QStringLiteral("100%")}},
      {"plain", {QStringLiteral("plain")}},
      {"%u", {}},
      {"", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CommandBeforePlaceholder(QString::fromUtf8(c.exec)), c.command) << c.exec;
}

using EditBoxTest = ControlTest;

TEST_F(EditBoxTest, KeyDownComesFirstWithItsCodeAndFlagsThenTheBoxGetsTheKey) {
  auto* box = new EditBox(host_.get(), {Qt::black, Qt::white});
  std::vector<std::pair<int, int>> seen;
  std::vector<QString> textSeen;
  // Notes the box's text at the moment of the event, which later shows whether the key had already
  // been applied.
  box->onKeyDown = [&](int code, int flags) {
    seen.emplace_back(code, flags);
    textSeen.push_back(box->text());
  };
  Show();
  box->setFocus();

  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // The codes are Windows virtual-key codes. The flags add up from 1 for Ctrl, 2 for Shift and 4
    // for Alt, so Ctrl with Alt gives 5.
    int code, flags;
  } cases[] = {
      {Qt::Key_Return, Qt::NoModifier, 13, 0},
      {Qt::Key_Enter, Qt::KeypadModifier, 13, 0},
      {Qt::Key_Return, Qt::ShiftModifier, 13, 2},
      {Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier, 13, 5},
      {Qt::Key_A, Qt::NoModifier, 'A', 0},
      {Qt::Key_7, Qt::AltModifier, '7', 4},
      {Qt::Key_Left, Qt::NoModifier, 0x25, 0},
      {Qt::Key_Backspace, Qt::NoModifier, 0x08, 0},
  };
  for (const Case& c : cases) {
    seen.clear();
    // Ctrl+Alt+Return raises three events, one for the key and one for each modifier. The keypad
    // modifier is masked out of the count because it is no key of its own.
    QTest::keyClick(box, c.key, c.modifiers);
    // QTest presses the modifier keys first; each raises its own key-down.
    ASSERT_EQ(seen.size(), 1u + std::popcount(unsigned(c.modifiers & ~Qt::KeypadModifier))) << c.key;
    // The last entry is the key itself, since the modifiers go down before it.
    EXPECT_EQ(seen.back(), std::make_pair(c.code, c.flags)) << c.key;
  }

  // The keys sent above may have left text behind, and the next check needs an empty box.
  box->clear();
  seen.clear();
  textSeen.clear();
  QTest::keyClicks(box, QStringLiteral("ab"));
  EXPECT_EQ(box->text(), QStringLiteral("ab"));
  ASSERT_EQ(textSeen.size(), 2u);
  EXPECT_EQ(textSeen[1], QStringLiteral("a"));  // raised before the box took the key
  // Each auto-repeat of a held key raises the event again.
  seen.clear();
  for (int i = 0; i < 3; ++i) {
    // The last argument marks an auto-repeat: the first event is a plain press, the other two are
    // repeats.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), i > 0);
    QApplication::sendEvent(box, &repeat);
  }
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(EditBoxTest, ContentIsGbkBothWaysWithNoLengthLimit) {
  auto* box = new EditBox(host_.get(), {Qt::black, Qt::white});
  // Leading blanks, a tab and a closing full-width space, so trimming or folding of blanks would
  // show.
  const Text keyword = Gbk("  电路\t板\xe3\x80\x80");
  box->SetContent(keyword);
  EXPECT_EQ(box->Content(), keyword);
  EXPECT_EQ(box->text(), QString::fromUtf8("  电路\t板\xe3\x80\x80"));
  // Longer than 32767 characters, the default limit of a QLineEdit, which would cut the text
  // short.
  box->SetContent(std::string(40000, 'k'));
  EXPECT_EQ(box->Content().size(), 40000u);
  box->SetContent(Text());
  EXPECT_EQ(box->Content(), Text());
}

using StatusBarTest = ControlTest;

TEST_F(StatusBarTest, PanesKeepTheirTextsAndWidths) {
  auto* bar = new StatusBar(host_.get(), {{{50, Gbk("  状态")}, {200, Text()}}});
  bar->Dock();
  Show();
  EXPECT_EQ(bar->PaneText(0), Gbk("  状态"));
  EXPECT_EQ(bar->PaneText(1), Text());
  bar->SetPaneText(1, Gbk("搜索完毕！！！"));
  // An index outside the two panes is ignored when written, and reads back as empty text.
  bar->SetPaneText(2, "nowhere");
  bar->SetPaneText(-1, "nowhere");
  EXPECT_EQ(bar->PaneText(1), Gbk("搜索完毕！！！"));
  EXPECT_EQ(bar->PaneText(2), Text());
  EXPECT_EQ(bar->PaneRect(0), QRect(0, 0, 50, bar->height()));
  // Pane 1 starts where pane 0 ends, at x 50.
  EXPECT_EQ(bar->PaneRect(1), QRect(50, 0, 200, bar->height()));
  // Docking puts the bar along the bottom of the host at its full width of 300, wider than the 250
  // the panes take up. A bar 20 high would start at y 80.
  EXPECT_EQ(bar->geometry(), QRect(0, 100 - bar->height(), 300, bar->height()));
}

}  // namespace
