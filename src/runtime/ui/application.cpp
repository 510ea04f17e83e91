#include "runtime/ui/application.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFont>
#include <QStyleFactory>
#include <cstdio>
#include <cstdlib>
#include <list>

#include "runtime/ui/fatal_error.h"
#include "runtime/ui/html_viewer.h"
#include "runtime/ui/loaded_window.h"
#include "runtime/ui/runtime_log.h"

namespace {

CleanupRoutine registeredCleanup = nullptr;
const WindowDefinitions* readDefinitions = nullptr;
QEventLoop* runningLoop = nullptr;

// Every set of definitions read is kept for the process: loaded windows refer to them.
std::list<WindowDefinitions>& KeptDefinitions() {
  static std::list<WindowDefinitions> kept;
  return kept;
}

void MakeApplication() {
  if (QApplication::instance()) return;
  // The program takes no command line: the application gets a made-up one.
  static int argc = 1;
  static char name[] = "diagram-search";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // lives until the process ends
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
