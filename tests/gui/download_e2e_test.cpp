// The download through the real window: a press on the balloon's picture hands
// the link to the hidden browser, which fetches it from the site and saves the
// file; and the whole road once on the tool's sample site.
#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

#include "gui/support/e2e_window.h"
#include "runtime/ui/download_window.h"
#include "support/sample_site.h"

namespace {

using guitest::E2eTest;
using guitest::Gate;
using guitest::Request;
using guitest::Responder;

// Bytes of every value, NUL and CR LF among them, so nothing of it is taken as text.
std::string Payload(size_t size, int seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 251 + seed) % 256);
  return bytes;
}

void AnswerFile(Responder& out, const std::string& name, const std::string& bytes) {
  out.respond(200, bytes,
              {{"Content-Type", "application/octet-stream"},
               {"Content-Disposition", "attachment; filename=\"" + name + "\""}});
}

class DownloadTest : public E2eTest {
 protected:
  // Hit n's page links to `downloadPaths[n - 1]` on the site.
  ::testing::AssertionResult SearchHits(const std::vector<std::string>& downloadPaths) {
    std::vector<testkit::Hit> hits;
    for (size_t i = 0; i < downloadPaths.size(); ++i) {
      const std::string page = "/soft/" + std::to_string(i + 1) + ".html";
      hits.emplace_back(Gbk("电路图") + std::to_string(i + 1), page);
      site_.Serve(page, guitest::HitPage(site_.root() + downloadPaths[i]));
    }
    site_.Serve("/search.asp", guitest::ResultPage(hits));
    return Search(QStringLiteral("x"));
  }

  // Presses `row`; when the press starts a retrieval, waits for its balloon.
  ::testing::AssertionResult PressRowAndWait(int row) {
    PressRow(row);
    if (Pane1() != ToQString(FetchingText())) return ::testing::AssertionSuccess();  // nothing fetched
    if (Eventually([] { return DownloadBalloon().IsShown() && Pane1().isEmpty(); })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no balloon after the press on row " << row;
  }

  // Makes `row` current with a first press, then fetches it with a second:
  // the balloon for that row's hit is shown at the end. A first press that
  // fetches the row current before it is waited for, so that the second
  // retrieval finds its own link where the first left its page.
  ::testing::AssertionResult ChooseRow(int row) {
    if (ResultGrid().CurrentRow() != row) {
      if (auto made = PressRowAndWait(row); !made) return made;
    }
    const size_t before = site_.Count("/soft/");
    if (auto fetched = PressRowAndWait(row); !fetched) return fetched;
    if (site_.Count("/soft/") != before + 1)
      return ::testing::AssertionFailure() << "row " << row << " not fetched";
    return ::testing::AssertionSuccess();
  }

  bool BrowserIdle() const { return DownloadBrowser().LoadsRunning() == 0; }
};

struct FileCase {
  const char* name;
  std::string path;    // the download link's path, as the hit page writes it
  std::string target;  // as the site receives it
  std::string file;    // as it lands in the download folder
};

TEST_F(DownloadTest, PressOnThePictureLandsTheFileWholeInTheDownloadFolder) {
  const FileCase cases[] = {
      {"plain link", "/down/get.asp?id=7", "/down/get.asp?id=7", "tda2030.rar"},
      {"link with a blank", "/down/wiring diagram.rar", "/down/wiring%20diagram.rar", "wiring diagram.rar"},
  };
  std::vector<std::string> paths;
  for (const FileCase& c : cases) paths.push_back(c.path);
  ASSERT_TRUE(SearchHits(paths));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const FileCase& c = cases[i];
    const std::string bytes = Payload(200 * 1024 + i, int(i));
    site_.Route("/down/", [&](const Request&, Responder& out) { AnswerFile(out, c.file, bytes); });
    const size_t before = site_.Count("/down/");
    ASSERT_TRUE(ChooseRow(int(i) + 1)) << c.name;
    const Text keyword = KeywordBox().Content();
    const int rows = ResultGrid().RowCount();
    MainStatusBar().SetPaneText(1, CompletionText());  // pane 1 is cleared whatever it shows

    ASSERT_TRUE(PressPicture()) << c.name;
    EXPECT_FALSE(DownloadBalloon().IsShown()) << c.name;
    EXPECT_TRUE(Pane1().isEmpty()) << c.name;
    ASSERT_TRUE(Eventually([&] { return site_.Count("/down/") > before && BrowserIdle(); })) << c.name;
    EXPECT_EQ(site_.Targets("/down/").back(), c.target) << c.name;
    EXPECT_EQ(site_.Count("/down/"), before + 1) << c.name;
    EXPECT_TRUE(Downloaded(QString::fromStdString(c.file)) == bytes) << c.name;
    EXPECT_EQ(KeywordBox().Content(), keyword) << c.name;
    EXPECT_EQ(ResultGrid().RowCount(), rows) << c.name;
  }
  EXPECT_EQ(size_t(DownloadFolderEntries().size()), std::size(cases));
}

TEST_F(DownloadTest, LinkToAPageSavesNothingAndTheWindowSaysItIsAPage) {
  ASSERT_TRUE(SearchHits({"/news/today.html"}));
  site_.Serve("/news/", "<html><body>" + Gbk("今日新闻") + "</body></html>");
  ASSERT_TRUE(ChooseRow(1));
  ASSERT_TRUE(PressPicture());
  EXPECT_FALSE(DownloadBalloon().IsShown());
  EXPECT_TRUE(Pane1().isEmpty());
  ASSERT_TRUE(Eventually([&] { return site_.Count("/news/") == 1 && BrowserIdle(); }));
  EXPECT_TRUE(DownloadFolderEntries().isEmpty());
  const QList<DownloadWindow*> windows = DownloadBrowser().findChildren<DownloadWindow*>();
  ASSERT_EQ(windows.size(), 1);
  EXPECT_TRUE(windows[0]->statusText().startsWith(QStringLiteral("下载失败：链接打开的是网页")))
      << windows[0]->statusText().toStdString();
  EXPECT_TRUE(Pane1().isEmpty());
}

TEST_F(DownloadTest, SecondHandOffWhileTheFirstStillLoadsBothComplete) {
  ASSERT_TRUE(SearchHits({"/down/one.rar", "/down/two.rar"}));
  const std::string one = Payload(150 * 1024, 1);
  const std::string two = Payload(90 * 1024, 2);
  Gate& secondAsked = NewGate();
  site_.Route("/down/one.rar", [&](const Request&, Responder& out) {
    secondAsked.Pass();  // the first file comes only once the second has been asked for
    AnswerFile(out, "one.rar", one);
  });
  site_.Route("/down/two.rar", [&](const Request&, Responder& out) {
    secondAsked.Open();
    AnswerFile(out, "two.rar", two);
  });

  ASSERT_TRUE(ChooseRow(1));
  ASSERT_TRUE(PressPicture());
  ASSERT_TRUE(Eventually([&] { return site_.Count("/down/one.rar") == 1; }));
  EXPECT_EQ(DownloadBrowser().LoadsRunning(), 1);

  ASSERT_TRUE(ChooseRow(2));
  ASSERT_TRUE(PressPicture());
  ASSERT_TRUE(Eventually([&] { return site_.Count("/down/two.rar") == 1 && BrowserIdle(); }));
  EXPECT_TRUE(Downloaded(QStringLiteral("one.rar")) == one);
  EXPECT_TRUE(Downloaded(QStringLiteral("two.rar")) == two);
  EXPECT_EQ(DownloadFolderEntries().size(), 2);
  EXPECT_EQ(site_.Count("/down/"), 2u);
}

TEST_F(DownloadTest, WholeRoadOnTheSampleSite) {
  site_.Route("", [serve = testsite::SampleSiteHandler()](const Request& request, Responder& out) {
    serve(request, out);
  });
  const Text keyword = Gbk("电路");
  const std::vector<testsite::SampleHit> hits = testsite::SampleSiteHits(keyword);
  ASSERT_GE(hits.size(), 2u);
  ASSERT_FALSE(hits[0].file.empty());

  ASSERT_TRUE(Search(QString::fromUtf8("电路")));
  ASSERT_EQ(ResultGrid().RowCount(), int(hits.size()) + 1);
  for (size_t i = 0; i < hits.size(); ++i) {
    EXPECT_EQ(ResultGrid().CellData(int(i) + 1, 0), hits[i].title) << i;
    EXPECT_EQ(ResultGrid().CellData(int(i) + 1, 1), site_.root() + hits[i].link) << i;
  }

  ASSERT_TRUE(ChooseRow(1));
  EXPECT_EQ(site_.Targets("/soft/"), std::vector<std::string>{hits[0].link});
  ASSERT_TRUE(PressPicture());
  EXPECT_FALSE(DownloadBalloon().IsShown());
  EXPECT_TRUE(Pane1().isEmpty());
  const QString file = QString::fromStdString(hits[0].file);
  ASSERT_TRUE(Eventually([&] { return site_.Count("/down/") == 1 && BrowserIdle(); }));
  EXPECT_EQ(site_.Targets("/down/"), std::vector<std::string>{"/down/" + hits[0].file});
  const std::string expected = testsite::SampleFileBytes(hits[0].file);
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(Downloaded(file) == expected);
  EXPECT_EQ(DownloadFolderEntries(), QStringList{file});
}

}  // namespace
