/*
 * Brings the program up in order (runtime, globals, start window), then runs the message loop and
 * returns 0 after it.
 */
#include "app/program_main.h"

#include "runtime/ui/application.h"
#include "runtime/ui/window_loader.h"
#include "state/globals.h"
#include "ui/main_window_definition.h"

int ProgramMain() {
  InitializeRuntime(BuiltInWindowDefinitions());
  InitGlobals();
  RegisterCleanupRoutine(FreeGlobals);
  LoadStartWindow(kMainWindowIdentity);
  RunMessageLoop();
  return 0;
}
