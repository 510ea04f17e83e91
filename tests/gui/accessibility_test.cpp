// What a screen reader gets of the window: every control's interface with its
// role and text, the status panes announced as they change, the presses that
// the accessible "press" action makes, and the whole road from keyword to file
// with the search button and the balloon's link pressed that way.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <memory>
#include <vector>

#include "gui/support/e2e_window.h"
#include "gui/support/main_window_fixture.h"
#include "runtime/ui/edit_box.h"
#include "runtime/ui/hyper_linker.h"
#include "runtime/ui/q_tip.h"
#include "runtime/ui/q_tip_window.h"
#include "runtime/ui/qt_text.h"
#include "runtime/ui/status_bar.h"
#include "runtime/ui/super_btn.h"
#include "runtime/ui/web_address_opener.h"
#include "search/balloon_markup.h"
#include "state/settings.h"
#include "state/texts.h"
#include "ui/main_window.h"

namespace {

using guitest::Qs;
using guitest::WaitUntil;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

QAccessibleInterface* Interface(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

void PressAction(QAccessibleInterface* iface) {
  ASSERT_TRUE(iface->actionInterface());
  ASSERT_TRUE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// What a screen reader hears: each name change, with the name it reads at
// that moment.
struct Heard {
  QAccessible::Event type;
  QObject* object;
  int child;
  QString name;
};

class Listener final {
 public:
  Listener() {
    heard_ = &heard;
    previous_ = QAccessible::installUpdateHandler(&Listener::Hear);
  }
  ~Listener() {
    QAccessible::installUpdateHandler(previous_);
    heard_ = nullptr;
  }

  // The names heard in name changes of the object (child -1: the object itself).
  QStringList NamesOf(QObject* object, int child) const {
    QStringList names;
    for (const Heard& h : heard) {
      if (h.type == QAccessible::NameChanged && h.object == object && h.child == child) names.append(h.name);
    }
    return names;
  }

  std::vector<Heard> heard;

 private:
  static void Hear(QAccessibleEvent* event) {
    if (!heard_ || (event->type() != QAccessible::NameChanged && event->type() != QAccessible::ObjectShow))
      return;
    QAccessibleInterface* iface = event->accessibleInterface();
    heard_->push_back(
        {event->type(), event->object(), event->child(), iface ? iface->text(QAccessible::Name) : QString()});
  }

  static inline std::vector<Heard>* heard_ = nullptr;
  QAccessible::UpdateHandler previous_ = nullptr;
};

using guitest::MainWindowTest;

TEST_F(MainWindowTest, EveryControlHasAnInterfaceWithItsRoleAndText) {
  KeywordBox().SetContent(Gbk("电路"));
  struct Case {
    const char* control;
    QAccessible::Role role;
    QAccessible::Text text;
    QString expected;
  } cases[] = {
      {"TopPanel", QAccessible::Client, QAccessible::Name, QString()},  // says nothing of itself
      {"KeywordLabel", QAccessible::StaticText, QAccessible::Name, U("搜索")},
      {"KeywordBox", QAccessible::EditableText, QAccessible::Value, U("电路")},
      {"SearchButton", QAccessible::Button, QAccessible::Name, U("搜索")},
      {"HomeLink", QAccessible::Link, QAccessible::Name, U("官网：") + Qs(HomePageUrl)},
      {"MicroblogLink", QAccessible::Link, QAccessible::Name, U("微博：") + Qs(MicroblogUrl)},
      {"ResultPanel", QAccessible::Client, QAccessible::Name, QString()},
      {"ResultGrid", QAccessible::Table, QAccessible::Name, QString()},
      {"MainStatusBar", QAccessible::StatusBar, QAccessible::Name, U("状态")},
  };
  QAccessibleInterface* window = Interface(window_);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), U("Tolvane电路图纸搜索工具"));
  for (const Case& c : cases) {
    QWidget* control = Find<QWidget>(c.control);
    ASSERT_TRUE(control) << c.control;
    QAccessibleInterface* iface = Interface(control);
    ASSERT_TRUE(iface && iface->isValid()) << c.control;
    EXPECT_EQ(iface->role(), c.role) << c.control;
    EXPECT_EQ(iface->text(c.text), c.expected) << c.control;
    // A screen reader walking down from the window reaches it.
    QAccessibleInterface* parent = iface->parent();
    ASSERT_TRUE(parent) << c.control;
    EXPECT_EQ(parent->object(), control->parentWidget()) << c.control;
    EXPECT_GE(parent->indexOfChild(iface), 0) << c.control;
  }

  // The grid's cells are read as they show.
  QAccessibleTableInterface* table = Interface(&ResultGrid())->tableInterface();
  ASSERT_TRUE(table);
  QAccessibleInterface* hint = table->cellAt(0, 0);
  ASSERT_TRUE(hint);
  EXPECT_EQ(hint->text(QAccessible::Name), Qs(HintText()));

  // The hidden browser is there, and says it is not to be seen.
  EXPECT_TRUE(Interface(Find<QWidget>("DownloadBrowser"))->state().invisible);
}

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeRuntime({});
    host_ = std::make_unique<QWidget>();
    host_->resize(300, 100);
  }
  void Show() {
    host_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
  }

  std::unique_ptr<QWidget> host_;
};

using StatusBarTest = ControlTest;

TEST_F(StatusBarTest, PanesAreItsChildrenAndEachNewTextIsAnnounced) {
  auto* bar = new StatusBar(host_.get(), {{{50, Gbk("  状态")}, {200, Text()}}});
  bar->Dock();
  Show();
  QAccessibleInterface* iface = Interface(bar);
  ASSERT_EQ(iface->childCount(), 2);
  for (int pane = 0; pane < 2; ++pane) {
    QAccessibleInterface* child = iface->child(pane);
    ASSERT_TRUE(child && child->isValid()) << pane;
    EXPECT_EQ(child->role(), QAccessible::StaticText) << pane;
    EXPECT_EQ(child->parent(), iface) << pane;
    EXPECT_EQ(iface->indexOfChild(child), pane);
    EXPECT_EQ(child, iface->child(pane)) << "the same pane is the same interface";
    const QRect onScreen(bar->mapToGlobal(bar->PaneRect(pane).topLeft()), bar->PaneRect(pane).size());
    EXPECT_EQ(child->rect(), onScreen) << pane;
    EXPECT_EQ(iface->childAt(onScreen.center().x(), onScreen.center().y()), child) << pane;
  }
  EXPECT_EQ(iface->child(0)->text(QAccessible::Name), U("  状态"));  // as it stands, blanks and all
  EXPECT_EQ(iface->child(1)->text(QAccessible::Name), QString());
  EXPECT_EQ(iface->child(2), nullptr);

  // What the bar and its panes read after each change of a pane.
  struct Step {
    int pane;
    Text text;
    QString paneReads;
    QString barReads;
  } steps[] = {
      {1, WaitingText(), Qs(WaitingText()), U("状态 ") + Qs(WaitingText())},
      {1, CompletionText(), Qs(CompletionText()), U("状态 ") + Qs(CompletionText())},
      {1, Text(), QString(), U("状态")},
      {2, "nowhere", QString(), U("状态")},
      {-1, "nowhere", QString(), U("状态")},
  };
  for (const Step& s : steps) {
    bar->SetPaneText(s.pane, s.text);
    EXPECT_EQ(iface->text(QAccessible::Name), s.barReads) << s.pane << " " << s.text;
    EXPECT_EQ(iface->child(1)->text(QAccessible::Name), s.paneReads) << s.pane << " " << s.text;
    EXPECT_EQ(iface->childCount(), 2);
  }
}

// Qt hands these events on only while assistive technology listens; a
// platform without it (offscreen) never does, so there the test is skipped.
TEST_F(StatusBarTest, EachNewTextIsAnnouncedAsANameChangeOfThePaneAndTheBar) {
  auto* bar = new StatusBar(host_.get(), {{{50, Gbk("  状态")}, {200, Text()}}});
  bar->Dock();
  Show();
  if (!QAccessible::isActive()) GTEST_SKIP() << "no assistive technology listens on this platform";
  struct Step {
    int pane;
    Text text;
    QStringList paneHeard;
    QStringList barHeard;
  } steps[] = {
      {1, WaitingText(), {Qs(WaitingText())}, {U("状态 ") + Qs(WaitingText())}},
      {1, CompletionText(), {Qs(CompletionText())}, {U("状态 ") + Qs(CompletionText())}},
      {1, CompletionText(), {}, {}},  // the same text again: nothing new to say
      {1, Text(), {QString()}, {U("状态")}},
      {2, "nowhere", {}, {}},
  };
  for (const Step& s : steps) {
    Listener listener;
    bar->SetPaneText(s.pane, s.text);
    EXPECT_EQ(listener.NamesOf(bar, s.pane), s.paneHeard) << s.pane << " " << s.text;
    EXPECT_EQ(listener.NamesOf(bar, -1), s.barHeard) << s.pane << " " << s.text;
  }
}

class HyperLinkerTest : public ControlTest {
 protected:
  void TearDown() override { SetWebAddressOpener(nullptr); }
};

TEST_F(HyperLinkerTest, IsALinkThatThePressActionOpens) {
  std::vector<Text> opened;
  SetWebAddressOpener([&](const Text& address) { opened.push_back(address); });
  auto* link = new HyperLinker(host_.get(), {Gbk("http://example.org/电路"), Qt::green, Qt::yellow, Qt::blue},
                               Gbk("官网：http://example.org/电路"));
  link->setGeometry(0, 0, 200, 16);
  Show();
  QAccessibleInterface* iface = Interface(link);
  EXPECT_EQ(iface->role(), QAccessible::Link);
  EXPECT_TRUE(iface->state().linked);
  EXPECT_EQ(iface->text(QAccessible::Name), U("官网：http://example.org/电路"));
  PressAction(iface);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], Gbk("http://example.org/电路"));
  // Actions it does not have do nothing.
  iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(opened.size(), 1u);
}

using SuperBtnTest = ControlTest;

TEST_F(SuperBtnTest, ThePressActionClicksItOnce) {
  auto* button =
      new SuperBtn(host_.get(), {Qt::black, Qt::green, Qt::red, Qt::cyan, Qt::black, Qt::green}, Gbk("搜索"));
  int clicks = 0;
  button->onClicked = [&] { ++clicks; };
  Show();
  QAccessibleInterface* iface = Interface(button);
  EXPECT_EQ(iface->role(), QAccessible::Button);
  EXPECT_EQ(iface->text(QAccessible::Name), U("搜索"));
  PressAction(iface);
  EXPECT_TRUE(WaitUntil([&] { return clicks == 1; }));
  QTest::qWait(150);
  EXPECT_EQ(clicks, 1);
}

class BalloonTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    tip_ = new Q_tip(host_.get());
    tip_->onLink = [this](const Text& link) { links_.push_back(link); };
    Show();
  }
  BalloonWindow* Balloon() const { return qobject_cast<BalloonWindow*>(tip_->window()); }

  Q_tip* tip_ = nullptr;
  std::vector<Text> links_;
};

TEST_F(BalloonTest, ReadsAsAToolTipWhoseLinkThePressActionPresses) {
  const Text link = Gbk("http://d.example/电路 图.rar");
  ASSERT_TRUE(tip_->PopUp(300, 450, LinkMarkup(link), -1, false));
  BalloonWindow* balloon = Balloon();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(balloon));

  QAccessibleInterface* iface = Interface(balloon);
  EXPECT_EQ(iface->role(), QAccessible::ToolTip);
  const QString spoken = U("点击下载\n本软件数据均来自互联网\n仅作学习,请勿用于商业");
  EXPECT_EQ(iface->text(QAccessible::Name), spoken);

  ASSERT_EQ(iface->childCount(), 1);
  QAccessibleInterface* picture = iface->child(0);
  ASSERT_TRUE(picture && picture->isValid());
  EXPECT_EQ(picture->role(), QAccessible::Link);
  EXPECT_EQ(picture->text(QAccessible::Name), U("下载"));  // what the picture shows
  EXPECT_EQ(picture->parent(), iface);
  // Its place on the screen is where the mouse would press it.
  const QPoint centre = balloon->mapFromGlobal(picture->rect().center()) - balloon->contentOrigin();
  EXPECT_EQ(balloon->content()->LinkAt(centre), 0);
  EXPECT_EQ(picture->rect().size(), QSize(130, 60));

  PressAction(picture);
  ASSERT_EQ(links_.size(), 1u);
  EXPECT_EQ(links_[0], MarkupForm(link));
  EXPECT_FALSE(tip_->IsShown());

  // The failure text has no link; the link read before is gone with its markup.
  ASSERT_TRUE(tip_->PopUp(300, 450, FailureMarkup(), -1, false));
  EXPECT_EQ(Interface(Balloon())->text(QAccessible::Name), U("获取失败！！！！"));
  EXPECT_EQ(Interface(Balloon())->childCount(), 0);
  EXPECT_FALSE(picture->isValid());
  picture->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(links_.size(), 1u);
  EXPECT_TRUE(tip_->IsShown());
}

using guitest::E2eTest;

class ScreenReaderTest : public E2eTest {};

// A user who reads the window through a screen reader: the keyword typed,
// the search button pressed through its action, the status texts heard, the
// hits read from the grid, the balloon read and its link pressed through its
// action, and the file on disk.
TEST_F(ScreenReaderTest, KeywordToFileWithTheButtonAndTheLinkPressedByTheirActions) {
  const std::string file = "tda2030.rar";
  const std::string bytes = "Rar!\x1a\x07" + std::string(5000, 'x');
  site_.Serve("/search.asp", guitest::ResultPage({{"/soft/1.html", Gbk("功放电路图")}}));
  site_.Serve("/soft/1.html", guitest::HitPage(site_.root() + "/down/1.rar"));
  site_.Route("/down/", [&](const guitest::Request&, guitest::Responder& out) {
    out.respond(200, bytes,
                {{"Content-Type", "application/octet-stream"},
                 {"Content-Disposition", "attachment; filename=\"" + file + "\""}});
  });

  QAccessibleInterface* pane = Interface(&MainStatusBar())->child(1);
  ASSERT_TRUE(pane);
  TypeKeyword(QStringLiteral("tda"));
  PressAction(Interface(&SearchButton()));
  ASSERT_TRUE(Eventually([] { return MainStatusBar().PaneText(1) == CompletionText(); }));
  EXPECT_EQ(pane->text(QAccessible::Name), Qs(CompletionText()));

  QAccessibleTableInterface* table = Interface(&ResultGrid())->tableInterface();
  ASSERT_TRUE(table);
  EXPECT_EQ(table->cellAt(1, 0)->text(QAccessible::Name), U("功放电路图"));

  // The hit is chosen with the mouse: the grid acts on presses of the button.
  PressRow(1);
  PressRow(1);
  ASSERT_TRUE(Eventually([] { return DownloadBalloon().IsShown() && Pane1().isEmpty(); }));
  EXPECT_EQ(pane->text(QAccessible::Name), QString());
  QAccessibleInterface* balloon = Interface(Balloon());
  EXPECT_TRUE(balloon->text(QAccessible::Name).startsWith(U("点击下载")));
  ASSERT_EQ(balloon->childCount(), 1);

  PressAction(balloon->child(0));
  EXPECT_FALSE(DownloadBalloon().IsShown());
  ASSERT_TRUE(Eventually([&] { return Downloaded(QString::fromStdString(file)) == bytes; }));
}

}  // namespace
