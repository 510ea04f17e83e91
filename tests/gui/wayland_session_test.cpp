// Wayland sessions: which platform the program is made on, and the program
// natively on Wayland (weston's headless backend) with Qt's own title bar's
// maximise request and the balloon as a pop-up of the main window.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <string>

#include "gui/support/child_program.h"
#include "gui/support/program_outcome.h"
#include "gui/support/wait.h"
#include "gui/support/wayland_compositor.h"
#include "gui/support/x_display.h"
#include "runtime/ui/application.h"
#include "runtime/ui/loaded_window.h"
#include "runtime/ui/platform_choice.h"
#include "runtime/ui/q_tip.h"
#include "runtime/ui/q_tip_frame.h"
#include "runtime/ui/window_loader.h"
#include "search/balloon_markup.h"
#include "state/globals.h"
#include "ui/main_window_definition.h"

namespace {

using guitest::Finish;
using guitest::Outcome;

TEST(PlatformChoice, TableOfEnvironments) {
  struct Case {
    const char* name;
    PlatformEnvironment environment;
    std::string expected;
  };
  const Case cases[] = {
      {"Wayland desktop with XWayland: X first, Wayland behind it", {"", ":0", "wayland-0"}, "xcb;wayland"},
      {"X11 desktop", {"", ":0", ""}, "xcb"},
      {"Wayland without XWayland: Qt's own choice", {"", "", "wayland-0"}, ""},
      {"no display at all: Qt's own choice", {"", "", ""}, ""},
      {"the user chose Wayland", {"wayland", ":0", "wayland-0"}, ""},
      {"the user chose xcb", {"xcb", "", "wayland-0"}, ""},
      {"the user chose offscreen", {"offscreen", ":0", ""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChoosePlatform(c.environment), c.expected);
  }
}

// On a Wayland desktop that has XWayland, with no platform chosen, the
// program's window is an X window, and the program ends normally.
TEST(WaylandSession, WithAnXDisplayTooTheProgramRunsOnX) {
  guitest::XDisplay display;
  ASSERT_TRUE(display.ok()) << "needs Xvfb and xdotool (scripts/common.sh installs them)";
  guitest::WaylandCompositor compositor;
  ASSERT_TRUE(compositor.ok()) << compositor.problem().toStdString();

  QProcessEnvironment environment = compositor.Environment(display.Environment());
  environment.insert(QStringLiteral("DISPLAY"), display.name());
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ds.runtime.debug=true"));
  QProcess program;
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(DS_PROGRAM_PATH), QStringList());
  ASSERT_TRUE(program.waitForStarted(5000));
  const unsigned long window = display.WaitForProgramWindow(program);
  ASSERT_NE(window, 0u) << "no X window: " << program.readAllStandardError().toStdString();
  ASSERT_TRUE(display.SendCloseRequest(window));
  const Outcome outcome = Finish(program);
  ASSERT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.code, 0) << outcome.err.toStdString();
  EXPECT_EQ(outcome.cleanups(), 1);
}

// Makes the application as the program does and tells its platform.
int PlatformNameProgram() {
  InitializeRuntime({});
  std::printf("%s\n", QGuiApplication::platformName().toUtf8().constData());
  return 0;
}
const guitest::ChildProgramRegistration platformName("platform-name", &PlatformNameProgram);

// An X display that cannot be opened (a stale DISPLAY) leaves the program
// natively on Wayland rather than ending it.
TEST(WaylandSession, AnXDisplayThatCannotBeOpenedLeavesItOnWayland) {
  guitest::WaylandCompositor compositor;
  ASSERT_TRUE(compositor.ok()) << compositor.problem().toStdString();
  QProcessEnvironment environment = compositor.Environment();
  environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":65000"));
  environment.insert(QStringLiteral("DS_CHILD_PROGRAM"), QStringLiteral("platform-name"));
  QProcess child;
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(), QStringList());
  const Outcome outcome = Finish(child);
  ASSERT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.code, 0) << outcome.err.toStdString();
  EXPECT_EQ(outcome.out.toStdString(), "wayland\n") << outcome.err.toStdString();
}

void Report(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// Waits for the compositor's answers while the event loop goes on.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
  return QTest::qWaitFor(condition, timeoutMs);
}

// Notes whether the compositor ever applied the maximised state.
class MaximisedWatch final : public QObject {
 public:
  explicit MaximisedWatch(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
  }
  bool seen = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange && event->spontaneous() && window_->isMaximized())
      seen = true;
    return false;
  }

 private:
  QWidget* window_;
};

// The program's start-up, then what the user does natively on Wayland: the
// maximise button of Qt's title bar, a balloon near the window's top right
// corner, and the close. Reports what it saw, one fact a line.
void DriveTheWindow() {
  LoadedWindow* window = FindLoadedWindow(kMainWindowIdentity);
  QWindow* handle = window ? window->windowHandle() : nullptr;
  if (!handle || !WaitFor([&] { return handle->isExposed(); })) {
    Report("never shown");
    PostQuitRequest(0);
    return;
  }
  if (QGuiApplication::platformName() == QStringLiteral("wayland")) Report("on wayland");

  const QSize fixed = window->size();
  const MaximisedWatch& watch = *new MaximisedWatch(window);
  handle->setWindowStates(Qt::WindowMaximized);  // what the title bar's maximise button does
  WaitFor([&] { return watch.seen; }, 5000);
  if (watch.seen) Report("the compositor maximised it");
  if (WaitFor([&] {
        return watch.seen && !window->isMaximized() && window->size() == fixed &&
               handle->maximumSize() == fixed;
      })) {
    Report("normal again at its fixed size");
  }

  auto* balloon = window->ControlAs<Q_tip>("DownloadBalloon");
  const QRect frame = handle->frameGeometry();
  const QPoint point = handle->geometry().topLeft() + QPoint(fixed.width() - 20, 40);
  balloon->PopUp(point.x(), point.y(), LinkMarkup(Gbk("http://example.com/a.rar")), -1, false);
  QWidget* shown = balloon->window();
  if (shown && WaitFor([&] { return shown->windowHandle() && shown->windowHandle()->isExposed(); })) {
    const QRect shape = shown->geometry().marginsRemoved(kShadowMargins);
    if (frame.contains(shape)) Report("balloon inside the window");
    if (shape.top() == point.y()) Report("balloon below the point, its tail's tip at it");
  }
  window->close();
}

int NativeWaylandProgram() {
  ApplicationStart([] {
    InitializeRuntime(BuiltInWindowDefinitions());
    InitGlobals();
    RegisterCleanupRoutine(FreeGlobals);
    LoadStartWindow(kMainWindowIdentity);
    QTimer::singleShot(0, DriveTheWindow);
    RunMessageLoop();
    return 0;
  });
}
const guitest::ChildProgramRegistration nativeWayland("native-wayland", &NativeWaylandProgram);

TEST(WaylandSession, NativelyTheWindowSurvivesMaximisingAndTheBalloonIsItsPopUp) {
  guitest::WaylandCompositor compositor;
  ASSERT_TRUE(compositor.ok()) << compositor.problem().toStdString();
  QProcessEnvironment environment = compositor.Environment();
  environment.insert(QStringLiteral("DS_CHILD_PROGRAM"), QStringLiteral("native-wayland"));
  environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));  // the requests, on stderr
  environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ds.runtime.debug=true"));
  QProcess child;
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(), QStringList());
  const Outcome outcome = Finish(child, 60000);
  ASSERT_TRUE(outcome.finished);
  const std::string protocol = outcome.err.right(3000).toStdString();
  EXPECT_EQ(outcome.status, QProcess::NormalExit);
  EXPECT_EQ(outcome.code, 0) << protocol;
  EXPECT_EQ(outcome.out.toStdString(),
            "on wayland\n"
            "the compositor maximised it\n"
            "normal again at its fixed size\n"
            "balloon inside the window\n"
            "balloon below the point, its tail's tip at it\n")
      << protocol;
  EXPECT_EQ(outcome.cleanups(), 1);

  // One toplevel, the main window; the balloon a pop-up with it as parent,
  // although no window of the program had the focus (no input devices).
  const QRegularExpression toplevel(QStringLiteral("xdg_surface@(\\d+)\\.get_toplevel\\("));
  const QRegularExpression popUp(QStringLiteral("\\.get_popup\\(new id xdg_popup@\\d+, xdg_surface@(\\d+),"));
  EXPECT_EQ(outcome.err.count(toplevel), 1);
  const QRegularExpressionMatch main = toplevel.match(outcome.err);
  const QRegularExpressionMatch balloon = popUp.match(outcome.err);
  ASSERT_TRUE(main.hasMatch());
  ASSERT_TRUE(balloon.hasMatch()) << "the balloon is no pop-up";
  EXPECT_EQ(balloon.captured(1), main.captured(1));
}

}  // namespace
