// A search through the real window against a scripted site: what starts one,
// the request that reaches the site, the rows it leaves in the grid, the
// no-hit box, and searches that overlap.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "gui/support/e2e_window.h"

namespace {

using guitest::E2eTest;
using guitest::Gate;
using guitest::OpenMessageBox;
using guitest::Request;
using guitest::Responder;
using Hits = std::vector<testkit::Hit>;

// Rows are numbered from 0 and the hint row is row 0, so the hint has the even colour and the
// first hit the odd one.
const QColor kOddRows(232, 253, 255);
const QColor kEvenRows(193, 255, 234);

// What follows the keyword in the request's target, appended to the expected targets below.
const std::string kSearchTail = "&Condition=title&types=DownLoad";

// Makes n distinct hits numbered from 1: folder "a" and n = 7 give the links /a/1.html to
// /a/7.html. Title and link share the number, so a mixed-up pair is noticed.
Hits NumberedHits(const char* titleUtf8, const std::string& folder, int n) {
  Hits hits;
  for (int i = 1; i <= n; ++i) {
    hits.emplace_back(Gbk(titleUtf8) + std::to_string(i), "/" + folder + "/" + std::to_string(i) + ".html");
  }
  return hits;
}

// Adds to the shared window and site a search page that answers with one hit, so that a search in
// a test without its own script ends without the no-hit box.
class SearchTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so it has to be asked
    // for here before the site is used.
    if (HasFatalFailure()) return;
    site_.Serve("/search.asp", guitest::ResultPage({{Gbk("电路图"), "/soft/1.html"}}));
  }

  // Counts searches whatever their keyword, because the path is matched as the beginning of the
  // target.
  size_t Searches() const { return site_.Count("/search.asp"); }

  // The hits as the grid must hold them: (title, SiteRoot + link).
  Hits AsRows(const Hits& hits) const {
    Hits rows;
    // Plain joining, so an empty link becomes the site's root by itself.
    for (const auto& [title, link] : hits) rows.emplace_back(title, site_.root() + link);
    return rows;
  }
};

struct StartCase {
  const char* name;
  // Receives the fixture because pressing a key goes through its Press method.
  std::function<void(SearchTest&)> act;
  size_t searches;
};

TEST_F(SearchTest, EachEnterAndEachButtonPressStartsExactlyOneSearchOtherKeysNone) {
  // Makes an action that first puts the focus on the keyword box, so a case does not depend on
  // where the previous one left it.
  auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) {
    return [k, m](SearchTest& t) {
      KeywordBox().setFocus();
      t.Press(k, m);
    };
  };
  const StartCase cases[] = {
      {"Enter", key(Qt::Key_Return), 1},
      {"Shift+Enter", key(Qt::Key_Return, Qt::ShiftModifier), 1},
      {"Ctrl+Enter", key(Qt::Key_Return, Qt::ControlModifier), 1},
      {"Alt+Enter", key(Qt::Key_Return, Qt::AltModifier), 1},
      {"keypad Enter", key(Qt::Key_Enter, Qt::KeypadModifier), 1},
      {"click on the button", [](SearchTest&) { QTest::mouseClick(&SearchButton(), Qt::LeftButton); }, 1},
      {"Space on the button",
       [](SearchTest& t) {
         SearchButton().setFocus();
         t.Press(Qt::Key_Space);
       },
       1},
      {"Enter on the button",
       [](SearchTest& t) {
         SearchButton().setFocus();
         t.Press(Qt::Key_Return);
       },
       0},
      {"a letter", key(Qt::Key_A), 0},
      {"Space", key(Qt::Key_Space), 0},
      {"Ctrl+M", key(Qt::Key_M, Qt::ControlModifier), 0},
      {"arrow up", key(Qt::Key_Up), 0},
      {"Delete", key(Qt::Key_Delete), 0},
      {"Backspace", key(Qt::Key_Backspace), 0},
      {"F5", key(Qt::Key_F5), 0},
  };
  TypeKeyword(QStringLiteral("tda"));
  for (const StartCase& c : cases) {
    const size_t before = Searches();
    // The completion text of the previous case would still be there. Overwriting it makes the wait
    // below see this search's end, and shows for the other keys that nothing touched the pane.
    MainStatusBar().SetPaneText(1, "idle");
    c.act(*this);
    if (c.searches == 1) {
      // Waits for more than before, not for exactly one more, so a surplus search does not end in
      // a timeout but is caught by the count below.
      EXPECT_TRUE(Eventually([&] { return Searches() > before && Pane1() == ToQString(CompletionText()); }))
          << c.name;
    }
    LetItRun();  // time for a second search, should one have started
    EXPECT_EQ(Searches() - before, c.searches) << c.name;
    if (c.searches == 0) {
      EXPECT_EQ(Pane1(), QStringLiteral("idle")) << c.name;
    }
  }
}

TEST_F(SearchTest, HeldEnterStartsASearchForEachKeyDownItsRepeatsIncluded) {
  TypeKeyword(QStringLiteral("tda"));
  // The events go to the native window's handle, where the repeat flag can be set by hand.
  QWindow* window = window_->windowHandle();
  // The first key down is no repeat. With the three repeats that follow, four searches are due,
  // and the release adds none.
  QTest::simulateEvent(window, true, Qt::Key_Return, {}, QStringLiteral("\r"), false);
  for (int i = 0; i < 3; ++i)
    QTest::simulateEvent(window, true, Qt::Key_Return, {}, QStringLiteral("\r"), true);
  QTest::simulateEvent(window, false, Qt::Key_Return, {}, QStringLiteral("\r"), false);
  EXPECT_TRUE(Eventually([&] { return Searches() == 4 && Pane1() == ToQString(CompletionText()); }));
  LetItRun();
  EXPECT_EQ(Searches(), 4u);
  // The carriage returns carried by the key events must not end up in the keyword.
  EXPECT_EQ(KeywordBox().Content(), "tda");
}

// A keyword as typed and the exact target the site must then receive.
struct RequestCase {
  const char* name;
  QString keyword;  // as typed
  std::string target;
};

TEST_F(SearchTest, RequestCarriesTheTrimmedKeywordAsRawGbkBytes) {
  const RequestCase cases[] = {
      {"blanks around a Chinese keyword", QString::fromUtf8("  电路\u3000"),
       "/search.asp?keyword=\xB5\xE7\xC2\xB7" + kSearchTail},
      {"empty keyword", QString(), "/search.asp?keyword=" + kSearchTail},
      {"blanks only", QString::fromUtf8(" \u3000 "), "/search.asp?keyword=" + kSearchTail},
      {"a number sign ends what reaches the site", QStringLiteral("ab#cd"), "/search.asp?keyword=ab"},
      {"ASCII signs stay as they are", QStringLiteral("a&b=c%2B+d"),
       "/search.asp?keyword=a&b=c%2B+d" + kSearchTail},
  };
  for (const RequestCase& c : cases) {
    const size_t before = Searches();
    ASSERT_TRUE(Search(c.keyword)) << c.name;
    // Exactly one request per search, which also makes the last recorded request the one to look
    // at.
    ASSERT_EQ(Searches(), before + 1) << c.name;
    const Request request = site_.Requests().back();
    // The two Chinese characters go out as the four bytes B5 E7 C2 B7, without percent signs, and
    // the wide blank U+3000 is trimmed like an ordinary one. In "ab#cd" all from the number sign
    // on is left off, the fixed tail included.
    EXPECT_EQ(request.target, c.target) << c.name;
    EXPECT_EQ(request.requestLine, "GET " + c.target + " HTTP/1.0") << c.name;
    // The box keeps what the user typed; only the request is trimmed.
    EXPECT_EQ(ToQString(KeywordBox().Content()), c.keyword) << c.name;
  }
}

struct HitsCase {
  const char* name;
  Hits hits;
};

TEST_F(SearchTest, HitsBecomeRowsInPageOrderWithTitlesAsCapturedAndTheirLinks) {
  const HitsCase cases[] = {
      {"one hit", {{Gbk("TDA2030功放电路图"), "/soft/101.html"}}},
      {"titles as captured",
       {{Gbk("<b>开关</b>电源"), "/soft/1.html"},
        {Gbk("A &amp; B &#30005;&lt;"), "/soft/2.html"},
        {Gbk("第一行\r\n第二行\n第三行"), "/soft/3.html"},
        {Gbk("  前后空格  "), "/soft/4.html"}}},
      {"empty link and empty title", {{Gbk("没有链接"), ""}, {"", "/soft/9.html"}}},
      {"many hits", NumberedHits("图纸", "soft", 40)},
  };
  for (const HitsCase& c : cases) {
    // Serving the same path again replaces the answer of the case before.
    site_.Serve("/search.asp", guitest::ResultPage(c.hits));
    ASSERT_TRUE(Search(QStringLiteral("x"))) << c.name;
    EXPECT_EQ(OpenMessageBox(), nullptr) << c.name;
    EXPECT_EQ(ResultGrid().CellData(0, 0), HintText()) << c.name;
    // One more than the hits, for the hint in row 0. An empty title or an empty link still makes a
    // row.
    ASSERT_EQ(ResultGrid().RowCount(), int(c.hits.size()) + 1) << c.name;
    EXPECT_EQ(Rows(), AsRows(c.hits)) << c.name;
    // Starts at 1 to pass over the hint, so row r belongs to hit r - 1.
    for (int row = 1; row < ResultGrid().RowCount(); ++row) {
      // Shown as plain text, exactly as captured, on a row of the usual height.
      EXPECT_EQ(ResultGrid().model()->index(row, 0).data(Qt::DisplayRole).toString(),
                ToQString(c.hits[row - 1].first))
          << c.name << " row " << row;
      // One of the titles has line breaks in it, which must not make its row taller.
      EXPECT_EQ(ResultGrid().rowHeight(row), 18) << c.name << " row " << row;
    }
  }
}

TEST_F(SearchTest, NewSearchReplacesTheEarlierHitsAndEveryRowTakesTheColourOfItsNumber) {
  // Seven hits first and four afterwards: with fewer rows the second time, leftovers of the first
  // search could not hide.
  const Hits first = NumberedHits("甲", "a", 7);
  const Hits second = NumberedHits("乙", "b", 4);
  // Both targets also begin with the path served in SetUp, and the longer match has to win for
  // each search to get its own page.
  site_.Serve("/search.asp?keyword=a", guitest::ResultPage(first));
  site_.Serve("/search.asp?keyword=b", guitest::ResultPage(second));
  ASSERT_TRUE(Search(QStringLiteral("a")));
  ASSERT_EQ(Rows(), AsRows(first));
  ASSERT_TRUE(Search(QStringLiteral("b")));
  EXPECT_EQ(ResultGrid().CellData(0, 0), HintText());
  EXPECT_EQ(Rows(), AsRows(second));

  EGrid& grid = ResultGrid();
  const QImage shown = grid.viewport()->grab().toImage();
  for (int row = 0; row < grid.RowCount(); ++row) {
    const QColor expected = row % 2 ? kOddRows : kEvenRows;
    EXPECT_EQ(grid.CellBackground(row, 0), expected) << "row " << row;
    const QRect cell = grid.visualRect(grid.model()->index(row, 0));
    // Read from the painted picture near the right edge, away from the title's text, so that the
    // drawing is checked and not just the colour the grid reports.
    EXPECT_EQ(shown.pixelColor(cell.right() - 3, cell.center().y()), expected) << "row " << row;
  }
}

// A way for the site to answer, or fail to, that leaves the search without a hit.
struct NoHitCase {
  const char* name;
  std::function<void(guitest::E2eSite&)> script;
};

TEST_F(SearchTest, NoHitEmptyPageAndFailedRequestShowTheBoxThenTheCompletionText) {
  // Rows that resemble hits but must not count: one is indented by nine blanks, the other has its
  // tags in capitals.
  const std::string nearMisses =
      "<html><body><table>\r\n"
      "         <td><a href=\"/soft/1.html\" target=\"_blank\">nine</a></td>\r\n"
      "          <TD><A HREF=\"/soft/2.html\" TARGET=\"_blank\">upper</A></TD>\r\n"
      "</table></body></html>\r\n";
  const NoHitCase cases[] = {
      {"page without hits", [&](guitest::E2eSite& site) { site.Serve("/search.asp", nearMisses); }},
      {"empty page", [](guitest::E2eSite& site) { site.Serve("/search.asp", ""); }},
      {"error page",
       [](guitest::E2eSite& site) {
         site.Route("/search.asp",
                    [](const Request&, Responder& out) { out.respond(500, "<html>oops</html>"); });
       }},
      {"connection reset before an answer",
       [](guitest::E2eSite& site) {
         site.Route("/search.asp", [](const Request&, Responder& out) { out.reset(); });
       }},
  };
  for (const NoHitCase& c : cases) {
    c.script(site_);
    const size_t before = Searches();
    TypeKeyword(QStringLiteral("none"));
    Press(Qt::Key_Return);
    ASSERT_TRUE(Eventually([] { return OpenMessageBox() != nullptr; })) << c.name;
    EXPECT_EQ(Searches(), before + 1) << c.name;
    QMessageBox* box = OpenMessageBox();
    EXPECT_EQ(box->text(), QString::fromUtf8("请检查网络是否连接正常，或重新搜索！！！！")) << c.name;
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8("信息：")) << c.name;
    // Gives a completion text that came too early the time to appear, since the next check expects
    // it to be still absent.
    LetItRun();
    EXPECT_EQ(Pane1(), ToQString(WaitingText())) << c.name << ": the completion waits for the box";
    // Only the hint is left.
    EXPECT_EQ(ResultGrid().RowCount(), 1) << c.name;
    ASSERT_TRUE(CloseMessageBox()) << c.name;
    EXPECT_TRUE(Eventually([] { return Pane1() == ToQString(CompletionText()); })) << c.name;
    EXPECT_EQ(OpenMessageBox(), nullptr) << c.name;
  }
}

TEST_F(SearchTest, RefusedConnectionShowsTheBoxThenTheCompletionText) {
  std::string closedRoot;
  {
    // The site lives just for this block. Its address is copied out first, and once it is gone
    // nothing listens there, so the connection is refused.
    testsite::LoopbackSite gone([](const Request&, Responder&) {});
    closedRoot = gone.root();
  }
  SiteRoot = closedRoot;
  TypeKeyword(QStringLiteral("none"));
  Press(Qt::Key_Return);
  ASSERT_TRUE(CloseMessageBox());
  EXPECT_TRUE(Eventually([] { return Pane1() == ToQString(CompletionText()); }));
  EXPECT_EQ(ResultGrid().RowCount(), 1);
}

TEST_F(SearchTest, WindowTakesInputWhileTheBoxIsOpen) {
  // The first keyword gets a page without hits, which opens the box, and the second, given in its
  // GBK bytes, gets three hits.
  site_.Serve("/search.asp?keyword=none", "<html></html>");
  const Hits hits = NumberedHits("电路", "soft", 3);
  site_.Serve("/search.asp?keyword=\xB5\xE7\xC2\xB7", guitest::ResultPage(hits));
  TypeKeyword(QStringLiteral("none"));
  Press(Qt::Key_Return);
  ASSERT_TRUE(Eventually([] { return OpenMessageBox() != nullptr; }));

  // The user types a new keyword and searches again with the box still open.
  TypeKeyword(QString::fromUtf8("电路"));
  EXPECT_EQ(KeywordBox().Content(), Gbk("电路"));
  // The first search is still waiting for its box to be closed when this one starts.
  Press(Qt::Key_Return);
  EXPECT_TRUE(Eventually([&] { return Rows() == AsRows(hits); }));
  EXPECT_TRUE(Eventually([] { return Pane1() == ToQString(CompletionText()); }));
  // The second search ran to its end without closing the first one's box.
  EXPECT_NE(OpenMessageBox(), nullptr);

  ASSERT_TRUE(CloseMessageBox());
  EXPECT_TRUE(Eventually([] { return OpenMessageBox() == nullptr; }));
  EXPECT_EQ(Pane1(), ToQString(CompletionText()));
  // When the first search finishes after the box, it must leave the rows of the second alone.
  EXPECT_EQ(Rows(), AsRows(hits));
}

TEST_F(SearchTest, OverlappingSearchesPairEachTitleWithItsOwnLinkAndAppendingMovesNoCurrentRow) {
  const Hits first = NumberedHits("甲", "a", 30);
  const Hits second = NumberedHits("乙", "b", 30);
  // Holds back the answer to the first search until the test opens it, which fixes the order of
  // the overlap without relying on timing.
  Gate& firstAnswer = NewGate();
  site_.Route("/search.asp?keyword=a", [&](const Request&, Responder& out) {
    firstAnswer.Pass();
    out.respond(200, guitest::ResultPage(first));
  });
  site_.Serve("/search.asp?keyword=b", guitest::ResultPage(second));

  TypeKeyword(QStringLiteral("a"));
  Press(Qt::Key_Return);
  // The first request must have reached the site before the second search starts, or the order of
  // the two would be open.
  ASSERT_TRUE(Eventually([&] { return site_.Count("/search.asp?keyword=a") == 1; }));
  ASSERT_TRUE(Search(QStringLiteral("b")));
  ASSERT_EQ(Rows(), AsRows(second));

  // The user makes a row current while the first search's hits are still to come.
  PressRow(2);
  ASSERT_EQ(ResultGrid().CurrentRow(), 2);
  // The second search has already left its completion text here. Without clearing it the wait
  // below would succeed at once, before the held answer arrived.
  MainStatusBar().SetPaneText(1, "");
  firstAnswer.Open();
  ASSERT_TRUE(Eventually([] { return Pane1() == ToQString(CompletionText()); }));

  // The late hits are appended: 30 rows of the second search, then 30 of the first, each title
  // with the link of its own page.
  Hits expected = AsRows(second);
  for (const auto& row : AsRows(first)) expected.push_back(row);
  EXPECT_EQ(Rows(), expected);
  // The row made current stays so, as the new rows come in behind it.
  EXPECT_EQ(ResultGrid().CurrentRow(), 2);
  EXPECT_EQ(ResultGrid().CellData(0, 0), HintText());
}

}  // namespace
