#include "runtime/ui/platform_choice.h"

#include <QGuiApplication>
#include <cstdlib>

std::string ChoosePlatform(const PlatformEnvironment& environment) {
  if (!environment.chosen.empty()) return {};  // the user's own choice
  if (environment.xDisplay.empty()) return {};
  // Natively on Wayland after all when the X display cannot be opened.
  return environment.waylandDisplay.empty() ? "xcb" : "xcb;wayland";
}

PlatformEnvironment ProcessPlatformEnvironment() {
  auto read = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  };
  return {read("QT_QPA_PLATFORM"), read("DISPLAY"), read("WAYLAND_DISPLAY")};
}

bool OnNativeWayland() { return QGuiApplication::platformName().startsWith(QStringLiteral("wayland")); }
