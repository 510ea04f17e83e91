#include "runtime/ui/application.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFont>
#include <QStyleFactory>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>

#include "runtime/core/file_size_signal.h"
#include "runtime/ui/fatal_error.h"
#include "runtime/ui/html_viewer.h"
#include "runtime/ui/loaded_window.h"
#include "runtime/ui/platform_choice.h"
#include "runtime/ui/runtime_log.h"

namespace {

CleanupRoutine registeredCleanup = nullptr;
const WindowDefinitions* readDefinitions = nullptr;
QEventLoop* runningLoop = nullptr;
bool makingApplication = false;
QtMessageHandler qtMessageHandler = nullptr;

// Every set of definitions read is kept for the process: loaded windows refer to them.
std::list<WindowDefinitions>& KeptDefinitions() {
  static std::list<WindowDefinitions> kept;
  return kept;
}

// Qt ends the process on its own (abort, exit code 134) when no windowing
// platform can be opened, as where there is no display. While the application
// is being made, that end becomes the runtime's fatal run-time error, since no
// window can be created; its warnings before it (which display could not be
// opened) still go out. Every other message goes on to Qt's handler.
void MessageWhileMakingApplication(QtMsgType type, const QMessageLogContext& context,
                                   const QString& message) {
  if (type == QtFatalMsg && makingApplication) FatalRuntimeError(StartWindowErrorText());
  if (qtMessageHandler) qtMessageHandler(type, context, message);
}

// The program takes no command line: the application gets a made-up one,
// which names the platform chosen for it, if any. Kept for the process.
char** MadeUpArguments(int& argc) {
  static std::string platform = ChoosePlatform(ProcessPlatformEnvironment());
  static char name[] = "diagram-search";
  static char option[] = "-platform";
  static char* argv[] = {name, nullptr, nullptr, nullptr};
  argc = 1;
  if (!platform.empty()) {
    argv[argc++] = option;
    argv[argc++] = platform.data();
  }
  return argv;
}

void MakeApplication() {
  if (QApplication::instance()) return;
  static int argc = 0;
  static char** argv = MadeUpArguments(argc);
  qtMessageHandler = qInstallMessageHandler(MessageWhileMakingApplication);
  makingApplication = true;
  new QApplication(argc, argv);  // lives until the process ends
  makingApplication = false;
  qInstallMessageHandler(qtMessageHandler);
}

// The controls' default font: 9 points of a face with CJK glyphs and narrow
// Latin ones, close to the metrics the window's captions were laid out for.
QFont DefaultFont() {
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(9);
  return font;
}

}  // namespace

void ApplicationStart(StartRoutine start) {
  int code = 0;
  if (start() != 0) code = RunMessageLoop();
  EndRoutine(code);
}

void InitializeRuntime(const WindowDefinitions& definitions) {
  IgnoreFileSizeSignal();
  MakeApplication();
  QApplication::setQuitOnLastWindowClosed(false);  // the runtime ends its loop itself
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) {
    QApplication::setStyle(style);
    QApplication::setPalette(style->standardPalette());
  }
  QApplication::setFont(DefaultFont());
  QDir::setCurrent(QCoreApplication::applicationDirPath());
  if (!CheckWindowDefinitions(definitions).empty()) FatalRuntimeError(WindowDefinitionErrorText());
  readDefinitions = &KeptDefinitions().emplace_back(definitions);
}

bool ApplicationReady() { return QApplication::instance() && !makingApplication; }

const WindowDefinitions& ReadWindowDefinitions() {
  static const WindowDefinitions none;
  return readDefinitions ? *readDefinitions : none;
}

void RegisterCleanupRoutine(CleanupRoutine routine) { registeredCleanup = routine; }

void ForgetCleanupRoutine() { registeredCleanup = nullptr; }

int RunMessageLoop() {
  if (LoadedWindowCount() == 0) return 0;
  QEventLoop loop;
  runningLoop = &loop;
  const int code = loop.exec();
  runningLoop = nullptr;
  return code;
}

void PostQuitRequest(int code) {
  if (runningLoop) runningLoop->exit(code);
}

void EndRoutine(int exitCode) {
  if (CleanupRoutine routine = registeredCleanup) {
    registeredCleanup = nullptr;
    routine();
    qCDebug(lcRuntime, "clean-up routine ran");
  }
  // A download still running leaves no half file behind.
  RemoveUnfinishedDownloads();
  // The libraries are not shut down: a worker may still be inside one.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(exitCode);
}
