// The built program as a process, driven as a user drives it on an X display
// of its own: every normal close (Esc from each control that can have the
// focus, the close box) ends it with code 0 after its clean-up routine ran
// exactly once, also while a search is still waiting for the site (there the
// program's start-up runs in this executable, pointed at a loopback site). A start-up
// that cannot load its window shows the fatal run-time error and ends with
// code -1 (255 to the parent) without the clean-up routine.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/program_main.h"
#include "gui/support/child_program.h"
#include "gui/support/program_outcome.h"
#include "gui/support/wait.h"
#include "gui/support/x_display.h"
#include "runtime/ui/application.h"
#include "runtime/ui/fatal_error.h"
#include "runtime/ui/window_loader.h"
#include "state/globals.h"
#include "state/settings.h"
#include "support/loopback_site.h"
#include "ui/main_window_definition.h"

namespace {

using guitest::XDisplay;

using guitest::Finish;
using guitest::Outcome;

class ProgramOnDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = std::make_unique<XDisplay>();
    if (!display_->ok()) GTEST_SKIP() << "needs Xvfb and xdotool";
  }

  // Starts the program and waits until its window is shown and has the
  // keyboard focus. Returns the window's id, 0 when it never came.
  unsigned long Start(const QString& program = QStringLiteral(DS_PROGRAM_PATH),
                      QProcessEnvironment environment = QProcessEnvironment()) {
    if (environment.isEmpty()) environment = display_->Environment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ds.runtime.debug=true"));
    program_.setProcessEnvironment(environment);
    unsigned long window = 0;
    // A display under heavy load may refuse a new client now and then; the
    // program then ends at once without a window. Such a start is tried again:
    // a program that cannot start at all fails every time.
    for (int attempt = 0; attempt < 3 && window == 0; ++attempt) {
      program_.start(program, QStringList());
      if (!program_.waitForStarted(5000)) return 0;
      window = display_->WaitForProgramWindow(program_);
      if (window != 0) break;
      problem_ = "no window: " + display_->LastError().toStdString();
      if (program_.state() != QProcess::NotRunning) return 0;
      problem_ += " program ended with " + std::to_string(program_.exitCode()) + ": " +
                  program_.readAllStandardError().toStdString();
    }
    if (window == 0) return 0;
    const bool focused = guitest::WaitUntil(
        [&] { return display_->Xdotool({QStringLiteral("getwindowfocus")}).toULong() == window; }, 10000);
    if (!focused) problem_ = "never focused: " + display_->LastError().toStdString();
    return focused ? window : 0;
  }

  // A normal run's end: exit code 0, the clean-up routine run exactly once.
  static void ExpectNormalEndAfterOneCleanUp(const Outcome& outcome) {
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.status, QProcess::NormalExit);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.cleanups(), 1) << outcome.err.toStdString();
  }
  // The same for the program's start-up run in this executable, where the
  // routine that ran is seen to be FreeGlobals: the shared state is gone.
  static void ExpectNormalEndAfterFreeGlobals(const Outcome& outcome) {
    ExpectNormalEndAfterOneCleanUp(outcome);
    EXPECT_EQ(outcome.releases(), 1) << outcome.err.toStdString();
  }

  void Keys(const QStringList& keys) { display_->Xdotool(QStringList{QStringLiteral("key")} + keys); }

  void TearDown() override {
    if (program_.state() != QProcess::NotRunning) {
      program_.kill();
      program_.waitForFinished(2000);
    }
  }

  std::unique_ptr<XDisplay> display_;
  QProcess program_;
  std::string problem_;  // why Start() gave 0
};

TEST_F(ProgramOnDisplayTest, EscFromEachFocusableControlEndsWithCodeZeroAfterOneCleanUp) {
  // Reached from KeywordBox, which has the focus at start, with Tab: ResultGrid, then SearchButton.
  const QStringList ways[] = {
      {QStringLiteral("Escape")},
      {QStringLiteral("Tab"), QStringLiteral("Escape")},
      {QStringLiteral("shift+Tab"), QStringLiteral("Escape")},
  };
  for (const QStringList& keys : ways) {
    ASSERT_NE(Start(), 0u) << problem_;
    Keys(keys);
    SCOPED_TRACE(keys.join(QLatin1Char(' ')).toStdString());
    ExpectNormalEndAfterOneCleanUp(Finish(program_));
  }
}

TEST_F(ProgramOnDisplayTest, CloseBoxEndsWithCodeZeroAfterOneCleanUp) {
  const unsigned long window = Start();
  ASSERT_NE(window, 0u) << problem_;
  ASSERT_TRUE(display_->SendCloseRequest(window));
  ExpectNormalEndAfterOneCleanUp(Finish(program_));
}

// Passes every message on; at the end routine's line on the clean-up, adds
// the released marker when FreeGlobals has run: the pattern object destroyed
// and the search URL of the run's search released.
QtMessageHandler passOn = nullptr;
void NoteReleasedState(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (passOn) {
    passOn(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
  if (message.contains(QLatin1String(guitest::kCleanupMarker))) {
    const bool released = SharedPattern == nullptr && SearchUrl.empty();
    std::fprintf(stderr, "%s\n", released ? guitest::kReleasedMarker : "shared state still held");
  }
}

// The program's own start-up, in this executable, with the site root that
// the test's loopback site has.
int ProgramWithSiteRoot() {
  SiteRoot = qEnvironmentVariable("DS_TEST_SITE_ROOT").toStdString();
  passOn = qInstallMessageHandler(NoteReleasedState);
  ApplicationStart(ProgramMain);
}
const guitest::ChildProgramRegistration programWithSiteRoot("program-with-site-root", &ProgramWithSiteRoot);

TEST_F(ProgramOnDisplayTest, SearchStillWaitingForTheSiteDoesNotHoldUpTheExit) {
  testsite::LoopbackSite site(
      [](const testsite::Request&, testsite::Responder& answer) { answer.stall(std::chrono::seconds(60)); });
  QProcessEnvironment environment = display_->Environment();
  environment.insert(QStringLiteral("DS_TEST_SITE_ROOT"), QString::fromStdString(site.root()));
  environment.insert(QStringLiteral("DS_CHILD_PROGRAM"), QStringLiteral("program-with-site-root"));
  ASSERT_NE(Start(QCoreApplication::applicationFilePath(), environment), 0u) << problem_;
  Keys({QStringLiteral("Return")});
  ASSERT_TRUE(guitest::WaitUntil([&] { return site.requestCount() > 0; }, 10000))
      << "no search reached the site";
  QElapsedTimer closing;
  closing.start();
  Keys({QStringLiteral("Escape")});
  ExpectNormalEndAfterFreeGlobals(Finish(program_, 20000));
  EXPECT_LT(closing.elapsed(), 20000);  // long before the site would answer
}

TEST_F(ProgramOnDisplayTest, RunEndsWithTheWindowEvenWhileTheNoHitBoxIsOpen) {
  testsite::LoopbackSite site([](const testsite::Request&, testsite::Responder& answer) {
    answer.respond(200, "<html>no hits</html>");
  });
  QProcessEnvironment environment = display_->Environment();
  environment.insert(QStringLiteral("DS_TEST_SITE_ROOT"), QString::fromStdString(site.root()));
  environment.insert(QStringLiteral("DS_CHILD_PROGRAM"), QStringLiteral("program-with-site-root"));
  const unsigned long window = Start(QCoreApplication::applicationFilePath(), environment);
  ASSERT_NE(window, 0u) << problem_;
  Keys({QStringLiteral("Return")});
  const QString box =
      display_->Xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--name"), QString::fromUtf8("^信息：$")},
                        20000);
  ASSERT_FALSE(box.isEmpty()) << "the no-hit box never came";
  ASSERT_TRUE(display_->SendCloseRequest(window));
  ExpectNormalEndAfterFreeGlobals(Finish(program_));
}

// Child programs: start-ups as ProgramMain makes them, in this executable.

void PrintingCleanup(const char* name) {
  std::printf("clean-up %s\n", name);
  std::fflush(stdout);
}

// Answers the fatal run-time error's box once it shows, after printing what it shows.
void AnswerTheErrorBox() {
  auto* watch = new QTimer;
  QObject::connect(watch, &QTimer::timeout, [] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (!box || !box->isVisible()) continue;
      QString text = box->text();
      text.replace(QLatin1Char('\n'), QStringLiteral("|"));
      std::printf("caption=%s\ntext=%s\nicon=%d\nbuttons=%d\nowner=%d\n",
                  box->windowTitle().toUtf8().constData(), text.toUtf8().constData(), int(box->icon()),
                  int(box->standardButtons()), box->parentWidget() != nullptr);
      std::fflush(stdout);
      box->button(QMessageBox::Ok)->click();
      return;
    }
  });
  watch->start(20);
}

int MissingWindowProgram() {
  ApplicationStart([] {
    InitializeRuntime(BuiltInWindowDefinitions());
    InitGlobals();
    RegisterCleanupRoutine([] { PrintingCleanup("FreeGlobals"); });
    AnswerTheErrorBox();
    LoadStartWindow("NoSuchWindow");
    RunMessageLoop();
    return 0;
  });
}

int BrokenDefinitionProgram() {
  ApplicationStart([] {
    static WindowDefinitions broken = BuiltInWindowDefinitions();
    broken.front().controls.front().parent = "nowhere";
    InitializeRuntime({});  // the application, for the box's watch
    AnswerTheErrorBox();
    InitializeRuntime(broken);
    return 0;
  });
}

int ReplacedCleanupProgram() {
  ApplicationStart([] {
    InitializeRuntime({});
    RegisterCleanupRoutine([] { PrintingCleanup("first"); });
    RegisterCleanupRoutine([] { PrintingCleanup("second"); });
    return 0;
  });
}

const guitest::ChildProgramRegistration missingWindow("missing-window", &MissingWindowProgram);
const guitest::ChildProgramRegistration brokenDefinition("broken-definition", &BrokenDefinitionProgram);
const guitest::ChildProgramRegistration replacedCleanup("replaced-cleanup", &ReplacedCleanupProgram);

Outcome RunChild(const char* name) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ds.runtime.debug=true"));
  guitest::StartChildProgram(child, name, environment);
  return Finish(child);
}

TEST(FailedStartUp, WindowNotInTheDefinitionEndsWith255AndNoCleanUp) {
  const Outcome outcome = RunChild("missing-window");
  ASSERT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.status, QProcess::NormalExit);
  EXPECT_EQ(outcome.code, 255);
  EXPECT_TRUE(outcome.out.contains(QString::fromUtf8("caption=错误\n"))) << outcome.out.toStdString();
  EXPECT_TRUE(outcome.out.contains(QString::fromUtf8("text=运行时出错!||错误信息：载入启动窗口失败|\n")))
      << outcome.out.toStdString();
  EXPECT_TRUE(outcome.out.contains(QStringLiteral("icon=%1\n").arg(int(QMessageBox::Critical))));
  EXPECT_TRUE(outcome.out.contains(QStringLiteral("buttons=%1\n").arg(int(QMessageBox::Ok))));
  EXPECT_TRUE(outcome.out.contains(QStringLiteral("owner=0\n")));
  EXPECT_FALSE(outcome.out.contains(QStringLiteral("clean-up"))) << outcome.out.toStdString();
  EXPECT_EQ(outcome.cleanups(), 0);
}

TEST(FailedStartUp, DefinitionThatCannotBeReadEndsWith255) {
  const Outcome outcome = RunChild("broken-definition");
  ASSERT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.code, 255);
  EXPECT_TRUE(
      outcome.out.contains(QString::fromUtf8("text=运行时出错!||错误信息：载入窗口模板数据段出错!|\n")))
      << outcome.out.toStdString();
}

TEST(CleanUpRoutine, OnlyTheLastRegisteredRunsOnceAtTheEnd) {
  const Outcome outcome = RunChild("replaced-cleanup");
  ASSERT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.out, QStringLiteral("clean-up second\n"));
  EXPECT_EQ(outcome.cleanups(), 1);
}

TEST(FatalErrorText, HasItsLinesAsTheBoxShowsThem) {
  EXPECT_EQ(FatalErrorMessage(StartWindowErrorText()),
            Gbk("运行时出错!") + "\r\n\r\n" + Gbk("错误信息：载入启动窗口失败") + "\r\n");
}

// Where no display can be opened the built program cannot make its window:
// the fatal run-time error goes to standard error, since no box can show, and
// the program ends with code -1 without its clean-up routine, whether the
// platform is left to the program or chosen by the user.
TEST(FailedStartUp, NoDisplayEndsWith255AndTheMessageOnStandardError) {
  QTemporaryDir runtimeDir;  // holds no compositor's socket
  ASSERT_TRUE(runtimeDir.isValid());
  const char* platforms[] = {nullptr, "xcb", "wayland"};
  for (const char* platform : platforms) {
    SCOPED_TRACE(platform ? platform : "no platform chosen");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM"})
      environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    if (platform) environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ds.runtime.debug=true"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(DS_PROGRAM_PATH), QStringList());
    const Outcome outcome = Finish(program);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.status, QProcess::NormalExit) << outcome.err.toStdString();
    EXPECT_EQ(outcome.code, 255) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains(QString::fromUtf8("运行时出错!\r\n\r\n错误信息：载入启动窗口失败\r\n")))
        << outcome.err.toStdString();
    EXPECT_EQ(outcome.cleanups(), 0);
  }
}

}  // namespace
