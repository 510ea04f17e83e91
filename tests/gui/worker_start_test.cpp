// A search or a choice whose worker thread cannot start, through the real
// window: nothing runs and nothing is reported, the pane keeps what the
// handler set, and the next search or choice fetches its own page, not the
// one whose worker never ran.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/support/e2e_window.h"
#include "runtime/core/start_thread.h"

namespace {

using guitest::E2eTest;

const std::string kSearchTail = "&Condition=title&types=DownLoad";

class WorkerStartTest : public E2eTest {
 protected:
  void TearDown() override {
    RefuseThreadStarts(false);
    E2eTest::TearDown();
  }
};

TEST_F(WorkerStartTest, SearchWhoseThreadCannotStartLeavesNothingForTheNext) {
  site_.Serve("/search.asp", guitest::ResultPage({{Gbk("电路图"), "/soft/1.html"}}));
  RefuseThreadStarts(true);
  TypeKeyword(QStringLiteral("dead"));
  Press(Qt::Key_Return);
  LetItRun();
  EXPECT_EQ(Pane1(), ToQString(WaitingText()));
  EXPECT_EQ(site_.Count(), 0u);
  {
    PermitHold hold(ThePermit());
    EXPECT_EQ(SearchUrl, site_.root() + "/search.asp?keyword=dead" + kSearchTail);
    EXPECT_TRUE(StartedSearchUrls.empty());
  }

  RefuseThreadStarts(false);
  ASSERT_TRUE(Search(QStringLiteral("live")));
  EXPECT_EQ(site_.Targets(), std::vector<std::string>{"/search.asp?keyword=live" + kSearchTail});
}

TEST_F(WorkerStartTest, ChoiceWhoseThreadCannotStartLeavesNothingForTheNext) {
  site_.Serve("/search.asp",
              guitest::ResultPage({{Gbk("电路图1"), "/soft/1.html"}, {Gbk("电路图2"), "/soft/2.html"}}));
  site_.Serve("/soft/1.html", guitest::HitPage("http://files.example/1.rar"));
  site_.Serve("/soft/2.html", guitest::HitPage("http://files.example/2.rar"));
  ASSERT_TRUE(Search(QStringLiteral("x")));
  PressRow(1);  // makes row 1 current

  RefuseThreadStarts(true);
  PressRow(2);  // chooses row 1, whose worker cannot start; row 2 becomes current
  LetItRun();
  EXPECT_EQ(Pane1(), ToQString(FetchingText()));
  EXPECT_FALSE(DownloadBalloon().IsShown());
  EXPECT_EQ(site_.Count("/soft/"), 0u);
  {
    PermitHold hold(ThePermit());
    EXPECT_EQ(DetailText, site_.root() + "/soft/1.html");
    EXPECT_TRUE(ChosenLinks.empty());
  }

  RefuseThreadStarts(false);
  PressRow(2);  // chooses row 2
  ASSERT_TRUE(Eventually([] { return DownloadBalloon().IsShown() && Pane1().isEmpty(); }));
  EXPECT_EQ(site_.Targets("/soft/"), std::vector<std::string>{"/soft/2.html"});
  EXPECT_EQ(BalloonLink(), "http://files.example/2.rar");
}

}  // namespace
