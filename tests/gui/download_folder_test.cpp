// Where downloads go when the settings are unlucky: no HOME, or a download
// folder that is a dangling link, a file, or not to be written. The folder
// comes from the user's password entry, and a folder that cannot be used is
// named in plain words in the download window, with nothing written anywhere.
#include "runtime/core/download_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "gui/support/wait.h"
#include "runtime/core/download_transfer.h"
#include "runtime/core/text.h"
#include "runtime/ui/download_window.h"
#include "runtime/ui/html_viewer.h"
#include "support/loopback_site.h"

namespace {

using testsite::LoopbackSite;
using testsite::Request;
using testsite::Responder;

// Puts HOME back as it was, set or not.
class HomeVariable final {
 public:
  HomeVariable() {
    // The text is copied because the pointer from getenv may not survive a later setenv.
    if (const char* home = std::getenv("HOME")) saved_ = home;
  }
  // Runs on a failed ASSERT as well, so later tests find HOME as it was.
  ~HomeVariable() {
    if (saved_) {
      setenv("HOME", saved_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

 private:
  // Empty means that HOME was not set at all, which the destructor must tell apart from HOME set
  // to an empty string.
  std::optional<std::string> saved_;
};

// Asks the password database directly, without HOME, and gives an empty string when there is no
// entry or no directory in it.
std::string PasswordHome() {
  const struct passwd* entry = getpwuid(getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

TEST(HomeFolder, HomeWhenSetElseThePasswordEntry) {
  // Has to come before the first setenv, or it would save the test's own value.
  HomeVariable restore;
  ASSERT_FALSE(PasswordHome().empty());
  setenv("HOME", "/srv/somebody", 1);
  EXPECT_EQ(HomeFolder(), "/srv/somebody");
  // An empty HOME counts the same as none.
  setenv("HOME", "", 1);
  EXPECT_EQ(HomeFolder(), PasswordHome());
  unsetenv("HOME");
  EXPECT_EQ(HomeFolder(), PasswordHome());

  // The component's folder then lies in that home, not at the file system's root.
  HtmlViewer viewer;
  EXPECT_EQ(viewer.DownloadFolder().toStdString(), PasswordHome() + "/Downloads");
  // The same viewer now gives another folder, so the folder must be worked out from HOME at the
  // call and not kept from the first one.
  setenv("HOME", "/srv/somebody", 1);
  EXPECT_TRUE(viewer.DownloadFolder().startsWith(QStringLiteral("/srv/somebody/")))
      << viewer.DownloadFolder().toStdString();
}

// Lists paths, not file contents. Hidden and system entries are included so that dangling links
// show up too, and links are listed without being followed.
std::set<std::string> EverythingUnder(const QString& root) {
  std::set<std::string> paths;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) paths.insert(it.next().toStdString());
  return paths;
}

TEST(DownloadFolder, AFolderThatCannotBeUsedIsNamedPlainlyAndNothingIsWritten) {
  LoopbackSite site([](const Request&, Responder& out) {
    out.respond(200, "diagram",
                {{"Content-Type", "application/octet-stream"},
                 {"Content-Disposition", "attachment; filename=\"电路图.rar\""}});
  });
  struct Case {
    const char* what;
    const char* folder;                               // below the temporary home
    // Builds the unlucky state inside a fresh, empty home before the viewer is given the folder.
    std::function<void(const std::string&)> prepare;  // given the home
    const char* problem;                              // "" : the download is saved
    // Relative to the home, and the part of the path that is at fault: for "gone/Downloads" it is
    // "gone", not the whole folder.
    const char* named;                                // the path the problem names
  };
  const Case cases[] = {
      {"a dangling link", "Downloads",
       [](const std::string& h) {
         // Nothing creates "nowhere", so the link points at a place that does not exist.
         ASSERT_EQ(symlink((h + "/nowhere").c_str(), (h + "/Downloads").c_str()), 0);
       },
       "是一个失效的链接，它指向的位置不存在", "Downloads"},
      {"a dangling link on the way", "gone/Downloads",
       [](const std::string& h) { ASSERT_EQ(symlink((h + "/nowhere").c_str(), (h + "/gone").c_str()), 0); },
       "是一个失效的链接，它指向的位置不存在", "gone"},
      {"a file", "Downloads",
       [](const std::string& h) {
         // Opening for writing creates an empty file, and the temporary QFile closes it at the end
         // of the statement.
         ASSERT_TRUE(QFile(QString::fromStdString(h + "/Downloads")).open(QIODevice::WriteOnly));
       },
       "不是文件夹", "Downloads"},
      {"a link to a file", "Downloads",
       [](const std::string& h) {
         ASSERT_TRUE(QFile(QString::fromStdString(h + "/file")).open(QIODevice::WriteOnly));
         ASSERT_EQ(symlink((h + "/file").c_str(), (h + "/Downloads").c_str()), 0);
       },
       "不是文件夹", "Downloads"},
      {"a file on the way", "file/Downloads",
       [](const std::string& h) {
         ASSERT_TRUE(QFile(QString::fromStdString(h + "/file")).open(QIODevice::WriteOnly));
       },
       "不是文件夹", "file"},
      {"a link to a folder is fine", "Downloads",
       [](const std::string& h) {
         ASSERT_EQ(mkdir((h + "/real").c_str(), 0755), 0);
         ASSERT_EQ(symlink((h + "/real").c_str(), (h + "/Downloads").c_str()), 0);
       },
       "", ""},
      {"a folder that may not be written", "Downloads",
       [](const std::string& h) { ASSERT_EQ(mkdir((h + "/Downloads").c_str(), 0555), 0); }, "没有写入",
       "Downloads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.problem) == "没有写入" && geteuid() == 0) continue;  // root writes anywhere
    // A new home for each case, so one case's links and files cannot get in the way of the next.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const std::string h = home.path().toStdString();
    c.prepare(h);
    // Taken after `prepare`, so what the case itself set up is not counted as written by the
    // download.
    const std::set<std::string> before = EverythingUnder(home.path());
    const QString folder = QString::fromStdString(h + "/" + c.folder);

    // A new viewer for each case, so exactly one download window is expected in it.
    HtmlViewer viewer;
    viewer.SetDownloadFolder(folder);
    viewer.Navigate(Gbk(site.root() + "/get?id=1"));
    ASSERT_TRUE(guitest::WaitUntil([&] { return viewer.LoadsRunning() == 0; }, 15000));
    const QList<DownloadWindow*> windows = viewer.findChildren<DownloadWindow*>();
    ASSERT_EQ(windows.size(), 1);
    const std::string status = windows[0]->statusText().toStdString();
    // The one kind of case that saves a file, so it leaves the loop body before the check that
    // nothing was written.
    if (*c.problem == '\0') {
      EXPECT_EQ(status, "下载完成，已保存到：" + h + "/" + c.folder + "/电路图.rar");
      // Looked up through the real folder, which shows that the link was followed and not
      // replaced.
      EXPECT_TRUE(QFile::exists(QString::fromStdString(h + "/real/电路图.rar")));
      continue;
    }
    const std::string named = "“" + h + "/" + c.named + "”";
    // This message has the path in the middle of the sentence, while the others begin with it, so
    // the expected text is put together in two ways.
    if (std::string(c.problem) == "没有写入") {
      EXPECT_EQ(status, "下载失败：无法使用下载文件夹：没有写入" + named + "的权限");
    } else {
      EXPECT_EQ(status, "下载失败：无法使用下载文件夹：" + named + c.problem);
    }
    // Comparing whole sets catches a partial file or a newly made folder anywhere in the home, not
    // just in the download folder.
    EXPECT_EQ(EverythingUnder(home.path()), before) << "nothing made, nothing left";
    chmod(folder.toStdString().c_str(), 0755);  // so that the temporary home can go
  }
  // Waits until no transfer is left while `site` still exists, since it is destroyed when the test
  // returns.
  EXPECT_TRUE(guitest::WaitUntil([] { return RunningDownloadTransfers() == 0; }));
}

}  // namespace
