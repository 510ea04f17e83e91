// The hidden browser's download window on its own: its one button, which
// stops a running download and only closes an ended one; the speed and the
// time left while it runs; and lines that show any name and path whole or
// cut in the middle with the whole in the tool tip, never cut off.
#include "runtime/ui/download_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "gui/support/wait.h"

namespace {

// Drives real DownloadWindow widgets with no transfer behind them: the tests feed progress and end
// results through the Show methods, then read back labels, button and signal. The rate test passes
// its own times in milliseconds, so the expected speeds do not depend on the real clock. The fit
// tests share ExpectEveryLineShown, which measures each label against its own font and space.
// Child widgets are found by object name, so a renamed child breaks the tests. Only the button
// test closes its windows, and it alone makes them on the heap.
std::string Utf8(const QString& s) { return s.toStdString(); }

QPushButton* Button(DownloadWindow* window) {
  return window->findChild<QPushButton*>(QStringLiteral("DownloadClose"));
}

QString Repeated(const QString& piece, int times) {
  QString out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Each row of the table brings a new window into one state, checks the caption, then clicks or
// closes. A running window must ask for the cancel exactly once, an ended one not at all.
TEST(DownloadWindowButton, StopsARunningDownloadAndOnlyClosesAnEndedOne) {
  struct Case {
    const char* what;
    std::function<void(DownloadWindow*)> end;  // nothing: still running
    std::function<void(DownloadWindow*)> act;
    const char* caption;
    int cancels;
  };
  const auto click = [](DownloadWindow* w) { QTest::mouseClick(Button(w), Qt::LeftButton); };
  const auto close = [](DownloadWindow* w) { w->close(); };
  const auto saved = [](DownloadWindow* w) { w->ShowSaved(QStringLiteral("/tmp/a.zip")); };
  const auto failed = [](DownloadWindow* w) { w->ShowFailed(QStringLiteral("连接中断，文件没有下载完整")); };
  const Case cases[] = {
      {"running, button", nullptr, click, "取消", 1}, {"running, closed", nullptr, close, "取消", 1},
      {"saved, button", saved, click, "关闭", 0},     {"saved, closed", saved, close, "关闭", 0},
      {"failed, button", failed, click, "关闭", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made with new because closing is expected to destroy the window; the QPointer turns null at
    // that moment, which is how the test notices it.
    QPointer<DownloadWindow> window = new DownloadWindow(QStringLiteral("a.zip"), 1000, nullptr);
    window->show();
    window->ShowProgress(100, 1000);
    // The nullptr in the table makes an empty function, which tests false and leaves the window
    // running.
    if (c.end) c.end(window);
    EXPECT_EQ(Utf8(Button(window)->text()), c.caption);
    // Attached after the state is set, so it counts only what the click or the close emits.
    QSignalSpy cancels(window.data(), &DownloadWindow::cancelRequested);
    c.act(window);
    EXPECT_EQ(cancels.count(), c.cancels);
    // Closed either way, and gone: a window per download must not pile up.
    EXPECT_TRUE(guitest::WaitUntil([&] { return window.isNull(); }));
    // Does nothing when the wait succeeded, as the pointer is null by then; it frees the window
    // only if the wait ran out.
    delete window.data();
  }
}

// For "minutes", 2 MB in 2000 ms is 1 MB a second, so the 1022 MB left take 1022 seconds: 17
// minutes 2 seconds. For "hours", 10239 seconds are left and show as 2 hours 50 minutes, with the
// odd 39 seconds dropped.
TEST(DownloadWindowRate, SpeedAndTimeLeftFromWhatArrivedLately) {
  constexpr qint64 KB = 1024;
  constexpr qint64 MB = 1024 * KB;
  struct Sample {
    qint64 ms;
    qint64 bytes;
  };
  struct Case {
    const char* what;
    qint64 total;  // -1: unknown
    std::vector<Sample> samples;
    const char* rate;
  };
  // In "slowed down", 40 KB arrive between 1000 and 5000 ms, which gives 10 KB a second and 46
  // seconds for the 460 KB left; an average since the start would say 108 KB a second.
  const Case cases[] = {
      {"too soon to tell", 1000 * KB, {{200, 50 * KB}}, ""},
      {"steady", 1000 * KB, {{500, 50 * KB}, {1000, 100 * KB}}, "速度：100.0 KB/秒，剩余时间：9 秒"},
      {"size unknown", -1, {{1000, 100 * KB}}, "速度：100.0 KB/秒"},
      {"minutes", 1024 * MB, {{2000, 2 * MB}}, "速度：1.0 MB/秒，剩余时间：17 分 2 秒"},
      {"hours", 10 * 1024 * MB, {{1000, 1 * MB}}, "速度：1.0 MB/秒，剩余时间：2 小时 50 分"},
      // The last few seconds count: a fast start does not hide a stall.
      {"stalled",
       1000 * KB,
       {{1000, 500 * KB}, {4000, 500 * KB}, {5000, 500 * KB}},
       "速度：0 B/秒，剩余时间：未知"},
      {"slowed down",
       1000 * KB,
       {{1000, 500 * KB}, {2000, 510 * KB}, {3000, 520 * KB}, {4000, 530 * KB}, {5000, 540 * KB}},
       "速度：10.0 KB/秒，剩余时间：46 秒"},
      {"all in", 1000 * KB, {{1000, 1000 * KB}}, "速度：1000.0 KB/秒，剩余时间：0 秒"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DownloadWindow window(QStringLiteral("a.zip"), c.total, nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const Sample& s : c.samples) window.ShowProgressAt(s.bytes, c.total, s.ms);
    EXPECT_EQ(Utf8(window.rateText()), c.rate);
    EXPECT_EQ(Utf8(window.findChild<QLabel*>(QStringLiteral("DownloadRate"))->text()), c.rate)
        << "shown whole";
    window.ShowSaved(QStringLiteral("/tmp/a.zip"));
    EXPECT_EQ(Utf8(window.rateText()), "") << "an ended download has no speed";
  }
}

// Each line of the window shows its text whole, or cut in the middle with an
// ellipsis and the whole text as its tool tip; no line reaches past the window.
void ExpectEveryLineShown(DownloadWindow* window, const QString& statusWanted) {
  const QString ellipsis = QStringLiteral("…");
  for (const char* name : {"DownloadName", "DownloadStatus", "DownloadRate"}) {
    SCOPED_TRACE(name);
    auto* line = window->findChild<QLabel*>(QString::fromLatin1(name));
    // ASSERT_NE leaves only this helper, so after a missing label the calling test still goes on.
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(window->rect().contains(line->geometry())) << line->geometry().bottom();
    EXPECT_GE(line->contentsRect().height(), line->fontMetrics().height());
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width());
    EXPECT_FALSE(line->text().contains(QLatin1Char('\n')));
    if (!line->toolTip().isEmpty()) {
      EXPECT_TRUE(line->text().contains(ellipsis));
    }
  }
  auto* status = window->findChild<QLabel*>(QStringLiteral("DownloadStatus"));
  // statusText() must give the whole text even when the label shows it cut, so the label is
  // compared separately below.
  EXPECT_EQ(window->statusText(), statusWanted);
  if (status->text() != statusWanted) {
    EXPECT_EQ(status->toolTip(), statusWanted);
    EXPECT_TRUE(status->text().contains(ellipsis));
    // Cut in the middle: how it began and what the file is called stay in sight.
    EXPECT_TRUE(status->text().startsWith(statusWanted.left(9))) << Utf8(status->text());
    // The last four characters are the extension for a saved file, such as ".zip"; the nine
    // checked above are the words before the colon.
    EXPECT_TRUE(status->text().endsWith(statusWanted.right(4))) << Utf8(status->text());
  } else {
    EXPECT_TRUE(status->toolTip().isEmpty());
  }
  const QRect button = window->findChild<QPushButton*>(QStringLiteral("DownloadClose"))->geometry();
  EXPECT_TRUE(window->rect().contains(button));
}

TEST(DownloadWindowFit, AnyNameAndPathIsShownWholeOrCutInTheMiddleWithATip) {
  const QString longName = Repeated(QStringLiteral("a"), 196) + QStringLiteral(".zip");
  const QString chineseName = Repeated(QStringLiteral("电路图"), 22) + QStringLiteral(".rar");
  const QString spacedName = Repeated(QStringLiteral("amp circuit "), 16) + QStringLiteral("v2.pdf");
  const QString deepFolder = QStringLiteral("/home/someone/") + Repeated(QStringLiteral("folder/"), 20);
  struct Case {
    QString name;
    QString folder;
  };
  const Case cases[] = {
      {QStringLiteral("a.zip"), QStringLiteral("/home/u/Downloads/")},
      {longName, QStringLiteral("/home/u/Downloads/")},
      {chineseName, QStringLiteral("/home/用户/下载/")},
      {spacedName, deepFolder},
      {QStringLiteral("x.pdf"), deepFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.folder + c.name));
    DownloadWindow window(c.name, 1000, nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.ShowProgressAt(500, 1000, 1000);
    // Lets the event loop run, so that pending layout work is done before the labels are measured.
    QTest::qWait(10);
    ExpectEveryLineShown(&window, QStringLiteral("正在下载：500 B / 1000 B"));
    auto* name = window.findChild<QLabel*>(QStringLiteral("DownloadName"));
    if (name->text() != QStringLiteral("文件：") + c.name) {
      EXPECT_EQ(name->toolTip(), QStringLiteral("文件：") + c.name);
    }

    const QString path = c.folder + c.name;
    window.ShowSaved(path);
    QTest::qWait(10);
    ExpectEveryLineShown(&window, QStringLiteral("下载完成，已保存到：") + path);
    // Folder and name together make 218, 352 and 159 characters in three of the cases, which must
    // therefore be cut; the other two, 23 and 82, may go either way.
    if (path.size() > 150) {
      EXPECT_FALSE(window.findChild<QLabel*>(QStringLiteral("DownloadStatus"))->toolTip().isEmpty())
          << "a path this long does not fit one line of the window";
    }

    // A wider window shows more, and the line follows its width.
    const QString before = window.findChild<QLabel*>(QStringLiteral("DownloadStatus"))->text();
    window.resize(window.width() * 2, window.height());
    QTest::qWait(10);
    ExpectEveryLineShown(&window, QStringLiteral("下载完成，已保存到：") + path);
    // Not strictly more, because a short path was already shown whole before the window grew.
    EXPECT_GE(window.findChild<QLabel*>(QStringLiteral("DownloadStatus"))->text().size(), before.size());
  }
}

TEST(DownloadWindowFit, ALongFailureReasonIsNeverCutOff) {
  const QString reason = QStringLiteral("无法使用下载文件夹：“/home/someone/") +
                         Repeated(QStringLiteral("很长的文件夹名/"), 12) +
                         QStringLiteral("”是一个失效的链接");
  DownloadWindow window(QStringLiteral("a.zip"), -1, nullptr);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The helper accepts a whole or a cut line here, but a cut one must keep its first nine and last
  // four characters and carry the full reason as its tip.
  window.ShowFailed(reason);
  QTest::qWait(10);
  ExpectEveryLineShown(&window, QStringLiteral("下载失败：") + reason);
}

}  // namespace
