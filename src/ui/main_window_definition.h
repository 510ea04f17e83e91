#pragma once
// The built-in definition of the program's one window, MainWindow.

#include "runtime/ui/window_definition.h"

inline constexpr char kMainWindowIdentity[] = "MainWindow";

// Built on the first call; lives as long as the process.
const WindowDefinitions& BuiltInWindowDefinitions();
