// Choosing a hit through the real window: which row a press in the grid
// fetches, the fetching text, and the balloon that pops up at the pointer
// with the download picture or the failure text.
#include <gtest/gtest.h>

#include <QCursor>
#include <QTest>
#include <string>
#include <vector>

#include "gui/support/e2e_window.h"
#include "runtime/core/balloon_markup_reader.h"
#include "runtime/ui/q_tip_content.h"
#include "runtime/ui/q_tip_frame.h"
#include "runtime/ui/q_tip_picture.h"
#include "runtime/ui/q_tip_placement.h"
#include "search/balloon_markup.h"

namespace {

using guitest::E2eTest;
using guitest::Request;
using guitest::Responder;

// Drives the real window against a scripted site and checks what a press in the result grid leads
// to. SetUp serves a result page and one page per hit, then runs a search, so tests start with a
// filled grid. A left press is expected to fetch the hit of the row that was current before it, so
// one press makes row 3 current and a second one fetches it. The tests observe this through the
// site's request counts, the text of status pane 1 and the balloon. The parameterised test plays
// lists of steps, each starting from the state the step before left behind.
constexpr int kHits = 8;

std::string HitLink(int id) { return "/soft/" + std::to_string(id) + ".html"; }
std::string DownloadLinkOf(int id) { return "http://files.example/down/" + std::to_string(id) + ".rar"; }

// Row r of the grid holds hit r, whose page is HitLink(r).
class ChoiceTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    // A fatal assertion in the base only returns from the base's SetUp, so without this check the
    // code below would run on a half-made fixture.
    if (HasFatalFailure()) return;
    std::vector<testkit::Hit> hits;
    for (int id = 1; id <= kHits; ++id) hits.emplace_back(Gbk("电路图") + std::to_string(id), HitLink(id));
    site_.Serve("/search.asp", guitest::ResultPage(hits));
    site_.Route("/soft/", [](const Request& request, Responder& out) {
      // The prefix "/soft/" is six characters long, so "/soft/3.html" leaves "3.html", of which
      // stoi reads 3 and stops at the dot.
      const int id = std::stoi(request.target.substr(6));
      out.respond(200, guitest::HitPage(DownloadLinkOf(id)), {{"Content-Type", "text/html"}});
    });
    ASSERT_TRUE(Search(QStringLiteral("x")));
    // One row more than there are hits, because row 0 is the hint row.
    ASSERT_EQ(ResultGrid().RowCount(), kHits + 1);
  }

  size_t Fetches() const { return site_.Count("/soft/"); }

  // The link that the shown balloon's picture carries.
  static Text BalloonLink() {
    const BalloonWindow* balloon = Balloon();
    // The marker equals no download link, so a comparison in the calling test fails with readable
    // text instead of reading a link that is not there.
    if (!balloon || !balloon->content() || PictureArea().isEmpty()) return "<no link>";
    return balloon->content()->LinkText(0);
  }
};

// One user action in the grid and what it must lead to.
struct Step {
  // kLeftBelow presses under the last row and ignores `row`.
  enum Kind { kLeft, kLeftBelow, kRight, kDouble } kind;
  int row;
  Qt::KeyboardModifiers modifiers;
  int fetchedRow;  // -1: nothing fetched
  // -1 when no row is current yet.
  int currentAfter;
};

struct ChoiceCase {
  // Also the suffix of the test's name, so it must be unique and hold just letters, digits and
  // underscores.
  const char* name;
  std::vector<Step> steps;
};

// gtest finds this overload by argument lookup and shows the name, not the raw bytes of the
// struct.
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class ChoiceRoadTest : public ChoiceTest, public ::testing::WithParamInterface<ChoiceCase> {
 protected:
  void Do(const Step& step) {
    EGrid& grid = ResultGrid();
    switch (step.kind) {
      case Step::kLeft:
        PressRow(step.row, step.modifiers);
        break;
      case Step::kLeftBelow:
        PressGrid(BelowLastRow(), step.modifiers);
        break;
      case Step::kRight:
        // The simulated click carries its own position and leaves the pointer alone, so the
        // pointer is moved there separately.
        QCursor::setPos(grid.viewport()->mapToGlobal(CellCentre(step.row)));
        QTest::mouseClick(grid.viewport(), Qt::RightButton, step.modifiers, CellCentre(step.row));
        break;
      // A double click may fetch once at most: with row 2 current, one on row 6 must fetch row 2
      // and leave row 6 current.
      case Step::kDouble: {
        // As the platform delivers a double click: press, release, press, release in quick succession.
        const QPoint inWindow = grid.viewport()->mapTo(window_.data(), CellCentre(step.row));
        QCursor::setPos(window_->mapToGlobal(inWindow));
        QTest::mouseDClick(window_->windowHandle(), Qt::LeftButton, step.modifiers, inWindow);
        break;
      }
    }
  }
};

TEST_P(ChoiceRoadTest, PressFetchesTheHitOfTheRowCurrentBeforeIt) {
  const ChoiceCase& c = GetParam();
  int number = 0;
  for (const Step& step : c.steps) {
    SCOPED_TRACE("step " + std::to_string(++number));
    const size_t before = Fetches();
    const bool balloonBefore = DownloadBalloon().IsShown();
    // A known text shows whether the step touched the pane: it stays "idle" without a fetch, and
    // otherwise gives way to the fetching text and is then cleared.
    MainStatusBar().SetPaneText(1, "idle");
    Do(step);
    if (step.fetchedRow == -1) {
      EXPECT_EQ(Pane1(), QStringLiteral("idle"));
      // The same checks are made at once and again after this, so a retrieval that starts late is
      // caught too.
      LetItRun();
      EXPECT_EQ(Fetches(), before);
      EXPECT_EQ(Pane1(), QStringLiteral("idle"));
    } else {
      // After a double click both presses have already been delivered, so the state right after
      // the first can no longer be read.
      if (step.kind != Step::kDouble) {
        // The handler ran before the grid saw the press, and the press dismissed a shown balloon.
        EXPECT_EQ(Pane1(), ToQString(FetchingText()));
        if (balloonBefore) {
          EXPECT_FALSE(DownloadBalloon().IsShown());
        }
      }
      // The count rises as soon as the request arrives, before the page has been handled, so the
      // wait also needs the balloon and the emptied pane.
      ASSERT_TRUE(
          Eventually([&] { return Fetches() > before && DownloadBalloon().IsShown() && Pane1().isEmpty(); }));
      EXPECT_EQ(site_.Targets("/soft/").back(), HitLink(step.fetchedRow));
      EXPECT_EQ(BalloonLink(), DownloadLinkOf(step.fetchedRow));
      LetItRun();
      EXPECT_EQ(Fetches(), before + 1) << "one press, one retrieval";
    }
    EXPECT_EQ(ResultGrid().CurrentRow(), step.currentAfter);
  }
}

constexpr Qt::KeyboardModifiers kNone{};

// Within a case, each fetchedRow other than -1 equals the currentAfter of the step before it. Keep
// that chain when inserting or reordering steps.
INSTANTIATE_TEST_SUITE_P(
    Roads, ChoiceRoadTest,
    ::testing::Values(
        ChoiceCase{
            "NoCurrentRowThenRow3ThenRow5",
            {{Step::kLeft, 3, kNone, -1, 3}, {Step::kLeft, 5, kNone, 3, 5}, {Step::kLeft, 5, kNone, 5, 5}}},
        ChoiceCase{
            "HintRowCurrent",
            {{Step::kLeft, 0, kNone, -1, 0}, {Step::kLeft, 2, kNone, -1, 2}, {Step::kLeft, 2, kNone, 2, 2}}},
        ChoiceCase{"BelowTheLastRow",
                   {{Step::kLeftBelow, 0, kNone, -1, -1},
                    {Step::kLeft, 4, kNone, -1, 4},
                    {Step::kLeftBelow, 0, kNone, 4, 4}}},
        ChoiceCase{"RightClickThenLeftPress",
                   {{Step::kRight, 4, kNone, -1, 4},
                    {Step::kLeft, 1, kNone, 4, 1},
                    {Step::kRight, 6, kNone, -1, 6}}},
        ChoiceCase{"DoubleClick",
                   {{Step::kDouble, 3, kNone, -1, 3},
                    {Step::kLeft, 2, kNone, 3, 2},
                    {Step::kDouble, 6, kNone, 2, 6},
                    {Step::kLeft, 6, kNone, 6, 6}}},
        ChoiceCase{"Modifiers",
                   {{Step::kLeft, 2, Qt::ControlModifier, -1, 2},
                    {Step::kLeft, 3, Qt::ControlModifier, 2, 3},
                    {Step::kLeft, 4, Qt::ShiftModifier, 3, 4},
                    {Step::kLeft, 5, Qt::AltModifier, 4, 5},
                    {Step::kLeft, 5, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, 5, 5}}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST_F(ChoiceTest, BalloonPopsUpAtThePointerAsItStandsWhenThePageIsIn) {
  // The first press makes row 3 current, the second fetches it.
  PressRow(3);
  PressRow(3);
  EXPECT_EQ(Pane1(), ToQString(FetchingText()));
  // The pointer moves on, out of the window to its left, while the page loads.
  const QRect frame = window_->frameGeometry();
  // Halving at least 8 pixels keeps the pointer 4 or more from the frame: a left edge of 100 puts
  // it at x 50.
  ASSERT_GE(frame.left(), 8) << "no room left of the window";
  const QPoint pointer(frame.left() / 2, frame.center().y());
  QCursor::setPos(pointer);
  ASSERT_TRUE(Eventually([&] { return DownloadBalloon().IsShown() && Pane1().isEmpty(); }));
  ASSERT_EQ(QCursor::pos(), pointer) << "the platform did not move the pointer";

  // The tail's tip, one pixel right of and one above the pointer.
  const QPoint tip = pointer + QPoint(1, -1);
  const BalloonWindow* balloon = Balloon();
  // With the pointer at x 50 the tip is at 51, and the balloon starts kTailInset pixels left of
  // that.
  EXPECT_EQ(balloon->x(), tip.x() - kTailInset);
  // y + height is one past the widget's last pixel row, hence the - 1 once the shadow's margin is
  // taken off.
  EXPECT_EQ(balloon->y() + balloon->height() - kShadowMargins.bottom() - 1, tip.y());
  EXPECT_EQ(PictureArea().size(), QSize(kDownloadPictureWidth, kDownloadPictureHeight));
  EXPECT_EQ(BalloonLink(), DownloadLinkOf(3));
  EXPECT_EQ(site_.Targets("/soft/"), std::vector<std::string>{HitLink(3)});
}

struct FailureCase {
  const char* name;
  // Replaces what the site answers under "/soft/", so it has to run before the press that fetches.
  std::function<void(guitest::E2eSite&)> script;
};

TEST_F(ChoiceTest, PageWithoutALinkOrAFailedFetchGivesTheFailureBalloon) {
  const FailureCase cases[] = {
      {"page without a download link",
       [](guitest::E2eSite& site) {
         // The page does hold a link, even to a .rar, so the failure balloon must not depend on
         // the page being free of links.
         site.Serve("/soft/", "<html><body><a href=\"x.rar\">x</a></body></html>");
       }},
      {"empty page", [](guitest::E2eSite& site) { site.Serve("/soft/", ""); }},
      {"connection reset",
       [](guitest::E2eSite& site) {
         site.Route("/soft/", [](const Request&, Responder& out) { out.reset(); });
       }},
  };
  // Laid out from the failure markup to give the expected size, by which the shown balloon is
  // recognised.
  const BalloonContent failure(ReadBalloonMarkup(FailureMarkup()), {DrawDownloadPicture()},
                               QSize(2000, 2000));
  // Makes row 2 current, so that each press in the loop fetches hit 2.
  PressRow(2);
  for (const FailureCase& c : cases) {
    c.script(site_);
    const size_t before = Fetches();
    PressRow(2);
    EXPECT_EQ(Pane1(), ToQString(FetchingText())) << c.name;
    ASSERT_TRUE(Eventually([&] {
      return Fetches() > before && DownloadBalloon().IsShown() && Pane1().isEmpty();
    })) << c.name;
    EXPECT_TRUE(PictureArea().isEmpty()) << c.name;
    EXPECT_EQ(Balloon()->content()->size(), failure.size()) << c.name;
    // A press on it only hides it.
    QTest::mousePress(Balloon(), Qt::LeftButton, {}, Balloon()->contentOrigin() + QPoint(3, 3));
    QTest::mouseRelease(Balloon(), Qt::LeftButton, {}, Balloon()->contentOrigin() + QPoint(3, 3));
    EXPECT_FALSE(DownloadBalloon().IsShown()) << c.name;
    EXPECT_TRUE(Pane1().isEmpty()) << c.name;
    // No load is running, so the press on the failure balloon handed nothing to the download
    // browser.
    EXPECT_EQ(DownloadBrowser().LoadsRunning(), 0) << c.name;
  }
}

}  // namespace
