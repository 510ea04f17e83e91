#pragma once
// Which windowing platform the application is made on. On a Wayland desktop
// an X display is usually there as well (XWayland); the program prefers it,
// since there its window is centred, the pointer's position is a screen
// position and the balloon can open above other windows where it is asked to.
// A platform that the user chose (QT_QPA_PLATFORM) is always kept. Natively on
// Wayland (no X display) the program still runs: the balloon then opens as a
// pop-up of the main window, inside it (q_tip_placement.h).

#include <string>

struct PlatformEnvironment final {
  std::string chosen;          // QT_QPA_PLATFORM
  std::string xDisplay;        // DISPLAY
  std::string waylandDisplay;  // WAYLAND_DISPLAY
};

// The platforms to try, in order, separated by ';' (Qt's form for
// QT_QPA_PLATFORM and -platform); empty leaves the choice to Qt.
std::string ChoosePlatform(const PlatformEnvironment& environment);

// The environment of this process.
PlatformEnvironment ProcessPlatformEnvironment();

// True once the application runs natively on Wayland.
bool OnNativeWayland();
