#pragma once
// Loading a window from the definitions that InitializeRuntime read.

#include <string_view>

class LoadedWindow;

// Creates the window of that identity hidden and centred, creates its controls
// each in its parent, docks its status bar, shows the visible controls, raises
// its created event and then shows and activates the window. A window that is
// not in the definitions is a fatal run-time error ("载入启动窗口失败") and the
// call does not return. Returns nullptr if the created event closed the window.
LoadedWindow* LoadStartWindow(std::string_view identity);
