#pragma once
// The windowing runtime's application: its start, its initialisation, the
// message loop, the one clean-up routine and the end routine.
//
// A run goes: ApplicationStart calls the program's start routine on the main
// thread, which becomes the UI thread. The start routine initialises the
// runtime, registers its clean-up routine, loads its start window and runs the
// message loop until the last loaded window is gone. Then the end routine
// calls the clean-up routine once and the process exits with the loop's code.
// Worker threads are not waited for: the process ends without running static
// destructors, so a worker still inside a transfer ends wherever it is.

#include "runtime/ui/window_definition.h"

using CleanupRoutine = void (*)();
using StartRoutine = int (*)();

// Calls the start routine; a result of 0 goes straight to the end routine,
// any other first runs the runtime's own message loop. Never returns.
[[noreturn]] void ApplicationStart(StartRoutine start);

// Makes the application (the process's command line is not looked at), sets
// the current directory to the program's folder, initialises the libraries
// the runtime carries, and reads the built-in window definitions (keeping a
// copy of them). A definition that cannot be read is a fatal run-time error.
void InitializeRuntime(const WindowDefinitions& definitions);

// True once the application exists with its windowing platform open, so that
// windows and message boxes can be shown.
bool ApplicationReady();

// The definitions read by InitializeRuntime; empty before.
const WindowDefinitions& ReadWindowDefinitions();

// Keeps one clean-up routine; a later registration replaces an earlier one.
void RegisterCleanupRoutine(CleanupRoutine routine);
// Forgets the registered routine without calling it.
void ForgetCleanupRoutine();

// Runs the message loop on the calling thread until the quit request comes;
// returns its code. Returns 0 at once when no window is loaded.
int RunMessageLoop();
// Asks the running message loop to end with the code; nothing when none runs.
void PostQuitRequest(int code);

// Calls the registered clean-up routine once and forgets it, flushes the
// standard streams and ends the process with the code.
[[noreturn]] void EndRoutine(int exitCode);
