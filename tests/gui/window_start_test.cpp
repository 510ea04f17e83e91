// MainWindow as the user first sees it: built from its definition, with the
// hint row, the row colours, the hidden link column, the focus in the keyword
// box, the status panes, the hidden browser, and the window's own frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>

#include "gui/support/main_window_fixture.h"
#include "runtime/ui/edit_box.h"
#include "runtime/ui/egrid.h"
#include "runtime/ui/html_viewer.h"
#include "runtime/ui/hyper_linker.h"
#include "runtime/ui/q_tip.h"
#include "runtime/ui/qt_text.h"
#include "runtime/ui/status_bar.h"
#include "runtime/ui/super_btn.h"
#include "state/globals.h"
#include "state/settings.h"
#include "state/texts.h"
#include "ui/main_window.h"

namespace {

using guitest::MainWindowTest;

// The fixture supplies a loaded window. Pointers that are dereferenced get an ASSERT first, so a
// missing control ends the test there instead of crashing it.
TEST_F(MainWindowTest, StartsWithTheHintRowFocusAndPanes) {
  EGrid* grid = Find<EGrid>("ResultGrid");
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid, &ResultGrid());
  EXPECT_EQ(grid->RowCount(), 1);
  EXPECT_EQ(grid->CellData(0, 0), HintText());
  EXPECT_EQ(grid->CellData(0, 1), Text());
  EXPECT_EQ(grid->CurrentRow(), -1);
  // The link column stays in the model at width 0, so cell (0, 1) can still be read although the
  // user sees one column.
  EXPECT_EQ(grid->columnWidth(0), 592);
  EXPECT_EQ(grid->columnWidth(1), 0);
  EXPECT_EQ(grid->rowHeight(0), 18);
  // visualRect gives viewport coordinates, which is why the viewport is grabbed and not the whole
  // grid. For a 592 by 18 cell at the viewport's origin the sampled pixel is (588, 8), near the
  // right edge and away from left-aligned text.
  const QRect hint = grid->visualRect(grid->model()->index(0, 0));
  EXPECT_EQ(grid->viewport()->grab().toImage().pixelColor(hint.right() - 3, hint.center().y()),
            QColor(193, 255, 234));

  EditBox* box = Find<EditBox>("KeywordBox");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->Content(), Text());
  EXPECT_TRUE(box->hasFocus());

  StatusBar* bar = Find<StatusBar>("MainStatusBar");
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->PaneText(0), Gbk("  状态"));
  EXPECT_EQ(bar->PaneText(1), Text());
  EXPECT_EQ(bar->PaneCount(), 2);
  // QRect::right() is left + width - 1, so a pane that ends at 250 reports 249; the + 1 restores
  // the edge.
  EXPECT_EQ(bar->PaneRect(1).right() + 1, 250);

  HtmlViewer* browser = Find<HtmlViewer>("DownloadBrowser");
  ASSERT_TRUE(browser);
  EXPECT_FALSE(browser->isVisible());
  Q_tip* balloon = Find<Q_tip>("DownloadBalloon");
  ASSERT_TRUE(balloon);
  EXPECT_FALSE(balloon->IsShown());
  EXPECT_TRUE(ThePermit().IsOpen());
}

TEST_F(MainWindowTest, WindowIsFixedCentredAndCannotBeMaximised) {
  EXPECT_EQ(window_->windowTitle(), QString::fromUtf8("Tolvane电路图纸搜索工具"));
  StatusBar* bar = Find<StatusBar>("MainStatusBar");
  // 465 is the height of the two panels, 29 + 436. The status bar's own height is read from the
  // bar, so the check doesn't depend on its value.
  EXPECT_EQ(window_->size(), QSize(615, 465 + bar->height()));
  EXPECT_EQ(window_->minimumSize(), window_->maximumSize());
  EXPECT_TRUE(window_->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(window_->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(bar->geometry(), QRect(0, 465, 615, bar->height()));

  // Centring counts the frame with its title bar and borders, against the full screen and not the
  // area left free by task bars. Integer division rounds down: a 615 wide frame on a 1920 wide
  // screen starts at 652.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QRect frame = window_->frameGeometry();
  EXPECT_EQ(frame.left(), (screen.width() - frame.width()) / 2);
  EXPECT_EQ(frame.top(), (screen.height() - frame.height()) / 2);
}

// Each rectangle is relative to the parent named beside it, not to the window: ResultGrid at (1,
// 2) inside ResultPanel at (0, 29) lies at (1, 31) in the window. Label, box and button adjoin: 2
// + 32 = 34, 34 + 134 = 168.
TEST_F(MainWindowTest, ControlsStandInTheirParentsWithTheirCaptions) {
  struct Place {
    const char* name;
    const char* parent;
    QRect place;
  } places[] = {
      {"TopPanel", "MainWindow", {0, 0, 615, 29}},
      {"MicroblogLink", "TopPanel", {422, 7, 187, 16}},
      {"HomeLink", "TopPanel", {237, 6, 171, 16}},
      {"KeywordLabel", "TopPanel", {2, 2, 32, 25}},
      {"KeywordBox", "TopPanel", {34, 2, 134, 25}},
      {"SearchButton", "TopPanel", {168, 2, 64, 25}},
      {"ResultPanel", "MainWindow", {0, 29, 615, 436}},
      {"ResultGrid", "ResultPanel", {1, 2, 612, 433}},
      {"DownloadBrowser", "ResultPanel", {192, 278, 40, 32}},
  };
  for (const Place& p : places) {
    QWidget* control = Find<QWidget>(p.name);
    ASSERT_TRUE(control) << p.name;
    EXPECT_EQ(control->parentWidget()->objectName(), QString::fromUtf8(p.parent)) << p.name;
    EXPECT_EQ(control->geometry(), p.place) << p.name;
  }
  // The control's other name, the one the definitions use for parents, must lead to the same
  // widget as its object name.
  EXPECT_EQ(window_->Control("编辑框1"), Find<EditBox>("KeywordBox"));
  EXPECT_EQ(Find<SuperBtn>("SearchButton")->text(), QString::fromUtf8("搜索"));
  EXPECT_EQ(Find<HyperLinker>("HomeLink")->Caption(), Gbk("官网：") + HomePageUrl);
  EXPECT_EQ(Find<HyperLinker>("HomeLink")->Address(), HomePageUrl);
  EXPECT_EQ(Find<HyperLinker>("MicroblogLink")->Caption(), Gbk("微博：") + MicroblogUrl);
  EXPECT_EQ(Find<HyperLinker>("MicroblogLink")->Address(), MicroblogUrl);
}

// Spots are window coordinates, so moving a control in its definition means moving its spot too.
// (614, 28) is the last pixel of the 615 by 29 top panel, and x = 606 lies right of the 592 pixel
// column that starts near x = 1.
TEST_F(MainWindowTest, ShowsItsColours) {
  const QImage shown = window_->grab().toImage();
  struct Spot {
    const char* what;
    QPoint at;
    QColor colour;
  } spots[] = {
      {"top panel frame", {0, 0}, QColor(128, 224, 0)},
      {"top panel frame, right", {614, 28}, QColor(128, 224, 0)},
      {"top panel inside", {234, 15}, QColor(0, 96, 192)},
      {"keyword label", {3, 3}, QColor(128, 224, 0)},
      {"keyword box", {36, 14}, QColor(255, 255, 255)},
      {"search button", {170, 4}, QColor(128, 224, 0)},
      {"home link", {239, 8}, QColor(0, 96, 192)},
      {"result panel frame", {0, 300}, QColor(128, 224, 0)},
      {"result panel frame, right", {614, 300}, QColor(128, 224, 0)},
      {"grid beyond the cells", {606, 200}, QColor(255, 255, 255)},
  };
  for (const Spot& s : spots) EXPECT_EQ(shown.pixelColor(s.at), s.colour) << s.what;
}

// A window of its own, to see the order in which loading runs.
struct Seen {
  // Each default is the opposite of what the test expects, so a callback that never runs makes the
  // test fail.
  bool controlsBound = false;
  bool visibleInCreated = true;
  bool browserHidden = false;
};
Seen seen;

WindowDefinitions ProbeDefinitions() {
  WindowDefinition window;
  window.identity = "Probe";
  window.clientSize = QSize(200, 100);
  window.bindControls = [](LoadedWindow&) { seen.controlsBound = true; };
  window.created = [] {
    // This lookup needs the window to be registered under its identity before the created callback
    // runs.
    LoadedWindow* probe = FindLoadedWindow("Probe");
    seen.visibleInCreated = probe->isVisible();
    // isHidden() reads the control's own state. isVisible() would be false for every child here,
    // because the window itself isn't shown yet.
    seen.browserHidden = probe->ControlAs<QWidget>("Browser")->isHidden();
  };
  // The panel comes before the browser that names it as parent; a child listed ahead of its parent
  // is rejected by the definition check.
  window.controls = {
      ControlDefinition{"外形框1",
                        "Panel",
                        "Probe",
                        {0, 0, 200, 100},
                        true,
                        false,
                        0,
                        Text(),
                        ShapeBoxSettings{Qt::green, 2, std::nullopt},
                        {}},
      ControlDefinition{"超文本浏览框1",
                        "Browser",
                        "外形框1",
                        {5, 5, 20, 20},
                        false,
                        true,
                        1,
                        Text(),
                        HtmlViewerSettings{},
                        {}},
  };
  return {window};
}

TEST(WindowLoading, ShowsTheWindowOnlyAfterItsCreatedEvent) {
  // Static storage keeps the definitions alive after the test body, so nothing in the runtime that
  // still refers to them can dangle.
  static const WindowDefinitions definitions = ProbeDefinitions();
  InitializeRuntime(definitions);
  // QPointer turns null when the window object is destroyed, which lets the wait below detect the
  // deletion itself and not just the closing.
  QPointer<LoadedWindow> window = LoadStartWindow("Probe");
  ASSERT_TRUE(window);
  EXPECT_TRUE(seen.controlsBound);
  EXPECT_FALSE(seen.visibleInCreated);
  EXPECT_TRUE(seen.browserHidden);
  EXPECT_TRUE(window->isVisible());
  window->close();
  EXPECT_TRUE(guitest::WaitUntil([&] { return window.isNull(); }));
  EXPECT_EQ(FindLoadedWindow("Probe"), nullptr);
}

TEST(WindowDefinitionCheck, FindsWhatCannotBeBuilt) {
  EXPECT_EQ(CheckWindowDefinitions(BuiltInWindowDefinitions()), "");
  // Every case changes a fresh copy of the built-in definitions, so no fault carries over into the
  // next. An empty result means buildable; only emptiness is compared, so the message wording may
  // change freely.
  auto broken = [](auto change) {
    WindowDefinitions definitions = BuiltInWindowDefinitions();
    change(definitions.front());
    return CheckWindowDefinitions(definitions);
  };
  EXPECT_NE(broken([](WindowDefinition& w) { w.controls[2].name = w.controls[1].name; }), "");
  EXPECT_NE(broken([](WindowDefinition& w) { w.controls[1].parent = "nowhere"; }), "");
  EXPECT_NE(broken([](WindowDefinition& w) { w.controls[1].parent = "编辑框1"; }), "");  // no container
  EXPECT_NE(broken([](WindowDefinition& w) { std::swap(w.controls[0], w.controls[1]); }), "");  // child first
  EXPECT_NE(broken([](WindowDefinition& w) { w.identity.clear(); }), "");
}

}  // namespace
