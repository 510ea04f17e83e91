// The balloon under real presses: the program runs on an X server of its own
// with a window manager and no compositor, pointed at a loopback site, and
// the mouse is moved and pressed with xdotool as a user does it. The balloon
// pops up under the pointer; a second press on the same spot must reach the
// grid (choosing the row under it) rather than die on the balloon's margin,
// a press on the picture must still hand the link over, and nothing around
// the balloon's shape may keep showing what lay beneath it when it opened.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegion>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/program_main.h"
#include "gui/support/child_program.h"
#include "gui/support/e2e_site.h"
#include "gui/support/wait.h"
#include "gui/support/x_display.h"
#include "runtime/ui/application.h"
#include "runtime/ui/egrid.h"
#include "runtime/ui/q_tip.h"
#include "runtime/ui/q_tip_window.h"
#include "runtime/ui/status_bar.h"
#include "state/settings.h"
#include "ui/main_window.h"

namespace {

using guitest::XDisplay;

// --- The child: the program as ProgramMain starts it, with a probe that
// prints what the window shows on its standard output whenever that changes:
//   rows <count> <x>,<y> ...   a point in each row's title cell, on the screen
//   current <row>
//   pane1 <text of status pane 1, UTF-8>
//   balloon hidden
//   balloon shown <x> <y> <w> <h> <picture x>,<picture y> <mask rect x,y,w,h> ...
//   translucent <1 where the balloon takes the screen for composed, else 0>

class Probe final : public QObject {
 public:
  Probe() {
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start(10);
  }

 private:
  void Report(const std::string& key, const std::string& value) {
    std::string& last = last_[key];
    if (last == value && !value.empty()) return;
    last = value;
    std::printf("%s %s\n", key.c_str(), value.c_str());
    std::fflush(stdout);
  }

  static std::string Point(QPoint point) {
    return std::to_string(point.x()) + "," + std::to_string(point.y());
  }

  void Poll() {
    QWidget* window = MainWindowWidget();
    if (!window || !window->isVisible()) return;
    EGrid& grid = ResultGrid();
    std::string rows = std::to_string(grid.RowCount());
    for (int row = 0; row < grid.RowCount(); ++row) {
      const QRect cell = grid.visualRect(grid.model()->index(row, 0));
      rows += " " + Point(grid.viewport()->mapToGlobal(QPoint(40, cell.center().y())));
    }
    Report("rows", rows);
    Report("current", std::to_string(grid.CurrentRow()));
    Report("pane1",
           "[" + QString::fromStdU16String(GbkToUtf16(MainStatusBar().PaneText(1))).toStdString() + "]");
    auto* balloon = qobject_cast<BalloonWindow*>(DownloadBalloon().window());
    if (!balloon || !balloon->isVisible()) {
      Report("balloon", "hidden");
      return;
    }
    const QRect area = balloon->geometry();
    QRect picture;
    if (const BalloonContent* content = balloon->content()) {
      for (int y = 0; y < content->size().height(); ++y) {
        for (int x = 0; x < content->size().width(); ++x) {
          if (content->LinkAt({x, y}) == 0) picture |= QRect(x, y, 1, 1);
        }
      }
    }
    std::string shown =
        "shown " + std::to_string(area.x()) + " " + std::to_string(area.y()) + " " +
        std::to_string(area.width()) + " " + std::to_string(area.height()) + " " +
        (picture.isEmpty() ? std::string("-1,-1")
                           : Point(area.topLeft() + balloon->contentOrigin() + picture.center()));
    for (const QRect& rect : balloon->mask()) {
      shown += " " + Point(area.topLeft() + rect.topLeft()) + "," + std::to_string(rect.width()) + "," +
               std::to_string(rect.height());
    }
    Report("balloon", shown);
    Report("translucent", balloon->translucent() ? "1" : "0");
  }

  QTimer timer_;
  std::map<std::string, std::string> last_;
};

int ProbedProgram() {
  SiteRoot = qEnvironmentVariable("DS_TEST_SITE_ROOT").toStdString();
  ApplicationStart([] {
    InitializeRuntime({});  // the application, for the probe's timer
    new Probe;
    return ProgramMain();
  });
}
const guitest::ChildProgramRegistration probedProgram("probed-program", &ProbedProgram);

// --- The test's side.

std::string HitLink(int id) { return "/soft/" + std::to_string(id) + ".html"; }
std::string DownloadPath(int id) { return "/down/" + std::to_string(id) + ".rar"; }
std::string DownloadBody(int id) { return "Rar!diagram " + std::to_string(id); }

struct BalloonSeen {
  bool shown = false;
  QRect area;
  QPoint picture;
  QRegion mask;  // screen coordinates; empty: the window is not cut at all
};

QPoint ParsePoint(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(','));
  return parts.size() >= 2 ? QPoint(parts[0].toInt(), parts[1].toInt()) : QPoint(-1, -1);
}

class BalloonPressesTest : public ::testing::Test {
 public:
  // On a screen that a compositor composes, the balloon's window is drawn
  // whole and translucent; only its input region lets a press through there.
  void AnnounceCompositor() {
    if (!display_->AnnounceCompositor()) GTEST_SKIP() << "needs libX11";
  }

 protected:
  void SetUp() override {
    display_ = std::make_unique<XDisplay>();
    if (!display_->ok()) GTEST_SKIP() << "needs Xvfb and xdotool";
    if (!display_->StartWindowManager()) GTEST_SKIP() << "needs openbox and xprop";
    ASSERT_TRUE(home_.isValid());

    std::vector<guitest::Hit> hits;
    for (int id = 1; id <= 8; ++id) hits.emplace_back(Gbk("电路图") + std::to_string(id), HitLink(id));
    site_.Serve("/search.asp", guitest::ResultPage(hits));
    site_.Route("/soft/", [this](const guitest::Request& request, guitest::Responder& out) {
      const int id = std::stoi(request.target.substr(6));
      // The first retrieval of row 5 waits, so that what the press started can be seen.
      if (id == 5 && heldFirstFive_.exchange(true) == false) holdFive_.Pass();
      out.respond(200, guitest::HitPage(site_.root() + DownloadPath(id)), {{"Content-Type", "text/html"}});
    });
    site_.Route("/down/", [](const guitest::Request& request, guitest::Responder& out) {
      const int id = std::stoi(request.target.substr(6));
      out.respond(200, DownloadBody(id), {{"Content-Type", "application/x-rar-compressed"}});
    });
  }

  void TearDown() override {
    holdFive_.Open();
    if (program_.state() != QProcess::NotRunning) {
      program_.kill();
      program_.waitForFinished(2000);
    }
  }

  // Starts the program and waits until its window is shown and has the focus.
  ::testing::AssertionResult Start() {
    QProcessEnvironment environment = display_->Environment();
    environment.insert(QStringLiteral("DS_CHILD_PROGRAM"), QStringLiteral("probed-program"));
    environment.insert(QStringLiteral("DS_TEST_SITE_ROOT"), QString::fromStdString(site_.root()));
    environment.insert(QStringLiteral("HOME"), home_.path());  // downloads go to its Downloads folder
    program_.setProcessEnvironment(environment);
    program_.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!program_.waitForStarted(5000)) return ::testing::AssertionFailure() << "the program did not start";
    window_ = display_->WaitForProgramWindow(program_);
    if (window_ == 0) {
      return ::testing::AssertionFailure() << "no window; " << program_.readAllStandardError().toStdString();
    }
    if (!guitest::WaitUntil(
            [&] { return display_->Xdotool({QStringLiteral("getwindowfocus")}).toULong() == window_; },
            10000)) {
      return ::testing::AssertionFailure() << "the window never got the focus";
    }
    return ::testing::AssertionSuccess();
  }

  // Takes in what the probe printed so far.
  void Read() {
    pending_ += QString::fromUtf8(program_.readAllStandardOutput());
    qsizetype end;
    while ((end = pending_.indexOf(QLatin1Char('\n'))) >= 0) {
      const QString line = pending_.left(end);
      pending_.remove(0, end + 1);
      const QString key = line.section(QLatin1Char(' '), 0, 0);
      seen_[key] = line.section(QLatin1Char(' '), 1);
      history_.push_back(line);
    }
  }
  QString Seen(const QString& key) {
    Read();
    return seen_[key];
  }
  bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000) {
    return guitest::WaitUntil([&] { return (Read(), condition()); }, timeoutMs);
  }

  std::vector<QPoint> Rows() {
    std::vector<QPoint> rows;
    const QStringList parts = Seen(QStringLiteral("rows")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < parts.size(); ++i) rows.push_back(ParsePoint(parts[i]));
    return rows;
  }
  int Current() { return Seen(QStringLiteral("current")).toInt(); }
  QString Pane1() {
    const QString text = Seen(QStringLiteral("pane1"));
    return text.mid(1, text.size() - 2);
  }
  BalloonSeen Balloon() {
    BalloonSeen balloon;
    const QStringList parts = Seen(QStringLiteral("balloon")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 6 || parts[0] != QStringLiteral("shown")) return balloon;
    balloon.shown = true;
    balloon.area = QRect(parts[1].toInt(), parts[2].toInt(), parts[3].toInt(), parts[4].toInt());
    balloon.picture = ParsePoint(parts[5]);
    for (qsizetype i = 6; i < parts.size(); ++i) {
      const QStringList rect = parts[i].split(QLatin1Char(','));
      if (rect.size() == 4)
        balloon.mask += QRect(rect[0].toInt(), rect[1].toInt(), rect[2].toInt(), rect[3].toInt());
    }
    return balloon;
  }

  // A press and release of the left button at the screen point.
  ::testing::AssertionResult PressAt(QPoint at) {
    if (!display_->MoveMouse(at) || !display_->Click()) {
      return ::testing::AssertionFailure() << display_->LastError().toStdString();
    }
    return ::testing::AssertionSuccess();
  }

  // Lets a double click's time run out, so that the next press on the same
  // spot comes as a press of its own, as when a user waits for the balloon.
  static void PauseBeyondDoubleClick() {
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 200);
  }

  // Keeps a screenshot where DS_SCREENSHOT_DIR names a folder, to be looked at.
  void Keep(const QString& path, const QString& name) {
    const QString folder = qEnvironmentVariable("DS_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QFile::remove(folder + QLatin1Char('/') + name);
    QFile::copy(path, folder + QLatin1Char('/') + name);
  }

  std::unique_ptr<XDisplay> display_;
  guitest::E2eSite site_;
  guitest::Gate holdFive_;
  std::atomic<bool> heldFirstFive_{false};
  QTemporaryDir home_;
  QProcess program_;
  unsigned long window_ = 0;
  QString pending_;
  std::map<QString, QString> seen_;
  std::vector<QString> history_;
};

class BalloonPressesOnScreenTest : public BalloonPressesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BalloonPressesOnScreenTest,
       SecondPressOnTheSpotChoosesTheRowBeneathAndThePictureStillHandsTheLinkOver) {
  const bool composed = GetParam();
  if (composed) AnnounceCompositor();
  if (IsSkipped()) return;
  ASSERT_TRUE(Start());
  display_->Xdotool({QStringLiteral("key"), QStringLiteral("Return")});  // an empty keyword searches too
  ASSERT_TRUE(WaitFor([&] { return Rows().size() == 9; })) << Seen(QStringLiteral("rows")).toStdString();

  // Row 3 current, then a press on row 5: row 3's hit is fetched, and its
  // balloon opens with its tail's tip one pixel right of and one above the pointer.
  const QPoint row5 = Rows()[5];
  ASSERT_TRUE(PressAt(Rows()[3]));
  ASSERT_TRUE(WaitFor([&] { return Current() == 3; }));
  PauseBeyondDoubleClick();
  ASSERT_TRUE(PressAt(row5));
  ASSERT_TRUE(WaitFor([&] { return Current() == 5 && Balloon().shown && Pane1().isEmpty(); }))
      << Seen(QStringLiteral("balloon")).toStdString();
  EXPECT_EQ(site_.Targets("/soft/"), std::vector<std::string>{HitLink(3)});
  ASSERT_TRUE(Balloon().area.contains(row5)) << "the balloon's window lies under the pointer";
  ASSERT_EQ(Seen(QStringLiteral("translucent")), composed ? QStringLiteral("1") : QStringLiteral("0"));
  const QString shot = home_.path() + QStringLiteral("/balloon.png");
  ASSERT_TRUE(display_->Screenshot(shot));
  Keep(shot, composed ? QStringLiteral("balloon-compositor-announced.png")
                      : QStringLiteral("balloon-without-compositor.png"));

  // The same spot again, the pointer unmoved: the press reaches the grid
  // through the balloon's margin, dismisses the balloon and fetches row 5's hit.
  PauseBeyondDoubleClick();
  ASSERT_TRUE(display_->Click());
  ASSERT_TRUE(WaitFor([&] { return site_.Count(HitLink(5)) == 1; })) << "the press never reached the grid";
  EXPECT_TRUE(WaitFor([&] { return Pane1() == QString::fromUtf8("正在获取下载地址....请稍等............"); }))
      << Pane1().toStdString();
  EXPECT_FALSE(Balloon().shown);
  EXPECT_EQ(Current(), 5);
  holdFive_.Open();
  ASSERT_TRUE(WaitFor([&] { return Balloon().shown && Pane1().isEmpty(); }));

  // A press on the picture still belongs to the balloon: the link goes to
  // the hidden browser, which saves the file.
  ASSERT_TRUE(PressAt(Balloon().picture));
  ASSERT_TRUE(WaitFor([&] { return site_.Count(DownloadPath(5)) == 1; })) << "the link was not handed over";
  EXPECT_TRUE(WaitFor([&] { return !Balloon().shown; }));
  const QString saved = home_.path() + QStringLiteral("/Downloads/5.rar");
  EXPECT_TRUE(guitest::WaitUntil(
      [&] {
        QFile file(saved);
        return file.open(QIODevice::ReadOnly) && file.readAll().toStdString() == DownloadBody(5);
      },
      20000))
      << QDir(home_.path() + QStringLiteral("/Downloads")).entryList().join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(site_.Count("/soft/"), 2u);
}

INSTANTIATE_TEST_SUITE_P(Screens, BalloonPressesOnScreenTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "CompositorAnnounced" : "NoCompositor");
                         });

TEST_F(BalloonPressesTest, AroundItsShapeTheBalloonShowsWhatLiesBeneathNow) {
  ASSERT_TRUE(Start());
  holdFive_.Open();
  display_->Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  ASSERT_TRUE(WaitFor([&] { return Rows().size() == 9; }));
  ASSERT_TRUE(PressAt(Rows()[5]));
  PauseBeyondDoubleClick();
  ASSERT_TRUE(display_->Click());
  ASSERT_TRUE(WaitFor([&] { return Balloon().shown && Pane1().isEmpty(); }));
  const BalloonSeen balloon = Balloon();

  // What lay beneath when it opened goes away: the window moves off to the right.
  display_->Xdotool({QStringLiteral("windowmove"), QString::number(window_),
                     QString::number(balloon.area.right() + 40), QStringLiteral("100")});
  ASSERT_TRUE(WaitFor([&] { return Rows()[0].x() > balloon.area.right() + 40; }));
  QTest::qWait(300);
  ASSERT_TRUE(Balloon().shown);
  const QString withBalloon = home_.path() + QStringLiteral("/with.png");
  ASSERT_TRUE(display_->Screenshot(withBalloon));
  Keep(withBalloon, QStringLiteral("balloon-window-moved-away.png"));

  // A key dismisses it; then the screen shows what lies there without it.
  display_->Xdotool({QStringLiteral("key"), QStringLiteral("shift")});
  ASSERT_TRUE(WaitFor([&] { return !Balloon().shown; }));
  QTest::qWait(300);
  const QString without = home_.path() + QStringLiteral("/without.png");
  ASSERT_TRUE(display_->Screenshot(without));

  const QImage shown(withBalloon);
  const QImage beneath(without);
  ASSERT_FALSE(shown.isNull());
  ASSERT_EQ(shown.size(), beneath.size());
  int stale = 0;
  int drawn = 0;
  for (int y = balloon.area.top(); y <= balloon.area.bottom(); ++y) {
    for (int x = balloon.area.left(); x <= balloon.area.right(); ++x) {
      const bool same = shown.pixel(x, y) == beneath.pixel(x, y);
      if (balloon.mask.contains(QPoint(x, y))) {
        drawn += !same;
      } else {
        stale += !same;
      }
    }
  }
  EXPECT_GT(drawn, 0) << "no balloon on the screenshot";
  EXPECT_EQ(stale, 0) << "pixels around the shape still show what lay beneath before";
}

}  // namespace
